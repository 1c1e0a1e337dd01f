/*
 * Serves a small cloud API over TLS on the loopback address and keeps its users, workspaces,
 * invites and tickets in memory. Each accepted socket becomes a Connection, which reads one whole
 * request and passes it to handle(). That applies the queued switches (fail, hold, delay, trickle,
 * raw) or lets route() pick the endpoint, and the Reply goes out through the same Connection.
 * Workspace documents stay raw JSON text on the way in and out, and replies share the stored
 * buffer instead of copying it. start() has to succeed before baseUrl() names a port that answers.
 */
#include "support/cloud_test_server.h"

#include "core/large_pages.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslKey>
#include <QSslSocket>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#ifndef RAVELTO_TEST_TLS_DIR
#error "RAVELTO_TEST_TLS_DIR names the folder of the test certificate"
#endif

namespace ravelto::testing {

// A registered account. addUser() stores the email in lower case, and tokens, workspaces, invites
// and tickets refer to the user by that email, so changing it here would cut them off.
struct CloudTestServer::User {
    qint64 id = 0;
    QString name;
    QString email;
    QString password;
    QString phone;
    // The blob endpoint answers 403 while this is false.
    bool verified = false;
    // While this is set, login and the endpoints that need a session answer 403 with banReason.
    // The user's tokens stay in the map.
    bool banned = false;
    QString banReason;
};

// A shared document with its owner and members. The owner is not put into memberEmails, so an
// access check has to look at both.
struct CloudTestServer::Workspace {
    QString uuid;
    QString name;
    QString ownerEmail;
    QStringList memberEmails;
    // Starts at 0 and rises by one with each accepted upload, so a first upload sends base_version
    // 0. A forced conflict raises it too, and setBlob() sets it to any value.
    qint64 version = 0;
    // "data" as the JSON string literal it came as (quotes included), never
    // decoded or copied: the service keeps the upload and hands the document
    // back as it came. The literal lies at dataFrom in dataStore.
    QByteArray dataStore = "\"\"";
    // After an upload dataStore is the whole request body, and these two fields mark the literal
    // inside it. In {"base_version":0,"data":"ab"} the literal starts at 25 and has size 4, its
    // quotes included.
    qsizetype dataFrom = 0;
    qsizetype dataSize = 2;
    QByteArray dataLiteral() const
    {
        // Points into dataStore without owning the bytes, so the result is valid only while that
        // buffer lives. A reply that sends it later has to hold dataStore as well.
        return QByteArray::fromRawData(dataStore.constData() + dataFrom, dataSize);
    }
    qint64 dataUpdatedAt = 0; // seconds
};

// An invitation to one workspace for one email. The account with that email can accept it once;
// after that it no longer shows among the pending ones.
struct CloudTestServer::Invite {
    QString code;
    QString workspaceUuid;
    QString email;
    QString senderEmail;
    bool used = false;
};

// A support conversation. A message of the user sets the status to open, answerTicket() sets it to
// answered, and close sets it to closed, after which a further message of the user is refused.
struct CloudTestServer::Ticket {
    struct Message {
        // Either "user" or "admin"; ticketObject() sends the author for the second kind only.
        QString from;
        QString author;
        QString body;
        qint64 createdAt = 0;
    };
    QString uuid;
    QString ownerEmail;
    QString subject;
    QString category;
    QString status = QStringLiteral("open");
    qint64 createdAt = 0;
    // Set by answerTicket() and cleared when the owner fetches the ticket itself.
    bool unread = false;
    QList<Message> messages;
};

namespace {

QString tlsFile(const char *name)
{
    return QStringLiteral(RAVELTO_TEST_TLS_DIR) + QLatin1Char('/') + QLatin1String(name);
}

// Gives an empty array when the file cannot be opened; start() then finds no certificate or no key
// and returns 0.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Text rather than a number, because a code may begin with zeros: 004217 has to keep its six
// characters to pass the size check when it is confirmed.
QString randomDigits(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QLatin1Char(char('0' + QRandomGenerator::global()->bounded(10)));
    return out;
}

QString inviteCode()
{
    // Leaves out I, O, 0 and 1, which are easily mistaken for one another. That makes 32
    // characters; sizeof counts the closing zero byte too, hence the minus one below.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 8; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

// A status other than open and answered gets the label of a closed ticket.
QString statusLabel(const QString &status)
{
    if (status == QStringLiteral("open"))
        return QStringLiteral("در انتظار پاسخ");
    if (status == QStringLiteral("answered"))
        return QStringLiteral("پاسخ داده شد");
    return QStringLiteral("بسته شده");
}

// An error reply: {"message": code} and, for 422 replies, "errors" with its
// members in the order given (as a real service sends them).
QByteArray errorBody(const QString &code, const QList<QPair<QString, QString>> &fieldErrors = {})
{
    // The text is wrapped in an array so that QJsonDocument escapes it. From ["not_found"] the
    // first bracket goes with mid(1) and the last with chop(1), which leaves
    // {"message":"not_found" with the object still open.
    QByteArray out = "{\"message\":" + QJsonDocument(QJsonArray{code}).toJson(QJsonDocument::Compact).mid(1);
    out.chop(1);
    // Written by hand because QJsonObject keeps its keys sorted and would lose the order of the
    // list.
    if (!fieldErrors.isEmpty()) {
        out += ",\"errors\":{";
        for (int i = 0; i < fieldErrors.size(); ++i) {
            if (i)
                out += ',';
            const QByteArray key =
                QJsonDocument(QJsonArray{fieldErrors[i].first}).toJson(QJsonDocument::Compact);
            // For the field name with the message Required. this adds "name":["Required."], an
            // array holding the one message.
            out += key.mid(1, key.size() - 2) + ":[" +
                   QJsonDocument(QJsonArray{fieldErrors[i].second}).toJson(QJsonDocument::Compact).mid(1);
            out.chop(1);
            out += ']';
        }
        out += '}';
    }
    out += '}';
    return out;
}

// The text of a JSON string literal (quotes included) as a string.
QString literalText(QByteArrayView literal)
{
    // QJsonDocument expects an array or an object at the top, so the literal goes in as the only
    // element of an array. Text that does not parse gives an empty string.
    return QJsonDocument::fromJson('[' + literal.toByteArray() + ']').array().first().toString();
}

// A JSON string literal (quotes included) for the text.
QByteArray literalOf(const QString &text)
{
    // The reverse of literalText(): writes an array of one element, with quotes, backslashes and
    // control characters escaped, and cuts off the two brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Whether the quote at q ends a string literal: an even run of backslashes
// stands before it (the opening quote stops the run at the latest).
inline bool closesString(const char *q)
{
    // In a\" one backslash stands before the quote and escapes it. In a\\" there are two, which
    // form an escaped backslash, so the quote closes the string. The walk back has no bound of its
    // own, so some byte other than a backslash has to come before the run.
    const char *run = q;
    while (run[-1] == '\\')
        --run;
    return (q - run) % 2 == 0;
}

// Past the closing quote of a string literal whose opening quote lies before
// `from`; nullptr when it does not end before `end`. An upload's document is
// one literal of many megabytes, whose escaped quotes come every few bytes:
// the walk looks at sixteen bytes at a time for quotes.
const char *stringEnd(const char *from, const char *end)
{
    const char *p = from;
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    // A round needs sixteen bytes left, so the load does not reach past the end. The plain loop
    // below takes the remaining bytes, fifteen at most, or the whole text where SSE2 is missing.
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Bit k of the mask is set when byte k of the block is a quote. With quotes at bytes 2 and
        // 5 the mask is 36: countr_zero gives 2, then clearing the lowest bit leaves 32, which
        // gives 5.
        auto quotes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote)));
        for (; quotes != 0; quotes &= quotes - 1) {
            const char *q = p + std::countr_zero(quotes);
            // The look back may cross into the block before, which still lies inside the text
            // since the opening quote comes before `from`.
            if (closesString(q))
                return q + 1;
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == '"' && closesString(p))
            return p + 1;
    }
    return nullptr;
}

