/*
 * Schedules automatic syncs of the store and runs them one at a time. onBuilt and onResumed
 * restart a one-shot timer, run starts the client when it fires, and the client's answer ends in
 * finish, which records the synced revision or sets a waiting time after a failure.
 * createAutoSyncClient supplies the disabled client, which answers with an empty outcome.
 */
#include "shell/auto_sync.h"

#include "core/clock.h"
#include "core/store.h"
#include "shell/error_guard.h"

#include <QTimer>

namespace ravelto::ui {

void DisabledAutoSync::autoSyncIfEnabled(std::function<void(const AutoSyncOutcome &)> done)
{
    // Answered from the event loop, so the callback never runs before this function has returned.
    QTimer::singleShot(0, guarded([done = std::move(done)] { done(AutoSyncOutcome{}); }));
}

std::unique_ptr<AutoSyncClient> createAutoSyncClient(AppStore &)
{
    return std::make_unique<DisabledAutoSync>();
}

QtOneShotTimer::QtOneShotTimer() : m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    // Capturing this is sound because the timer is owned here and its connection ends with it.
    QObject::connect(m_timer.get(), &QTimer::timeout, guarded([this] {
                         if (m_fire)
                             m_fire();
                     }));
}

QtOneShotTimer::~QtOneShotTimer() = default;

void QtOneShotTimer::start(int ms, std::function<void()> fire)
{
    m_fire = std::move(fire);
    m_timer->start(ms);
}

void QtOneShotTimer::cancel()
{
    m_timer->stop();
}

bool QtOneShotTimer::isPending() const
{
    return m_timer->isActive();
}

AutoSyncScheduler::AutoSyncScheduler(AppStore &store, AutoSyncClient &client,
                                     std::unique_ptr<OneShotTimer> timer, QObject *parent)
    : QObject(parent), m_store(store), m_client(client),
      m_timer(timer ? std::move(timer) : std::make_unique<QtOneShotTimer>())
{
}

AutoSyncScheduler::~AutoSyncScheduler()
{
    *m_alive = false;
    m_timer->cancel();
}

void AutoSyncScheduler::onBuilt()
{
    if (!m_active)
        return;
    // A revision other than the last synced one means unsynced changes. Each further rebuild
    // restarts the delay, so a burst of edits leads to one run.
    if (m_client.isAutoSyncEnabled() && qint64(m_store.revision()) != m_lastSyncedRevision && !m_running &&
        nowMillis() >= m_blockedUntil)
        schedule(false);
}

void AutoSyncScheduler::onResumed()
{
    if (!m_active)
        return;
    // Resuming lifts the wait after a failure and skips the revision check.
    m_blockedUntil = 0;
    schedule(true);
}

void AutoSyncScheduler::schedule(bool immediate)
{
    m_timer->cancel();
    m_timer->start(immediate ? kAutoSyncResumeDelayMs : kAutoSyncDelayMs, [this] { run(); });
}

void AutoSyncScheduler::stop()
{
    m_active = false;
    m_timer->cancel();
}

void AutoSyncScheduler::run()
{
    if (!m_active || m_running || !m_client.isAutoSyncEnabled())
        return;
    m_running = true;
    std::weak_ptr<bool> alive = m_alive;
    try {
        m_client.autoSyncIfEnabled([this, alive](const AutoSyncOutcome &outcome) {
            // The weak pointer expires with the scheduler, so a late answer is dropped before any
            // member is touched.
            if (alive.lock())
                finish(outcome);
        });
    } catch (...) {
        AutoSyncOutcome outcome;
        outcome.failed = true;
        finish(outcome);
    }
}

void AutoSyncScheduler::finish(const AutoSyncOutcome &outcome)
{
    // Clears m_running on every way out, even when storing the error message throws; otherwise no
    // later run could start.
    struct Done {
        bool &running;
        ~Done() { running = false; }
    } done{m_running};
    bool failed = outcome.failed;
    if (!failed) {
        try {
            m_store.setSetting(kLastAutoSyncErrorKey, QString());
            if (outcome.result) {
                m_lastSyncedRevision = qint64(outcome.exportedRevision.value_or(m_store.revision()));
                if (outcome.result->changed() > 0) {
                    m_store.loadAll();
                    // Reloading can raise the revision, say from 7 to 8; taking 8 keeps the import
                    // from looking like a new edit. A given exported revision is kept, so edits
                    // made since then still trigger a run.
                    if (!outcome.exportedRevision)
                        m_lastSyncedRevision = qint64(m_store.revision());
                }
            }
        } catch (...) {
            failed = true;
        }
    }
    if (failed) {
        m_blockedUntil = nowMillis() + kAutoSyncFailureWaitMs;
        // Storing the message is the one failure that leaves: the root handler shows it.
        if (m_active)
            m_store.setSetting(kLastAutoSyncErrorKey, outcome.errorMessage.isEmpty()
                                                          ? QStringLiteral("خطای غیرمنتظره")
                                                          : outcome.errorMessage);
    }
}

} // namespace ravelto::ui
