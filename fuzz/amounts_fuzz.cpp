// Typed amounts and digits: parseAmount and the digit helpers on any text, and
// formatAmount / numberToWords on any 64-bit value.

#include "core/format.h"
#include "fuzz_support.h"

#include <cstring>

using namespace ravelto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const qint64 number = in.ConsumeIntegral<qint64>();
    const QString typed = fuzz::rest(in);

    const QString digits = digitsOnly(typed);
    for (QChar c : digits)
        fuzz::check(c >= u'0' && c <= u'9', "digitsOnly left a non-digit", typed);
    fuzz::check(normalizeDigits(toPersianDigits(digits)) == digits, "Persian digits do not read back",
                digits);

    const qint64 amount = parseAmount(typed);
    fuzz::check(amount >= 0, "parseAmount gave a negative amount", typed);
    if (amount != 0) {
        fuzz::check(parseAmount(formatAmount(amount)) == amount, "formatAmount does not read back", typed);
        fuzz::check(parseAmount(amountInputText(typed)) == amount, "amountInputText changed the amount",
                    typed);
    }
    cardNumberInputText(typed);
    formatCardNumber(typed);

    // Every value, the extremes included, formats and reads back.
    const QString formatted = formatAmount(number);
    fuzz::check(!formatted.isEmpty(), "formatAmount gave nothing");
    if (number > 0)
        fuzz::check(parseAmount(formatted) == number, "formatAmount does not read back", formatted);
    fuzz::check(!numberToWords(number).isEmpty(), "numberToWords gave nothing");
    tomanInWords(number);
    formatToman(number);
    double area = 0;
    static_assert(sizeof area == sizeof number);
    std::memcpy(&area, &number, sizeof area); // NaN, the infinities and huge values too
    formatArea(area);
    return 0;
}
