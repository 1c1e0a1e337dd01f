// The invoice screens on a large building: 40 units and 600 invoices (five
// years of ten invoices a month) of 5 cost items each, a third of the units
// paid. The editor's live preview of a 10-item invoice, the invoices tab's list
// and the detail page's figures.

#include "app/main_window.h"
#include "bench_app.h"
#include "core/accounting.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/jalali.h"
#include "core/store.h"
#include "invoices/cost_item_sheet.h"
#include "invoices/invoice_editor_page.h"
#include "invoices/invoice_editor_state.h"
#include "invoices/invoice_figures.h"
#include "invoices/invoice_list.h"
#include "invoices/share_preview.h"
#include "invoices/shares_preview.h"
#include "kit/form_sheet.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/theme.h"

#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

struct LargeBuilding {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
    QList<Unit> units;
    QStringList invoiceIds; // newest first
};

QList<InvoiceItem> tenItems(const QString &invoiceId, const QList<Unit> &units, int count)
{
    QList<InvoiceItem> items;
    QStringList all;
    for (const Unit &u : units)
        all << u.id;
    for (int k = 0; k < count; ++k) {
        InvoiceItem item;
        item.id = newId();
        item.invoiceId = invoiceId;
        item.category = QStringList{"water", "electricity", "gas", "cleaning", "repairs"}[k % 5];
        item.title = QStringLiteral("هزینه ") + QString::number(k);
        item.amount = 1'000'000 + 137'003 * k;
        item.splitMethod = SplitMethod(k % 4);
        item.includedUnitIds = all;
        if (item.splitMethod == SplitMethod::custom) {
            for (int u = 0; u < units.size(); ++u)
                item.customWeights.insert(units[u].id, 10'000 + 1'000 * (u % 9));
        }
        if (k == 3)
            item.payerUnitId = units[7].id;
        items.append(item);
    }
    return items;
}

LargeBuilding &largeBuilding()
{
    static std::unique_ptr<LargeBuilding> b;
    if (b)
        return *b;
    b = std::make_unique<LargeBuilding>();
    b->db = std::make_unique<AppDatabase>(b->dir.path());
    b->store = std::make_unique<AppStore>(*b->db);
    b->store->loadAll();
    Building building;
    building.id = newId();
    building.name = QStringLiteral("برج بزرگ");
    b->store->saveBuilding(building, true);
    for (int u = 0; u < 40; ++u) {
        Unit unit;
        unit.id = newId();
        unit.buildingId = building.id;
        unit.name = QStringLiteral("ساکن ") + QString::number(u + 1);
        unit.unitNumber = QString::number(u + 1);
        unit.residents = 1 + u % 5;
        unit.area = 60 + (u % 7) * 12.5;
        b->store->saveUnit(unit, true);
    }
    b->units = unitsOfBuilding(*b->store, building.id);
    const qint64 start = QDateTime(fromJalali(1398, 1, 5), QTime(10, 0)).toMSecsSinceEpoch();
    // The newest of them has 10 items: the one the detail page shows.
    for (int i = 0; i < 600; ++i) {
        Invoice inv;
        inv.id = newId();
        inv.buildingId = building.id;
        inv.title = QStringLiteral("فاکتور ") + QString::number(i);
        inv.date = start + qint64(i) * 3 * 86'400'000;
        inv.createdAt = inv.date;
        saveInvoice(*b->store, inv, tenItems(inv.id, b->units, i == 599 ? 10 : 5), true);
        for (int u = 0; u < 40; u += 3)
            toggleUnitPaid(*b->store, inv.id, b->units[u].id);
    }
    for (const Invoice &inv : b->store->invoicesOfBuilding(building.id))
        b->invoiceIds << inv.id;
    return *b;
}

} // namespace

// One keystroke in an amount field: the preview of a 10-item invoice over 40 units.
static void BM_EditorPreview40Units10Items(benchmark::State &state)
{
    LargeBuilding &b = largeBuilding();
    QList<InvoiceItem> items = tenItems(QStringLiteral("draft"), b.units, 10);
    qint64 k = 0;
    for (auto _ : state) {
        items[2].amount = 2'000'000 + (++k % 10);
        const SharePreview preview = computeSharePreview(items, b.units);
        benchmark::DoNotOptimize(preview.totalDue);
    }
}
BENCHMARK(BM_EditorPreview40Units10Items)->Unit(benchmark::kMicrosecond);

// The invoices tab's list after a notification: classes, counts, months and rows.
static void BM_InvoiceList600(benchmark::State &state)
{
    LargeBuilding &b = largeBuilding();
    const QString buildingId = b.store->buildings().first().id;
    InvoiceListState list;
    for (auto _ : state) {
        const InvoiceListView view = buildInvoiceList(*b.store, buildingId, list);
        benchmark::DoNotOptimize(view.rows.size());
    }
}
BENCHMARK(BM_InvoiceList600)->Unit(benchmark::kMicrosecond);

// The detail page's figures of one 40-unit invoice.
static void BM_DetailFigures40Units(benchmark::State &state)
{
    LargeBuilding &b = largeBuilding();
    const QString id = b.invoiceIds.first();
    for (auto _ : state) {
        const auto figures = invoiceDetailFigures(*b.store, id);
        benchmark::DoNotOptimize(figures->paidSum);
    }
}
BENCHMARK(BM_DetailFigures40Units)->Unit(benchmark::kMicrosecond);

