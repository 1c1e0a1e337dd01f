#include "exchange/workspace_sync.h"

#include "core/clock.h"
#include "core/format.h"
#include "core/handoff.h"
#include "core/large_pages.h"
#include "core/store.h"
#include "exchange/json_reader.h"
#include "exchange/merge_job.h"

#include <QCoreApplication>
#include <QVarLengthArray>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace ravelto::exchange {

using json::StringPart;

namespace {

// Lets go of a large buffer on a pool thread: giving tens of megabytes back
// takes milliseconds that the sync need not wait for.
void dropLater(QByteArray bytes)
{
    if (bytes.size() < (qsizetype(1) << 20))
        return;
    runOnPool([bytes = std::move(bytes)]() mutable { bytes = QByteArray(); });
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

// "version" and "data" of a reply as a tree (one the byte walk does not take).
WorkspaceCopy copyOf(const QJsonObject &reply)
{
    WorkspaceCopy copy;
    copy.version = versionOf(reply.value(QStringLiteral("version")));
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (data.isString()) {
        copy.bytes = data.toString().toUtf8();
        copy.size = copy.bytes.size();
    }
    return copy;
}

} // namespace

void WorkspaceCopySink::begin(qint64 announced)
{
    m_announced = announced;
}

void WorkspaceCopySink::take(QByteArrayView piece)
{
    switch (m_state) {
    case State::looking: {
        m_frame.append(piece);
        look();
        if (m_state != State::decoding)
            return;
        // What came past the opening quote is the document's.
        const QByteArray rest = m_frame.sliced(m_literal + 1);
        m_frame.truncate(m_literal + 1);
        decode(rest, false);
        return;
    }
    case State::decoding:
        decode(piece, false);
        return;
    case State::done:
    case State::raw:
        m_frame.append(piece);
        return;
    }
}

QByteArray WorkspaceCopySink::finish()
{
    if (m_state == State::decoding) {
        decode({}, true);
        // The body ended inside the string.
        if (m_state == State::decoding)
            m_state = State::raw;
    }
    if (m_state != State::done)
        m_decoded = QByteArray();
    return std::exchange(m_frame, QByteArray());
}

bool WorkspaceCopySink::decodedAt(qsizetype literal, qsizetype &after) const
{
    if (m_state != State::done || literal != m_literal)
        return false;
    after = m_literal + 2;
    return true;
}

QByteArray WorkspaceCopySink::takeDecoded()
{
    return std::exchange(m_decoded, QByteArray());
}

// Unescapes what is new; the few bytes of an escape or a character cut off at
// the piece's end wait for the next piece. At the closing quote the frame takes
// it and whatever follows; at a byte that cannot stand in a string the frame
// takes the rest as it came (the reply then reads as the invalid text it is).
void WorkspaceCopySink::decode(QByteArrayView piece, bool last)
{
    const char *p = piece.constData();
    const char *const e = p + piece.size();
    if (!m_carry.isEmpty()) {
        // Enough of the piece to finish what waited: no escape is longer than twelve bytes.
        const qsizetype lent = std::min<qsizetype>(e - p, 16);
        const qsizetype had = m_carry.size();
        m_carry.append(p, lent);
        const char *c = m_carry.constData();
        const StringPart part = unescape(c, c + m_carry.size(), last && lent == e - p);
        const qsizetype used = c - m_carry.constData();
        if (part != StringPart::more) {
            const QByteArray held = m_carry.sliced(used);
            m_carry.clear();
            return settle(part, held, QByteArrayView(p + lent, e - p - lent));
        }
        if (used < had) {
            // A piece of a few bytes: all of it waits with the rest.
            m_carry.remove(0, used);
            return;
        }
        m_carry.clear();
        p += used - had;
    }
    const char *q = p;
    const StringPart part = unescape(q, e, last);
    if (part == StringPart::more)
        m_carry = QByteArray(q, e - q);
    else
        settle(part, {}, QByteArrayView(q, e - q));
}

json::StringPart WorkspaceCopySink::unescape(const char *&p, const char *e, bool last)
{
    // Unescaping never lengthens the text.
    if (m_decoded.capacity() - m_decoded.size() < e - p) {
        m_decoded.reserve(
            std::max<qsizetype>(m_decoded.size() + (e - p), qsizetype(m_announced) - m_literal));
        adviseLargePages(m_decoded);
    }
    const qsizetype had = m_decoded.size();
    m_decoded.resize(had + (e - p));
    char *const begin = m_decoded.data() + had;
    char *out = begin;
    const StringPart part = json::decodeStringPart(p, e, out, last);
    m_decoded.resize(had + (out - begin));
    return part;
}

// The string ended (done) or met a byte it cannot hold (invalid): `held` and
// then `rest` are what follows, as they came.
void WorkspaceCopySink::settle(json::StringPart part, QByteArrayView held, QByteArrayView rest)
{
    if (part == StringPart::done) {
        m_state = State::done;
        m_frame.append('"');
    } else {
        m_state = State::raw;
    }
    m_frame.append(held);
    m_frame.append(rest);
}

// Steps over the members before a top-level "data" string, as far as the
// bytes so far reach; a member that is not whole yet is looked at again.
void WorkspaceCopySink::look()
{
    const char *const begin = m_frame.constData();
    const char *const e = begin + m_frame.size();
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
            return wait();
        key.resize(size_t(keyEnd - p));
        char *out = key.data();
        if (!json::decodeString(p, keyEnd, out))
            return off();
        key.resize(size_t(out - key.data()));
        p = json::skipWhiteSpace(keyEnd, e);
        if (p == e)
            return wait();
        if (*p != ':')
            return off();
        p = json::skipWhiteSpace(p + 1, e);
        if (p == e)
            return wait();
        if (key == "data" && *p == '"') {
            m_literal = p - begin;
            m_state = State::decoding;
            return;
        }
        // A value that reaches the end of the bytes so far may go on.
        const char *after = json::skipValue(p, e);
        if (!after || after == e)
            return wait();
        p = json::skipWhiteSpace(after, e);
        if (p == e)
            return wait();
        if (*p != ',')
            return off();
        p = json::skipWhiteSpace(p + 1, e);
    }
    wait();
}

