/*
 * Checks the number and text formatting with tables of input and expected output. Two digit
 * conventions run through the cases: amounts, areas and card numbers for display have Persian
 * digits, while normalizeDigits, groupThousands and cardNumberInputText give ASCII digits. Parsing
 * is tested against the formatted texts too, up to the edges of the signed 64-bit range, where a
 * number that does not fit becomes 0. The input-field functions are checked on half-typed text,
 * which they reshape.
 */
#include "core/format.h"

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

// The magnitude of kMin, 9223372036854775808, is one more than kMax, so negating it overflows.
// Code that strips a sign has to handle it separately.
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

std::string utf8(const QString &s)
{
    return s.toStdString();
}

} // namespace

TEST(Digits, ToPersianAndBack)
{
    struct Case {
        QString text, persian;
    };
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("0123456789"), QStringLiteral("۰۱۲۳۴۵۶۷۸۹")},
        {QStringLiteral("واحد 12، طبقه 3"), QStringLiteral("واحد ۱۲، طبقه ۳")},
        // A character outside the basic plane (a surrogate pair) stays whole.
        {QStringLiteral("a😀1"), QStringLiteral("a😀۱")},
        // Digits that are already Persian or Arabic-Indic are left alone.
        {QStringLiteral("۱٢"), QStringLiteral("۱٢")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toPersianDigits(c.text), c.persian) << utf8(c.text);
    }
}

