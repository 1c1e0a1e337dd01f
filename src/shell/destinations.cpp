/*
 * Opens the places the shell can lead to, so that callers need not know the page classes. Several
 * open functions have a canOpen or similar partner; where that answers false the function does
 * nothing, so callers should ask first, as openSearchHit does before it falls back to a related
 * page.
 */
#include "shell/destinations.h"

#include "buildings/bill_ids.h"
#include "buildings/building_page.h"
#include "buildings/service_contacts.h"
#include "buildings/unit_editor_page.h"
#include "core/search.h"
#include "core/store.h"
#include "shell/navigator.h"
#include "shell/search_overlay.h"
#include "shell/settings_page.h"

namespace ravelto::ui {

namespace {
// Takes charge of a freshly made page: without a navigator it is deleted here, so callers need not
// keep or free it.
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
    switch (hit.kind) {
    case SearchKind::building:
        openBuildingPage(store, hit.id);
        break;
    case SearchKind::unit:
        if (canOpenUnitPage()) {
            // A unit that is no longer in the store opens nothing.
            openUnitPage(store, hit.id);
        } else if (const Unit *unit = store.unit(hit.id)) {
            // Until the unit's own page exists, its editor.
            openUnitEditor(store, unit->buildingId, *unit);
        }
        break;
    case SearchKind::invoice:
        if (canOpenInvoicePage()) {
            openInvoicePage(store, hit.id);
        } else if (const Invoice *invoice = store.invoice(hit.id)) {
            // The building's page stands in for the invoice's own.
            openBuildingPage(store, invoice->buildingId);
        }
        break;
    case SearchKind::contact:
        // The hit's id is not used: the whole contact list opens.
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

bool canOpenUnitPage()
{
    return false;
}

void openUnitPage(AppStore &, const QString &) {}

bool canOpenInvoicePage()
{
    return false;
}

void openInvoicePage(AppStore &, const QString &) {}

bool canOpenInvoiceEditor()
{
    return false;
}

void openInvoiceEditor(AppStore &, const QString &) {}

bool canOpenFundPage()
{
    return false;
}

void openFundPage(AppStore &, const QString &) {}

bool canOpenUnitsStatement()
{
    return false;
}

void openUnitsStatement(AppStore &, const QString &) {}

bool canShowDebtReminders()
{
    return false;
}

void showDebtReminders(QWidget *, AppStore &, const Building &) {}

bool canEditBillIds()
{
    return true;
}

void openNewBillId(QWidget *, AppStore &store, const QString &buildingId)
{
    showBillIdEditor(store, buildingId);
}

QWidget *makeAutoSyncTile(AppStore &, QWidget *)
{
    // Null means there is no tile, so the caller has to test the result before placing it in a
    // layout.
    return nullptr;
}

} // namespace ravelto::ui
