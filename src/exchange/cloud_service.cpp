#include "exchange/cloud_service.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/handoff.h"
#include "core/store.h"
#include "exchange/cloud_ca.h"
#include "exchange/cloud_session.h"
#include "exchange/http_reply.h"
#include "exchange/interchange.h"
#include "exchange/json_reader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace ravelto::exchange {

namespace {

QList<QSslCertificate> g_testCaCertificates;

// What came back from the wire: a status and a body, or the reason none came.
struct WireReply {
    int status = 0;
    QByteArray body;
    QString failure; // "timeout", "offline" or "tls" when no reply came
};

// The certificates the cloud requests trust beyond the system's: the build's
// own (a private deployment's authority, empty by default) and a test's.
QList<QSslCertificate> extraCaCertificates()
{
    static const QList<QSslCertificate> built =
        QSslCertificate::fromData(QByteArray(kCloudExtraCaPem), QSsl::Pem);
    return built + g_testCaCertificates;
}

// The thread the requests run on. A TLS socket asks the thread it lives on
// for an upload's next piece as the last one leaves, and hands it a download
// piece by piece: on a thread of their own these answers come at once, where
// on the UI thread each piece of a workspace's copy waited behind the window's
// events (and woke the window thousands of times). Every TLS context of the
// cloud's requests is made here, and nowhere else: OpenSSL keeps state for
// each thread that makes one (its random generators) and frees it as that
// thread ends. A QThread's wait() returns before its thread has ended, so the
// requests run on a thread of the standard library with an event loop of its
// own, which the application's end stops and joins: once joined, the state is
// freed, before main returns.
class WireThread {
public:
    WireThread()
    {
        std::promise<QObject *> ready;
        m_thread = std::thread([this, &ready] {
            QEventLoop loop;
            QObject context;
            m_loop = &loop;
            ready.set_value(&context);
            loop.exec();
            // A request still under way goes here, with its connection.
        });
        m_context = ready.get_future().get();
    }

    ~WireThread()
    {
        QEventLoop *loop = m_loop;
        postTo(m_context, [loop] { loop->quit(); });
        m_thread.join();
    }

    QObject *context() const { return m_context; }

private:
    std::thread m_thread;
    QEventLoop *m_loop = nullptr;
    QObject *m_context = nullptr;
};

WireThread *g_wireThread = nullptr;

QObject *wireContext()
{
    if (!g_wireThread) {
        g_wireThread = new WireThread;
        qAddPostRoutine([] {
            delete g_wireThread;
            g_wireThread = nullptr;
        });
    }
    return g_wireThread->context();
}

// A request as it goes on the wire.
struct WireRequest {
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QSslConfiguration tls;
    std::optional<QByteArray> body;
};

// One request on a connection of its own, on the requests' thread: HTTP/1.1
// over a TLS socket with the request's TLS configuration, headers and time
// limits. Qt's network client would make the TLS context on a thread of its
// own that nothing here can join (see WireThread), so no request goes through
// it. A large upload (a workspace's copy) goes to the socket in pieces of 64 KiB, at most two
// waiting in it (larger pieces, for all their fewer calls, made every copy on
// the way through the TLS layer miss the cache and came out slower); the reply
// comes off the socket in pieces of the same size, is framed by HttpReplyReader
// (http_reply.h) and its body kept in one buffer or handed to the caller's sink
// piece by piece; the connection is closed once the reply is in. Redirects are replies like any other.
class WireCall : public QObject {
public:
    using Done = std::function<void(WireReply)>;

    static void run(WireRequest request, std::shared_ptr<ReplySink> sink, Done done)
    {
        postTo(wireContext(), [request = std::move(request), sink = std::move(sink), limits = cloudTimeouts(),
                               done = std::move(done)]() mutable {
            (new WireCall(std::move(request), std::move(sink), std::move(done)))->start(limits);
        });
    }

private:
    static constexpr qsizetype kPiece = qsizetype(64) << 10; // see above

    WireCall(WireRequest request, std::shared_ptr<ReplySink> sink, Done done)
        : QObject(wireContext()), m_request(std::move(request)), m_sink(std::move(sink)),
          m_done(std::move(done))
    {
    }

