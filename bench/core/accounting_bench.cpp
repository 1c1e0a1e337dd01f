// The figures of the home overview, recomputed after one store notification,
// on the large (scale 1) and the stress (scale 10) data sets; plus single
// queries and the accounting writes for scale.

#include "core/accounting.h"
#include "core/clock.h"
#include "core/jalali.h"
#include "core/store.h"
#include "dataset.h"

#include <benchmark/benchmark.h>
#include <map>

using namespace ravelto;

namespace {

// The shared data set, with the month of its newest invoices, so that month
// figures have work to do.
struct Loaded {
    AppStore *store = nullptr;
    DatasetSummary summary;
    int monthKey = 0;
};

Loaded &dataset(int scale)
{
    static std::map<int, Loaded> cache;
    Loaded &slot = cache[scale];
    if (!slot.store) {
        LoadedDataset &d = loadedDataset(scale);
        slot.store = d.store.get();
        slot.summary = d.summary;
        slot.monthKey = jalaliMonthKey(slot.store->invoices().front().date);
    }
    return slot;
}

// The same figures through the single queries, each making its own pass.
HomeFigures computeOverviewQueryByQuery(const AppStore &store, int monthKey)
{
    HomeFigures o;
    const int minDays = store.overdueDays();
    o.overdue = totalOverdueAllBuildings(store);
    for (const Building &b : store.buildings()) {
        const MonthCollection c = monthCollection(store, b.id, monthKey);
        o.collected += c.collected;
        o.expected += c.expected;
        o.overdue += totalOverdue(store, b.id); // the building card's own figure
        if (!isMonthlyChargeIssued(store, b.id, monthKey))
            ++o.actions;
        o.actions += debtorsOfBuilding(store, b.id, minDays).isEmpty() ? 0 : 1;
        o.debtors += debtorsOfBuilding(store, b.id, 0).size();
        o.actions += invoicesReadyToSettle(store, b.id).isEmpty() ? 0 : 1;
        o.fund += fundTotals(store, b.id).balance();
    }
    return o;
}

// One payment toggled (a write, its patch and its notification), then every
// figure of the overview computed again. Only the computation is timed.
void BM_HomeOverviewAfterWrite(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    AppStore &store = *data.store;
    const QString invoiceId = data.summary.invoiceIds.back();
    const QString unitId = data.summary.unitIds.front();
    HomeFigures o;
    for (auto _ : state) {
        state.PauseTiming();
        toggleUnitPaid(store, invoiceId, unitId);
        state.ResumeTiming();
        o = computeHomeFigures(store, data.monthKey);
        benchmark::DoNotOptimize(o);
    }
    state.counters["buildings"] = double(store.buildings().size());
    state.counters["shares"] = double(store.itemShares().size());
    state.counters["debtors"] = double(o.debtors);
}
BENCHMARK(BM_HomeOverviewAfterWrite)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The same after-write figures as the home keeps them: each building's overview
// kept with the building's change stamp and computed again only when the stamp
// moved (the write touches one building), then every building's figures added up.
void BM_HomeOverviewAfterWriteByStamp(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    AppStore &store = *data.store;
    const QString invoiceId = data.summary.invoiceIds.back();
    const QString unitId = data.summary.unitIds.front();
    struct Kept {
        quint64 stamp = 0;
        BuildingOverview overview;
    };
    QHash<QString, Kept> kept;
    const auto refresh = [&] {
        HomeFigures o;
        const int minDays = store.overdueDays();
        for (const Building &b : store.buildings()) {
            Kept &k = kept[b.id];
            const quint64 stamp = store.buildingStamp(b.id);
            if (k.stamp != stamp) {
                k.overview = buildingOverview(store, b.id, data.monthKey);
                k.stamp = stamp;
            }
            addBuildingFigures(o, k.overview, minDays);
        }
        return o;
    };
    refresh();
    HomeFigures o;
    for (auto _ : state) {
        state.PauseTiming();
        toggleUnitPaid(store, invoiceId, unitId);
        state.ResumeTiming();
        o = refresh();
        benchmark::DoNotOptimize(o);
    }
    state.counters["buildings"] = double(store.buildings().size());
    state.counters["debtors"] = double(o.debtors);
}
BENCHMARK(BM_HomeOverviewAfterWriteByStamp)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_HomeOverviewQueryByQuery(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(computeOverviewQueryByQuery(*data.store, data.monthKey));
}
BENCHMARK(BM_HomeOverviewQueryByQuery)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UnitBalance(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    const QString unitId = data.summary.unitIds.front();
    for (auto _ : state)
        benchmark::DoNotOptimize(unitBalance(*data.store, unitId));
}
BENCHMARK(BM_UnitBalance)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_DebtorsOfBuilding(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    const QString buildingId = data.summary.buildingIds.front();
    for (auto _ : state)
        benchmark::DoNotOptimize(debtorsOfBuilding(*data.store, buildingId, 15));
}
BENCHMARK(BM_DebtorsOfBuilding)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// Saving one invoice again (40 units × 5 items): shares, carried payments,
// transaction, patch and notification.
void BM_SaveInvoice(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    AppStore &store = *data.store;
    const QString invoiceId = data.summary.invoiceIds.back();
    for (auto _ : state) {
        state.PauseTiming();
        Invoice invoice = *store.invoiceIncludingPending(invoiceId);
        QList<InvoiceItem> items = itemsOfInvoice(store, invoiceId);
        state.ResumeTiming();
        saveInvoice(store, invoice, items, false);
    }
}
BENCHMARK(BM_SaveInvoice)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ToggleUnitPaid(benchmark::State &state)
{
    Loaded &data = dataset(int(state.range(0)));
    const QString invoiceId = data.summary.invoiceIds.back();
    const QString unitId = data.summary.unitIds.back();
    for (auto _ : state)
        toggleUnitPaid(*data.store, invoiceId, unitId);
}
BENCHMARK(BM_ToggleUnitPaid)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
