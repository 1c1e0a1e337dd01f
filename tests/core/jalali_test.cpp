/*
 * Checks the conversion between Gregorian dates, instants and Jalali dates, and the texts and
 * month keys derived from them. Fixed pairs pin the calendar, then jalaliOfMillis is compared with
 * Qt's own local dates over decades. The expected values assume Tehran's local time, so cases near
 * midnight would fail in another zone. Years before 1 and months that do not exist are expected to
 * yield an invalid date, an empty text or 0, not an approximation.
 */
#include "core/format.h"
#include "core/jalali.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace ravelto;

namespace {

// Milliseconds of a local wall-clock time (the tests run with TZ=Asia/Tehran).
qint64 localMillis(int y, int m, int d, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hour, minute)).toMSecsSinceEpoch();
}

// Lets a case sit right beside Tehran's midnight, which is 20:30 UTC at the offset of 03:30.
qint64 utcMillis(int y, int m, int d, int hour, int minute)
{
    return QDateTime(QDate(y, m, d), QTime(hour, minute), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

TEST(Jalali, KnownConversions)
{
    struct Case {
        QDate gregorian;
        JalaliDate jalali;
    };
    // Many rows sit on year ends, where a wrong leap rule would shift the new year by a day: 1399
    // and 1403 have a 30 Esfand, while 1402 and 1404 stop at 29. Each pair is checked in both
    // directions.
    const Case cases[] = {
        {QDate(2024, 3, 20), {1403, 1, 1}},   {QDate(2024, 3, 19), {1402, 12, 29}},
        {QDate(2024, 6, 1), {1403, 3, 12}},   {QDate(2025, 3, 20), {1403, 12, 30}},
        {QDate(2025, 3, 21), {1404, 1, 1}},   {QDate(2026, 3, 20), {1404, 12, 29}},
        {QDate(2026, 3, 21), {1405, 1, 1}},   {QDate(2021, 3, 20), {1399, 12, 30}},
        {QDate(1979, 2, 11), {1357, 11, 22}}, {QDate(2024, 9, 22), {1403, 7, 1}},
        {QDate(2024, 12, 21), {1403, 10, 1}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toJalali(c.gregorian), c.jalali) << c.gregorian.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(fromJalali(c.jalali), c.gregorian) << c.gregorian.toString(Qt::ISODate).toStdString();
    }
    EXPECT_FALSE(toJalali(QDate()).isValid());
    // 1404 is no leap year, so its 30 Esfand is refused, not carried over into 1405.
    EXPECT_FALSE(fromJalali(1404, 12, 30).isValid());
    EXPECT_FALSE(fromJalali(1403, 13, 1).isValid());
}

TEST(Jalali, LeapYearsAndMonthLengths)
{
    EXPECT_TRUE(isJalaliLeapYear(1399));
    EXPECT_TRUE(isJalaliLeapYear(1403));
    EXPECT_FALSE(isJalaliLeapYear(1402));
    EXPECT_FALSE(isJalaliLeapYear(1404));
    EXPECT_EQ(jalaliDaysInMonth(1403, 12), 30);
    EXPECT_EQ(jalaliDaysInMonth(1404, 12), 29);
    for (int m = 1; m <= 6; ++m)
        EXPECT_EQ(jalaliDaysInMonth(1404, m), 31) << m;
    for (int m = 7; m <= 11; ++m)
        EXPECT_EQ(jalaliDaysInMonth(1404, m), 30) << m;
    EXPECT_EQ(jalaliDaysInMonth(1404, 0), 0);
    EXPECT_EQ(jalaliDaysInMonth(1404, 13), 0);
}

TEST(Jalali, TextsOfAnInstant)
{
    struct Case {
        qint64 millis;
        QString date, longDate, monthName, yearText;
        int monthKey;
    };
    // The key is the year times 100 plus the month, so 1403 and 3 give 140303 and keys sort by
    // time. 20:29 and 20:31 UTC are 23:59 and 00:01 in Tehran, one minute either side of the
    // change from Mehr to Aban. Instant 0 is 03:30 on 1 January 1970 there.
    const Case cases[] = {
        {localMillis(2024, 6, 1), QStringLiteral("۱۴۰۳/۰۳/۱۲"), QStringLiteral("۱۲ خرداد ۱۴۰۳"),
         QStringLiteral("خرداد"), QStringLiteral("۱۴۰۳"), 140303},
        {localMillis(2024, 3, 20, 0, 0), QStringLiteral("۱۴۰۳/۰۱/۰۱"), QStringLiteral("۱ فروردین ۱۴۰۳"),
         QStringLiteral("فروردین"), QStringLiteral("۱۴۰۳"), 140301},
        {localMillis(2024, 3, 19, 23, 59), QStringLiteral("۱۴۰۲/۱۲/۲۹"), QStringLiteral("۲۹ اسفند ۱۴۰۲"),
         QStringLiteral("اسفند"), QStringLiteral("۱۴۰۲"), 140212},
        // 21:00 UTC is already the next day in Tehran (UTC+03:30): the local date counts.
        {utcMillis(2024, 3, 19, 21, 0), QStringLiteral("۱۴۰۳/۰۱/۰۱"), QStringLiteral("۱ فروردین ۱۴۰۳"),
         QStringLiteral("فروردین"), QStringLiteral("۱۴۰۳"), 140301},
        {utcMillis(2024, 10, 21, 20, 29), QStringLiteral("۱۴۰۳/۰۷/۳۰"), QStringLiteral("۳۰ مهر ۱۴۰۳"),
         QStringLiteral("مهر"), QStringLiteral("۱۴۰۳"), 140307},
        {utcMillis(2024, 10, 21, 20, 31), QStringLiteral("۱۴۰۳/۰۸/۰۱"), QStringLiteral("۱ آبان ۱۴۰۳"),
         QStringLiteral("آبان"), QStringLiteral("۱۴۰۳"), 140308},
        {0, QStringLiteral("۱۳۴۸/۱۰/۱۱"), QStringLiteral("۱۱ دی ۱۳۴۸"), QStringLiteral("دی"),
         QStringLiteral("۱۳۴۸"), 134810},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatJalaliDate(c.millis), c.date) << c.millis;
        EXPECT_EQ(formatJalaliLong(c.millis), c.longDate) << c.millis;
        EXPECT_EQ(jalaliMonthName(c.millis), c.monthName) << c.millis;
        EXPECT_EQ(jalaliYearText(c.millis), c.yearText) << c.millis;
        EXPECT_EQ(jalaliMonthKey(c.millis), c.monthKey) << c.millis;
    }
}

TEST(Jalali, InstantsAtTheEndsOfThe64BitRange)
{
    // Their years lie hundreds of millions of years away: the texts of the far
    // future are written as they come, the distant past has none, and no month key
    // overflows.
    for (qint64 ms : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}) {
        (void)formatJalaliDate(ms);
        (void)formatJalaliLong(ms);
        (void)jalaliMonthName(ms);
        (void)jalaliYearText(ms);
        // About 292 million years times 100 is far beyond a 32-bit int, so 0 stands for no key.
        // The calls above have no expected value; they must simply return.
        EXPECT_EQ(jalaliMonthKey(ms), 0) << ms;
    }
    // One millisecond before the epoch is 03:29:59.999 in Tehran, still the same day as instant 0;
    // rounding a negative value must not push it back a day.
    EXPECT_EQ(formatJalaliDate(-1), QStringLiteral("۱۳۴۸/۱۰/۱۱"));
}

