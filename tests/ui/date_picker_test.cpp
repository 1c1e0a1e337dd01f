/*
 * Checks the Jalali date picker from the bottom up: the calendar arithmetic, then the month grid,
 * then the whole picker, and last the overlay dialog that carries it. The fixture freezes the
 * clock and sets a light theme, so today, the current time and the colours are known values. Tests
 * drive the widgets with synthetic mouse clicks and read the outcome through accessors, through
 * the accepted and cancelled signals, or through the dialog's callback. The month being shown and
 * the date being selected are separate states, and many expectations exist to show that changing
 * one leaves the other alone.
 */
#include "core/clock.h"
#include "kit/components.h"
#include "kit/date_picker.h"
#include "kit/fonts.h"
#include "kit/motion.h"
#include "kit/overlay.h"
#include "kit/theme.h"

#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// Builds the value in the machine's own time zone. The frozen clock and the expected results both
// come from here, so the comparisons hold in whatever zone the tests run. Months and days count
// from 1, and the omitted time parts give midnight.
QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

// The clock stands at 2024-10-02 15:30:12.345 (1403/07/11), a Wednesday.
class PickerTest : public ::testing::Test {
protected:
    // A failed font load is fatal here, and googletest then skips the test body, so no layout is
    // measured with fallback fonts.
    void SetUp() override
    {
        ASSERT_TRUE(loadBundledFonts());
        applyThemeToApplication(buildTheme(false, false, 1.0));
        setClockForTesting([] { return local(2024, 10, 2, 15, 30, 12, 345).toMSecsSinceEpoch(); });
    }
    void TearDown() override { setClockForTesting({}); }

    // Answers of a picker opened on the initial date-time after running the steps.
    std::optional<QDateTime> answer(JalaliDatePicker &picker, bool confirm)
    {
        // Stays empty unless accepted fires, which is how a cancel is told from a confirm. Call
        // this once per picker and as its last step, because the connected lambdas write to locals
        // of this call.
        std::optional<QDateTime> result;
        bool cancelled = false;
        QObject::connect(&picker, &JalaliDatePicker::accepted, [&](const QDateTime &dt) { result = dt; });
        QObject::connect(&picker, &JalaliDatePicker::cancelled, [&] { cancelled = true; });
        // The click is delivered before mouseClick returns and the lambdas are connected directly,
        // so the result can be read on the next lines without turning the event loop.
        QTest::mouseClick(confirm ? picker.confirmButton() : picker.cancelButton(), Qt::LeftButton);
        // Checks both directions: a confirm must not also report a cancel, and a cancel must
        // report itself.
        EXPECT_EQ(cancelled, !confirm);
        return result;
    }
};

} // namespace

// Runs without the fixture, so the clock is not frozen here. The expected values may therefore
// depend on nothing but the year and month passed in.
TEST(JalaliGrid, LeadingCellsAndMonthLengths)
{
    // The week runs from Saturday to Friday, so Saturday is column 0 and Friday column 6. The
    // counts of empty cells below rest on this order.
    EXPECT_EQ(jalaliWeekdayLetters(),
              (QStringList{QStringLiteral("ش"), QStringLiteral("ی"), QStringLiteral("د"), QStringLiteral("س"),
                           QStringLiteral("چ"), QStringLiteral("پ"), QStringLiteral("ج")}));
    // The number of empty cells is the distance from Saturday to the weekday of day 1: a month
    // starting on Wednesday has Saturday to Tuesday empty, which makes 4. A value of -1 marks rows
    // that check the month's length and give no expected count.
    const struct {
        int year, month, empty, days;
    } cases[] = {
        {1403, 1, 4, 31},                       // 2024-03-20, a Wednesday
        {1403, 10, 0, 30},                      // 2024-12-21, a Saturday
        {1404, 1, 6, 31},                       // 2025-03-21, a Friday
        {1403, 7, 1, 30},                       // 2024-09-22, a Sunday
        {1403, 6, -1, 31},  {1403, 12, -1, 30}, // leap year
        {1404, 12, -1, 29}, {1402, 12, -1, 29},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "/" << c.month);
        if (c.empty >= 0) {
            EXPECT_EQ(jalaliLeadingEmptyCells(c.year, c.month), c.empty);
        }
        JalaliMonthGrid grid;
        grid.setMonth(c.year, c.month);
        EXPECT_EQ(grid.dayCount(), c.days);
        // Holds for the -1 rows too: the grid has to agree with the free function even where the
        // table gives no number.
        EXPECT_EQ(grid.leadingEmptyCells(), jalaliLeadingEmptyCells(c.year, c.month));
    }
    // Each month starts on the weekday after the previous month's last day.
    for (int month = 1; month < 12; ++month) {
        // Month 1 of 1403 has 4 empty cells and 31 days, and (4 + 31) % 7 = 0, so month 2 starts
        // on Saturday. The loop ends at 11 because it looks one month ahead.
        const int next = (jalaliLeadingEmptyCells(1403, month) + jalaliDaysInMonth(1403, month)) % 7;
        EXPECT_EQ(jalaliLeadingEmptyCells(1403, month + 1), next) << month;
    }
    // The range is not symmetric: 12 years back and 8 ahead of the given year, which with the year
    // itself makes 12 + 1 + 8 = 21.
    EXPECT_EQ(jalaliPickerYears(1403).first(), 1391);
    EXPECT_EQ(jalaliPickerYears(1403).last(), 1411);
    EXPECT_EQ(jalaliPickerYears(1403).size(), 21);
}

