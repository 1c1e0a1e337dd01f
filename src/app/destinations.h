#pragma once

// Where the home and the building screens lead to pages that other parts of
// the application own. Each destination is one function here, so that a page
// is wired in one place when it arrives; until then its `can…` answers false
// and the button or menu entry that leads there is not shown.

#include "core/records.h"

#include <QString>

class QWidget;

namespace ravelto {
class AppStore;
struct SearchHit;
} // namespace ravelto

namespace ravelto::ui {

// The global search panel (Ctrl+K), and what a chosen hit opens.
bool canOpenSearch();
void openSearch(AppStore &store);
void openSearchHit(AppStore &store, const SearchHit &hit);

bool canOpenSettings();
void openSettings(AppStore &store);

bool canOpenServiceContacts();
void openServiceContacts(AppStore &store);

// The page of one unit (its account and residents history).
void openUnitPage(AppStore &store, const QString &unitId);

// "خروجی عکس صورت‌وضعیت" of one unit (from the unit page).
bool canOpenUnitStatement();
void openUnitStatement(AppStore &store, const QString &unitId);

// The page of one invoice (after the month's charge invoice is issued).
bool canOpenInvoicePage();
void openInvoicePage(AppStore &store, const QString &invoiceId);

// The editor of a new invoice of the building.
bool canOpenInvoiceEditor();
void openInvoiceEditor(AppStore &store, const QString &buildingId);

void openFundPage(AppStore &store, const QString &buildingId);

// "صورت‌وضعیت کلیه واحدها" of the building.
bool canOpenUnitsStatement();
void openUnitsStatement(AppStore &store, const QString &buildingId);

// The debt reminder sheet of the building.
bool canShowDebtReminders();
void showDebtReminders(QWidget *context, AppStore &store, const Building &building);

// The editor of a new bill identifier of the building.
bool canEditBillIds();
void openNewBillId(QWidget *context, AppStore &store, const QString &buildingId);

// The cloud auto-sync tile of the home header, or nullptr while there is none.
QWidget *makeAutoSyncTile(AppStore &store, QWidget *parent);

} // namespace ravelto::ui
