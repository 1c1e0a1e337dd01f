// MergeJob: the merge on a worker thread, with the store taking the loaded
// lists over at the end, and the store's writes while it runs.

#include "core/texts.h"
#include "exchange/merge_job.h"
#include "exchange_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

struct Outcome {
    std::optional<MergeResult> result;
    std::optional<QString> failure;
    bool formatError = false;
    std::vector<int> progress;
};

// Waits (bounded) until the job has finished or failed.
Outcome waitFor(MergeJob *job)
{
    Outcome out;
    QObject::connect(job, &MergeJob::progressed, [&](int permille) { out.progress.push_back(permille); });
    QObject::connect(job, &MergeJob::finished, [&](const MergeResult &r) { out.result = r; });
    QObject::connect(job, &MergeJob::failed, [&](const QString &message, bool formatError) {
        out.failure = message;
        out.formatError = formatError;
    });
    const QDeadlineTimer deadline(30'000);
    while (!out.result && !out.failure && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return out;
}

// The rows of a table as a connection of its own sees them (what is committed).
qint64 committedRows(const QString &databasePath, const char *table)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // A connection of the merge that closes or checkpoints meanwhile holds the log's index for
    // a moment: the read waits for it instead of failing at once (a loaded machine saw -1).
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QByteArray("SELECT COUNT(*) FROM ") + table;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    const qint64 n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// The document of the small data set, written in a store of its own.
QByteArray smallDocument()
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    fx::writeSmallDataSet(store);
    return exportBackupDocument(store);
}

class MergeJobTest : public ExchangeTest {
protected:
    void TearDown() override
    {
        setMergeRowHookForTesting({});
        ExchangeTest::TearDown();
    }
};

TEST_F(MergeJobTest, MergesOnAWorkerInOneTransactionAndNotifiesOnceWhenTheListsAreTakenOver)
{
    store->loadAll();
    const QByteArray doc = smallDocument();
    const QString path = db->databasePath();
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<qint64> visible; // committed buildings while the merge writes
    setMergeRowHookForTesting([&](qint64) {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
        visible.push_back(committedRows(path, "buildings"));
    });
    const quint64 revision = store->revision();
    notifications = 0;

    MergeJob *job = MergeJob::start(*store, doc);
    EXPECT_EQ(MergeJob::running(*store), job);
    EXPECT_TRUE(store->buildings().isEmpty()); // the lists change only at the end
    const Outcome out = waitFor(job);

    ASSERT_TRUE(out.result) << (out.failure ? out.failure->toStdString() : "no answer");
    EXPECT_EQ(*out.result, (MergeResult{fx::kSmallUpsertRows, 0, 0, 0, 0}));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store->revision(), revision + 1);
    EXPECT_EQ(store->buildings().size(), 1);
    EXPECT_EQ(store->itemShares().size(), 1);
    EXPECT_EQ(MergeJob::running(*store), nullptr);
    ASSERT_FALSE(threads.empty());
    for (const std::thread::id id : threads)
        EXPECT_NE(id, std::this_thread::get_id());
    for (const qint64 n : visible)
        EXPECT_EQ(n, 0); // nothing committed before the one commit at the end
    EXPECT_EQ(committedRows(path, "buildings"), 1);
    ASSERT_FALSE(out.progress.empty());
    EXPECT_EQ(out.progress.back(), 1000);
    EXPECT_TRUE(std::is_sorted(out.progress.begin(), out.progress.end()));

    // The same rows as the merge on the calling thread gives.
    QTemporaryDir otherDir;
    AppDatabase otherDb(otherDir.path());
    AppStore other(otherDb);
    other.loadAll();
    mergeBackupDocument(other, QByteArrayView(doc));
    EXPECT_EQ(dump(), dump(otherDb));

    // Writes go through again.
    Building b;
    b.id = "after";
    b.name = "after";
    EXPECT_NO_THROW(store->saveBuilding(b, true));
}

// A copy that changes no row (the cloud's copy of what this device sent last)
// loads nothing: the lists stay the very ones they were, no building is marked
// as changed and nothing is notified, so no screen computes its figures again.
TEST_F(MergeJobTest, AMergeThatChangesNoRowLeavesTheListsAndTheirStamps)
{
    fx::writeSmallDataSet(*store);
    const QByteArray doc = exportBackupDocument(*store);
    const QString buildingId = store->buildings().first().id;
    const Building *before = &store->buildings().first();
    const quint64 stamp = store->buildingStamp(buildingId);
    notifications = 0;

    const Outcome out = waitFor(MergeJob::start(*store, doc));
    ASSERT_TRUE(out.result) << (out.failure ? out.failure->toStdString() : "no answer");
    EXPECT_EQ(out.result->added + out.result->updated + out.result->deleted, 0);
    EXPECT_GT(out.result->unchanged, 0);
    EXPECT_EQ(&store->buildings().first(), before);
    EXPECT_EQ(store->buildingStamp(buildingId), stamp);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(out.progress.back(), 1000);
    EXPECT_EQ(MergeJob::running(*store), nullptr);

    // One changed row: the lists are loaded and taken over as before.
    const QString name = store->buildings().first().name;
    sql("UPDATE buildings SET name = 'older', updatedAt = 1 WHERE id = ?", {buildingId});
    const Outcome changed = waitFor(MergeJob::start(*store, doc));
    ASSERT_TRUE(changed.result);
    EXPECT_EQ(changed.result->updated, 1);
    EXPECT_GT(store->buildingStamp(buildingId), stamp);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store->buildings().first().name, name);
}

