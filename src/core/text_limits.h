#pragma once

// How long a stored text may be. A row that large would be read on every later
// start, and no form of ours needs more; the store refuses a longer text when it
// is saved, and the merge refuses a row that brings one, so that what one device
// saves another one takes.

#include <QLatin1String>
#include <QString>
#include <cstddef>

namespace ravelto {

// UTF-8 bytes of a text column.
constexpr std::size_t kMaxTextBytes = std::size_t(64) << 10;
// UTF-8 bytes of a JSON column (the lists of unit ids, subsets, weights, a
// payment's history, a template's items), which may hold more.
constexpr std::size_t kMaxJsonBytes = std::size_t(4) << 20;

// Whether a column holds JSON text.
inline bool isJsonColumn(QLatin1String column)
{
    return column == QLatin1String("includedUnitIds") || column == QLatin1String("unitSubsets") ||
           column == QLatin1String("customWeights") || column == QLatin1String("history") ||
           column == QLatin1String("items");
}

// Whether a text may be stored in the column.
inline bool fitsColumn(QLatin1String column, const QString &text)
{
    const std::size_t limit = isJsonColumn(column) ? kMaxJsonBytes : kMaxTextBytes;
    // A UTF-16 unit is at most three bytes of UTF-8: most texts need no count.
    if (std::size_t(text.size()) * 3 <= limit)
        return true;
    return std::size_t(text.toUtf8().size()) <= limit;
}

} // namespace ravelto
