// The split of a cost item into unit shares.
#include "core/accounting.h"

#include <QSet>
#include <cmath>
#include <limits>

namespace ravelto {

namespace {

constexpr qint64 kMaxInt64 = std::numeric_limits<qint64>::max();

qint64 areaWeight(double area)
{
    // NaN and non-positive areas weigh 1, like a missing area.
    if (!(area > 0.0))
        return 1;
    const double scaled = std::round(area * 100.0); // halves away from zero
    if (!(scaled < 9.2e18))
        return kMaxInt64;
    const auto weight = static_cast<qint64>(scaled);
    return weight < 1 ? 1 : weight;
}

} // namespace

qint64 splitWeight(const InvoiceItem &item, const Unit &unit)
{
    switch (item.splitMethod) {
    case SplitMethod::perUnit: {
        const auto subset = item.unitSubsets.constFind(unit.id);
        if (subset != item.unitSubsets.cend() && !subset->isEmpty())
            return subset->size();
        return unit.unitCount < 1 ? 1 : unit.unitCount;
    }
    case SplitMethod::perResidents:
        return unit.residents < 1 ? 1 : unit.residents;
    case SplitMethod::perArea:
        return areaWeight(unit.area);
    case SplitMethod::custom: {
        const qint64 weight = item.customWeights.value(unit.id, 0);
        return weight < 0 ? 0 : weight;
    }
    }
    return 0;
}

std::vector<UnitShareEntry> computeItemShares(const InvoiceItem &item, const QList<Unit> &units)
{
    std::vector<UnitShareEntry> result;
    if (item.amount <= 0 || item.includedUnitIds.isEmpty())
        return result;

    const QSet<QString> included(item.includedUnitIds.cbegin(), item.includedUnitIds.cend());
    struct Taking {
        const Unit *unit;
        qint64 weight;
    };
    std::vector<Taking> taking;
    taking.reserve(units.size());
    __int128 totalWeight = 0;
    for (const Unit &unit : units) {
        if (!included.contains(unit.id))
            continue;
        const qint64 weight = splitWeight(item, unit);
        taking.push_back({&unit, weight});
        totalWeight += weight;
    }
    if (taking.empty() || totalWeight <= 0)
        return result;

    // Each share is formed in 128 bits: amount × weight overflows 64 bits long
    // before any real amount does (manual weights are often Toman themselves).
    result.reserve(taking.size());
    qint64 sum = 0;
    for (const Taking &t : taking) {
        const auto share = static_cast<qint64>(static_cast<__int128>(item.amount) * t.weight / totalWeight);
        result.emplace_back(t.unit->id, share);
        sum += share;
    }

    // Every share lost less than 1 Toman to the truncation, so the rest is smaller
    // than the number of units with a positive weight: each gets at most one more.
    qint64 rest = item.amount - sum;
    for (size_t i = 0; rest > 0 && i < taking.size(); ++i) {
        if (taking[i].weight > 0) {
            result[i].second += 1;
            --rest;
        }
    }

    std::erase_if(result, [](const UnitShareEntry &entry) { return entry.second < 1; });
    return result;
}

qint64 roundedPercent(qint64 c, qint64 e)
{
    if (e <= 0)
        return 0;
    if (c < 0)
        c = 0;
    const __int128 numerator = static_cast<__int128>(200) * c + e;
    return static_cast<qint64>(numerator / (static_cast<__int128>(2) * e));
}

} // namespace ravelto
