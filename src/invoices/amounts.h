#pragma once

#include <QtGlobal>
#include <limits>

namespace ravelto::ui {

// a + b without wrapping: a sum beyond the 64-bit range stays at its limit.
inline qint64 saturatingSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace ravelto::ui
