#include "exchange/sync_host.h"

#include "core/database.h"
#include "core/format.h"
#include "core/store.h"
#include "core/texts.h"
#include "exchange/device_sync.h"
#include "exchange/interchange.h"
#include "exchange/json_reader.h"
#include "exchange/merge_job.h"
#include "exchange/sync_http.h"

#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ravelto::exchange {

namespace {

// What a socket buffers before the host takes it; a connection that is not
// read (one being closed) holds no more than this.
constexpr qint64 kSocketBuffer = 64 * 1024;
// The largest body of a path that reads none.
constexpr qint64 kMaxOtherBody = qint64(1) << 20;

const QByteArray kTextType = QByteArrayLiteral("text/plain; charset=utf-8");
const QByteArray kJsonType = QByteArrayLiteral("application/json");
const QByteArray kDocumentType = QByteArrayLiteral("application/json; charset=utf-8");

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

// A connection waiting on a listening socket, non-blocking; -1 when none waits.
int acceptOne(int listening)
{
#ifdef __linux__
    return ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
#else
    const int handle = ::accept(listening, nullptr, nullptr);
    if (handle >= 0) {
        ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) | O_NONBLOCK);
        ::fcntl(handle, F_SETFD, FD_CLOEXEC);
    }
    return handle;
#endif
}

} // namespace

// Accepts connections for the host, which takes each at once. Once
// listening it accepts them itself, a few at a time: under a flood the
// requests already open are read between two handfuls of new connections
// (the server's own accepting would go on for as long as more come).
class SyncHost::Listener : public QTcpServer {
public:
    explicit Listener(SyncHost &host) : QTcpServer(&host), m_host(host) {}

    void acceptByHandfuls()
    {
        pauseAccepting();
        m_notifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            for (int i = 0; i < kAcceptBatch && isListening(); ++i) {
                const int handle = acceptOne(int(socketDescriptor()));
                if (handle < 0)
                    return;
                m_host.accepted(handle);
            }
        });
    }
    // Stops listening (the notifier first: it watches the socket that closes).
    // (It may be inside its notifier's signal: the notifier goes later.)
    void stopListening()
    {
        if (m_notifier) {
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();
            m_notifier = nullptr;
        }
        close();
    }

protected:
    void incomingConnection(qintptr handle) override { m_host.accepted(handle); }

private:
    static constexpr int kAcceptBatch = 32;
    SyncHost &m_host;
    QSocketNotifier *m_notifier = nullptr;
};

using AddressKey = QPair<quint64, quint64>;

namespace {

// The other side's address of an accepted socket (an IPv4 one mapped into
// IPv6 counts as itself); every address of 127.0.0.0/8 is an address of its
// own. None when the connection has ended already.
std::optional<AddressKey> peerOf(qintptr handle)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(int(handle), reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return std::nullopt;
    if (address.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&address);
        return AddressKey{0, quint64(ntohl(in->sin_addr.s_addr)) | (quint64(0xffff) << 32)};
    }
    if (address.ss_family == AF_INET6) {
        const auto *in = reinterpret_cast<const sockaddr_in6 *>(&address);
        quint64 high = 0;
        quint64 low = 0;
        for (int i = 0; i < 8; ++i) {
            high = (high << 8) | in->sin6_addr.s6_addr[i];
            low = (low << 8) | in->sin6_addr.s6_addr[i + 8];
        }
        return AddressKey{high, low};
    }
    return AddressKey{0, 0};
}

// Whether a whole request head waits unread on an accepted socket (looked
// at in its first 4 KiB).
bool wholeHeadWaiting(qintptr handle)
{
    char bytes[4096];
    const ssize_t n = ::recv(int(handle), bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
    if (n <= 0)
        return false;
    const QByteArrayView waiting(bytes, n);
    return waiting.contains("\r\n\r\n") || waiting.contains("\n\n");
}

} // namespace

// One connection: reads a request's head, then its body when the host wants
// it, answers, and goes on with the next request or closes.
class SyncHost::Connection : public QObject {
public:
    enum class Phase { head, body, answering, closing };

