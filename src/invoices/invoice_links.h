#pragma once

// How other screens open the invoice screens.

#include "core/records.h"

#include <QString>
#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// The invoice editor: a new invoice of the building (invoice none) or an edit of
// one. Saving a new invoice opens its page; an edit returns where it came from.
void openInvoiceEditorPage(AppStore &store, const QString &buildingId, const std::optional<Invoice> &invoice);

// Pushes the invoice's detail page as a full page (search hits, a unit's history, the actions sheet).
void pushInvoiceDetailPage(AppStore &store, const QString &invoiceId);
// Pushes "تیک سریع پرداخت" of the invoice.
void pushQuickPaymentPage(AppStore &store, const QString &invoiceId);

} // namespace ravelto::ui
