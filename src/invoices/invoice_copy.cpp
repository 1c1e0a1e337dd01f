/*
 * Suggests the date and title for an invoice's copy and makes the copy through duplicateInvoice().
 */
#include "invoices/invoice_copy.h"

#include "core/accounting.h"
#include "core/jalali.h"

namespace ravelto::ui {

qint64 nextMonthDate(qint64 invoiceDate, qint64 now)
{
    // The qint64 factor keeps the product, 2'592'000'000 ms, out of 32-bit int, whose limit is
    // 2'147'483'647.
    const qint64 date = invoiceDate + qint64(30) * 86'400'000;
    return date > now ? date : now;
}

QString nextMonthTitle(const QString &title, qint64 date)
{
    return replaceMonthInTitle(title, date);
}

Invoice copyInvoiceToDate(AppStore &store, const QString &sourceId, qint64 date, const QString &typedTitle)
{
    const QString title = typedTitle.trimmed();
    return duplicateInvoice(store, sourceId, date,
                            title.isEmpty() ? std::nullopt : std::optional<QString>(title));
}

} // namespace ravelto::ui