// The members of a JSON object in the order they came, each value as its raw
// text: nothing is decoded, so an upload's document stays the JSON string it
// came as, however large. Empty when the text is not an object.
QList<QPair<QString, QByteArrayView>> topLevelMembers(QByteArrayView text)
{
    // The values are views into the given text, so the caller has to keep that buffer alive and
    // unchanged while it uses them.
    QList<QPair<QString, QByteArrayView>> members;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto space = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
            ++i;
    };
    // Past a string literal at i; false when it does not end.
    auto string = [&] {
        // Begins one past the opening quote, as stringEnd() expects, and leaves i just past the
        // closing one.
        const char *after = stringEnd(text.data() + i + 1, text.data() + n);
        if (!after)
            return false;
        i = after - text.data();
        return true;
    };
    // Steps i over one value of any kind. It finds the end but does not check the content, which
    // is left to whoever parses the raw text. False means that nothing is left at i or that a
    // string, object or array does not end.
    auto value = [&] {
        if (i >= n)
            return false;
        if (text[i] == '"')
            return string();
        // A number, true, false or null runs up to the next comma, closing bracket or white space.
        if (text[i] != '{' && text[i] != '[') {
            while (i < n && !QByteArrayView(",}] \n\r\t").contains(text[i]))
                ++i;
            return true;
        }
        // Braces and brackets share one counter. Strings are stepped over whole, so a brace inside
        // one does not count: {"a":"}"} ends at its last byte, not at the brace in the quotes.
        int depth = 0;
        while (i < n) {
            if (text[i] == '"') {
                if (!string())
                    return false;
                continue;
            }
            if (text[i] == '{' || text[i] == '[')
                ++depth;
            else if ((text[i] == '}' || text[i] == ']') && --depth == 0)
                return ++i, true;
            ++i;
        }
        return false;
    };
    space();
    if (i >= n || text[i] != '{')
        return {};
    ++i;
    for (;;) {
        space();
        if (i < n && text[i] == '}')
            return members;
        const qsizetype keyStart = i;
        if (i >= n || text[i] != '"' || !string())
            return {};
        // The key is decoded, unlike the value, so a key written with escapes still equals its
        // plain name.
        const QString key = literalText(text.sliced(keyStart, i - keyStart));
        space();
        if (i >= n || text[i] != ':')
            return {};
        ++i;
        space();
        const qsizetype valueStart = i;
        if (!value())
            return {};
        members.append({key, text.sliced(valueStart, i - valueStart)});
        space();
        if (i < n && text[i] == ',')
            ++i;
    }
}

// A listener that hands each accepted descriptor on, so it becomes a TLS socket.
class Listener : public QTcpServer {
public:
    Listener(std::function<void(qintptr)> accept, QObject *parent)
        : QTcpServer(parent), m_accept(std::move(accept))
    {
    }

protected:
    // QTcpServer calls this with the native descriptor. The default would make a plain QTcpSocket
    // of it; here the callback takes the descriptor over and has to wrap it or let it go.
    void incomingConnection(qintptr descriptor) override { m_accept(descriptor); }

private:
    std::function<void(qintptr)> m_accept;
};

// A status without a case, such as the 431 of readHead(), goes out with the word "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

// One client's connection: its requests read one after the other (the head,
// then a body of the announced length straight into one buffer), each reply
// written in large pieces as the socket takes them before the next request is
// read. A request held back keeps the connection waiting.
class CloudTestServer::Connection : public QObject {
public:
    using Handler = std::function<void(Connection *, SeenRequest)>;

    Connection(QSslSocket *socket, Handler handler, QObject *parent)
        : QObject(parent), m_socket(socket), m_handler(std::move(handler))
    {
        // From here the socket belongs to the connection and is destroyed along with it.
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, [this] { read(); });
        // Both signals are needed: bytes pass from the socket's plain buffer into the TLS layer
        // and leave it encrypted, and pump() waits on the sum of the two.
        connect(socket, &QSslSocket::bytesWritten, this, [this] { pump(); });
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
        // A client that gives up on a held or delayed request ends its connection here as well, so
        // an answer given later has to check that the object still exists.
        connect(socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
    }

    // The reply: the status line and headers, then the body and the pieces
    // after it (which may look into `keep`).
    void reply(int status, const QByteArray &body, const QList<QByteArray> &pieces, const QByteArray &keep)
    {
        // The client sees the body and the pieces as one body, so Content-Length has to cover
        // both.
        qint64 size = body.size();
        for (const QByteArray &piece : pieces)
            size += piece.size();
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(size) + "\r\n";
        if (m_closeAfter)
            head += "Connection: close\r\n";
        // The body is joined to the head, so a small reply reaches the socket in a single write.
        // The pieces stay separate and are not copied.
        send(QList<QByteArray>{head + "\r\n" + body} + pieces, keep);
    }

    // The next reply goes out a few bytes at a time, with a pause after each piece.
    void trickle(qsizetype pieceBytes, int pauseMs)
    {
        // Has to be set before reply(). pump() puts the size back to 0 at the end of that reply,
        // so the ones after it go out at full speed.
        m_tricklePiece = pieceBytes;
        m_tricklePauseMs = pauseMs;
    }

    // Bytes written as they are, then the connection is closed.
    void raw(const QByteArray &bytes)
    {
        // The bytes need not form a whole HTTP reply, so the client could not tell where a
        // following one starts.
        m_closeAfter = true;
        send({bytes}, {});
    }

private:
    // Pieces small enough that the copies through the TLS layer stay in the cache.
    static constexpr qsizetype kPiece = qsizetype(64) << 10;
    // The longest request head taken in; a longer one is answered with 431.
    static constexpr qsizetype kMaxHead = qsizetype(64) << 10;

    // Takes requests as long as bytes are there and none is waiting for its reply. It can be
    // called at any moment, since m_in, m_inBody, m_body and m_length record where the last call
    // stopped.
    void read()
    {
        while (!m_busy) {
            if (!m_inBody && !readHead())
                return;
            if (m_body.size() < m_length) {
                const qint64 available = m_socket->bytesAvailable();
                if (available <= 0)
                    return;
                const qsizetype had = m_body.size();
                const qsizetype n = qsizetype(std::min<qint64>(available, m_length - had));
                // Grows the buffer, reads straight into its new end and cuts it back to what
                // arrived. readHead() has reserved the capacity, so growing does not move the
                // body. A failed read gives -1 and counts as no bytes.
                m_body.resize(had + n);
                const qint64 got = m_socket->read(m_body.data() + had, n);
                m_body.resize(had + qsizetype(std::max<qint64>(got, 0)));
                continue;
            }
            m_inBody = false;
            // Set before the handler runs: the handler may reply at once, and pump() then clears
            // the flag. Set afterwards, it would stay on and the connection would read no further
            // request.
            m_busy = true;
            // Moves the finished request out and leaves empty members behind for the next one.
            m_seen.body = std::exchange(m_body, QByteArray());
            m_handler(this, std::exchange(m_seen, SeenRequest()));
        }
    }

