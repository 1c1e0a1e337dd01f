#include "core/jalali.h"

#include "core/format.h"

#include <QCalendar>
#include <QDateTime>
#include <ctime>
#include <limits>

namespace ravelto {
namespace {

const QCalendar &jalaliCalendar()
{
    static const QCalendar calendar(QCalendar::System::Jalali);
    return calendar;
}

// Decimal text of v with at least `width` digits, zero-filled on the left.
QString padded(int v, int width)
{
    if (v < 0)
        return u'-' + padded(-v, width);
    return QString::number(v).rightJustified(width, u'0');
}

bool isWordCharacter(QChar c)
{
    return c.isLetter() || c.isMark();
}

// End of a whole-word occurrence of a month name that ends at `end`, or -1 when the
// name runs on into a longer word. The name may be joined to "ماه" ("مهرماه").
bool endsWord(const QString &text, qsizetype end)
{
    if (end >= text.size() || !isWordCharacter(text[end]))
        return true;
    static const QString month = QStringLiteral("ماه");
    if (QStringView(text).mid(end).startsWith(month)) {
        const qsizetype after = end + month.size();
        return after >= text.size() || !isWordCharacter(text[after]);
    }
    return false;
}

// Position of the first whole-word occurrence of `name` in `text`, or -1.
qsizetype findWord(const QString &text, const QString &name)
{
    for (qsizetype from = 0;;) {
        const qsizetype at = text.indexOf(name, from);
        if (at < 0)
            return -1;
        const bool startsWord = at == 0 || !isWordCharacter(text[at - 1]);
        if (startsWord && endsWord(text, at + name.size()))
            return at;
        from = at + 1;
    }
}

} // namespace

JalaliDate toJalali(const QDate &date)
{
    if (!date.isValid())
        return {};
    const QCalendar::YearMonthDay parts = jalaliCalendar().partsFromDate(date);
    // Before its year 1 the calendar has no dates that convert both ways.
    if (!parts.isValid() || parts.year < 1)
        return {};
    return {parts.year, parts.month, parts.day};
}

JalaliDate jalaliOfMillis(qint64 millis)
{
    // The local date through the C library's zone rules as they stand (Qt's own local
    // conversions bring them up to date); QDateTime would read the zone again on every
    // call, a file status each time, which lists of hundreds of dates feel. Instants
    // the C library cannot place go through QDateTime.
    qint64 seconds = millis / 1000;
    if (millis % 1000 < 0)
        --seconds;
    if constexpr (sizeof(time_t) >= sizeof(qint64)) {
        const time_t t = time_t(seconds);
        struct tm local {};
        if (localtime_r(&t, &local) && local.tm_year < std::numeric_limits<int>::max() - 1900) {
            // The C library counts a year 0 (1 BC), which QDate does not.
            const int year = local.tm_year + 1900;
            return toJalali(QDate(year > 0 ? year : year - 1, local.tm_mon + 1, local.tm_mday));
        }
    }
    return toJalali(QDateTime::fromMSecsSinceEpoch(millis).date());
}

QDate fromJalali(int year, int month, int day)
{
    if (year < 1)
        return {};
    return jalaliCalendar().dateFromParts(year, month, day);
}

QDate fromJalali(const JalaliDate &date)
{
    return fromJalali(date.year, date.month, date.day);
}

bool isJalaliLeapYear(int year)
{
    return jalaliCalendar().isLeapYear(year);
}

int jalaliDaysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    return jalaliCalendar().daysInMonth(month, year);
}

const QStringList &jalaliMonthNames()
{
    static const QStringList names = {
        QStringLiteral("فروردین"), QStringLiteral("اردیبهشت"), QStringLiteral("خرداد"),
        QStringLiteral("تیر"),     QStringLiteral("مرداد"),    QStringLiteral("شهریور"),
        QStringLiteral("مهر"),     QStringLiteral("آبان"),     QStringLiteral("آذر"),
        QStringLiteral("دی"),      QStringLiteral("بهمن"),     QStringLiteral("اسفند"),
    };
    return names;
}

QString jalaliMonthNameOf(int month)
{
    if (month < 1 || month > 12)
        return QString();
    return jalaliMonthNames()[month - 1];
}

QString formatJalaliDate(qint64 millis)
{
    const JalaliDate d = jalaliOfMillis(millis);
    if (!d.isValid())
        return QString();
    return toPersianDigits(padded(d.year, 4) + u'/' + padded(d.month, 2) + u'/' + padded(d.day, 2));
}

QString formatJalaliLong(qint64 millis)
{
    const JalaliDate d = jalaliOfMillis(millis);
    if (!d.isValid())
        return QString();
    return toPersianDigits(QString::number(d.day) + u' ' + jalaliMonthNameOf(d.month) + u' ' +
                           padded(d.year, 4));
}

QString jalaliMonthName(qint64 millis)
{
    return jalaliMonthNameOf(jalaliOfMillis(millis).month);
}

int jalaliMonthKey(qint64 millis)
{
    // Years so far away that year × 100 leaves the int range (instants near the
    // ends of the 64-bit range) have no month key.
    constexpr int kLimit = std::numeric_limits<int>::max() / 100 - 1;
    const JalaliDate d = jalaliOfMillis(millis);
    if (!d.isValid() || d.year > kLimit || d.year < -kLimit)
        return 0;
    return d.year * 100 + d.month;
}

QString jalaliYearText(qint64 millis)
{
    const JalaliDate d = jalaliOfMillis(millis);
    return d.isValid() ? toPersianDigits(QString::number(d.year)) : QString();
}

QString jalaliMonthKeyLabel(int monthKey)
{
    return toPersianDigits(jalaliMonthNameOf(monthKey % 100) + u' ' + padded(monthKey / 100, 4));
}

QString replaceMonthInTitle(const QString &title, qint64 millis)
{
    const QString replacement = jalaliMonthName(millis);
    for (const QString &name : jalaliMonthNames()) {
        const qsizetype at = findWord(title, name);
        if (at >= 0) {
            QString out = title;
            out.replace(at, name.size(), replacement);
            return out;
        }
    }
    return title;
}

QDateTime addThirtyDays(const QDateTime &dateTime)
{
    return dateTime.addMSecs(qint64(30) * 24 * 60 * 60 * 1000);
}

} // namespace ravelto
