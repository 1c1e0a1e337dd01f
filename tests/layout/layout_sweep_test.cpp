// Every page reachable from the home, in the application's own frame, resized over
// the grid of client sizes at every text size: the event loop goes idle after each
// resize (layout_sweep.h says how that is counted). One test per store, so that
// ctest runs the stores side by side.

#include "layout/layout_sweep.h"
#include "layout/sweep_pages.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace layout_sweep {
namespace {

void expectNoFreeze(const Dataset &data, const QList<SweepPage> &pages)
{
    SweepApp app(data);
    const QList<QSize> sizes = clientSizes(sweepWidths(), sweepHeights());
    QStringList found;
    for (const SweepPage &page : pages)
        for (const Freeze &freeze : sweepPage(app, page, sizes))
            found << freeze.text();
    const SettleRecord &record = settleRecord();
    std::printf("%lld resizes so far; the longest settled in %d turns, the busiest delivered %lld events\n",
                record.settles, record.mostTurns, record.mostEvents);
    EXPECT_TRUE(found.isEmpty()) << found.size() << " sizes never settled:\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

TEST(LayoutSweep, HomeAndItsScreensOverAnEmptyStore)
{
    expectNoFreeze({0, 0, 0}, framePages());
}

TEST(LayoutSweep, HomeWithOneAndWithTenBuildings)
{
    expectNoFreeze({1, 6, 8}, {homePage()});
    expectNoFreeze({10, 6, 4}, {homePage()});
}

TEST(LayoutSweep, BuildingTabsWithNoUnitAndOneUnit)
{
    expectNoFreeze({1, 0, 0}, buildingTabs());
    expectNoFreeze({1, 1, 3}, buildingTabs());
}

TEST(LayoutSweep, BuildingTabsWithFiveUnits)
{
    expectNoFreeze({1, 5, 4}, buildingTabs() << quickPaymentPage());
}

TEST(LayoutSweep, BuildingTabsWithSixUnits)
{
    expectNoFreeze({1, 6, 12}, buildingTabs());
}

TEST(LayoutSweep, RecordPagesWithSixUnits)
{
    expectNoFreeze({1, 6, 12}, recordPages());
}

TEST(LayoutSweep, BuildingTabsWithFortyUnits)
{
    expectNoFreeze({1, 40, 12}, buildingTabs());
}

TEST(LayoutSweep, RecordPagesWithFortyUnits)
{
    expectNoFreeze({1, 40, 12}, recordPages());
}

} // namespace
} // namespace layout_sweep
