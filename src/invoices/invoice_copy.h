#pragma once

// Copying an invoice to the next month: the date and title the copy dialog
// starts from, and the copy itself.

#include "core/records.h"

#include <QString>
#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// The invoice's date plus exactly 30 days (time of day kept), or now when that
// is not later than now.
qint64 nextMonthDate(qint64 invoiceDate, qint64 now);

// The title field's first text: the title with its month moved to the date's.
QString nextMonthTitle(const QString &title, qint64 date);

// Makes the copy: the typed title trimmed, or, when that is empty, the source
// title with its month moved to the chosen date. Every unit starts unpaid.
// Throws what the store throws.
Invoice copyInvoiceToDate(AppStore &store, const QString &sourceId, qint64 date, const QString &typedTitle);

} // namespace ravelto::ui
