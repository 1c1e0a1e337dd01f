// Amounts at the end of the 64-bit range, as typed or as another device's data
// brings them: every total holds at the end of the range instead of wrapping.

#include "accounting_fixture.h"
#include "core/report_figures.h"

#include <limits>

using namespace ravelto;
using namespace ravelto::testing_support;

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// The range reaches one further down than up, so -kMax is kMin + 1. The tests rely on that
// difference to tell an exact -kMax from a total held at kMin.
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

class AccountingLimits : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        addBuilding(QStringLiteral("b1"));
        addUnit(QStringLiteral("u1"), QStringLiteral("1"));
        addUnit(QStringLiteral("u2"), QStringLiteral("2"));
    }
};

} // namespace

// Debts are summed exactly and cut to the range only when the result is read.
TEST_F(AccountingLimits, TwoLargestDebtsShowTheLargestTotalNotZero)
{
    const qint64 due = now - 30 * kDay;
    addLedger(QStringLiteral("l1"), QStringLiteral("u1"), LedgerType::debit, kMax, due);
    addLedger(QStringLiteral("l2"), QStringLiteral("u2"), LedgerType::debit, kMax, due);
    addLedger(QStringLiteral("l3"), QStringLiteral("u1"), LedgerType::debit, kMax, due);

    // u1 owes 2 × kMax, which is below the range and is held at kMin. u2 owes kMax once, and its
    // balance is exact.
    EXPECT_EQ(unitBalance(*store, QStringLiteral("u1")), kMin);
    EXPECT_EQ(unitBalance(*store, QStringLiteral("u2")), -kMax);
    EXPECT_EQ(totalOverdue(*store, QStringLiteral("b1")), kMax);
    EXPECT_EQ(totalOverdueAllBuildings(*store), kMax);
    const QList<DebtorEntry> debtors = debtorsOfBuilding(*store, QStringLiteral("b1"));
    ASSERT_EQ(debtors.size(), 2);
    // Negating u1's kMin balance would not fit 64 bits, so the debt shown is kMax.
    EXPECT_EQ(debtors[0].debt, kMax);
    EXPECT_EQ(debtors[1].debt, kMax);
    const BuildingOverview overview = buildingOverview(*store, QStringLiteral("b1"), jalaliMonthKey(now));
    EXPECT_EQ(overview.totalOverdue, kMax);
    EXPECT_EQ(overview.debtors.size(), 2);

    // Credits as large bring the unit back to exactly zero: nothing was lost on the way.
    addLedger(QStringLiteral("l4"), QStringLiteral("u1"), LedgerType::credit, kMax, due);
    // Two debits less one credit is exactly -kMax. A running sum that had stopped at kMin would
    // give -1 here.
    EXPECT_EQ(unitBalance(*store, QStringLiteral("u1")), -kMax);
    addLedger(QStringLiteral("l5"), QStringLiteral("u1"), LedgerType::credit, kMax, due);
    EXPECT_EQ(unitBalance(*store, QStringLiteral("u1")), 0);
    // u1 is even again, so only u2's kMax remains.
    EXPECT_EQ(totalOverdue(*store, QStringLiteral("b1")), kMax);
}

