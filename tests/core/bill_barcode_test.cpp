/*
 * Checks how a scanned bill barcode is turned into a bill id, a payment id and an amount. The text
 * is first reduced to Latin digits; the first 13 form the bill part and the next 13 the payment
 * part, each then stripped of leading zeros. The amount comes from the payment part, and the last
 * test covers the quick check that tells a bill barcode from other scanned text.
 */
#include "core/bill_barcode.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace ravelto;

namespace {

struct ParseCase {
    const char *name;
    QString text;
    // Empty means that the text is no bill barcode at all. A barcode that was read but states no
    // amount is a value whose own amount is empty.
    std::optional<BillBarcode> expected;
};

// googletest finds this by its name and argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name;
}

class ParseBillBarcode : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseBillBarcode, Reads)
{
    const ParseCase &c = GetParam();
    EXPECT_EQ(parseBillBarcode(c.text), c.expected);
}

BillBarcode bill(const char *billId, const char *payId, std::optional<qint64> amount)
{
    return {QString::fromLatin1(billId), QString::fromLatin1(payId), amount};
}

// A part made only of zeros becomes "0", not an empty string. With 25 digits the payment part is
// incomplete, so nothing is returned, not even the bill id.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseBillBarcode,
    ::testing::Values(
        // Payment part: four zeros, 1250, five more digits → 125,000 Toman.
        ParseCase{"TwentySixDigits", QStringLiteral("00012345678900000125012345"),
                  bill("1234567890", "125012345", 125000)},
        ParseCase{"PersianDigits", QStringLiteral("۰۰۰۱۲۳۴۵۶۷۸۹۰۰۰۰۰۱۲۵۰۱۲۳۴۵"),
                  bill("1234567890", "125012345", 125000)},
        ParseCase{"ArabicIndicDigitsSpacesAndDashes", QStringLiteral("٠٠٠١٢٣٤٥٦ ٧٨٩٠ - 0000125012345"),
                  bill("1234567890", "125012345", 125000)},
        // Digits 27 to 30 are ignored.
        ParseCase{"ThirtyDigits", QStringLiteral("123456789012300001250123459999"),
                  bill("1234567890123", "125012345", 125000)},
        ParseCase{"AllZeroPaymentPart", QStringLiteral("12345678901230000000000000"),
                  bill("1234567890123", "0", std::nullopt)},
        ParseCase{"AllZeroBillPart", QStringLiteral("00000000000000000000123456"), bill("0", "123456", 100)},
        ParseCase{"FiveSignificantDigitsNoAmount", QStringLiteral("12345678901230000000012345"),
                  bill("1234567890123", "12345", std::nullopt)},
        ParseCase{"TwentyFiveDigitsRefused", QStringLiteral("1234567890123000012501234"), std::nullopt},
        ParseCase{"LettersOnly", QStringLiteral("bill barcode"), std::nullopt},
        ParseCase{"Empty", QString(), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BillAmountFromPayId, Table)
{
    // The last five digits are cut off and the rest is multiplied by 100: 00000001 gives 1 × 100.
    EXPECT_EQ(billAmountFromPayId(QStringLiteral("0000000123456")), 100);
    // Here the rest is 0, which means no amount rather than an amount of 0.
    EXPECT_EQ(billAmountFromPayId(QStringLiteral("0000000012345")), std::nullopt);
    EXPECT_EQ(billAmountFromPayId(QStringLiteral("0000000000000")), std::nullopt);
    // The stripped id gives the same amount as the padded 13 digits, because the cut is counted
    // from the end.
    EXPECT_EQ(billAmountFromPayId(QStringLiteral("125012345")), 125000);
    EXPECT_EQ(billAmountFromPayId(QStringLiteral("00012x45678")), std::nullopt); // not a number
    EXPECT_EQ(billAmountFromPayId(QString()), std::nullopt);
    // A head that would overflow once multiplied by 100 gives none, not a wrapped amount.
    EXPECT_EQ(billAmountFromPayId(QStringLiteral("99999999999999999912345")), std::nullopt);
}

TEST(LooksLikeBillBarcode, CountsDigitsAfterNormalising)
{
    // Thirteen digits on either side of the dash make 26 once the dash is dropped and the Persian
    // digits are converted.
    EXPECT_TRUE(looksLikeBillBarcode(QStringLiteral("۱۲۳۴۵۶۷۸۹۰۱۲۳-۱۲۳۴۵۶۷۸۹۰۱۲۳")));
    // This text holds 18 digits in all, too few for a bill barcode.
    EXPECT_FALSE(looksLikeBillBarcode(QStringLiteral("RVLTO|192.168.1.2|8646|123456")));
}

} // namespace
