/*
 * Turns a building's invoices into the figures of its report in one pass. reportPeriodBounds fixes
 * the period for a chosen range; reportFigures then puts each active invoice to two independent
 * tests, inside the period and inside the last twelve Jalali months, and feeds totals and trend
 * separately. Month keys are split back into year and month to get the local-time instants that
 * invoice dates are compared with. Category order and maximum are settled after the pass, and the
 * fund and debtors come from buildingOverview.
 */
#include "core/report_figures.h"

#include "core/accounting_figures.h"
#include "core/jalali.h"
#include "core/store.h"
#include "core/store_lists.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <array>
#include <limits>

namespace ravelto {

using namespace accounting_detail;

namespace {

constexpr qint64 kDayMillis = 86'400'000;

void addSaturating(qint64 &total, qint64 amount)
{
    // The builtin leaves the wrapped sum in total, so a limit replaces it. Overflow needs two
    // operands of the same sign, so the sign of amount alone tells which limit.
    if (__builtin_add_overflow(total, amount, &total))
        total = amount > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 startOfLocalDay(const QDate &date)
{
    return date.startOfDay().toMSecsSinceEpoch();
}

QDate localDate(qint64 millis)
{
    return QDateTime::fromMSecsSinceEpoch(millis).date();
}

qint64 startOfJalaliMonth(int monthKey)
{
    return startOfLocalDay(fromJalali(monthKey / 100, monthKey % 100, 1));
}

} // namespace

int monthKeyBefore(int monthKey, int months)
{
    // 140302 less 3 gives month -1, which becomes month 11 of 1402, so 140211.
    int year = monthKey / 100;
    int month = monthKey % 100 - months;
    while (month < 1) {
        month += 12;
        --year;
    }
    return year * 100 + month;
}

qint64 debtAgeDays(const DebtorEntry &debtor, qint64 now)
{
    // Division truncates toward zero: 47 hours is 1 day, and a date less than a day ahead gives 0.
    return saturatingSub(now, debtor.oldestDueAt) / kDayMillis;
}

ReportPeriod reportPeriodBounds(ReportRange range, std::optional<qint64> customFrom,
                                std::optional<qint64> customTo, qint64 now)
{
    const JalaliDate today = jalaliOfMillis(now);
    switch (range) {
    case ReportRange::all:
        return {};
    case ReportRange::month:
        return {startOfLocalDay(fromJalali(today.year, today.month, 1)), std::nullopt};
    case ReportRange::year:
        return {startOfLocalDay(fromJalali(today.year, 1, 1)), std::nullopt};
    case ReportRange::custom:
        break;
    }
    ReportPeriod period;
    if (customFrom)
        period.from = startOfLocalDay(localDate(*customFrom));
    // Stepping to the next day's start and back 1 ms holds on days of 23 or 25 hours too, where
    // adding a fixed day length would miss.
    if (customTo)
        period.to = startOfLocalDay(localDate(*customTo).addDays(1)) - 1;
    return period;
}

ReportFigures reportFigures(const AppStore &store, const QString &buildingId, const ReportPeriod &period,
                            qint64 now)
{
    ReportFigures r;

    // The trend's months and the instants where each begins; a 13th instant ends the current month.
    const int currentKey = jalaliMonthKey(now);
    std::array<qint64, 13> monthStart{};
    r.trend.reserve(12);
    for (int k = 11; k >= 0; --k) {
        const int key = monthKeyBefore(currentKey, k);
        r.trend.append(TrendMonth{key, 0, 0});
        monthStart[size_t(11 - k)] = startOfJalaliMonth(key);
    }
    // Month 12 rolls into the next year: 140312 gives 140401, where adding 1 would give a month
    // 13.
    const int nextKey = currentKey % 100 >= 12 ? (currentKey / 100 + 1) * 100 + 1 : currentKey + 1;
    monthStart[12] = startOfJalaliMonth(nextKey);

    const UnitSlots slots(sortedUnitsOfBuilding(store, buildingId));
    std::vector<UnitFigures> figs;
    QHash<QString, qsizetype> categoryIndex;

    forEachInvoiceOfBuilding(store, buildingId, [&](const Invoice &invoice) {
        r.hasInvoices = true;
        if (!invoice.active)
            return;
        const bool inPeriod =
            (!period.from || invoice.date >= *period.from) && (!period.to || invoice.date <= *period.to);
        // Index of the last start not after the date. A date exactly on a start belongs to that
        // month; one before the first start gives -1 and one at or past the 13th instant gives 12,
        // and both fail inTrend.
        const auto month =
            std::upper_bound(monthStart.begin(), monthStart.end(), invoice.date) - monthStart.begin() - 1;
        const bool inTrend = month >= 0 && month < 12;
        if (!inPeriod && !inTrend)
            return;

        const bool open = invoice.status == InvoiceStatus::open;
        qint64 itemsTotal = 0;
        store.invoiceItemList().forEachByKey(idx::itemsByInvoice, invoice.id, [&](const InvoiceItem &item) {
            addSaturating(itemsTotal, item.amount);
            if (!inPeriod)
                return;
            if (open)
                addSaturating(r.openTotal, item.amount);
            // The hash holds positions in r.categories. They stay valid because the list is only
            // appended to during the pass and sorted after it.
            const auto found = categoryIndex.constFind(item.category);
            if (found == categoryIndex.cend()) {
                categoryIndex.insert(item.category, r.categories.size());
                r.categories.append(CategoryTotal{item.category, item.amount});
            } else {
                addSaturating(r.categories[*found].amount, item.amount);
            }
        });

        invoiceFigures(store, invoice.id, slots, figs);
        const bool settled = invoice.status == InvoiceStatus::settled;
        for (const UnitFigures &f : figs) {
            if (f.share <= 0)
                continue;
            // The period counts a whole share on one side by its paid mark, while the trend counts
            // what was paid on an invoice that is not settled.
            if (inPeriod)
                addSaturating(isPaid(f) ? r.collected : r.pending, f.share);
            if (inTrend)
                addSaturating(r.trend[month].collected, settled ? f.share : paidOf(f));
        }
        if (inPeriod) {
            ++r.count;
            addSaturating(r.total, itemsTotal);
        }
        if (inTrend)
            addSaturating(r.trend[month].expenses, itemsTotal);
    });

    std::stable_sort(r.categories.begin(), r.categories.end(),
                     [](const CategoryTotal &a, const CategoryTotal &b) { return a.amount > b.amount; });
    r.categoryMax = r.categories.isEmpty() ? 1 : r.categories.front().amount;
    r.showTrend =
        std::any_of(r.trend.cbegin(), r.trend.cend(), [](const TrendMonth &m) { return m.expenses > 0; });

    const BuildingOverview overview = buildingOverview(store, buildingId, currentKey);
    r.fund = overview.fund;
    r.fundBalance = overview.fund.balance();
    r.debtors = overview.debtors;
    r.now = overview.now;
    return r;
}

} // namespace ravelto