TEST_F(AccountingLimits, InvoiceFiguresOfTwoLargestItemsHoldAtTheLimit)
{
    const qint64 date = now - 2 * kDay;
    const QStringList both = {QStringLiteral("u1"), QStringLiteral("u2")};
    // kMax is odd, so each item splits into two parts that differ by 1. u1 gets the larger part
    // both times and reaches kMax + 1, while u2 gets kMax − 1.
    addInvoice(QStringLiteral("v1"), date,
               {makeItem(QStringLiteral("a"), QStringLiteral("v1"), kMax, both),
                makeItem(QStringLiteral("b"), QStringLiteral("v1"), kMax, both)});
    const Invoice &v1 = invoice(QStringLiteral("v1"));

    EXPECT_EQ(invoiceTotal(*store, QStringLiteral("v1")), kMax);
    EXPECT_EQ(unitShare(*store, QStringLiteral("v1"), QStringLiteral("u1")), kMax); // max + 1 held
    EXPECT_EQ(unitShare(*store, QStringLiteral("v1"), QStringLiteral("u2")), kMax - 1);
    // The pair is what was collected, then what is due. The due side is held at kMax although the
    // two shares add up to 2 × kMax.
    EXPECT_EQ(invoiceCollection(*store, v1), (std::pair<qint64, qint64>{0, kMax}));
    const InvoiceProgress progress = invoiceProgress(*store, v1);
    EXPECT_EQ(progress.due, kMax);
    EXPECT_EQ(progress.total, kMax);
    EXPECT_EQ(invoiceProgressOfBuilding(*store, QStringLiteral("b1")).value(QStringLiteral("v1")).due, kMax);
    EXPECT_EQ(totalOverdue(*store, QStringLiteral("b1")), kMax);
    EXPECT_EQ(monthCollection(*store, QStringLiteral("b1"), jalaliMonthKey(date)).expected, kMax);

    const FundTotals fund = fundTotals(*store, QStringLiteral("b1"));
    EXPECT_EQ(fund.fundExpenses, kMax);
    // The balance subtracts the expense figure already held at kMax, so it is -kMax and not kMin.
    EXPECT_EQ(fund.balance(), -kMax);
    const BuildingOverview overview = buildingOverview(*store, QStringLiteral("b1"), jalaliMonthKey(date));
    EXPECT_EQ(overview.month.expected, kMax);
    EXPECT_EQ(overview.fund.fundExpenses, kMax);
    EXPECT_EQ(overview.totalOverdue, kMax);

    // Paying in full in two typed amounts of the largest size.
    addPartialPayment(*store, QStringLiteral("v1"), QStringLiteral("u1"), kMax);
    EXPECT_TRUE(isUnitPaid(*store, QStringLiteral("v1"), QStringLiteral("u1")));
    EXPECT_EQ(unitPaidAmount(*store, QStringLiteral("v1"), QStringLiteral("u1")), kMax);
}

TEST_F(AccountingLimits, DebtsDatedAtTheEndsOfTheRangeHaveAnAgeThatHolds)
{
    // Dated at the very start of the range, the debt is the oldest there can be;
    // dated at its end, it is not yet due. Neither age wraps.
    addLedger(QStringLiteral("l1"), QStringLiteral("u1"), LedgerType::debit, 5, kMin);
    addLedger(QStringLiteral("l2"), QStringLiteral("u2"), LedgerType::debit, 3, kMax - 1);

    // The entry dated in the future is left out even at a minimum age of 0 days, so u1 is the only
    // debtor in both rounds.
    for (int minDays : {0, 30}) {
        const QList<DebtorEntry> debtors = debtorsOfBuilding(*store, QStringLiteral("b1"), minDays);
        ASSERT_EQ(debtors.size(), 1) << minDays;
        EXPECT_EQ(debtors[0].unit.id, QStringLiteral("u1"));
        EXPECT_EQ(debtAgeDays(debtors[0], now), kMax / kDay);
    }
    const BuildingOverview overview = buildingOverview(*store, QStringLiteral("b1"), jalaliMonthKey(now));
    ASSERT_EQ(overview.debtorsOlderThan(30).size(), 1);
    EXPECT_EQ(overview.debtorsOlderThan(30)[0].unit.id, QStringLiteral("u1"));
    // The overdue total does not look at dates: 5 + 3, including the debt that is not yet due.
    EXPECT_EQ(totalOverdue(*store, QStringLiteral("b1")), 8);
}

// MoneyTotal keeps the exact sum inside and limits only what value() returns. saturatingAdd and
// saturatingSub limit each single result.
TEST(Money, TotalsAreExactAndHeldInsideTheRange)
{
    MoneyTotal total;
    total += kMax;
    total += kMax;
    EXPECT_EQ(total.value(), kMax);
    total -= kMax;
    // 2 × kMax less kMax is kMax. Had the sum been cut at the first reading, this would be 0.
    EXPECT_EQ(total.value(), kMax);
    total -= kMax;
    total -= kMax;
    total -= kMax;
    // The three subtractions take the exact sum from kMax through 0 and -kMax to -2 × kMax, which
    // is held at kMin.
    EXPECT_EQ(total.value(), kMin);
    EXPECT_EQ(saturatingAdd(kMax, 1), kMax);
    EXPECT_EQ(saturatingAdd(kMin, -1), kMin);
    EXPECT_EQ(saturatingSub(kMin, 1), kMin);
    EXPECT_EQ(saturatingSub(5, 7), -2);
    // In this order the first two fields add to the balance and the last two reduce it, so the
    // sums are 2 × kMax and -2 × kMax before they are held.
    EXPECT_EQ((FundTotals{kMax, kMax, 0, 0}.balance()), kMax);
    EXPECT_EQ((FundTotals{0, 0, kMax, kMax}.balance()), kMin);
}
