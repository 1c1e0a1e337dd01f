// The unit page of the heaviest unit of the large data set (60 invoices, 100
// ledger entries): opening it, its refresh after a store notification, the
// history rows alone; and the fund page's refresh.

#include "bench_app.h"
#include "buildings/fund_page.h"
#include "buildings/unit_account.h"
#include "buildings/unit_page.h"
#include "core/accounting.h"
#include "core/clock.h"
#include "core/dataset.h"
#include "core/store.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

struct Heavy {
    AppStore *store = nullptr;
    QString unitId;
    QString buildingId;
};

// The shared data set, its first unit made to owe on every invoice and given 100
// unsettled ledger entries.
Heavy &heavy()
{
    static Heavy data;
    if (!data.store) {
        LoadedDataset &d = loadedDataset(1);
        data.store = d.store.get();
        AppStore &store = *data.store;
        data.unitId = d.summary.unitIds.front();
        for (const QString &invoiceId : d.summary.invoiceIds)
            if (isUnitPaid(store, invoiceId, data.unitId))
                toggleUnitPaid(store, invoiceId, data.unitId);
        const Unit unit = *store.unit(data.unitId);
        data.buildingId = unit.buildingId;
        for (qsizetype n = store.ledgerOfUnit(unit.id).size(); n < 100; ++n) {
            LedgerEntry e;
            e.id = newId();
            e.buildingId = unit.buildingId;
            e.unitId = unit.id;
            e.type = n % 3 == 0 ? LedgerType::credit : LedgerType::debit;
            e.amount = 10'000 + n * 1'000;
            e.title = QStringLiteral("هزینه جانبی %1").arg(n);
            e.date = nowMillis() - n * 86'400'000LL;
            store.saveLedgerEntry(e, true);
        }
    }
    return data;
}

// A write that changes what the page shows: one ledger entry settled or opened again.
void flipFirstLedgerEntry(AppStore &store, const QString &unitId)
{
    LedgerEntry e = store.ledgerOfUnit(unitId).front();
    e.settled = !e.settled;
    store.saveLedgerEntry(e, false);
}

void BM_AccountHistoryRows(benchmark::State &state)
{
    Heavy &d = heavy();
    const Unit unit = *d.store->unit(d.unitId);
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = accountHistory(*d.store, unit).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_AccountHistoryRows)->Unit(benchmark::kMicrosecond);

// Built, filled, laid out and the first screen painted, at 1000 × 800.
void BM_UnitPageOpen(benchmark::State &state)
{
    ensureApplication();
    Heavy &d = heavy();
    QImage canvas(1000, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        UnitPage page(*d.store, d.unitId);
        page.resize(1000, 800);
        page.refreshNow();
        page.render(&canvas);
        benchmark::DoNotOptimize(page.balance());
    }
}
BENCHMARK(BM_UnitPageOpen)->Unit(benchmark::kMillisecond);

// After a write (not timed): the coalesced refresh of the page and of its
// history list, and the repaint of the first screen.
void BM_UnitPageAfterNotification(benchmark::State &state)
{
    ensureApplication();
    Heavy &d = heavy();
    UnitPage page(*d.store, d.unitId);
    page.resize(1000, 800);
    page.show();
    QApplication::processEvents();
    QImage canvas(1000, 800, QImage::Format_ARGB32_Premultiplied);
    int refreshes = page.refreshCount();
    for (auto _ : state) {
        state.PauseTiming();
        flipFirstLedgerEntry(*d.store, d.unitId);
        state.ResumeTiming();
        QApplication::processEvents();
        page.render(&canvas);
    }
    state.counters["refreshes"] = double(page.refreshCount() - refreshes);
}
BENCHMARK(BM_UnitPageAfterNotification)->Unit(benchmark::kMillisecond);

void BM_FundPageAfterNotification(benchmark::State &state)
{
    ensureApplication();
    Heavy &d = heavy();
    FundPage page(*d.store, d.buildingId);
    page.resize(1000, 800);
    page.show();
    QApplication::processEvents();
    QImage canvas(1000, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        flipFirstLedgerEntry(*d.store, d.unitId);
        state.ResumeTiming();
        QApplication::processEvents();
        page.render(&canvas);
    }
}
BENCHMARK(BM_FundPageAfterNotification)->Unit(benchmark::kMillisecond);

} // namespace
