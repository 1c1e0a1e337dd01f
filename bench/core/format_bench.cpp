// Formatting runs for every amount and date of every list row, so it is measured
// per call.
#include "core/format.h"

#include <benchmark/benchmark.h>

using namespace ravelto;

namespace {

void BM_FormatAmount(benchmark::State &state)
{
    // The value changes on each pass, so the timing covers many digit patterns instead of one
    // repeated input.
    qint64 v = 1234567;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatAmount(v));
        v += 7919;
    }
}
BENCHMARK(BM_FormatAmount);

void BM_ParseAmount(benchmark::State &state)
{
    // Persian digits with Persian separators, the text for 12,345,678, so the parser has to deal
    // with both.
    const QString text = QStringLiteral("۱۲،۳۴۵،۶۷۸");
    for (auto _ : state)
        benchmark::DoNotOptimize(parseAmount(text));
}
BENCHMARK(BM_ParseAmount);

void BM_NumberToWords(benchmark::State &state)
{
    qint64 v = 1234567;
    for (auto _ : state) {
        benchmark::DoNotOptimize(numberToWords(v));
        v += 7919;
    }
}
BENCHMARK(BM_NumberToWords);

void BM_FormatJalaliDate(benchmark::State &state)
{
    // Moves on by one day (86,400,000 ms) per pass, so that the conversion meets different days,
    // months and years.
    qint64 ms = 1700000000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatJalaliDate(ms));
        ms += 86400000;
    }
}
BENCHMARK(BM_FormatJalaliDate);

void BM_JalaliMonthKey(benchmark::State &state)
{
    // The same walk through the days as above, to time the month key without the formatting.
    qint64 ms = 1700000000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(jalaliMonthKey(ms));
        ms += 86400000;
    }
}
BENCHMARK(BM_JalaliMonthKey);

} // namespace
