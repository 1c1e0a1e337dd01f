#include "reports/report_entries.h"

#include "invoices/invoice_links.h"
#include "kit/navigator.h"
#include "reports/export_pages.h"
#include "reports/invoice_sms_sheet.h"
#include "reports/share_panel.h"

namespace ravelto::ui {

void installReportEntries()
{
    installSharePanel();
    // The invoice page's and the invoice actions' "خروجی عکس فاکتور" and "ارسال پیامک".
    setInvoiceImageExportOpener([](AppStore &store, const QString &invoiceId) {
        if (Navigator::instance())
            Navigator::instance()->push(new InvoiceImageExportPage(store, invoiceId));
    });
    setInvoiceSmsSheetOpener([](QWidget *context, AppStore &store, const Invoice &invoice) {
        showInvoiceSmsSheet(context, store, invoice);
    });
}

} // namespace ravelto::ui