    void start(const CloudTimeouts &limits)
    {
        m_responseMs = limits.responseMs;
        m_socket = new QSslSocket(this);
        QSslConfiguration tls = m_request.tls;
        tls.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        m_socket->setSslConfiguration(tls);
        // The limits never give up before their time; the call's child, as tests look for it.
        m_timer.setParent(this);
        m_timer.setObjectName(QStringLiteral("cloudLimit"));
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { fail(m_sent ? QStringLiteral("timeout") : QStringLiteral("offline")); });
        connect(m_socket, &QSslSocket::sslErrors, this, [this] { m_tlsRefused = true; });
        connect(m_socket, &QSslSocket::encrypted, this, [this] {
            m_socket->write(head());
            pump();
        });
        connect(m_socket, &QSslSocket::bytesWritten, this, [this] { pump(); });
        connect(m_socket, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
        connect(m_socket, &QSslSocket::readyRead, this, [this] { read(); });
        connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError) {
                // What came before the close is taken first: a body without a
                // length ends with the connection.
                read();
                if (m_finished || m_reply.untilClose())
                    return;
            }
            const bool tls = m_tlsRefused || error == QAbstractSocket::SslHandshakeFailedError ||
                             error == QAbstractSocket::SslInternalError ||
                             error == QAbstractSocket::SslInvalidUserDataError;
            fail(tls ? QStringLiteral("tls") : QStringLiteral("offline"));
        });
        connect(m_socket, &QSslSocket::disconnected, this, [this] {
            read();
            m_reply.close();
            takeReply();
        });
        m_timer.start(limits.connectMs);
        const QUrl &url = m_request.url;
        m_socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    }

    QByteArray head() const
    {
        const QUrl &url = m_request.url;
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (url.port() != -1 && url.port() != 443)
            host += ':' + QByteArray::number(url.port());
        QByteArray out = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto &[name, value] : m_request.headers)
            out += name + ": " + value + "\r\n";
        if (m_request.body)
            out += "Content-Length: " + QByteArray::number(m_request.body->size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        return out;
    }

    // Hands the socket the next pieces of the body while it holds less than two;
    // once all is on its way out, the time limit of the reply starts.
    void pump()
    {
        if (m_finished || !m_socket->isEncrypted())
            return;
        static const QByteArray none;
        const QByteArray &body = m_request.body ? *m_request.body : none;
        while (m_written < body.size() &&
               m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < 2 * kPiece) {
            const qsizetype n = std::min(kPiece, body.size() - m_written);
            m_socket->write(body.constData() + m_written, n);
            m_written += n;
        }
        if (!m_sent && m_written >= body.size() && m_socket->bytesToWrite() == 0 &&
            m_socket->encryptedBytesToWrite() == 0) {
            m_sent = true;
            // Let go of the upload here, while the reply is awaited.
            m_request.body.reset();
            if (!m_headDone)
                m_timer.start(m_responseMs);
        }
    }

    // Hands the reader what came, through one small buffer that stays in the cache.
    void read()
    {
        while (!m_finished && m_socket->bytesAvailable() > 0) {
            m_piece.resize(kPiece);
            const qint64 got = m_socket->read(m_piece.data(), kPiece);
            if (got <= 0)
                return;
            m_reply.feed(QByteArrayView(m_piece.constData(), qsizetype(got)));
            takeReply();
        }
    }

    void takeReply()
    {
        while (!m_finished) {
            switch (m_reply.next()) {
            case HttpReplyReader::Step::more:
                return;
            case HttpReplyReader::Step::head:
                tookHead();
                break;
            case HttpReplyReader::Step::body:
                if (m_sinking)
                    m_sink->take(m_reply.bodyPiece());
                else
                    m_body.append(m_reply.bodyPiece());
                break;
            case HttpReplyReader::Step::done:
                return complete();
            case HttpReplyReader::Step::failed:
                return fail(QStringLiteral("offline"));
            }
        }
    }

    void tookHead()
    {
        m_headDone = true;
        m_timer.stop();
        const qint64 length = m_reply.length();
        const int status = m_reply.status();
        m_sinking = m_sink && status >= 200 && status <= 299 && length > 0 && length <= kMaxDocumentBytes;
        if (m_sinking)
            m_sink->begin(length);
        else if (length > 0)
            m_body.reserve(qsizetype(std::min(length, kMaxDocumentBytes)));
    }

    void complete()
    {
        if (m_finished)
            return;
        WireReply wire;
        wire.status = m_reply.status();
        wire.body = m_sinking ? m_sink->finish() : std::move(m_body);
        report(std::move(wire));
    }

    void fail(const QString &failure)
    {
        if (m_finished)
            return;
        WireReply wire;
        wire.failure = failure;
        report(std::move(wire));
    }

    void report(WireReply wire)
    {
        m_finished = true;
        m_timer.stop();
        // No connection outlives the request.
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
        auto out = std::make_shared<std::pair<Done, WireReply>>(std::move(m_done), std::move(wire));
        postTo(QCoreApplication::instance(), [out] { out->first(std::move(out->second)); });
    }

    WireRequest m_request;
    std::shared_ptr<ReplySink> m_sink;
    Done m_done;
    QSslSocket *m_socket = nullptr;
    QTimer m_timer;
    int m_responseMs = 0;
    qsizetype m_written = 0;
    bool m_sent = false;
    bool m_tlsRefused = false;
    bool m_finished = false;
    // The reply, read as it comes; its body goes to the sink or to m_body.
    HttpReplyReader m_reply;
    bool m_headDone = false;
    QByteArray m_piece;
    bool m_sinking = false;
    QByteArray m_body;
};

