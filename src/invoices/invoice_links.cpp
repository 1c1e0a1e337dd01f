/*
 * Builds the invoice pages and pushes them, and chains the detail page after the editor when a new
 * invoice was saved.
 */
#include "invoices/invoice_links.h"

#include "invoices/invoice_detail_page.h"
#include "invoices/invoice_editor_page.h"
#include "invoices/quick_payment_page.h"
#include "kit/navigator.h"

namespace ravelto::ui {

void openInvoiceEditorPage(AppStore &store, const QString &buildingId, const std::optional<Invoice> &invoice)
{
    // Copied into the callback as a flag, since the callback runs after the editor has closed and
    // the invoice reference may be gone by then.
    const bool isNew = !invoice;
    pushInvoiceEditor(store, buildingId, invoice, [&store, isNew](const QString &invoiceId) {
        if (isNew)
            pushInvoiceDetailPage(store, invoiceId);
    });
}

void pushInvoiceDetailPage(AppStore &store, const QString &invoiceId)
{
    pushPage(new InvoiceDetailPage(store, invoiceId));
}

void pushQuickPaymentPage(AppStore &store, const QString &invoiceId)
{
    pushPage(new QuickPaymentPage(store, invoiceId));
}

} // namespace ravelto::ui