    // The request line and the headers; false while they are not all in (or
    // when the request was refused).
    bool readHead()
    {
        // Takes at most the longest head and its four closing bytes. The bulk of a large body so
        // stays in the socket until read() can put it directly into m_body.
        m_in += m_socket->read(std::max<qint64>(kMaxHead + 4 - m_in.size(), 0));
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        // Bytes without the blank line stay in m_in, and the next readyRead adds to them.
        if (end < 0) {
            if (m_in.size() > kMaxHead)
                refuse(431);
            return false;
        }
        // Splits at the line feeds; trimmed() takes off the carriage return left at the end of a
        // line.
        const QList<QByteArray> lines = m_in.left(end).split('\n');
        QByteArray rest = m_in.mid(end + 4);
        m_in.clear();
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            refuse(400);
            return false;
        }
        const QByteArray &method = requestLine[0];
        // The endpoints tell GET and POST apart; another method, such as PUT, is recorded as
        // OTHER.
        m_seen.method = method == "GET"    ? QStringLiteral("GET")
                        : method == "POST" ? QStringLiteral("POST")
                                           : QStringLiteral("OTHER");
        const QUrl url = QUrl::fromEncoded(requestLine[1]);
        // Kept percent-encoded, so that a slash encoded inside a segment is not taken for a
        // separator when route() splits the path.
        m_seen.path = url.path(QUrl::FullyEncoded);
        m_seen.query = url.query(QUrl::FullyEncoded);
        // The default of the protocol version: 1.0 closes after the reply, 1.1 keeps the
        // connection open. A Connection header among the lines below overrides it.
        m_closeAfter = requestLine[2] == "HTTP/1.0";
        // Without a Content-Length header the request counts as having no body.
        m_length = 0;
        bool expectsContinue = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            m_seen.headers.append({name, value});
            const QByteArray lower = name.toLower();
            if (lower == "content-length") {
                bool ok = false;
                m_length = value.toLongLong(&ok);
                if (!ok || m_length < 0) {
                    refuse(400);
                    return false;
                }
            } else if (lower == "transfer-encoding") {
                // The body is read by its announced length, so a chunked one is refused with 411.
                refuse(411);
                return false;
            } else if (lower == "connection") {
                m_closeAfter = value.toLower() == "close";
            } else if (lower == "expect") {
                expectsContinue = value.toLower() == "100-continue";
            }
        }
        // A client that asked for this holds its body back until the line arrives, so it has to go
        // out before read() waits for the body.
        if (expectsContinue)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        m_inBody = true;
        // Reserves the announced length in one go, so a large upload is not moved while it grows.
        // adviseLargePages() is given that buffer and therefore comes after the reserve.
        m_body.reserve(qsizetype(m_length));
        adviseLargePages(m_body);
        // The read above may have gone past the head. With 500 bytes left over and a length of
        // 300, the first 300 begin the body and the other 200 go back into m_in.
        const qsizetype n = qsizetype(std::min<qint64>(rest.size(), m_length));
        m_body.append(rest.constData(), n);
        // A next request sent at once waits for this one's reply.
        m_in = rest.mid(n);
        return true;
    }

    // Replies without calling the handler, so the request does not show up among the recorded
    // ones. The connection is closed because the start of a next request could not be found
    // reliably in what follows.
    void refuse(int status)
    {
        m_busy = true;
        m_closeAfter = true;
        reply(status, "{\"message\":\"bad_request\"}", {}, {});
    }

    // Starts the reply from its first part. keep holds a reference to the buffer that the parts
    // may point into, so a new upload can replace the stored document while the old one is still
    // going out.
    void send(QList<QByteArray> parts, QByteArray keep)
    {
        m_out = std::move(parts);
        m_keep = std::move(keep);
        m_part = 0;
        m_at = 0;
        m_sending = true;
        pump();
    }

    // Writes while the socket holds less than two pieces: neither the socket
    // nor its TLS layer ever holds a whole copy of a workspace at once.
    void pump()
    {
        if (!m_sending)
            return;
        // The written signals of the last piece arrive during the pause as well; without this
        // check they would send the next piece early.
        if (m_trickleWaits)
            return;
        while (m_part < m_out.size()) {
            // Leaves the reply half written. The next written signal goes on from m_part and m_at.
            // The limit is 128 KiB, plain and encrypted bytes together.
            if (m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() > 2 * kPiece)
                return;
            const QByteArray &part = m_out[m_part];
            const qsizetype n = std::min(m_tricklePiece > 0 ? m_tricklePiece : kPiece, part.size() - m_at);
            // An empty part, such as an empty body, writes nothing and is stepped over below.
            if (n > 0)
                m_socket->write(part.constData() + m_at, n);
            m_at += n;
            if (m_at >= part.size())
                ++m_part, m_at = 0;
            // There is no pause after the last piece, so the reply ends as soon as it is handed
            // over. The timer is bound to this object and does not fire once the connection is
            // destroyed.
            if (m_tricklePiece > 0 && n > 0 && m_part < m_out.size()) {
                m_trickleWaits = true;
                QTimer::singleShot(m_tricklePauseMs, this, [this] {
                    m_trickleWaits = false;
                    pump();
                });
                return;
            }
        }
        // The slow pace holds for one reply.
        m_tricklePiece = 0;
        m_sending = false;
        // The parts go before m_keep because they may point into its buffer.
        m_out.clear();
        m_keep.clear();
        if (m_closeAfter) {
            // Qt still sends what the socket holds before it closes. m_busy stays set, so nothing
            // more is read in the meantime.
            m_socket->disconnectFromHost();
            return;
        }
        m_busy = false;
        // Not from inside the write: the next request is read on the next turn.
        QMetaObject::invokeMethod(
            this, [this] { read(); }, Qt::QueuedConnection);
    }

    QSslSocket *m_socket;
    Handler m_handler;
    // The request being read.
    QByteArray m_in;
    // True from a complete head until the body is whole; it tells read() which of the two to
    // expect.
    bool m_inBody = false;
    qint64 m_length = 0;
    QByteArray m_body;
    SeenRequest m_seen;
    bool m_closeAfter = false;
    // Between a whole request and the end of its reply.
    bool m_busy = false;
    // The reply being written.
    bool m_sending = false;
    QList<QByteArray> m_out;
    QByteArray m_keep;
    // Bytes per write of a slowed reply; 0 means the usual piece size.
    qsizetype m_tricklePiece = 0;
    int m_tricklePauseMs = 0;
    bool m_trickleWaits = false;
    // How far the reply has got: the index of the part being written and, in m_at, the offset
    // inside it.
    qsizetype m_part = 0;
    qsizetype m_at = 0;
};

// Names match in any letter case, and the first match wins. A missing header and an empty one both
// give an empty array; hasHeader() tells them apart.
QByteArray SeenRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

bool SeenRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Parses the body anew on each call and gives an empty object when it is not a JSON object. The
// blob endpoint uses topLevelMembers() instead, so a large document is not decoded.
QJsonObject SeenRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// Names in the order they were sent, duplicates included; the QJsonObject of json() would sort and
// merge them.
QStringList SeenRequest::bodyKeys() const
{
    QStringList keys;
    for (const auto &member : topLevelMembers(body))
        keys.append(member.first);
    return keys;
}

CloudTestServer::CloudTestServer(QObject *parent) : QObject(parent)
{
    // What app/version answers until a test sets another reply.
    m_versionReply = QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0.0")},
                                 {QStringLiteral("url"), QStringLiteral("https://ravelto.app/download")},
                                 {QStringLiteral("force"), false}};
}

CloudTestServer::~CloudTestServer() = default;

