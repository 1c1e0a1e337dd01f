#include "exchange/sync_host.h"

#include "core/database.h"
#include "core/format.h"
#include "core/store.h"
#include "exchange/device_sync.h"
#include "exchange/interchange.h"
#include "exchange/json_reader.h"
#include "exchange/merge_job.h"
#include "exchange/sync_http.h"

#include <QFile>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <sys/socket.h>
#include <unistd.h>

namespace ravelto::exchange {

namespace {

// What a socket buffers before the host takes it; a connection that is not
// read (one being closed) holds no more than this.
constexpr qint64 kSocketBuffer = 64 * 1024;
// The largest body of a path that reads none.
constexpr qint64 kMaxOtherBody = qint64(1) << 20;

const QByteArray kTextType = QByteArrayLiteral("text/plain; charset=utf-8");
const QByteArray kJsonType = QByteArrayLiteral("application/json");

// The body of a request as UTF-8, in the charset its content type names
// (UTF-8 when it names none).
QByteArray utf8Body(const QByteArray &contentType, const QByteArray &body)
{
    const QByteArray type = contentType.toLower();
    const qsizetype at = type.indexOf("charset=");
    QByteArray charset = at < 0 ? QByteArray("utf-8") : type.mid(at + 8).trimmed();
    if (charset.contains(';'))
        charset = charset.left(charset.indexOf(';')).trimmed();
    charset.replace('"', "");
    if (charset == "utf-8" || charset == "utf8") {
        if (!json::isValidUtf8(json::Span{body.constData(), body.constData() + body.size()}))
            throw Error(QStringLiteral("متن دریافتی UTF-8 معتبر نیست."));
        return body;
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        throw Error(QStringLiteral("نویسه‌گذاری «%1» شناخته نیست.")
                        .arg(QString::fromLatin1(charset)));
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw Error(QStringLiteral(
            "متن دریافتی با نویسه‌گذاری خودش خوانا نیست."));
    return text.toUtf8();
}

// The segments of a "/file/<id>" path: the id, or none for any other path.
std::optional<QString> fileId(const QByteArray &path)
{
    const QList<QByteArray> segments = path.mid(1).split('/');
    if (!path.startsWith('/') || segments.size() != 2 || segments[0] != "file")
        return std::nullopt;
    return QString::fromUtf8(segments[1]);
}

} // namespace

// Accepts connections for the host, which takes each at once.
class SyncHost::Listener : public QTcpServer {
public:
    explicit Listener(SyncHost &host) : QTcpServer(&host), m_host(host) {}

protected:
    void incomingConnection(qintptr handle) override { m_host.accepted(handle); }

private:
    SyncHost &m_host;
};

// One connection: reads a request's head, then its body when the host wants
// it, answers, and goes on with the next request or closes.
class SyncHost::Connection : public QObject {
public:
    enum class Phase { head, body, answering, closing };

    Connection(SyncHost &host, QTcpSocket *socket) : QObject(&host), m_host(host), m_socket(socket)
    {
        socket->setParent(this);
        socket->setReadBufferSize(kSocketBuffer);
        m_lastActivity = host.now();
        // The limits a peer relies on never end a connection before their time;
        // they are the connection's children, as tests look for them.
        for (QTimer *timer : {&m_headTimer, &m_idleTimer, &m_lingerTimer}) {
            timer->setParent(this);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
        }
        m_headTimer.setObjectName(QStringLiteral("headLimit"));
        m_idleTimer.setObjectName(QStringLiteral("idleLimit"));
        m_lingerTimer.setObjectName(QStringLiteral("lingerLimit"));
        connect(&m_headTimer, &QTimer::timeout, this, &Connection::drop);
        connect(&m_idleTimer, &QTimer::timeout, this, &Connection::drop);
        connect(&m_lingerTimer, &QTimer::timeout, this, &Connection::drop);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::pump);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::written);
        connect(socket, &QTcpSocket::disconnected, this, &Connection::drop);
        // The first request's head is due from the moment the connection stands.
        m_headTimer.start(host.m_limits.headMs);
        m_idleTimer.start(host.m_limits.idleMs);
    }

