// How late the event loop runs while an incoming document is merged, as a
// window's painting would see it: a 10 ms timer fires from the start of a
// restore, a device sync or a large write until a second after it ended (where
// the copy of the write-ahead log into the file used to stall the loop), and
// its largest lateness is the figure. Beside them the restore of the stress
// set's own backup, which must read back whatever its size.
//
// The restores are timed twice: as the window runs them (on a worker, where
// the tree has one) and as they ran before, the merge and the load called on
// the loop itself.

#include "core/database.h"
#include "core/dataset.h"
#include "core/event_loop.h"
#include "core/records.h"
#include "core/store.h"
#include "exchange/backup.h"
#include "exchange/interchange.h"
#include "exchange/sync_client.h"
#include "exchange/sync_host.h"
#include "lateness_probe.h"

#if __has_include("exchange/merge_job.h")
#include "exchange/merge_job.h"
#define RAVELTO_HAS_MERGE_JOB 1
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

// The backup file of the data set of `scale`, written once.
struct Backup {
    QTemporaryDir dir;
    QString path;
    qint64 bytes = 0;
    qint64 rows = 0;
};

const Backup &backupOf(int scale)
{
    static std::map<int, std::unique_ptr<Backup>> cache;
    std::unique_ptr<Backup> &slot = cache[scale];
    if (!slot) {
        slot = std::make_unique<Backup>();
        LoadedDataset &d = loadedDataset(scale);
        const QByteArray doc = exportBackupDocument(*d.store);
        slot->path = slot->dir.filePath(QStringLiteral("backup.json"));
        QFile f(slot->path);
        f.open(QIODevice::WriteOnly);
        f.write(doc);
        slot->bytes = doc.size();
        slot->rows = d.summary.rows;
        d.store->database().checkpointIfDue();
    }
    return *slot;
}

// An empty data folder with its store loaded, as a new user's.
struct Empty {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
    Empty() : db(std::make_unique<AppDatabase>(dir.path())), store(std::make_unique<AppStore>(*db))
    {
        store->loadAll();
    }
};

// Turns the event loop, asleep until something comes, for `ms`.
void spin(qint64 ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

#ifdef RAVELTO_HAS_MERGE_JOB
// A restore as the settings screen runs it: the file read and merged on a
// worker, the lists taken over at the end.
void BM_EventLoopDuringRestore(benchmark::State &state)
{
    const Backup &backup = backupOf(int(state.range(0)));
    qint64 worst = 0;
    double mergeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Empty>();
        state.ResumeTiming();
        bool done = false;
        bool failed = false;
        {
            LatenessProbe probe(worst);
            QElapsedTimer clock;
            clock.start();
            MergeJob *job =
                MergeJob::start(*target->store, [path = backup.path] { return readBackupDocument(path); });
            QObject::connect(job, &MergeJob::finished, [&] { done = true; });
            QObject::connect(job, &MergeJob::failed, [&] { done = failed = true; });
            waitOnLoop(done, 600000);
            mergeMs = std::max(mergeMs, double(clock.elapsed()));
            spin(1000);
            probe.stop();
        }
        const bool restored = !failed && !target->store->invoices().isEmpty();
        target.reset();
        if (!restored) {
            state.SkipWithError("the restore failed");
            break;
        }
    }
    state.counters["worst_late_ms"] = double(worst);
    state.counters["merge_ms"] = mergeMs;
    state.counters["docMB"] = double(backup.bytes) / (1 << 20);
}
#endif

// The same restore with the file read, merged and loaded by a call on the
// loop itself, as the settings screen ran it before the worker.
void BM_EventLoopDuringRestoreOnTheLoop(benchmark::State &state)
{
    const Backup &backup = backupOf(int(state.range(0)));
    qint64 worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Empty>();
        state.ResumeTiming();
        bool done = false;
        {
            LatenessProbe probe(worst);
            QTimer::singleShot(0, [&] {
                try {
                    mergeBackupDocument(*target->store, QByteArrayView(readBackupFile(backup.path)));
                } catch (...) {
                }
                done = true;
            });
            waitOnLoop(done, 600000);
            spin(1000);
            probe.stop();
        }
        target.reset();
    }
    state.counters["worst_late_ms"] = double(worst);
}

