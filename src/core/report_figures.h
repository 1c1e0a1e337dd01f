#pragma once

// The figures of a building's report tab: the invoices of a chosen period
// (totals, collected and pending, costs by category), the twelve-month trend,
// the fund balance and the debtors. All computed from the in-memory store in
// one pass over the building's invoices.

#include "core/accounting.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace ravelto {

class AppStore;

// The period chips of the report tab, in their order.
enum class ReportRange { all, month, year, custom };

// Both bounds inclusive; none for no bound.
struct ReportPeriod {
    std::optional<qint64> from;
    std::optional<qint64> to;
    bool operator==(const ReportPeriod &) const = default;
};

// The period of a range at the instant `now`:
// - all: no bounds;
// - month / year: from 00:00 local time of day 1 of the current Jalali month /
//   year, no upper bound (invoices dated ahead are included);
// - custom: from the local start of the day of customFrom, to the last
//   millisecond of the local day of customTo (the start of the next local day
//   minus 1 ms), whatever time of day the picked values carry; a day not
//   picked gives no bound on its side.
ReportPeriod reportPeriodBounds(ReportRange range, std::optional<qint64> customFrom,
                                std::optional<qint64> customTo, qint64 now);

struct CategoryTotal {
    QString key;
    qint64 amount = 0;
    bool operator==(const CategoryTotal &) const = default;
};

struct TrendMonth {
    int monthKey = 0;     // Jalali year × 100 + month
    qint64 expenses = 0;  // item amounts of the active invoices dated in the month
    qint64 collected = 0; // as monthCollection: settled invoices in full, else what was paid
};

struct ReportFigures {
    bool hasInvoices = false; // any invoice not pending deletion, active or not, any date

    // The active invoices dated inside the period.
    qsizetype count = 0;
    qint64 total = 0;                // every item, whoever pays it
    qint64 openTotal = 0;            // items of open invoices
    qint64 collected = 0;            // shares of units marked paid
    qint64 pending = 0;              // shares of units not marked paid (partial payments included)
    QList<CategoryTotal> categories; // largest first; equal amounts in order of first appearance
    qint64 categoryMax = 1;          // the first category's amount, 1 when there is none

    // The current month and the eleven before it, oldest first; independent of the period.
    QList<TrendMonth> trend;
    bool showTrend = false; // some month has expenses above 0

    FundTotals fund;
    qint64 fundBalance = 0;
    QList<DebtorEntry> debtors; // largest debt first, any age
    qint64 now = 0;             // the instant the debtors' ages are measured at
};

ReportFigures reportFigures(const AppStore &store, const QString &buildingId, const ReportPeriod &period,
                            qint64 now);

// The month key k months before the month key (k ≥ 0), the year carried.
int monthKeyBefore(int monthKey, int months);

// Whole days from the debt's oldest date to now, truncated: "امروز" below 1.
qint64 debtAgeDays(const DebtorEntry &debtor, qint64 now);

} // namespace ravelto