    Connection(SyncHost &host, QTcpSocket *socket, AddressKey peer)
        : QObject(&host), m_host(host), m_socket(socket), m_peer(peer)
    {
        socket->setParent(this);
        socket->setReadBufferSize(kSocketBuffer);
        m_openedAt = m_lastActivity = host.now();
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

    AddressKey peer() const { return m_peer; }

    // Takes what the other side sent before the connection was taken, so
    // that a request that came with it is under way before the next one is
    // admitted.
    void readWhatCame()
    {
        char c;
        if (::recv(int(m_socket->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0)
            m_socket->waitForReadyRead(0);
    }

    // How readily the connection is closed to admit another, lowest first:
    // none while a request is being handled or an answer written.
    struct Rank {
        int tier;     // 0 a refusal already sent, 1 no whole request yet, 2 idle after answers
        qint64 shown; // bytes it has sent (tier 1)
        qint64 since; // when it came (tier 1) or last moved
        bool operator<(const Rank &o) const
        {
            return std::tie(tier, shown, since) < std::tie(o.tier, o.shown, o.since);
        }
    };
    std::optional<Rank> dropRank() const
    {
        if (m_dropped || m_socket->bytesToWrite() > 0)
            return std::nullopt;
        switch (m_phase) {
        case Phase::closing:
            return Rank{0, 0, m_lastActivity};
        case Phase::head:
            if (m_answeredRight)
                return Rank{2, 0, m_lastActivity};
            return Rank{1, m_shown, m_openedAt};
        case Phase::body:
        case Phase::answering:
            break;
        }
        return std::nullopt;
    }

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
        m_logWhenWritten.clear();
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

    void hold(qint64 delta)
    {
        m_heldHere += delta;
        m_host.held(delta);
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
        m_shown += took;
        hold(m_reader.head().size() - before);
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
            hold(n);
        } else {
            char sink[16 * 1024];
            for (qint64 left = n; left > 0;)
                left -= std::max<qint64>(1, m_socket->read(sink, std::min<qint64>(left, sizeof sink)));
        }
        m_shown += n;
        m_bodyLeft -= n;
        if (m_bodyLeft == 0)
            bodyComplete();
    }

    void headComplete()
    {
        int refusal = 400;
        const std::optional<HttpRequestHead> head = parseHttpRequestHead(m_reader.head(), &refusal);
        hold(-m_reader.head().size());
        m_reader.reset();
        m_headOnly = false;
        if (!head)
            return refuse(refusal, refusal == 505 ? "HTTP Version Not Supported" : "Bad Request");
        m_headOnly = head->method == "HEAD";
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
        m_answeredRight = true;
        if (head->lengthUnknown)
            return refuse(411, "Length Required");
        const bool document = head->path == "/sync";
        const qint64 cap = document                          ? kMaxDocumentBytes
                           : head->path.startsWith("/file/") ? kMaxPhotoBytes
                                                             : kMaxOtherBody;
        if (head->contentLength > cap) {
            if (document)
                m_host.addLog(QStringLiteral("اطلاعات دستگاه مقابل بیش از ۲۵۶ مگابایت است و "
                                             "پذیرفته نشد."),
                              true);
            return refuse(413, "Payload Too Large");
        }

        m_request = *head;
        m_bodyLeft = head->contentLength;
        m_keepBody = m_bodyLeft > 0 && m_host.wantsBody(m_request);
        if (m_keepBody && document) {
            // Two documents at most are held (one merging, one waiting or being read).
            if (!m_host.takeDocumentSlot()) {
                m_host.addLog(QStringLiteral("خطا در دریافت اطلاعات: ") + texts::kMergeRunning, true);
                m_keepBody = false;
                return refuse(500, "Internal Server Error", QByteArrayLiteral("text/plain"));
            }
            m_documentSlot = true;
        }
        if (m_request.method == "GET" && document && m_bodyLeft == 0) {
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
            if (m_bodyLeft > 0 && head->expectsContinue) {
                // The body was not sent yet and is not wanted: the answer
                // comes instead of "100 Continue", and the connection closes,
                // whether the other side sends the body after all or not.
                Answer a = std::move(m_pending);
                release();
                return send(a, true);
            }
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
            // Merged on a worker: the connection answers when its merge has
            // ended. The body and its place among the documents go to the host.
            QByteArray body = std::move(m_body);
            m_body = QByteArray();
            m_heldHere -= body.size();
            m_documentSlot = false;
            release();
            m_host.mergeDocument(m_request, std::move(body), this, answerLater());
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
        m_host.held(-m_heldHere);
        m_heldHere = 0;
        if (m_documentSlot) {
            m_documentSlot = false;
            m_host.releaseDocumentSlot();
        }
        m_reader.reset();
        m_body = QByteArray();
        m_pending = Answer();
        m_keepBody = false;
        m_bodyLeft = 0;
    }

    void send(const Answer &a, bool close)
    {
        const QByteArray head = httpAnswerHead(a.status, a.contentType, a.lengthKnown ? a.body.size() : -1,
                                               close, m_request.minorVersion, m_host.date());
        m_socket->write(head);
        m_queued += head.size();
        if (!m_headOnly) {
            m_socket->write(a.body);
            m_queued += a.body.size();
            if (!a.logWhenWritten.isEmpty())
                m_logWhenWritten.append({m_queued, a.logWhenWritten});
        }
        touch();
        if (close)
            closeAfterAnswer();
    }

    // Answers and closes without reading anything more.
    void refuse(int status, const char *text, const QByteArray &type = kTextType)
    {
        release();
        m_request = HttpRequestHead();
        send(Answer{status, type, QByteArray(text)}, true);
    }

    void closeAfterAnswer()
    {
        m_phase = Phase::closing;
        m_headTimer.stop();
        lingerOnceWritten();
    }

    void written(qint64 bytes)
    {
        m_written += bytes;
        while (!m_logWhenWritten.isEmpty() && m_written >= m_logWhenWritten.front().first)
            m_host.addLog(m_logWhenWritten.takeFirst().second);
        touch();
        lingerOnceWritten();
    }

    void lingerOnceWritten()
    {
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
    AddressKey m_peer;
    QTimer m_headTimer;
    QTimer m_idleTimer;
    QTimer m_lingerTimer;
    Phase m_phase = Phase::head;
    HttpHeadReader m_reader;
    HttpRequestHead m_request;
    bool m_headOnly = false;
    qint64 m_bodyLeft = 0;
    bool m_keepBody = false;
    bool m_documentSlot = false;
    QByteArray m_body;
    qint64 m_heldHere = 0;
    Answer m_pending;
    qint64 m_openedAt = 0;
    qint64 m_lastActivity = 0;
    qint64 m_shown = 0;
    bool m_answeredRight = false; // a request with the right code came on it
    qint64 m_queued = 0;
    qint64 m_written = 0;
    QList<QPair<qint64, QString>> m_logWhenWritten; // bytes written by then, the line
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
    // Connections that come while the event loop is busy wait in the system's
    // queue instead of being turned away.
    listener->setListenBacklogSize(1024);
    if (!listener->listen(address, port)) {
        // The port is taken (another copy hosting, another program): any free port.
        if (listener->serverError() != QAbstractSocket::AddressInUseError || !listener->listen(address, 0)) {
            const QString why = listener->errorString();
            delete listener;
            throw Error(why);
        }
    }
    listener->acceptByHandfuls();
    m_port = listener->serverPort();
    m_code = newSyncCode();
    m_addresses = localIpv4Addresses();
    m_log.clear();
    m_logFailed.clear();
    m_wrongCodes = 0;
    m_refused = 0;
    m_droppedForRoom = 0;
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
        static_cast<Listener *>(m_listener.data())->stopListening();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    for (Connection *c : QList<Connection *>(m_connections))
        c->drop();
    // Documents waiting for a merge have nobody to answer any more.
    for (const WaitingDocument &w : std::as_const(m_waiting)) {
        held(-w.body.size());
        --m_documents;
    }
    m_waiting.clear();
}

SyncHostCounters SyncHost::counters() const
{
    return SyncHostCounters{
        int(m_connections.size()), m_peakOpen, m_held, m_peakHeld, m_wrongCodes, m_refused, m_droppedForRoom};
}

void SyncHost::accepted(qintptr handle)
{
    ++m_sinceTrim;
    const std::optional<AddressKey> address = peerOf(handle);
    if (!address) {
        ::close(int(handle)); // gone before it was taken
        return;
    }
    const AddressKey peer = *address;
    if (!m_refusingAll) {
        // Turned away before anything is made for it: a flood costs little.
        // Past its share an address is let in only with a whole request sent
        // already, in the place of its own connection that has shown the least.
        const int share = std::max(1, std::min(m_limits.maxPerAddress, m_limits.maxConnections));
        Connection *own = nullptr;
        if (m_perAddress.value(peer) >= share && (!wholeHeadWaiting(handle) || !(own = leastShown(&peer)))) {
            ::close(int(handle));
            ++m_refused;
            return;
        }
        if (own) {
            ++m_droppedForRoom;
            own->drop();
        }
        if (!makeRoom() || !m_listener) {
            ::close(int(handle));
            ++m_refused;
            return;
        }
    }
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        ::close(int(handle));
        return;
    }
    auto *connection = new Connection(*this, socket, peer);
    m_connections.append(connection);
    ++m_perAddress[peer];
    m_peakOpen = std::max(m_peakOpen, int(m_connections.size()));
    if (m_refusingAll)
        connection->refuseStopped();
    else
        connection->readWhatCame();
}

SyncHost::Connection *SyncHost::leastShown(const AddressKey *of)
{
    // Those that seem to have shown nothing may have a request waiting
    // unread: it counts before anything is closed for lack of it.
    for (Connection *c : QList<Connection *>(m_connections)) {
        const std::optional<Connection::Rank> rank = c->dropRank();
        if (rank && rank->tier == 1 && rank->shown == 0 && (!of || c->peer() == *of))
            c->readWhatCame();
    }
    Connection *least = nullptr;
    Connection::Rank lowest{};
    for (Connection *c : std::as_const(m_connections)) {
        const std::optional<Connection::Rank> rank = c->dropRank();
        if (rank && (!of || c->peer() == *of) && (!least || *rank < lowest)) {
            least = c;
            lowest = *rank;
        }
    }
    return least;
}

bool SyncHost::makeRoom()
{
    while (m_connections.size() >= m_limits.maxConnections) {
        Connection *victim = leastShown(nullptr);
        if (!victim)
            return false;
        ++m_droppedForRoom;
        victim->drop();
    }
    return true;
}

void SyncHost::forget(Connection *connection)
{
    m_connections.removeOne(connection);
    const auto it = m_perAddress.find(connection->peer());
    if (it != m_perAddress.end() && --it.value() <= 0)
        m_perAddress.erase(it);
    if (m_connections.isEmpty())
        trimAfterBurst();
}

void SyncHost::trimAfterBurst()
{
#ifdef __GLIBC__
    // Thousands of connections leave the allocator holding what they used;
    // once all have gone it is handed back (a few milliseconds, rarely).
    if (m_sinceTrim >= 1000) {
        m_sinceTrim = 0;
        QTimer::singleShot(0, this, [this] {
            if (m_connections.isEmpty())
                ::malloc_trim(0);
        });
    }
#endif
}

void SyncHost::held(qint64 delta)
{
    m_held += delta;
    m_peakHeld = std::max(m_peakHeld, m_held);
}

const QByteArray &SyncHost::date()
{
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != m_dateSecond) {
        m_dateSecond = second;
        m_date = httpDate(second);
    }
    return m_date;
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
               .arg(toPersianDigits(QString::number(kMaxWrongCodes))),
           true);
    // Whoever reached the listener already, open or still queued, gets the
    // refusal; nobody is left without an answer.
    m_refusingAll = true;
    for (int round = 0; round < 64 && m_listener && m_listener->waitForNewConnection(0); ++round) {
    }
    for (Connection *c : QList<Connection *>(m_connections))
        c->refuseStopped();
    m_refusingAll = false;
    if (m_listener) {
        static_cast<Listener *>(m_listener.data())->stopListening();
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

void SyncHost::addLog(const QString &line, bool failure)
{
    m_log.prepend(line);
    m_logFailed.prepend(failure);
    Q_EMIT logChanged();
}

SyncHost::Answer SyncHost::documentAnswer(QByteArray document)
{
    Answer a(200, kDocumentType, std::move(document));
    a.logWhenWritten = QStringLiteral("اطلاعات برای دستگاه مقابل ارسال شد.");
    return a;
}

SyncHost::Answer SyncHost::answer(const HttpRequestHead &head, const QByteArray &body)
{
    // HEAD is answered as GET would be, with the head alone.
    const bool headOnly = head.method == "HEAD";
    const bool get = head.method == "GET" || headOnly;
    const bool post = head.method == "POST";
    if (head.path == "/sync" && headOnly) {
        Answer a(200, kDocumentType, {});
        a.lengthKnown = false; // what GET would send is not written for it
        return a;
    }
    if (head.path == "/sync" && get) {
        try {
            return documentAnswer(exportBackupDocument(m_store));
        } catch (const std::exception &) {
            return Answer{500, kTextType, QByteArrayLiteral("Internal Server Error")};
        }
    }
    if (head.path == "/sync" && post) {
        // A body of nothing (a longer one is merged on a worker): no document.
        addLog(QStringLiteral("خطا در دریافت اطلاعات: ") + formatErrorText(), true);
        return Answer{500, QByteArrayLiteral("text/plain"), QByteArrayLiteral("Internal Server Error")};
    }
    if (const std::optional<QString> id = fileId(head.path)) {
        // An id the store does not know is named so, whatever the method.
        if (!m_store.attachmentIncludingPending(*id))
            return Answer{404, kTextType, QByteArrayLiteral("unknown attachment")};
        if (get || post)
            return answerFile(head, *id, body);
    }
    return Answer{404, kTextType, QByteArrayLiteral("not found")};
}

void SyncHost::exportDocument(QObject *context, const std::function<void(const Answer &)> &done)
{
    exportInBackground(m_store, context, [done](QByteArray document, const QString &error) {
        if (!error.isEmpty())
            return done(Answer{500, kTextType, QByteArrayLiteral("Internal Server Error")});
        done(documentAnswer(std::move(document)));
    });
}

bool SyncHost::takeDocumentSlot()
{
    if (m_documents >= 2)
        return false;
    ++m_documents;
    return true;
}

void SyncHost::releaseDocumentSlot()
{
    --m_documents;
}

void SyncHost::mergeDocument(const HttpRequestHead &head, QByteArray body, QObject *context,
                             std::function<void(const Answer &)> done)
{
    m_waiting.append(WaitingDocument{context, head.contentType, std::move(body), std::move(done)});
    // Started from the event loop, never inside the signal of a merge that ends.
    QMetaObject::invokeMethod(this, &SyncHost::startNextMerge, Qt::QueuedConnection);
}

void SyncHost::startNextMerge()
{
    while (!m_merging && !m_waiting.isEmpty()) {
        if (MergeJob *other = MergeJob::running(m_store)) {
            // Another merge of the store (a restore, the cloud): ours follows it.
            if (!m_waitingOn) {
                m_waitingOn = other;
                const auto next = [this] {
                    m_waitingOn = nullptr;
                    QMetaObject::invokeMethod(this, &SyncHost::startNextMerge, Qt::QueuedConnection);
                };
                connect(other, &MergeJob::finished, this, next, Qt::SingleShotConnection);
                connect(other, &MergeJob::failed, this, next, Qt::SingleShotConnection);
                connect(other, &QObject::destroyed, this, next, Qt::SingleShotConnection);
            }
            return;
        }
        WaitingDocument w = m_waiting.takeFirst();
        held(-w.body.size());
        QPointer<QObject> context = w.context;
        const auto answer = [context, done = w.done](const Answer &a) {
            if (context)
                done(a);
        };
        const auto failed = [this, answer](const QString &why) {
            addLog(QStringLiteral("خطا در دریافت اطلاعات: ") + why, true);
            answer(Answer{500, QByteArrayLiteral("text/plain"), QByteArrayLiteral("Internal Server Error")});
        };
        if (!context) {
            // Its connection went while it waited: nobody is told of it, so it is not merged.
            --m_documents;
            continue;
        }
        MergeJob *job = nullptr;
        try {
            // Read in its charset and checked on the worker: a document can be 256 MiB.
            auto bytes = std::make_shared<QByteArray>(std::move(w.body));
            job = MergeJob::start(m_store, [contentType = w.contentType, bytes] {
                const QByteArray taken = std::move(*bytes);
                return IncomingDocument::of(utf8Body(contentType, taken));
            });
        } catch (const std::exception &e) {
            --m_documents;
            failed(errorText(e));
            continue;
        }
        m_merging = true;
        connect(job, &MergeJob::finished, this, [this, answer](const MergeResult &r) {
            QString line = QStringLiteral("دریافت از دستگاه مقابل: ") +
                           toPersianDigits(QString::number(r.added)) + QStringLiteral(" مورد جدید اضافه شد");
            if (r.updated > 0)
                line += QStringLiteral("، ") + toPersianDigits(QString::number(r.updated)) +
                        QStringLiteral(" مورد به‌روزرسانی شد");
            if (r.deleted > 0)
                line += QStringLiteral("، ") + toPersianDigits(QString::number(r.deleted)) +
                        QStringLiteral(" مورد حذف شد");
            addLog(line + QLatin1Char('.'));
            mergeEnded();
            answer(Answer{200, kJsonType, QByteArrayLiteral(R"({"ok":true})")});
        });
        connect(job, &MergeJob::failed, this, [this, failed](const QString &message, bool) {
            mergeEnded();
            failed(message);
        });
    }
}

void SyncHost::mergeEnded()
{
    m_merging = false;
    --m_documents;
    // The next document once this merge has let go of the store.
    QMetaObject::invokeMethod(this, &SyncHost::startNextMerge, Qt::QueuedConnection);
}

SyncHost::Answer SyncHost::answerFile(const HttpRequestHead &head, const QString &id, const QByteArray &body)
{
    const Attachment *found = m_store.attachmentIncludingPending(id);
    if (!found)
        return Answer{404, kTextType, QByteArrayLiteral("unknown attachment")};
    const Attachment attachment = *found;
    try {
        const std::optional<QString> file = m_store.findAttachmentFile(attachment);
        if (head.method != "POST") {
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