// The member names of the top-level "errors" object in the order of the text,
// white space allowed wherever JSON allows it. Anything unexpected ends the
// walk with the names read so far.
class KeyOrderScanner {
public:
    explicit KeyOrderScanner(QByteArrayView text) : m_s(text) {}

    QStringList errorsOrder()
    {
        QStringList order;
        skipSpace();
        if (!take('{'))
            return order;
        while (true) {
            skipSpace();
            if (take('}'))
                return order;
            const std::optional<QString> key = string();
            skipSpace();
            if (!key || !take(':'))
                return order;
            skipSpace();
            if (*key == QStringLiteral("errors") && peek() == '{') {
                order.clear();
                take('{');
                while (true) {
                    skipSpace();
                    if (take('}'))
                        break;
                    const std::optional<QString> field = string();
                    skipSpace();
                    if (!field || !take(':'))
                        return order;
                    skipSpace();
                    if (!skipValue())
                        return order;
                    order.append(*field);
                    skipSpace();
                    take(',');
                }
            } else if (!skipValue()) {
                return order;
            }
            skipSpace();
            take(',');
        }
    }

private:
    char peek() const { return m_i < m_s.size() ? m_s[m_i] : '\0'; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_i;
        return true;
    }
    void skipSpace()
    {
        while (m_i < m_s.size() &&
               (m_s[m_i] == ' ' || m_s[m_i] == '\n' || m_s[m_i] == '\r' || m_s[m_i] == '\t'))
            ++m_i;
    }
    std::optional<QString> string()
    {
        const qsizetype start = m_i;
        if (!take('"'))
            return std::nullopt;
        while (m_i < m_s.size() && m_s[m_i] != '"')
            m_i += m_s[m_i] == '\\' ? 2 : 1;
        if (!take('"'))
            return std::nullopt;
        // The quoted text decoded by the JSON reader itself (escapes included).
        const QByteArray wrapped = '[' + m_s.sliced(start, m_i - start).toByteArray() + ']';
        return QJsonDocument::fromJson(wrapped).array().first().toString();
    }
    bool skipValue()
    {
        const char c = peek();
        if (c == '"')
            return string().has_value();
        if (c == '{' || c == '[') {
            int depth = 0;
            while (m_i < m_s.size()) {
                const char d = m_s[m_i];
                if (d == '"') {
                    if (!string())
                        return false;
                    continue;
                }
                ++m_i;
                if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        while (m_i < m_s.size() && m_s[m_i] != ',' && m_s[m_i] != '}' && m_s[m_i] != ']' && m_s[m_i] != ' ' &&
               m_s[m_i] != '\n' && m_s[m_i] != '\r' && m_s[m_i] != '\t')
            ++m_i;
        return true;
    }

    QByteArrayView m_s;
    qsizetype m_i = 0;
};

QString userJson(const QJsonValue &user)
{
    return QString::fromUtf8(
        QJsonDocument(user.isObject() ? user.toObject() : QJsonObject()).toJson(QJsonDocument::Compact));
}

// The reply dropped: success when the request succeeded.
ApiCallback<QJsonObject> ignoringReply(ApiDone done)
{
    return [done = std::move(done)](ApiResult<QJsonObject> r) {
        done(attemptApi<Nothing>([&] {
            r.get();
            return Nothing{};
        }));
    };
}

} // namespace

QStringList replyErrorFields(QByteArrayView body)
{
    return KeyOrderScanner(body).errorsOrder();
}

QJsonObject decodeReply(const QByteArray &body)
{
    if (!json::isValidUtf8(json::Span{body.constData(), body.constData() + body.size()}))
        throw Error(QStringLiteral("پاسخ سرور متن UTF-8 معتبری نبود."));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QJsonObject();
    return doc.object();
}

void setCloudCaCertificatesForTesting(const QList<QSslCertificate> &certificates)
{
    g_testCaCertificates = certificates;
}

void lookAtCloudRequestsForTesting(const std::function<void(const QObject &requests)> &look)
{
    QObject *context = wireContext();
    std::promise<void> looked;
    postTo(context, [context, &look, &looked] {
        look(*context);
        looked.set_value();
    });
    looked.get_future().wait();
}

bool isNewerVersion(const QString &version, const QString &current)
{
    auto pieces = [](const QString &text) {
        QList<qint64> out;
        for (const QString &piece : text.split(QLatin1Char('.'))) {
            bool ok = false;
            const qint64 n = piece.trimmed().toLongLong(&ok, 10);
            out.append(ok ? n : 0);
        }
        return out;
    };
    const QList<qint64> offered = pieces(version);
    const QList<qint64> ours = pieces(current);
    for (int i = 0; i < 3; ++i) {
        const qint64 a = offered.value(i, 0);
        const qint64 b = ours.value(i, 0);
        if (a != b)
            return a > b;
    }
    return false;
}

QList<QJsonObject> replyList(const QJsonObject &reply, const QString &key)
{
    QList<QJsonObject> out;
    const QJsonArray items = reply.value(key).toArray();
    for (const QJsonValue &item : items) {
        if (item.isObject())
            out.append(item.toObject());
    }
    return out;
}

// ---- requests ----

void CloudService::sendApiRequest(const QString &method, const QString &path,
                                  const std::optional<ApiBody> &body, bool auth,
                                  ApiCallback<QJsonObject> done) const
{
    std::optional<QByteArray> bytes;
    if (body)
        bytes = encodeApiBody(*body);
    send(method, path, bytes, auth, [done = std::move(done)](ApiResult<QByteArray> r) {
        done(attemptApi<QJsonObject>([&] { return decodeReply(r.get()); }));
    });
}

void CloudService::apiGetBytes(const QString &path, ApiCallback<QByteArray> done,
                               std::shared_ptr<ReplySink> sink) const
{
    send(QStringLiteral("GET"), path, std::nullopt, true, std::move(done), std::move(sink));
}

void CloudService::apiPostJson(const QString &path, QByteArray json, ApiDone done) const
{
    send(QStringLiteral("POST"), path, std::move(json), true,
         [done = std::move(done)](ApiResult<QByteArray> r) {
             done(attemptApi<Nothing>([&] {
                 r.get();
                 return Nothing{};
             }));
         });
}

void CloudService::send(const QString &method, const QString &path, const std::optional<QByteArray> &bytes,
                        bool auth, ApiCallback<QByteArray> done, std::shared_ptr<ReplySink> sink) const
{
    WireRequest request;
    try {
        const QString base = cloudApiBaseUrl();
        // Only https with a host: a build setting or test that says otherwise gets no request.
        if (!isUsableBaseUrl(base))
            throw ApiException(0, QStringLiteral("tls"));
        QString text = base;
        while (text.endsWith(QLatin1Char('/')))
            text.chop(1);
        const QUrl url(text + QStringLiteral("/api/v1") + path, QUrl::StrictMode);
        // A path can add to the address, never take it elsewhere.
        const QUrl baseUrl(base);
        if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host() != baseUrl.host() ||
            url.port() != baseUrl.port())
            throw ApiException(0, QStringLiteral("not_found"));
        request.url = url;
    } catch (...) {
        return reportLater(std::move(done), ApiResult<QByteArray>::current());
    }
    request.method = method.toLatin1();
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json; charset=utf-8"}};
    const QString token = cloudToken();
    if (auth && !token.isEmpty())
        request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    request.tls = QSslConfiguration::defaultConfiguration();
    request.tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.tls.setProtocol(QSsl::TlsV1_2OrLater);
    const QList<QSslCertificate> extra = extraCaCertificates();
    if (!extra.isEmpty())
        request.tls.addCaCertificates(extra);
    request.body = bytes;