TEST_F(PickerTest, GridPlacesDaysRightToLeftFromSaturday)
{
    JalaliMonthGrid grid;
    grid.setLayoutDirection(Qt::RightToLeft);
    // The height is derived from the width so that the cells come out square. The size has to be
    // set before dayRect is read, since the rectangles follow from it.
    grid.resize(350, grid.heightForWidth(350));
    grid.setMonth(1403, 1); // four empty cells: day 1 on Wednesday, column 4
    const double side = 350 / 7.0;
    const QRectF first = grid.dayRect(1);
    // Columns count from the right edge: with cells of 50, column 4 ends at 350 - 4 * 50 = 150.
    EXPECT_NEAR(first.right(), 350 - 4 * side, 0.01);
    EXPECT_NEAR(first.width(), side, 0.01);
    EXPECT_TRUE(grid.isFriday(3)); // 1403/01/03 is 2024-03-22, a Friday
    EXPECT_FALSE(grid.isFriday(4));
    // Day 4 (Saturday) opens the second row at the right edge.
    EXPECT_NEAR(grid.dayRect(4).right(), 350, 0.01);
    // Day 4 has index 4 + 4 - 1 = 7 counted from the first cell, which is row 1, column 0.
    EXPECT_GT(grid.dayRect(4).top(), first.top());
    // dayAt has to undo dayRect, and it answers 0 where a cell holds no day. At x = 349 the first
    // row is in column 0, one of the four empty cells.
    EXPECT_EQ(grid.dayAt(grid.dayRect(17).center()), 17);
    EXPECT_EQ(grid.dayAt(QPointF(349, grid.dayRect(1).center().y())), 0); // an empty cell
    // 4 + 31 cells make five rows.
    EXPECT_NEAR(grid.heightForWidth(350) - grid.dayRect(1).top(), 5 * side, 1.0);
}

