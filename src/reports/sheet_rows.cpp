/*
 * Builds the rows for invoice messages and debt reminders from the store's figures. Both lists
 * leave out manager units, and the invoice list also leaves out units that have paid. An invoice
 * gives one row for each owing party of a unit, so one unit can appear more than once, told apart
 * by its sentKey.
 */
#include "reports/sheet_rows.h"

#include "core/accounting.h"
#include "core/format.h"
#include "core/labels.h"

namespace ravelto::ui {

QString sentKey(const Unit &unit, Party party)
{
    // Without a party the key is the unit id and a bare "|", which keeps it distinct from the same
    // unit's keys for a resident or an owner.
    return unit.id + QLatin1Char('|') + (party ? enumName(*party) : QString());
}

QList<InvoiceSmsRow> invoiceSmsRows(const AppStore &store, const Invoice &invoice)
{
    QList<InvoiceSmsRow> rows;
    for (const Unit &unit : unitsOfInvoice(store, invoice)) {
        if (unit.isManager || isUnitPaid(store, invoice.id, unit.id))
            continue;
        // Shown in the sheet, never sent: the unit numbers in Persian digits.
        const QString label = toPersianDigits(unitLabelForInvoice(store, invoice.id, unit));
        for (const Party &party : owingParties(store, invoice, unit)) {
            InvoiceSmsRow row{unit, party, sentKey(unit, party), label, QString()};
            // No party means the row stands for the unit as a whole, so it shows the unit's share
            // instead of a phone number.
            if (!party) {
                row.subtitle = QStringLiteral("سهم: ") + formatToman(unitShare(store, invoice.id, unit.id));
            } else if (*party == ItemResponsible::resident) {
                row.subtitle = QStringLiteral("به عهده ساکن — ") + ltrIsolate(toPersianDigits(unit.phone));
            } else {
                // Only an owner's row extends the title, which keeps it apart from the resident's
                // row of the same unit.
                row.title += QStringLiteral(" (مالک: ") + ownerDisplayName(unit) + QLatin1Char(')');
                row.subtitle =
                    QStringLiteral("به عهده مالک — ") + ltrIsolate(toPersianDigits(ownerContactPhone(unit)));
            }
            rows.append(row);
        }
    }
    return rows;
}

const QList<DebtDayChoice> &debtDayChoices()
{
    static const QList<DebtDayChoice> choices = {
        {0, QStringLiteral("همه بدهکاران")},
        {7, QStringLiteral("بیش از ۷ روز")},
        {15, QStringLiteral("بیش از ۱۵ روز")},
        {30, QStringLiteral("بیش از ۳۰ روز")},
    };
    return choices;
}

QList<DebtReminderRow> debtReminderRows(const AppStore &store, const QString &buildingId, int minDays)
{
    QList<DebtReminderRow> rows;
    for (const DebtorEntry &entry : debtorsOfBuilding(store, buildingId, minDays)) {
        if (entry.unit.isManager)
            continue;
        rows.append({entry.unit, entry.debt, unitLabel(entry.unit),
                     QStringLiteral("بدهی: ") + formatAmount(entry.debt) + QStringLiteral(" تومان")});
    }
    return rows;
}

} // namespace ravelto::ui
