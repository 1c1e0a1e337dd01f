#pragma once

// Where the cloud screens are opened from: the settings screen's account, cloud
// sync and support entries, and the automatic sync's status icon in the home
// screen's header.

#include <QList>
#include <QToolButton>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// The account screen: SignInPage while nobody is signed in (it gives its place
// to AccountPage once a session is stored), AccountPage otherwise.
void openAccount(AppStore &store);

// The three rows of the settings' account section, without a parent yet:
// "حساب کاربری", "همگام‌سازی ابری" and "پشتیبانی و تیکت".
QList<QWidget *> makeCloudEntryRows(AppStore &store);

// Hidden while automatic sync is off or nobody is signed in; a green cloud with a tick after a good
// run, an amber crossed-out cloud after a failed one, the last time or the
// error as its tooltip. A press opens the cloud sync page.
class AutoSyncStatusTile : public QToolButton {
    Q_OBJECT
public:
    explicit AutoSyncStatusTile(AppStore &store, QWidget *parent = nullptr);
    bool isOk() const { return m_ok; }
    void refresh();

private:
    void applyIcon();
    AppStore &m_store;
    bool m_ok = true;
};

} // namespace ravelto::ui
