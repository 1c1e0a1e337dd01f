#include "exchange/workspace_sync.h"

#include "core/clock.h"
#include "core/format.h"
#include "core/store.h"
#include "exchange/json_reader.h"

#include <cmath>
#include <memory>
#include <utility>

namespace ravelto::exchange {

namespace {

// "version" of a copy or a conflict reply: absent or null is 0, a fraction is cut off.
qint64 versionOf(double d)
{
    d = std::trunc(d);
    return std::isfinite(d) && std::abs(d) < 9.0e15 ? qint64(d) : 0;
}

qint64 versionOf(const QJsonValue &value)
{
    if (value.isDouble())
        return versionOf(value.toDouble());
    if (value.isString())
        return value.toString().trimmed().toLongLong();
    return 0;
}

qint64 versionOf(const json::Value &value)
{
    if (value.kind == json::Kind::Number)
        return value.isInteger ? value.integer : versionOf(value.real);
    if (value.kind == json::Kind::String)
        return QByteArray::fromRawData(value.text.data(), qsizetype(value.text.size()))
            .trimmed()
            .toLongLong();
    return 0;
}

// The service's copy of a workspace: its version and the document text it
// holds, `size` bytes at `from` in `bytes` (none when size is 0).
struct ServerCopy {
    qint64 version = 0;
    QByteArray bytes;
    qsizetype from = 0;
    qsizetype size = 0;
    QByteArrayView document() const { return QByteArrayView(bytes.constData() + from, size); }
};

ServerCopy copyOf(const QJsonObject &reply)
{
    ServerCopy copy;
    copy.version = versionOf(reply.value(QStringLiteral("version")));
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (data.isString()) {
        copy.bytes = data.toString().toUtf8();
        copy.size = copy.bytes.size();
    }
    return copy;
}

// A GET reply read from its bytes: the document inside "data" is unescaped in
// place into UTF-8 bytes, with no tree, no UTF-16 text and no second buffer.
// A reply this walk does not take (not an object, or nested deeper than the
// walk goes) is read as any reply is.
ServerCopy copyOf(QByteArray reply)
{
    ServerCopy copy;
    char *const begin = reply.data();
    const char *e = begin + reply.size();
    std::string scratch;
    const char *end = json::walkObject(
        json::skipWhiteSpace(begin, e), e, [&](std::string_view key, const char *value) -> const char * {
            if (key == "data") {
                copy.size = 0;
                if (*value == '"') {
                    char *out = const_cast<char *>(value);
                    const char *after = json::decodeString(value, e, out);
                    copy.from = value - begin;
                    copy.size = out - value;
                    return after;
                }
            }
            const char *after = json::skipValue(value, e);
            if (after && key == "version")
                copy.version = versionOf(json::readValue(json::Span{value, after}, scratch));
            return after;
        });
    if (!end || json::skipWhiteSpace(end, e) != e)
        return copyOf(decodeReply(reply));
    copy.bytes = std::move(reply);
    return copy;
}

// {"base_version": version, "data": "<document>"}: the document written
// straight into the string, as the bulk of the body it is.
QByteArray uploadBody(qint64 version, const AppStore &store)
{
    return exportBackupDocumentInString(
        store, QByteArray("{\"base_version\":" + QByteArray::number(version) + ",\"data\":\""), "\"}");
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

    // The copy's version is the one the next upload is based on; its document,
    // when it has one, is merged.
    void take(const ServerCopy &copy)
    {
        version = copy.version;
        if (copy.size > 0)
            outcome.merged += mergeBackupDocument(cloud.store(), copy.document());
    }

    void start()
    {
        auto self = shared_from_this();
        cloud.apiGetBytes(path, [self](ApiResult<QByteArray> r) {
            ApiResult<Nothing> step = attemptApi<Nothing>([&] {
                self->take(copyOf(r.take()));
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
            body = uploadBody(version, cloud.store());
        } catch (...) {
            return done(ApiResult<WorkspaceSync>::current());
        }
        ++uploads;
        cloud.apiPostJson(path, std::move(body), [self](ApiResult<Nothing> r) {
            if (r.succeeded())
                return self->done(ApiResult<WorkspaceSync>::ok(self->outcome));
            ApiResult<Nothing> again = attemptApi<Nothing>([&] {
                try {
                    r.get();
                } catch (const ApiException &conflict) {
                    if (conflict.status() != 409)
                        throw;
                    self->take(copyOf(conflict.body()));
                    if (self->uploads >= kMaxUploadAttempts)
                        throw ApiException(409, QStringLiteral("version_conflict"));
                }
                return Nothing{};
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
