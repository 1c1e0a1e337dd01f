// What the building page and the home lead to: the bill identifiers and report
// tabs in their slots, the report's requests reaching their pages, the new
// bill identifier from the tab's button and Ctrl+N, and the home's search
// buttons opening the search panel.

#include "app/home_screen.h"
#include "app/search_overlay.h"
#include "buildings/bill_ids.h"
#include "buildings/building_page.h"
#include "buildings/fund_page.h"
#include "buildings/report_tab.h"
#include "buildings/screen_fixture.h"
#include "buildings/unit_page.h"
#include "core/accounting.h"
#include "kit/floating_button.h"
#include "kit/tonal_button.h"

#include <QAbstractButton>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace screens_test;

namespace {

// Drives real pages in ScreenTest's window. Each action that opens, closes or switches something
// is followed by settle() before its result is read.
class BuildingTabSlots : public ScreenTest {
protected:
    // The sample data must be in the store before the page for b1 opens. Tests assert that the
    // result is not null before they use it.
    BuildingPage *openPage()
    {
        fillSample();
        openBuildingPage(*store, QStringLiteral("b1"));
        settle();
        return topAs<BuildingPage>();
    }
    // A slot may hold the wanted widget itself or wrap it. The cast comes first because
    // findChild() searches descendants only and would miss the tab widget itself. An empty slot
    // gives null.
    template <class T> T *tabOf(BuildingPage *page, int tab) const
    {
        QWidget *w = page->tabWidget(tab);
        if (auto *direct = qobject_cast<T *>(w))
            return direct;
        return w ? w->findChild<T *>() : nullptr;
    }
    // Gives an empty string when no overlay is up or it has no content, so a comparison with an
    // expected name fails instead of dereferencing null.
    QString overlayName() const
    {
        Overlay *o = Overlay::top();
        return o && o->content() ? o->content()->objectName() : QString();
    }
};

TEST_F(BuildingTabSlots, BillIdsAndReportTabsSitInTheirSlots)
{
    BuildingPage *page = openPage();
    ASSERT_NE(page, nullptr);
    // Both tabs are chosen once before the lookups, so these do not depend on a tab having its
    // content before it is first shown.
    for (int tab : {2, 3})
        page->setCurrentTab(tab);
    EXPECT_NE(tabOf<BillIdsTab>(page, int(BuildingTab::billIds)), nullptr);
    EXPECT_NE(tabOf<BuildingReportTab>(page, int(BuildingTab::report)), nullptr);
}

TEST_F(BuildingTabSlots, ReportRequestsOpenTheUnitFundAndReminders)
{
    BuildingPage *page = openPage();
    ASSERT_NE(page, nullptr);
    page->setCurrentTab(int(BuildingTab::report));
    BuildingReportTab *report = tabOf<BuildingReportTab>(page, int(BuildingTab::report));
    ASSERT_NE(report, nullptr);

    // The test emits the report's signals itself, so what it proves is the page's connections, not
    // the report's own buttons.
    Q_EMIT report->unitRequested(QStringLiteral("u1"));
    settle();
    ASSERT_NE(topAs<UnitPage>(), nullptr);
    // The same report pointer is used again after each pop, so the building page has to stay alive
    // beneath the page pushed over it.
    window->navigator().pop();
    settle();

    Q_EMIT report->fundRequested(QStringLiteral("b1"));
    settle();
    ASSERT_NE(topAs<FundPage>(), nullptr);
    window->navigator().pop();
    settle();
    EXPECT_EQ(top(), page);

    Q_EMIT report->debtReminderRequested(QStringLiteral("b1"));
    settle();
    EXPECT_EQ(overlayName(), QStringLiteral("debtReminderSheet"));
}

// A tab not chosen waits: a write while another tab shows leaves its figures as
// they were (no work for what nobody sees), and choosing it shows the new ones in
// its first frame, not a frame later.
TEST_F(BuildingTabSlots, ATabNotChosenRefreshesWhenChosenBeforeItsFrame)
{
    BuildingPage *page = openPage();
    ASSERT_NE(page, nullptr);
    page->setCurrentTab(int(BuildingTab::report));
    settle();
    BuildingReportTab *report = tabOf<BuildingReportTab>(page, int(BuildingTab::report));
    ASSERT_NE(report, nullptr);
    // Reads the figures the tab holds, not the store, so a stale tab shows up as the old debt. A
    // unit that is no longer among the debtors counts as 0.
    const auto debtOfU2 = [report] {
        for (const DebtorEntry &d : report->figures().debtors)
            if (d.unit.id == QLatin1String("u2"))
                return d.debt;
        return qint64(0);
    };
    const qint64 owed = debtOfU2();
    ASSERT_GT(owed, 0);

    page->setCurrentTab(int(BuildingTab::units));
    settle();
    ASSERT_FALSE(report->isVisible());
    toggleUnitPaid(*store, QStringLiteral("i2"), QStringLiteral("u2"));
    settle();
    EXPECT_EQ(debtOfU2(), owed);

    // Records the debt at the first paint event only. An event filter runs before the widget
    // handles the event, so the value is what that first frame starts from; returning false lets
    // the painting go on.
    struct FirstPaint : QObject {
        std::function<qint64()> debt;
        std::optional<qint64> painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !painted)
                painted = debt();
            return false;
        }
    } paint;
    paint.debt = debtOfU2;
    report->installEventFilter(&paint);
    page->setCurrentTab(int(BuildingTab::report));
    settle();
    report->removeEventFilter(&paint);
    ASSERT_TRUE(paint.painted.has_value());
    // Below the old debt means the first frame already had the new figures; equal to the debt
    // after settling means no later refresh corrected them.
    EXPECT_LT(*paint.painted, owed);
    EXPECT_EQ(*paint.painted, debtOfU2());
}

