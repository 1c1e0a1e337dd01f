/*
 * Builds Persian and ASCII number texts by hand and reads typed digits back. Amount texts share
 * one digit writer, groupedDigits, which fills a buffer from the right, while number words are
 * combined from tables, three digits at a time. Typed input is reduced to ASCII digits by
 * digitsOnly before it is parsed or regrouped, so separators already in the text drop out. The
 * functions share nothing but constant word tables built on first use, so calls need no order.
 */
#include "core/format.h"

#include "core/texts.h"

#include <QStringList>
#include <array>
#include <cmath>
#include <limits>

namespace ravelto {
namespace {

// Both digit blocks run from 0 to 9 without gaps, so a digit is its zero plus its value: 0x06F0 +
// 7 is U+06F7.
constexpr char16_t kPersianZero = 0x06F0;
constexpr char16_t kArabicIndicZero = 0x0660;
constexpr char16_t kThousandsSeparator = 0x060C; // ARABIC COMMA
constexpr char16_t kDecimalSeparator = 0x066B;   // ARABIC DECIMAL SEPARATOR

// The index is the number itself, up to 19. Slot 0 stays empty because a zero part is left out of
// the words.
const std::array<QString, 20> &onesWords()
{
    static const std::array<QString, 20> words = {
        QString(),
        QStringLiteral("یک"),
        QStringLiteral("دو"),
        QStringLiteral("سه"),
        QStringLiteral("چهار"),
        QStringLiteral("پنج"),
        QStringLiteral("شش"),
        QStringLiteral("هفت"),
        QStringLiteral("هشت"),
        QStringLiteral("نه"),
        QStringLiteral("ده"),
        QStringLiteral("یازده"),
        QStringLiteral("دوازده"),
        QStringLiteral("سیزده"),
        QStringLiteral("چهارده"),
        QStringLiteral("پانزده"),
        QStringLiteral("شانزده"),
        QStringLiteral("هفده"),
        QStringLiteral("هجده"),
        QStringLiteral("نوزده"),
    };
    return words;
}

// Indexed by the tens digit. Slots 0 and 1 are fillers: groupWords takes 1 to 19 from onesWords.
const std::array<QString, 10> &tensWords()
{
    static const std::array<QString, 10> words = {
        QString(),
        QString(),
        QStringLiteral("بیست"),
        QStringLiteral("سی"),
        QStringLiteral("چهل"),
        QStringLiteral("پنجاه"),
        QStringLiteral("شصت"),
        QStringLiteral("هفتاد"),
        QStringLiteral("هشتاد"),
        QStringLiteral("نود"),
    };
    return words;
}

const std::array<QString, 10> &hundredsWords()
{
    static const std::array<QString, 10> words = {
        QString(),
        QStringLiteral("صد"),
        QStringLiteral("دویست"),
        QStringLiteral("سیصد"),
        QStringLiteral("چهارصد"),
        QStringLiteral("پانصد"),
        QStringLiteral("ششصد"),
        QStringLiteral("هفتصد"),
        QStringLiteral("هشتصد"),
        QStringLiteral("نهصد"),
    };
    return words;
}

// Indexed by the power of 1000, so slot 4 stands for 10^12. Slot 0 is empty because the lowest
// group carries no scale word.
const std::array<QString, 5> &scaleWords()
{
    static const std::array<QString, 5> words = {
        QString(),
        QStringLiteral("هزار"),
        QStringLiteral("میلیون"),
        QStringLiteral("میلیارد"),
        QStringLiteral("هزار میلیارد"),
    };
    return words;
}

const QString &joiner()
{
    static const QString text = QStringLiteral(" و ");
    return text;
}

// Magnitude of a signed value without overflow (INT64_MIN included).
quint64 magnitude(qint64 value)
{
    // Unsigned subtraction wraps modulo 2^64, so −2^63 gives 2^63, where negating the signed value
    // would overflow.
    return value < 0 ? quint64(0) - quint64(value) : quint64(value);
}

// Words of one group value 1…999.
QString groupWords(int v)
{
    QStringList parts;
    const int h = v / 100;
    if (h > 0)
        parts << hundredsWords()[h];
    const int r = v % 100;
    // 1 to 19 have a word of their own; from 20 on, tens and ones are joined, so 121 gives the
    // words for 100, 20 and 1. A remainder of 0 adds nothing: 300 is a single word.
    if (r >= 1 && r <= 19) {
        parts << onesWords()[r];
    } else if (r >= 20) {
        QString part = tensWords()[r / 10];
        if (r % 10 >= 1)
            part += joiner() + onesWords()[r % 10];
        parts << part;
    }
    return parts.join(joiner());
}

// Words of a positive magnitude. The group of 10^12 takes everything above it, so
// numbers of 10^15 and more name their count of 10^12 in words.
QString magnitudeWords(quint64 n)
{
    constexpr quint64 kTrillion = 1000000000000ULL;
    QStringList texts;
    const quint64 high = n / kTrillion;
    quint64 low = n % kTrillion;
    if (high > 0) {
        // Even the largest quint64 leaves a count of 18,446,744 here, so the recursion goes one
        // level deep at most.
        const QString count = high < 1000 ? groupWords(int(high)) : magnitudeWords(high);
        texts << count + u' ' + scaleWords()[4];
    }
    QStringList lower;
    // Groups come lowest first and are prepended, so the text reads highest first. A zero group is
    // skipped: 5,000,007 yields the millions and the 7 with no thousands between. Four groups
    // cover low, which is below 10^12.
    for (int group = 0; group < 4 && low > 0; ++group, low /= 1000) {
        const int v = int(low % 1000);
        if (v == 0)
            continue;
        // A single thousand is said without its count, while a single million keeps the word for
        // one before its scale word.
        if (group == 1 && v == 1)
            lower.prepend(scaleWords()[1]);
        else if (group == 0)
            lower.prepend(groupWords(v));
        else
            lower.prepend(groupWords(v) + u' ' + scaleWords()[group]);
    }
    texts << lower;
    return texts.join(joiner());
}

// The grouped magnitude with digits counted from `zero`, and "-" last for a
// negative value. Written from the right into a buffer: this runs for every amount
// of every list.
QString groupedDigits(qint64 value, char16_t zero)
{
    char16_t buffer[32]; // 19 digits, 6 separators and the minus
    int at = 32;
    // Written first because the buffer fills from the right, which puts the minus last in the
    // text.
    if (value < 0)
        buffer[--at] = u'-';
    quint64 n = magnitude(value);
    int written = 0;
    // The body runs at least once, so 0 gives one digit. A separator is written just before a
    // further digit: 123456 goes in as 456, a separator, then 123, with none in front.
    do {
        if (written > 0 && written % 3 == 0)
            buffer[--at] = kThousandsSeparator;
        buffer[--at] = char16_t(zero + n % 10);
        n /= 10;
        ++written;
    } while (n > 0);
    // QString copies the characters, so the local buffer may end with the call.
    return QString(reinterpret_cast<const QChar *>(buffer + at), 32 - at);
}

bool isAsciiDigit(QChar c)
{
    // A plain range test, since QChar::isDigit also accepts the digits of other scripts.
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

QString toPersianDigits(const QString &text)
{
    // Surrogate halves lie far above the ASCII digits, so a walk by code unit
    // leaves every pair as it is.
    QString out = text;
    // Walking out by reference detaches it from text, so the caller's string keeps its digits.
    for (QChar &c : out) {
        if (isAsciiDigit(c))
            c = QChar(char16_t(kPersianZero + (c.unicode() - u'0')));
    }
    return out;
}

QString normalizeDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= kPersianZero && u <= kPersianZero + 9)
            c = QChar(char16_t(u'0' + (u - kPersianZero)));
        else if (u >= kArabicIndicZero && u <= kArabicIndicZero + 9)
            c = QChar(char16_t(u'0' + (u - kArabicIndicZero)));
    }
    return out;
}

