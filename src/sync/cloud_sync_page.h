#pragma once

// The workspaces of the cloud account: the list with the invites that wait for
// the user, a new workspace, an invite of another user (owner only), joining
// with an invite code, a sync by hand and the choice of the workspace that syncs
// by itself. One action at a time; every button and switch is disabled meanwhile.

#include "kit/page.h"
#include "kit/switch_row.h"

#include <QJsonObject>
#include <QList>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace ravelto::ui {

class CloudActionRunner;
class SwitchButton;
class TextLabel;

class CloudSyncPage : public Page {
    Q_OBJECT
public:
    explicit CloudSyncPage(AppStore &store, QWidget *parent = nullptr);

    bool isBusy() const;
    // The workspace a sync by hand runs for (empty while none runs).
    QString syncingWorkspace() const { return m_syncing; }
    const std::optional<QList<QJsonObject>> &workspaces() const { return m_workspaces; }
    const QList<QJsonObject> &invites() const { return m_invites; }
    // The buttons and switches an action disables.
    QList<QWidget *> actionControls() const;

    void reloadWorkspaces(std::function<void()> then = {});
    void promptNewWorkspace();
    void promptInviteMember(const QString &uuid);
    void promptInviteCode();
    void syncWorkspaceNow(const QString &uuid);
    void setAutoSync(const QString &uuid, bool on);

protected:
    void refresh() override;

private:
    void rebuildLists();
    // The sync button of the workspace that syncs now shows the progress ring and
    // "در حال همگام‌سازی…"; the others their label.
    void showSyncProgress();
    QWidget *workspaceCard(const QJsonObject &workspace);
    QWidget *inviteCard(const QJsonObject &invite);
    // Opens a one-field dialog; onText gets the trimmed text when it is not empty.
    void promptText(const QString &title, const QString &message, const QString &label,
                    const QString &initial, const QString &confirm, bool leftToRight,
                    std::function<void(const QString &)> onText);

    CloudActionRunner *m_runner;
    std::optional<QList<QJsonObject>> m_workspaces;
    QList<QJsonObject> m_invites;
    QWidget *m_notice;
    QVBoxLayout *m_invitesBox;
    QVBoxLayout *m_workspacesBox;
    QPushButton *m_newButton;
    QPushButton *m_codeButton;
    QList<QPointer<QWidget>> m_listControls;
    QString m_shownState; // what the lists were last built from
    QString m_syncing;    // the workspace a sync by hand runs for, while it runs
};

} // namespace ravelto::ui
