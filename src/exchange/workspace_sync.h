#pragma once

// The chosen workspace's copy on the cloud service kept in step with the local
// data: syncWorkspaceBlob (fetch the copy and merge it, then upload the local
// document against the version it was based on, three uploads at most), the
// automatic sync's settings and autoSyncIfEnabled, and the workspace and invite
// requests of the cloud sync page.

#include "exchange/cloud_service.h"
#include "exchange/interchange.h"
#include "exchange/json_reader.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace ravelto::exchange {

inline const QString kCloudWorkspaceKey = QStringLiteral("cloud.workspace");
inline const QString kCloudAutoSyncKey = QStringLiteral("cloud.autoSync");
inline const QString kLastAutoSyncAtKey = QStringLiteral("cloud.lastAutoSyncAt");
inline const QString kLastAutoSyncErrorKey = QStringLiteral("cloud.lastAutoSyncError");

// Uploads in a row that may meet a conflict before the sync gives up.
constexpr int kMaxUploadAttempts = 3;

// What one sync came to.
struct WorkspaceSync {
    // The summed counts of every merge of the sync; all zero when nothing was merged.
    MergeResult merged;
    // The store's revision just before the export that was stored on the service.
    quint64 exportedRevision = 0;
};

// The service's copy of a workspace: its version and the document text it
// holds, `size` bytes at `from` in `bytes` (none when size is 0).
struct WorkspaceCopy {
    qint64 version = 0;
    QByteArray bytes;
    qsizetype from = 0;
    qsizetype size = 0;
    QByteArrayView document() const { return QByteArrayView(bytes.constData() + from, size); }
};

// The copy's GET reply taken as it arrives: the top-level "data" string found
// past the members before it, then unescaped piece by piece into a buffer of
// its own, so that no raw copy of the document is ever kept. What finish()
// gives is the reply with that string left empty (the members around it as
// they came); a reply of another shape, or one whose string cannot be read,
// is kept as it came from where the walk left it, and reads as such.
class WorkspaceCopySink final : public ReplySink {
public:
    void begin(qint64 announced) override;
    void take(QByteArrayView piece) override;
    QByteArray finish() override;

    // Whether the string left empty at `literal` (its opening quote's offset
    // in what finish() gave) was decoded whole; `after` is then the offset past it.
    bool decodedAt(qsizetype literal, qsizetype &after) const;
    QByteArray takeDecoded();

private:
    enum class State { looking, decoding, done, raw };
    // Past this much of the members before "data" the reply is kept as it came.
    static constexpr qsizetype kMaxLead = qsizetype(64) << 10;

    void look();
    void wait();
    void off();
    void decode(QByteArrayView piece, bool last);
    json::StringPart unescape(const char *&p, const char *end, bool last);
    void settle(json::StringPart part, QByteArrayView held, QByteArrayView rest);

    State m_state = State::looking;
    qint64 m_announced = 0;
    QByteArray m_frame;       // the reply but the string's inside
    qsizetype m_literal = -1; // the string's opening quote in m_frame
    QByteArray m_carry;       // an escape or character cut off by a piece's end
    QByteArray m_decoded;
};

// A GET reply read from its bytes: the document inside "data" unescaped in
// place into UTF-8 bytes, with no tree, no UTF-16 text and no second buffer;
// or, when `sink` took the reply as it came, the document it decoded. A reply
// the walk does not take (not an object, or nested deeper than it goes) is
// read as any reply is; one whose "data" string does not read (a stray
// control character, a broken escape, no closing quote) holds no copy; bytes
// that are not UTF-8 fail as decodeReply does.
WorkspaceCopy readWorkspaceCopy(QByteArray reply, WorkspaceCopySink *sink = nullptr);

// GET the copy, merge it when it holds data, then POST the fresh export with
// {"base_version", "data"}; a 409 hands over the service's version and data
// (merged when not empty) for the next upload. After three conflicts: an
// ApiException of status 409 and code "version_conflict". A copy the merge
// refuses fails with the merge's FormatError; what earlier merges wrote stays.
void syncWorkspaceBlob(const CloudService &cloud, const QString &workspaceUuid,
                       ApiCallback<WorkspaceSync> done);

// A sync by hand: syncWorkspaceBlob, and when the workspace is the one chosen
// for automatic sync, its outcome is recorded as an automatic run's is, so
// that the home's status tile tells the latest outcome of that workspace's
// syncs: a success writes "cloud.lastAutoSyncAt" and clears
// "cloud.lastAutoSyncError"; a failure stores its sentence (workspaceSyncFailureText).
void syncWorkspaceByHand(const CloudService &cloud, const QString &workspaceUuid,
                         ApiCallback<WorkspaceSync> done);

// The sentence stored for a failed sync: apiErrorMessage of a cloud failure,
// else kUnexpectedSyncFailure.
inline const QString kUnexpectedSyncFailure = QStringLiteral("خطای غیرمنتظره");
QString workspaceSyncFailureText(std::exception_ptr failure);

// ---- automatic sync ----
// A workspace is chosen and "cloud.autoSync" is not exactly "0".
bool isAutoSyncEnabled(const CloudService &cloud);
QString chosenWorkspaceUuid(const CloudService &cloud);
// "cloud.lastAutoSyncAt" as an integer; none when absent or not an integer.
std::optional<qint64> lastAutoSyncTime(const CloudService &cloud);
// "cloud.workspace" = the uuid (empty for none), then "cloud.autoSync" = "1" or "0".
void setAutoSyncWorkspace(const CloudService &cloud, const std::optional<QString> &workspaceUuid);
// None without doing anything unless auto-sync is enabled, someone is signed in
// and the address is verified; else syncs the chosen workspace and then writes
// "cloud.lastAutoSyncAt".
void autoSyncIfEnabled(const CloudService &cloud, ApiCallback<std::optional<WorkspaceSync>> done);

// How long ago the time was, in Persian: "همین حالا", "<n> دقیقه پیش",
// "<n> ساعت پیش", or the long Jalali date from 24 hours on.
QString relativeTimeText(qint64 millis, qint64 nowMs);
QString relativeTimeText(qint64 millis);

// ---- workspaces and invites ----
void listWorkspaces(const CloudService &cloud, ApiCallback<QList<QJsonObject>> done);
void listInvites(const CloudService &cloud, ApiCallback<QList<QJsonObject>> done);
// Sends the trimmed name; gives the new workspace's uuid ("" when the reply has none).
void createWorkspace(const CloudService &cloud, const QString &name, ApiCallback<QString> done);
// Sends the normalised e-mail; gives the invite code ("" when the reply has none).
void createInvite(const CloudService &cloud, const QString &workspaceUuid, const QString &email,
                  ApiCallback<QString> done);
struct JoinedWorkspace {
    QString uuid;
    QString name;
};
// Sends the code with its digits made ASCII, trimmed and upper-cased.
void acceptInvite(const CloudService &cloud, const QString &code, ApiCallback<JoinedWorkspace> done);
// The code as acceptInvite sends it.
QString normalizeInviteCode(const QString &code);

} // namespace ravelto::exchange