// Returns the port, or 0 when the certificate or key cannot be read or listening fails. A port of
// 0 lets the system choose a free one. A second call replaces the listener, but open connections
// go on, being children of the server and not of the listener.
quint16 CloudTestServer::start(quint16 port)
{
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(readFile(tlsFile("server.pem")), QSsl::Pem);
    const QSslKey key(readFile(tlsFile("server.key")), QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull())
        return 0;
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setLocalCertificate(chain.first());
    m_tls.setPrivateKey(key);
    // The clients are not asked for a certificate of their own.
    m_tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_tls.setProtocol(QSsl::SecureProtocols);
    delete m_listener;
    m_listener = new Listener([this](qintptr descriptor) { accept(descriptor); }, this);
    m_port = m_listener->listen(QHostAddress(QHostAddress::LocalHost), port) ? m_listener->serverPort() : 0;
    return m_port;
}

void CloudTestServer::accept(qintptr descriptor)
{
    auto *socket = new QSslSocket;
    // Nothing owns the socket yet, so a failure has to delete it here.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(m_tls);
    // The connection is a child of the server and deletes itself when the client leaves, so no
    // pointer to it is kept. It is made before the handshake starts, which puts its signal
    // handlers in place for the first decrypted bytes.
    new Connection(
        socket, [this](Connection *connection, SeenRequest seen) { handle(connection, std::move(seen)); },
        this);
    socket->startServerEncryption();
}

QString CloudTestServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:") + QString::number(m_port);
}

QList<QSslCertificate> CloudTestServer::caCertificates()
{
    return QSslCertificate::fromData(readFile(caCertificatePath()), QSsl::Pem);
}

QString CloudTestServer::caCertificatePath()
{
    return tlsFile("ca.pem");
}

// Compares the end of the path as it was sent, still percent-encoded and without the query. The
// copies come in the order the requests were recorded, and their bodies are empty while body
// recording is off.
QList<SeenRequest> CloudTestServer::requestsTo(const QString &pathSuffix) const
{
    QList<SeenRequest> out;
    for (const SeenRequest &r : m_requests) {
        if (r.path.endsWith(pathSuffix))
            out.append(r);
    }
    return out;
}

// Queues a switch for the next requests whose path contains pathPart; an empty pathPart matches
// any path but the control ones. The given reply takes the place of route(), so a failed request
// changes nothing on the server.
void CloudTestServer::failNext(int status, const QByteArray &body, const QString &pathPart, int times)
{
    m_switches.append(Switch{Switch::Fail, pathPart, times, status, body, 0});
}

// A held request is recorded but gets no reply, which leaves the client to its own timeout.
void CloudTestServer::holdNext(const QString &pathPart, int times)
{
    m_switches.append(Switch{Switch::Hold, pathPart, times});
}

// The reply alone is late: route() runs at once, so what the request changes is already visible
// during the wait.
void CloudTestServer::delayNext(int ms, const QString &pathPart, int times)
{
    m_switches.append(Switch{Switch::Delay, pathPart, times, 0, {}, ms});
}

// Returns a token that works at once, without a login. It does not look for an account with the
// same email; the register endpoint does that before it calls this.
QString CloudTestServer::addUser(const QString &email, const QString &password, const QString &name,
                                 bool verified)
{
    auto user = std::make_shared<User>();
    user->id = m_nextUserId++;
    user->email = email.toLower();
    user->password = password;
    user->name = name;
    user->verified = verified;
    m_users.append(user);
    const QString token = QStringLiteral("tok-") + QUuid::createUuid().toString(QUuid::Id128);
    m_tokens.insert(token, user->email);
    return token;
}

// The tokens are left alone, so a client with a session learns of the ban from a 403 with the
// reason and not from a 401.
void CloudTestServer::banUser(const QString &email, const QString &reason)
{
    for (const auto &user : m_users) {
        if (user->email == email.toLower()) {
            user->banned = true;
            user->banReason = reason;
        }
    }
}

bool CloudTestServer::isVerified(const QString &email) const
{
    for (const auto &user : m_users) {
        if (user->email == email.toLower())
            return user->verified;
    }
    return false;
}

QString CloudTestServer::passwordOf(const QString &email) const
{
    for (const auto &user : m_users) {
        if (user->email == email.toLower())
            return user->password;
    }
    return QString();
}

// An empty uuid is replaced by a fresh one. The owner's email need not belong to an account yet,
// since it is merely stored.
QString CloudTestServer::addWorkspace(const QString &ownerEmail, const QString &name, const QString &uuid)
{
    auto ws = std::make_shared<Workspace>();
    ws->uuid = uuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : uuid;
    ws->name = name;
    ws->ownerEmail = ownerEmail.toLower();
    m_workspaces.append(ws);
    return ws->uuid;
}

// Gives -1 for an unknown workspace, because 0 is the version of one that has had no upload.
qint64 CloudTestServer::blobVersion(const QString &uuid) const
{
    for (const auto &ws : m_workspaces) {
        if (ws->uuid == uuid)
            return ws->version;
    }
    return -1;
}

QString CloudTestServer::blobData(const QString &uuid) const
{
    for (const auto &ws : m_workspaces) {
        if (ws->uuid == uuid)
            return literalText(ws->dataLiteral());
    }
    return QString();
}

// Puts a document in place without an upload, at any version. The store is then the bare literal,
// so it starts at 0 and takes up the whole buffer. The three data fields have to change together,
// or dataLiteral() would point at the wrong bytes.
void CloudTestServer::setBlob(const QString &uuid, qint64 version, const QString &data)
{
    for (const auto &ws : m_workspaces) {
        if (ws->uuid == uuid) {
            ws->version = version;
            ws->dataStore = literalOf(data);
            ws->dataFrom = 0;
            ws->dataSize = ws->dataStore.size();
            ws->dataUpdatedAt = nowSeconds();
        }
    }
}

// Adds a message from the support side and marks the ticket unread for its owner. An unknown uuid
// changes nothing.
void CloudTestServer::answerTicket(const QString &uuid, const QString &body, const QString &author)
{
    for (const auto &ticket : m_tickets) {
        if (ticket->uuid == uuid) {
            ticket->messages.append({QStringLiteral("admin"), author, body, nowSeconds()});
            ticket->status = QStringLiteral("answered");
            ticket->unread = true;
        }
    }
}

QStringList CloudTestServer::ticketUuids() const
{
    QStringList out;
    for (const auto &ticket : m_tickets)
        out.append(ticket->uuid);
    return out;
}

QString CloudTestServer::ticketStatus(const QString &uuid) const
{
    for (const auto &ticket : m_tickets) {
        if (ticket->uuid == uuid)
            return ticket->status;
    }
    return QString();
}

// Borrows two fields of Switch: status carries the piece size and delayMs the pause, and handle()
// reads them back the same way.
void CloudTestServer::trickleNext(int pieceBytes, int pauseMs, const QString &pathPart, int times)
{
    m_switches.append(Switch{Switch::Trickle, pathPart, times, pieceBytes, {}, pauseMs});
}

// The bytes are the whole reply, status line included, and the connection closes after them.
// route() does not run.
void CloudTestServer::rawNext(const QByteArray &reply, const QString &pathPart, int times)
{
    m_switches.append(Switch{Switch::Raw, pathPart, times, 0, reply, 0});
}

