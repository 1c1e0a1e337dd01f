/*
 * Checks when a cloud sync is scheduled, run, held back and stopped, with time and cloud in the
 * hands of the test. In the AutoSync fixture a build starts the ManualTimer, advance() moves the
 * shared clock and fires the timer when due, FakeCloud keeps the callback of the run, and
 * complete() ends it with an outcome. Nothing moves between these steps, so each state can be
 * examined. The AutoSyncGate tests cover the parts around the scheduler: the gate driven by store
 * notifications, the real Qt timer and the default client. ResumeTracker and StoreListener are
 * tested on their own at the end.
 */
#include "app/app_gate.h"
#include "app/auto_sync.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/store.h"
#include "kit/store_listener.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// The scheduler owns its timer, so everything a test wants to see or trigger sits in a shared
// State that the test holds as well.
struct ManualTimer : OneShotTimer {
    struct State {
        bool pending = false;
        int ms = 0;
        int starts = 0;
        qint64 deadline = 0;
        // When null, deadlines count from 0. That is enough for the gate test, which reads only
        // pending and starts.
        const qint64 *clock = nullptr;
        std::function<void()> fire;
    };
    explicit ManualTimer(std::shared_ptr<State> s) : state(std::move(s)) {}
    // Starting again while pending replaces both the deadline and the callback, as a restarted
    // single-shot timer does, and still adds to starts.
    void start(int ms, std::function<void()> fire) override
    {
        state->pending = true;
        state->ms = ms;
        state->deadline = (state->clock ? *state->clock : 0) + ms;
        ++state->starts;
        state->fire = std::move(fire);
    }
    // The callback stays in place, so whoever fires the timer must look at pending first, as
    // advance() does.
    void cancel() override { state->pending = false; }
    bool isPending() const override { return state->pending; }
    std::shared_ptr<State> state;
};

// Holds on to the callback instead of answering, so a run stays in progress until the test calls
// complete().
struct FakeCloud : AutoSyncClient {
    bool enabled = true;
    int calls = 0;
    std::function<void(const AutoSyncOutcome &)> pending;
    bool isAutoSyncEnabled() const override { return enabled; }
    void autoSyncIfEnabled(std::function<void(const AutoSyncOutcome &)> done) override
    {
        ++calls;
        pending = std::move(done);
    }
    void complete(const AutoSyncOutcome &outcome)
    {
        // The callback is moved out and the member cleared before the call, so a new run begun
        // inside done() would keep its own callback. A run must be pending: calling an empty
        // std::function throws.
        auto done = std::move(pending);
        pending = nullptr;
        done(outcome);
    }
};

// exportedRevision is the store revision that the run uploaded; the scheduler takes it as its last
// synced one.
AutoSyncOutcome synced(int changed, std::optional<quint64> exportedRevision)
{
    AutoSyncOutcome outcome;
    outcome.result = SyncCounts{changed, 0, 0, 5};
    outcome.exportedRevision = exportedRevision;
    return outcome;
}

AutoSyncOutcome failure(const QString &message)
{
    AutoSyncOutcome outcome;
    outcome.failed = true;
    outcome.errorMessage = message;
    return outcome;
}

class AutoSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<AppDatabase>(dir.path());
        store = std::make_unique<AppStore>(*db);
        store->loadAll();
        // Scheduler and timer read the same variable, so moving now shifts block times and
        // deadlines together.
        setClockForTesting([this] { return now; });
        timer->clock = &now;
        scheduler = std::make_unique<AutoSyncScheduler>(*store, cloud, std::make_unique<ManualTimer>(timer));
    }
    void TearDown() override
    {
        // The scheduler goes first because it works with the store and the cloud. The clock is
        // reset because its lambda captures this fixture.
        scheduler.reset();
        setClockForTesting({});
    }
    // A data write: revision up, then the gate is built again.
    void edit()
    {
        store->writeNothing();
        scheduler->onBuilt();
    }
    // A timer fires at its deadline, not only after it. pending is cleared before the call so that
    // the callback may start the timer again; even then one call of advance() fires at most once.
    void advance(qint64 ms)
    {
        now += ms;
        if (timer->pending && now >= timer->deadline) {
            timer->pending = false;
            timer->fire();
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
    FakeCloud cloud;
    std::shared_ptr<ManualTimer::State> timer = std::make_shared<ManualTimer::State>();
    std::unique_ptr<AutoSyncScheduler> scheduler;
    // Far from 0, the value autoSyncBlockedUntil() has when nothing is blocked.
    qint64 now = 1'700'000'000'000;
};

} // namespace

TEST_F(AutoSync, NothingIsScheduledWhileDisabled)
{
    cloud.enabled = false;
    scheduler->onBuilt();
    edit();
    EXPECT_EQ(timer->starts, 0);
    // Calling the run directly checks that it asks for the switch itself and does not rely on the
    // scheduling to have done so.
    scheduler->runAutoSync();
    EXPECT_EQ(cloud.calls, 0);
}

