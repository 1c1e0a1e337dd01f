#pragma once

// Jalali (Persian solar hijri) dates. Times are milliseconds since the epoch and
// are read as local dates of the machine's time zone before they are converted.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace ravelto {

struct JalaliDate {
    int year = 0;
    int month = 0; // 1…12
    int day = 0;   // 1…31
    bool isValid() const { return month >= 1; }
    friend bool operator==(const JalaliDate &, const JalaliDate &) = default;
};

// Conversions. An invalid QDate gives an invalid JalaliDate and the other way round.
// Dates before the Jalali year 1 (March 622) have no Jalali date: toJalali and
// jalaliOfMillis give an invalid one, fromJalali of a year below 1 an invalid QDate.
JalaliDate toJalali(const QDate &date);
JalaliDate jalaliOfMillis(qint64 millis); // the local date of the instant
QDate fromJalali(int year, int month, int day);
QDate fromJalali(const JalaliDate &date);

bool isJalaliLeapYear(int year);
int jalaliDaysInMonth(int year, int month); // 0 for a month outside 1…12

// The twelve month names, "فروردین" … "اسفند".
const QStringList &jalaliMonthNames();
// The name of month 1…12; the empty text for any other number.
QString jalaliMonthNameOf(int month);

// "۱۴۰۳/۰۳/۱۲": year in four digits, month and day in two, Persian digits.
QString formatJalaliDate(qint64 millis);
// "۱۲ خرداد ۱۴۰۳": day without leading zero, month name, year in four digits.
QString formatJalaliLong(qint64 millis);
// Name of the Jalali month of the local date of the instant.
QString jalaliMonthName(qint64 millis);
// Jalali year × 100 + month of the local date of the instant, e.g. 140307.
int jalaliMonthKey(qint64 millis);
// The Jalali year of the local date of the instant in Persian digits, "۱۴۰۳".
QString jalaliYearText(qint64 millis);
// The label of a month key: month name, a space, the year in four digits, in
// Persian digits: 140307 → "مهر ۱۴۰۳".
QString jalaliMonthKeyLabel(int monthKey);

// The title with its month name moved to the month of the instant: the twelve names
// are tried in calendar order and the first one that stands in the title as a whole
// word (optionally joined to "ماه", as in "مهرماه") has its first such occurrence
// replaced. "دی" inside "جدید" is no month. A title without a month comes back as is.
QString replaceMonthInTitle(const QString &title, qint64 millis);

// The same instant plus exactly 30 × 24 hours, keeping whether it is local time or UTC.
QDateTime addThirtyDays(const QDateTime &dateTime);

} // namespace ravelto
