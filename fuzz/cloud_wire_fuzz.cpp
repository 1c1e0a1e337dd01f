// The bytes of a reply to a cloud request as the client frames them: fed
// whole, byte by byte and in pieces cut at random, they give the same head,
// the same body and the same end, before the connection's end and after it;
// the steps come in their order (one head, then the body, then one end); a
// body framed by its length is never longer than announced, and one that is
// done has all of it. Each input is read with the real limit of the head and
// with a small one of its own, so that the limits' edges are reached too.

#include "exchange/http_reply.h"
#include "fuzz_support.h"

#include <QString>
#include <random>

using namespace ravelto::exchange;
using Step = HttpReplyReader::Step;

namespace {

// What a reader made of the bytes.
struct Outcome {
    bool hadHead = false;
    int status = 0;
    qint64 length = -1;
    bool chunked = false;
    bool untilClose = false;
    QByteArray body;
    Step beforeClose = Step::more; // how the bytes alone end
    Step end = Step::more;         // how they end once the connection has ended

    bool operator==(const Outcome &) const = default;
};

class Reading {
public:
    Reading(qsizetype maxHead, const QString &shown) : m_reader(maxHead), m_shown(shown) {}

    void feed(QByteArrayView piece)
    {
        if (m_out.beforeClose != Step::more)
            return;
        m_reader.feed(piece);
        m_out.beforeClose = drain();
    }

    Outcome close()
    {
        m_reader.close();
        m_out.end = drain();
        fuzz::check(m_out.end == Step::done || m_out.end == Step::failed, "a closed connection left unended",
                    m_shown);
        fuzz::check(m_reader.next() == m_out.end, "an end that does not stay", m_shown);
        if (m_out.end == Step::done && m_out.length >= 0)
            fuzz::check(m_out.body.size() == m_out.length, "a done body shorter than announced", m_shown);
        return m_out;
    }

private:
    // Takes steps until the reader wants more or has ended.
    Step drain()
    {
        for (;;) {
            const Step step = m_reader.next();
            switch (step) {
            case Step::more:
                fuzz::check(m_reader.unread() == 0, "more wanted with bytes unread", m_shown);
                return step;
            case Step::head:
                fuzz::check(!m_out.hadHead, "a second head", m_shown);
                m_out.hadHead = true;
                m_out.status = m_reader.status();
                m_out.length = m_reader.length();
                m_out.chunked = m_reader.chunked();
                m_out.untilClose = m_reader.untilClose();
                fuzz::check(m_out.status >= 200 && m_out.status <= 999, "a final status out of range",
                            m_shown);
                fuzz::check(!(m_out.chunked && m_out.untilClose) &&
                                (m_out.length < 0) == (m_out.chunked || m_out.untilClose),
                            "a body framed two ways", m_shown);
                break;
            case Step::body:
                fuzz::check(m_out.hadHead, "a body before its head", m_shown);
                fuzz::check(!m_reader.bodyPiece().isEmpty(), "an empty piece of body", m_shown);
                m_out.body.append(m_reader.bodyPiece());
                if (m_out.length >= 0)
                    fuzz::check(m_out.body.size() <= m_out.length, "a body longer than announced", m_shown);
                break;
            case Step::done:
                fuzz::check(m_out.hadHead, "done without a head", m_shown);
                return step;
            case Step::failed:
                return step;
            }
        }
    }

    HttpReplyReader m_reader;
    QString m_shown;
    Outcome m_out;
};

Outcome readInPieces(QByteArrayView bytes, qsizetype maxHead, const QString &shown, auto &&pieceSize)
{
    Reading reading(maxHead, shown);
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = std::min<qsizetype>(std::max<qsizetype>(pieceSize(), 1), bytes.size() - at);
        reading.feed(bytes.sliced(at, n));
        at += n;
    }
    return reading.close();
}

void readEveryWay(QByteArrayView bytes, qsizetype maxHead, std::mt19937_64 &random, const QString &shown)
{
    const Outcome whole = readInPieces(bytes, maxHead, shown, [&] { return bytes.size(); });
    const Outcome single = readInPieces(bytes, maxHead, shown, [] { return 1; });
    fuzz::check(single == whole, "byte by byte and whole read differently", shown);
    for (int round = 0; round < 3; ++round) {
        // Small pieces mostly, now and then a large one.
        const qsizetype largest = round == 0 ? 4 : round == 1 ? 64 : 4096;
        const Outcome cut = readInPieces(bytes, maxHead, shown, [&] {
            return qsizetype(std::uniform_int_distribution<qsizetype>(1, largest)(random));
        });
        fuzz::check(cut == whole, "random pieces and whole read differently", shown);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString shown = QString::fromLatin1(bytes.first(std::min<qsizetype>(bytes.size(), 160)));
    // The cuts follow from the bytes, so that a finding reads again the same way.
    const std::string seed(bytes.begin(), bytes.end());
    std::mt19937_64 random(std::hash<std::string>{}(seed));
    readEveryWay(bytes, HttpReplyReader::kMaxHead, random, shown);
    readEveryWay(bytes, qsizetype(8 + random() % 120), random, shown);
    return 0;
}