TEST_F(BuildingTabSlots, NewBillIdFromTheButtonAndCtrlN)
{
    BuildingPage *page = openPage();
    ASSERT_NE(page, nullptr);
    page->setCurrentTab(int(BuildingTab::billIds));
    settle();
    EXPECT_EQ(page->newButton()->label(), QStringLiteral("شناسه جدید"));
    shell_test::click(page->newButton());
    settle();
    EXPECT_EQ(overlayName(), QStringLiteral("billIdEditor"));
    // The first editor must be gone before the shortcut is tried, or the second check would pass
    // on the one the button opened.
    Overlay::closeTop();
    settle();

    page->setFocus();
    QTest::keyClick(page, Qt::Key_N, Qt::ControlModifier);
    settle();
    EXPECT_EQ(overlayName(), QStringLiteral("billIdEditor"));
}

TEST_F(BuildingTabSlots, HomeSearchButtonsOpenTheSearchPanel)
{
    fillSample();
    // One width on each side of 1000: at 900 the button is the header's, at 1100 it is the one
    // named railSearch.
    for (int width : {900, 1100}) {
        window->resize(width, 760);
        // Each pass builds its home screen after the resize, so switching layouts while a screen
        // is showing is not covered here.
        auto *home = new HomeScreen(*store);
        window->navigator().setRoot(home);
        settle();
        QAbstractButton *button = width >= 1000
                                      ? home->findChild<QAbstractButton *>(QStringLiteral("railSearch"))
                                      : home->header()->searchButton();
        ASSERT_NE(button, nullptr) << width;
        ASSERT_TRUE(button->isVisible()) << width;
        shell_test::click(button);
        settle();
        EXPECT_TRUE(SearchOverlay::isShowing()) << width;
        EXPECT_EQ(overlayName(), QStringLiteral("searchOverlay")) << width;
        Overlay::closeTop();
        settle();
        EXPECT_FALSE(SearchOverlay::isShowing()) << width;
    }
}

} // namespace
