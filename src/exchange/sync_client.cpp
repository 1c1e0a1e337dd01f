#include "exchange/sync_client.h"

#include "core/database.h"
#include "core/format.h"
#include "core/store.h"
#include "exchange/backup.h"
#include "exchange/device_sync.h"
#include "exchange/json_reader.h"
#include "exchange/merge_job.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <memory>

namespace ravelto::exchange {

namespace {

// What the reply holds before the window takes it: the network's thread pauses
// there, so one turn of the event loop copies at most this much of a large
// document however fast it comes (without it a whole document arrived while
// the window painted was copied in one turn).
constexpr qint64 kReplyBuffer = 256 * 1024;

QString networkErrorText(QNetworkReply::NetworkError error, const QString &fallback)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("دستگاه میزبان اتصال را نپذیرفت.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("دستگاه میزبان پیدا نشد.");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("دستگاه میزبان پاسخ نداد.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("دستگاه میزبان اتصال را بست.");
    default:
        return fallback;
    }
}

// Whether a reply ended by a failure of the connection or of the HTTP framing,
// as opposed to an answer whose status says it failed (404, 500 …).
bool transportFailed(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return false;
    const int code = int(error);
    // 1–99 the connection, 101–199 a proxy, 301–399 the protocol (its 302 is
    // a 400 answer, its 399 a broken reply), 201–299 and 401–499 statuses.
    return code < 200 || error == QNetworkReply::ProtocolFailure ||
           error == QNetworkReply::ProtocolUnknownError;
}

} // namespace

// What the handlers of one request share: a child of the reply, so that it goes
// with the reply on this thread. Qt may drop the handlers themselves on its
// network thread, and what they hold would go there with them (the body, the
// caller's function and what that holds), so they hold only pointers.
struct SyncClient::ReplyShared : QObject {
    using QObject::QObject;
    QString ownError;
    QByteArray received;
    std::function<void(const Reply &)> done;
};

SyncClient::SyncClient(AppStore &store, QObject *parent) : QObject(parent), m_store(store) {}

SyncClient::~SyncClient()
{
    dropNetwork();
}

void SyncClient::run(const QString &host, int port, const QString &code, bool twoWay)
{
    if (m_running)
        return;
    m_running = true;
    m_result = SyncRunResult();
    m_result.twoWay = twoWay;
    m_receivedIds.clear();
    m_host = host;
    m_code = code;
    m_base = QUrl();
    m_base.setScheme(QStringLiteral("http"));
    m_base.setHost(host, QUrl::StrictMode);
    m_base.setPort(port);
    if (host.isEmpty() || !m_base.isValid() || m_base.host().isEmpty()) {
        // Later, like every other outcome.
        QTimer::singleShot(0, this, [this] { fail(QStringLiteral("آدرس دستگاه میزبان درست نیست.")); });
        return;
    }
    m_network = std::make_unique<QNetworkAccessManager>();
    // The other device is on this network: never through a proxy.
    m_network->setProxy(QNetworkProxy::NoProxy);
    request("GET", QStringLiteral("/sync"), {}, kMaxDocumentBytes, m_limits.documentMs,
            [this](const Reply &r) { fetched(r); });
}

