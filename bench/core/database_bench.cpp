// Costs of the database layer: opening, writing through cached statements,
// reading whole tables.

#include "core/database.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ravelto;

namespace {

void insertShares(AppDatabase &db, int count, int offset = 0)
{
    Transaction tx(db);
    for (int i = 0; i < count; ++i) {
        db.prepare(
              QStringLiteral("INSERT OR REPLACE INTO item_shares (id, invoiceId, itemId, unitId, amount) "
                             "VALUES (?, ?, ?, ?, ?)"))
            .bind(1, QStringLiteral("share-%1").arg(offset + i))
            .bind(2, QStringLiteral("invoice-%1").arg((offset + i) / 40))
            .bind(3, QStringLiteral("item-%1").arg((offset + i) / 8))
            .bind(4, QStringLiteral("unit-%1").arg((offset + i) % 8))
            .bind(5, qint64(125000 + i))
            .run();
    }
    tx.commit();
}

// A new file: folder, tables, indexes, WAL.
void BM_DatabaseCreateNewFile(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        AppDatabase db(dir.path());
        benchmark::DoNotOptimize(db.handle());
    }
}
BENCHMARK(BM_DatabaseCreateNewFile)->Unit(benchmark::kMillisecond);

// Opening a file that is already at the current version.
void BM_DatabaseOpenCurrentFile(benchmark::State &state)
{
    QTemporaryDir dir;
    {
        AppDatabase first(dir.path());
    }
    for (auto _ : state) {
        AppDatabase db(dir.path());
        benchmark::DoNotOptimize(db.handle());
    }
}
BENCHMARK(BM_DatabaseOpenCurrentFile)->Unit(benchmark::kMicrosecond);

// One write transaction of N rows through one cached statement (an invoice save
// writes a few hundred).
void BM_DatabaseInsertRowsInOneTransaction(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    int offset = 0;
    for (auto _ : state) {
        insertShares(db, int(state.range(0)), offset);
        offset += int(state.range(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DatabaseInsertRowsInOneTransaction)->Arg(1)->Arg(300)->Arg(10000)->Unit(benchmark::kMicrosecond);

// readTable over a large table, as a full load reads it.
void BM_DatabaseReadTable(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    insertShares(db, int(state.range(0)));
    for (auto _ : state) {
        auto rows = db.readTable(QStringLiteral("item_shares"));
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DatabaseReadTable)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