void WorkspaceCopySink::wait()
{
    if (m_frame.size() > kMaxLead)
        off();
}

void WorkspaceCopySink::off()
{
    // All of the reply is kept as it comes from here on.
    m_state = State::raw;
    m_frame.reserve(qsizetype(m_announced));
}

WorkspaceCopy readWorkspaceCopy(QByteArray reply, WorkspaceCopySink *sink)
{
    WorkspaceCopy copy;
    char *const begin = reply.data();
    const char *e = begin + reply.size();
    std::string scratch;
    bool tookStreamed = false;
    // The strings unescaped so far (in place, or by the sink as they came),
    // each from its opening quote to where the unescaping stopped: those bytes
    // no longer stand as they came.
    QVarLengthArray<std::pair<const char *, const char *>, 2> unescaped;
    const char *end = json::walkObject(
        json::skipWhiteSpace(begin, e), e, [&](std::string_view key, const char *value) -> const char * {
            if (key == "data") {
                copy.size = 0;
                tookStreamed = false;
                qsizetype after = 0;
                if (sink && sink->decodedAt(value - begin, after)) {
                    tookStreamed = true;
                    unescaped.append({value, begin + after});
                    return begin + after;
                }
                if (*value == '"') {
                    char *out = const_cast<char *>(value);
                    const char *p = value + 1;
                    const StringPart part = json::decodeStringPart(p, e, out, true);
                    unescaped.append({value, p});
                    if (part != StringPart::done)
                        return nullptr;
                    copy.from = value - begin;
                    copy.size = out - value;
                    return p;
                }
            }
            const char *after = json::skipValue(value, e);
            if (after && key == "version")
                copy.version = versionOf(json::readValue(json::Span{value, after}, scratch));
            return after;
        });
    if (!end || json::skipWhiteSpace(end, e) != e) {
        if (unescaped.isEmpty())
            return copyOf(decodeReply(reply));
        // Not the JSON it should be, and partly unescaped already: no copy. The
        // bytes that stand as they came tell whether it was UTF-8 at all (the
        // unescaping checked its own).
        QByteArray untouched;
        const char *from = begin;
        for (const auto &[quote, stop] : unescaped) {
            untouched.append(from, quote - from);
            from = stop;
        }
        untouched.append(from, e - from);
        decodeReply(untouched);
        return WorkspaceCopy();
    }
    if (tookStreamed) {
        copy.bytes = sink->takeDecoded();
        copy.from = 0;
        copy.size = copy.bytes.size();
        return copy;
    }
    copy.bytes = std::move(reply);
    return copy;
}