// Goes through the queued switches in the order they were added, then records the request and
// answers it. Control paths are passed over, so that a queued failure or hold cannot shut a test
// out of them.
void CloudTestServer::handle(Connection *connection, SeenRequest seen)
{
    std::optional<Reply> reply;
    int delayMs = 0;
    for (int i = 0; i < m_switches.size(); ++i) {
        Switch &sw = m_switches[i];
        if (!seen.path.contains(sw.pathPart) || seen.path.startsWith(QStringLiteral("/__test/")))
            continue;
        // A copy, since the removal below would leave the reference pointing at another switch.
        const Switch taken = sw;
        // With a count of 2 the first match leaves 1 and the second removes the switch; a count of
        // 0 still serves one request. After a removal i steps back, so the switch that moved into
        // the place is looked at too.
        if (--sw.times <= 0)
            m_switches.removeAt(i--);
        if (taken.kind == Switch::Trickle) {
            // Goes with whatever else answers the request.
            connection->trickle(taken.status, taken.delayMs);
            continue;
        }
        if (taken.kind == Switch::Hold || taken.kind == Switch::Raw) {
            if (!m_recordBodies)
                seen.body.clear();
            m_requests.append(seen);
            // A held request keeps its connection waiting for good.
            if (taken.kind == Switch::Raw)
                connection->raw(taken.body);
            return;
        }
        if (taken.kind == Switch::Fail)
            reply = Reply{taken.status, taken.body};
        else
            delayMs = taken.delayMs;
        // One switch settles the reply. Those after it keep their counts for a later request, and
        // so does a trickle queued behind a fail or a delay; queued before, it is combined with
        // it.
        break;
    }
    if (!reply)
        reply = route(seen);
    // Cleared after route() has read it. An uploaded document is not lost by this, as its
    // workspace shares the buffer.
    if (!m_recordBodies)
        seen.body.clear();
    m_requests.append(std::move(seen));

    auto answer = [connection, reply = std::move(*reply)] {
        connection->reply(reply.status, reply.body, reply.pieces, reply.keep);
    };
    if (delayMs <= 0) {
        answer();
    } else {
        // The client may leave during the wait, which deletes the connection. The pointer is null
        // then and the reply is dropped.
        QPointer<Connection> alive(connection);
        QTimer::singleShot(delayMs, this, [alive, answer] {
            if (alive)
                answer();
        });
    }
}

// Picks the endpoint by the first segments of the path. app/version and auth come before the
// session check because they can be called without a token; account() checks the session itself
// where it needs one.
CloudTestServer::Reply CloudTestServer::route(const SeenRequest &request)
{
    // With m_control off, a control path looks like any unknown one.
    if (request.path.startsWith(QStringLiteral("/__test/")))
        return m_control ? control(request) : Reply{404, errorBody(QStringLiteral("not_found"))};
    if (!request.path.startsWith(QStringLiteral("/api/v1/")))
        return Reply{404, errorBody(QStringLiteral("not_found"))};
    // Drops the eight characters of the prefix and splits before decoding, so
    // workspaces/a%2Fb/blob gives three segments, the second being a/b. value() gives an empty
    // string where a segment is missing, so short paths need no size check.
    QStringList segments;
    for (const QString &part : request.path.mid(8).split(QLatin1Char('/')))
        segments.append(QUrl::fromPercentEncoding(part.toUtf8()));
    if (segments.value(0) == QStringLiteral("app") && segments.value(1) == QStringLiteral("version"))
        return Reply{200, compact(m_versionReply)};
    if (segments.value(0) == QStringLiteral("auth"))
        return account(request, segments);
    User *user = authenticated(request);
    if (!user)
        return Reply{401, errorBody(QStringLiteral("unauthenticated"))};
    if (user->banned)
        return Reply{403, compact(QJsonObject{{QStringLiteral("message"), QStringLiteral("banned")},
                                              {QStringLiteral("reason"), user->banReason}})};
    if (segments.value(0) == QStringLiteral("workspaces"))
        return workspaces(request, segments, *user);
    if (segments.value(0) == QStringLiteral("invites"))
        return invites(request, segments, *user);
    if (segments.value(0) == QStringLiteral("tickets"))
        return tickets(request, segments, *user);
    return Reply{404, errorBody(QStringLiteral("not_found"))};
}

// Goes from the token to an email and from there to the user. An unknown token gives an empty
// email, which must not match an account. The pointer stays good when m_users grows, since the
// list holds shared pointers.
CloudTestServer::User *CloudTestServer::authenticated(const SeenRequest &request)
{
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer "))
        return nullptr;
    const QString email = m_tokens.value(QString::fromUtf8(header.mid(7)));
    for (const auto &user : m_users) {
        if (!email.isEmpty() && user->email == email)
            return user.get();
    }
    return nullptr;
}

// Nothing is sent: the code goes into m_mail, where the confirming endpoints and the control call
// look it up, and to the observer if one is set. An address has one code at a time, so a new one
// replaces the last, whether it is for verification or a reset.
void CloudTestServer::mail(const QString &email)
{
    const QString code = randomDigits(6);
    m_mail.insert(email.toLower(), code);
    if (m_mailObserver)
        m_mailObserver(email.toLower(), code);
}

// The phone is null, not an empty string, when the user has none.
QJsonObject CloudTestServer::userObject(const User &user) const
{
    return QJsonObject{
        {QStringLiteral("id"), user.id},
        {QStringLiteral("name"), user.name},
        {QStringLiteral("email"), user.email},
        {QStringLiteral("phone"), user.phone.isEmpty() ? QJsonValue() : QJsonValue(user.phone)},
        {QStringLiteral("email_verified"), user.verified}};
}

