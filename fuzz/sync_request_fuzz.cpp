// The head of a request as the device-sync host takes it off the wire: bytes
// cut into pieces anywhere give the same head as the whole bytes, ending at
// the same byte, and never more than the limit held; a complete head reads
// into parts that describe it; and a head made of given parts reads back to them.

#include "exchange/sync_http.h"
#include "fuzz_support.h"

#include <QString>

using namespace ravelto::exchange;
using State = HttpHeadReader::State;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string cuts = in.ConsumeRandomLengthString(16);
    const std::string code = in.ConsumeRandomLengthString(12);
    const qint64 length = in.ConsumeIntegral<qint64>();
    const bool close = in.ConsumeBool();
    const std::string wire = in.ConsumeRemainingBytesAsString();
    const QByteArrayView bytes(wire.data(), qsizetype(wire.size()));
    const QString shown = QString::fromLatin1(bytes.first(std::min<qsizetype>(bytes.size(), 120)));

    HttpHeadReader whole;
    const qsizetype tookWhole = whole.take(bytes);
    fuzz::check(tookWhole <= bytes.size(), "took more than it was given", shown);
    fuzz::check(whole.state() != State::reading || tookWhole == bytes.size(),
                "left bytes of a head still coming", shown);

    HttpHeadReader pieces;
    qsizetype at = 0;
    size_t cut = 0;
    while (at < bytes.size() && pieces.state() == State::reading) {
        const qsizetype want = cuts.empty() ? 1 : 1 + static_cast<unsigned char>(cuts[cut++ % cuts.size()]);
        const qsizetype n = std::min(want, bytes.size() - at);
        const qsizetype took = pieces.take(bytes.sliced(at, n));
        fuzz::check(took <= n, "took more than a piece", shown);
        fuzz::check(pieces.state() != State::reading || took == n, "left bytes of a head still coming",
                    shown);
        fuzz::check(pieces.head().size() <= HttpHeadReader::kMaxHead, "held more than the limit", shown);
        at += took;
    }
    fuzz::check(pieces.state() == whole.state(), "pieces and the whole end differently", shown);
    if (whole.state() == State::complete) {
        fuzz::check(at == tookWhole && pieces.head() == whole.head(), "pieces give another head", shown);
        fuzz::check(whole.head().endsWith('\n'), "a complete head that does not end a line", shown);
        if (const std::optional<HttpRequestHead> head = parseHttpRequestHead(whole.head())) {
            fuzz::check(!head->method.isEmpty() && head->path.startsWith('/'), "a request without its parts",
                        shown);
            fuzz::check(head->contentLength >= 0, "a negative body length", shown);
            fuzz::check(head->minorVersion == 0 || head->minorVersion == 1, "another HTTP version", shown);
        }
    }
    if (whole.state() != State::reading)
        fuzz::check(whole.take("x") == 0, "took bytes after its head", shown);

    // A head of given parts: the code however it is escaped, the length, the connection.
    const QByteArray given = QByteArray::fromStdString(code);
    const qint64 announced = length < 0 ? -(length + 1) : length;
    const QByteArray made =
        "POST /sync?x=1&code=" + given.toPercentEncoding() +
        "&code=other HTTP/1.1\r\nHost: h\r\nContent-Length: " + QByteArray::number(announced) +
        (close ? "\r\nConnection: close" : "") + "\r\n\r\n";
    HttpHeadReader reader;
    fuzz::check(reader.take(made) == made.size() && reader.state() == State::complete,
                "a made head not taken", QString::fromLatin1(made));
    const std::optional<HttpRequestHead> head = parseHttpRequestHead(reader.head());
    fuzz::check(head && head->code == given && head->contentLength == announced &&
                    head->keepAlive == !close && head->path == "/sync",
                "a made head reads otherwise", QString::fromLatin1(made));
    return 0;
}