namespace {

// The upload's body of a sync, written from the lists as they stood when the
// sync began, while the copy comes and is merged. Room is left before the
// document for the version the upload is based on, which the copy tells.
struct EarlyUpload {
    static constexpr qsizetype kRoom = 48; // {"base_version":<up to 19 digits>,"data":"
    quint64 revision = 0;
    bool written = false;
    bool abandoned = false; // the sync sends another, or ended
    QByteArray body;
    QString error;
    std::function<void()> then; // once written

    void abandon()
    {
        abandoned = true;
        then = nullptr;
        dropLater(std::exchange(body, QByteArray()));
    }
};

// The body of the first upload of every sync: the document inside the string of
// "data", after the version it is based on.
QByteArray framedUpload(QByteArray body, qint64 version)
{
    const QByteArray head = "{\"base_version\":" + QByteArray::number(version) + ",\"data\":\"";
    const qsizetype from = EarlyUpload::kRoom - head.size();
    std::memcpy(body.data() + from, head.constData(), size_t(head.size()));
    return body.remove(0, from); // the start moves on: nothing is copied
}

// One sync in flight: the version it is based on, the counts so far, the uploads made.
struct SyncRun : std::enable_shared_from_this<SyncRun> {
    CloudService cloud;
    QString path;
    ApiCallback<WorkspaceSync> done;
    qint64 version = 0;
    WorkspaceSync outcome;
    int uploads = 0;
    // The first upload, written beside the download and the merge. It is what
    // is sent when the merges wrote nothing and nothing was saved meanwhile
    // (the usual sync: the copy is what this device sent last), so the sync
    // does not wait for the document to be written a second time.
    std::shared_ptr<EarlyUpload> early;
    bool mergesWroteNothing = true;

    SyncRun(const CloudService &c, QString p, ApiCallback<WorkspaceSync> d)
        : cloud(c), path(std::move(p)), done(std::move(d))
    {
    }
    ~SyncRun()
    {
        if (early)
            early->abandon();
    }

    // The copy's version is the one the next upload is based on; its document,
    // when it has one, is merged on a worker (MergeJob), and `then` follows,
    // with the failure when the merge failed.
    void take(WorkspaceCopy copy, std::function<void(std::exception_ptr)> then)
    {
        version = copy.version;
        if (copy.size <= 0) {
            dropLater(std::move(copy.bytes));
            return then(nullptr);
        }
        MergeJob *job = nullptr;
        const quint64 before = cloud.store().revision();
        try {
            const qsizetype from = copy.from;
            const qsizetype size = copy.size;
            job = MergeJob::start(cloud.store(), [bytes = std::move(copy.bytes), from, size]() mutable {
                return IncomingDocument::of(std::move(bytes), from, size);
            });
        } catch (...) {
            return then(std::current_exception());
        }
        // The merge's start counts as a write (the revision moves on) though it
        // has changed nothing yet: the first upload, when nothing was saved
        // before it, still holds unless the merge writes (which mergesWroteNothing tells).
        if (early && early->revision == before)
            early->revision = cloud.store().revision();
        auto self = shared_from_this();
        QObject::connect(job, &MergeJob::finished, job, [self, then, job](const MergeResult &r) {
            // Why rows did not win is told of the copy merged last, the one the
            // upload answers: a row older here in two copies is one row.
            MergeResult &merged = self->outcome.merged;
            merged += r;
            merged.older = r.older;
            merged.deletedHere = r.deletedHere;
            merged.skipped = r.skipped;
            self->mergesWroteNothing = self->mergesWroteNothing && job->wroteNothing();
            then(nullptr);
        });
        QObject::connect(job, &MergeJob::failed, job, [then](const QString &message, bool formatError) {
            then(formatError ? std::make_exception_ptr(FormatError())
                             : std::make_exception_ptr(Error(message)));
        });
    }

    void start()
    {
        auto self = shared_from_this();
        writeEarly();
        auto sink = std::make_shared<WorkspaceCopySink>();
        cloud.apiGetBytes(
            path,
            [self, sink](ApiResult<QByteArray> r) {
                WorkspaceCopy copy;
                ApiResult<Nothing> step = attemptApi<Nothing>([&] {
                    copy = readWorkspaceCopy(r.take(), sink.get());
                    return Nothing{};
                });
                if (!step.succeeded())
                    return self->done(ApiResult<WorkspaceSync>::failed(step.error()));
                self->take(std::move(copy), [self](std::exception_ptr failure) {
                    if (failure)
                        return self->done(ApiResult<WorkspaceSync>::failed(failure));
                    self->upload();
                });
            },
            sink);
    }