// The endpoints under auth/, told apart by path alone; the method is not looked at. Those up to
// password/reset work without a session, and the ones after it share a single check.
CloudTestServer::Reply CloudTestServer::account(const SeenRequest &request, const QStringList &segments)
{
    const QJsonObject body = request.json();
    const QString path = segments.mid(1).join(QLatin1Char('/'));
    auto findUser = [this](const QString &email) -> User * {
        for (const auto &user : m_users) {
            if (user->email == email)
                return user.get();
        }
        return nullptr;
    };
    const QByteArray ok = compact(QJsonObject{{QStringLiteral("ok"), true}});

    if (path == QStringLiteral("register")) {
        // The faults are collected, so one reply names them together, in the order name, email,
        // password.
        QList<QPair<QString, QString>> errors;
        const QString name = body.value(QStringLiteral("name")).toString().trimmed();
        const QString email = body.value(QStringLiteral("email")).toString();
        const QString password = body.value(QStringLiteral("password")).toString();
        if (name.isEmpty())
            errors.append({QStringLiteral("name"), QStringLiteral("The name field is required.")});
        if (!email.contains(QLatin1Char('@')))
            errors.append(
                {QStringLiteral("email"), QStringLiteral("The email must be a valid email address.")});
        else if (findUser(email))
            errors.append({QStringLiteral("email"), QStringLiteral("The email has already been taken.")});
        if (password.size() < 8)
            errors.append(
                {QStringLiteral("password"), QStringLiteral("The password must be at least 8 characters.")});
        if (!errors.isEmpty())
            return Reply{422, errorBody(QStringLiteral("The given data was invalid."), errors)};
        addUser(email, password, name, false);
        User *user = findUser(email);
        user->phone = body.value(QStringLiteral("phone")).toString();
        mail(email);
        return Reply{201, compact(QJsonObject{{QStringLiteral("user"), userObject(*user)}})};
    }
    if (path == QStringLiteral("login")) {
        User *user = findUser(body.value(QStringLiteral("email")).toString());
        // An unknown email and a wrong password get the same reply.
        if (!user || user->password != body.value(QStringLiteral("password")).toString())
            return Reply{401, errorBody(QStringLiteral("invalid_credentials"))};
        if (user->banned)
            return Reply{403, compact(QJsonObject{{QStringLiteral("message"), QStringLiteral("banned")},
                                                  {QStringLiteral("reason"), user->banReason}})};
        const QString token = QStringLiteral("tok-") + QUuid::createUuid().toString(QUuid::Id128);
        m_tokens.insert(token, user->email);
        return Reply{200, compact(QJsonObject{{QStringLiteral("token"), token},
                                              {QStringLiteral("user"), userObject(*user)}})};
    }
    if (path == QStringLiteral("password/forgot")) {
        // The reply is the same for an unknown address; it just gets no code.
        if (findUser(body.value(QStringLiteral("email")).toString()))
            mail(body.value(QStringLiteral("email")).toString());
        return Reply{200, ok};
    }
    if (path == QStringLiteral("password/reset")) {
        const QString email = body.value(QStringLiteral("email")).toString();
        User *user = findUser(email);
        const QString code = body.value(QStringLiteral("code")).toString();
        // m_mail gives an empty string for an address without a code. This check comes first, so
        // an empty code in the request cannot match it.
        if (code.size() != 6)
            return Reply{422,
                         errorBody(QStringLiteral("The given data was invalid."),
                                   {{QStringLiteral("code"), QStringLiteral("The code must be 6 digits.")}})};
        if (!user || m_mail.value(email) != code)
            return Reply{422, errorBody(QStringLiteral("invalid_code"))};
        if (body.value(QStringLiteral("password")).toString().size() < 8)
            return Reply{422, errorBody(QStringLiteral("The given data was invalid."),
                                        {{QStringLiteral("password"), QStringLiteral("Too short.")}})};
        user->password = body.value(QStringLiteral("password")).toString();
        // The code is used up only when the reset succeeds, so after a password that was too short
        // the same code can be sent again.
        m_mail.remove(email);
        return Reply{200, ok};
    }

    // The rest needs a session.
    User *user = authenticated(request);
    if (!user)
        return Reply{401, errorBody(QStringLiteral("unauthenticated"))};
    if (user->banned)
        return Reply{403, compact(QJsonObject{{QStringLiteral("message"), QStringLiteral("banned")},
                                              {QStringLiteral("reason"), user->banReason}})};
    if (path == QStringLiteral("me"))
        return Reply{200, compact(QJsonObject{{QStringLiteral("user"), userObject(*user)}})};
    if (path == QStringLiteral("logout")) {
        // Cuts off "Bearer" and its space, seven characters that authenticated() has already found
        // there. Other tokens of the user stay valid.
        m_tokens.remove(QString::fromUtf8(request.header("Authorization").mid(7)));
        return Reply{200, ok};
    }
    if (path == QStringLiteral("verify/send")) {
        mail(user->email);
        return Reply{200, ok};
    }
    if (path == QStringLiteral("verify/confirm")) {
        const QString code = body.value(QStringLiteral("code")).toString();
        if (code.size() != 6)
            return Reply{422,
                         errorBody(QStringLiteral("The given data was invalid."),
                                   {{QStringLiteral("code"), QStringLiteral("The code must be 6 digits.")}})};
        if (m_mail.value(user->email) != code)
            return Reply{422, errorBody(QStringLiteral("invalid_code"))};
        user->verified = true;
        m_mail.remove(user->email);
        return Reply{200, ok};
    }
    if (path == QStringLiteral("password/change")) {
        const QString current = body.value(QStringLiteral("current_password")).toString();
        const QString next = body.value(QStringLiteral("password")).toString();
        // The checks stop at the first fault: current password, length, confirmation, then whether
        // the new password differs from the current one.
        if (current != user->password)
            return Reply{422, errorBody(QStringLiteral("invalid_password"))};
        if (next.size() < 8)
            return Reply{422, errorBody(QStringLiteral("The given data was invalid."),
                                        {{QStringLiteral("password"), QStringLiteral("Too short.")}})};
        if (next != body.value(QStringLiteral("password_confirmation")).toString())
            return Reply{422,
                         errorBody(QStringLiteral("The given data was invalid."),
                                   {{QStringLiteral("password"), QStringLiteral("Confirmation differs.")}})};
        if (next == current)
            return Reply{422, errorBody(QStringLiteral("same_password"))};
        user->password = next;
        return Reply{200, ok};
    }
    if (path == QStringLiteral("profile")) {
        const QString name = body.value(QStringLiteral("name")).toString();
        if (name.trimmed().isEmpty())
            return Reply{422, errorBody(QStringLiteral("The given data was invalid."),
                                        {{QStringLiteral("name"), QStringLiteral("Required.")}})};
        user->name = name;
        return Reply{200, compact(QJsonObject{{QStringLiteral("user"), userObject(*user)}})};
    }
    return Reply{404, errorBody(QStringLiteral("not_found"))};
}

// Null for an unknown uuid and also for a workspace the user does not belong to, so the client
// gets the same 404 for both.
CloudTestServer::Workspace *CloudTestServer::workspaceFor(const QString &uuid, const User &user)
{
    for (const auto &ws : m_workspaces) {
        if (ws->uuid == uuid && (ws->ownerEmail == user.email || ws->memberEmails.contains(user.email)))
            return ws.get();
    }
    return nullptr;
}

