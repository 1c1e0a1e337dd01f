#include "invoices/invoice_links.h"

#include "app/settings_page.h"
#include "core/store.h"
#include "invoices/category_editor.h"
#include "invoices/invoice_detail_page.h"
#include "invoices/invoice_editor_page.h"
#include "invoices/quick_payment_page.h"
#include "kit/navigator.h"
#include "reports/invoice_sms_sheet.h"

namespace ravelto::ui {

namespace {

InvoiceEditorOpener &editorOpener()
{
    static InvoiceEditorOpener opener;
    return opener;
}

InvoiceSmsSheetOpener &smsOpener()
{
    static InvoiceSmsSheetOpener opener;
    return opener;
}

InvoiceImageExportOpener &imageOpener()
{
    static InvoiceImageExportOpener opener;
    return opener;
}

void push(QWidget *page)
{
    if (Navigator *navigator = Navigator::instance())
        navigator->push(page);
    else
        delete page;
}

} // namespace

void setInvoiceEditorOpener(InvoiceEditorOpener opener)
{
    editorOpener() = std::move(opener);
}

bool canOpenInvoiceEditorPage()
{
    return bool(editorOpener());
}

void openInvoiceEditorPage(AppStore &store, const QString &buildingId, const std::optional<Invoice> &invoice)
{
    if (editorOpener())
        editorOpener()(store, buildingId, invoice);
}

void setInvoiceSmsSheetOpener(InvoiceSmsSheetOpener opener)
{
    smsOpener() = std::move(opener);
}

bool canShowInvoiceSmsSheet()
{
    return bool(smsOpener());
}

void showInvoiceSmsSheetOf(QWidget *context, AppStore &store, const Invoice &invoice)
{
    if (smsOpener())
        smsOpener()(context, store, invoice);
}

void setInvoiceImageExportOpener(InvoiceImageExportOpener opener)
{
    imageOpener() = std::move(opener);
}

bool canOpenInvoiceImageExport()
{
    return bool(imageOpener());
}

void openInvoiceImageExportOf(AppStore &store, const QString &invoiceId)
{
    if (imageOpener())
        imageOpener()(store, invoiceId);
}

void pushInvoiceDetailPage(AppStore &store, const QString &invoiceId)
{
    push(new InvoiceDetailPage(store, invoiceId));
}

void pushQuickPaymentPage(AppStore &store, const QString &invoiceId)
{
    push(new QuickPaymentPage(store, invoiceId));
}

void registerInvoiceScreens()
{
    // The editor: saving a new invoice opens its page; an edit returns where it came from.
    setInvoiceEditorOpener(
        [](AppStore &store, const QString &buildingId, const std::optional<Invoice> &invoice) {
            const bool isNew = !invoice;
            pushInvoiceEditor(store, buildingId, invoice, [&store, isNew](const QString &invoiceId) {
                if (isNew)
                    pushInvoiceDetailPage(store, invoiceId);
            });
        });
    setInvoiceSmsSheetOpener([](QWidget *context, AppStore &store, const Invoice &invoice) {
        showInvoiceSmsSheet(context, store, invoice);
    });
    SettingsPage::setCategoryEditor(
        [](AppStore &store, const CustomCategory *category) { showCategoryEditor(store, category); });
}

} // namespace ravelto::ui
