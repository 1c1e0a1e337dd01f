/*
 * Supplies the widget that fills each tab of the building page. builtInBuildingTab turns a tab
 * into a factory, and calling that factory builds a new tab widget for one building. The units,
 * bill identifier and invoice tabs need no wiring here, so their factories ignore the page. The
 * report tab sends out requests instead of opening screens, and its factory connects them to the
 * unit page, the fund page and the debt reminder sheet.
 */
#include "buildings/building_tabs.h"

#include "buildings/bill_ids.h"
#include "buildings/fund_page.h"
#include "buildings/report_tab.h"
#include "buildings/unit_page.h"
#include "buildings/units_tab.h"
#include "core/store.h"
#include "invoices/invoices_tab.h"
#include "kit/error_guard.h"
#include "reports/debt_reminder_sheet.h"

namespace ravelto::ui {

namespace {

QWidget *makeUnitsTab(AppStore &store, const QString &buildingId, BuildingPage *)
{
    return new UnitsTab(store, buildingId);
}

QWidget *makeBillIdsTab(AppStore &store, const QString &buildingId, BuildingPage *)
{
    return new BillIdsTab(store, buildingId);
}

QWidget *makeReportTab(AppStore &store, const QString &buildingId, BuildingPage *page)
{
    auto *tab = new BuildingReportTab(store, buildingId);
    // The lambdas below run long after this call, so they keep the store's address; the store has
    // to outlive the page.
    AppStore *s = &store;
    QObject::connect(tab, &BuildingReportTab::unitRequested, page,
                     guarded([s](const QString &unitId) { openUnitPage(*s, unitId); }));
    QObject::connect(tab, &BuildingReportTab::fundRequested, page,
                     guarded([s](const QString &id) { openFundPage(*s, id); }));
    QObject::connect(tab, &BuildingReportTab::debtReminderRequested, page,
                     guarded([s, page](const QString &id) {
                         // The building is looked up at the time of the request, because it may
                         // have gone since the tab was made; then no sheet opens.
                         const Building *b = s->building(id);
                         if (b)
                             showDebtReminderSheet(page, *s, b->id);
                     }));
    return tab;
}

} // namespace

BuildingTabFactory builtInBuildingTab(BuildingTab tab)
{
    switch (tab) {
    case BuildingTab::units:
        return makeUnitsTab;
    case BuildingTab::report:
        return makeReportTab;
    case BuildingTab::billIds:
        return makeBillIdsTab;
    case BuildingTab::invoices:
        return [](AppStore &store, const QString &buildingId, BuildingPage *) -> QWidget * {
            return new InvoicesTab(store, buildingId);
        };
    }
    // Reached only by a value outside the enum: the empty function stands for a tab without a
    // factory.
    return {};
}

} // namespace ravelto::ui
