/*
 * Drives the building report tab against a real store: the period chips, the debtor rows, the fund
 * card and the monthly chart. The fixture makes one building with six units, and fill() adds eight
 * monthly invoices, partly paid, in a pattern the tests rely on. A test that needs figures calls
 * fill() before it builds the tab; the empty-state test leaves it out. Layout tests put the tab in
 * a right-to-left frame and measure its children once events have been processed.
 */
#include "buildings/report_charts.h"
#include "buildings/report_tab.h"
#include "core/accounting_fixture.h"
#include "core/format.h"
#include "core/labels.h"
#include "kit/components.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "ui/shell_test_support.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

using namespace ravelto;
using namespace ravelto::ui;
using namespace ravelto::testing_support;

namespace {

// A building b1 with units u1 to u6 and no invoices. GoogleTest does not call a base class's SetUp
// when it is overridden, so the call has to be made by hand, before the building and units are
// added.
class ReportTabTest : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        applyThemeToApplication(buildTheme(false, false, 1.0));
        addBuilding("b1");
        const QStringList names = {"مریم احمدی", "رضا کریمی",  "سارا محمدی",
                                   "علی رضایی",  "نرگس حسینی", "حمید نوری"};
        QStringList ids;
        for (int i = 0; i < names.size(); ++i) {
            // addUnit gives back a copy, so the name has to be saved again to reach the store. The
            // unit numbers are stored in ASCII digits, which the debtor test depends on.
            Unit u = addUnit(QStringLiteral("u%1").arg(i + 1), QString::number(i + 1));
            u.name = names[i];
            saveUnit(u);
            ids << u.id;
        }
        units = ids;
    }
    // Adds invoices i0 to i7, one a month going back from month 7 of 1403. For m = 7 the month
    // would be 0, so it becomes month 12 of 1402.
    void fill()
    {
        const QStringList cats = {"water", "electricity", "gas", "cleaning", "elevator", "charge", "repairs"};
        for (int m = 0; m < 8; ++m) {
            const int month = 7 - m < 1 ? 7 - m + 12 : 7 - m;
            const int year = 7 - m < 1 ? 1402 : 1403;
            const QString id = QStringLiteral("i%1").arg(m);
            QList<InvoiceItem> items;
            for (int c = 0; c < 3; ++c) {
                // For m = 0 the items are 600000, 1200000 and 1800000, and each older invoice has
                // 120000 more per item, so no two months have equal totals.
                InvoiceItem item = makeItem(QString::number(c), id, 600'000 * (c + 1) + 120'000 * m, units);
                // Three neighbours from a list of seven, wrapping at its end, so an invoice never
                // repeats a category. For m = 5 they are charge, repairs and water.
                item.category = cats[(m + c) % cats.size()];
                items << item;
            }
            addInvoice(id, jalaliNoon(year, month, 5), items);
            // Leaves two of the six units untouched in each invoice: u1 and u4 for m = 0, u3 and
            // u6 for m = 1, u2 and u5 for m = 2, and then round again. Over eight invoices every
            // unit is passed over at least twice.
            for (int u = 0; u < units.size(); ++u) {
                if ((u + m) % 3 != 0)
                    toggleUnitPaid(*store, id, units[u]);
            }
        }
    }
    // Unit ids in the order they were made, so units[0] is u1.
    QStringList units;
};

// The building has units but no invoices, and that alone must bring up the empty state. The tab
// has to be shown first, because isVisible is false for the children of a hidden widget.
TEST_F(ReportTabTest, EmptyBuildingShowsOnlyTheEmptyState)
{
    BuildingReportTab tab(*store, "b1");
    tab.resize(400, 700);
    tab.show();
    EXPECT_TRUE(tab.findChild<EmptyState *>()->isVisible());
    EXPECT_FALSE(tab.findChild<QScrollArea *>()->isVisible());
}

