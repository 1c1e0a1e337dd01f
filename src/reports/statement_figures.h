#pragma once

// The figures of the three report pictures, gathered from the store on every
// refresh; nothing is written.
//
// Counting: a share counts as paid only when it is marked paid, and until then
// at its full amount: installments paid towards it are not deducted (unlike
// unitBalance, which the debtor list and the CSV report use).
//
// Units are named with their numbers in Persian digits, as the pictures show
// every code and figure (the CSV report keeps ASCII digits).

#include "core/records.h"
#include "core/report_figures.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// A record dated within the period (both ends inclusive, none open).
bool inPeriod(qint64 date, const ReportPeriod &period);

// ---- One unit's statement ----

struct StatementDetail {
    QString label;
    qint64 amount = 0;
};

struct StatementInvoiceRow {
    Invoice invoice;
    qint64 amount = 0; // the share, or the credit
    bool done = false; // paid (shares) or received (credits)
    QList<StatementDetail> details;
};

struct UnitStatementFigures {
    std::optional<Building> building;
    QList<StatementInvoiceRow> shares;
    QList<StatementInvoiceRow> credits;
    QList<LedgerEntry> ledger;
    qint64 openDebt = 0;
    qint64 openCredit = 0;
    qint64 balance = 0; // openCredit − openDebt ± the unsettled ledger entries
};

// The shares, credits and ledger entries of the unit within the period, over
// the active invoices of its building in invoice order.
UnitStatementFigures unitStatementFigures(const AppStore &store, const Unit &unit,
                                          const ReportPeriod &period);
// The unit's share records on the invoice's items (not those it paid itself),
// each labelled with the item's title and the apartments it covers.
QList<StatementDetail> shareBreakdown(const AppStore &store, const Invoice &invoice, const Unit &unit);
// For each item the unit paid: the item's amount less its own share, when above 0.
QList<StatementDetail> creditBreakdown(const AppStore &store, const Invoice &invoice, const Unit &unit);

struct StatementStatus {
    QString words;
    QColor color;
    QColor gradientFrom;
    QColor gradientTo;
};
// "تسویه کامل", "بدهکار به ساختمان" or "بستانکار از ساختمان" by the balance.
StatementStatus unitStatementStatus(qint64 balance);

// ---- Every unit of a building ----

struct UnitsStatementLine {
    QString title;
    QString date; // formatJalaliDate
    qint64 amount = 0;
    bool isCredit = false;
    bool done = false; // paid, received or settled
};

struct UnitsStatementCard {
    Unit unit;
    qint64 total = 0; // below 0 the unit owes
    QList<UnitsStatementLine> lines;
};

struct UnitsStatementFigures {
    QList<UnitsStatementCard> cards;
    qint64 paidTotal = 0;       // shares marked paid
    qint64 openDebtTotal = 0;   // of the cards whose total is below 0
    qint64 openCreditTotal = 0; // of the cards whose total is above 0
};

UnitsStatementFigures unitsStatementFigures(const AppStore &store, const QString &buildingId,
                                            const ReportPeriod &period);
// The card's pill: "تسویه", "بدهکار …" or "بستانکار …".
std::pair<QString, QColor> unitCardStatus(qint64 total);

// ---- One invoice ----

struct InvoiceImageRow {
    Unit unit;
    QString label; // unitLabelForInvoice, in Persian digits
    qint64 share = 0;
    bool paid = false;
};

struct InvoiceImageItem {
    InvoiceItem item;
    std::optional<QString> payerLine; // "پرداخت توسط …" when a unit paid it
};

struct InvoiceImageFigures {
    std::optional<Building> building;
    QList<InvoiceImageItem> items;
    QList<InvoiceImageRow> rows;
    QList<std::pair<Unit, qint64>> creditors;
    int paidCount = 0;
    qint64 paidSum = 0;
    qint64 remainingSum = 0; // full shares of the units not marked paid
    qint64 total = 0;        // invoiceTotal
    QString statusWords;
    QColor statusColor;
};

InvoiceImageFigures invoiceImageFigures(const AppStore &store, const Invoice &invoice);

} // namespace ravelto::ui