TEST_F(MergeJobTest, WritesWhileItRunsAreRefusedSettingsAndDeferredDeletesWaitForItsEnd)
{
    BankCard card;
    card.id = "card-1";
    card.holderName = "x";
    store->saveBankCard(card, true);
    BankCard kept;
    kept.id = "card-2";
    kept.holderName = "y";
    store->saveBankCard(kept, true);
    const quint64 ticket = store->deferDelete("card-1", [this] { store->deleteBankCard("card-1"); });

    std::atomic<bool> reached{false};
    std::atomic<bool> go{false};
    setMergeRowHookForTesting([&](qint64) {
        reached = true;
        const QDeadlineTimer deadline(20'000);
        while (!go && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    MergeJob *job = MergeJob::start(*store, smallDocument());
    const QDeadlineTimer deadline(20'000);
    while (!reached && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(reached);

    // Every data write, a batch, another merge: refused with the sentence.
    const auto refused = [](const std::function<void()> &write) {
        try {
            write();
        } catch (const Error &e) {
            return e.message() == texts::kMergeRunning;
        }
        return false;
    };
    Building b;
    b.id = "during";
    b.name = "during";
    EXPECT_TRUE(refused([&] { store->saveBuilding(b, true); }));
    EXPECT_TRUE(refused([&] { store->deleteBankCard("card-2"); }));
    EXPECT_TRUE(refused([&] { AppStore::Batch batch(*store); }));
    EXPECT_TRUE(refused([&] { mergeBackupDocument(*store, QByteArrayView(smallDocument())); }));
    EXPECT_TRUE(refused([&] { MergeJob::start(*store, smallDocument()); }));
    EXPECT_TRUE(refused([&] { store->wipeAll(); }));
    EXPECT_EQ(store->bankCards().size(), 2);

    // A setting is taken at once and stored when the merge ends; a deferred
    // delete whose time comes waits for the end.
    store->setSetting("ui.theme", "dark");
    EXPECT_EQ(store->setting("ui.theme"), "dark");
    store->runDeferredDelete(ticket);
    EXPECT_TRUE(store->isPendingDelete("card-1"));
    EXPECT_NE(store->bankCardIncludingPending("card-1"), nullptr);

    go = true;
    const Outcome out = waitFor(job);
    ASSERT_TRUE(out.result);
    EXPECT_EQ(store->setting("ui.theme"), "dark");
    EXPECT_EQ(db->select("SELECT value FROM settings WHERE key = 'ui.theme'").value(0).value("value"),
              "dark");
    EXPECT_FALSE(store->isPendingDelete("card-1"));
    EXPECT_EQ(store->bankCardIncludingPending("card-1"), nullptr);
    EXPECT_NE(store->bankCard("card-2"), nullptr);
    EXPECT_TRUE(db->select("SELECT id FROM bank_cards WHERE id = 'card-1'").isEmpty());
    EXPECT_EQ(store->buildings().size(), 1); // the merged one
    EXPECT_NO_THROW(store->saveBuilding(b, true));
}

TEST_F(MergeJobTest, FailureHalfWayLeavesDatabaseListsAndWritesAsTheyWere)
{
    Building local;
    local.id = "local";
    local.name = "local";
    store->saveBuilding(local, true);
    const QString before = dump();
    setMergeRowHookForTesting([](qint64 n) {
        if (n == 3)
            throw DatabaseError("disk I/O error");
    });
    notifications = 0;
    const Outcome out = waitFor(MergeJob::start(*store, smallDocument()));
    ASSERT_TRUE(out.failure);
    EXPECT_FALSE(out.formatError);
    EXPECT_TRUE(out.failure->contains(QString::fromUtf8("هیچ داده‌ای تغییر نکرد")));
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(store->buildings().size(), 1);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(MergeJob::running(*store), nullptr);
    setMergeRowHookForTesting({});
    Building next;
    next.id = "next";
    next.name = "next";
    EXPECT_NO_THROW(store->saveBuilding(next, true));
}

TEST_F(MergeJobTest, DocumentOfAnotherKindFailsWithTheFormatSentence)
{
    store->loadAll();
    const quint64 revision = store->revision();
    const Outcome out = waitFor(MergeJob::start(*store, QByteArray(R"({"app":"Other","data":{}})")));
    ASSERT_TRUE(out.failure);
    EXPECT_TRUE(out.formatError);
    EXPECT_EQ(*out.failure, formatErrorText());
    EXPECT_EQ(store->revision(), revision + 1);
    // A source that fails on the worker (a file that cannot be read) reports its own text.
    const Outcome unreadable = waitFor(MergeJob::start(
        *store, []() -> IncomingDocument { throw Error(QStringLiteral("فایل خوانده نشد.")); }));
    ASSERT_TRUE(unreadable.failure);
    EXPECT_FALSE(unreadable.formatError);
    EXPECT_EQ(*unreadable.failure, QStringLiteral("فایل خوانده نشد."));
}

} // namespace