// Walks one tab through its periods: everything (8 invoices), one month (1, as fill() puts a
// single invoice in a month), a custom range with none, and everything again for the debtor rows.
TEST_F(ReportTabTest, PeriodsChipsAndDebtors)
{
    fill();
    BuildingReportTab tab(*store, "b1");
    tab.resize(400, 900);
    tab.show();
    EXPECT_EQ(tab.figures().count, 8);
    EXPECT_TRUE(tab.chips()[0]->isSelected());
    QTest::mouseClick(tab.chips()[1], Qt::LeftButton);
    EXPECT_EQ(tab.range(), ReportRange::month);
    EXPECT_EQ(tab.figures().count, 1);
    EXPECT_TRUE(tab.chips()[1]->isSelected());
    EXPECT_FALSE(tab.chips()[0]->isSelected());
    // A custom period before every invoice: the empty-period card, the rest stays.
    tab.setRange(ReportRange::custom);
    tab.setCustomFrom(jalaliNoon(1390, 1, 1));
    tab.setCustomTo(jalaliNoon(1390, 1, 2));
    EXPECT_EQ(tab.figures().count, 0);
    EXPECT_NE(tab.findChild<QWidget *>("emptyPeriodCard"), nullptr);
    EXPECT_TRUE(tab.findChild<QWidget *>("fundCard")->isVisible());
    EXPECT_EQ(tab.findChild<QPushButton *>("fromDayButton")->text(),
              QStringLiteral("از ") + formatJalaliDate(jalaliNoon(1390, 1, 1)));

    tab.setRange(ReportRange::all);
    QApplication::processEvents();
    QSignalSpy unit(&tab, &BuildingReportTab::unitRequested);
    QList<TapCard *> rows;
    // Cards that exist but are hidden do not count as rows. fill() passes over all six units at
    // some point, so the limit of five is really put to the test.
    for (TapCard *row : tab.findChildren<TapCard *>("debtorRow"))
        if (row->isVisible())
            rows << row;
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_LE(rows.size(), 5);
    // The unit is named with its number in Persian digits, as on the unit page.
    const TextLabel *first = rows[0]->findChild<TextLabel *>();
    ASSERT_NE(first, nullptr);
    // The label is built from the stored unit and then converted, while the next check makes sure
    // no ASCII digit of the unit number slipped through.
    EXPECT_EQ(first->plainText(), toPersianDigits(unitLabel(tab.figures().debtors[0].unit)));
    EXPECT_FALSE(first->plainText().contains(QRegularExpression(QStringLiteral("[0-9]"))));
    QTest::mouseClick(rows[0], Qt::LeftButton);
    ASSERT_EQ(unit.size(), 1);
    EXPECT_EQ(unit[0][0].toString(), tab.figures().debtors[0].unit.id);
}

// The CSV and fund buttons share one row, and so do the two day buttons of a
// custom range: on a phone's width, and with the larger text sizes, each label
// shrinks until it and its icon fit inside the button's padding, so
// "خروجی اکسل (CSV)" is never cut.
TEST_F(ReportTabTest, ActionLabelsFitTheirButtonsOnANarrowWindow)
{
    fill();
    const struct {
        int width;
        double textScale;
    } cases[] = {{320, 1.0}, {360, 1.0}, {360, 1.3}, {412, 1.15}, {1000, 1.0}};
    for (const auto &c : cases) {
        // The theme carries the text scale, so it is applied before the tab is built and its
        // labels are measured.
        applyThemeToApplication(buildTheme(false, false, c.textScale));
        QWidget frame;
        frame.setLayoutDirection(Qt::RightToLeft);
        auto *tab = new BuildingReportTab(*store, "b1", &frame);
        tab->setRange(ReportRange::custom);
        tab->setCustomFrom(jalaliNoon(1403, 12, 28));
        tab->setCustomTo(jalaliNoon(1403, 12, 28));
        frame.resize(c.width, 900);
        // The tab is a plain child with no layout around it, so resizing the frame does not resize
        // the tab. Both need the width.
        tab->resize(c.width, 900);
        frame.show();
        QApplication::processEvents();
        for (const char *name : {"csvButton", "fundButton", "fromDayButton", "toDayButton"}) {
            auto *button = tab->findChild<QPushButton *>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr);
            // Zero means the label just fits; a negative value would mean it is cut.
            EXPECT_GE(shell_test::labelRoomLeft(button), 0)
                << name << " at " << c.width << " px, text x" << c.textScale;
        }
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

// The fund card reads from the start side: its icon at the start, the texts beside it,
// and the chevron at the end pointing that way (the left in right to left), in a narrow
// and a wide window alike.
TEST_F(ReportTabTest, FundCardsChevronKeepsToTheEndAndPointsThere)
{
    fill();
    for (const int width : {360, 1000}) {
        QWidget frame;
        frame.setLayoutDirection(Qt::RightToLeft);
        auto *tab = new BuildingReportTab(*store, "b1", &frame);
        frame.resize(width, 900);
        tab->resize(width, 900);
        frame.show();
        QApplication::processEvents();
        auto *card = tab->findChild<QWidget *>("fundCard");
        ASSERT_NE(card, nullptr);
        IconLabel *chevron = nullptr;
        // The card holds more than one icon, so the chevron is found by the start of its name. Its
        // direction is checked separately below, so that a wrong one is reported as such.
        for (IconLabel *icon : card->findChildren<IconLabel *>())
            if (icon->iconName().startsWith(QStringLiteral("chevron")))
                chevron = icon;
        ASSERT_NE(chevron, nullptr) << width;
        EXPECT_EQ(chevron->iconName(), QStringLiteral("chevron_left")) << width;
        // An icon that is mirrored in right to left would be drawn the other way round, so
        // chevron_left points left only if it is exempt.
        EXPECT_FALSE(isMirroredInRightToLeft(chevron->iconName()));
        // Within the card's end margin (16) and nothing between it and the edge.
        EXPECT_LE(chevron->geometry().left(), 16 + 1) << width;
        auto *balance = card->findChild<MoneyText *>();
        ASSERT_NE(balance, nullptr);
        // The start side is the right here, so the balance must lie to the right of the chevron.
        // The next check keeps it within 70 px of the card's right edge, which at a width of 1000
        // catches a text that drifts to the middle.
        EXPECT_GT(balance->geometry().left(), chevron->geometry().right()) << width;
        EXPECT_LE(card->width() - balance->geometry().right(), 16 + 40 + 12 + 2) << width;
    }
}

// A store notification recomputes the figures; the picked month of the trend stays.
TEST_F(ReportTabTest, FollowsTheStoreAndKeepsThePickedBar)
{
    fill();
    BuildingReportTab tab(*store, "b1");
    tab.resize(400, 900);
    tab.show();
    MonthlyBarChart *chart = tab.chart();
    const QRectF area = chart->areaRect();
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(int(area.right()) - 3, int(area.center().y())));
    EXPECT_EQ(chart->selected(), 0);
    const qint64 before = tab.figures().pending;
    // fill() passed over u1 in i0, since (0 + 0) % 3 is 0, so this toggle is the first for that
    // pair and must move the pending sum.
    toggleUnitPaid(*store, "i0", units[0]);
    // The tab may recompute after the store call has returned, so the check waits for the figure
    // to change.
    QTRY_VERIFY(tab.figures().pending != before);
    // The chart must be the same widget as before. A rebuilt one would lose the pick and the
    // keyboard focus, and would leave this pointer dangling.
    EXPECT_EQ(tab.chart(), chart);
    EXPECT_EQ(chart->selected(), 0);
    // From the keyboard: Tab reaches the chart, Left shows the month at its left.
    EXPECT_TRUE(chart->focusPolicy() & Qt::TabFocus);
    shell_test::expectRingOnlyFromTheKeyboard(chart);
    chart->setFocus(Qt::TabFocusReason);
    // Bar 0 is the rightmost, so Left raises the index. The first Right goes back from 1 to 0, and
    // the second must stay there and not wrap to the oldest end.
    QTest::keyClick(chart, Qt::Key_Left);
    EXPECT_EQ(chart->selected(), 1);
    QTest::keyClick(chart, Qt::Key_Right);
    QTest::keyClick(chart, Qt::Key_Right);
    EXPECT_EQ(chart->selected(), 0) << "the rightmost month is the first";
}