TEST(Jalali, DaysBeforeItsFirstYearHaveNoJalaliDate)
{
    // An instant of the ninth century BC, as another device's data may bring it:
    // no date at all rather than one that does not convert back.
    const qint64 ancient = -89114615513088;
    EXPECT_FALSE(jalaliOfMillis(ancient).isValid());
    EXPECT_FALSE(toJalali(QDateTime::fromMSecsSinceEpoch(ancient).date()).isValid());
    EXPECT_EQ(formatJalaliDate(ancient), QString());
    EXPECT_EQ(jalaliMonthKey(ancient), 0);
    // Year 0 and negative years are refused in this direction too, so both directions share one
    // lower bound.
    for (int year : {-1477, -1, 0})
        EXPECT_FALSE(fromJalali(year, 11, 5).isValid()) << year;

    // The first day of year 1 and the day before it.
    const QDate first = fromJalali(1, 1, 1);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(toJalali(first), (JalaliDate{1, 1, 1}));
    EXPECT_FALSE(toJalali(first.addDays(-1)).isValid());
    // Taken at noon, so that going back 86,400,000 ms, one day, lands well inside the previous day
    // and not on a midnight.
    const qint64 noonOfFirst = QDateTime(first, QTime(12, 0)).toMSecsSinceEpoch();
    EXPECT_EQ(jalaliOfMillis(noonOfFirst), (JalaliDate{1, 1, 1}));
    EXPECT_FALSE(jalaliOfMillis(noonOfFirst - 86'400'000).isValid());
}

TEST(Jalali, LocalDateIsThatOfQtAcrossMidnightsAndClockChanges)
{
    // Tehran moved its clocks until 2022, at midnight: the hour before and after each
    // change, and instants a little over five hours apart for decades, before 1970 too.
    const auto qtDate = [](qint64 ms) { return toJalali(QDateTime::fromMSecsSinceEpoch(ms).date()); };
    // Midnight may not exist on a day when the clocks went forward; Qt then gives a time near the
    // gap, close enough for the two-hour margins below.
    const auto at = [](int y, int m, int d) {
        return QDateTime(fromJalali(y, m, d), QTime(0, 0)).toMSecsSinceEpoch();
    };
    // 5 h 7 min 13.017 s, or 18,433,017 ms. It does not divide a day evenly, so the samples, some
    // 111,000 of them, wander through the times of day.
    const qint64 step = 5 * 3600 * 1000 + 7 * 60 * 1000 + 13 * 1000 + 17;
    for (qint64 ms = at(1340, 1, 1) - 1; ms < at(1405, 1, 1); ms += step) {
        const JalaliDate mine = jalaliOfMillis(ms);
        const JalaliDate qt = qtDate(ms);
        ASSERT_TRUE(mine.year == qt.year && mine.month == qt.month && mine.day == qt.day) << ms;
    }
    // Steps of 60,001 ms give 240 samples in each four-hour window, and the extra millisecond
    // keeps moving them off the whole minute.
    for (const qint64 change : {at(1400, 7, 1), at(1400, 1, 2), at(1390, 6, 31), at(1360, 1, 1)})
        for (qint64 ms = change - 2 * 3600 * 1000; ms < change + 2 * 3600 * 1000; ms += 60 * 1000 + 1) {
            const JalaliDate mine = jalaliOfMillis(ms);
            const JalaliDate qt = qtDate(ms);
            ASSERT_TRUE(mine.year == qt.year && mine.month == qt.month && mine.day == qt.day) << ms;
        }
}

