// The head of a request as the device-sync host takes it off the wire: bytes
// cut into pieces anywhere give the same head as the whole bytes, ending at
// the same byte, and never more than the limit held; a complete head reads
// into parts that describe it (an HTTP/1.1 one with exactly one Host), or is
// refused with 400 or 505; and a head made of given parts — its method, its
// target in origin or absolute form, its version, with or without Host —
// reads back to them.

#include "exchange/sync_http.h"
#include "fuzz_support.h"

#include <QList>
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
    const uint8_t form = in.ConsumeIntegral<uint8_t>();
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
        int refusal = 0;
        if (const std::optional<HttpRequestHead> head = parseHttpRequestHead(whole.head(), &refusal)) {
            fuzz::check(!head->method.isEmpty() && head->path.startsWith('/'), "a request without its parts",
                        shown);
            fuzz::check(head->contentLength >= 0, "a negative body length", shown);
            fuzz::check(head->minorVersion == 0 || head->minorVersion == 1, "another HTTP version", shown);
            int hosts = 0;
            for (const QByteArray &line : whole.head().split('\n').mid(1))
                hosts += line.toLower().startsWith("host:") ? 1 : 0;
            fuzz::check(hosts <= 1 && (head->minorVersion == 0 || hosts == 1),
                        "a request of another Host count", shown);
        } else {
            fuzz::check(refusal == 400 || refusal == 505, "refused with another status", shown);
        }
    }
    if (whole.state() != State::reading)
        fuzz::check(whole.take("x") == 0, "took bytes after its head", shown);

    // A head of given parts: the method, the target's form, the version, Host
    // or none, the code however it is escaped, the length, the connection.
    const QByteArray given = QByteArray::fromStdString(code);
    const qint64 announced = length < 0 ? -(length + 1) : length;
    const char *const methods[] = {"POST", "GET", "HEAD", "PUT"};
    const QByteArray method = methods[form & 3];
    const QByteArray authority = (form & 4) ? "HTTP://127.0.0.1:8646" : (form & 8) ? "http://h" : "";
    const int minor = (form >> 4) % 10;
    const bool withHost = !(form & 0x80) || minor == 0;
    const QByteArray made = method + ' ' + authority + "/sync?x=1&code=" + given.toPercentEncoding() +
                            "&code=other HTTP/1." + QByteArray::number(minor) + "\r\n" +
                            (withHost ? "Host: h\r\n" : "") +
                            "Content-Length: " + QByteArray::number(announced) +
                            (close ? "\r\nConnection: close" : "") + "\r\n\r\n";
    HttpHeadReader reader;
    fuzz::check(reader.take(made) == made.size() && reader.state() == State::complete,
                "a made head not taken", QString::fromLatin1(made));
    int refusal = 0;
    const std::optional<HttpRequestHead> head = parseHttpRequestHead(reader.head(), &refusal);
    if (!withHost) {
        fuzz::check(!head && refusal == 400, "an HTTP/1.1 head without Host taken",
                    QString::fromLatin1(made));
        return 0;
    }
    fuzz::check(head && head->method == method && head->code == given && head->contentLength == announced &&
                    head->minorVersion == (minor == 0 ? 0 : 1) && head->keepAlive == (!close && minor != 0) &&
                    head->path == "/sync",
                "a made head reads otherwise", QString::fromLatin1(made));

    // The Date of any moment from 1970 to 9999 in its one form.
    const qint64 second = (announced % 253402300800);
    const QByteArray date = httpDate(second);
    fuzz::check(date.size() == 29 && date.endsWith(" GMT") && date[3] == ',', "a date of another form",
                QString::fromLatin1(date));
    return 0;
}