    void writeEarly()
    {
        auto e = std::make_shared<EarlyUpload>();
        e->revision = cloud.store().revision();
        early = e;
        exportInBackground(
            cloud.store(), QCoreApplication::instance(),
            [e](QByteArray body, const QString &error) {
                e->written = true;
                e->error = error;
                if (e->abandoned)
                    return dropLater(std::move(body));
                e->body = std::move(body);
                if (e->then)
                    std::exchange(e->then, nullptr)();
            },
            InString{QByteArray(EarlyUpload::kRoom, ' '), "\"}"});
    }

    void upload()
    {
        auto self = shared_from_this();
        const std::shared_ptr<EarlyUpload> e = std::exchange(early, nullptr);
        if (e && mergesWroteNothing && cloud.store().revision() == e->revision) {
            auto send = [self, e] {
                if (!e->error.isEmpty())
                    return self->done(
                        ApiResult<WorkspaceSync>::failed(std::make_exception_ptr(Error(e->error))));
                self->outcome.exportedRevision = e->revision;
                self->post(framedUpload(std::exchange(e->body, QByteArray()), self->version));
            };
            if (e->written)
                return send();
            e->then = send;
            return;
        }
        if (e)
            e->abandon();
        // Taken afresh, so it carries what the merges brought in, and written on
        // a worker while the window goes on.
        outcome.exportedRevision = cloud.store().revision();
        exportInBackground(
            cloud.store(), QCoreApplication::instance(),
            [self](QByteArray body, const QString &error) {
                if (!error.isEmpty())
                    return self->done(
                        ApiResult<WorkspaceSync>::failed(std::make_exception_ptr(Error(error))));
                self->post(std::move(body));
            },
            InString{QByteArray("{\"base_version\":" + QByteArray::number(version) + ",\"data\":\""), "\"}"});
    }

    void post(QByteArray body)
    {
        auto self = shared_from_this();
        ++uploads;
        cloud.apiPostJson(path, std::move(body), [self](ApiResult<Nothing> r) {
            if (r.succeeded())
                return self->done(ApiResult<WorkspaceSync>::ok(self->outcome));
            WorkspaceCopy copy;
            ApiResult<Nothing> again = attemptApi<Nothing>([&] {
                try {
                    r.get();
                } catch (const ApiException &conflict) {
                    if (conflict.status() != 409)
                        throw;
                    copy = copyOf(conflict.body());
                }
                return Nothing{};
            });
            if (!again.succeeded())
                return self->done(ApiResult<WorkspaceSync>::failed(again.error()));
            self->take(std::move(copy), [self](std::exception_ptr failure) {
                if (!failure && self->uploads >= kMaxUploadAttempts)
                    failure = std::make_exception_ptr(ApiException(409, QStringLiteral("version_conflict")));
                if (failure)
                    return self->done(ApiResult<WorkspaceSync>::failed(failure));
                self->upload();
            });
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

void syncWorkspaceByHand(const CloudService &cloud, const QString &workspaceUuid,
                         ApiCallback<WorkspaceSync> done)
{
    syncWorkspaceBlob(cloud, workspaceUuid, [cloud, workspaceUuid, done](ApiResult<WorkspaceSync> r) {
        if (!isAutoSyncEnabled(cloud) || chosenWorkspaceUuid(cloud) != workspaceUuid)
            return done(std::move(r));
        AppStore &store = cloud.store();
        if (!r.succeeded()) {
            try {
                store.setSetting(kLastAutoSyncErrorKey, workspaceSyncFailureText(r.error()));
            } catch (...) {
                // The sync's own failure is the one to tell.
            }
            return done(std::move(r));
        }
        done(attemptApi<WorkspaceSync>([&] {
            const WorkspaceSync outcome = r.get();
            store.setSetting(kLastAutoSyncAtKey, QString::number(nowMillis()));
            store.setSetting(kLastAutoSyncErrorKey, QString());
            return outcome;
        }));
    });
}

QString workspaceSyncFailureText(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return apiErrorMessage(e);
    } catch (...) {
    }
    return kUnexpectedSyncFailure;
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
