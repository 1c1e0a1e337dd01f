// The global search on every keystroke, and the report tab's figures of the
// biggest building, over the large (scale 1: 400 units, 600 invoices) and the
// stress (scale 10: 4,000 units, 6,000 invoices) data sets.

#include "core/report_figures.h"
#include "core/search.h"
#include "core/store.h"
#include "dataset.h"

#include <benchmark/benchmark.h>
#include <map>

using namespace ravelto;

namespace {

// The shared data set, with the building that has the most invoice items.
struct Data {
    AppStore *store = nullptr;
    QString biggest;
};

Data &data(int scale)
{
    static std::map<int, Data> cache;
    Data &slot = cache[scale];
    if (!slot.store) {
        slot.store = loadedDataset(scale).store.get();
        qsizetype most = -1;
        for (const Building &b : slot.store->buildings()) {
            qsizetype items = 0;
            for (const Invoice *inv : slot.store->invoicesOfBuildingIncludingPending(b.id))
                items += slot.store->itemsByInvoice(inv->id).size();
            if (items > most) {
                most = items;
                slot.biggest = b.id;
            }
        }
    }
    return slot;
}

// Typing "ساکن ۱۲" one key at a time: every prefix searched once per iteration.
void BM_SearchTyping(benchmark::State &state)
{
    const AppStore &store = *data(int(state.range(0))).store;
    const QString typed = QStringLiteral("ساکن ۱۲");
    qsizetype hits = 0;
    for (auto _ : state) {
        for (qsizetype n = 1; n <= typed.size(); ++n)
            hits += searchAll(typed.left(n), store).size();
    }
    state.SetItemsProcessed(state.iterations() * typed.size());
    state.counters["per_key_us"] = benchmark::Counter(
        double(state.iterations() * typed.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["units"] = double(store.units().size());
    state.counters["invoices"] = double(store.invoices().size());
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SearchTyping)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// One keystroke whose query matches nothing: every field of the store is tried.
void BM_SearchNoMatch(benchmark::State &state)
{
    const AppStore &store = *data(int(state.range(0))).store;
    for (auto _ : state)
        benchmark::DoNotOptimize(searchAll(QStringLiteral("ناموجود"), store));
}
BENCHMARK(BM_SearchNoMatch)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// A Persian-digit phone fragment.
void BM_SearchPhoneFragment(benchmark::State &state)
{
    const AppStore &store = *data(int(state.range(0))).store;
    for (auto _ : state)
        benchmark::DoNotOptimize(searchAll(QStringLiteral("۹۱۲۱۰۰۰۱۰"), store));
}
BENCHMARK(BM_SearchPhoneFragment)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ReportFiguresAll(benchmark::State &state)
{
    Data &d = data(int(state.range(0)));
    const qint64 now = d.store->invoices().front().date;
    for (auto _ : state)
        benchmark::DoNotOptimize(reportFigures(*d.store, d.biggest, ReportPeriod{}, now));
}
BENCHMARK(BM_ReportFiguresAll)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
