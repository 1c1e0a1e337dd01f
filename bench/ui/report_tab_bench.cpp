// The building report tab of the biggest building over "همه" after one store
// notification: every figure computed again, the tab's cards rebuilt and laid
// out, and both charts painted. On the large (scale 1) and stress (scale 10) sets.

#include "bench_app.h"
#include "buildings/report_charts.h"
#include "buildings/report_tab.h"
#include "core/accounting.h"
#include "core/dataset.h"
#include "core/store.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

void BM_ReportTabAfterNotification(benchmark::State &state)
{
    ensureApplication();
    LoadedDataset &d = loadedDataset(int(state.range(0)));
    // Every building has as many invoices and items: the first is as big as any.
    const QString buildingId = d.summary.buildingIds.front();
    BuildingReportTab tab(*d.store, buildingId);
    tab.resize(1000, 2400);
    tab.show();
    QApplication::processEvents();
    QImage canvas(1000, 400, QImage::Format_ARGB32_Premultiplied);
    const QString invoiceId = d.summary.invoiceIds.back();
    const QString unitId = d.summary.unitIds.front();
    for (auto _ : state) {
        state.PauseTiming();
        toggleUnitPaid(*d.store, invoiceId, unitId); // the notification
        state.ResumeTiming();
        tab.refreshNow();
        tab.layout()->activate();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter p(&canvas);
        tab.chart()->render(&p);
        if (auto *donut = tab.findChild<CategoryDonutCard *>())
            donut->render(&p, QPoint(0, 220));
        p.end();
        state.PauseTiming();
        QApplication::processEvents(); // the coalesced refresh of the notification, and the deferred deletes
        state.ResumeTiming();
    }
    state.counters["invoices"] = double(d.store->invoicesOfBuilding(buildingId).size());
    state.counters["debtors"] = double(tab.figures().debtors.size());
}
BENCHMARK(BM_ReportTabAfterNotification)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