// Two devices on 127.0.0.1, both in this process: the large set's host and a
// new device that receives it and sends its merged document back (two-way).
void BM_EventLoopDuringDeviceSync(benchmark::State &state)
{
    LoadedDataset &source = loadedDataset(1);
    source.store->database().checkpointIfDue();
    SyncHost host(*source.store);
    host.start(QHostAddress(QHostAddress::LocalHost), 0);
    qint64 worst = 0;
    double syncMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Empty>();
        state.ResumeTiming();
        SyncClient client(*target->store);
        bool done = false;
        bool sent = false;
        QObject::connect(&client, &SyncClient::finished, [&](const SyncRunResult &r) {
            sent = r.sent;
            done = true;
        });
        QString failure;
        QObject::connect(&client, &SyncClient::failed, [&](const QString &why) {
            failure = why;
            done = true;
        });
        {
            LatenessProbe probe(worst);
            QElapsedTimer clock;
            clock.start();
            client.run(QStringLiteral("127.0.0.1"), host.port(), host.code(), true);
            waitOnLoop(done, 600000);
            syncMs = std::max(syncMs, double(clock.elapsed()));
            spin(1000);
            probe.stop();
        }
        target.reset();
        if (!failure.isEmpty() || !sent) {
            state.SkipWithError(failure.isEmpty() ? "the document was not sent back"
                                                  : failure.toUtf8().constData());
            break;
        }
    }
    state.counters["worst_late_ms"] = double(worst);
    state.counters["sync_ms"] = syncMs;
}

// A write on the loop long enough to make the log's copy into the file due
// (1100 pages of about 3.5 KB in one transaction), then a second of the loop:
// where that copy runs decides how late the loop comes after the write.
void BM_CheckpointStallAfterALongWrite(benchmark::State &state)
{
    Empty target;
    AppDatabase &db = *target.db;
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS bench_pages (data BLOB)"));
    qint64 worst = 0;
    for (auto _ : state) {
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.exec(QStringLiteral("DELETE FROM bench_pages"));
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        {
            Transaction tx(db);
            Statement st = db.prepare(QStringLiteral("INSERT INTO bench_pages VALUES (randomblob(3500))"));
            for (int i = 0; i < 1100; ++i)
                st.run();
            tx.commit();
        }
        LatenessProbe probe(worst);
        spin(1000);
        probe.stop();
        if (db.checkpointIsDue())
            state.SkipWithError("the checkpoint did not run");
    }
    state.counters["worst_late_ms"] = double(worst);
}

// The stress set (ten times the large one) exported as a backup file and read
// back into a new data folder: every document the application writes restores.
void BM_StressBackupRestores(benchmark::State &state)
{
    const Backup &backup = backupOf(10);
    for (auto _ : state) {
        auto target = std::make_unique<Empty>();
        QString failure;
        MergeResult result;
#ifdef RAVELTO_HAS_MERGE_JOB
        bool done = false;
        MergeJob *job =
            MergeJob::start(*target->store, [path = backup.path] { return readBackupDocument(path); });
        QObject::connect(job, &MergeJob::finished, [&](const MergeResult &r) {
            result = r;
            done = true;
        });
        QObject::connect(job, &MergeJob::failed, [&](const QString &why) {
            failure = why;
            done = true;
        });
        waitOnLoop(done, 1200000, 20);
#else
        try {
            result = mergeBackupDocument(*target->store, QByteArrayView(readBackupFile(backup.path)));
        } catch (const Error &e) {
            failure = e.message();
        }
#endif
        state.counters["restored"] = failure.isEmpty() && result.added > 0 ? 1 : 0;
        state.counters["added"] = double(result.added);
        target.reset();
        if (!failure.isEmpty()) {
            state.SkipWithError((QStringLiteral("refused: ") + failure).toUtf8().constData());
            break;
        }
    }
    state.counters["docMB"] = double(backup.bytes) / (1 << 20);
}

} // namespace

#ifdef RAVELTO_HAS_MERGE_JOB
BENCHMARK(BM_EventLoopDuringRestore)
    ->Arg(1)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
#endif
BENCHMARK(BM_EventLoopDuringRestoreOnTheLoop)
    ->Arg(1)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_EventLoopDuringDeviceSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CheckpointStallAfterALongWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StressBackupRestores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
