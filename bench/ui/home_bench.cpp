// The home and building screens on the large (scale 1: 10 buildings × 40 units × 60
// invoices) and stress (scale 10: 100 buildings) sets:
// - one home refresh after a store notification (a payment of the first building),
//   laid out and the whole window painted; and the same as the window goes through
//   it, repainting what changed;
// - opening a 40-unit building page on its units tab, laid out and painted;
// - one keystroke in the units search over 400 units: the filter and the repaint.

#include "app/home_screen.h"
#include "app/main_window.h"
#include "bench_app.h"
#include "buildings/building_card.h"
#include "buildings/building_page.h"
#include "buildings/home_overview.h"
#include "buildings/units_tab.h"
#include "core/accounting.h"
#include "core/database.h"
#include "core/dataset.h"
#include "core/store.h"
#include "kit/navigator.h"
#include "kit/record_list_view.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// Lays the widget out and paints it into an image, as the frame would.
void paintInto(QWidget *widget, QImage &canvas)
{
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter p(&canvas);
    widget->render(&p);
}

void BM_HomeRefreshAfterWrite(benchmark::State &state)
{
    ensureApplication();
    LoadedDataset &d = loadedDataset(int(state.range(0)));
    MainWindow window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1100, 900);
    auto *home = new HomeScreen(*d.store);
    window.navigator().setRoot(home);
    window.show();
    QApplication::processEvents();
    QImage canvas(1100, 900, QImage::Format_ARGB32_Premultiplied);
    const QString invoiceId = d.summary.invoiceIds.back();
    const QString unitId = d.summary.unitIds.front();
    for (auto _ : state) {
        state.PauseTiming();
        toggleUnitPaid(*d.store, invoiceId, unitId); // the notification
        state.ResumeTiming();
        home->refreshNow();
        paintInto(home, canvas);
        state.PauseTiming();
        QApplication::processEvents(); // the coalesced refresh and the deferred deletes
        state.ResumeTiming();
    }
    state.counters["buildings"] = double(d.summary.buildings);
}
BENCHMARK(BM_HomeRefreshAfterWrite)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The same write, as the window goes through it: the coalesced refresh, the layout
// and the repaint of what changed into the window's backing store, in one turn of
// the event loop. The counters tell how many building cards and figure tiles were
// repainted per write (the touched building's card is the last one, below the
// window: none) and how many refreshes ran (one).
void BM_HomeRepaintAfterWrite(benchmark::State &state)
{
    ensureApplication();
    LoadedDataset &d = loadedDataset(int(state.range(0)));
    MainWindow window;
    window.resize(1100, 900);
    auto *home = new HomeScreen(*d.store);
    window.navigator().setRoot(home);
    window.show();
    QApplication::processEvents();
    QApplication::processEvents();
    PaintCounter counter, tiles;
    for (BuildingCard *card : home->buildingCards())
        card->installEventFilter(&counter);
    for (OverviewStatCard *tile : home->overview()->tiles())
        tile->installEventFilter(&tiles);
    const QString invoiceId = d.summary.invoiceIds.back();
    const QString unitId = d.summary.unitIds.front();
    const int refreshes = home->refreshCount();
    for (auto _ : state) {
        state.PauseTiming();
        toggleUnitPaid(*d.store, invoiceId, unitId); // the notification
        state.ResumeTiming();
        QApplication::processEvents();
    }
    state.counters["buildings"] = double(d.summary.buildings);
    state.counters["cardPaints"] = benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
    state.counters["tilePaints"] = benchmark::Counter(tiles.paints, benchmark::Counter::kAvgIterations);
    state.counters["refreshes"] =
        benchmark::Counter(home->refreshCount() - refreshes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HomeRepaintAfterWrite)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_OpenBuildingPageOnUnitsTab(benchmark::State &state)
{
    ensureApplication();
    LoadedDataset &d = loadedDataset(1);
    MainWindow window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1100, 900);
    window.navigator().setRoot(new QWidget);
    window.show();
    QApplication::processEvents();
    QImage canvas(1100, 900, QImage::Format_ARGB32_Premultiplied);
    const QString buildingId = d.summary.buildingIds.front();
    for (auto _ : state) {
        auto *page = new BuildingPage(*d.store, buildingId);
        window.navigator().push(page);
        page->setCurrentTab(int(BuildingTab::units));
        page->refreshNow();
        paintInto(page, canvas);
        state.PauseTiming();
        window.navigator().popToRoot();
        QApplication::processEvents();
        // The closed page goes, as the event loop would delete it (processEvents outside a
        // running loop leaves a deleteLater waiting).
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["units"] = double(unitsOfBuilding(*d.store, buildingId).size());
    // What the window holds once every page has gone again: a page that leaves widgets
    // behind makes every later open walk them too.
    state.counters["widgets_left"] = double(window.findChildren<QWidget *>().size());
}
BENCHMARK(BM_OpenBuildingPageOnUnitsTab)->Unit(benchmark::kMillisecond);

// One building of 400 units, each with a mobile number.
struct Large {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
};

Large &fourHundredUnits()
{
    static std::unique_ptr<Large> large;
    if (!large) {
        large = std::make_unique<Large>();
        large->db = std::make_unique<AppDatabase>(large->dir.path());
        large->store = std::make_unique<AppStore>(*large->db);
        large->store->loadAll();
        Building b;
        b.id = QStringLiteral("b");
        b.name = QStringLiteral("برج بزرگ");
        AppStore::Batch batch(*large->store);
        large->store->saveBuilding(b, true);
        for (int i = 1; i <= 400; ++i) {
            Unit u;
            u.id = QStringLiteral("u%1").arg(i);
            u.buildingId = b.id;
            u.unitNumber = QString::number(i);
            u.name = QStringLiteral("ساکن شماره %1").arg(i);
            u.phone = QStringLiteral("0912%1").arg(1000000 + i * 37, 7, 10, QLatin1Char('0'));
            large->store->saveUnit(u, true);
        }
        batch.commit();
    }
    return *large;
}

void BM_UnitsSearchKeystroke400(benchmark::State &state)
{
    ensureApplication();
    Large &l = fourHundredUnits();
    UnitsTab tab(*l.store, QStringLiteral("b"));
    tab.setAttribute(Qt::WA_DontShowOnScreen);
    tab.resize(1000, 900);
    tab.show();
    QApplication::processEvents();
    QImage canvas(1000, 900, QImage::Format_ARGB32_Premultiplied);
    // Typing "۰۹۱۲۱" and deleting it again, one key at a time.
    const QStringList steps{QStringLiteral("۰"),     QStringLiteral("۰۹"),
                            QStringLiteral("۰۹۱"),   QStringLiteral("۰۹۱۲"),
                            QStringLiteral("۰۹۱۲۱"), QStringLiteral("۰۹۱۲"),
                            QStringLiteral("۰۹۱"),   QStringLiteral("۰۹"),
                            QStringLiteral("۰"),     QString()};
    qsizetype step = 0;
    for (auto _ : state) {
        tab.searchField()->setText(steps[step]);
        step = (step + 1) % steps.size();
        paintInto(&tab, canvas);
    }
    state.counters["units"] = 400;
}
BENCHMARK(BM_UnitsSearchKeystroke400)->Unit(benchmark::kMillisecond);

} // namespace
