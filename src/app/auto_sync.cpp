/*
 * Turns store changes and returns to the foreground into delayed cloud syncs, one at a time. A
 * notification or a resume arms a single timer; when it fires, the scheduler asks the client to
 * sync, and the client's callback ends in finish, which records either the revision that was sent
 * or a wait after a failure. Those two values, with the running flag, decide whether the next
 * notification arms the timer again. Stopping is final: nothing here sets the active flag back,
 * though a sync already under way still reports its outcome.
 */
#include "app/auto_sync.h"

#include "core/clock.h"
#include "core/store.h"
#include "kit/error_guard.h"

#include <QTimer>

namespace ravelto::ui {

namespace {

class CloudAutoSync : public AutoSyncClient {
public:
    explicit CloudAutoSync(AppStore &store) : m_store(store) {}

    bool isAutoSyncEnabled() const override
    {
        return exchange::isAutoSyncEnabled(exchange::CloudService(m_store));
    }

    void autoSyncIfEnabled(std::function<void(const AutoSyncOutcome &)> done) override
    {
        auto report = guarded([done = std::move(done)](const AutoSyncOutcome &outcome) { done(outcome); });
        exchange::autoSyncIfEnabled(
            exchange::CloudService(m_store),
            [report](exchange::ApiResult<std::optional<exchange::WorkspaceSync>> r) mutable {
                AutoSyncOutcome outcome;
                try {
                    // An empty value is a sync that skipped: the outcome has neither result nor
                    // failure, so finish clears the stored error but leaves the last synced
                    // revision alone.
                    if (const std::optional<exchange::WorkspaceSync> sync = r.get()) {
                        const exchange::MergeResult &m = sync->merged;
                        outcome.result =
                            SyncCounts{int(m.added), int(m.updated), int(m.deleted), int(m.unchanged)};
                        outcome.exportedRevision = sync->exportedRevision;
                    }
                } catch (const exchange::ApiException &e) {
                    outcome.failed = true;
                    outcome.errorMessage = exchange::apiErrorMessage(e);
                } catch (...) {
                    outcome.failed = true;
                }
                report(outcome);
            });
    }

private:
    AppStore &m_store;
};

} // namespace

std::unique_ptr<AutoSyncClient> createAutoSyncClient(AppStore &store)
{
    return std::make_unique<CloudAutoSync>(store);
}

QtOneShotTimer::QtOneShotTimer() : m_timer(std::make_unique<QTimer>())
{
    // Never before its time: "20 seconds after the last change" is 20 seconds.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setSingleShot(true);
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
      m_autoSyncTimer(timer ? std::move(timer) : std::make_unique<QtOneShotTimer>())
{
}

AutoSyncScheduler::~AutoSyncScheduler()
{
    *m_alive = false;
    m_autoSyncTimer->cancel();
}

void AutoSyncScheduler::onBuilt()
{
    if (!m_active)
        return;
    if (m_client.isAutoSyncEnabled() && qint64(m_store.revision()) != m_lastSyncedRevision &&
        !m_autoSyncRunning && nowMillis() >= m_autoSyncBlockedUntil)
        scheduleAutoSync(false);
}

void AutoSyncScheduler::onResumed()
{
    if (!m_active)
        return;
    // A resume lifts the wait after a failure and does not compare revisions, so it arms a run
    // even when nothing changed here.
    m_autoSyncBlockedUntil = 0;
    scheduleAutoSync(true);
}

void AutoSyncScheduler::scheduleAutoSync(bool immediate)
{
    m_autoSyncTimer->cancel();
    // Each call restarts the wait: changes at 0, 5 and 12 seconds give one run, at 32.
    m_autoSyncTimer->start(immediate ? kAutoSyncResumeDelayMs : kAutoSyncDelayMs, [this] { runAutoSync(); });
}

void AutoSyncScheduler::stop()
{
    m_active = false;
    m_autoSyncTimer->cancel();
}

void AutoSyncScheduler::runAutoSync()
{
    if (!m_active || m_autoSyncRunning || !m_client.isAutoSyncEnabled())
        return;
    m_autoSyncRunning = true;
    // The callback can come after the scheduler is gone; the weak pointer has expired by then and
    // the outcome is dropped.
    std::weak_ptr<bool> alive = m_alive;
    try {
        m_client.autoSyncIfEnabled([this, alive](const AutoSyncOutcome &outcome) {
            if (alive.lock())
                finish(outcome);
        });
    } catch (...) {
        // A client that throws may never call back; without this the running flag would stay set
        // and no later run would start.
        AutoSyncOutcome outcome;
        outcome.failed = true;
        finish(outcome);
    }
}

void AutoSyncScheduler::finish(const AutoSyncOutcome &outcome)
{
    // Lowers the running flag on every way out, a throw from storing the message below included.
    struct Done {
        bool &running;
        ~Done() { running = false; }
    } done{m_autoSyncRunning};
    bool failed = outcome.failed;
    if (!failed) {
        try {
            m_store.setSetting(kLastAutoSyncErrorKey, QString());
            // If the export was taken at revision 40 and an edit during the upload made it 41, 40
            // is recorded, so the next build still sees a difference to send.
            if (outcome.result) {
                // The merges took their lists over already (on a worker): nothing to load again.
                m_lastSyncedRevision = qint64(outcome.exportedRevision.value_or(m_store.revision()));
            }
        } catch (...) {
            failed = true;
        }
    }
    if (failed) {
        m_autoSyncBlockedUntil = nowMillis() + kAutoSyncFailureWaitMs;
        // Storing the message is the one failure that leaves: the root handler shows it.
        if (m_active)
            m_store.setSetting(kLastAutoSyncErrorKey, outcome.errorMessage.isEmpty()
                                                          ? exchange::kUnexpectedSyncFailure
                                                          : outcome.errorMessage);
    }
}

} // namespace ravelto::ui
