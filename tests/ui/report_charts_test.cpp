/*
 * Checks the report's charts on two levels: free functions that turn amounts into bar and arc
 * geometry, and the widgets that draw them and answer taps. The function tests pass fixed sizes
 * and compare with numbers worked out by hand, while the widget tests run under a fixture that
 * first applies a known theme. Bars count from the right, so index 0 is the rightmost in both
 * halves. The last test writes pictures, and runs when RAVELTO_TEST_OUTPUT names a folder.
 */
#include "buildings/report_charts.h"
#include "kit/theme.h"
#include "shell_test_support.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravelto::ui;

namespace {

// Twelve bars whose two amounts cycle with different periods (5 and 4), so their ratio varies. Bar
// 0 has 100000 and 0, bar 3 has 400000 and 180000, and bar 10 has 100000 and 120000, the one bar
// with more collected than spent.
QList<MonthBar> twelve()
{
    static const QStringList names = {"فروردین", "اردیبهشت", "خرداد", "تیر", "مرداد", "شهریور",
                                      "مهر",     "آبان",     "آذر",   "دی",  "بهمن",  "اسفند"};
    QList<MonthBar> bars;
    for (int i = 0; i < 12; ++i)
        bars.append({names[i], qint64(100'000 * (i % 5 + 1)), qint64(60'000 * (i % 4))});
    return bars;
}

// With 12 bars over 360 a slot is 30 wide, and the index is the distance from the right edge
// divided by 30, rounded down: 329.9 gives 30.1 / 30, so bar 1. A point on a boundary belongs to
// the bar on its left, which is why 0 would give 12 and is refused.
TEST(BarIndexAt, CountsFromTheRightEdge)
{
    struct Case {
        double x;
        std::optional<int> k;
    } cases[] = {
        {360, 0},                     // the right edge: the first (oldest) bar
        {359.9, 0},         {330, 1}, // slot 30: [330, 360) is bar 0, [300, 330) bar 1
        {329.9, 1},         {0.1, 11},
        {0, std::nullopt}, // the left edge: k = count
        {-5, std::nullopt}, {365, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(barIndexAt(c.x, 360, 12), c.k) << c.x;
    // No bars means no slot width to divide by, so the answer has to be nothing.
    EXPECT_EQ(barIndexAt(10, 360, 0), std::nullopt);
}

// Amounts scale so that the largest, 1000, fills the base of 200. Thus 400 becomes 80 and 500
// becomes 100, and the 900 collected against 500 is cut to the bar's 100. Four bars over 400 give
// slots of 100, with the first centre half a slot from the right: 400 - 50 = 350.
TEST(BarGeometry, HeightsCollectedPartsAndWidths)
{
    const QList<MonthBar> bars = {
        {"a", 1000, 400},       // collected below: square top
        {"b", 500, 500},        // collected equal: rounded
        {"c", 500, 900},        // collected above expenses: drawn up to the bar
        {"d", 0, std::nullopt}, // no bar
    };
    const QList<BarGeometry> g = barGeometry(bars, 400, 222); // base 200
    ASSERT_EQ(g.size(), 4);
    EXPECT_DOUBLE_EQ(g[0].bar.height(), 200);
    EXPECT_DOUBLE_EQ(g[0].bar.bottom(), 200);
    EXPECT_DOUBLE_EQ(g[0].collected.height(), 80);
    EXPECT_FALSE(g[0].collectedRounded);
    EXPECT_DOUBLE_EQ(g[1].collected.height(), 100);
    EXPECT_TRUE(g[1].collectedRounded);
    EXPECT_DOUBLE_EQ(g[2].collected.height(), g[2].bar.height());
    EXPECT_TRUE(g[3].bar.isEmpty());
    EXPECT_TRUE(g[3].collected.isEmpty());
    EXPECT_DOUBLE_EQ(g[0].centerX, 350);    // the first bar is rightmost
    EXPECT_DOUBLE_EQ(g[0].bar.width(), 34); // 0.56 × 100 capped at 34

    // All zero: nothing has height.
    for (const BarGeometry &z : barGeometry({{"x", 0, 0}, {"y", 0, 0}}, 300, 180)) {
        // QRectF counts as empty when either side is zero or less, so a bar that keeps its width
        // but has no height passes.
        EXPECT_TRUE(z.bar.isEmpty());
        EXPECT_TRUE(z.collected.isEmpty());
    }
    // Narrow: 0.56 of the slot.
    EXPECT_NEAR(barGeometry(twelve(), 120, 180)[0].bar.width(), 5.6, 1e-9);
}

// Percentages are whole numbers in Persian digits. Arcs begin at -π/2 and are parted by gaps of
// 0.035, half of which (0.0175) comes before the first arc.
TEST(Donut, PercentagesArcsAndOrder)
{
    EXPECT_EQ(slicePercentText(1, 3), QStringLiteral("۳۳٪"));
    EXPECT_EQ(slicePercentText(1, 8), QStringLiteral("۱۳٪")); // 12.5 rounds away from zero
    EXPECT_EQ(slicePercentText(7, 8), QStringLiteral("۸۸٪"));
    EXPECT_EQ(slicePercentText(0, 8), QStringLiteral("۰٪"));

    QList<DonutSlice> slices;
    for (int i = 0; i < 7; ++i)
        slices.append({QString::number(i), qint64(i), Qt::red}); // the first has amount 0
    const QList<DonutSlice> sorted = sortedSlices(slices);
    EXPECT_EQ(sorted.front().amount, 6);
    const QList<DonutArc> arcs = donutArcs(sorted);
    ASSERT_EQ(arcs.size(), 6); // the 0 slice gets no arc
    EXPECT_NEAR(arcs[0].start, -M_PI / 2 + 0.0175, 1e-9);
    double sum = 0;
    // Adding one gap to each sweep must close the circle exactly, so the gaps are taken out of the
    // slices and not added on top.
    for (const DonutArc &a : arcs)
        sum += a.sweep + 0.035;
    EXPECT_NEAR(sum, 2 * M_PI, 1e-9);
    // A tiny slice is still drawn 0.01 long.
    const QList<DonutArc> tiny =
        donutArcs(sortedSlices({{"big", 1'000'000, Qt::red}, {"tiny", 1, Qt::blue}}));
    // The share of 1 in 1000001 is about 0.000006 radians, far less than the gap. Without a lower
    // limit its sweep would come out negative.
    ASSERT_EQ(tiny.size(), 2);
    EXPECT_DOUBLE_EQ(tiny[1].sweep, 0.01);
}

class ChartWidgets : public ::testing::Test {
protected:
    void SetUp() override { applyThemeToApplication(buildTheme(false, false, 1.0)); }
};

// The order matters: the height comes from sizeHint, which is zero until the chart has bars, and
// the clicks are placed by areaRect, which is read after the resize.
TEST_F(ChartWidgets, TapPicksABarAndNewBarsKeepIt)
{
    MonthlyBarChart chart;
    chart.setLayoutDirection(Qt::RightToLeft);
    chart.setBars(twelve());
    chart.resize(360, chart.sizeHint().height());
    chart.show();
    EXPECT_EQ(chart.shownIndex(), 11); // nothing picked: the last bar
    const QRectF area = chart.areaRect();
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(int(area.right()) - 5, int(area.center().y())));
    EXPECT_EQ(chart.selected(), 0);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(2, int(area.center().y())));
    EXPECT_EQ(chart.selected(), 11);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(100, 2)); // the header picks nothing
    EXPECT_EQ(chart.selected(), 11);
    QList<MonthBar> other = twelve();
    other[3].expenses = 1;
    // A slot is about 360 / 12 = 30 wide, so 35 in from the right lands on the second bar. The
    // pick must outlive setBars, since a store change hands the chart new amounts while the user
    // is looking at a month.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(int(area.right()) - 35, int(area.center().y())));
    chart.setBars(other);
    EXPECT_EQ(chart.shownIndex(), 1);
}

