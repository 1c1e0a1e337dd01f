// Fund totals, month collection and the monthly charge invoice.
#include "accounting_fixture.h"
#include "core/errors.h"

using namespace ravelto;
using namespace ravelto::testing_support;

namespace {

// Building b1 charges 500,000 a month, and neither u1 nor u2 sets a charge of its own.
class Fund : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        addBuilding("b1", 500'000);
        addUnit("u1", "1");
        addUnit("u2", "2");
    }

    FundEntry addFundEntry(const QString &id, FundEntryType type, qint64 amount)
    {
        FundEntry e;
        e.id = id;
        e.buildingId = "b1";
        e.type = type;
        e.amount = amount;
        e.date = now;
        return store->saveFundEntry(e, true);
    }

    // The amount is the sum of the weights, so each unit's share equals its weight: {u1: 100, u2:
    // 200} gives an item of 300 with shares 100 and 200.
    static InvoiceItem customItem(const QString &id, const QString &invoiceId, OrderedMap<qint64> weights,
                                  std::optional<QString> payer = std::nullopt)
    {
        qint64 total = 0;
        for (qint64 w : weights)
            total += w;
        // The keys are read here, before `weights` is moved into the item below. Swapping the two
        // steps would lose the unit list.
        InvoiceItem item = makeItem(id, invoiceId, total, weights.keys(), std::move(payer));
        item.splitMethod = SplitMethod::custom;
        item.customWeights = std::move(weights);
        return item;
    }
};

