#pragma once

// Where the invoice screens lead, and how other screens open them.
//
// Pages that other parts of the application own (the invoice editor, the SMS
// sheet of an invoice, the invoice image export) are reached through an opener
// that their owner sets once at start; until it is set the button that leads
// there is disabled. The invoice screens' own entry points are plain functions.

#include "core/records.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// ---- pages of other screens ----

// The invoice editor: a new invoice of the building (invoice none) or an edit of one.
using InvoiceEditorOpener =
    std::function<void(AppStore &store, const QString &buildingId, const std::optional<Invoice> &invoice)>;
void setInvoiceEditorOpener(InvoiceEditorOpener opener);
bool canOpenInvoiceEditorPage();
void openInvoiceEditorPage(AppStore &store, const QString &buildingId, const std::optional<Invoice> &invoice);

// The SMS sheet of an invoice ("پیامک سهم واحدها").
using InvoiceSmsSheetOpener = std::function<void(QWidget *context, AppStore &store, const Invoice &invoice)>;
void setInvoiceSmsSheetOpener(InvoiceSmsSheetOpener opener);
bool canShowInvoiceSmsSheet();
void showInvoiceSmsSheetOf(QWidget *context, AppStore &store, const Invoice &invoice);

// The invoice image export ("خروجی عکس فاکتور").
using InvoiceImageExportOpener = std::function<void(AppStore &store, const QString &invoiceId)>;
void setInvoiceImageExportOpener(InvoiceImageExportOpener opener);
bool canOpenInvoiceImageExport();
void openInvoiceImageExportOf(AppStore &store, const QString &invoiceId);

// ---- the invoice screens' own ----

// Pushes the invoice's detail page as a full page (search hits, a unit's history, the actions sheet).
void pushInvoiceDetailPage(AppStore &store, const QString &invoiceId);
// Pushes "تیک سریع پرداخت" of the invoice.
void pushQuickPaymentPage(AppStore &store, const QString &invoiceId);

// Plugs the invoice screens into the shell (the settings' category editor). Called once at start.
void registerInvoiceScreens();

} // namespace ravelto::ui