CloudTestServer::Reply CloudTestServer::workspaces(const SeenRequest &request, const QStringList &segments,
                                                   User &user)
{
    if (segments.size() == 1 && request.method == QStringLiteral("GET")) {
        QJsonArray list;
        for (const auto &ws : m_workspaces) {
            const bool owner = ws->ownerEmail == user.email;
            if (!owner && !ws->memberEmails.contains(user.email))
                continue;
            QJsonObject item{
                {QStringLiteral("uuid"), ws->uuid},
                {QStringLiteral("name"), ws->name},
                {QStringLiteral("role"), owner ? QStringLiteral("owner") : QStringLiteral("member")},
                {QStringLiteral("data_updated_at"), ws->dataUpdatedAt}};
            // For the owner this would be their own email, so it goes to members only.
            if (!owner)
                item.insert(QStringLiteral("owner_email"), ws->ownerEmail);
            list.append(item);
        }
        return Reply{200, compact(QJsonObject{{QStringLiteral("workspaces"), list}})};
    }
    if (segments.size() == 1 && request.method == QStringLiteral("POST")) {
        const QString name = request.json().value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty())
            return Reply{422, errorBody(QStringLiteral("The given data was invalid."),
                                        {{QStringLiteral("name"), QStringLiteral("Required.")}})};
        const QString uuid = addWorkspace(user.email, name);
        return Reply{201,
                     compact(QJsonObject{{QStringLiteral("uuid"), uuid}, {QStringLiteral("name"), name}})};
    }
    Workspace *ws = workspaceFor(segments.value(1), user);
    if (!ws)
        return Reply{404, errorBody(QStringLiteral("not_found"))};
    const QString action = segments.value(2);
    if (action == QStringLiteral("blob")) {
        // The blob alone asks for a verified email; listing, creating and inviting work without
        // one.
        if (!user.verified)
            return Reply{403, errorBody(QStringLiteral("email_unverified"))};
        // The copy is written around the stored literal, which goes out as it came.
        auto current = [ws](const QByteArray &extra = {}) {
            // At version 3 a GET reads {"version":3,"data":"..."}, and a conflict has
            // "message":"version_conflict" before the closing brace. The literal goes out as a
            // view, so dataStore is passed along to keep its bytes alive if an upload replaces
            // them meanwhile.
            return Reply{200,
                         "{\"version\":" + QByteArray::number(ws->version) + ",\"data\":",
                         {ws->dataLiteral(), extra + '}'},
                         ws->dataStore};
        };
        if (request.method == QStringLiteral("GET"))
            return current();
        // Any method but GET counts as an upload. The limit applies to the whole request body, not
        // to the document alone.
        if (request.body.size() > m_maxBlobBytes)
            return Reply{413, errorBody(QStringLiteral("payload_too_large"))};
        QByteArrayView baseVersion;
        QByteArrayView data;
        // Both become views into request.body. If a name comes twice, the last one counts.
        for (const auto &[key, value] : topLevelMembers(request.body)) {
            if (key == QStringLiteral("base_version"))
                baseVersion = value;
            else if (key == QStringLiteral("data"))
                data = value;
        }
        // A missing base_version leaves an empty array, whose first element is undefined and fails
        // isDouble(), as a string or null would.
        const QJsonValue version =
            QJsonDocument::fromJson('[' + baseVersion.toByteArray() + ']').array().first();
        QList<QPair<QString, QString>> errors;
        if (!version.isDouble())
            errors.append({QStringLiteral("base_version"), QStringLiteral("Required.")});
        // A literal of two bytes is just its quotes, so an empty document is refused like a
        // missing one or one that is not a string.
        if (data.size() <= 2 || !data.startsWith('"'))
            errors.append({QStringLiteral("data"), QStringLiteral("Required.")});
        if (!errors.isEmpty())
            return Reply{422, errorBody(QStringLiteral("The given data was invalid."), errors)};
        // Raising the version makes the comparison below fail: an upload with base_version 4 onto
        // version 4 now meets 5 and gets a 409. Uploads refused further up do not use up a
        // conflict.
        if (m_pendingConflicts > 0) {
            // Another device got there first.
            --m_pendingConflicts;
            ++ws->version;
            ws->dataUpdatedAt = nowSeconds();
        }
        // An upload has to build on the stored version. Otherwise nothing is stored, and the reply
        // is that of a GET with a message added and status 409, so the client has the current copy
        // without asking again.
        if (qint64(version.toDouble()) != ws->version) {
            Reply conflict = current(",\"message\":\"version_conflict\"");
            conflict.status = 409;
            return conflict;
        }
        ++ws->version;
        // The copy it replaces is let go on a pool thread: giving tens of
        // megabytes back would hold the answer up for milliseconds.
        QThreadPool::globalInstance()->start(
            [old = std::exchange(ws->dataStore, request.body)]() mutable { old = QByteArray(); });
        // Measured in the request's buffer, but it holds for dataStore too, which now has the same
        // bytes.
        ws->dataFrom = data.data() - request.body.constData();
        ws->dataSize = data.size();
        ws->dataUpdatedAt = nowSeconds();
        return Reply{200, compact(QJsonObject{{QStringLiteral("version"), ws->version}})};
    }
    const QJsonObject body = request.json();
    if (action == QStringLiteral("invites") && request.method == QStringLiteral("POST")) {
        if (ws->ownerEmail != user.email)
            return Reply{403, errorBody(QStringLiteral("forbidden"))};
        const QString email = body.value(QStringLiteral("email")).toString();
        if (email == user.email)
            return Reply{422, errorBody(QStringLiteral("cannot_invite_self"))};
        if (ws->memberEmails.contains(email))
            return Reply{422, errorBody(QStringLiteral("already_member"))};
        // The invited email has to belong to an account; otherwise the reply is 404 and no invite
        // is made.
        bool known = false;
        for (const auto &u : m_users)
            known = known || u->email == email;
        if (!known)
            return Reply{404, errorBody(QStringLiteral("not_found"))};
        auto invite = std::make_shared<Invite>();
        invite->code = inviteCode();
        invite->workspaceUuid = ws->uuid;
        invite->email = email;
        invite->senderEmail = user.email;
        m_invites.append(invite);
        return Reply{201, compact(QJsonObject{{QStringLiteral("invite_code"), invite->code}})};
    }
    return Reply{404, errorBody(QStringLiteral("not_found"))};
}

// The list shows the pending invites for the user's own email. It does not contain the codes,
// which are returned to the owner who made the invite.
CloudTestServer::Reply CloudTestServer::invites(const SeenRequest &request, const QStringList &segments,
                                                User &user)
{
    if (segments.size() == 1 && request.method == QStringLiteral("GET")) {
        QJsonArray list;
        for (const auto &invite : m_invites) {
            if (invite->used || invite->email != user.email)
                continue;
            QString workspaceName;
            for (const auto &ws : m_workspaces) {
                if (ws->uuid == invite->workspaceUuid)
                    workspaceName = ws->name;
            }
            QString senderName;
            for (const auto &u : m_users) {
                if (u->email == invite->senderEmail)
                    senderName = u->name;
            }
            list.append(QJsonObject{{QStringLiteral("workspace_name"), workspaceName},
                                    {QStringLiteral("sender_name"), senderName},
                                    {QStringLiteral("sender_email"), invite->senderEmail}});
        }
        return Reply{200, compact(QJsonObject{{QStringLiteral("invites"), list}})};
    }
    if (segments.value(1) == QStringLiteral("accept") && request.method == QStringLiteral("POST")) {
        const QString code = request.json().value(QStringLiteral("code")).toString();
        for (const auto &invite : m_invites) {
            // A wrong code, a used one and one meant for another email are all passed over and end
            // in the same invalid_invite.
            if (invite->used || invite->code != code || invite->email != user.email)
                continue;
            for (const auto &ws : m_workspaces) {
                if (ws->uuid != invite->workspaceUuid)
                    continue;
                // Marked used together with the new membership. An invite whose workspace is not
                // found stays unused and ends in invalid_invite.
                invite->used = true;
                ws->memberEmails.append(user.email);
                return Reply{200, compact(QJsonObject{{QStringLiteral("workspace_uuid"), ws->uuid},
                                                      {QStringLiteral("workspace_name"), ws->name}})};
            }
        }
        return Reply{422, errorBody(QStringLiteral("invalid_invite"))};
    }
    return Reply{404, errorBody(QStringLiteral("not_found"))};
}

// The full form with its messages, for the replies to creating, fetching, answering and closing a
// ticket.
QJsonObject CloudTestServer::ticketObject(const Ticket &ticket) const
{
    QJsonArray messages;
    for (const Ticket::Message &m : ticket.messages) {
        QJsonObject message{{QStringLiteral("from"), m.from},
                            {QStringLiteral("body"), m.body},
                            {QStringLiteral("created_at"), m.createdAt}};
        if (m.from == QStringLiteral("admin"))
            message.insert(QStringLiteral("author"), m.author);
        messages.append(message);
    }
    return QJsonObject{{QStringLiteral("uuid"), ticket.uuid},
                       {QStringLiteral("subject"), ticket.subject},
                       {QStringLiteral("status"), ticket.status},
                       {QStringLiteral("status_label"), statusLabel(ticket.status)},
                       {QStringLiteral("category"), ticket.category},
                       {QStringLiteral("created_at"), ticket.createdAt},
                       {QStringLiteral("messages"), messages}};
}

