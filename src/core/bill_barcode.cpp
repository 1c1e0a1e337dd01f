/*
 * Turns the text of a scanned bill code into a bill identifier, a payment identifier and, where
 * the latter gives one, an amount. The text is reduced to digits and cut at fixed places before
 * the zeros go, since stripping them first would shift the cut.
 */
#include "core/bill_barcode.h"

#include "core/format.h"

#include <limits>

namespace ravelto {
namespace {

constexpr qsizetype kPartLength = 13;
constexpr qsizetype kBarcodeLength = 2 * kPartLength;

// Leading zeros removed, except the last digit of a text made only of zeros.
QString withoutLeadingZeros(const QString &digits)
{
    qsizetype i = 0;
    // Stopping one short keeps "0" for "000".
    while (i + 1 < digits.size() && digits[i] == u'0' && digits[i + 1] >= u'0' && digits[i + 1] <= u'9')
        ++i;
    return digits.mid(i);
}

} // namespace

std::optional<BillBarcode> parseBillBarcode(const QString &text)
{
    const QString digits = digitsOnly(text);
    if (digits.size() < kBarcodeLength)
        return std::nullopt;
    const QString billPart = digits.left(kPartLength);
    const QString payPart = digits.mid(kPartLength, kPartLength);
    return BillBarcode{withoutLeadingZeros(billPart), withoutLeadingZeros(payPart),
                       billAmountFromPayId(payPart)};
}

std::optional<qint64> billAmountFromPayId(const QString &payId)
{
    const QString significant = withoutLeadingZeros(payId);
    if (significant.size() <= 5)
        return std::nullopt;
    // For "0000012312345" the significant part is "12312345" and the head "123", which gives 123 ×
    // 100 = 12,300.
    const QString head = significant.left(significant.size() - 5);
    qint64 value = 0;
    for (const QChar c : head) {
        // parseBillBarcode passes digits only, but another caller may pass raw text.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // ×100 must fit as well.
        if (value > (std::numeric_limits<qint64>::max() / 100 - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (value <= 0)
        return std::nullopt;
    return value * 100;
}

bool looksLikeBillBarcode(const QString &text)
{
    return digitsOnly(text).size() >= kBarcodeLength;
}

} // namespace ravelto
