#include "exchange/workspace_sync.h"

#include "core/clock.h"
#include "core/format.h"
#include "core/store.h"

#include <cmath>
#include <memory>

namespace ravelto::exchange {

namespace {

// "version" of a copy or a conflict reply: absent or null is 0, a fraction is cut off.
qint64 versionOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = std::trunc(value.toDouble());
        return std::isfinite(d) && std::abs(d) < 9.0e15 ? qint64(d) : 0;
    }
    if (value.isString())
        return value.toString().trimmed().toLongLong();
    return 0;
}

// "data" when it is a non-empty string: the document text the service holds.
QString dataOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// {"base_version": version, "data": "<document>"} written straight from the
// document's UTF-8 bytes: the document is the bulk of every upload.
QByteArray uploadBody(qint64 version, QByteArrayView document)
{
    QByteArray out;
    out.reserve(document.size() + document.size() / 8 + 48);
    out += "{\"base_version\":";
    out += QByteArray::number(version);
    out += ",\"data\":\"";
    static const char hex[] = "0123456789abcdef";
    for (const char c : document) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (uchar(c) < 0x20) {
                out += "\\u00";
                out += hex[uchar(c) >> 4];
                out += hex[uchar(c) & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += "\"}";
    return out;
}

// One sync in flight: the version it is based on, the counts so far, the uploads made.
struct SyncRun : std::enable_shared_from_this<SyncRun> {
    CloudService cloud;
    QString path;
    ApiCallback<WorkspaceSync> done;
    qint64 version = 0;
    WorkspaceSync outcome;
    int uploads = 0;

    SyncRun(const CloudService &c, QString p, ApiCallback<WorkspaceSync> d)
        : cloud(c), path(std::move(p)), done(std::move(d))
    {
    }

    void merge(const QString &document)
    {
        if (!document.isEmpty())
            outcome.merged += mergeBackupDocument(cloud.store(), document);
    }

    void start()
    {
        auto self = shared_from_this();
        cloud.apiGet(path, [self](ApiResult<QJsonObject> r) {
            ApiResult<Nothing> step = attemptApi<Nothing>([&] {
                const QJsonObject reply = r.get();
                self->version = versionOf(reply.value(QStringLiteral("version")));
                self->merge(dataOf(reply.value(QStringLiteral("data"))));
                return Nothing{};
            });
            if (!step.succeeded())
                return self->done(ApiResult<WorkspaceSync>::failed(step.error()));
            self->upload();
        });
    }

    void upload()
    {
        auto self = shared_from_this();
        QByteArray body;
        try {
            // Taken afresh for every upload, so it carries what the merges brought in.
            outcome.exportedRevision = cloud.store().revision();
            body = uploadBody(version, exportBackupDocument(cloud.store()));
        } catch (...) {
            return done(ApiResult<WorkspaceSync>::current());
        }
        ++uploads;
        cloud.apiPostJson(path, std::move(body), [self](ApiResult<QJsonObject> r) {
            if (r.succeeded())
                return self->done(ApiResult<WorkspaceSync>::ok(self->outcome));
            ApiResult<bool> again = attemptApi<bool>([&] {
                try {
                    r.get();
                } catch (const ApiException &conflict) {
                    if (conflict.status() != 409)
                        throw;
                    self->version = versionOf(conflict.body().value(QStringLiteral("version")));
                    self->merge(dataOf(conflict.body().value(QStringLiteral("data"))));
                    if (self->uploads >= kMaxUploadAttempts)
                        throw ApiException(409, QStringLiteral("version_conflict"));
                    return true;
                }
                return false;
            });
            if (!again.succeeded())
                return self->done(ApiResult<WorkspaceSync>::failed(again.error()));
            self->upload();
        });
    }
};

} // namespace

void syncWorkspaceBlob(const CloudService &cloud, const QString &workspaceUuid,
                       ApiCallback<WorkspaceSync> done)
{
    QString path;
    try {
        path = apiPath({u"workspaces", workspaceUuid, u"blob"});
    } catch (...) {
        return reportLater(std::move(done), ApiResult<WorkspaceSync>::current());
    }
    std::make_shared<SyncRun>(cloud, path, std::move(done))->start();
}

bool isAutoSyncEnabled(const CloudService &cloud)
{
    return !chosenWorkspaceUuid(cloud).isEmpty() &&
           cloud.store().setting(kCloudAutoSyncKey) != QStringLiteral("0");
}

QString chosenWorkspaceUuid(const CloudService &cloud)
{
    return cloud.store().setting(kCloudWorkspaceKey);
}

std::optional<qint64> lastAutoSyncTime(const CloudService &cloud)
{
    bool ok = false;
    const qint64 t = cloud.store().setting(kLastAutoSyncAtKey).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return t;
}

void setAutoSyncWorkspace(const CloudService &cloud, const std::optional<QString> &workspaceUuid)
{
    const QString uuid = workspaceUuid.value_or(QString());
    cloud.store().setSetting(kCloudWorkspaceKey, uuid);
    cloud.store().setSetting(kCloudAutoSyncKey, uuid.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
}

void autoSyncIfEnabled(const CloudService &cloud, ApiCallback<std::optional<WorkspaceSync>> done)
{
    using Result = ApiResult<std::optional<WorkspaceSync>>;
    if (!isAutoSyncEnabled(cloud) || !cloud.isSignedIn() || !cloud.isEmailVerified())
        return reportLater(std::move(done), Result::ok(std::nullopt));
    AppStore *store = &cloud.store();
    syncWorkspaceBlob(cloud, chosenWorkspaceUuid(cloud), [store, done](ApiResult<WorkspaceSync> r) {
        done(attemptApi<std::optional<WorkspaceSync>>([&] {
            const WorkspaceSync outcome = r.get();
            store->setSetting(kLastAutoSyncAtKey, QString::number(nowMillis()));
            return std::optional<WorkspaceSync>(outcome);
        }));
    });
}

QString relativeTimeText(qint64 millis, qint64 nowMs)
{
    const qint64 elapsed = nowMs - millis;
    const qint64 minutes = elapsed / 60000;
    if (minutes < 1)
        return QStringLiteral("همین حالا");
    if (minutes < 60)
        return toPersianDigits(QString::number(minutes)) + QStringLiteral(" دقیقه پیش");
    const qint64 hours = elapsed / 3600000;
    if (hours >= 24)
        return formatJalaliLong(millis);
    return toPersianDigits(QString::number(hours)) + QStringLiteral(" ساعت پیش");
}

QString relativeTimeText(qint64 millis)
{
    return relativeTimeText(millis, nowMillis());
}

void listWorkspaces(const CloudService &cloud, ApiCallback<QList<QJsonObject>> done)
{
    cloud.apiGet(QStringLiteral("/workspaces"), [done](ApiResult<QJsonObject> r) {
        done(
            attemptApi<QList<QJsonObject>>([&] { return replyList(r.get(), QStringLiteral("workspaces")); }));
    });
}

void listInvites(const CloudService &cloud, ApiCallback<QList<QJsonObject>> done)
{
    cloud.apiGet(QStringLiteral("/invites"), [done](ApiResult<QJsonObject> r) {
        done(attemptApi<QList<QJsonObject>>([&] { return replyList(r.get(), QStringLiteral("invites")); }));
    });
}

void createWorkspace(const CloudService &cloud, const QString &name, ApiCallback<QString> done)
{
    cloud.apiPost(
        QStringLiteral("/workspaces"), {{QStringLiteral("name"), name.trimmed()}},
        [done](ApiResult<QJsonObject> r) {
            done(attemptApi<QString>([&] { return replyText(r.get().value(QStringLiteral("uuid"))); }));
        });
}

void createInvite(const CloudService &cloud, const QString &workspaceUuid, const QString &email,
                  ApiCallback<QString> done)
{
    QString path;
    try {
        path = apiPath({u"workspaces", workspaceUuid, u"invites"});
    } catch (...) {
        return reportLater(std::move(done), ApiResult<QString>::current());
    }
    cloud.apiPost(path, {{QStringLiteral("email"), normalizeEmail(email)}}, [done](ApiResult<QJsonObject> r) {
        done(attemptApi<QString>([&] { return replyText(r.get().value(QStringLiteral("invite_code"))); }));
    });
}

QString normalizeInviteCode(const QString &code)
{
    return normalizeDigits(code).trimmed().toUpper();
}

void acceptInvite(const CloudService &cloud, const QString &code, ApiCallback<JoinedWorkspace> done)
{
    cloud.apiPost(QStringLiteral("/invites/accept"), {{QStringLiteral("code"), normalizeInviteCode(code)}},
                  [done](ApiResult<QJsonObject> r) {
                      done(attemptApi<JoinedWorkspace>([&] {
                          const QJsonObject reply = r.get();
                          return JoinedWorkspace{replyText(reply.value(QStringLiteral("workspace_uuid"))),
                                                 replyText(reply.value(QStringLiteral("workspace_name")))};
                      }));
                  });
}

} // namespace ravelto::exchange