void SyncClient::request(const QByteArray &method, const QString &path, const QByteArray &body,
                         qint64 maxReply, int totalMs, std::function<void(const Reply &)> done)
{
    QUrl url = m_base;
    url.setPath(path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code"), m_code);
    url.setQuery(query);
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = nullptr;
    if (method == "POST") {
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      path == QLatin1String("/sync") ? QByteArrayLiteral("application/json; charset=utf-8")
                                                     : QByteArrayLiteral("application/octet-stream"));
        reply = m_network->post(req, body);
    } else {
        reply = m_network->get(req);
    }
    reply->setReadBufferSize(kReplyBuffer);

    auto *shared = new ReplyShared(reply);
    shared->done = std::move(done);
    // Our reasons to give up: the connection, silence either way, the whole
    // request. Each is precise, so none gives up before its time (the network
    // client's own transfer limit is not), and a child of the reply.
    QString *ownError = &shared->ownError;
    const auto limit = [reply, ownError](const char *name, int ms, QString why) {
        auto *timer = new QTimer(reply);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, reply, [reply, ownError, why = std::move(why)] {
            *ownError = why;
            reply->abort();
        });
        timer->start(ms);
        return timer;
    };
    QTimer *connectTimer =
        limit("connectLimit", m_limits.connectMs, QStringLiteral("اتصال به دستگاه میزبان برقرار نشد."));
    QTimer *silenceTimer =
        limit("silenceLimit", m_limits.silenceMs, QStringLiteral("دستگاه میزبان پاسخ نداد."));
    limit("requestLimit", totalMs, QStringLiteral("دستگاه میزبان در زمان مناسب پاسخ نداد."));
    const auto connected = [connectTimer] { connectTimer->stop(); };
    connect(reply, &QNetworkReply::requestSent, connectTimer, connected);
    connect(reply, &QNetworkReply::metaDataChanged, connectTimer, connected);
    connect(reply, &QNetworkReply::uploadProgress, connectTimer, [connectTimer](qint64 sent, qint64) {
        if (sent > 0)
            connectTimer->stop();
    });
    const auto moved = [silenceTimer] { silenceTimer->start(); };
    connect(reply, &QNetworkReply::metaDataChanged, silenceTimer, moved);
    connect(reply, &QNetworkReply::uploadProgress, silenceTimer, moved);
    connect(reply, &QNetworkReply::downloadProgress, silenceTimer, moved);
    connect(
        reply, &QNetworkReply::downloadProgress, reply,
        [reply, ownError, maxReply](qint64 received, qint64 total) {
            if (received > maxReply || total > maxReply) {
                *ownError = QStringLiteral(
                    "پاسخ دستگاه میزبان بزرگ‌تر از اندازه مجاز است.");
                reply->abort();
            }
        });
    // The body is taken as it arrives into one buffer of the announced length:
    // the reply's own buffer never holds the whole document, and its small
    // pieces are reused while a large document comes in.
    QByteArray *received = &shared->received;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, received, maxReply] {
        if (received->isEmpty()) {
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0 && announced <= maxReply)
                received->reserve(qsizetype(announced));
        }
        const qint64 available = reply->bytesAvailable();
        if (available <= 0 || received->size() + available > maxReply)
            return; // too large: downloadProgress aborts the reply
        const qsizetype old = received->size();
        received->resize(old + qsizetype(available));
        const qint64 got = reply->read(received->data() + old, available);
        received->resize(old + qsizetype(std::max<qint64>(0, got)));
    });
    connect(reply, &QNetworkReply::finished, this, [reply, shared, ownError, received] {
        reply->deleteLater();
        Reply r;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        received->append(reply->readAll());
        // A status alone is no answer: a body cut short (the connection ended
        // before its announced length, or by an error) is a failed request,
        // never a short file or document taken as whole.
        // (A length announced for a compressed body counts the bytes before decoding.)
        // Qt's client finishes a chunked body without an error when it sees the
        // connection's end before it has read a last chunk (an end with nothing
        // left to read is to it the end of the body), so a chunked body cut off
        // cannot be told from a whole one: it is taken as cut. The host
        // announces the length of every body it sends.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        const bool chunked = reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
        const bool cut = transportFailed(reply->error()) || chunked ||
                         (announced.isValid() && !reply->hasRawHeader("Content-Encoding") &&
                          received->size() < announced.toLongLong());
        if (ownError->isEmpty() && status.isValid() && !cut) {
            r.status = status.toInt();
            r.body = std::move(*received);
        } else if (!ownError->isEmpty()) {
            r.error = *ownError;
        } else if (status.isValid()) {
            r.error = QStringLiteral("پاسخ دستگاه میزبان نیمه‌کاره ماند.");
        } else {
            r.error = networkErrorText(reply->error(), reply->errorString());
        }
        // Off the reply's child first: the call may end the client and its replies.
        const std::function<void(const Reply &)> done = std::move(shared->done);
        done(r);
    });
}

