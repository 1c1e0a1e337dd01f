// A number of an incoming document counts as an integer only when its text is
// one, exactly and within 64 bits: its double alone may have rounded a fraction
// away or the end of the range into it.

#include "exchange/json_reader.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

using namespace ravelto::exchange;

TEST(JsonNumbers, IntegerOnlyWhenTheTextIsOneExactly)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"0", 0},
        {"-0", 0},
        {"12", 12},
        {"-9223372036854775808", kMin},
        {"9223372036854775807", kMax},
        {"5.0", 5},
        {"1e3", 1000},
        {"1E+3", 1000},
        {"12.50e1", 125},
        {"100e-2", 1},
        {"0.0", 0},
        {"-0.0e5", 0},
        {"0e999999999999", 0},
        {"-9223372036854775808.000", kMin},
        {"9.223372036854775807e18", kMax},
        {"99.99", std::nullopt},
        {"0.001", std::nullopt},
        {"1e-1", std::nullopt},
        {"4503599627370496.5", std::nullopt},   // its double is whole
        {"-9223372036854775809", std::nullopt}, // its double is the minimum
        {"9223372036854775808", std::nullopt},
        {"9223372036854775807.0e1", std::nullopt},
        {"-9.3e18", std::nullopt},
        {"1e19", std::nullopt},
        {"1e999999999999", std::nullopt},
        {"123456789012345678901234567890", std::nullopt},
        {"1.00000000000000000000000000001", std::nullopt},
    };
    for (const auto &[text, integer] : cases) {
        SCOPED_TRACE(text);
        std::string scratch;
        const std::string token(text);
        const json::Value v = json::readValue(json::Span{token.data(), token.data() + token.size()}, scratch);
        ASSERT_EQ(v.kind, json::Kind::Number);
        EXPECT_EQ(v.isInteger, integer.has_value());
        if (integer)
            EXPECT_EQ(v.integer, *integer);
        EXPECT_EQ(v.real, std::strtod(token.c_str(), nullptr));
    }
}