TEST_F(PickerTest, CellLooksSelectedTodayFriday)
{
    JalaliMonthGrid grid;
    grid.setMonth(1403, 7); // today is the 11th
    grid.setSelected({1403, 7, 20});
    // The look and the red number are judged separately: an ordinary Friday is plain and red. Day
    // 20 is a Friday as well (6, 13, 20), yet it is not red, because being selected takes
    // precedence.
    const struct {
        int day;
        JalaliMonthGrid::CellLook look;
        bool red;
    } cases[] = {
        {11, JalaliMonthGrid::CellLook::today, false}, {20, JalaliMonthGrid::CellLook::selected, false},
        {6, JalaliMonthGrid::CellLook::plain, true}, // 1403/07/06 = 2024-09-27, a Friday
        {13, JalaliMonthGrid::CellLook::plain, true},  {12, JalaliMonthGrid::CellLook::plain, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(grid.lookOf(c.day), c.look) << c.day;
        EXPECT_EQ(grid.numberColor(c.day) == QColor(0xEF, 0x44, 0x44), c.red) << c.day;
    }
    // Selecting a Friday paints its number on primary, not red; selecting today drops the border.
    grid.setSelected({1403, 7, 13});
    EXPECT_EQ(grid.numberColor(13), currentTheme().scheme.onPrimary);
    grid.setSelected({1403, 7, 11});
    EXPECT_EQ(grid.lookOf(11), JalaliMonthGrid::CellLook::selected);
}

// The time of day has to survive although the grid deals in whole days. Comparing milliseconds
// since the epoch makes even a lost .123 fail the test.
TEST_F(PickerTest, UnchangedSelectionComesBackToTheMillisecond)
{
    const QDateTime initial = local(2024, 6, 1, 9, 41, 7, 123); // 1403/03/12
    JalaliDatePicker picker(initial);
    EXPECT_EQ(picker.shownYear(), 1403);
    EXPECT_EQ(picker.shownMonth(), 3);
    // The title names the month and year being shown, the selection text the chosen day and month.
    // They are separate because browsing moves the first and not the second.
    EXPECT_EQ(picker.titleText(), QStringLiteral("خرداد ۱۴۰۳"));
    EXPECT_EQ(picker.selectionText(), QStringLiteral("۱۲ خرداد"));
    EXPECT_EQ(picker.grid()->lookOf(12), JalaliMonthGrid::CellLook::selected);
    // Browsing does not change the selection.
    picker.showNextMonth();
    // One step forward and two back end in month 2, so the confirm happens while the selected day
    // is not in the shown month.
    picker.showPreviousMonth();
    picker.showPreviousMonth();
    const auto result = answer(picker, true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toMSecsSinceEpoch(), initial.toMSecsSinceEpoch());
}

TEST_F(PickerTest, TappedDayComesBackAtMidnight)
{
    JalaliDatePicker picker(local(2024, 6, 1, 9, 41));
    picker.resize(380, picker.sizeHint().height());
    picker.show();
    picker.showNextMonth(); // تیر 1403
    // The point is in the grid's own coordinates and comes from dayRect, so the picker needs its
    // size and the right month before the click.
    QTest::mouseClick(picker.grid(), Qt::LeftButton, {}, picker.grid()->dayRect(5).center().toPoint());
    EXPECT_EQ(picker.selectedDate(), (JalaliDate{1403, 4, 5}));
    EXPECT_EQ(picker.shownMonth(), 4);
    const auto result = answer(picker, true);
    ASSERT_TRUE(result.has_value());
    // Tapping a day drops the initial 09:41; the time is not carried over to the new day.
    EXPECT_EQ(*result, local(2024, 6, 25)); // 1403/04/05 at 00:00:00.000
}

TEST_F(PickerTest, TodayKeepsTheCurrentTimeFirstOfMonthIsMidnight)
{
    // Opens in another year and month than the frozen today, so the chip has to move both to pass.
    JalaliDatePicker picker(local(2023, 1, 5, 8, 0)); // دی 1401
    picker.show();
    QTest::mouseClick(picker.todayChip(), Qt::LeftButton);
    EXPECT_EQ(picker.shownYear(), 1403);
    EXPECT_EQ(picker.shownMonth(), 7);
    EXPECT_EQ(picker.selection(), local(2024, 10, 2, 15, 30, 12, 345));

    // From here the shown month is 6 while the selection is still in month 7. The chip has to take
    // the first day of the month shown, not of the month selected.
    picker.showPreviousMonth(); // شهریور
    QTest::mouseClick(picker.firstOfMonthChip(), Qt::LeftButton);
    EXPECT_EQ(picker.selectedDate(), (JalaliDate{1403, 6, 1}));
    const auto result = answer(picker, true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, local(2024, 8, 22));
}

TEST_F(PickerTest, MonthStepsCrossYearsAndYearChooserKeepsMonth)
{
    JalaliDatePicker picker(local(2025, 3, 1)); // 1403/12/11
    picker.show();
    EXPECT_EQ(picker.shownMonth(), 12);
    QTest::mouseClick(picker.nextButton(), Qt::LeftButton);
    EXPECT_EQ(picker.shownYear(), 1404);
    EXPECT_EQ(picker.shownMonth(), 1);
    // Two steps back from 1404/1 pass 1403/12 and end at 1403/11, crossing the year boundary the
    // other way.
    QTest::mouseClick(picker.previousButton(), Qt::LeftButton);
    QTest::mouseClick(picker.previousButton(), Qt::LeftButton);
    EXPECT_EQ(picker.shownYear(), 1403);
    EXPECT_EQ(picker.shownMonth(), 11);
    EXPECT_EQ(picker.previousButton()->toolTip(), QStringLiteral("ماه قبل"));
    EXPECT_EQ(picker.nextButton()->toolTip(), QStringLiteral("ماه بعد"));

    QTest::mouseClick(picker.titleButton(), Qt::LeftButton);
    EXPECT_TRUE(picker.yearMode());
    // Fatal on purpose, because index 8 is read from this list below. The list starts at 1391, so
    // index 8 is 1391 + 8 = 1399.
    ASSERT_EQ(picker.yearButtons().size(), 21);
    EXPECT_EQ(picker.yearButtons().first()->text(), QStringLiteral("۱۳۹۱"));
    QPushButton *y1399 = picker.yearButtons()[8];
    ASSERT_EQ(y1399->text(), QStringLiteral("۱۳۹۹"));
    QTest::mouseClick(y1399, Qt::LeftButton);
    EXPECT_FALSE(picker.yearMode());
    EXPECT_EQ(picker.shownYear(), 1399);
    EXPECT_EQ(picker.shownMonth(), 11);
    // Choosing a year turns the page but does not move the selection, which stays where the picker
    // was opened.
    EXPECT_EQ(picker.selectedDate(), (JalaliDate{1403, 12, 11}));
    EXPECT_EQ(picker.grid()->dayCount(), 30);
}

TEST_F(PickerTest, CancelGivesNoAnswer)
{
    JalaliDatePicker picker(local(2024, 6, 1));
    picker.show();
    // Changes the selection first, so the test shows that a pending choice is dropped by cancel,
    // not merely that there was none.
    picker.selectDay(3);
    EXPECT_FALSE(answer(picker, false).has_value());
}

TEST_F(PickerTest, DialogAnswersThroughItsCallback)
{
    QWidget host;
    host.resize(900, 700);
    host.show();
    // The answers add up over the three dialogs, so the size checks catch a callback that runs
    // twice as well as one that does not run.
    std::vector<std::optional<QDateTime>> answers;
    const auto record = [&answers](std::optional<QDateTime> picked) { answers.push_back(picked); };

    // Confirmed at once: the initial date-time itself.
    const QDateTime initial = local(2024, 6, 1, 9, 41, 7, 123);
    Overlay *overlay = pickJalaliDate(initial, record, &host);
    ASSERT_NE(overlay, nullptr);
    auto *picker = qobject_cast<JalaliDatePicker *>(overlay->content());
    ASSERT_NE(picker, nullptr);
    EXPECT_LE(overlay->panelRect().width(), 380);
    EXPECT_GE(overlay->panelRect().width(), 300);
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    // Lets queued work run before the answers are counted, so the callback need not come from
    // within the click.
    QCoreApplication::processEvents();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(answers[0]->toMSecsSinceEpoch(), initial.toMSecsSinceEpoch());

    // A tap outside the panel dismisses it without an answer.
    overlay = pickJalaliDate(std::nullopt, record, &host);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    QCoreApplication::processEvents();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1].has_value());

    // None opens on now; cancel answers none.
    overlay = pickJalaliDate(std::nullopt, record, &host);
    picker = qobject_cast<JalaliDatePicker *>(overlay->content());
    EXPECT_EQ(picker->selection(), local(2024, 10, 2, 15, 30, 12, 345));
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers[2].has_value());
    // The confirm, the outside tap and the cancel must each have removed their overlay from the
    // host.
    EXPECT_EQ(Overlay::openCount(&host), 0);
}