// The short form for the list: the number of messages and the time of the last one stand in for
// the messages.
QJsonObject CloudTestServer::ticketSummary(const Ticket &ticket) const
{
    QJsonObject summary{{QStringLiteral("uuid"), ticket.uuid},
                        {QStringLiteral("subject"), ticket.subject},
                        {QStringLiteral("status"), ticket.status},
                        {QStringLiteral("status_label"), statusLabel(ticket.status)},
                        {QStringLiteral("category"), ticket.category},
                        {QStringLiteral("unread"), ticket.unread},
                        {QStringLiteral("messages_count"), ticket.messages.size()}};
    // last() needs a list that is not empty, so a ticket without messages goes without the time.
    if (!ticket.messages.isEmpty())
        summary.insert(QStringLiteral("last_message_at"), ticket.messages.last().createdAt);
    return summary;
}

CloudTestServer::Reply CloudTestServer::tickets(const SeenRequest &request, const QStringList &segments,
                                                User &user)
{
    const QJsonObject body = request.json();
    if (segments.size() == 1 && request.method == QStringLiteral("GET")) {
        QJsonArray list;
        // Newest first, as a service lists them.
        for (auto it = m_tickets.crbegin(); it != m_tickets.crend(); ++it) {
            if ((*it)->ownerEmail == user.email)
                list.append(ticketSummary(**it));
        }
        return Reply{200, compact(QJsonObject{{QStringLiteral("tickets"), list}})};
    }
    if (segments.size() == 1 && request.method == QStringLiteral("POST")) {
        const QString subject = body.value(QStringLiteral("subject")).toString().trimmed();
        const QString message = body.value(QStringLiteral("message")).toString().trimmed();
        QList<QPair<QString, QString>> errors;
        // Lengths are measured after trimming: 1 to 150 for the subject and 1 to 5000 for the
        // message. QString counts UTF-16 units, so a character outside the basic plane counts as
        // two.
        if (subject.isEmpty() || subject.size() > 150)
            errors.append({QStringLiteral("subject"), QStringLiteral("Invalid.")});
        if (message.isEmpty() || message.size() > 5000)
            errors.append({QStringLiteral("message"), QStringLiteral("Invalid.")});
        if (!errors.isEmpty())
            return Reply{422, errorBody(QStringLiteral("The given data was invalid."), errors)};
        // Answered tickets count here as well; only closed ones do not. With three of them the
        // next is refused until one is closed.
        int open = 0;
        for (const auto &t : m_tickets)
            open += t->ownerEmail == user.email && t->status != QStringLiteral("closed");
        if (open >= 3)
            return Reply{422, errorBody(QStringLiteral("too_many_open_tickets"))};
        auto ticket = std::make_shared<Ticket>();
        ticket->uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ticket->ownerEmail = user.email;
        ticket->subject = subject;
        ticket->category = body.value(QStringLiteral("category")).toString();
        ticket->createdAt = nowSeconds();
        ticket->messages.append({QStringLiteral("user"), QString(), message, ticket->createdAt});
        m_tickets.append(ticket);
        return Reply{201, compact(ticketObject(*ticket))};
    }
    Ticket *ticket = nullptr;
    // Tickets of other users are passed over, so their uuids give a 404 like unknown ones.
    for (const auto &t : m_tickets) {
        if (t->uuid == segments.value(1) && t->ownerEmail == user.email)
            ticket = t.get();
    }
    if (!ticket)
        return Reply{404, errorBody(QStringLiteral("not_found"))};
    const QString action = segments.value(2);
    if (action.isEmpty() && request.method == QStringLiteral("GET")) {
        // Fetching the ticket counts as having read the answer; the list leaves the mark alone.
        ticket->unread = false;
        return Reply{200, compact(ticketObject(*ticket))};
    }
    if (action == QStringLiteral("messages") && request.method == QStringLiteral("POST")) {
        if (ticket->status == QStringLiteral("closed"))
            return Reply{422, errorBody(QStringLiteral("ticket_closed"))};
        const QString message = body.value(QStringLiteral("message")).toString().trimmed();
        if (message.isEmpty() || message.size() > 5000)
            return Reply{422, errorBody(QStringLiteral("The given data was invalid."),
                                        {{QStringLiteral("message"), QStringLiteral("Invalid.")}})};
        ticket->messages.append({QStringLiteral("user"), QString(), message, nowSeconds()});
        // Puts an answered ticket back among those waiting for a reply.
        ticket->status = QStringLiteral("open");
        return Reply{200, compact(ticketObject(*ticket))};
    }
    if (action == QStringLiteral("close") && request.method == QStringLiteral("POST")) {
        ticket->status = QStringLiteral("closed");
        return Reply{200, compact(ticketObject(*ticket))};
    }
    return Reply{404, errorBody(QStringLiteral("not_found"))};
}

// Offers the test switches over HTTP, for a client that does not hold the server object. Fields
// left out of the body take defaults: status 500, a delay of 1000 ms, a count of 1.
CloudTestServer::Reply CloudTestServer::control(const SeenRequest &request)
{
    const QJsonObject body = request.json();
    const QString what = request.path.mid(8);
    const QByteArray ok = compact(QJsonObject{{QStringLiteral("ok"), true}});
    if (what == QStringLiteral("version")) {
        setVersionReply(body);
        return Reply{200, ok};
    }
    if (what == QStringLiteral("fail")) {
        failNext(body.value(QStringLiteral("status")).toInt(500),
                 body.value(QStringLiteral("body")).toString().toUtf8(),
                 body.value(QStringLiteral("path")).toString(), body.value(QStringLiteral("times")).toInt(1));
        return Reply{200, ok};
    }
    if (what == QStringLiteral("hold")) {
        holdNext(body.value(QStringLiteral("path")).toString(), body.value(QStringLiteral("times")).toInt(1));
        return Reply{200, ok};
    }
    if (what == QStringLiteral("delay")) {
        delayNext(body.value(QStringLiteral("ms")).toInt(1000), body.value(QStringLiteral("path")).toString(),
                  body.value(QStringLiteral("times")).toInt(1));
        return Reply{200, ok};
    }
    if (what == QStringLiteral("conflicts")) {
        conflictNextUploads(body.value(QStringLiteral("count")).toInt(1));
        return Reply{200, ok};
    }
    if (what == QStringLiteral("answer")) {
        // Without a uuid the answer goes to the ticket created last, so the caller need not know
        // its uuid.
        const QString uuid = body.value(QStringLiteral("uuid")).toString();
        answerTicket(uuid.isEmpty() && !m_tickets.isEmpty() ? m_tickets.last()->uuid : uuid,
                     body.value(QStringLiteral("body")).toString(),
                     body.value(QStringLiteral("author")).toString(QStringLiteral("پشتیبانی")));
        return Reply{200, ok};
    }
    if (what == QStringLiteral("mail")) {
        // The email comes from the query here, not from a JSON body. The code is an empty string
        // when none is pending for the address.
        const QString email = QUrlQuery(request.query).queryItemValue(QStringLiteral("email")).toLower();
        return Reply{200, compact(QJsonObject{{QStringLiteral("code"), m_mail.value(email)}})};
    }
    if (what == QStringLiteral("state")) {
        // bytes is the size of the stored literal with its quotes and escapes, so a workspace
        // without an upload shows 2.
        QJsonArray workspaces;
        for (const auto &ws : m_workspaces)
            workspaces.append(QJsonObject{{QStringLiteral("uuid"), ws->uuid},
                                          {QStringLiteral("name"), ws->name},
                                          {QStringLiteral("version"), ws->version},
                                          {QStringLiteral("bytes"), ws->dataSize}});
        return Reply{200, compact(QJsonObject{{QStringLiteral("workspaces"), workspaces},
                                              {QStringLiteral("requests"), m_requests.size()}})};
    }
    return Reply{404, errorBody(QStringLiteral("not_found"))};
}

} // namespace ravelto::testing
