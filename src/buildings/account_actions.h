#pragma once

// The two confirmation flows in front of the accounting writes: issuing the
// month's charge invoice of a building, and settling a unit's whole account.

#include "core/records.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

// Lists every unit's charge with the total and, once confirmed, creates this
// month's charge invoice and hands its id to openInvoice (the caller pushes the
// invoice page). No unit with a charge: a hint instead of the dialog. A failed
// save shows its message in red. Nothing happens after the context has closed.
// Returns the dialog, or nullptr when none was opened.
Overlay *issueMonthlyCharge(QWidget *context, AppStore &store, const Building &building,
                            std::function<void(const QString &invoiceId)> openInvoice = {});

// The question asked before settling a unit with the given balance (unitBalance).
QString settleUnitMessage(qint64 balance);

// Asks, then settles everything the unit has open and says how many records
// changed. A failed write is not caught here: it reaches the error guard.
Overlay *confirmSettleUnit(QWidget *context, AppStore &store, const Unit &unit, qint64 balance);

} // namespace ravelto::ui
