#pragma once

// Sums of money that never wrap. An amount is a qint64 of whole Toman and any
// value of that range can be typed or arrive with another device's data, so two
// of them can already overflow 64 bits: totals are formed in 128 bits and read
// back held at the ends of the 64-bit range.

#include <QtGlobal>
#include <limits>

namespace ravelto {

// v held inside the 64-bit range.
constexpr qint64 saturated(__int128 v)
{
    if (v > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (v < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(v);
}

// a + b and a − b, held at the ends of the range instead of wrapping.
constexpr qint64 saturatingAdd(qint64 a, qint64 b)
{
    return saturated(static_cast<__int128>(a) + b);
}
constexpr qint64 saturatingSub(qint64 a, qint64 b)
{
    return saturated(static_cast<__int128>(a) - b);
}

// A running total of amounts of either sign, exact for any number of 64-bit
// amounts that a store can hold; value() is the total held inside the range.
class MoneyTotal {
public:
    constexpr MoneyTotal() = default;
    constexpr explicit MoneyTotal(qint64 start) : m_sum(start) {}

    constexpr MoneyTotal &operator+=(qint64 amount)
    {
        m_sum += amount;
        return *this;
    }
    constexpr MoneyTotal &operator-=(qint64 amount)
    {
        m_sum -= amount;
        return *this;
    }
    constexpr MoneyTotal &operator+=(const MoneyTotal &other)
    {
        m_sum += other.m_sum;
        return *this;
    }
    constexpr MoneyTotal &operator-=(const MoneyTotal &other)
    {
        m_sum -= other.m_sum;
        return *this;
    }

    constexpr qint64 value() const { return saturated(m_sum); }
    constexpr __int128 exact() const { return m_sum; }
    constexpr int sign() const { return m_sum < 0 ? -1 : (m_sum > 0 ? 1 : 0); }

private:
    __int128 m_sum = 0;
};

} // namespace ravelto
