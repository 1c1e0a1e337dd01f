/*
 * Builds the page lists that the sweeps walk: each entry pairs a name with a closure that takes
 * the application from its home to one page, tab or sheet and tells whether it got there. Nothing
 * opens while a list is built; the closures run later, against whichever SweepApp the sweep passes
 * in. Most of them push a page, let the event loop settle and then look at what is on top of the
 * navigator, so they rely on starting from the home. Overlays are looked up through Overlay::top()
 * instead.
 */
#include "layout/sweep_pages.h"

#include "app/main_window.h"
#include "app/search_overlay.h"
#include "app/settings_page.h"
#include "buildings/building_page.h"
#include "buildings/fund_page.h"
#include "buildings/unit_page.h"
#include "core/store.h"
#include "invoices/invoice_editor_page.h"
#include "invoices/invoice_links.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "sync/cloud_entries.h"
#include "sync/cloud_sync_page.h"
#include "sync/device_sync_page.h"
#include "sync/support_tickets_page.h"

#include <QHostAddress>
#include <QLineEdit>

namespace layout_sweep {

using namespace ravelto;
using namespace ravelto::ui;

namespace {

QWidget *top(SweepApp &app)
{
    return app.window().navigator().top();
}

// Pushes a page and tells whether it is the one on top now.
template <class PageType> bool pushed(SweepApp &app, std::function<void()> push)
{
    // The push runs before this function returns, so callers may capture their locals by
    // reference. The result of settle() is dropped: a page that never goes idle is still judged by
    // its type here.
    push();
    settle();
    return qobject_cast<PageType *>(top(app)) != nullptr;
}

// Returns null when the store has no building or when another kind of page ended up on top. The
// tab is switched after the settle, so what the switch posts is left for the caller's next run of
// the event loop.
BuildingPage *openBuilding(SweepApp &app, int tab)
{
    if (app.buildingIds().isEmpty())
        return nullptr;
    openBuildingPage(app.store(), app.buildingIds().first());
    settle();
    auto *page = qobject_cast<BuildingPage *>(top(app));
    if (page)
        page->setCurrentTab(tab);
    return page;
}

} // namespace

SweepPage homePage()
{
    // Opens nothing: it holds only if the navigator is already back at its root page.
    return {QStringLiteral("home"),
            [](SweepApp &app) { return top(app) == app.window().navigator().root(); }};
}

QList<SweepPage> framePages()
{
    // Set before the list is returned, so that it precedes each DeviceSyncPage the closures below
    // construct.
    DeviceSyncPage::setDefaultListenAddress(QHostAddress::LocalHost);
    return {
        homePage(),
        {QStringLiteral("settings"),
         [](SweepApp &app) {
             return pushed<SettingsPage>(app, [&] { pushPage(new SettingsPage(app.store())); });
         }},
        {QStringLiteral("search"),
         [](SweepApp &app) {
             SearchOverlay::open(app.store());
             settle();
             // With no overlay open, Overlay::top() is null, so it is tested before the panel is
             // searched for in it.
             auto *panel = Overlay::top() ? Overlay::top()->findChild<SearchOverlay *>() : nullptr;
             if (panel)
                 panel->field()->setText(QStringLiteral("آسانسور"));
             return panel != nullptr;
         }},
        {QStringLiteral("device sync (send)"),
         [](SweepApp &app) {
             return pushed<DeviceSyncPage>(app, [&] { pushPage(new DeviceSyncPage(app.store())); });
         }},
        {QStringLiteral("device sync (receive)"),
         [](SweepApp &app) {
             if (!pushed<DeviceSyncPage>(app, [&] { pushPage(new DeviceSyncPage(app.store())); }))
                 return false;
             // The cast needs no null check, since pushed() has just found this type on top.
             qobject_cast<DeviceSyncPage *>(top(app))->setMode(DeviceSyncPage::Mode::receive);
             return true;
         }},
        {QStringLiteral("account (sign in)"),
         [](SweepApp &app) {
             openAccount(app.store());
             settle();
             // Checks only that the home was left, not which page took its place.
             return top(app) != app.window().navigator().root();
         }},
        {QStringLiteral("cloud sync"),
         [](SweepApp &app) {
             return pushed<CloudSyncPage>(app, [&] { pushPage(new CloudSyncPage(app.store())); });
         }},
        {QStringLiteral("support tickets"),
         [](SweepApp &app) {
             return pushed<SupportTicketsPage>(app, [&] { pushPage(new SupportTicketsPage(app.store())); });
         }},
    };
}

QList<SweepPage> buildingTabs()
{
    QList<SweepPage> tabs;
    const char *const names[] = {"invoices tab", "units tab", "bill ids tab", "report tab"};
    // The index picks both the name and the tab, so the names must follow the tab order: 2 gives
    // "bill ids tab" and setCurrentTab(2). It is captured by value because the loop is over when
    // the closure runs.
    for (int tab = 0; tab < 4; ++tab)
        tabs.append({QString::fromLatin1(names[tab]),
                     [tab](SweepApp &app) { return openBuilding(app, tab) != nullptr; }});
    return tabs;
}

SweepPage quickPaymentPage()
{
    return {QStringLiteral("quick payment"), [](SweepApp &app) {
                // last() must not be called on an empty list, which a store seeded without
                // invoices gives.
                if (app.invoiceIds().isEmpty())
                    return false;
                pushQuickPaymentPage(app.store(), app.invoiceIds().last());
                settle();
                return top(app) != app.window().navigator().root();
            }};
}

QList<SweepPage> recordPages()
{
    return {
        {QStringLiteral("unit page"),
         [](SweepApp &app) {
             // The && keeps first() from being evaluated when there are no units.
             return !app.unitIds().isEmpty() &&
                    pushed<UnitPage>(app, [&] { openUnitPage(app.store(), app.unitIds().first()); });
         }},
        {QStringLiteral("fund page"),
         [](SweepApp &app) {
             return pushed<FundPage>(app, [&] { openFundPage(app.store(), app.buildingIds().first()); });
         }},
        {QStringLiteral("invoice page"),
         [](SweepApp &app) {
             if (app.invoiceIds().isEmpty())
                 return false;
             pushInvoiceDetailPage(app.store(), app.invoiceIds().last());
             settle();
             return top(app) != app.window().navigator().root();
         }},
        quickPaymentPage(),
        {QStringLiteral("invoice editor"),
         [](SweepApp &app) {
             // Looked up anew at each opening, so no pointer into a store is kept between runs;
             // null, for no invoices or an unknown id, makes the opening fail.
             const Invoice *invoice =
                 app.invoiceIds().isEmpty() ? nullptr : app.store().invoice(app.invoiceIds().last());
             return invoice && pushed<InvoiceEditorPage>(app, [&] {
                        pushInvoiceEditor(app.store(), app.buildingIds().first(), *invoice);
                    });
         }},
        {QStringLiteral("cost item sheet"),
         [](SweepApp &app) {
             const Invoice *invoice =
                 app.invoiceIds().isEmpty() ? nullptr : app.store().invoice(app.invoiceIds().last());
             if (!invoice || !pushed<InvoiceEditorPage>(app, [&] {
                     pushInvoiceEditor(app.store(), app.buildingIds().first(), *invoice);
                 }))
                 return false;
             qobject_cast<InvoiceEditorPage *>(top(app))->editItem(0);
             settle();
             // The editor stays on top of the navigator, so the sheet is detected as an overlay.
             return Overlay::top() != nullptr;
         }},
    };
}

} // namespace layout_sweep