TEST(Digits, NormalizeAndDigitsOnly)
{
    struct Case {
        QString text, normal, digits;
    };
    // normalizeDigits turns Persian and Arabic-Indic digits into ASCII and leaves the rest in
    // place; digitsOnly also drops everything else. So ۱۲،۵۰۰- becomes 12،500- for the first and
    // 12500 for the second.
    const Case cases[] = {
        {QString(), QString(), QString()},
        {QStringLiteral("۰۹۱۲ ٣٤"), QStringLiteral("0912 34"), QStringLiteral("091234")},
        {QStringLiteral("۰۱۲۳۴۵۶۷۸۹"), QStringLiteral("0123456789"), QStringLiteral("0123456789")},
        {QStringLiteral("٠١٢٣٤٥٦٧٨٩"), QStringLiteral("0123456789"), QStringLiteral("0123456789")},
        {QStringLiteral("۱۲،۵۰۰-"), QStringLiteral("12،500-"), QStringLiteral("12500")},
        // Digits of other scripts (Devanagari, full-width, Bengali) are no digits here.
        {QStringLiteral("1२３৪"), QStringLiteral("1२３৪"), QStringLiteral("1")},
        // Superscripts and other characters that QChar calls digits do not count either.
        {QStringLiteral("²5"), QStringLiteral("²5"), QStringLiteral("5")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(normalizeDigits(c.text), c.normal) << utf8(c.text);
        EXPECT_EQ(digitsOnly(c.text), c.digits) << utf8(c.text);
    }
}

TEST(Amounts, GroupAndFormat)
{
    struct Case {
        qint64 value;
        QString grouped, amount;
    };
    // The minus trails the number, and groups of three are counted from the right: 1234567 gives
    // 1،234،567. In -1000 the sign must not count as a digit, or the grouping would shift.
    // formatAmount differs in its digits alone.
    const Case cases[] = {
        {0, QStringLiteral("0"), QStringLiteral("۰")},
        {999, QStringLiteral("999"), QStringLiteral("۹۹۹")},
        {1000, QStringLiteral("1،000"), QStringLiteral("۱،۰۰۰")},
        {1234567, QStringLiteral("1،234،567"), QStringLiteral("۱،۲۳۴،۵۶۷")},
        {-5, QStringLiteral("5-"), QStringLiteral("۵-")},
        {-1234567, QStringLiteral("1،234،567-"), QStringLiteral("۱،۲۳۴،۵۶۷-")},
        {-1000, QStringLiteral("1،000-"), QStringLiteral("۱،۰۰۰-")},
        {kMax, QStringLiteral("9،223،372،036،854،775،807"), QStringLiteral("۹،۲۲۳،۳۷۲،۰۳۶،۸۵۴،۷۷۵،۸۰۷")},
        {kMin, QStringLiteral("9،223،372،036،854،775،808-"), QStringLiteral("۹،۲۲۳،۳۷۲،۰۳۶،۸۵۴،۷۷۵،۸۰۸-")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(groupThousands(c.value), c.grouped) << c.value;
        EXPECT_EQ(formatAmount(c.value), c.amount) << c.value;
    }
    EXPECT_EQ(formatToman(0), QStringLiteral("۰ تومان"));
    EXPECT_EQ(formatToman(25000), QStringLiteral("۲۵،۰۰۰ تومان"));
}

// The sign first (0 takes the plus), a space, the magnitude; a right-to-left mark
// ahead of it all, so that every view reads the sign at the start.
TEST(Amounts, SignedAmountsLeadWithTheirSign)
{
    // The minus here is U+2212, unlike the trailing hyphen that formatAmount writes. The last row
    // needs the magnitude 9223372036854775808, which a qint64 cannot hold.
    const struct {
        qint64 value;
        QString text;
    } cases[] = {
        {1000, QStringLiteral("\u200F+ ۱،۰۰۰")},
        {0, QStringLiteral("\u200F+ ۰")},
        {-20'000'000, QStringLiteral("\u200F− ۲۰،۰۰۰،۰۰۰")},
        {std::numeric_limits<qint64>::min(), QStringLiteral("\u200F− ۹،۲۲۳،۳۷۲،۰۳۶،۸۵۴،۷۷۵،۸۰۷")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatSignedAmount(c.value), c.text) << c.value;
}

TEST(Amounts, Parse)
{
    struct Case {
        QString text;
        qint64 value;
    };
    // Everything but digits is ignored, so a sign is lost and a decimal mark joins its two sides:
    // -300 reads as 300 and 12.5 as 125. Text without digits and a number above kMax both give 0,
    // so a caller cannot tell either from a typed zero. 9223372036854775808 is the first value out
    // of range, which is why the text of kMin reads back as 0.
    const Case cases[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 0},
        {QStringLiteral("  "), 0},
        {QStringLiteral("۱۲،۵۰۰"), 12500},
        {QStringLiteral("-300"), 300},
        {QStringLiteral("12.5"), 125},
        {QStringLiteral("۱۲٫۵"), 125},
        {QStringLiteral("۱2٣"), 123},
        {QStringLiteral("۰۰۷"), 7},
        // The edges of the signed 64-bit range: 19 digits fit up to the maximum.
        {QStringLiteral("9223372036854775807"), kMax},
        {QStringLiteral("۹،۲۲۳،۳۷۲،۰۳۶،۸۵۴،۷۷۵،۸۰۷"), kMax},
        {QStringLiteral("9223372036854775808"), 0},
        {QStringLiteral("9999999999999999999"), 0},
        {QStringLiteral("12345678901234567890"), 0},
        {QStringLiteral("99999999999999999999"), 0},
        {QStringLiteral("18446744073709551616"), 0}, // 2^64 must not wrap to 0 by accident
        {QStringLiteral("18446744073709551617"), 0}, // nor to 1
        // Leading zeros do not count against the range.
        {QStringLiteral("0000000000000000000000042"), 42},
        // What formatAmount writes reads back, the minus of a negative aside.
        {formatAmount(kMax), kMax},
        {formatAmount(-987654), 987654},
        {formatAmount(kMin), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parseAmount(c.text), c.value) << utf8(c.text);
    }
}

TEST(CardNumbers, Format)
{
    struct Case {
        QString text, formatted;
    };
    // Non-digits are dropped and the rest is cut into fours from the left, with a hyphen between
    // groups and none after the last: 1234 stays bare and 12345 becomes ۱۲۳۴-۵. The length is not
    // limited, so 20 digits make five groups.
    const Case cases[] = {
        {QStringLiteral("1234 5678 9012 3456"), QStringLiteral("۱۲۳۴-۵۶۷۸-۹۰۱۲-۳۴۵۶")},
        {QStringLiteral("12345"), QStringLiteral("۱۲۳۴-۵")},
        {QStringLiteral("1234"), QStringLiteral("۱۲۳۴")},
        {QStringLiteral("۶۰۳۷-۹۹۷۵"), QStringLiteral("۶۰۳۷-۹۹۷۵")},
        {QStringLiteral("بدون رقم"), QString()},
        {QString(), QString()},
        // Longer inputs go on in groups of four.
        {QStringLiteral("12345678901234567890"), QStringLiteral("۱۲۳۴-۵۶۷۸-۹۰۱۲-۳۴۵۶-۷۸۹۰")},
        {QStringLiteral("123456789012345678"), QStringLiteral("۱۲۳۴-۵۶۷۸-۹۰۱۲-۳۴۵۶-۷۸")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatCardNumber(c.text), c.formatted) << utf8(c.text);
    }
}

TEST(Texts, LtrIsolateAndArea)
{
    EXPECT_EQ(ltrIsolate(QStringLiteral("0912")), QStringLiteral("\u20660912\u2069"));
    // Empty text still gets both marks, so a caller cannot test the result for emptiness.
    EXPECT_EQ(ltrIsolate(QString()), QStringLiteral("\u2066\u2069"));

    struct Case {
        double area;
        QString text;
    };
    // A whole area has no decimals; others are rounded to one. Wholeness is judged before
    // rounding, so 85.96 shows as ۸۶٫۰ and not ۸۶. The half in 0.25 goes up to ۰٫۳, negative zero
    // shows no minus, and thousands are not grouped.
    const Case cases[] = {
        {120.0, QStringLiteral("۱۲۰ متر")},  {85.5, QStringLiteral("۸۵٫۵ متر")},
        {85.96, QStringLiteral("۸۶٫۰ متر")}, {85.04, QStringLiteral("۸۵٫۰ متر")},
        {0.0, QStringLiteral("۰ متر")},      {-0.0, QStringLiteral("۰ متر")},
        {0.25, QStringLiteral("۰٫۳ متر")},   {1234.0, QStringLiteral("۱۲۳۴ متر")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatArea(c.area), c.text) << c.area;
    }
}

TEST(Words, NumberToWords)
{
    struct Case {
        qint64 value;
        QString words;
    };
    // A count of one is left out before thousand but said before million and 10^12, so 1001000
    // ends in a bare هزار. For kMax the count of 10^12 is 9223372, itself spelled with millions
    // and thousands; kMin differs in the leading منفی and the last word.
    const Case cases[] = {
        {0, QStringLiteral("صفر")},
        {7, QStringLiteral("هفت")},
        {10, QStringLiteral("ده")},
        {19, QStringLiteral("نوزده")},
        {20, QStringLiteral("بیست")},
        {21, QStringLiteral("بیست و یک")},
        {100, QStringLiteral("صد")},
        {105, QStringLiteral("صد و پنج")},
        {110, QStringLiteral("صد و ده")},
        {999, QStringLiteral("نهصد و نود و نه")},
        {1000, QStringLiteral("هزار")},
        {1001, QStringLiteral("هزار و یک")},
        {2000, QStringLiteral("دو هزار")},
        {11000, QStringLiteral("یازده هزار")},
        {101000, QStringLiteral("صد و یک هزار")},
        {1000000, QStringLiteral("یک میلیون")},
        {1001000, QStringLiteral("یک میلیون و هزار")},
        {1000001, QStringLiteral("یک میلیون و یک")},
        {1234567, QStringLiteral("یک میلیون و دویست و سی و چهار هزار و پانصد و شصت و هفت")},
        {2000000000, QStringLiteral("دو میلیارد")},
        {1000000000000, QStringLiteral("یک هزار میلیارد")},
        {999000000000000, QStringLiteral("نهصد و نود و نه هزار میلیارد")},
        {-7, QStringLiteral("منفی هفت")},
        {-1000, QStringLiteral("منفی هزار")},
        // Beyond the word table the count of 10^12 is itself said in words.
        {1000000000000000, QStringLiteral("هزار هزار میلیارد")},
        {1000000000000001, QStringLiteral("هزار هزار میلیارد و یک")},
        {kMax, QStringLiteral("نه میلیون و دویست و بیست و سه هزار و سیصد و هفتاد و دو هزار میلیارد و "
                              "سی و شش میلیارد و هشتصد و پنجاه و چهار میلیون و هفتصد و هفتاد و پنج "
                              "هزار و هشتصد و هفت")},
        {kMin, QStringLiteral("منفی نه میلیون و دویست و بیست و سه هزار و سیصد و هفتاد و دو هزار میلیارد و "
                              "سی و شش میلیارد و هشتصد و پنجاه و چهار میلیون و هفتصد و هفتاد و پنج "
                              "هزار و هشتصد و هشت")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(numberToWords(c.value), c.words) << c.value;
    }
}

TEST(Words, NeverEmptyOverManyValues)
{
    // The range crosses the joints at 100, 1000 and 2000 on both sides of zero. ASSERT ends the
    // test at the first bad value, so one mistake is not reported thousands of times.
    for (qint64 v = -2100; v <= 2100; ++v) {
        const QString w = numberToWords(v);
        ASSERT_FALSE(w.isEmpty()) << v;
        ASSERT_FALSE(w.startsWith(u' ') || w.endsWith(u' ') || w.contains(QStringLiteral("  "))) << v;
        // A skipped zero part must not leave two joining words in a row. The word for two ends in
        // the same letter, but in this range it closes the text or stands before هزار, so it
        // cannot match by chance.
        ASSERT_FALSE(w.contains(QStringLiteral("و و"))) << v;
    }
}

TEST(Words, TomanInWords)
{
    // Zero and negative amounts have no wording here, although numberToWords has one for them.
    // Null and empty QStrings compare equal, so these checks do not tell the two apart.
    EXPECT_EQ(tomanInWords(0), QString());
    EXPECT_EQ(tomanInWords(-5), QString());
    EXPECT_EQ(tomanInWords(kMin), QString());
    EXPECT_EQ(tomanInWords(2500), QStringLiteral("دو هزار و پانصد تومان"));
}

TEST(InputTexts, Amount)
{
    struct Case {
        QString typed, shown;
    };
    // Blank input stays blank, so a field can be cleared. Other text is parsed and written anew: a
    // digit added to ۱،۲۳۴ moves the separator and gives ۱۲،۳۴۵. Text without digits and numbers
    // beyond the range show as ۰, matching the 0 that parseAmount gives for them.
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("1"), QStringLiteral("۱")},
        {QStringLiteral("۱،۲۳۴5"), QStringLiteral("۱۲،۳۴۵")},
        {QStringLiteral("0"), QStringLiteral("۰")},
        {QStringLiteral("x"), QStringLiteral("۰")},
        {QStringLiteral("12345678901234567890"), QStringLiteral("۰")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(amountInputText(c.typed), c.shown) << utf8(c.typed);
    }
}

TEST(InputTexts, CardNumber)
{
    struct Case {
        QString typed, shown;
    };
    // Unlike formatCardNumber, this gives ASCII digits and stops at 16, so a 17th is dropped.
    // 1234- loses its hyphen, so deleting the fifth digit of 1234-5 does not leave one hanging.
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("1234"), QStringLiteral("1234")},
        {QStringLiteral("12345"), QStringLiteral("1234-5")},
        {QStringLiteral("1234-"), QStringLiteral("1234")},
        {QStringLiteral("۱۲۳۴۵۶۷۸"), QStringLiteral("1234-5678")},
        {QStringLiteral("12345678901234567"), QStringLiteral("1234-5678-9012-3456")},
        {QStringLiteral("1234-5678-9012-34567"), QStringLiteral("1234-5678-9012-3456")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cardNumberInputText(c.typed), c.shown) << utf8(c.typed);
    }
}
