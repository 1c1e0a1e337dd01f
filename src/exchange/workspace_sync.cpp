#include "exchange/workspace_sync.h"

#include "core/clock.h"
#include "core/format.h"
#include "core/store.h"
#include "exchange/json_reader.h"

#include <QThreadPool>
#include <cmath>
#include <memory>
#include <utility>

namespace ravelto::exchange {

namespace {

// Lets go of a large buffer on a pool thread: giving tens of megabytes back
// takes milliseconds that the sync need not wait for.
void dropLater(QByteArray bytes)
{
    if (bytes.size() < (qsizetype(1) << 20))
        return;
    QThreadPool::globalInstance()->start([bytes = std::move(bytes)]() mutable { bytes = QByteArray(); });
}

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

// The document of a copy decoded while the reply arrives (the UI thread waits
// for it anyway), into a buffer beside the reply: the top-level "data" string
// found past the members before it, then unescaped piece by piece as its
// bytes come. The reply itself stays as it came, so copyOf can always read it again.
class StreamedData {
public:
    // Takes what is new in the body so far.
    void see(QByteArrayView body, qint64 announced)
    {
        m_announced = announced;
        advance(body, false);
    }

    // After the last byte: the rest of the string. Whether the top-level string
    // at `literal` (its opening quote's offset) has been decoded whole; its
    // decoded bytes are then in decoded() and `after` is the offset past it.
    bool decodedAt(QByteArrayView body, qsizetype literal, qsizetype &after)
    {
        advance(body, true);
        if (m_state != State::done || literal != m_literal)
            return false;
        after = m_in;
        return true;
    }
    QByteArray takeDecoded() { return std::move(m_decoded); }

private:
    enum class State { looking, decoding, done, off };

    // The members before "data" are not decoded, only stepped over; past this
    // much of them the reply is left to copyOf.
    static constexpr qsizetype kMaxLead = qsizetype(64) << 10;

    void advance(QByteArrayView body, bool last)
    {
        if (m_state == State::looking)
            look(body);
        if (m_state != State::decoding)
            return;
        const char *p = body.constData() + m_in;
        const char *const e = body.constData() + body.size();
        // Decoding never lengthens the text.
        if (m_decoded.capacity() - m_decoded.size() < e - p)
            m_decoded.reserve(
                std::max<qsizetype>(m_decoded.size() + (e - p), qsizetype(m_announced) - m_literal));
        const qsizetype had = m_decoded.size();
        m_decoded.resize(had + (e - p));
        char *const begin = m_decoded.data() + had;
        char *out = begin;
        const json::StringPart part = json::decodeStringPart(p, e, out, last);
        m_decoded.resize(had + (out - begin));
        m_in = p - body.constData();
        if (part == json::StringPart::done)
            m_state = State::done;
        else if (part == json::StringPart::invalid || last)
            m_state = State::off;
    }

    // Steps over the members before a top-level "data" string, as far as the
    // bytes so far reach; a member that is not whole yet is looked at again.
    void look(QByteArrayView body)
    {
        const char *const begin = body.constData();
        const char *const e = begin + body.size();
        const char *p = json::skipWhiteSpace(begin, e);
        if (p == e)
            return;
        if (*p != '{')
            return off();
        p = json::skipWhiteSpace(p + 1, e);
        std::string key;
        while (p < e) {
            if (*p != '"')
                return off();
            const char *keyEnd = json::skipValue(p, e);
            if (!keyEnd)
                return wait(body);
            key.resize(size_t(keyEnd - p));
            char *out = key.data();
            if (!json::decodeString(p, keyEnd, out))
                return off();
            key.resize(size_t(out - key.data()));
            p = json::skipWhiteSpace(keyEnd, e);
            if (p == e)
                return wait(body);
            if (*p != ':')
                return off();
            p = json::skipWhiteSpace(p + 1, e);
            if (p == e)
                return wait(body);
            if (key == "data" && *p == '"') {
                m_literal = p - begin;
                m_in = m_literal + 1;
                m_state = State::decoding;
                return;
            }
            // A value that reaches the end of the bytes so far may go on.
            const char *after = json::skipValue(p, e);
            if (!after || after == e)
                return wait(body);
            p = json::skipWhiteSpace(after, e);
            if (p == e)
                return wait(body);
            if (*p != ',')
                return off();
            p = json::skipWhiteSpace(p + 1, e);
        }
        wait(body);
    }

    void wait(QByteArrayView body)
    {
        if (body.size() > kMaxLead)
            off();
    }
    void off() { m_state = State::off; }

    State m_state = State::looking;
    qsizetype m_literal = -1; // the opening quote of the string
    qsizetype m_in = 0;       // where decoding goes on (past the closing quote once done)
    qint64 m_announced = 0;
    QByteArray m_decoded;
};

// A GET reply read from its bytes: the document inside "data" is unescaped in
// place into UTF-8 bytes, with no tree, no UTF-16 text and no second buffer;
// or taken as `streamed` decoded it while the reply came. A reply this walk
// does not take (not an object, or nested deeper than the walk goes) is read
// as any reply is.
ServerCopy copyOf(QByteArray reply, StreamedData *streamed = nullptr)
{
    ServerCopy copy;
    char *const begin = reply.data();
    const char *e = begin + reply.size();
    std::string scratch;
    bool tookStreamed = false;
    const char *end = json::walkObject(
        json::skipWhiteSpace(begin, e), e, [&](std::string_view key, const char *value) -> const char * {
            if (key == "data") {
                copy.size = 0;
                tookStreamed = false;
                qsizetype after = 0;
                if (streamed && streamed->decodedAt(reply, value - begin, after)) {
                    tookStreamed = true;
                    return begin + after;
                }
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
    if (tookStreamed) {
        dropLater(std::move(reply));
        copy.bytes = streamed->takeDecoded();
        copy.from = 0;
        copy.size = copy.bytes.size();
        return copy;
    }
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
        auto streamed = std::make_shared<StreamedData>();
        cloud.apiGetBytes(
            path,
            [self, streamed](ApiResult<QByteArray> r) {
                ApiResult<Nothing> step = attemptApi<Nothing>([&] {
                    ServerCopy copy = copyOf(r.take(), streamed.get());
                    self->take(copy);
                    dropLater(std::move(copy.bytes));
                    return Nothing{};
                });
                if (!step.succeeded())
                    return self->done(ApiResult<WorkspaceSync>::failed(step.error()));
                self->upload();
            },
            [streamed](QByteArrayView body, qint64 announced) { streamed->see(body, announced); });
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