    Phase phase() const { return m_phase; }
    qint64 lastActivity() const { return m_lastActivity; }
    // Waiting for a request, with nothing of its own to send.
    bool isIdle() const { return m_phase == Phase::head && m_socket->bytesToWrite() == 0; }
    qint64 held() const { return m_reader.head().size() + m_body.size(); }

    // Hosting stops: whatever was coming is answered 503 instead.
    void refuseStopped()
    {
        if (m_phase != Phase::closing && !m_dropped)
            refuse(503, "hosting stopped after too many wrong codes");
    }

    // Closes the connection at once and forgets it.
    void drop()
    {
        if (m_dropped)
            return;
        m_dropped = true;
        m_headTimer.stop();
        m_idleTimer.stop();
        m_lingerTimer.stop();
        release();
        m_socket->abort();
        m_host.forget(this);
        deleteLater();
    }

private:
    void touch()
    {
        m_lastActivity = m_host.now();
        if (!m_dropped && m_phase != Phase::answering)
            m_idleTimer.start(m_host.m_limits.idleMs);
    }

    void pump()
    {
        // A connection being closed is not read any further, and one whose
        // document is being merged reads its next request once it has answered.
        if (m_dropped || m_phase == Phase::closing || m_phase == Phase::answering)
            return;
        touch();
        while (!m_dropped && (m_phase == Phase::head || m_phase == Phase::body)) {
            const qint64 available = m_socket->bytesAvailable();
            if (available <= 0)
                break;
            if (m_phase == Phase::head)
                takeHead(available);
            else
                takeBody(available);
        }
    }

    void takeHead(qint64 available)
    {
        const QByteArray bytes = m_socket->peek(std::min(available, kSocketBuffer));
        const qsizetype before = m_reader.head().size();
        const qsizetype took = m_reader.take(bytes);
        m_socket->read(took); // only the head's own bytes leave the socket
        m_host.held(m_reader.head().size() - before);
        if (m_reader.started() && !m_headTimer.isActive())
            m_headTimer.start(m_host.m_limits.headMs);
        switch (m_reader.state()) {
        case HttpHeadReader::State::reading:
            return;
        case HttpHeadReader::State::tooLarge:
            return refuse(431, "Request Header Fields Too Large");
        case HttpHeadReader::State::complete:
            m_headTimer.stop();
            return headComplete();
        }
    }

    void takeBody(qint64 available)
    {
        const qint64 n = std::min({available, m_bodyLeft, kSocketBuffer});
        if (m_keepBody) {
            const qsizetype at = m_body.size();
            m_body.resize(at + qsizetype(n));
            m_socket->read(m_body.data() + at, n);
            m_host.held(n);
        } else {
            char sink[16 * 1024];
            for (qint64 left = n; left > 0;)
                left -= std::max<qint64>(1, m_socket->read(sink, std::min<qint64>(left, sizeof sink)));
        }
        m_bodyLeft -= n;
        if (m_bodyLeft == 0)
            bodyComplete();
    }

    void headComplete()
    {
        const std::optional<HttpRequestHead> head = parseHttpRequestHead(m_reader.head());
        m_host.held(-m_reader.head().size());
        m_reader.reset();
        if (!head)
            return refuse(400, "Bad Request");
        // The code before anything else.
        switch (m_host.checkCode(head->code)) {
        case CodeCheck::right:
            break;
        case CodeCheck::wrong:
            refuse(403, "invalid code");
            return m_host.wrongCodeAnswered();
        case CodeCheck::refused:
            return refuseStopped();
        }
        if (head->lengthUnknown)
            return refuse(411, "Length Required");
        const qint64 cap = head->path == "/sync"             ? kMaxDocumentBytes
                           : head->path.startsWith("/file/") ? kMaxPhotoBytes
                                                             : kMaxOtherBody;
        if (head->contentLength > cap) {
            if (head->path == "/sync")
                m_host.addLog(QStringLiteral("اطلاعات دستگاه مقابل بیش از ۲۵۶ مگابایت است و "
                                             "پذیرفته نشد."));
            return refuse(413, "Payload Too Large");
        }

        m_request = *head;
        m_bodyLeft = head->contentLength;
        m_keepBody = m_bodyLeft > 0 && m_host.wantsBody(m_request);
        if (m_request.method == "GET" && m_request.path == "/sync" && m_bodyLeft == 0) {
            // Written on a worker: the connection waits, as for a merge.
            m_host.exportDocument(this, answerLater());
            return;
        }
        if (m_keepBody) {
            m_body.reserve(qsizetype(m_bodyLeft));
        } else {
            // Answered now, sent once a body nobody reads has gone by.
            m_pending = m_host.answer(m_request, {});
            if (m_dropped)
                return;
        }
        if (m_bodyLeft == 0)
            return bodyComplete();
        m_phase = Phase::body;
        if (head->expectsContinue)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }

    void bodyComplete()
    {
        if (m_keepBody && m_request.method == "POST" && m_request.path == "/sync") {
            // Merged on a worker: the connection answers when the merge has ended.
            QByteArray body = std::move(m_body);
            release();
            m_host.mergeDocument(m_request, body, this, answerLater());
            return;
        }
        Answer a = m_keepBody ? m_host.answer(m_request, m_body) : std::move(m_pending);
        release();
        if (m_dropped || m_phase == Phase::closing)
            return; // dropped or refused while the request was handled
        m_phase = Phase::head;
        send(a, !m_request.keepAlive);
    }

    // The connection waits, without its idle limit, for an answer made on a worker;
    // the callback sends it and reads on, unless the connection went meanwhile.
    std::function<void(const Answer &)> answerLater()
    {
        m_phase = Phase::answering;
        m_idleTimer.stop();
        return [this](const Answer &a) {
            if (m_dropped || m_phase != Phase::answering)
                return;
            m_phase = Phase::head;
            send(a, !m_request.keepAlive);
            pump();
        };
    }

    void release()
    {
        m_host.held(-held());
        m_reader.reset();
        m_body = QByteArray();
        m_pending = Answer();
        m_keepBody = false;
        m_bodyLeft = 0;
    }

    void send(const Answer &a, bool close)
    {
        m_socket->write(
            httpAnswerHead(a.status, a.contentType, a.body.size(), close, m_request.minorVersion));
        m_socket->write(a.body);
        touch();
        if (close)
            closeAfterAnswer();
    }

    // Answers and closes without reading anything more.
    void refuse(int status, const char *text)
    {
        release();
        m_request = HttpRequestHead();
        send(Answer{status, kTextType, QByteArray(text)}, true);
    }

    void closeAfterAnswer()
    {
        m_phase = Phase::closing;
        m_headTimer.stop();
        written();
    }

    void written()
    {
        touch();
        if (m_phase != Phase::closing || m_halfClosed || m_dropped || m_socket->bytesToWrite() > 0)
            return;
        // The answer is on its way: nothing more is sent, and the other side
        // has a moment to read it before the connection is dropped.
        m_halfClosed = true;
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        m_lingerTimer.start(m_host.m_limits.lingerMs);
    }

    SyncHost &m_host;
    QTcpSocket *m_socket;
    QTimer m_headTimer;
    QTimer m_idleTimer;
    QTimer m_lingerTimer;
    Phase m_phase = Phase::head;
    HttpHeadReader m_reader;
    HttpRequestHead m_request;
    qint64 m_bodyLeft = 0;
    bool m_keepBody = false;
    QByteArray m_body;
    Answer m_pending;
    qint64 m_lastActivity = 0;
    bool m_halfClosed = false;
    bool m_dropped = false;
};

SyncHost::SyncHost(AppStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    m_clock.start();
}

SyncHost::~SyncHost()
{
    stop();
}

void SyncHost::start(const QHostAddress &address, quint16 port)
{
    stop();
    auto *listener = new Listener(*this);
    if (!listener->listen(address, port)) {
        // The port is taken (another copy hosting, another program): any free port.
        if (listener->serverError() != QAbstractSocket::AddressInUseError || !listener->listen(address, 0)) {
            const QString why = listener->errorString();
            delete listener;
            throw Error(why);
        }
    }
    m_port = listener->serverPort();
    m_code = newSyncCode();
    m_addresses = localIpv4Addresses();
    m_log.clear();
    m_wrongCodes = 0;
    m_peakHeld = m_held;
    m_peakOpen = int(m_connections.size());
    m_listener = listener;
    Q_EMIT logChanged();
}

