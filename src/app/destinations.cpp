/*
 * Carries out the jumps from the home, the building screens and the search to pages that other
 * parts own, so callers need not know the page classes. Some openers build a page over the store
 * and hand it to the navigator through one helper; others pass the call on to a function of the
 * part that owns the screen. Callers ask the matching can function first, since the openers of
 * single destinations do not check it themselves.
 */
#include "app/destinations.h"

#include "app/search_overlay.h"
#include "app/settings_page.h"
#include "buildings/bill_ids.h"
#include "buildings/building_page.h"
#include "buildings/fund_page.h"
#include "buildings/service_contacts.h"
#include "buildings/unit_editor_page.h"
#include "buildings/unit_page.h"
#include "core/search.h"
#include "core/store.h"
#include "invoices/invoice_links.h"
#include "kit/navigator.h"
#include "kit/page.h"
#include "reports/debt_reminder_sheet.h"
#include "reports/export_pages.h"
#include "sync/cloud_entries.h"

namespace ravelto::ui {

namespace {
// Takes over the page in either case: the openers create theirs without a parent, so with no
// navigator nothing else would free it.
void push(QWidget *page)
{
    if (Navigator *navigator = Navigator::instance())
        navigator->push(page);
    else
        delete page;
}
} // namespace

bool canOpenSearch()
{
    return true;
}

void openSearch(AppStore &store)
{
    SearchOverlay::open(store);
}

bool canOpenSettings()
{
    return true;
}

void openSearchHit(AppStore &store, const SearchHit &hit)
{
    // The id is read according to the kind: a unit hit carries a unit id, an invoice hit an
    // invoice id. A contact hit's id is not used; the whole contacts page opens.
    switch (hit.kind) {
    case SearchKind::building:
        openBuildingPage(store, hit.id);
        break;
    case SearchKind::unit:
        openUnitPage(store, hit.id);
        break;
    case SearchKind::invoice:
        if (canOpenInvoicePage()) {
            openInvoicePage(store, hit.id);
        } else if (const Invoice *invoice = store.invoice(hit.id)) {
            openBuildingPage(store, invoice->buildingId);
        }
        break;
    case SearchKind::contact:
        openServiceContacts(store);
        break;
    }
}

void openSettings(AppStore &store)
{
    push(new SettingsPage(store));
}

bool canOpenServiceContacts()
{
    return true;
}

void openServiceContacts(AppStore &store)
{
    push(new ServiceContactsPage(store));
}

void openUnitPage(AppStore &store, const QString &unitId)
{
    push(new UnitPage(store, unitId));
}

bool canOpenUnitStatement()
{
    return true;
}

void openUnitStatement(AppStore &store, const QString &unitId)
{
    push(new UnitStatementExportPage(store, unitId));
}

bool canOpenInvoicePage()
{
    return true;
}

void openInvoicePage(AppStore &store, const QString &invoiceId)
{
    pushInvoiceDetailPage(store, invoiceId);
}

// The editor's owner sets its opener (invoices/invoice_links.h).
bool canOpenInvoiceEditor()
{
    // Not a constant like the other answers here: it is asked anew on each call.
    return canOpenInvoiceEditorPage();
}

void openInvoiceEditor(AppStore &store, const QString &buildingId)
{
    openInvoiceEditorPage(store, buildingId, std::nullopt);
}

void openFundPage(AppStore &store, const QString &buildingId)
{
    push(new FundPage(store, buildingId));
}

bool canOpenUnitsStatement()
{
    return true;
}

void openUnitsStatement(AppStore &store, const QString &buildingId)
{
    push(new UnitsStatementExportPage(store, buildingId));
}

bool canShowDebtReminders()
{
    return true;
}

void showDebtReminders(QWidget *context, AppStore &store, const Building &building)
{
    // The sheet gets the id alone, so it does not depend on the caller's record.
    showDebtReminderSheet(context, store, building.id);
}

bool canEditBillIds()
{
    return true;
}

void openNewBillId(QWidget *, AppStore &store, const QString &buildingId)
{
    showBillIdEditor(store, buildingId);
}

QWidget *makeAutoSyncTile(AppStore &store, QWidget *parent)
{
    // Always a tile, so the nullptr the header allows for does not occur here.
    return new AutoSyncStatusTile(store, parent);
}

} // namespace ravelto::ui