TEST_F(AutoSync, QuickEditsLeadToOneRunTwentySecondsAfterTheLast)
{
    scheduler->onBuilt(); // the first build after start: the last synced revision is -1
    EXPECT_TRUE(timer->pending);
    EXPECT_EQ(timer->ms, 20000);
    // Each edit restarts the 20 s. With edits at 5, 10 and 15 s the timer has been started four
    // times and is due at 35 s; the two steps after the loop stop 1 ms short of that and then
    // reach it.
    for (int i = 0; i < 3; ++i) {
        advance(5000);
        edit();
    }
    EXPECT_EQ(cloud.calls, 0);
    EXPECT_EQ(timer->starts, 4);
    advance(19999);
    EXPECT_EQ(cloud.calls, 0);
    advance(1);
    EXPECT_EQ(cloud.calls, 1);
    EXPECT_TRUE(scheduler->autoSyncRunning());

    // An edit while the run is in progress schedules nothing …
    const quint64 exported = store->revision();
    edit();
    EXPECT_FALSE(timer->pending);
    // Reports the revision from before the edit, so the last synced one ends up behind the
    // store's.
    cloud.complete(synced(0, exported));
    EXPECT_FALSE(scheduler->autoSyncRunning());
    EXPECT_EQ(scheduler->lastSyncedRevision(), qint64(exported));
    // The fallback "x" shows that a success writes an empty error instead of leaving the key
    // unset.
    EXPECT_EQ(store->setting(kLastAutoSyncErrorKey, QStringLiteral("x")), QString());
    // … until the next build, which sees the revision moved past the uploaded one.
    scheduler->onBuilt();
    EXPECT_TRUE(timer->pending);
}

TEST_F(AutoSync, AnUnchangedRevisionSchedulesNothing)
{
    scheduler->onBuilt();
    advance(20000);
    cloud.complete(synced(0, store->revision()));
    // Counts from here on, so the start that led to the first run does not blur the check.
    timer->starts = 0;
    scheduler->onBuilt();
    EXPECT_EQ(timer->starts, 0);
}

// The sync's merges took their lists over themselves: the scheduler loads
// nothing a second time.
TEST_F(AutoSync, ChangesFromTheCloudAreNotLoadedASecondTime)
{
    int notifications = 0;
    QObject::connect(store.get(), &AppStore::changed, [&] { ++notifications; });
    scheduler->onBuilt();
    advance(20000);
    // Three changes are reported, yet a single signal is expected: loading the lists again would
    // add to the count.
    cloud.complete(synced(3, store->revision()));
    EXPECT_EQ(notifications, 1); // the cleared error setting
    scheduler->onBuilt();
    advance(20000);
    EXPECT_EQ(cloud.calls, 1); // no revision raised: nothing more to send
}

TEST_F(AutoSync, AFailureBlocksEditsForFiveMinutesButAResumeClearsIt)
{
    scheduler->onBuilt();
    advance(20000);
    cloud.complete(failure(QStringLiteral("اتصال به سرور برقرار نشد.")));
    EXPECT_FALSE(scheduler->autoSyncRunning());
    EXPECT_EQ(scheduler->autoSyncBlockedUntil(), now + 300000);
    EXPECT_EQ(store->setting(kLastAutoSyncErrorKey), QStringLiteral("اتصال به سرور برقرار نشد."));

    // One second before the five minutes are over, so the edit is still refused.
    advance(299000);
    edit();
    EXPECT_FALSE(timer->pending);
    // Coming back lifts the block at once and uses the short delay of 2 s in place of 20 s.
    scheduler->onResumed();
    EXPECT_TRUE(timer->pending);
    EXPECT_EQ(timer->ms, 2000);
    EXPECT_EQ(scheduler->autoSyncBlockedUntil(), 0);
    advance(2000);
    EXPECT_EQ(cloud.calls, 2);

    // A failure that is no cloud error gets the general message.
    cloud.complete(failure(QString()));
    EXPECT_EQ(store->setting(kLastAutoSyncErrorKey), QStringLiteral("خطای غیرمنتظره"));
    // Lands exactly on the end of the second block, counted from the second failure: at that
    // moment edits schedule again.
    advance(300000);
    edit();
    EXPECT_TRUE(timer->pending);
}

// Stopping cancels the pending timer and holds from then on, against a build, a resume and a
// direct run alike.
TEST_F(AutoSync, StoppedSchedulerNeitherSchedulesNorRuns)
{
    scheduler->onBuilt();
    scheduler->stop();
    EXPECT_FALSE(timer->pending);
    edit();
    scheduler->onResumed();
    EXPECT_FALSE(timer->pending);
    scheduler->runAutoSync();
    EXPECT_EQ(cloud.calls, 0);
}

