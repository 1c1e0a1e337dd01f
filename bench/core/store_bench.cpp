// Loading the whole store next to the bare SQLite read of the same rows, the
// cost of one small write on a large store next to a bare one-row transaction,
// and the memory a process holds once the home's figures are computed.

#include "core/clock.h"
#include "core/database.h"
#include "core/jalali.h"
#include "core/store.h"
#include "core/store_lists.h"
#include "dataset.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace ravelto;

namespace {

struct Loaded {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    DatasetSummary summary;
};

// One generated database per scale for the whole run, its log checkpointed
// into the file.
Loaded &generated(int scale)
{
    static std::map<int, std::unique_ptr<Loaded>> cache;
    auto &slot = cache[scale];
    if (!slot) {
        slot = std::make_unique<Loaded>();
        slot->db = std::make_unique<AppDatabase>(slot->dir.path());
        slot->summary = generateDataset(*slot->db, scale);
        slot->db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    return *slot;
}

// The size of a database's write-ahead log in MiB: what a read goes through
// besides the file.
double logMiB(const Loaded &data)
{
    return double(QFileInfo(QDir(data.dir.path()).filePath(QStringLiteral("ravelto.db-wal"))).size()) /
           (1 << 20);
}

// What the loads read: the generated file as a start finds it, all in the file
// and the log empty. No benchmark writes to it; the writes go to a copy of
// their own (below), whose log they grow by hundreds of megabytes.
Loaded &readDataset(int scale)
{
    Loaded &data = generated(scale);
    data.db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return data;
}

// A copy of the generated file for the benchmarks that write.
Loaded &dataset(int scale)
{
    static std::map<int, std::unique_ptr<Loaded>> cache;
    auto &slot = cache[scale];
    if (!slot) {
        Loaded &from = readDataset(scale);
        slot = std::make_unique<Loaded>();
        const QString name = QStringLiteral("ravelto.db");
        QFile::copy(QDir(from.dir.path()).filePath(name), QDir(slot->dir.path()).filePath(name));
        slot->db = std::make_unique<AppDatabase>(slot->dir.path());
        slot->summary = from.summary;
    }
    return *slot;
}

// The tables in the order and sort of loadAll.
const std::pair<const char *, const char *> kTables[] = {
    {"buildings", "createdAt DESC"}, {"units", "unitNumber ASC"},      {"invoices", nullptr},
    {"invoice_items", nullptr},      {"item_shares", nullptr},         {"unit_payments", nullptr},
    {"attachments", nullptr},        {"ledger", "date DESC"},          {"bank_cards", "createdAt ASC"},
    {"bill_ids", "createdAt ASC"},   {"service_contacts", "name ASC"}, {"categories", "createdAt ASC"},
    {"unit_history", "toDate DESC"}, {"fund_entries", "date DESC"},    {"invoice_templates", "createdAt ASC"},
    {"settings", nullptr},
};

void BM_LoadAll(benchmark::State &state)
{
    Loaded &data = readDataset(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<AppStore>(*data.db);
        // Whatever a load before wrote is in the file again, as at a start.
        data.db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // The file mapped as an open maps it (the load lets go of the mapping).
        data.db->exec(QStringLiteral("PRAGMA mmap_size = 268435456"));
        state.ResumeTiming();
        store->loadAll();
        benchmark::DoNotOptimize(store->itemShareList().size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(data.summary.rows);
    state.counters["logMiB"] = logMiB(data);
}

// The physical floor: every row and column of the same queries stepped through
// with the C API, texts fetched as UTF-8 and nothing kept.
void BM_SqliteFloor(benchmark::State &state)
{
    Loaded &data = readDataset(int(state.range(0)));
    sqlite3 *h = data.db->handle();
    data.db->exec(QStringLiteral("PRAGMA mmap_size = 268435456")); // as the load reads it
    for (auto _ : state) {
        qint64 sum = 0;
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto &[table, order] : kTables) {
            QByteArray sql = QByteArray("SELECT * FROM ") + table;
            if (order)
                sql += QByteArray(" ORDER BY ") + order;
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
            const int n = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < n; ++c) {
                    switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER:
                        sum += sqlite3_column_int64(st, c);
                        break;
                    case SQLITE_FLOAT:
                        sum += qint64(sqlite3_column_double(st, c));
                        break;
                    case SQLITE_TEXT:
                        sum += *sqlite3_column_text(st, c) + sqlite3_column_bytes(st, c);
                        break;
                    default:
                        break;
                    }
                }
            }
            sqlite3_finalize(st);
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = double(data.summary.rows);
    state.counters["logMiB"] = logMiB(data);
}

// One new ledger entry on a loaded store: revision, stamp, the transaction,
// the list patch and the notification. The entries go to every unit in turn,
// so that no unit's list grows with the number of iterations.
void BM_SaveLedgerEntry(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    AppStore store(*data.db);
    store.loadAll();
    int notified = 0;
    QObject::connect(&store, &AppStore::changed, [&] { ++notified; });
    QList<std::pair<QString, QString>> units; // unit id, building id
    for (const Unit &unit : store.units())
        units.append({unit.id, unit.buildingId});
    qint64 n = 0;
    for (auto _ : state) {
        const auto &[unitId, buildingId] = units[qsizetype(n % units.size())];
        LedgerEntry e;
        e.id = newId();
        e.buildingId = buildingId;
        e.unitId = unitId;
        e.amount = 1000 + (n++);
        e.title = QStringLiteral("بدهی");
        e.date = nowMillis();
        store.saveLedgerEntry(e, true);
        // What a screen asks right after: the unit's entries.
        benchmark::DoNotOptimize(store.ledgerOfUnitIncludingPending(unitId).size());
    }
    state.counters["notified"] = notified;
    state.counters["ledger"] = double(store.ledger().size());
}

// The floor of that write: one row of the same shape into the same table of the
// same file, in its own transaction, through one prepared statement.
void BM_BareOneRowTransaction(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    sqlite3 *h = data.db->handle();
    const QStringList &columns = LedgerEntry::columns();
    QByteArray sql = "INSERT INTO ledger (" + columns.join(QLatin1Char(',')).toUtf8() + ") VALUES (?";
    for (qsizetype i = 1; i < columns.size(); ++i)
        sql += ",?";
    sql += ")";
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *begin = nullptr;
    sqlite3_stmt *commit = nullptr;
    sqlite3_prepare_v2(h, sql.constData(), -1, &insert, nullptr);
    sqlite3_prepare_v2(h, "BEGIN IMMEDIATE", -1, &begin, nullptr);
    sqlite3_prepare_v2(h, "COMMIT", -1, &commit, nullptr);
    const QByteArray buildingId = data.summary.buildingIds.first().toUtf8();
    const QByteArray unitId = data.summary.unitIds.first().toUtf8();
    const QByteArray title = QStringLiteral("بدهی").toUtf8();
    static qint64 n = 0; // ids stay new across the runs of the benchmark
    char id[40];
    for (auto _ : state) {
        std::snprintf(id, sizeof id, "bare-%lld", static_cast<long long>(n));
        const qint64 now = nowMillis();
        sqlite3_step(begin);
        sqlite3_reset(begin);
        sqlite3_bind_text(insert, 1, id, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, buildingId.constData(), int(buildingId.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, unitId.constData(), int(unitId.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, "debit", -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 5, 1000 + n++);
        sqlite3_bind_text(insert, 6, title.constData(), int(title.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, "", 0, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 8, now);
        sqlite3_bind_null(insert, 9);
        sqlite3_bind_int64(insert, 10, 0);
        sqlite3_bind_int64(insert, 11, now);
        sqlite3_bind_int64(insert, 12, now);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(h));
            sqlite3_reset(insert);
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
            break;
        }
        sqlite3_reset(insert);
        sqlite3_step(commit);
        sqlite3_reset(commit);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
}

// Editing an existing entry in place.
void BM_EditLedgerEntry(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    AppStore store(*data.db);
    store.loadAll();
    LedgerEntry e = store.ledger().at(store.ledger().size() / 2);
    for (auto _ : state) {
        e.amount += 1;
        store.saveLedgerEntry(e, false);
        benchmark::DoNotOptimize(store.ledgerOfUnitIncludingPending(e.unitId).size());
    }
}

// ---- the memory at the home ----

// A figure of /proc/self/status in bytes ("VmHWM", "VmRSS", "RssAnon", "RssFile").
qint64 statusBytes(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// The data set of `scale` in a folder of its own, its database closed (so that
// its log is checkpointed into the file), for processes that open it themselves.
struct Closed {
    QTemporaryDir dir;
    qint64 fileBytes = 0;
};
Closed &closedDataset(int scale)
{
    static std::map<int, std::unique_ptr<Closed>> cache;
    auto &slot = cache[scale];
    if (!slot) {
        slot = std::make_unique<Closed>();
        {
            AppDatabase db(slot->dir.path());
            generateDataset(db, scale);
        }
        slot->fileBytes = QFileInfo(slot->dir.filePath(QStringLiteral("ravelto.db"))).size();
    }
    return *slot;
}

// What a process holds once it shows the home, as far as core goes: this binary
// started again with "--home-peak <folder>" (see main.cpp) opens the database,
// loads the store and computes the home's figures; then it runs the integrity
// check that the application starts after the home's first frame. Figures per
// byte of the database file: the peak and the resident set at the home, the
// resident set at the home split into the process's own memory (anon) and pages
// of mapped files, and the peak and the resident set after the check.
void BM_HomePeakMemory(benchmark::State &state)
{
    Closed &data = closedDataset(int(state.range(0)));
    QList<double> figures;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--home-peak"), data.dir.path()});
        child.waitForFinished(600000);
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || out.size() != 6) {
            state.SkipWithError("the home process failed");
            break;
        }
        figures.clear();
        for (const QByteArray &f : out)
            figures.append(f.toDouble());
    }
    if (figures.size() != 6)
        return;
    const double file = double(data.fileBytes);
    state.counters["fileMB"] = file / (1 << 20);
    state.counters["peakAtHome"] = figures[0] / file;
    state.counters["rssAtHome"] = figures[1] / file;
    state.counters["anonAtHome"] = figures[2] / file;
    state.counters["mappedAtHome"] = figures[3] / file;
    state.counters["peakAfterCheck"] = figures[4] / file;
    state.counters["rssAfterCheck"] = figures[5] / file;
}

} // namespace

// The child of BM_HomePeakMemory; prints its six figures in bytes.
int homePeakProcess(const QString &folder)
{
    AppDatabase db(folder);
    AppStore store(db);
    store.loadAll();
    const HomeFigures figures = computeHomeFigures(store, jalaliMonthKey(store.invoices().front().date));
    benchmark::DoNotOptimize(figures);
    const qint64 atHome[] = {statusBytes("VmHWM"), statusBytes("VmRSS"), statusBytes("RssAnon"),
                             statusBytes("RssFile")};
    bool checked = false;
    db.startIntegrityCheck(qApp, [&] { checked = true; });
    QElapsedTimer waited;
    waited.start();
    while (!checked && waited.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (!checked)
        return 1;
    std::printf("%lld %lld %lld %lld %lld %lld\n", static_cast<long long>(atHome[0]),
                static_cast<long long>(atHome[1]), static_cast<long long>(atHome[2]),
                static_cast<long long>(atHome[3]), static_cast<long long>(statusBytes("VmHWM")),
                static_cast<long long>(statusBytes("VmRSS")));
    return 0;
}

// The floor of one table (the share table is the largest).
void BM_SqliteFloorShares(benchmark::State &state)
{
    Loaded &data = readDataset(int(state.range(0)));
    sqlite3 *h = data.db->handle();
    data.db->exec(QStringLiteral("PRAGMA mmap_size = 268435456"));
    for (auto _ : state) {
        qint64 sum = 0;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, "SELECT * FROM item_shares", -1, &st, nullptr);
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    sum += *sqlite3_column_text(st, c) + sqlite3_column_bytes(st, c);
                else
                    sum += sqlite3_column_int64(st, c);
            }
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SqliteFloorShares)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LoadAll)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteFloor)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveLedgerEntry)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareOneRowTransaction)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditLedgerEntry)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HomePeakMemory)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);