namespace {

MainWindow &benchWindow()
{
    static std::unique_ptr<MainWindow> window;
    if (!window) {
        ensureApplication();
        applyThemeToApplication(buildTheme(false, false, 1.0));
        window = std::make_unique<MainWindow>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1100, 800);
        window->navigator().setRoot(new QWidget);
        window->show();
    }
    return *window;
}

InvoiceEditorPage *openDraft(LargeBuilding &b, MainWindow &window)
{
    auto *page = new InvoiceEditorPage(*b.store, b.store->buildings().first().id);
    // The save reads the title from its field.
    page->titleField()->setText(QStringLiteral("هزینه‌های مهر"));
    page->state().title = page->titleField()->text();
    for (const InvoiceItem &item : tenItems(page->state().invoiceId(), b.units, 10))
        page->state().addItem(item);
    window.navigator().push(page);
    page->refreshNow();
    QCoreApplication::processEvents();
    return page;
}

} // namespace

// One changed amount on the editor page: the item rows, the total and the
// preview rebuilt, then the whole page painted (1100 wide).
static void BM_EditorPageRepaint40Units10Items(benchmark::State &state)
{
    LargeBuilding &b = largeBuilding();
    MainWindow &window = benchWindow();
    InvoiceEditorPage *page = openDraft(b, window);
    QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
    qint64 k = 0;
    for (auto _ : state) {
        InvoiceItem item = page->state().items()[2];
        item.amount = 2'000'000 + (++k % 10);
        page->state().replaceItem(2, item);
        page->refreshNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter painter(&image);
        page->render(&painter);
    }
    window.navigator().popToRoot();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_EditorPageRepaint40Units10Items)->Unit(benchmark::kMillisecond);

// The preview card alone: recomputed and painted.
static void BM_SharesPreviewPaint40Units(benchmark::State &state)
{
    LargeBuilding &b = largeBuilding();
    ensureApplication();
    QList<InvoiceItem> items = tenItems(QStringLiteral("draft"), b.units, 10);
    SharesPreview preview;
    preview.setLayoutDirection(Qt::RightToLeft);
    preview.resize(840, preview.heightForWidth(840));
    QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
    qint64 k = 0;
    for (auto _ : state) {
        items[2].amount = 2'000'000 + (++k % 10);
        preview.setData(items, b.units);
        QPainter painter(&image);
        preview.render(&painter);
    }
}
BENCHMARK(BM_SharesPreviewPaint40Units)->Unit(benchmark::kMillisecond);

namespace {

// The 10-item draft open in the editor (1100 wide) with the sheet of its third
// item over it, for as long as it lives.
struct OpenItemSheet {
    MainWindow &window = benchWindow();
    CostItemSheet *sheet = nullptr;

    OpenItemSheet()
    {
        openDraft(largeBuilding(), window)->editItem(2);
        QCoreApplication::processEvents();
        if (Overlay *top = Overlay::top())
            sheet = top->findChild<CostItemSheet *>();
    }
    ~OpenItemSheet()
    {
        while (Overlay::closeTop()) {
        }
        window.navigator().popToRoot();
        QCoreApplication::processEvents();
    }
};

// One keystroke in the amount field: a digit typed, or the last one taken back.
void typeIntoAmount(CostItemSheet *sheet, qint64 k)
{
    QLineEdit *field = sheet->amountField()->lineEdit();
    const bool digit = k % 2 == 0;
    QKeyEvent press(QEvent::KeyPress, digit ? Qt::Key_5 : Qt::Key_Backspace, Qt::NoModifier,
                    digit ? QStringLiteral("۵") : QString());
    QCoreApplication::sendEvent(field, &press);
}

} // namespace

// One keystroke in the cost-item sheet's amount field, with 10 items over 40
// units: the sheet's state and its share preview of the whole invoice
// recomputed (the live preview).
static void BM_CostItemSheetKeystroke40Units10Items(benchmark::State &state)
{
    const OpenItemSheet open;
    qint64 k = 0;
    for (auto _ : state) {
        typeIntoAmount(open.sheet, k++);
        benchmark::DoNotOptimize(open.sheet->sharesPreview()->preview().totalDue);
    }
}
BENCHMARK(BM_CostItemSheetKeystroke40Units10Items)->Unit(benchmark::kMicrosecond);

// The same keystroke and then the window painted: the page behind and the sheet
// with its preview, laid out again.
static void BM_CostItemSheetKeystrokeRepaint40Units10Items(benchmark::State &state)
{
    const OpenItemSheet open;
    QImage image(open.window.size(), QImage::Format_ARGB32_Premultiplied);
    qint64 k = 0;
    for (auto _ : state) {
        typeIntoAmount(open.sheet, k++);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter painter(&image);
        open.window.render(&painter);
    }
}
BENCHMARK(BM_CostItemSheetKeystrokeRepaint40Units10Items)->Unit(benchmark::kMillisecond);

// Save of a 10-item invoice over 40 units: from the button to the closed editor.
static void BM_EditorSave40Units10Items(benchmark::State &state)
{
    LargeBuilding &b = largeBuilding();
    MainWindow &window = benchWindow();
    for (auto _ : state) {
        state.PauseTiming();
        // The pause between two invoices, in which the log is copied into the file.
        b.db->checkpointIfDue();
        InvoiceEditorPage *page = openDraft(b, window);
        state.ResumeTiming();
        page->saveButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(window.navigator().depth());
    }
    // Every press stored its invoice (a refused save would time nothing but a snackbar).
    state.counters["stored"] =
        double(b.store->invoicesOfBuilding(b.store->buildings().first().id).size() - 600);
}
BENCHMARK(BM_EditorSave40Units10Items)->Unit(benchmark::kMillisecond)->Iterations(30);
