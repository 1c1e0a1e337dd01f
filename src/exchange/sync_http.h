#pragma once

// The plain HTTP/1.1 that the device-sync host reads and writes. A request's
// head is collected as its bytes arrive, up to its empty line and never past
// it, so that whatever follows (a body the host may never want) stays unread;
// then the head is read into the few parts the host looks at.
//
//   HttpHeadReader reader;
//   socket->read(reader.take(socket->peek(n)));      // as bytes come
//   if (reader.state() == HttpHeadReader::State::complete)
//       if (const auto head = parseHttpRequestHead(reader.head())) … head->code …

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace ravelto::exchange {

class HttpHeadReader {
public:
    // The longest head taken; a longer one is refused without being held.
    static constexpr qsizetype kMaxHead = 64 * 1024;

    enum class State { reading, complete, tooLarge };

    // Takes bytes of the head from the front of `bytes` and gives how many it
    // took: all of them while the head goes on, up to and including its empty
    // line when it ends there, none once it is complete or too large. Empty
    // lines before the request line are taken and dropped.
    qsizetype take(QByteArrayView bytes);

    State state() const { return m_state; }
    // Whether a byte of a request line has come.
    bool started() const { return !m_head.isEmpty(); }
    // The head so far; when complete, up to and including its empty line.
    const QByteArray &head() const { return m_head; }
    // Ready for the next request's head.
    void reset();

private:
    QByteArray m_head;
    qsizetype m_lineStart = 0;
    State m_state = State::reading;
};

// What the host takes from a request's head.
struct HttpRequestHead {
    QByteArray method;
    // The target's path before "?", percent-escapes decoded; of an absolute
    // target ("http://host:port/path?query", as a client set to use a proxy
    // sends it), the path after its authority.
    QByteArray path;
    // The first "code" parameter of the query, decoded; none when there is none.
    std::optional<QByteArray> code;
    // 0 or 1: HTTP/1.0, or HTTP/1.1 (a later 1.x is read as 1.1).
    int minorVersion = 1;
    // The announced body length (the largest qint64 for one longer than any
    // number of that size).
    qint64 contentLength = 0;
    // A Transfer-Encoding was named: the body's length is not known up front.
    bool lengthUnknown = false;
    // The connection stays open after the answer (HTTP/1.1 unless "close";
    // HTTP/1.0 only with "keep-alive").
    bool keepAlive = true;
    bool expectsContinue = false;
    QByteArray contentType;
};

// Reads a complete head (as HttpHeadReader collects it). None when it is not a
// request of HTTP/1.x, with `refusal` (when given) set to the status that
// answers it: 505 for another major version; else 400 for a request line
// other than method, target (a path from "/", or an absolute http URL) and
// version, a header line without a name and ":", a folded line, Content-Length
// values that are not one number, more than one Host, none in an HTTP/1.1
// request, or one that is no host and port.
std::optional<HttpRequestHead> parseHttpRequestHead(QByteArrayView head, int *refusal = nullptr);

// The status line and headers of an answer, up to its empty line: the date
// when one is given (as httpDate writes it), the content type when one is
// given, the body's length unless it is negative (an answer to HEAD that does
// not know it), and "Connection: close" when the connection ends after it
// ("keep-alive" for an HTTP/1.0 request kept open).
QByteArray httpAnswerHead(int status, QByteArrayView contentType, qint64 length, bool close,
                          int minorVersion = 1, QByteArrayView date = {});

// A moment as the Date header writes it: "Sun, 06 Nov 1994 08:49:37 GMT".
QByteArray httpDate(qint64 secondsSinceEpoch);

} // namespace ravelto::exchange
