// The message texts and the building report over the large data set.

#include "core/accounting.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/dataset.h"
#include "core/store.h"
#include "reports/building_report.h"
#include "reports/message_texts.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace ravelto;

namespace {

// The large data set (scale 1), loaded once. The first unit of the first
// building is made the heaviest statement there is: 60 invoices all unpaid and
// 100 unsettled ledger entries.
struct Loaded {
    // Members are destroyed in reverse order, so the store goes before the database it was built
    // on, and the directory is removed last.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
    DatasetSummary summary;
    Unit unit;
    Building building;
};

// Built on the first call and shared by the benchmarks below. Each calls it before its timing
// loop, so the generation and the extra writes are never timed.
Loaded &dataset()
{
    static std::unique_ptr<Loaded> data;
    if (!data) {
        data = std::make_unique<Loaded>();
        data->db = std::make_unique<AppDatabase>(data->dir.path());
        data->summary = generateDataset(*data->db, 1);
        data->store = std::make_unique<AppStore>(*data->db);
        AppStore &store = *data->store;
        store.loadAll();
        const QString unitId = data->summary.unitIds.front();
        for (const QString &invoiceId : data->summary.invoiceIds) {
            // The toggle flips the state, so it runs only where the unit is paid; on an unpaid
            // invoice it would mark it paid.
            if (isUnitPaid(store, invoiceId, unitId))
                toggleUnitPaid(store, invoiceId, unitId);
        }
        const Unit &unit = *store.unitIncludingPending(unitId);
        // Tops the ledger up from its present size: with 4 entries there, n runs from 4 to 99 and
        // adds 96; with 100 or more, nothing is added. For n = 6 the entry is a credit of 16,000
        // dated six days back, for n = 7 a debit of 17,000 dated seven days back.
        for (qsizetype n = store.ledgerOfUnit(unitId).size(); n < 100; ++n) {
            LedgerEntry e;
            e.id = newId();
            e.buildingId = unit.buildingId;
            e.unitId = unitId;
            e.type = n % 3 == 0 ? LedgerType::credit : LedgerType::debit;
            e.amount = 10'000 + n * 1'000;
            e.title = QStringLiteral("هزینه جانبی %1").arg(n);
            e.date = nowMillis() - n * 86'400'000LL;
            store.saveLedgerEntry(e, true);
        }
        // Copied once the writes are done, so the benchmarks need no lookup of their own for
        // either record.
        data->unit = *store.unitIncludingPending(unitId);
        data->building = *store.buildingById(unit.buildingId);
    }
    return *data;
}

void BM_StatementSmsText(benchmark::State &state)
{
    Loaded &data = dataset();
    // Kept outside the loop so the counter can report the length of the last text.
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = ui::statementSmsText(*data.store, data.unit);
        size = text.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["chars"] = double(size);
    state.counters["ledger"] = double(data.store->ledgerOfUnit(data.unit.id).size());
}
BENCHMARK(BM_StatementSmsText)->Unit(benchmark::kMicrosecond);

void BM_InvoiceShareSmsText(benchmark::State &state)
{
    Loaded &data = dataset();
    // Fetched and copied before the loop, which leaves only the building of the text in the
    // measured time.
    const Invoice invoice = *data.store->invoiceIncludingPending(data.summary.invoiceIds.back());
    for (auto _ : state) {
        const QString text = ui::invoiceShareSmsText(*data.store, invoice, data.unit, ui::Party());
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_InvoiceShareSmsText)->Unit(benchmark::kMicrosecond);

void BM_BuildingReportRows(benchmark::State &state)
{
    Loaded &data = dataset();
    qsizetype size = 0;
    for (auto _ : state) {
        const QString csv = ui::buildingReportRows(*data.store, data.building);
        size = csv.size();
        benchmark::DoNotOptimize(size);
    }
    // The counters are filled after the loop, so these store queries add nothing to the measured
    // time.
    state.counters["invoices"] = double(data.store->invoicesOfBuilding(data.building.id).size());
    state.counters["units"] = double(unitsOfBuilding(*data.store, data.building.id).size());
    state.counters["chars"] = double(size);
}
BENCHMARK(BM_BuildingReportRows)->Unit(benchmark::kMillisecond);

} // namespace