// On a narrow window the picker keeps 20 from the edges, where other dialogs keep 40.
TEST_F(PickerTest, DialogKeepsItsOwnInsetOnANarrowWindow)
{
    QWidget host;
    host.resize(360, 520);
    host.show();
    Overlay *picker = pickJalaliDate(local(2024, 6, 1), {}, &host);
    EXPECT_EQ(picker->panelRect().left(), 20);
    // The width left is 360 - 2 * 20 = 320, which is under the picker's limit of 380, so the inset
    // decides here.
    EXPECT_EQ(picker->panelRect().width(), 320);
    picker->finish();

    auto *tall = new QWidget;
    tall->setMinimumSize(600, 900);
    Overlay *dialog = Overlay::open(tall, {}, {}, &host);
    // The content asks for 600 x 900, more than the window has, so the panel is cut to 360 - 80 =
    // 280 by 520 - 80 = 440.
    EXPECT_EQ(dialog->panelRect(), QRect(40, 40, 280, 440));
    dialog->finish();
    QCoreApplication::processEvents();
}

// The picker opens with its inset animated over 100 ms; taps on where it settles are
// no taps outside while it opens; plain dialogs, and every dialog with animations
// instant, stand in place at once.
TEST_F(PickerTest, DialogOpensWithItsInsetAnimated)
{
    QWidget host;
    host.resize(900, 700);
    host.show();
    std::vector<std::optional<QDateTime>> answers;
    QElapsedTimer clock;
    // Started before the dialog is opened so that the measured time covers the entire animation.
    clock.start();
    Overlay *overlay = pickJalaliDate(
        local(2024, 6, 1), [&](std::optional<QDateTime> dt) { answers.push_back(dt); }, &host);
    const QRect settling = overlay->panelRect();
    EXPECT_TRUE(overlay->isOpening());
    EXPECT_EQ(overlay->panel()->size(), settling.size());
    // The panel has its final size from the start and sits lower than its final place: it slides
    // up and does not grow.
    EXPECT_GT(overlay->panel()->y(), settling.y());
    // This spot is inside the final rectangle but not yet covered by the panel, so the overlay
    // gets the click. It has to judge by panelRect, not by where the panel is at the moment.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, settling.topLeft() + QPoint(3, 3));
    EXPECT_TRUE(answers.empty());
    QTRY_VERIFY_WITH_TIMEOUT(!overlay->isOpening(), 2000);
    // The bound is 90 rather than 100 to leave room for timer granularity.
    EXPECT_GE(clock.elapsed(), 90);
    EXPECT_EQ(overlay->panel()->geometry(), overlay->panelRect());
    // It settles where it was heading from the first frame on.
    EXPECT_EQ(overlay->panelRect(), settling);
    EXPECT_EQ(overlay->panel()->graphicsEffect(), nullptr);
    overlay->finish();

    Overlay *plain = Overlay::open(new QLabel(QStringLiteral("م")), {}, {}, &host);
    EXPECT_FALSE(plain->isOpening());
    EXPECT_EQ(plain->panel()->geometry(), plain->panelRect());
    plain->finish();

    setAnimationsInstantForTesting(true);
    overlay = pickJalaliDate(local(2024, 6, 1), {}, &host);
    EXPECT_FALSE(overlay->isOpening());
    EXPECT_EQ(overlay->panel()->geometry(), overlay->panelRect());
    overlay->finish();
    // The switch is global to the process, so it is set back here; otherwise later tests would run
    // without animations.
    setAnimationsInstantForTesting(false);
    QCoreApplication::processEvents();
}

