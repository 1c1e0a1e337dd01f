// The report tab's figures: period bounds, period totals, categories, trend, fund and debtors.
#include "accounting_fixture.h"
#include "core/report_figures.h"

using namespace ravelto;
using namespace ravelto::testing_support;

namespace {

qint64 startOfJalaliDay(int y, int m, int d)
{
    return fromJalali(y, m, d).startOfDay().toMSecsSinceEpoch();
}

TEST(ReportPeriodBounds, EachRange)
{
    const qint64 now = jalaliNoon(1403, 7, 15);
    EXPECT_EQ(reportPeriodBounds(ReportRange::all, now, now, now), ReportPeriod{});
    EXPECT_EQ(reportPeriodBounds(ReportRange::month, std::nullopt, std::nullopt, now),
              (ReportPeriod{startOfJalaliDay(1403, 7, 1), std::nullopt}));
    EXPECT_EQ(reportPeriodBounds(ReportRange::year, std::nullopt, std::nullopt, now),
              (ReportPeriod{startOfJalaliDay(1403, 1, 1), std::nullopt}));
    // Custom with nothing picked is all; one side picked bounds only that side.
    EXPECT_EQ(reportPeriodBounds(ReportRange::custom, std::nullopt, std::nullopt, now), ReportPeriod{});
    EXPECT_EQ(reportPeriodBounds(ReportRange::custom, startOfJalaliDay(1403, 2, 3), std::nullopt, now),
              (ReportPeriod{startOfJalaliDay(1403, 2, 3), std::nullopt}));
}

// The picked days' times of day do not matter: from starts the day, to ends it.
TEST(ReportPeriodBounds, CustomCoversWholeLocalDays)
{
    const qint64 now = jalaliNoon(1403, 7, 15);
    const qint64 fromPicked = jalaliNoon(1403, 7, 3) + 3 * 3'600'000; // "امروز" keeps the time of day
    const qint64 toPicked = jalaliNoon(1403, 7, 10);
    const ReportPeriod p = reportPeriodBounds(ReportRange::custom, fromPicked, toPicked, now);
    EXPECT_EQ(p.from, startOfJalaliDay(1403, 7, 3));
    EXPECT_EQ(p.to, startOfJalaliDay(1403, 7, 11) - 1);
    // The last day of the year (a leap year's 30 Esfand) ends at the start of the next year.
    const ReportPeriod last =
        reportPeriodBounds(ReportRange::custom, std::nullopt, jalaliNoon(1403, 12, 30), now);
    EXPECT_EQ(last.to, startOfJalaliDay(1404, 1, 1) - 1);
}

TEST(MonthKeyBefore, CarriesTheYear)
{
    EXPECT_EQ(monthKeyBefore(140307, 0), 140307);
    EXPECT_EQ(monthKeyBefore(140307, 6), 140301);
    EXPECT_EQ(monthKeyBefore(140307, 7), 140212);
    EXPECT_EQ(monthKeyBefore(140301, 11), 140202);
    EXPECT_EQ(monthKeyBefore(140301, 25), 140012);
}

class ReportFiguresTest : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        addBuilding("b1");
        addUnit("u1", "1");
        addUnit("u2", "2");
    }
    ReportFigures figures(ReportRange range = ReportRange::all, std::optional<qint64> from = std::nullopt,
                          std::optional<qint64> to = std::nullopt)
    {
        return reportFigures(*store, "b1", reportPeriodBounds(range, from, to, now), now);
    }
    InvoiceItem categoryItem(const QString &id, const QString &invoiceId, qint64 amount,
                             const QString &category)
    {
        InvoiceItem item = makeItem(id, invoiceId, amount, {"u1", "u2"});
        item.category = category;
        return item;
    }
};

TEST_F(ReportFiguresTest, NoInvoiceAtAll)
{
    const ReportFigures r = figures();
    EXPECT_FALSE(r.hasInvoices);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.categoryMax, 1);
    EXPECT_TRUE(r.categories.isEmpty());
    EXPECT_EQ(r.trend.size(), 12);
    EXPECT_FALSE(r.showTrend);
}

// A "to" day picked at 00:00: that whole day is in, the next day's first instant is out.
TEST_F(ReportFiguresTest, CustomPeriodEdges)
{
    const qint64 toDay = startOfJalaliDay(1403, 7, 10);
    addInvoice("lastMs", toDay + kDay - 1, {makeItem("a", "lastMs", 1000, {"u1"})});
    addInvoice("nextDay", toDay + kDay, {makeItem("a", "nextDay", 2000, {"u1"})});
    addInvoice("fromDay", startOfJalaliDay(1403, 7, 2), {makeItem("a", "fromDay", 4000, {"u1"})});
    addInvoice("before", startOfJalaliDay(1403, 7, 2) - 1, {makeItem("a", "before", 8000, {"u1"})});
    const ReportFigures r = figures(ReportRange::custom, startOfJalaliDay(1403, 7, 2) + 5 * 3'600'000, toDay);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.total, 5000);
}