TEST(AutoSyncGate, StoreNotificationsScheduleAndAForcedUpdateStopsIt)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    store.loadAll();
    auto cloud = std::make_unique<FakeCloud>();
    auto timer = std::make_shared<ManualTimer::State>();
    AppGate gate(store, new QLabel(QStringLiteral("خانه")), std::move(cloud),
                 std::make_unique<ManualTimer>(timer));
    QTRY_VERIFY(timer->pending); // the first build
    const int starts = timer->starts;
    // Three notifications in one turn build the gate once.
    store.writeNothing();
    store.notify();
    store.notify();
    store.notify();
    QTRY_COMPARE(timer->starts, starts + 1);

    gate.showForcedUpdate(new QLabel(QStringLiteral("به‌روزرسانی")));
    EXPECT_FALSE(timer->pending);
    store.writeNothing();
    store.notify();
    QApplication::processEvents();
    EXPECT_FALSE(timer->pending);
    // Hidden followed by active counts as a resume, which would otherwise start the 2 s delay; the
    // stopped scheduler must ignore it.
    gate.applicationStateChanged(Qt::ApplicationHidden);
    gate.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(timer->pending);
}

// The application's own timer waits the whole 20 s, or 2 s after a resume:
// precise, so it never fires before its time.
TEST(AutoSyncGate, TheApplicationsTimerWaitsItsWholeDelay)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    store.loadAll();
    FakeCloud cloud;
    // Given no timer, the scheduler makes its own; the cast below proves that it is the Qt one.
    AutoSyncScheduler scheduler(store, cloud);
    const auto *real = dynamic_cast<const QtOneShotTimer *>(&scheduler.autoSyncTimer());
    ASSERT_NE(real, nullptr);
    // No event loop runs in between, so the 20 s timer is still pending when the immediate call
    // replaces it with 2 s.
    for (const bool immediate : {false, true}) {
        scheduler.scheduleAutoSync(immediate);
        // A coarse Qt timer may be off by 5 %, which is a full second in 20 s.
        EXPECT_EQ(real->timer().timerType(), Qt::PreciseTimer);
        EXPECT_EQ(real->timer().interval(), immediate ? 2000 : 20000);
        EXPECT_TRUE(real->isPending());
    }
    scheduler.stop();
    EXPECT_FALSE(real->isPending());
}

TEST(AutoSyncGate, TheDefaultClientIsNeverEnabled)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    // With such a client the scheduler takes the disabled path tested above: no timer and no run.
    EXPECT_FALSE(createAutoSyncClient(store)->isAutoSyncEnabled());
}

// Each case feeds a fresh tracker with states and times in milliseconds; resumed is the answer
// expected for that step. The limit is inclusive: 60000 ms away count, 59999 do not. Two active
// states 100 s apart do not count either, as no absence lies between them.
TEST(Resume, OnlyAReturnFromHidingOrALongAbsenceCounts)
{
    struct Step {
        Qt::ApplicationState state;
        qint64 at;
        bool resumed;
    };
    struct Case {
        const char *name;
        QList<Step> steps;
        bool hiddenWindow = false;
    };
    const Case cases[] = {
        {"focus moves to a dialog and back",
         {{Qt::ApplicationInactive, 0, false}, {Qt::ApplicationActive, 5000, false}}},
        {"a minute away", {{Qt::ApplicationInactive, 0, false}, {Qt::ApplicationActive, 60000, true}}},
        {"just under a minute", {{Qt::ApplicationInactive, 0, false}, {Qt::ApplicationActive, 59999, false}}},
        {"hidden by the system", {{Qt::ApplicationHidden, 0, false}, {Qt::ApplicationActive, 10, true}}},
        {"minimised window", {{Qt::ApplicationInactive, 0, false}, {Qt::ApplicationActive, 10, true}}, true},
        {"active twice", {{Qt::ApplicationActive, 0, false}, {Qt::ApplicationActive, 100000, false}}},
    };
    for (const Case &c : cases) {
        ResumeTracker tracker;
        for (int i = 0; i < c.steps.size(); ++i) {
            const Step &step = c.steps[i];
            // The window is reported hidden 5 ms before the return, between the two states. That
            // alone makes an absence of 10 ms count.
            if (c.hiddenWindow && i == 1)
                tracker.onWindowHidden(step.at - 5);
            EXPECT_EQ(tracker.onStateChanged(step.state, step.at), step.resumed) << c.name << " step " << i;
        }
    }
}

TEST(StoreListener, CoalescesNotificationsOfOneTurn)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    QObject owner;
    int refreshes = 0;
    new StoreListener(store, &owner, [&] {
        ++refreshes;
        // Only the first refresh notifies; doing so in each would ask for another one without end.
        if (refreshes == 1)
            store.notify(); // a notification during a refresh asks for one more
    });
    store.notify();
    store.notify();
    // Storing a setting notifies too, so three notifications are waiting here. They share the
    // first refresh, and the one sent during it brings the second, hence 2.
    store.setSetting(QStringLiteral("themeMode"), QStringLiteral("dark"));
    EXPECT_EQ(refreshes, 0);
    QTRY_COMPARE(refreshes, 2);
    // Gives a third refresh the chance to show itself before the count is checked again.
    QApplication::processEvents();
    EXPECT_EQ(refreshes, 2);
}
