// The invoices tab of a building with 600 invoices (40 units, 10 items each):
// opening it (the first time and again), a filter change, the refresh after a one-invoice store write, and
// a scroll step with its repaint; the detail page of one of its invoices: open,
// refresh, and a tap that marks a unit paid through the write and the repaint.

#include "bench_app.h"
#include "core/accounting.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/store.h"
#include "invoices/invoice_detail_page.h"
#include "invoices/invoice_list.h"
#include "invoices/invoices_tab.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

constexpr int kUnits = 40;
constexpr int kInvoices = 600;
constexpr int kItems = 10;

struct Data {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
    QStringList invoiceIds;
    QStringList unitIds;
};

Data &data()
{
    static std::unique_ptr<Data> d;
    if (d)
        return *d;
    d = std::make_unique<Data>();
    d->db = std::make_unique<AppDatabase>(d->dir.path());
    d->store = std::make_unique<AppStore>(*d->db);
    d->store->loadAll();
    AppStore &s = *d->store;
    AppStore::Batch batch(s);
    Building b;
    b.id = newId();
    b.name = QStringLiteral("برج بنچمارک");
    s.saveBuilding(b, true);
    for (int u = 0; u < kUnits; ++u) {
        Unit unit;
        unit.id = newId();
        unit.buildingId = b.id;
        unit.unitNumber = QString::number(u + 1);
        unit.name = QStringLiteral("ساکن %1").arg(u + 1);
        unit.residents = 1 + u % 4;
        unit.area = 60 + u;
        s.saveUnit(unit, true);
        d->unitIds << unit.id;
    }
    const QStringList categories{"water",    "electricity", "gas",       "cleaning", "repairs",
                                 "elevator", "charge",      "insurance", "other"};
    const qint64 day = 24LL * 3600 * 1000;
    const qint64 start = nowMillis() - kInvoices * 3 * day;
    for (int i = 0; i < kInvoices; ++i) {
        Invoice inv;
        inv.id = newId();
        inv.buildingId = b.id;
        inv.title = QStringLiteral("هزینه‌های دوره %1").arg(i + 1);
        inv.date = start + i * 3 * day;
        inv.status = i % 7 == 0 ? InvoiceStatus::settled : InvoiceStatus::open;
        QList<InvoiceItem> items;
        for (int k = 0; k < kItems; ++k) {
            InvoiceItem item;
            item.id = newId();
            item.invoiceId = inv.id;
            item.category = categories[k % categories.size()];
            item.title = item.category;
            item.amount = 400000 + 1000 * k;
            item.splitMethod = SplitMethod(k % 3);
            item.includedUnitIds = d->unitIds;
            items << item;
        }
        saveInvoice(s, inv, items, true);
        d->invoiceIds << inv.id;
        for (int u = 0; u < kUnits; u += 1 + i % 5)
            toggleUnitPaid(s, inv.id, d->unitIds[u]);
    }
    batch.commit();
    return *d;
}

QString buildingOf(Data &d)
{
    return d.store->invoice(d.invoiceIds.front())->buildingId;
}

void settleEvents()
{
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
}

// Counts the paint events a widget gets and the room they painted.
class PaintCounter : public QObject {
public:
    int paints = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

// The open: the tab made, shown, laid out and painted once, as the first turn of
// the event loop after show() paints it. A turn that painted the list other than
// exactly once, or only in part, would measure something else, so it stops the run.
// Cold, as the first open after a load: no figures kept from an earlier tab, no title measured.
void openTab(benchmark::State &state, bool cold)
{
    ensureApplication();
    Data &d = data();
    const QString building = buildingOf(d);
    { // the figures of the building, kept for the reopens
        InvoicesTab warm(*d.store, building);
    }
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            forgetKeptInvoiceFigures(*d.store);
            InvoiceCardDelegate::forgetMeasures();
            state.ResumeTiming();
        }
        InvoicesTab tab(*d.store, building);
        PaintCounter counter;
        tab.list()->viewport()->installEventFilter(&counter);
        tab.resize(int(state.range(0)), 900);
        tab.show();
        settleEvents();
        if (counter.paints != 1 || !(QRegion(tab.list()->viewport()->rect()) - counter.painted).isEmpty()) {
            state.SkipWithError("the list was not painted whole exactly once");
            break;
        }
    }
    state.counters["invoices"] = kInvoices;
}

