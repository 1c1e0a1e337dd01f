// What a unit owes and paid on an invoice, balances, debtors and overdue totals.
#include "accounting_fixture.h"

using namespace ravelto;
using namespace ravelto::testing_support;

namespace {

// The key sorts units by number. It is the first run of ASCII digits, so "B-07-2" gives 7 and
// Persian digits don't count. Text without such a run gets 9999, and so does a value one past the
// largest qint64. The limit is on the value and not the length: 23 characters of zeros and 42
// still give 42.
TEST(UnitNumberKey, FirstAsciiDigitRun)
{
    struct Case {
        const char *number;
        qint64 key;
    };
    const Case cases[] = {
        {"12", 12},
        {"12A", 12},
        {"A12", 12},
        {"3، 4", 3},
        {"B-07-2", 7},
        {"", 9999},
        {"همکف", 9999},
        {"۱۲", 9999},
        {"0", 0},
        {"9223372036854775807", 9223372036854775807},
        {"9223372036854775808", 9999},
        {"00000000000000000000042", 42},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unitNumberKey(QString::fromUtf8(c.number)), c.key) << c.number;
}

// Each test starts with building b1 and its units u1, u2 and u3, numbered 1 to 3. Amounts below
// are often split among these three.
class Balances : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        addBuilding("b1");
        addUnit("u1", "1");
        addUnit("u2", "2");
        addUnit("u3", "3");
    }
};

TEST_F(Balances, UnitOrderIsNumericAndSkipsPendingDeletes)
{
    // The keys are 10 for u10, 9999 for lobby and 12 for both u12a and a12. Sorting as text would
    // put 10 before 2. The unit in b2 has the lowest key, 0, and must still not appear.
    addUnit("u10", "10");
    addUnit("lobby", "لابی");
    addUnit("u12a", "12A");
    addUnit("a12", "A12");
    addUnit("other", "0", "b2");
    store->markPendingDelete("u3");
    QStringList ids;
    for (const Unit &u : unitsOfBuilding(*store, "b1"))
        ids << u.id;
    // Equal keys (12A, A12) keep the store's order.
    EXPECT_EQ(ids, (QStringList{"u1", "u2", "u10", "u12a", "a12", "lobby"}));
}