    AppStore *store = m_store;
    auto checked = [store, auth, done = std::move(done)](WireReply reply) {
        done(attemptApi<QByteArray>([&] {
            return CloudService(*store).checkReply(reply.status, std::move(reply.body), reply.failure, auth);
        }));
    };
    WireCall::run(std::move(request), std::move(sink), std::move(checked));
}

QByteArray CloudService::checkReply(int status, QByteArray body, const QString &failure, bool auth) const
{
    if (!failure.isEmpty())
        throw ApiException(0, failure);
    if (status >= 200 && status <= 299)
        return body;
    const QJsonObject reply = decodeReply(body);
    if (status == 401 && auth)
        clearCloudSession();
    const QString code = replyText(reply.value(QStringLiteral("message")));
    if (status == 403 && code == QStringLiteral("banned")) {
        QJsonObject user = cloudUser();
        user.insert(QStringLiteral("banned"), true);
        const QJsonValue reason = reply.value(QStringLiteral("reason"));
        if (!reason.isUndefined() && !reason.isNull())
            user.insert(QStringLiteral("ban_reason"), reason);
        storeUser(user);
    }
    throw ApiException(status, code, reply, status == 422 ? replyErrorFields(body) : QStringList());
}

void CloudService::apiGet(const QString &path, ApiCallback<QJsonObject> done) const
{
    sendApiRequest(QStringLiteral("GET"), path, std::nullopt, true, std::move(done));
}