void BM_InvoicesTabOpen(benchmark::State &state)
{
    openTab(state, true);
}
BENCHMARK(BM_InvoicesTabOpen)->Arg(420)->Arg(1200)->Unit(benchmark::kMillisecond);

// Opened again with no write since the last tab closed.
void BM_InvoicesTabReopen(benchmark::State &state)
{
    openTab(state, false);
}
BENCHMARK(BM_InvoicesTabReopen)->Arg(420)->Arg(1200)->Unit(benchmark::kMillisecond);

void BM_InvoicesTabFilterChange(benchmark::State &state)
{
    ensureApplication();
    Data &d = data();
    InvoicesTab tab(*d.store, buildingOf(d));
    tab.resize(420, 900);
    tab.show();
    settleEvents();
    const InvFilter filters[] = {InvFilter::unpaid, InvFilter::all, InvFilter::settled, InvFilter::all};
    int n = 0;
    for (auto _ : state) {
        tab.setFilter(filters[n++ % 4]);
        tab.refreshNow();
        tab.list()->viewport()->repaint();
    }
}
BENCHMARK(BM_InvoicesTabFilterChange)->Unit(benchmark::kMillisecond);

void BM_InvoicesTabAfterNotification(benchmark::State &state)
{
    ensureApplication();
    Data &d = data();
    InvoicesTab tab(*d.store, buildingOf(d));
    tab.resize(420, 900);
    tab.show();
    settleEvents();
    const QString invoice = d.invoiceIds[kInvoices / 2];
    const QString unit = d.unitIds[1];
    for (auto _ : state) {
        // The write (one row changes) and its notification, which queues the tab's refresh.
        toggleUnitPaid(*d.store, invoice, unit);
        // The coalesced refresh as the event loop runs it, with the repaint it asks for.
        QApplication::processEvents();
        tab.list()->viewport()->repaint();
    }
}
BENCHMARK(BM_InvoicesTabAfterNotification)->Unit(benchmark::kMillisecond);

// The store write alone, to tell its share of the figure above.
void BM_InvoicesTabNotifyingWrite(benchmark::State &state)
{
    ensureApplication();
    Data &d = data();
    const QString invoice = d.invoiceIds[kInvoices / 2];
    const QString unit = d.unitIds[1];
    for (auto _ : state)
        toggleUnitPaid(*d.store, invoice, unit);
}
BENCHMARK(BM_InvoicesTabNotifyingWrite)->Unit(benchmark::kMillisecond);

void BM_InvoicesTabScrollStep(benchmark::State &state)
{
    ensureApplication();
    Data &d = data();
    InvoicesTab tab(*d.store, buildingOf(d));
    tab.resize(420, 900);
    tab.show();
    settleEvents();
    QScrollBar *bar = tab.list()->verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value = (value + 120) % qMax(1, bar->maximum());
        bar->setValue(value);
        tab.list()->viewport()->repaint();
    }
    state.counters["rows"] = tab.model()->rowCount();
}
BENCHMARK(BM_InvoicesTabScrollStep)->Unit(benchmark::kMicrosecond);

void BM_DetailPageOpen(benchmark::State &state)
{
    ensureApplication();
    Data &d = data();
    const QString invoice = d.invoiceIds[10];
    for (auto _ : state) {
        InvoiceDetailPage page(*d.store, invoice);
        page.resize(420, 900);
        page.show();
        settleEvents();
        page.repaint();
    }
}
BENCHMARK(BM_DetailPageOpen)->Unit(benchmark::kMillisecond);

void BM_DetailPageTapPaid(benchmark::State &state)
{
    ensureApplication();
    Data &d = data();
    const QString invoice = d.invoiceIds[11];
    InvoiceDetailPage page(*d.store, invoice);
    page.resize(420, 900);
    page.show();
    settleEvents();
    for (auto _ : state) {
        toggleUnitPaid(*d.store, invoice, d.unitIds[3]); // the tap's write
        page.refreshNow();
        page.repaint();
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DetailPageTapPaid)->Unit(benchmark::kMillisecond);

} // namespace