TEST(Jalali, MonthNames)
{
    ASSERT_EQ(jalaliMonthNames().size(), 12);
    EXPECT_EQ(jalaliMonthNameOf(1), QStringLiteral("فروردین"));
    EXPECT_EQ(jalaliMonthNameOf(10), QStringLiteral("دی"));
    EXPECT_EQ(jalaliMonthNameOf(12), QStringLiteral("اسفند"));
    EXPECT_EQ(jalaliMonthNameOf(0), QString());
    EXPECT_EQ(jalaliMonthNameOf(13), QString());
    EXPECT_EQ(jalaliMonthKeyLabel(140307), QStringLiteral("مهر ۱۴۰۳"));
    // 99912 splits into 999 and 12; the year is padded to four digits.
    EXPECT_EQ(jalaliMonthKeyLabel(99912), QStringLiteral("اسفند ۰۹۹۹"));
}

TEST(Jalali, ReplaceMonthInTitle)
{
    const qint64 aban = localMillis(2024, 10, 25); // 1403/08/04
    struct Case {
        QString title, result;
    };
    // The month becomes that of the given instant, and a year in the title stays as it is. A name
    // must stand as a word, though ماه or digits may follow it directly, so the دی inside جدید and
    // the مهر of مهرداد are left alone. With two names the one earlier in the calendar changes: in
    // دی و مهر, months 10 and 7, that is مهر. A repeated name changes once, at its first place.
    const Case cases[] = {
        {QStringLiteral("هزینه‌های مهر"), QStringLiteral("هزینه‌های آبان")},
        {QStringLiteral("شارژ مهر ۱۴۰۳"), QStringLiteral("شارژ آبان ۱۴۰۳")},
        {QStringLiteral("مهر"), QStringLiteral("آبان")},
        {QStringLiteral("شارژ مهرماه"), QStringLiteral("شارژ آبانماه")},
        {QStringLiteral("شارژ دی‌ماه"), QStringLiteral("شارژ آبان‌ماه")},
        {QStringLiteral("(اسفند)"), QStringLiteral("(آبان)")},
        {QStringLiteral("شارژ مهر۱۴۰۳"), QStringLiteral("شارژ آبان۱۴۰۳")},
        // Two month names: only the earlier month of the calendar moves.
        {QStringLiteral("دی و مهر"), QStringLiteral("دی و آبان")},
        {QStringLiteral("مهر و مهر"), QStringLiteral("آبان و مهر")},
        // A month name inside another word is no month.
        {QStringLiteral("فاکتور جدید"), QStringLiteral("فاکتور جدید")},
        {QStringLiteral("قبض جدید دی"), QStringLiteral("قبض جدید آبان")},
        {QStringLiteral("حقوق مهرداد"), QStringLiteral("حقوق مهرداد")},
        {QStringLiteral("تعمیر آسانسور"), QStringLiteral("تعمیر آسانسور")},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(replaceMonthInTitle(c.title, aban), c.result) << c.title.toStdString();
    }
}

TEST(Jalali, AddThirtyDays)
{
    // The first instant of Mehr 1403 (a month of 30 days) lands on the first of Aban;
    // the first of Farvardin (31 days) lands on its own 31st.
    const QDateTime farvardin(QDate(2024, 3, 20), QTime(0, 0));
    const QDateTime later = addThirtyDays(farvardin);
    EXPECT_EQ(toJalali(later.date()), (JalaliDate{1403, 1, 31}));
    EXPECT_EQ(later.time(), QTime(0, 0));
    EXPECT_EQ(later.timeSpec(), Qt::LocalTime);
    // 30 times 86,400,000 ms. Elapsed time and calendar days agree here because no clock change
    // falls between the two dates.
    EXPECT_EQ(later.toMSecsSinceEpoch() - farvardin.toMSecsSinceEpoch(), qint64(2592000000));

    const QDateTime utc(QDate(2024, 9, 22), QTime(10, 30), Qt::UTC);
    const QDateTime utcLater = addThirtyDays(utc);
    // QDateTime equality compares instants, so keeping UTC needs a check of its own.
    EXPECT_EQ(utcLater.timeSpec(), Qt::UTC);
    EXPECT_EQ(utcLater, QDateTime(QDate(2024, 10, 22), QTime(10, 30), Qt::UTC));
}
