// Jalali dates: conversions both ways for any year, month and day, the texts of
// any instant, and the month replaced in any title.

#include "core/jalali.h"
#include "fuzz_support.h"

#include <QDateTime>

using namespace ravelto;

// Fixes the process's time zone once, before the first input, then turns each input into a Jalali
// day, an instant, a month key and a title. The day is converted to a QDate and back and held
// against jalaliDaysInMonth, so the functions check one another. The later calls drop their
// results: they only have to return.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("TZ", "Asia/Tehran");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Mostly dates a manager could meet, sometimes anything at all.
    const bool wide = in.ConsumeBool();
    // The narrow ranges reach one step past what any month allows, 0 and 13 or 0 and 32, so near
    // misses are drawn often.
    const int year = wide ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange<int>(1, 3000);
    const int month = wide ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange<int>(0, 13);
    const int day = wide ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange<int>(0, 32);
    const qint64 millis = in.ConsumeIntegral<qint64>();
    const int monthKey = in.ConsumeIntegral<int>();
    const QString title = fuzz::rest(in);

    const QDate date = fromJalali(year, month, day);
    const bool inMonth = month >= 1 && month <= 12 && day >= 1 && day <= jalaliDaysInMonth(year, month);
    if (date.isValid()) {
        fuzz::check(inMonth, "a day outside its month gave a date");
        const JalaliDate back = toJalali(date);
        fuzz::check(back == JalaliDate{year, month, day}, "a Jalali date does not come back",
                    QStringLiteral("%1/%2/%3").arg(year).arg(month).arg(day));
        fuzz::check(fromJalali(back) == date, "fromJalali(toJalali) moved the date");
    } else if (!wide && year >= 1 && year <= 3000) {
        // A wide input may be refused even for a real day; only years 1 to 3000 must give a date.
        fuzz::check(!inMonth, "a day inside its month gave no date");
    }
    const int days = jalaliDaysInMonth(year, month);
    // 0 is accepted because the month may be none, such as 13.
    fuzz::check(days == 0 || (days >= 29 && days <= 31), "a month of an odd length");

    formatJalaliDate(millis);
    formatJalaliLong(millis);
    jalaliMonthName(millis);
    jalaliYearText(millis);
    const int key = jalaliMonthKey(millis);
    jalaliMonthKeyLabel(key);
    jalaliMonthKeyLabel(monthKey);
    jalaliMonthNameOf(month);
    replaceMonthInTitle(title, millis);
    addThirtyDays(QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC));
    addThirtyDays(QDateTime::fromMSecsSinceEpoch(millis));
    return 0;
}