void SyncHost::stop()
{
    // Nothing listens from here on and open connections are dropped; the
    // objects go once the event loop is back (stop may run inside a request).
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    for (Connection *c : QList<Connection *>(m_connections))
        c->drop();
}

SyncHostCounters SyncHost::counters() const
{
    return SyncHostCounters{int(m_connections.size()), m_peakOpen, m_held, m_peakHeld, m_wrongCodes};
}

void SyncHost::accepted(qintptr handle)
{
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        ::close(int(handle));
        return;
    }
    if (!m_refusingAll && !makeRoom()) {
        delete socket; // every open connection is busy: this one waits for none
        return;
    }
    auto *connection = new Connection(*this, socket);
    m_connections.append(connection);
    m_peakOpen = std::max(m_peakOpen, int(m_connections.size()));
    if (m_refusingAll)
        connection->refuseStopped();
}

bool SyncHost::makeRoom()
{
    while (m_connections.size() >= m_limits.maxConnections) {
        // Those being closed go first, then the one idle the longest.
        Connection *victim = nullptr;
        for (Connection *c : m_connections) {
            const bool closing = c->phase() == Connection::Phase::closing;
            if (!closing && !c->isIdle())
                continue;
            const bool victimClosing = victim && victim->phase() == Connection::Phase::closing;
            if (!victim || (closing && !victimClosing) ||
                (closing == victimClosing && c->lastActivity() < victim->lastActivity()))
                victim = c;
        }
        if (!victim)
            return false;
        victim->drop();
    }
    return true;
}

void SyncHost::forget(Connection *connection)
{
    m_connections.removeOne(connection);
}

void SyncHost::held(qint64 delta)
{
    m_held += delta;
    m_peakHeld = std::max(m_peakHeld, m_held);
}

SyncHost::CodeCheck SyncHost::checkCode(const std::optional<QByteArray> &given)
{
    if (!m_listener || m_wrongCodes >= kMaxWrongCodes)
        return CodeCheck::refused;
    if (given && syncCodeMatches(*given, m_code.toUtf8()))
        return CodeCheck::right;
    ++m_wrongCodes;
    return CodeCheck::wrong;
}

void SyncHost::wrongCodeAnswered()
{
    if (m_wrongCodes >= kMaxWrongCodes && m_listener)
        stopAfterWrongCodes();
}

void SyncHost::stopAfterWrongCodes()
{
    addLog(QStringLiteral("کد اتصال %1 بار نادرست فرستاده شد؛ میزبانی متوقف شد.")
               .arg(toPersianDigits(QString::number(kMaxWrongCodes))));
    // Whoever reached the listener already, open or still queued, gets the
    // refusal; nobody is left without an answer.
    m_refusingAll = true;
    for (int round = 0; round < 64 && m_listener && m_listener->waitForNewConnection(0); ++round) {
    }
    for (Connection *c : QList<Connection *>(m_connections))
        c->refuseStopped();
    m_refusingAll = false;
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    // Told once the event loop is back: a receiver may start hosting again.
    QMetaObject::invokeMethod(this, &SyncHost::stoppedByItself, Qt::QueuedConnection);
}

bool SyncHost::wantsBody(const HttpRequestHead &head) const
{
    if (head.method != "POST")
        return false;
    if (head.path == "/sync")
        return true;
    const std::optional<QString> id = fileId(head.path);
    if (!id)
        return false;
    const Attachment *attachment = m_store.attachmentIncludingPending(*id);
    return attachment && !m_store.findAttachmentFile(*attachment);
}

void SyncHost::addLog(const QString &line)
{
    m_log.prepend(line);
    Q_EMIT logChanged();
}

