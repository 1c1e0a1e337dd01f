#pragma once

#include "app/auto_sync.h"
#include "kit/resume_tracker.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class StoreListener;

// The component between the application frame and the home screen: shows the home
// until a forced update replaces it, follows the application's lifecycle, and
// schedules the automatic cloud sync after store notifications.
class AppGate : public QWidget {
    Q_OBJECT
public:
    AppGate(AppStore &store, QWidget *home, std::unique_ptr<AutoSyncClient> client = {},
            std::unique_ptr<OneShotTimer> timer = {}, QWidget *parent = nullptr);
    ~AppGate() override;

    QWidget *home() const { return m_home; }
    AppStore &store() const { return m_store; }

    // What runs once, in the turn after the gate's first frame: the application
    // installs the update check here (tests leave it unset, so no gate of theirs
    // asks the network).
    using StartCheck = std::function<void(AppGate &gate)>;
    static void setStartCheck(StartCheck check);
    AutoSyncScheduler &autoSync() { return *m_scheduler; }

    // Puts the forced-update gate in the home's place for good; from then on no
    // automatic sync is scheduled. The frame and its shortcuts stay.
    void showForcedUpdate(QWidget *gate);
    bool forcedUpdateShown() const { return m_forcedGate != nullptr; }

    // Feeds a lifecycle change as the application reports it (tests call it directly).
    void applicationStateChanged(Qt::ApplicationState state);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void built();

    AppStore &m_store;
    QPointer<QWidget> m_home;
    QPointer<QWidget> m_forcedGate;
    std::unique_ptr<AutoSyncClient> m_client;
    AutoSyncScheduler *m_scheduler = nullptr;
    StoreListener *m_listener = nullptr;
    ResumeTracker m_resume;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace ravelto::ui