TEST_F(ReportFiguresTest, MonthAndYearIncludeInvoicesDatedAhead)
{
    addInvoice("ahead", jalaliNoon(1404, 2, 1), {makeItem("a", "ahead", 1000, {"u1"})});
    addInvoice("lastMonth", jalaliNoon(1403, 6, 31), {makeItem("a", "lastMonth", 2000, {"u1"})});
    addInvoice("lastYear", jalaliNoon(1402, 12, 1), {makeItem("a", "lastYear", 4000, {"u1"})});
    EXPECT_EQ(figures(ReportRange::month).total, 1000);
    EXPECT_EQ(figures(ReportRange::year).total, 3000);
    EXPECT_EQ(figures(ReportRange::all).total, 7000);
}

// Only the paid flag decides collected: a partial payment stays pending, and on a
// settled invoice an unpaid unit is pending too. Open items sum into openTotal.
TEST_F(ReportFiguresTest, CollectedPendingAndOpenTotal)
{
    addInvoice("i1", now, {makeItem("a", "i1", 1000, {"u1", "u2"})});
    addInvoice("i2", now, {makeItem("a", "i2", 600, {"u1", "u2"})});
    toggleUnitPaid(*store, "i1", "u1");                    // 500 collected
    addPartialPayment(*store, "i1", "u2", 200);            // 500 pending despite 200 paid
    store->setInvoiceStatus("i2", InvoiceStatus::settled); // 300 + 300 pending
    // An item the fund pays and one a unit pays for the others both count in the total.
    addInvoice("i3", now, {makeItem("a", "i3", 400, {"u1", "u2"}, QStringLiteral("u1"))});
    const ReportFigures r = figures();
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.total, 2000);
    EXPECT_EQ(r.openTotal, 1400);
    EXPECT_EQ(r.collected, 500);
    EXPECT_EQ(r.pending, 500 + 600 + 200); // i3: u2's 200 (u1 paid the item itself)
}

TEST_F(ReportFiguresTest, InactiveInvoicesCountNowhereButKeepTheEmptyStateAway)
{
    Invoice inv = addInvoice("off", now, {makeItem("a", "off", 1000, {"u1"})});
    store->setInvoiceActive("off", false);
    const ReportFigures r = figures();
    EXPECT_TRUE(r.hasInvoices);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.total, 0);
    EXPECT_FALSE(r.showTrend);
}

TEST_F(ReportFiguresTest, PendingDeletionIsLeftOut)
{
    addInvoice("gone", now, {makeItem("a", "gone", 1000, {"u1"})});
    store->markPendingDelete("gone");
    EXPECT_FALSE(figures().hasInvoices);
}

TEST_F(ReportFiguresTest, CategoriesLargestFirst)
{
    addInvoice("i1", now,
               {categoryItem("a", "i1", 100, "water"), categoryItem("b", "i1", 700, "gas"),
                categoryItem("c", "i1", 300, "water")});
    addInvoice("i2", now, {categoryItem("a", "i2", 400, "elevator")});
    const ReportFigures r = figures();
    ASSERT_EQ(r.categories.size(), 3);
    EXPECT_EQ(r.categories[0], (CategoryTotal{"gas", 700}));
    EXPECT_EQ(r.categories[1].amount, 400); // water and elevator tie at 400
    EXPECT_EQ(r.categories[2].amount, 400);
    EXPECT_EQ(r.categoryMax, 700);
}

// Twelve months ending with the current one, independent of the period; collected
// counts a settled invoice in full and otherwise what was paid, installments included.
TEST_F(ReportFiguresTest, TwelveMonthTrend)
{
    addInvoice("now", now, {makeItem("a", "now", 1000, {"u1", "u2"})});
    addPartialPayment(*store, "now", "u1", 200);
    addInvoice("m11", jalaliNoon(1402, 8, 1), {makeItem("a", "m11", 600, {"u1", "u2"})});
    store->setInvoiceStatus("m11", InvoiceStatus::settled);
    addInvoice("m12", jalaliNoon(1402, 7, 29), {makeItem("a", "m12", 5000, {"u1"})}); // too old
    const ReportFigures r = figures(ReportRange::custom, jalaliNoon(1390, 1, 1), jalaliNoon(1390, 1, 2));
    EXPECT_EQ(r.count, 0);
    ASSERT_EQ(r.trend.size(), 12);
    EXPECT_EQ(r.trend.front().monthKey, 140208);
    EXPECT_EQ(r.trend.back().monthKey, 140307);
    EXPECT_EQ(r.trend.back().expenses, 1000);
    EXPECT_EQ(r.trend.back().collected, 200);
    EXPECT_EQ(r.trend.front().expenses, 600);
    EXPECT_EQ(r.trend.front().collected, 600);
    EXPECT_TRUE(r.showTrend);
}

TEST_F(ReportFiguresTest, FundBalanceAndDebtors)
{
    addInvoice("i1", now - 20 * kDay, {makeItem("a", "i1", 1000, {"u1", "u2"})});
    toggleUnitPaid(*store, "i1", "u1");
    FundEntry w;
    w.id = "w1";
    w.buildingId = "b1";
    w.type = FundEntryType::withdraw;
    w.amount = 800;
    w.date = now;
    store->saveFundEntry(w, true);
    const ReportFigures r = figures();
    // collected 500 of the fund's item, expenses 1000, withdrawal 800.
    EXPECT_EQ(r.fundBalance, 500 - 1000 - 800);
    ASSERT_EQ(r.debtors.size(), 1);
    EXPECT_EQ(r.debtors[0].unit.id, "u2");
    EXPECT_EQ(debtAgeDays(r.debtors[0], r.now), 20);
}

} // namespace