TEST_F(Balances, PayerUnitOwesNotItsOwnShareAndHasCredit)
{
    // u1 paid a 600,000 item itself; everyone (u1 too) has a 200,000 share of it.
    addInvoice("i1", now,
               {makeItem("lift", "i1", 600'000, {"u1", "u2", "u3"}, "u1"),
                makeItem("water", "i1", 90, {"u1", "u2", "u3"})});
    // Of the two items u1 owes just its part of the water, 90 / 3 = 30. Its 200,000 of the lift is
    // not a debt, since it paid that bill itself.
    EXPECT_EQ(unitShare(*store, "i1", "u1"), 30);
    // The credit is what u1 paid for the others: 600,000 less its own 200,000.
    EXPECT_EQ(unitCredit(*store, "i1", "u1"), 400'000);
    EXPECT_EQ(unitShare(*store, "i1", "u2"), 200'030);
    EXPECT_EQ(unitCredit(*store, "i1", "u2"), 0);
    EXPECT_EQ(unitBalance(*store, "u1"), 400'000 - 30);
    EXPECT_EQ(unitBalance(*store, "u2"), -200'030);

    // A handed-over credit, or a settled invoice, stops counting the credit.
    UnitPayment p = *paymentOf(*store, "i1", "u1");
    p.creditSettled = true;
    putPayment(p);
    EXPECT_EQ(unitBalance(*store, "u1"), -30);
    // The flag is taken back first, so that the next check shows the effect of the invoice's
    // status alone.
    p.creditSettled = false;
    putPayment(p);
    store->setInvoiceStatus("i1", InvoiceStatus::settled);
    EXPECT_EQ(unitBalance(*store, "u1"), -30) << "a settled invoice still counts the unpaid share";
}

TEST_F(Balances, ItemWithoutSharesGivesItsPayerNoCredit)
{
    // u1 paid both items, but neither has anyone who owes a part of it. Counting amount less own
    // share would hand u1 a credit of 1300 that no unit stands against.
    InvoiceItem zeroWeights = makeItem("z", "i1", 800, {"u2", "u3"}, "u1");
    zeroWeights.splitMethod = SplitMethod::custom; // no weights: nobody owes anything of it
    addInvoice("i1", now, {makeItem("none", "i1", 500, {}, "u1"), zeroWeights});
    EXPECT_EQ(unitCredit(*store, "i1", "u1"), 0);
    EXPECT_EQ(unitBalance(*store, "u1"), 0);
    EXPECT_TRUE(debtorsOfBuilding(*store, "b1").isEmpty());
    EXPECT_EQ(buildingOverview(*store, "b1", jalaliMonthKey(now)).totalOverdue, 0);
    // A debit of 1 is enough to reveal a stray credit: with one, u1 would drop out of the debtors.
    addLedger("d", "u1", LedgerType::debit, 1, now);
    EXPECT_EQ(buildingOverview(*store, "b1", jalaliMonthKey(now)).debtors.front().debt, 1)
        << "no credit offsets the debt in the one-pass figures either";
}

TEST_F(Balances, PaidAmountAndPartialState)
{
    // 400 does not divide by three, and the unit left over goes to the first one, u1.
    addInvoice("i1", now, {makeItem("a", "i1", 400, {"u1", "u2", "u3"})}); // 134, 133, 133
    struct Case {
        qint64 paidAmount;
        bool paid;
        qint64 expectedPaid;
        bool partial;
    };
    // The paid amount is held between 0 and the share, so -5 counts as 0 and 500 as 134. The paid
    // flag overrides it: 20 with the flag counts as the full 134 and is not partial. Without the
    // flag even a covered share stays partial, as the third case shows.
    const Case cases[] = {
        {0, false, 0, false},    {50, false, 50, true},
        {500, false, 134, true}, // share shrank below paidAmount
        {-5, false, 0, false},   {20, true, 134, false},
    };
    for (const Case &c : cases) {
        setPaidAmount("i1", "u1", c.paidAmount, c.paid);
        EXPECT_EQ(unitPaidAmount(*store, "i1", "u1"), c.expectedPaid) << c.paidAmount;
        EXPECT_EQ(isPartiallyPaid(*store, "i1", "u1"), c.partial) << c.paidAmount;
        EXPECT_EQ(isUnitPaid(*store, "i1", "u1"), c.paid);
    }
    // A unit with no payment row on the invoice reads as 0 paid, not as an error.
    EXPECT_EQ(unitPaidAmount(*store, "i1", "nobody"), 0);
    EXPECT_FALSE(paymentOf(*store, "i1", "nobody").has_value());
}

TEST_F(Balances, CollectionRatio)
{
    // With no shares there is nothing to collect. The ratio is then 1 instead of a division by
    // zero and all units count as paid, but the invoice is not offered for settling.
    addInvoice("empty", now, {makeItem("a", "empty", 100, {})});
    EXPECT_EQ(invoiceCollectionRatio(*store, invoice("empty")), 1.0);
    EXPECT_TRUE(allUnitsPaid(*store, invoice("empty")));
    EXPECT_FALSE(isReadyToSettle(*store, invoice("empty"))) << "nobody has a share";

    InvoiceItem item = makeItem("a", "i1", 400, {"u1", "u2"});
    item.splitMethod = SplitMethod::custom;
    // The weights split 400 into 100 for u1 and 300 for u2.
    item.customWeights = {{"u1", 100}, {"u2", 300}};
    addInvoice("i1", now, {item});
    // u1 is marked paid with an amount of 0, so its whole share of 100 counts. With the 150 from
    // u2 that is 250 of 400, or 0.625.
    setPaidAmount("i1", "u1", 0, true);
    setPaidAmount("i1", "u2", 150);
    EXPECT_DOUBLE_EQ(invoiceCollectionRatio(*store, invoice("i1")), 0.625);
    EXPECT_EQ(invoiceCollection(*store, invoice("i1")), std::make_pair(qint64(250), qint64(400)));
    EXPECT_FALSE(allUnitsPaid(*store, invoice("i1")));
    EXPECT_EQ(unitsOfInvoice(*store, invoice("i1")).size(), 2);

    setPaidAmount("i1", "u2", 300, true);
    EXPECT_TRUE(isReadyToSettle(*store, invoice("i1")));
    EXPECT_EQ(invoicesReadyToSettle(*store, "b1").size(), 1);
    // Everything is still paid; being inactive is enough to keep an invoice from being settled.
    store->setInvoiceActive("i1", false);
    EXPECT_FALSE(isReadyToSettle(*store, invoice("i1")));
    EXPECT_TRUE(invoicesReadyToSettle(*store, "b1").isEmpty());
}

TEST_F(Balances, BalanceCountsActiveInvoicesAndOpenLedger)
{
    addInvoice("i1", now, {makeItem("a", "i1", 1500, {"u1", "u2", "u3"})}); // 500 each
    store->setInvoiceStatus("i1", InvoiceStatus::settled);
    // Settling the invoice does not forgive a share that is still unpaid.
    EXPECT_EQ(unitBalance(*store, "u1"), -500);
    setPaidAmount("i1", "u1", 200);
    EXPECT_EQ(unitBalance(*store, "u1"), -300) << "partial payments reduce the debt";
    // An inactive invoice leaves the balance altogether, both the 500 owed and the 200 paid on it.
    store->setInvoiceActive("i1", false);
    EXPECT_EQ(unitBalance(*store, "u1"), 0);

    addLedger("c1", "u1", LedgerType::credit, 200, now);
    // This entry is added with the last argument true and does not count: the balance is 200 - 50
    // = 150, without the 999.
    addLedger("c2", "u1", LedgerType::credit, 999, now, true);
    addLedger("d1", "u1", LedgerType::debit, 50, now + 30 * kDay); // future dates count
    EXPECT_EQ(unitBalance(*store, "u1"), 150);
    // A row waiting for deletion is left out at once, so just the debit of 50 remains.
    store->markPendingDelete("c1");
    EXPECT_EQ(unitBalance(*store, "u1"), -50);
    EXPECT_EQ(unitBalance(*store, "missing"), 0);
}

TEST_F(Balances, DebtorsAndTheirDays)
{
    const qint64 fifteenDays = 15 * kDay;
    // u1: oldest open debt exactly 15 days old; u2: 15 days less one hour; u3: paid.
    addInvoice("old", now - fifteenDays, {makeItem("a", "old", 300, {"u1"})});
    // 3,600,000 ms is one hour. Ages are cut to whole days, so this debt counts as 14 days old and
    // fails a limit of 15.
    addInvoice("young", now - fifteenDays + 3'600'000, {makeItem("a", "young", 200, {"u2"})});
    addInvoice("recent", now - kDay, {makeItem("a", "recent", 900, {"u1", "u2", "u3"})}); // 300 each
    toggleUnitPaid(*store, "recent", "u3");

    auto summary = [&](int minDays) {
        QList<std::tuple<QString, qint64, qint64>> out;
        for (const DebtorEntry &d : debtorsOfBuilding(*store, "b1", minDays))
            out.append({d.unit.id, d.debt, d.oldestDueAt});
        return out;
    };
    using Row = std::tuple<QString, qint64, qint64>;
    // u1 owes 300 + 300 and u2 owes 200 + 300. The age limit looks at the oldest open debt, but
    // the amount is the unit's full debt, newer invoices included.
    EXPECT_EQ(summary(0),
              (QList<Row>{{"u1", 600, now - fifteenDays}, {"u2", 500, now - fifteenDays + 3'600'000}}));
    EXPECT_EQ(summary(15), (QList<Row>{{"u1", 600, now - fifteenDays}}));
    EXPECT_EQ(summary(16), QList<Row>{});

    // A partly paid share is still open; a debit ledger entry can be the oldest debt.
    setPaidAmount("old", "u1", 100);
    // u2 now owes 500 + 1000 - 10 = 1490, dated by this debit of 40 days ago. u1 is down to 500
    // and its oldest debt is 15 days old, so a limit of 30 days leaves it out while the total
    // still has it.
    addLedger("d1", "u2", LedgerType::debit, 1000, now - 40 * kDay);
    addLedger("c1", "u2", LedgerType::credit, 10, now - 90 * kDay); // credits have no age
    EXPECT_EQ(summary(30), (QList<Row>{{"u2", 1490, now - 40 * kDay}}));
    EXPECT_EQ(totalOverdue(*store, "b1"), 500 + 1490);
}

TEST_F(Balances, FutureDebtHasNegativeDays)
{
    // One second short of a day ahead is cut toward zero to 0 days and passes the limit. Two days
    // ahead gives -2, which is below it.
    addInvoice("soon", now + kDay - 1000, {makeItem("a", "soon", 100, {"u1"})});
    addInvoice("later", now + 2 * kDay, {makeItem("a", "later", 100, {"u2"})});
    const QList<DebtorEntry> debtors = debtorsOfBuilding(*store, "b1");
    ASSERT_EQ(debtors.size(), 1) << "a debt more than a day ahead is left out even at 0 days";
    EXPECT_EQ(debtors[0].unit.id, "u1");
    EXPECT_EQ(totalOverdue(*store, "b1"), 200) << "the total has no age limit";
}

TEST_F(Balances, DebtWithoutOpenDebtDateIsDatedNow)
{
    // The balance is -70, so u1 is a debtor, yet credits give no date to count from. The date
    // falls back to now, the age is 0 days, and a limit of one day leaves the unit out.
    addLedger("c1", "u1", LedgerType::credit, -70, now - 50 * kDay); // a negative credit
    const QList<DebtorEntry> debtors = debtorsOfBuilding(*store, "b1", 0);
    ASSERT_EQ(debtors.size(), 1);
    EXPECT_EQ(debtors[0].debt, 70);
    EXPECT_EQ(debtors[0].oldestDueAt, now);
    EXPECT_TRUE(debtorsOfBuilding(*store, "b1", 1).isEmpty());
}

TEST_F(Balances, OverdueOfAllBuildings)
{
    addBuilding("b2");
    addUnit("v1", "1", "b2");
    addInvoice("i1", now, {makeItem("a", "i1", 300, {"u1", "u2", "u3"})});
    addInvoice("i2", now - 400 * kDay, {makeItem("a", "i2", 77, {"v1"})}, "b2");
    // u3 ends 900 in credit. The building's total stays at 100 + 100 from u1 and u2, because debts
    // are added up per unit and a credit balance is not taken off.
    addLedger("c", "u3", LedgerType::credit, 1000, now); // a creditor does not offset debtors
    EXPECT_EQ(totalOverdue(*store, "b1"), 200);
    EXPECT_EQ(totalOverdueAllBuildings(*store), 277);
    store->markPendingDelete("i2");
    EXPECT_EQ(totalOverdueAllBuildings(*store), 200);
}

TEST_F(Balances, DeletedUnitsSharesCountNowhere)
{
    addInvoice("i1", now, {makeItem("a", "i1", 300, {"u1", "u2", "u3"})});
    // The other shares are not split anew: u1 and u2 still owe 100 each, so the invoice now
    // expects 200 and not 300.
    store->deleteUnit("u3");
    EXPECT_EQ(unitsOfInvoice(*store, invoice("i1")).size(), 2);
    EXPECT_EQ(invoiceCollection(*store, invoice("i1")).second, 200);
    EXPECT_EQ(totalOverdue(*store, "b1"), 200);
}

} // namespace

namespace {

// One pass over a building gives the same figures as the single queries.
TEST_F(Balances, BuildingOverviewAgreesWithTheQueries)
{
    // buildingOverview works out its figures in one pass, apart from the single queries, so a rule
    // changed in one place must be changed in the other. The data below therefore mixes paid,
    // partly paid, settled and inactive invoices with ledger and fund entries.
    const int month = jalaliMonthKey(now);
    InvoiceItem charge = makeItem("charge", "c1", 300, {"u1", "u2", "u3"});
    // The category is what makes this invoice count as the month's issued charge.
    charge.category = "charge";
    addInvoice("c1", now, {charge});
    addInvoice(
        "i1", now - 20 * kDay,
        {makeItem("lift", "i1", 900, {"u1", "u2", "u3"}, "u1"), makeItem("w", "i1", 61, {"u2", "u3"})});
    addInvoice("i2", now - 40 * kDay, {makeItem("w", "i2", 500, {"u2", "u3"})});
    addInvoice("i3", now - 50 * kDay, {makeItem("w", "i3", 999, {"u1"})});
    addInvoice("ready", now - 2 * kDay, {makeItem("w", "ready", 10, {"u1"})});
    toggleUnitPaid(*store, "ready", "u1");
    toggleUnitPaid(*store, "i2", "u3");
    store->setInvoiceStatus("i2", InvoiceStatus::settled);
    store->setInvoiceActive("i3", false);
    addPartialPayment(*store, "i1", "u2", 120);
    addLedger("d1", "u3", LedgerType::debit, 45, now - 90 * kDay);
    addLedger("c1x", "u2", LedgerType::credit, 5, now);
    FundEntry deposit;
    deposit.id = "f1";
    deposit.buildingId = "b1";
    deposit.amount = 1000;
    store->saveFundEntry(deposit, true);

    const BuildingOverview o = buildingOverview(*store, "b1", month);
    EXPECT_EQ(o.totalOverdue, totalOverdue(*store, "b1"));
    auto ids = [](const QList<DebtorEntry> &list) {
        QList<std::tuple<QString, qint64, qint64>> out;
        for (const DebtorEntry &d : list)
            out.append({d.unit.id, d.debt, d.oldestDueAt});
        return out;
    };
    // debtorsOlderThan filters the list already gathered, and it must give what a fresh query with
    // that limit gives. At 60 days u3 stays because of its debit from 90 days ago.
    EXPECT_EQ(ids(o.debtors), ids(debtorsOfBuilding(*store, "b1", 0)));
    EXPECT_EQ(ids(o.debtorsOlderThan(15)), ids(debtorsOfBuilding(*store, "b1", 15)));
    EXPECT_EQ(ids(o.debtorsOlderThan(60)), ids(debtorsOfBuilding(*store, "b1", 60)));
    EXPECT_EQ(o.month.collected, monthCollection(*store, "b1", month).collected);
    EXPECT_EQ(o.month.expected, monthCollection(*store, "b1", month).expected);
    EXPECT_EQ(o.monthlyChargeIssued, isMonthlyChargeIssued(*store, "b1", month));
    EXPECT_TRUE(o.monthlyChargeIssued);
    EXPECT_EQ(o.readyToSettle, invoicesReadyToSettle(*store, "b1"));
    // Just "ready" qualifies: it is active, not settled and fully paid.
    EXPECT_EQ(o.readyToSettle.size(), 1);
    const FundTotals fund = fundTotals(*store, "b1");
    EXPECT_EQ(std::tie(o.fund.collected, o.fund.deposits, o.fund.fundExpenses, o.fund.withdrawals),
              std::tie(fund.collected, fund.deposits, fund.fundExpenses, fund.withdrawals));
    EXPECT_EQ(o.invoiceCount, 5);
    // Of the five invoices the settled i2 is not open; the inactive i3 still counts as open.
    EXPECT_EQ(o.openInvoiceCount, 4);
    // These are c1 and "ready", so the fixture's now has to lie more than two days into its month
    // but not as many as 20.
    EXPECT_EQ(o.invoicesInMonth, 2);
    // Guards against two empty results agreeing. u2 and u3 together owe 200 + 661 - 120 + 250 + 45
    // - 5 = 1031, while u1 is in credit through the lift.
    EXPECT_GT(o.totalOverdue, 0);
}

} // namespace
