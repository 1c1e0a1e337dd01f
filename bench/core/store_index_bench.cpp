// What building the indexes of the largest list costs, index by index.

#include "core/database.h"
#include "core/store.h"
#include "core/store_lists.h"
#include "dataset.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ravelto;

namespace {

const QString &byInvoice(const ItemShare &r)
{
    return r.invoiceId;
}
const QString &byItem(const ItemShare &r)
{
    return r.itemId;
}
const QString &byUnit(const ItemShare &r)
{
    return r.unitId;
}

// Arg bits: 1 = by invoice, 2 = by item, 4 = by (invoice, unit); the id index always.
void BM_IndexShares(benchmark::State &state)
{
    struct Data {
        QTemporaryDir dir;
        AppDatabase db{dir.path()};
        AppStore store{db};
        Data()
        {
            generateDataset(db, 1);
            store.loadAll();
        }
    };
    static Data data;
    const QList<ItemShare> shares = data.store.itemShares();
    const int mode = int(state.range(0));
    for (auto _ : state) {
        RecordList<ItemShare> list;
        if (mode & 1)
            list.addIndex(byInvoice);
        if (mode & 2)
            list.addIndex(byItem);
        if (mode & 4)
            list.addPairIndex(byInvoice, byUnit);
        list.reset(shares);
        benchmark::DoNotOptimize(list.size());
    }
    state.counters["shares"] = double(shares.size());
}

} // namespace

BENCHMARK(BM_IndexShares)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond);