// A payment covers all of a unit's items in proportion. Only the part that falls on items without
// a payer unit belongs to the fund.
TEST_F(Fund, CollectedIsThePaymentsFundPart)
{
    InvoiceItem water = customItem("water", "i1", {{"u1", 100'000}, {"u2", 200'000}});
    InvoiceItem charge = customItem("charge", "i1", {{"u1", 500'000}, {"u2", 500'000}});
    charge.category = "charge";
    addInvoice("i1", now, {water, charge});
    setPaidAmount("i1", "u1", 300'000); // of 600,000: the fund gets 300,000 × 600,000 ÷ 600,000

    FundTotals t = fundTotals(*store, "b1");
    EXPECT_EQ(t.collected, 300'000);
    EXPECT_EQ(t.fundExpenses, 300'000) << "the charge item is no expense";

    // A unit-paid item: u2 paid a 300 cleaning bill, u1 owes 100 of it.
    addInvoice(
        "i2", now,
        {customItem("w", "i2", {{"u1", 200}}), customItem("c", "i2", {{"u1", 100}, {"u2", 200}}, "u2")});
    setPaidAmount("i2", "u1", 100); // of 300: fund part 100 × 200 ÷ 300 = 66.67, truncated
    t = fundTotals(*store, "b1");
    EXPECT_EQ(t.collected, 300'000 + 66);
    // Only item w adds its 200. Item c was paid by u2, so it costs the fund nothing.
    EXPECT_EQ(t.fundExpenses, 300'000 + 200);

    // A settled invoice counts as fully paid; an inactive one counts nothing.
    store->setInvoiceStatus("i2", InvoiceStatus::settled);
    // Settling i2 replaces the truncated 66 with u1's whole fund share of 200, although the
    // recorded payment is still 100.
    EXPECT_EQ(fundTotals(*store, "b1").collected, 300'000 + 200);
    store->setInvoiceActive("i1", false);
    t = fundTotals(*store, "b1");
    EXPECT_EQ(t.collected, 200);
    EXPECT_EQ(t.fundExpenses, 200);
}

TEST_F(Fund, ManualEntriesAndBalance)
{
    addFundEntry("f1", FundEntryType::deposit, 1000);
    addFundEntry("f2", FundEntryType::withdraw, 300);
    addFundEntry("f3", FundEntryType::deposit, 50);
    // An entry pending deletion leaves the totals at once, so the 50 is missing from the deposits
    // below.
    store->markPendingDelete("f3");
    addFundEntry("other", FundEntryType::deposit, 7);
    // addFundEntry() writes to b1 only, so the entry is moved to b2 by a second save. Its 7 must
    // not appear in b1's totals.
    store->saveFundEntry(
        [&] {
            FundEntry e = *store->fundEntryIncludingPending("other");
            e.buildingId = "b2";
            return e;
        }(),
        false);
    const FundTotals t = fundTotals(*store, "b1");
    EXPECT_EQ(t.deposits, 1000);
    EXPECT_EQ(t.withdrawals, 300);
    // No invoices exist here, so the balance is just 1000 − 300.
    EXPECT_EQ(t.balance(), 700);
}

// The amounts fit 64 bits one by one, but their product does not. u1 owes 4e18 to the fund and
// 2e18 to u2, a share of 6e18, and pays 4e18. The fund's part is 4e18 × 4e18 ÷ 6e18, about
// 2.67e18, while the product on the way is 1.6e37.
TEST_F(Fund, PaidTimesShareFormedIn128Bits)
{
    const qint64 big = 4'000'000'000'000'000'000; // paid × fund share is far beyond 64 bits
    addInvoice("i1", now,
               {customItem("a", "i1", {{"u1", big}}), customItem("b", "i1", {{"u1", big / 2}}, "u2")});
    setPaidAmount("i1", "u1", big);
    // fund part = big × big ÷ (1.5 big)
    EXPECT_EQ(fundTotals(*store, "b1").collected, qint64(static_cast<__int128>(big) * big / (big + big / 2)));
}

TEST_F(Fund, MonthCollection)
{
    const int mehr = jalaliMonthKey(now);
    // The key is year × 100 + month, so month 7 of 1403 gives 140307.
    ASSERT_EQ(mehr, 140307);
    const qint64 firstOfMehr = fromJalali(1403, 7, 1).startOfDay().toMSecsSinceEpoch();
    // Five minutes after the month starts and one minute before it: the two invoices check that
    // the boundary lies exactly at the start of the first day.
    addInvoice("early", firstOfMehr + 5 * 60'000, {makeItem("a", "early", 200, {"u1", "u2"})});
    addInvoice("lastMonth", firstOfMehr - 60'000, {makeItem("a", "lastMonth", 10'000, {"u1"})});
    addInvoice("settled", now, {makeItem("a", "settled", 60, {"u1", "u2"})});
    addInvoice("inactive", now, {makeItem("a", "inactive", 5'000, {"u1"})});
    store->setInvoiceStatus("settled", InvoiceStatus::settled);
    store->setInvoiceActive("inactive", false);
    setPaidAmount("early", "u1", 40);

    const MonthCollection c = monthCollection(*store, "b1", mehr);
    // 200 from "early" plus 60 from "settled". The inactive 5,000 and last month's 10,000 stay
    // out.
    EXPECT_EQ(c.expected, 260);
    // "early" brings the 40 that u1 paid. "settled" brings its full 60 with no payment recorded.
    EXPECT_EQ(c.collected, 40 + 60) << "a settled invoice counts every share as collected";
    EXPECT_EQ(monthCollection(*store, "b1", 140306).expected, 10'000);
    EXPECT_EQ(monthCollection(*store, "b1", 140308).expected, 0);
    EXPECT_EQ(monthCollection(*store, "nobody", mehr).expected, 0);
}

// A unit's own charge takes the place of the building's, and the result is multiplied by
// unitCount.
TEST_F(Fund, UnitMonthlyCharge)
{
    Unit twin = addUnit("twin", "3");
    twin.unitCount = 2;
    saveUnit(twin);
    Unit own = addUnit("own", "4");
    own.unitCount = 2;
    own.monthlyCharge = 300'000;
    saveUnit(own);
    Unit zero = addUnit("zero", "5");
    // Changed in this copy only and never saved: the function works on the unit it is given and
    // uses the store to find the building.
    zero.unitCount = 0;
    Unit orphan = zero;
    orphan.buildingId = "gone";
    EXPECT_EQ(unitMonthlyCharge(*store, *store->unitIncludingPending("twin")), 1'000'000);
    EXPECT_EQ(unitMonthlyCharge(*store, *store->unitIncludingPending("own")), 600'000);
    // A count of 0 is charged as one unit, 1 × 500,000.
    EXPECT_EQ(unitMonthlyCharge(*store, zero), 500'000);
    // With no building to be found and no charge of its own, the unit falls back to 0.
    EXPECT_EQ(unitMonthlyCharge(*store, orphan), 0);
}

TEST_F(Fund, ChargeInvoiceRowByRow)
{
    Unit twin = addUnit("twin", "3");
    twin.unitCount = 2;
    saveUnit(twin);
    // Number "10" tells numeric order from text order: sorted as text, it would come before "2".
    Unit own = addUnit("own", "10");
    own.monthlyCharge = 123'456;
    saveUnit(own);
    addBuilding("b2"); // no charge anywhere
    addUnit("free", "1", "b2");
    EXPECT_FALSE(isMonthlyChargeIssued(*store, "b1", 140307));

    const Invoice inv = createMonthlyChargeInvoice(*store, "b1");

    // The row is read back from the database, so the checks cover what was written and not just
    // the returned object.
    const auto invoices = rows("SELECT * FROM invoices WHERE id = ?", {inv.id});
    ASSERT_EQ(invoices.size(), 1);
    const Invoice row = Invoice::fromMap(invoices[0]);
    EXPECT_EQ(row.title, "شارژ مهر ۱۴۰۳");
    EXPECT_EQ(row.buildingId, "b1");
    EXPECT_EQ(row.date, now);
    EXPECT_EQ(row.status, InvoiceStatus::open);
    EXPECT_TRUE(row.active);
    EXPECT_EQ(row.sortOrder, 0);
    EXPECT_EQ(row.note, "");
    EXPECT_EQ(row.createdAt, now);
    EXPECT_EQ(row.updatedAt, now);

    const auto items = rows("SELECT * FROM invoice_items WHERE invoiceId = ?", {inv.id});
    ASSERT_EQ(items.size(), 1);
    const InvoiceItem item = InvoiceItem::fromMap(items[0]);
    EXPECT_EQ(item.category, "charge");
    EXPECT_EQ(item.title, "شارژ ماهانه");
    // The double unit brings 2 × 500,000 and "own" its 123,456, which makes 2,123,456 in all.
    EXPECT_EQ(item.amount, 500'000 + 500'000 + 1'000'000 + 123'456);
    EXPECT_EQ(item.splitMethod, SplitMethod::custom);
    EXPECT_EQ(item.includedUnitIds, (QStringList{"u1", "u2", "twin", "own"})) << "unit-number order";
    EXPECT_EQ(item.customWeights,
              (OrderedMap<qint64>{{"u1", 500'000}, {"u2", 500'000}, {"twin", 1'000'000}, {"own", 123'456}}));
    EXPECT_EQ(item.payerUnitId, std::nullopt);
    EXPECT_EQ(item.description, "");
    EXPECT_TRUE(item.unitSubsets.isEmpty());
    EXPECT_EQ(item.responsible, ItemResponsible::resident);

    // Every unit's share is its charge exactly.
    QMap<QString, qint64> shares;
    // Both maps are sorted by unit id, so the comparison does not depend on the order in which the
    // rows come back.
    for (const QVariantMap &r : rows("SELECT unitId, amount FROM item_shares WHERE invoiceId = ?", {inv.id}))
        shares.insert(r["unitId"].toString(), r["amount"].toLongLong());
    QMap<QString, qint64> charges;
    for (auto it = item.customWeights.cbegin(); it != item.customWeights.cend(); ++it)
        charges.insert(it.key(), *it);
    EXPECT_EQ(shares, charges);
    // One unpaid payment record is created for each of the four units.
    EXPECT_EQ(count("SELECT COUNT(*) FROM unit_payments WHERE invoiceId = ? AND paid = 0", {inv.id}), 4);

    EXPECT_TRUE(isMonthlyChargeIssued(*store, "b1", 140307));
    EXPECT_FALSE(isMonthlyChargeIssued(*store, "b1", 140308));
    store->setInvoiceActive(inv.id, false);
    EXPECT_TRUE(isMonthlyChargeIssued(*store, "b1", 140307)) << "an inactive charge invoice still counts";

    // Issued again: a second invoice with the same title.
    const Invoice second = createMonthlyChargeInvoice(*store, "b1");
    EXPECT_NE(second.id, inv.id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices WHERE title = 'شارژ مهر ۱۴۰۳'"), 2);

    // A try block is used because the message is checked as well as the exception type.
    try {
        createMonthlyChargeInvoice(*store, "b2");
        FAIL() << "a building without charges must fail";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "مبلغ شارژ ماهانه برای ساختمان یا واحدها تعیین نشده است.");
    }
    // The refusal leaves no empty invoice behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices WHERE buildingId = 'b2'"), 0);
}

} // namespace

namespace {

// Two units at 5e18 make 1e19, above the 64-bit limit of about 9.22e18. Unlike the report totals,
// which are held at the limit, an invoice amount that does not fit is refused and nothing is
// written.
TEST_F(Fund, ChargeTotalBeyond64BitsIsRefused)
{
    Building b = *store->buildingIncludingPending("b1");
    b.monthlyCharge = 5'000'000'000'000'000'000; // two units: the total does not fit 64 bits
    store->saveBuilding(b, false);
    EXPECT_THROW(createMonthlyChargeInvoice(*store, "b1"), Error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 0);
}

} // namespace
