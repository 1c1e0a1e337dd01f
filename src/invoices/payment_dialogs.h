#pragma once

// The partial-payment dialog: one installment of a unit's share on an invoice,
// with quick amounts and the latest installments. Its figures are fixed when
// it opens.

#include "core/records.h"

class QWidget;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

// Opens the dialog over the window, bound to `context` (the row's page); when
// the unit has nothing left to pay, says "این واحد پرداخت کامل کرده است." and
// opens nothing (returns nullptr).
Overlay *showPartialPaymentDialog(QWidget *context, AppStore &store, const Invoice &invoice,
                                  const Unit &unit);

} // namespace ravelto::ui
