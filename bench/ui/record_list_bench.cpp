// A list that can grow, on the kit's model and delegate: the 600 invoices of the
// large data set (10 buildings × 60) as card rows. Three costs, each goal one
// frame (16 ms): building the model and the view and painting the first screen;
// a store write that changes one invoice, with the model's refresh and the
// repaint; scrolling a screen further, with the paint.

#include "bench_app.h"
#include "core/accounting.h"
#include "core/dataset.h"
#include "core/store.h"
#include "support/demo_invoice_list.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// The window a page lives in, shown once: a list is built inside a window
// that is already on screen.
QWidget &window()
{
    static QWidget *w = [] {
        auto *host = new QWidget;
        host->setLayoutDirection(Qt::RightToLeft);
        host->setAttribute(Qt::WA_DontShowOnScreen);
        host->resize(1000, 700);
        host->show();
        QApplication::processEvents();
        return host;
    }();
    return *w;
}

struct ListOnScreen {
    explicit ListOnScreen(const AppStore &store) : model(store, QString()), view(&window())
    {
        view.setModel(&model);
        view.setItemDelegate(new demo_list::InvoiceDelegate(&view));
        view.setGeometry(0, 0, 1000, 700);
        view.show();
        QApplication::processEvents();
    }
    void paint() { view.viewport()->render(&canvas); }
    demo_list::InvoiceModel model;
    RecordListView view;
    QImage canvas{1000, 700, QImage::Format_ARGB32_Premultiplied};
};

void BM_RecordListBuild(benchmark::State &state)
{
    ensureApplication();
    LoadedDataset &d = loadedDataset(1);
    for (auto _ : state) {
        ListOnScreen list(*d.store);
        list.paint();
        if (list.model.rowCount() != 600) {
            state.SkipWithError("the large data set has not 600 invoices");
            return;
        }
    }
}
BENCHMARK(BM_RecordListBuild)->Unit(benchmark::kMillisecond);

void BM_RecordListOneRowChanged(benchmark::State &state)
{
    ensureApplication();
    LoadedDataset &d = loadedDataset(1);
    ListOnScreen list(*d.store);
    const QString invoiceId = d.summary.invoiceIds.back();
    const QString unitId = d.summary.unitIds.front();
    for (auto _ : state) {
        toggleUnitPaid(*d.store, invoiceId, unitId);
        QApplication::processEvents(); // the coalesced notification: the model's refresh
        list.paint();
    }
}
BENCHMARK(BM_RecordListOneRowChanged)->Unit(benchmark::kMillisecond);

void BM_RecordListScroll(benchmark::State &state)
{
    ensureApplication();
    LoadedDataset &d = loadedDataset(1);
    ListOnScreen list(*d.store);
    QScrollBar *bar = list.view.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        list.paint();
    }
}
BENCHMARK(BM_RecordListScroll)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The query alone: the rows with their figures, without model or view.
void BM_RecordListQuery(benchmark::State &state)
{
    LoadedDataset &d = loadedDataset(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(demo_list::invoiceRows(*d.store, QString()));
}
BENCHMARK(BM_RecordListQuery)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The model alone: the query and the rows kept.
void BM_RecordListModelOnly(benchmark::State &state)
{
    ensureApplication();
    LoadedDataset &d = loadedDataset(1);
    for (auto _ : state) {
        demo_list::InvoiceModel model(*d.store, QString());
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_RecordListModelOnly)->Unit(benchmark::kMillisecond);

} // namespace