// Year cells stay 1.9 times as wide as high in a wide and in a narrow picker.
TEST_F(PickerTest, YearCellsKeepTheirShape)
{
    for (const int width : {380, 300}) {
        SCOPED_TRACE(width);
        JalaliDatePicker picker(local(2025, 3, 1));
        picker.resize(width, picker.heightForWidth(width));
        picker.show();
        QTest::mouseClick(picker.titleButton(), Qt::LeftButton);
        const QPushButton *cell = picker.yearButtons().first();
        (void)QTest::qWaitFor([cell] { return cell->height() == cell->minimumHeight(); }, 500);
        // The cells get their height through the minimum height, so the ratio is read after the
        // wait above has let both agree. The tolerance covers rounding to whole pixels.
        EXPECT_NEAR(double(cell->width()) / cell->height(), 1.9, 0.08);
    }
}

TEST_F(PickerTest, OpenPickerFollowsAThemeSwitch)
{
    JalaliDatePicker picker(local(2025, 3, 1));
    picker.resize(380, picker.heightForWidth(380));
    picker.show();
    QTest::mouseClick(picker.titleButton(), Qt::LeftButton);
    // The cell is found by its dynamic property rather than by its text, so the test does not
    // depend on which year is marked.
    const QPushButton *current = nullptr;
    for (const QPushButton *cell : picker.yearButtons())
        if (cell->property("current").toBool())
            current = cell;
    ASSERT_NE(current, nullptr);
    // The fixture starts light, so dark comes first to make a real change, and the second pass
    // leaves the application light again.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        applyThemeToApplication(buildTheme(dark, false, 1.0));
        QCoreApplication::processEvents();
        // Read after the switch, so the expected colours are those of the theme just applied.
        const Theme &t = currentTheme();
        EXPECT_EQ(picker.titleButton()->palette().color(QPalette::ButtonText), t.scheme.onSurface);
        EXPECT_EQ(current->palette().color(QPalette::ButtonText), t.scheme.primary);
    }
}