QString digitsOnly(const QString &text)
{
    const QString normal = normalizeDigits(text);
    QString out;
    out.reserve(normal.size());
    for (QChar c : normal) {
        if (isAsciiDigit(c))
            out += c;
    }
    return out;
}

QString groupThousands(qint64 value)
{
    return groupedDigits(value, u'0');
}

QString formatAmount(qint64 value)
{
    return groupedDigits(value, kPersianZero);
}

QString formatToman(qint64 value)
{
    return formatAmount(value) + texts::kToman;
}

QString formatSignedAmount(qint64 value)
{
    // The most negative amount has no positive twin: it shows as the largest.
    const qint64 magnitude = value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                                         : (value < 0 ? -value : value);
    // formatAmount gets a magnitude of 0 or more, so it adds no minus of its own after the digits.
    return QChar(0x200F) + (value < 0 ? QString(QChar(0x2212)) : QStringLiteral("+")) + QLatin1Char(' ') +
           formatAmount(magnitude);
}

qint64 parseAmount(const QString &text)
{
    constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
    const QString digits = digitsOnly(text);
    quint64 value = 0;
    for (QChar c : digits) {
        const quint64 digit = c.unicode() - u'0';
        // Tested before multiplying, so value * 10 + digit cannot pass kMax. At 922337203685477580
        // a digit 7 is accepted, as (kMax − 7) / 10 is that same number; for an 8 the limit is one
        // lower and the result is 0.
        if (value > (kMax - digit) / 10)
            return 0; // beyond the signed 64-bit range
        value = value * 10 + digit;
    }
    return qint64(value);
}

