#pragma once

// The accounting rules over the store: the split of a cost item into unit
// shares, the invoice save with its payment records, what a unit owes and has
// paid, balances, debtors, collection, the building fund, the monthly charge
// and the payment writes.
//
// Money is whole Toman in qint64. Balances: below 0 the unit owes, above 0 it is
// owed. Every total is formed in 128 bits and held at the ends of the 64-bit
// range (money.h): amounts near the limit never wrap into a wrong figure. Every query reads the store's
// in-memory lists through its indexes; none reads the database and none keeps a result past the call.

#include "core/money.h"
#include "core/records.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

namespace ravelto {

class AppStore;

// ---- Shares ----

// One unit's whole share of an item: (unit id, amount ≥ 1).
using UnitShareEntry = std::pair<QString, qint64>;

// The weight of a unit for the item's split method (whole number, 0 or more).
qint64 splitWeight(const InvoiceItem &item, const Unit &unit);

// The split of one item over the given units, in the order of `units`: only
// units named in includedUnitIds take part; each gets amount × weight ÷ total
// weight truncated, the leftover Toman go one each to the first units of
// positive weight, and units left with less than 1 are dropped. Empty when no
// unit takes part, the amount is 0 or less or the weights add up to 0.
std::vector<UnitShareEntry> computeItemShares(const InvoiceItem &item, const QList<Unit> &units);

// A whole percentage of c out of e, rounded to the nearest with halves away from
// zero: (200·c + e) ÷ (2·e). 0 when e ≤ 0; c below 0 counts as 0.
qint64 roundedPercent(qint64 c, qint64 e);

// ---- Invoice save ----

// Stores the invoice with its items (each must carry the invoice's id), gives
// every item its shares over unitsOfBuilding, carries each unit's payment record
// over (a unit without a share loses its record) and rewrites items, shares and
// payment records in one transaction. Stamps invoice.updatedAt. Throws on a
// failure, with the database and the lists unchanged.
void saveInvoice(AppStore &store, Invoice &invoice, const QList<InvoiceItem> &items, bool isNew);

// Copies an invoice to a new date (title: the given one, or the source's with its
// month moved to the new date), every unit unpaid. Throws when the source is missing.
Invoice duplicateInvoice(AppStore &store, const QString &sourceId, qint64 date,
                         const std::optional<QString> &title = std::nullopt);

// The payment records of an invoice, in store order.
QList<UnitPayment> paymentsOfInvoice(const AppStore &store, const QString &invoiceId);

// ---- Queries of one invoice ----

// The building's units without those pending deletion, in unit-number order
// (unitNumberKey ascending; equal keys keep the store order).
QList<Unit> unitsOfBuilding(const AppStore &store, const QString &buildingId);
// The first run of ASCII digits in unitNumber as a number; 9999 when there is
// none or it does not fit 64 bits.
qint64 unitNumberKey(const QString &unitNumber);

// unitsOfBuilding keeping the units with a share above 0 on the invoice.
QList<Unit> unitsOfInvoice(const AppStore &store, const Invoice &invoice);
QList<InvoiceItem> itemsOfInvoice(const AppStore &store, const QString &invoiceId);
QList<ItemShare> sharesOfInvoice(const AppStore &store, const QString &invoiceId);
// The first payment record of the unit on the invoice.
std::optional<UnitPayment> paymentOf(const AppStore &store, const QString &invoiceId, const QString &unitId);

// The unit's shares of the invoice's items, leaving out items the unit paid itself.
qint64 unitShare(const AppStore &store, const QString &invoiceId, const QString &unitId);
// What the invoice owes the unit for the items it paid: amount minus its own share
// of each (not clamped).
qint64 unitCredit(const AppStore &store, const QString &invoiceId, const QString &unitId);
bool isUnitPaid(const AppStore &store, const QString &invoiceId, const QString &unitId);
bool isCreditSettled(const AppStore &store, const QString &invoiceId, const QString &unitId);
// A record exists, is not marked paid and has paid 1 or more.
bool isPartiallyPaid(const AppStore &store, const QString &invoiceId, const QString &unitId);
// 0 without a record; the share when marked paid; else paidAmount clamped to [0, share].
qint64 unitPaidAmount(const AppStore &store, const QString &invoiceId, const QString &unitId);
qint64 invoiceTotal(const AppStore &store, const QString &invoiceId);
// Paid ÷ due over unitsOfInvoice in [0, 1]; 1 when nothing is due.
double invoiceCollectionRatio(const AppStore &store, const Invoice &invoice);
// (paid, due) over unitsOfInvoice, the two figures of the ratio.
std::pair<qint64, qint64> invoiceCollection(const AppStore &store, const Invoice &invoice);
bool allUnitsPaid(const AppStore &store, const Invoice &invoice);
// Active, open, with at least one unit that has a share, and all of them paid.
bool isReadyToSettle(const AppStore &store, const Invoice &invoice);
// The building's invoices (not pending deletion, store order) that are ready to settle.
QList<Invoice> invoicesReadyToSettle(const AppStore &store, const QString &buildingId);
std::optional<Unit> unitById(const AppStore &store, const std::optional<QString> &unitId);

// What an invoice list shows of one invoice's collection, from one pass.
struct InvoiceProgress {
    qint64 total = 0; // as invoiceTotal
    qint64 paid = 0;  // as invoiceCollection
    qint64 due = 0;
    int units = 0;        // the units of unitsOfInvoice
    int paidUnits = 0;    // of those, marked paid
    int partialUnits = 0; // of those, partly paid (isPartiallyPaid)
    // As invoiceCollectionRatio: paid ÷ due in [0, 1], 1 when nothing is due.
    double ratio() const;
};
InvoiceProgress invoiceProgress(const AppStore &store, const Invoice &invoice);
// invoiceProgress of every invoice of the building not pending deletion, by
// invoice id, through one set of the building's units.
QHash<QString, InvoiceProgress> invoiceProgressOfBuilding(const AppStore &store, const QString &buildingId);

// ---- Balances and debtors ----

// The unit's net balance over the active invoices of its building and its
// unsettled ledger entries.
qint64 unitBalance(const AppStore &store, const QString &unitId);

struct DebtorEntry {
    qint64 debt = 0;        // above 0: what the unit owes
    qint64 oldestDueAt = 0; // date of its oldest open debt (now when there is none)
    Unit unit;
};

// The units of the building that owe, whose oldest open debt is at least
// minDays whole days old, largest debt first (equal debts in unit order).
QList<DebtorEntry> debtorsOfBuilding(const AppStore &store, const QString &buildingId, int minDays = 0);
// What the building's units owe together (no age limit).
qint64 totalOverdue(const AppStore &store, const QString &buildingId);
qint64 totalOverdueAllBuildings(const AppStore &store);

// ---- Fund, month collection, monthly charge ----

struct FundTotals {
    qint64 collected = 0;    // the part of payments that went to items the fund paid
    qint64 deposits = 0;     // manual deposits
    qint64 fundExpenses = 0; // items the fund paid on active invoices, charge left out
    qint64 withdrawals = 0;  // manual withdrawals
    qint64 balance() const
    {
        return saturated(static_cast<__int128>(collected) + deposits - fundExpenses - withdrawals);
    }
};
FundTotals fundTotals(const AppStore &store, const QString &buildingId);

struct MonthCollection {
    qint64 collected = 0;
    qint64 expected = 0; // 0: nothing to collect in the month
};
MonthCollection monthCollection(const AppStore &store, const QString &buildingId, int monthKey);

// Some invoice of the building (active or not) dated in the month has a "charge" item.
bool isMonthlyChargeIssued(const AppStore &store, const QString &buildingId, int monthKey);
// The unit's own charge when 1 or more, else its building's, times its unitCount (≥ 1).
qint64 unitMonthlyCharge(const AppStore &store, const Unit &unit);

// One line of the monthly charge: a unit and its charge.
struct ChargeLine {
    Unit unit;
    qint64 amount = 0;
};
// The units of the building with a charge of 1 or more, in unit order.
QList<ChargeLine> monthlyChargeLines(const AppStore &store, const QString &buildingId);
// "شارژ <month> <year>" of the instant.
QString monthlyChargeTitle(qint64 millis);

// Issues this month's charge invoice of the building: one custom "charge" item
// whose weights are the units' charges. Throws an Error when no unit has a charge.
Invoice createMonthlyChargeInvoice(AppStore &store, const QString &buildingId);

// ---- Every figure of a building at once ----

// What the home overview and a building card show of one building, from one
// pass over its invoices: each query above alone makes that pass again, so a
// screen that shows several of these figures asks for them here.
struct BuildingOverview {
    qint64 now = 0;                   // the time the debtors' ages are measured at
    qint64 totalOverdue = 0;          // as totalOverdue
    QList<DebtorEntry> debtors;       // as debtorsOfBuilding with minDays 0
    MonthCollection month;            // as monthCollection of the month asked for
    qsizetype invoicesInMonth = 0;    // invoices dated in that month, active or not
    bool monthlyChargeIssued = false; // as isMonthlyChargeIssued for that month
    QList<Invoice> readyToSettle;     // as invoicesReadyToSettle
    qsizetype invoiceCount = 0;       // invoices not pending deletion
    qsizetype openInvoiceCount = 0;   // of those, status open
    FundTotals fund;                  // as fundTotals

    // The debtors whose oldest open debt is at least minDays (0 or more) whole
    // days old, as debtorsOfBuilding with that minDays.
    QList<DebtorEntry> debtorsOlderThan(int minDays) const;
};
BuildingOverview buildingOverview(const AppStore &store, const QString &buildingId, int monthKey);

// ---- Payment writes ----

// Marks the unit paid (its share, the missing rest as one installment) or unpaid
// (nothing paid, installments dropped); unpaid on a settled invoice reopens it.
void toggleUnitPaid(AppStore &store, const QString &invoiceId, const QString &unitId);
// Records one installment; reaching the share marks the unit paid. An amount of
// 0 or less changes nothing.
void addPartialPayment(AppStore &store, const QString &invoiceId, const QString &unitId, qint64 amount);
// Pays every unpaid share of the unit on the active invoices of its building,
// marks its open credits handed over and settles its ledger entries. Returns the
// number of changes; notifies only when there was one.
int settleUnitAccount(AppStore &store, const QString &unitId);

} // namespace ravelto
