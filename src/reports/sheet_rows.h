#pragma once

// What the two sending sheets list: the units still to be sent an invoice's
// share (one row per owing party), and the debtors of a building for a minimum
// debt age. Recomputed whenever a sheet rebuilds; nothing here is stored.

#include "reports/message_texts.h"

#include <QList>
#include <QString>

namespace ravelto::ui {

// The sent key of a row: the unit id, "|", and the party's name ("resident",
// "owner") or nothing for a row without a party.
QString sentKey(const Unit &unit, Party party);

struct InvoiceSmsRow {
    Unit unit;
    Party party;
    QString key;      // sentKey
    QString title;    // the unit's label on the invoice (+ " (مالک: …)" for the owner)
    QString subtitle; // "سهم: …" without a party, else whose costs and the phone
};

// The units of the invoice with a share, without the manager's unit and those
// marked paid (a partly paid unit stays), each once per owingParties entry.
QList<InvoiceSmsRow> invoiceSmsRows(const AppStore &store, const Invoice &invoice);

struct DebtDayChoice {
    int days;
    QString label;
};
// "همه بدهکاران", "بیش از ۷ روز", "بیش از ۱۵ روز", "بیش از ۳۰ روز".
const QList<DebtDayChoice> &debtDayChoices();

struct DebtReminderRow {
    Unit unit;
    qint64 debt = 0;  // as the debtor list counts it (installments deducted)
    QString title;    // unitLabel
    QString subtitle; // "بدهی: … تومان"
};

// debtorsOfBuilding for minDays without the manager's unit, largest debt first.
QList<DebtReminderRow> debtReminderRows(const AppStore &store, const QString &buildingId, int minDays);

} // namespace ravelto::ui
