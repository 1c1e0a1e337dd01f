#include "exchange/sync_host.h"

#include "core/database.h"
#include "core/format.h"
#include "core/store.h"
#include "exchange/device_sync.h"
#include "exchange/interchange.h"
#include "exchange/json_reader.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QPointer>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace ravelto::exchange {

namespace {

using Status = QHttpServerResponder::StatusCode;

// Reads along with the HTTP server on one connection and refuses, before the
// server buffers it, a request whose body would be too large. It sees every
// byte first (its readyRead connection is made before the server's) and only
// peeks: the server reads everything that arrived each time.
class BodyGuard : public QObject {
public:
    static constexpr qsizetype kMaxHead = 64 * 1024;

    explicit BodyGuard(QTcpSocket *socket) : QObject(socket), m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, &BodyGuard::look);
    }

private:
    void look()
    {
        const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
        qsizetype i = 0;
        while (i < fresh.size()) {
            if (m_bodyLeft > 0) {
                const qsizetype n = qsizetype(std::min<qint64>(m_bodyLeft, fresh.size() - i));
                m_bodyLeft -= n;
                i += n;
                continue;
            }
            // The head of the next request, up to the empty line.
            const qsizetype end = fresh.indexOf("\r\n\r\n", i);
            const qsizetype take = end < 0 ? fresh.size() - i : end + 4 - i;
            m_head.append(fresh.constData() + i, take);
            i += take;
            // "\r\n\r\n" may straddle two reads.
            const qsizetype done = m_head.indexOf("\r\n\r\n");
            if (done < 0) {
                if (m_head.size() > kMaxHead)
                    return refuse(431, "Request Header Fields Too Large");
                continue;
            }
            if (m_head.size() > kMaxHead)
                return refuse(431, "Request Header Fields Too Large");
            if (!checkHead(m_head.left(done)))
                return;
            m_head.clear();
        }
    }

    // The body size a head announces, against the cap of its path.
    bool checkHead(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QByteArray target = requestLine.value(1);
        const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        const qint64 cap = path.startsWith("/sync")    ? kMaxDocumentBytes
                           : path.startsWith("/file/") ? kMaxPhotoBytes
                                                       : qint64(1) << 20;
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding") {
                refuse(411, "Length Required"); // a body of unknown size
                return false;
            }
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0) {
                    refuse(400, "Bad Request");
                    return false;
                }
            }
        }
        if (length > cap) {
            refuse(413, "Payload Too Large");
            return false;
        }
        m_bodyLeft = length;
        return true;
    }

    // Answers by itself and closes the connection; the server sees nothing more of it.
    void refuse(int status, const char *reason)
    {
        QObject::disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        const QByteArray body(reason);
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + body +
                        "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
};

// Gives every accepted connection its guard before the HTTP server sees it.
class GuardedTcpServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        new BodyGuard(socket);
        addPendingConnection(socket);
    }
};

QHttpServerResponse plain(const char *text, Status status)
{
    return QHttpServerResponse(QByteArray(text), status);
}

// The body of a request as UTF-8, in the charset its content type names
// (UTF-8 when it names none).
QByteArray utf8Body(const QHttpServerRequest &request)
{
    const QByteArray type = request.value("content-type").toLower();
    const qsizetype at = type.indexOf("charset=");
    QByteArray charset = at < 0 ? QByteArray("utf-8") : type.mid(at + 8).trimmed();
    if (charset.contains(';'))
        charset = charset.left(charset.indexOf(';')).trimmed();
    charset.replace('"', "");
    const QByteArray body = request.body();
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

} // namespace

class SyncHttpServer : public QAbstractHttpServer {
public:
    explicit SyncHttpServer(SyncHost &host) : m_host(host) {}

    using QAbstractHttpServer::makeResponder;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_host.respond(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        plain("not found", Status::NotFound).write(makeResponder(request, socket));
    }

private:
    SyncHost &m_host;
};

SyncHost::SyncHost(AppStore &store, QObject *parent) : QObject(parent), m_store(store) {}

SyncHost::~SyncHost()
{
    stop();
}

void SyncHost::start(const QHostAddress &address, quint16 port)
{
    stop();
    auto server = std::make_unique<SyncHttpServer>(*this);
    auto *tcp = new GuardedTcpServer(server.get());
    if (!tcp->listen(address, port)) {
        // The port is taken (another copy hosting, another program): any free port.
        if (tcp->serverError() != QAbstractSocket::AddressInUseError || !tcp->listen(address, 0))
            throw Error(tcp->errorString());
    }
    server->bind(tcp);
    m_port = tcp->serverPort();
    m_code = newSyncCode();
    m_addresses = localIpv4Addresses();
    m_log.clear();
    m_wrongCodes = 0;
    m_server = std::move(server);
    Q_EMIT logChanged();
}

