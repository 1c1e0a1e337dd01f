// Loading the whole store next to the bare SQLite read of the same rows, and
// the cost of one small write on a large store.

#include "core/clock.h"
#include "core/database.h"
#include "core/store.h"
#include "dataset.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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

// One generated database per scale for the whole run.
Loaded &dataset(int scale)
{
    static std::map<int, std::unique_ptr<Loaded>> cache;
    auto &slot = cache[scale];
    if (!slot) {
        slot = std::make_unique<Loaded>();
        slot->db = std::make_unique<AppDatabase>(slot->dir.path());
        slot->summary = generateDataset(*slot->db, scale);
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
    Loaded &data = dataset(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<AppStore>(*data.db);
        state.ResumeTiming();
        store->loadAll();
        benchmark::DoNotOptimize(store->itemShares().size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(data.summary.rows);
}

// The physical floor: every row and column of the same queries stepped through
// with the C API, texts fetched as UTF-8 and nothing kept.
void BM_SqliteFloor(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    sqlite3 *h = data.db->handle();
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
}

// One new ledger entry on a loaded store: revision, stamp, the transaction,
// the list patch and the notification.
void BM_SaveLedgerEntry(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    AppStore store(*data.db);
    store.loadAll();
    int notified = 0;
    QObject::connect(&store, &AppStore::changed, [&] { ++notified; });
    const Unit &unit = *store.unitIncludingPending(data.summary.unitIds.first());
    qint64 n = 0;
    for (auto _ : state) {
        LedgerEntry e;
        e.id = newId();
        e.buildingId = unit.buildingId;
        e.unitId = unit.id;
        e.amount = 1000 + (n++);
        e.title = QStringLiteral("بدهی");
        e.date = nowMillis();
        store.saveLedgerEntry(e, true);
        // What a screen asks right after: the unit's entries.
        benchmark::DoNotOptimize(store.ledgerOfUnitIncludingPending(unit.id).size());
    }
    state.counters["notified"] = notified;
    state.counters["ledger"] = double(store.ledger().size());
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

} // namespace

// The floor of one table (the share table is the largest).
void BM_SqliteFloorShares(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    sqlite3 *h = data.db->handle();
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
BENCHMARK(BM_EditLedgerEntry)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
