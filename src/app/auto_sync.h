#pragma once

#include "exchange/workspace_sync.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// The counts of one merge.
struct SyncCounts {
    int added = 0;
    int updated = 0;
    int deleted = 0;
    int unchanged = 0;
    int changed() const { return added + updated + deleted; }
};

// What one automatic sync came to.
struct AutoSyncOutcome {
    // The summed counts of the sync's merges; none when it skipped (not signed in,
    // address not verified, no workspace).
    std::optional<SyncCounts> result;
    // The store's revision just before the export that was uploaded, so an edit made
    // while the upload ran is sent by the next run.
    std::optional<quint64> exportedRevision;
    bool failed = false;
    // The Persian explanation of a failed cloud request; empty for any other failure.
    QString errorMessage;
};

// What the application shell needs of the cloud client to schedule automatic syncs.
class AutoSyncClient {
public:
    virtual ~AutoSyncClient() = default;
    // A workspace is chosen and "cloud.autoSync" is not "0". Only reads, never fails.
    virtual bool isAutoSyncEnabled() const = 0;
    // Syncs the chosen workspace when enabled and signed in; done runs exactly once,
    // later, on the UI thread.
    virtual void autoSyncIfEnabled(std::function<void(const AutoSyncOutcome &)> done) = 0;
};

// The application's client: the cloud service's automatic sync of the chosen
// workspace (exchange/workspace_sync.h) over the store.
std::unique_ptr<AutoSyncClient> createAutoSyncClient(AppStore &store);

// The one restartable one-shot timer of the automatic sync; tests drive a manual one.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    // Cancels a pending shot and arms a new one.
    virtual void start(int ms, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

class QtOneShotTimer : public OneShotTimer {
public:
    QtOneShotTimer();
    ~QtOneShotTimer() override;
    void start(int ms, std::function<void()> fire) override;
    void cancel() override;
    bool isPending() const override;
    const QTimer &timer() const { return *m_timer; }

private:
    std::unique_ptr<QTimer> m_timer;
    std::function<void()> m_fire;
};

using exchange::kLastAutoSyncErrorKey;
constexpr int kAutoSyncDelayMs = 20000;
constexpr int kAutoSyncResumeDelayMs = 2000;
constexpr qint64 kAutoSyncFailureWaitMs = 300000;

// The scheduling of automatic syncs, the state of the gate around the home screen:
// a run 20 seconds after the last qualifying store notification, 2 seconds after a
// resume, none for five minutes after a failure, one at a time.
class AutoSyncScheduler : public QObject {
    Q_OBJECT
public:
    AutoSyncScheduler(AppStore &store, AutoSyncClient &client, std::unique_ptr<OneShotTimer> timer = {},
                      QObject *parent = nullptr);
    ~AutoSyncScheduler() override;

    // After each build of the gate (each coalesced store notification).
    void onBuilt();
    // The application came back to the foreground.
    void onResumed();
    // Cancels a pending run and arms the timer: 2 s when immediate, else 20 s.
    void scheduleAutoSync(bool immediate);
    // The timer's work: one sync when the gate is active, none runs and it is enabled.
    void runAutoSync();
    // The gate went away or gave its place to the forced-update gate: nothing runs any more.
    void stop();

    bool isActive() const { return m_active; }
    bool autoSyncRunning() const { return m_autoSyncRunning; }
    qint64 lastSyncedRevision() const { return m_lastSyncedRevision; }
    qint64 autoSyncBlockedUntil() const { return m_autoSyncBlockedUntil; }
    const OneShotTimer &autoSyncTimer() const { return *m_autoSyncTimer; }

private:
    void finish(const AutoSyncOutcome &outcome);

    AppStore &m_store;
    AutoSyncClient &m_client;
    std::unique_ptr<OneShotTimer> m_autoSyncTimer;
    bool m_active = true;
    bool m_autoSyncRunning = false;
    qint64 m_lastSyncedRevision = -1;
    qint64 m_autoSyncBlockedUntil = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ravelto::ui