// The donut does have a slice here, but its amount is 0, which must count as empty just like a
// chart that was never given bars.
TEST_F(ChartWidgets, EmptyChartsTakeNoRoom)
{
    MonthlyBarChart bars;
    EXPECT_EQ(bars.sizeHint(), QSize(0, 0));
    CategoryDonutCard donut;
    donut.setSlices({{"a", 0, Qt::red}});
    EXPECT_EQ(donut.sizeHint(), QSize(0, 0));
}

// Both charts in the four looks, for a person to look at.
TEST_F(ChartWidgets, RenderInEveryLook)
{
    const QString out = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (out.isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    // Saving a pixmap does not create folders, so the path has to exist first.
    QDir().mkpath(out + QStringLiteral("/charts"));
    QList<DonutSlice> slices = {
        {"آب", 420000, QColor(0x0E, 0xA5, 0xE9)},     {"برق", 310000, QColor(0xF5, 0x9E, 0x0B)},
        {"گاز", 150000, QColor(0xEF, 0x44, 0x44)},    {"نظافت", 90000, QColor(0x10, 0xB9, 0x81)},
        {"آسانسور", 60000, QColor(0x63, 0x66, 0xF1)}, {"تعمیرات", 30000, QColor(0x8B, 0x5C, 0xF6)},
        {"بیمه", 10000, QColor(0x9C, 0xA3, 0xAF)}};
    for (const shell_test::Look &look : shell_test::kLooks) {
        applyThemeToApplication(buildTheme(look.dark, look.highContrast, 1.0));
        for (int width : {360, 1000}) {
            // The page lives on the stack and its layout makes the widgets its children, so they
            // are deleted with it at the end of each round.
            QWidget page;
            page.setLayoutDirection(Qt::RightToLeft);
            page.setAutoFillBackground(true);
            auto *layout = new QVBoxLayout(&page);
            auto *chart = new MonthlyBarChart;
            chart->setBars(twelve());
            auto *donut = new CategoryDonutCard;
            donut->setSlices(slices);
            auto *legend = new ChartLegendItem(Qt::red, QStringLiteral("وصول‌شده"));
            layout->addWidget(chart);
            layout->addWidget(legend);
            layout->addWidget(donut);
            page.resize(width, page.sizeHint().height());
            page.show();
            QApplication::processEvents();
            ASSERT_TRUE(
                page.grab().save(out + QStringLiteral("/charts/%1-%2.png").arg(look.name).arg(width)));
        }
    }
    // The theme belongs to the whole application, so the plain one is put back for the tests that
    // follow.
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

} // namespace
