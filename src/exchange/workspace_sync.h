#pragma once

// The chosen workspace's copy on the cloud service kept in step with the local
// data: syncWorkspaceBlob (fetch the copy and merge it, then upload the local
// document against the version it was based on, three uploads at most), the
// automatic sync's settings and autoSyncIfEnabled, and the workspace and invite
// requests of the cloud sync page.

#include "exchange/cloud_service.h"
#include "exchange/interchange.h"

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

// GET the copy, merge it when it holds data, then POST the fresh export with
// {"base_version", "data"}; a 409 hands over the service's version and data
// (merged when not empty) for the next upload. After three conflicts: an
// ApiException of status 409 and code "version_conflict". A copy the merge
// refuses fails with the merge's FormatError; what earlier merges wrote stays.
void syncWorkspaceBlob(const CloudService &cloud, const QString &workspaceUuid,
                       ApiCallback<WorkspaceSync> done);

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
