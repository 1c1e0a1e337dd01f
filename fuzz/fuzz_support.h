#pragma once

// What the fuzz targets share: texts made from the fuzzer's bytes, and a check
// that aborts (and so is reported) when an invariant does not hold.

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

namespace fuzz {

// A text of at most `maxChars` characters: read as UTF-8 (invalid sequences
// become U+FFFD) or, when the first byte says so, as raw UTF-16 code units, so
// that lone surrogates and every other code unit turn up too.
inline QString text(FuzzedDataProvider &in, size_t maxChars = 256)
{
    const bool utf16 = in.ConsumeBool();
    if (!utf16)
        return QString::fromStdString(in.ConsumeRandomLengthString(maxChars * 3)).left(qsizetype(maxChars));
    const size_t units = in.ConsumeIntegralInRange<size_t>(0, maxChars);
    QString out;
    out.reserve(qsizetype(units));
    for (size_t i = 0; i < units && in.remaining_bytes() > 0; ++i)
        out.append(QChar(in.ConsumeIntegral<char16_t>()));
    return out;
}

// The whole remaining input as UTF-8 text.
inline QString rest(FuzzedDataProvider &in)
{
    return QString::fromStdString(in.ConsumeRemainingBytesAsString());
}

[[noreturn]] inline void fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void check(bool holds, const char *what, const QString &detail = {})
{
    if (!holds)
        fail(what, detail);
}

} // namespace fuzz