void SyncHost::stop()
{
    if (!m_server)
        return;
    // Nothing listens from here on and open connections are dropped; the
    // objects go once the event loop is back (stop may run inside a request).
    for (QTcpServer *tcp : m_server->servers()) {
        tcp->close();
        for (QTcpSocket *socket : tcp->findChildren<QTcpSocket *>())
            socket->abort();
    }
    m_server.release()->deleteLater();
}

void SyncHost::addLog(const QString &line)
{
    m_log.prepend(line);
    Q_EMIT logChanged();
}

void SyncHost::respond(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const auto answer = [&](QHttpServerResponse response) {
        response.write(SyncHttpServer::makeResponder(request, socket));
    };

    const QUrlQuery query(request.url());
    const QByteArray given = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).toUtf8();
    if (!query.hasQueryItem(QStringLiteral("code")) || !syncCodeMatches(given, m_code.toUtf8())) {
        answer(plain("invalid code", Status::Forbidden));
        if (++m_wrongCodes >= kMaxWrongCodes && m_server) {
            addLog(QStringLiteral("کد اتصال %1 بار نادرست فرستاده شد؛ میزبانی متوقف شد.")
                       .arg(toPersianDigits(QString::number(kMaxWrongCodes))));
            socket->flush();
            // After the answer is on its way.
            QTimer::singleShot(0, this, [this] {
                if (!m_server)
                    return;
                stop();
                Q_EMIT stoppedByItself();
            });
        }
        return;
    }

    const QString path = request.url().path();
    const auto method = request.method();
    if (path == QLatin1String("/sync")) {
        if (method == QHttpServerRequest::Method::Get) {
            try {
                QByteArray doc = exportBackupDocument(m_store);
                addLog(QStringLiteral("اطلاعات برای دستگاه مقابل ارسال شد."));
                // Written by hand so that the socket takes the document as it
                // is; the responder would copy all of it into the socket's buffer.
                QHttpServerResponder responder = SyncHttpServer::makeResponder(request, socket);
                responder.writeStatusLine(Status::Ok);
                responder.writeHeader(QByteArrayLiteral("Content-Type"),
                                      QByteArrayLiteral("application/json; charset=utf-8"));
                responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(doc.size()));
                socket->write("\r\n");
                socket->write(doc);
            } catch (const std::exception &) {
                answer(plain("Internal Server Error", Status::InternalServerError));
            }
            return;
        }
        if (method == QHttpServerRequest::Method::Post) {
            try {
                const QByteArray body = utf8Body(request);
                const MergeResult r = mergeBackupDocument(m_store, QByteArrayView(body));
                addLog(QStringLiteral("دریافت از دستگاه مقابل: ") +
                       toPersianDigits(QString::number(r.added)) + QStringLiteral(" مورد جدید اضافه شد."));
                answer(QHttpServerResponse(QByteArrayLiteral(R"({"ok":true})")));
            } catch (const std::exception &e) {
                addLog(QStringLiteral("خطا در دریافت اطلاعات: ") + errorText(e));
                answer(QHttpServerResponse(QByteArrayLiteral("text/plain"),
                                           QByteArrayLiteral("Internal Server Error"),
                                           Status::InternalServerError));
            }
            return;
        }
    }

    const QStringList segments = path.mid(1).split(QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')) && segments.size() == 2 && segments[0] == QLatin1String("file") &&
        (method == QHttpServerRequest::Method::Get || method == QHttpServerRequest::Method::Post)) {
        const Attachment *found = m_store.attachmentIncludingPending(segments[1]);
        if (!found) {
            answer(plain("unknown attachment", Status::NotFound));
            return;
        }
        const Attachment attachment = *found;
        try {
            const std::optional<QString> file = m_store.findAttachmentFile(attachment);
            if (method == QHttpServerRequest::Method::Get) {
                if (!file) {
                    answer(plain("file missing", Status::NotFound));
                    return;
                }
                QFile f(*file);
                if (!f.open(QIODevice::ReadOnly))
                    throw Error(f.errorString());
                answer(QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), f.readAll()));
                return;
            }
            if (file) {
                answer(QHttpServerResponse(QByteArrayLiteral(R"({"ok":true,"skipped":true})")));
                return;
            }
            const std::optional<QString> name = photoFileName(attachment);
            if (!name)
                throw Error(QStringLiteral("شناسه مدرک پذیرفته نیست."));
            const QString written =
                writeReceivedPhoto(m_store.database().attachmentsDir(), *name, request.body());
            m_store.setAttachmentPath(attachment.id, written);
            addLog(QStringLiteral("یک عکس مدرک از دستگاه مقابل دریافت شد."));
            answer(QHttpServerResponse(QByteArrayLiteral(R"({"ok":true})")));
        } catch (const std::exception &) {
            answer(plain("Internal Server Error", Status::InternalServerError));
        }
        return;
    }
    answer(plain("not found", Status::NotFound));
}

} // namespace ravelto::exchange