void SyncClient::fetched(const Reply &reply)
{
    if (reply.status == 0)
        return fail(reply.error);
    if (reply.status == 403)
        return fail(QStringLiteral("کد وارد شده درست نیست."));
    if (reply.status == 503)
        return fail(QStringLiteral("دستگاه میزبان پس از ۱۰ کد نادرست، میزبانی را متوقف کرد؛ "
                                   "میزبانی را دوباره شروع کنید."));
    if (reply.status != 200)
        return fail(QStringLiteral("پاسخ نامعتبر از دستگاه میزبان."));
    // Checked and merged on a worker, while the window goes on.
    MergeJob *job = nullptr;
    try {
        job = MergeJob::start(m_store, [body = reply.body]() mutable {
            if (!json::isValidUtf8(json::Span{body.constData(), body.constData() + body.size()}))
                throw FormatError();
            return IncomingDocument::of(std::move(body));
        });
    } catch (const std::exception &e) {
        return fail(errorText(e));
    }
    Q_EMIT mergeStarted(job);
    connect(job, &MergeJob::failed, this,
            [this](const QString &message, bool formatError) { fail(message, formatError); });
    connect(job, &MergeJob::finished, this, [this](const MergeResult &r) {
        m_result.merge = r;
        m_photoIds.clear();
        for (const Attachment &a : m_store.attachments())
            m_photoIds.append(a.id);
        m_next = 0;
        nextPhotoIn();
    });
}

void SyncClient::nextPhotoIn()
{
    while (m_next < m_photoIds.size()) {
        const QString id = m_photoIds[m_next++];
        const Attachment *a = m_store.attachmentIncludingPending(id);
        if (!a || m_store.findAttachmentFile(*a))
            continue;
        const std::optional<QString> name = photoFileName(*a);
        if (!name)
            continue;
        request("GET", QStringLiteral("/file/") + id, {}, kMaxPhotoBytes, m_limits.photoMs,
                [this, id, name = *name](const Reply &r) {
                    if (r.status == 200) {
                        // A photo that cannot be written is skipped like one that did not come.
                        try {
                            const QString path =
                                writeReceivedPhoto(m_store.database().attachmentsDir(), name, r.body);
                            m_store.setAttachmentPath(id, path);
                            ++m_result.photosReceived;
                            m_receivedIds.insert(id);
                        } catch (const std::exception &) {
                        }
                    }
                    nextPhotoIn();
                });
        return;
    }
    if (m_result.twoWay)
        sendDocument();
    else
        finish();
}

void SyncClient::sendDocument()
{
    // Written on a worker, while the window goes on.
    exportInBackground(m_store, this, [this](QByteArray doc, const QString &error) {
        if (!error.isEmpty())
            return fail(error);
        postDocument(std::move(doc));
    });
}

void SyncClient::postDocument(QByteArray doc)
{
    if (doc.size() > kMaxDocumentBytes) {
        // The host takes no more: said here rather than by its refusal.
        m_result.sent = false;
        m_result.tooLarge = true;
        return finish();
    }
    request("POST", QStringLiteral("/sync"), doc, 1 << 20, m_limits.documentMs, [this](const Reply &r) {
        if (r.status == 0)
            return fail(r.error);
        m_result.sent = r.status == 200;
        if (!m_result.sent)
            return finish();
        m_photoIds.clear();
        for (const Attachment &a : m_store.attachments())
            m_photoIds.append(a.id);
        m_next = 0;
        nextPhotoOut();
    });
}