SyncHost::Answer SyncHost::answer(const HttpRequestHead &head, const QByteArray &body)
{
    const bool get = head.method == "GET";
    const bool post = head.method == "POST";
    if (head.path == "/sync" && get) {
        try {
            QByteArray doc = exportBackupDocument(m_store);
            addLog(QStringLiteral("اطلاعات برای دستگاه مقابل ارسال شد."));
            return Answer{200, QByteArrayLiteral("application/json; charset=utf-8"), std::move(doc)};
        } catch (const std::exception &) {
            return Answer{500, kTextType, QByteArrayLiteral("Internal Server Error")};
        }
    }
    if (head.path == "/sync" && post) {
        // A body of nothing (a longer one is merged on a worker): no document.
        addLog(QStringLiteral("خطا در دریافت اطلاعات: ") + formatErrorText());
        return Answer{500, QByteArrayLiteral("text/plain"), QByteArrayLiteral("Internal Server Error")};
    }
    if (const std::optional<QString> id = fileId(head.path); id && (get || post))
        return answerFile(head, *id, body);
    return Answer{404, kTextType, QByteArrayLiteral("not found")};
}

void SyncHost::exportDocument(QObject *context, const std::function<void(const Answer &)> &done)
{
    exportInBackground(m_store, context, [this, done](QByteArray document, const QString &error) {
        if (!error.isEmpty())
            return done(Answer{500, kTextType, QByteArrayLiteral("Internal Server Error")});
        addLog(QStringLiteral("اطلاعات برای دستگاه مقابل ارسال شد."));
        done(Answer{200, QByteArrayLiteral("application/json; charset=utf-8"), std::move(document)});
    });
}

void SyncHost::mergeDocument(const HttpRequestHead &head, const QByteArray &body, QObject *context,
                             const std::function<void(const Answer &)> &done)
{
    const auto failed = [this, done](const QString &why) {
        addLog(QStringLiteral("خطا در دریافت اطلاعات: ") + why);
        done(Answer{500, QByteArrayLiteral("text/plain"), QByteArrayLiteral("Internal Server Error")});
    };
    MergeJob *job = nullptr;
    try {
        // Read in its charset and checked on the worker: a document can be 256 MiB.
        job = MergeJob::start(m_store, [contentType = head.contentType, body] {
            return IncomingDocument::of(utf8Body(contentType, body));
        });
    } catch (const std::exception &e) {
        return failed(errorText(e));
    }
    connect(job, &MergeJob::finished, context, [this, done](const MergeResult &r) {
        addLog(QStringLiteral("دریافت از دستگاه مقابل: ") + toPersianDigits(QString::number(r.added)) +
               QStringLiteral(" مورد جدید اضافه شد."));
        done(Answer{200, kJsonType, QByteArrayLiteral(R"({"ok":true})")});
    });
    connect(job, &MergeJob::failed, context, [failed](const QString &message, bool) { failed(message); });
}

SyncHost::Answer SyncHost::answerFile(const HttpRequestHead &head, const QString &id, const QByteArray &body)
{
    const Attachment *found = m_store.attachmentIncludingPending(id);
    if (!found)
        return Answer{404, kTextType, QByteArrayLiteral("unknown attachment")};
    const Attachment attachment = *found;
    try {
        const std::optional<QString> file = m_store.findAttachmentFile(attachment);
        if (head.method == "GET") {
            if (!file)
                return Answer{404, kTextType, QByteArrayLiteral("file missing")};
            QFile f(*file);
            if (!f.open(QIODevice::ReadOnly))
                throw Error(f.errorString());
            return Answer{200, QByteArrayLiteral("application/octet-stream"), f.readAll()};
        }
        if (file)
            return Answer{200, kJsonType, QByteArrayLiteral(R"({"ok":true,"skipped":true})")};
        const std::optional<QString> name = photoFileName(attachment);
        if (!name)
            throw Error(QStringLiteral("شناسه مدرک پذیرفته نیست."));
        const QString written = writeReceivedPhoto(m_store.database().attachmentsDir(), *name, body);
        m_store.setAttachmentPath(attachment.id, written);
        addLog(QStringLiteral("یک عکس مدرک از دستگاه مقابل دریافت شد."));
        return Answer{200, kJsonType, QByteArrayLiteral(R"({"ok":true})")};
    } catch (const std::exception &) {
        return Answer{500, kTextType, QByteArrayLiteral("Internal Server Error")};
    }
}

} // namespace ravelto::exchange