void CloudService::apiPost(const QString &path, const ApiBody &body, ApiCallback<QJsonObject> done,
                           bool auth) const
{
    sendApiRequest(QStringLiteral("POST"), path, body, auth, std::move(done));
}

// ---- the session ----

QString CloudService::cloudToken() const
{
    return sessionToken();
}

QJsonObject CloudService::cloudUser() const
{
    const QString text = m_store->setting(kCloudUserKey, QStringLiteral("{}"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QJsonObject();
    return doc.object();
}

bool CloudService::isEmailVerified() const
{
    const QJsonValue verified = cloudUser().value(QStringLiteral("email_verified"));
    return verified.isBool() && verified.toBool();
}

void CloudService::storeUser(const QJsonValue &user) const
{
    m_store->setSetting(kCloudUserKey, userJson(user));
}

void CloudService::clearCloudSession() const
{
    clearSessionToken(*m_store);
    m_store->setSetting(kCloudUserKey, QString());
}

QString CloudService::cloudDeviceUid() const
{
    QString uid = m_store->setting(kCloudDeviceUidKey);
    if (uid.isEmpty()) {
        uid = newId();
        m_store->setSetting(kCloudDeviceUidKey, uid);
    }
    return uid;
}

QString CloudService::cloudDeviceName()
{
    const QString host = QHostInfo::localHostName().trimmed();
    if (host.isEmpty())
        return platformName();
    return host + QStringLiteral(" (") + platformName() + QLatin1Char(')');
}

// ---- account ----

void CloudService::signIn(const QString &email, const QString &password, ApiDone done) const
{
    ApiBody body;
    try {
        body = {{QStringLiteral("email"), normalizeEmail(email)},
                {QStringLiteral("password"), password},
                {QStringLiteral("device_uid"), cloudDeviceUid()},
                {QStringLiteral("device_name"), cloudDeviceName()},
                {QStringLiteral("platform"), platformName()}};
    } catch (...) {
        return reportLater(std::move(done), ApiResult<Nothing>::current());
    }
    AppStore *store = m_store;
    apiPost(
        QStringLiteral("/auth/login"), body,
        [store, done](ApiResult<QJsonObject> r) {
            done(attemptApi<Nothing>([&] {
                const QJsonObject reply = r.get();
                const QString token = replyText(reply.value(QStringLiteral("token")));
                if (token.isEmpty())
                    throw ApiException(200, QStringLiteral("missing_token"), reply);
                setSessionToken(*store, token);
                CloudService(*store).storeUser(reply.value(QStringLiteral("user")));
                return Nothing{};
            }));
        },
        false);
}

void CloudService::registerAccount(const QString &name, const QString &email, const QString &password,
                                   const std::optional<QString> &phone, ApiDone done) const
{
    const ApiBody body{{QStringLiteral("name"), name},
                       {QStringLiteral("email"), normalizeEmail(email)},
                       {QStringLiteral("phone"), phone ? QVariant(*phone) : QVariant()},
                       {QStringLiteral("password"), password}};
    apiPost(QStringLiteral("/auth/register"), body, ignoringReply(std::move(done)), false);
}

void CloudService::signOut(ApiDone done) const
{
    AppStore *store = m_store;
    apiPost(QStringLiteral("/auth/logout"), {}, [store, done](ApiResult<QJsonObject>) {
        // How the logout request ended does not matter: the session ends here.
        done(attemptApi<Nothing>([&] {
            CloudService(*store).clearCloudSession();
            return Nothing{};
        }));
    });
}

void CloudService::fetchCurrentUser(ApiDone done) const
{
    AppStore *store = m_store;
    apiGet(QStringLiteral("/auth/me"), [store, done](ApiResult<QJsonObject> r) {
        done(attemptApi<Nothing>([&] {
            CloudService(*store).storeUser(r.get().value(QStringLiteral("user")));
            return Nothing{};
        }));
    });
}

void CloudService::sendVerificationCode(ApiDone done) const
{
    apiPost(QStringLiteral("/auth/verify/send"), {}, ignoringReply(std::move(done)));
}

void CloudService::confirmEmail(const QString &code, ApiDone done) const
{
    AppStore *store = m_store;
    apiPost(QStringLiteral("/auth/verify/confirm"), {{QStringLiteral("code"), codeDigits(code)}},
            [store, done](ApiResult<QJsonObject> r) {
                if (!r.succeeded())
                    return done(ApiResult<Nothing>::failed(r.error()));
                CloudService(*store).fetchCurrentUser(done);
            });
}

void CloudService::requestPasswordReset(const QString &email, ApiDone done) const
{
    apiPost(QStringLiteral("/auth/password/forgot"), {{QStringLiteral("email"), normalizeEmail(email)}},
            ignoringReply(std::move(done)), false);
}

void CloudService::resetPassword(const QString &email, const QString &code, const QString &password,
                                 ApiDone done) const
{
    const ApiBody body{{QStringLiteral("email"), normalizeEmail(email)},
                       {QStringLiteral("code"), codeDigits(code)},
                       {QStringLiteral("password"), password}};
    apiPost(QStringLiteral("/auth/password/reset"), body, ignoringReply(std::move(done)), false);
}

void CloudService::changePassword(const QString &currentPassword, const QString &newPassword,
                                  ApiDone done) const
{
    const ApiBody body{{QStringLiteral("current_password"), currentPassword},
                       {QStringLiteral("password"), newPassword},
                       {QStringLiteral("password_confirmation"), newPassword}};
    apiPost(QStringLiteral("/auth/password/change"), body, ignoringReply(std::move(done)));
}

void CloudService::updateProfile(const QString &name, ApiDone done) const
{
    AppStore *store = m_store;
    apiPost(QStringLiteral("/auth/profile"), {{QStringLiteral("name"), name.trimmed()}},
            [store, done](ApiResult<QJsonObject> r) {
                if (!r.succeeded())
                    return done(ApiResult<Nothing>::failed(r.error()));
                const QJsonValue user = r.get().value(QStringLiteral("user"));
                const CloudService cloud(*store);
                if (!user.isObject())
                    return cloud.fetchCurrentUser(done);
                done(attemptApi<Nothing>([&] {
                    cloud.storeUser(user);
                    return Nothing{};
                }));
            });
}

// ---- the version check ----

void CloudService::fetchUpdateInfo(ApiCallback<std::optional<UpdateInfo>> done) const
{
    sendApiRequest(QStringLiteral("GET"), QStringLiteral("/app/version?platform=") + platformName(),
                   std::nullopt, false, [done](ApiResult<QJsonObject> r) {
                       done(attemptApi<std::optional<UpdateInfo>>([&]() -> std::optional<UpdateInfo> {
                           const QJsonObject reply = r.get();
                           UpdateInfo info;
                           info.version = replyText(reply.value(QStringLiteral("version")));
                           info.url = replyText(reply.value(QStringLiteral("url")));
                           if (info.version.isEmpty() || info.url.isEmpty() || !isNewerVersion(info.version))
                               return std::nullopt;
                           const QJsonValue force = reply.value(QStringLiteral("force"));
                           info.force = force.isBool() && force.toBool();
                           const QJsonValue changelog = reply.value(QStringLiteral("changelog"));
                           if (changelog.isString())
                               info.changelog = changelog.toString();
                           else if (!changelog.isUndefined() && !changelog.isNull())
                               throw Error(QStringLiteral("changelog is not text"));
                           return info;
                       }));
                   });
}

} // namespace ravelto::exchange