void SyncClient::nextPhotoOut()
{
    while (m_next < m_photoIds.size()) {
        const QString id = m_photoIds[m_next++];
        // A photo that just came from the host is there already.
        if (m_receivedIds.contains(id))
            continue;
        const Attachment *a = m_store.attachmentIncludingPending(id);
        const std::optional<QString> file = a ? m_store.findAttachmentFile(*a) : std::nullopt;
        if (!file)
            continue;
        QFile f(*file);
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPhotoBytes)
            continue;
        request("POST", QStringLiteral("/file/") + id, f.readAll(), 1 << 20, m_limits.photoMs,
                [this](const Reply &r) {
                    // Counted only when the host took it: one it had already answers "skipped".
                    if (r.status == 200 && !r.body.contains("\"skipped\":true"))
                        ++m_result.photosSent;
                    nextPhotoOut();
                });
        return;
    }
    finish();
}

QList<const QTimer *> SyncClient::limitsForTesting() const
{
    QList<const QTimer *> out;
    if (m_network) {
        for (const QTimer *timer : m_network->findChildren<QTimer *>())
            if (timer->objectName().endsWith(QLatin1String("Limit")))
                out.append(timer);
    }
    return out;
}

void SyncClient::dropNetwork()
{
    // Called from inside a reply's own signal: the manager (and that reply) go
    // once the event loop is back.
    if (m_network)
        m_network.release()->deleteLater();
}

void SyncClient::finish()
{
    try {
        m_store.setSetting(QStringLiteral("lastSyncIp"), m_host);
    } catch (const std::exception &e) {
        return fail(errorText(e));
    }
    dropNetwork();
    m_running = false;
    Q_EMIT finished(m_result);
}

void SyncClient::fail(const QString &why, bool formatError)
{
    dropNetwork();
    m_running = false;
    Q_EMIT failed(syncFailureText(why, formatError));
}

QString syncFailureText(const QString &why, bool formatError)
{
    if (formatError)
        return why;
    return QStringLiteral(
               "اتصال برقرار نشد. مطمئن شوید هر دو دستگاه روی یک وای‌فای هستند و آدرس و کد "
               "درست "
               "است.") +
           QStringLiteral("\n(") + why + QLatin1Char(')');
}

QString syncResultText(const SyncRunResult &r)
{
    const auto n = [](qint64 v) { return toPersianDigits(QString::number(v)); };
    QString first = QStringLiteral("از دستگاه میزبان: ") + n(r.merge.added) + QStringLiteral(" مورد جدید");
    if (r.merge.updated >= 1)
        first += QStringLiteral("، ") + n(r.merge.updated) + QStringLiteral(" به‌روزرسانی");
    if (r.merge.deleted >= 1)
        first += QStringLiteral("، ") + n(r.merge.deleted) + QStringLiteral(" حذف هماهنگ‌شده");
    first += QLatin1Char('.') + mergeReasonsText(r.merge, QStringLiteral("دستگاه میزبان"));
    QStringList lines{first};
    if (r.photosReceived > 0)
        lines << n(r.photosReceived) + QStringLiteral(" عکس مدرک نیز دریافت شد.");
    if (r.twoWay) {
        lines << QString();
        if (r.sent) {
            QString sent = QStringLiteral("اطلاعات این دستگاه هم به میزبان ارسال و آنجا ادغام شد");
            if (r.photosSent >= 1)
                sent += QStringLiteral(" (شامل ") + n(r.photosSent) + QStringLiteral(" عکس مدرک)");
            lines << sent + QLatin1Char('.');
        } else if (r.tooLarge) {
            lines << QStringLiteral(
                "اطلاعات این دستگاه بیش از ۲۵۶ مگابایت است و دستگاه میزبان آن را "
                "نمی‌پذیرد؛ برای انتقال آن از فایل پشتیبان استفاده کنید.");
        } else {
            lines << QStringLiteral(
                "ارسال اطلاعات به میزبان ناموفق بود؛ می‌توانید دوباره "
                "تلاش "
                "کنید.");
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace ravelto::exchange