TEST_F(ReportTabTest, Renders)
{
    const QString out = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (out.isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    fill();
    // A withdrawal larger than the 38880000 that the item amounts of fill() add up to, so the
    // pictures show the fund card with a large outgoing entry.
    FundEntry w;
    w.id = "w1";
    w.buildingId = "b1";
    w.type = FundEntryType::withdraw;
    w.amount = 90'000'000;
    w.date = now;
    store->saveFundEntry(w, true);
    QDir().mkpath(out + QStringLiteral("/report"));
    for (const shell_test::Look &look : shell_test::kLooks) {
        applyThemeToApplication(buildTheme(look.dark, look.highContrast, 1.0));
        for (int width : {360, 1000}) {
            for (ReportRange range : {ReportRange::all, ReportRange::month, ReportRange::custom}) {
                QWidget frame;
                frame.setLayoutDirection(Qt::RightToLeft);
                frame.setAutoFillBackground(true);
                auto *tab = new BuildingReportTab(*store, "b1", &frame);
                tab->setRange(range);
                if (range == ReportRange::custom) {
                    // This range takes in the invoices of months 3, 4 and 5. Month 5 has 31 days,
                    // so its last day is included.
                    tab->setCustomFrom(jalaliNoon(1403, 3, 1));
                    tab->setCustomTo(jalaliNoon(1403, 5, 31));
                }
                // The content scrolls and a grab takes just what is in view, so the frame is made
                // tall enough to show far more than a window would.
                frame.resize(width, 2200);
                tab->resize(width, 2200);
                frame.show();
                QApplication::processEvents();
                const char *name = range == ReportRange::all     ? "all"
                                   : range == ReportRange::month ? "month"
                                                                 : "custom";
                ASSERT_TRUE(frame.grab().save(
                    out + QStringLiteral("/report/%1-%2-%3.png").arg(look.name).arg(width).arg(name)));
            }
        }
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

} // namespace