QString formatCardNumber(const QString &text)
{
    const QString digits = digitsOnly(text);
    QString out;
    out.reserve(digits.size() + digits.size() / 4);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // The dash goes in before a digit that starts a new group, so the text cannot end in one.
        if (i > 0 && i % 4 == 0)
            out += u'-';
        out += digits[i];
    }
    return toPersianDigits(out);
}

QString ltrIsolate(const QString &text)
{
    return QChar(char16_t(0x2066)) + text + QChar(char16_t(0x2069));
}

QString formatArea(double squareMetres)
{
    QString text;
    if (squareMetres == std::round(squareMetres)) {
        // + 0.0 turns a negative zero into 0, so it is not written "-0".
        text = QString::number(squareMetres + 0.0, 'f', 0);
    } else {
        text = QString::number(squareMetres, 'f', 1);
        // QString::number writes a point whatever the locale, so this swap finds it. The decimal
        // stays even when rounding makes it zero: 2.04 shows as 2٫0 before the digits are
        // converted.
        text.replace(u'.', QChar(kDecimalSeparator));
    }
    return toPersianDigits(text) + QStringLiteral(" متر");
}

QString numberToWords(qint64 value)
{
    // magnitudeWords gives an empty text for 0, so zero needs its own word here.
    if (value == 0)
        return QStringLiteral("صفر");
    const QString words = magnitudeWords(magnitude(value));
    return value < 0 ? QStringLiteral("منفی ") + words : words;
}

QString tomanInWords(qint64 amount)
{
    if (amount <= 0)
        return QString();
    return numberToWords(amount) + texts::kToman;
}

QString amountInputText(const QString &typed)
{
    const qint64 amount = parseAmount(typed);
    // parseAmount gives 0 for blank and for unreadable text alike; the trim test tells them apart.
    // A 5 typed after ۱،۲۳۴ is regrouped as ۱۲،۳۴۵.
    if (amount == 0 && typed.trimmed().isEmpty())
        return QString();
    return formatAmount(amount);
}

QString cardNumberInputText(const QString &typed)
{
    // Dashes from an earlier pass are dropped and set anew: deleting the 5 from 1234-5 leaves
    // 1234-, which becomes 1234.
    const QString digits = digitsOnly(typed).left(16);
    QString out;
    // Room for 16 digits and 3 dashes.
    out.reserve(19);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += u'-';
        out += digits[i];
    }
    return out;
}

} // namespace ravelto
