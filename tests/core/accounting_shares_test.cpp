// The split of a cost item into unit shares.
#include "core/accounting.h"

#include <gtest/gtest.h>
#include <limits>

using namespace ravelto;

namespace {

// With the defaults a unit weighs 1 by unit, by residents and by area, so a case names just the
// value it is about.
Unit unit(const QString &id, qint64 residents = 1, double area = 0.0, qint64 unitCount = 1)
{
    Unit u;
    u.id = id;
    u.buildingId = QStringLiteral("b");
    u.residents = residents;
    u.area = area;
    u.unitCount = unitCount;
    return u;
}

InvoiceItem item(SplitMethod method, qint64 amount, const QStringList &included)
{
    InvoiceItem it;
    it.id = QStringLiteral("item");
    it.invoiceId = QStringLiteral("inv");
    it.splitMethod = method;
    it.amount = amount;
    it.includedUnitIds = included;
    return it;
}

// Both lists are read at positions 0 to 2, so a caller that passes one must give three values.
QList<Unit> threeUnits(QList<qint64> residents = {1, 1, 1}, QList<double> areas = {0, 0, 0})
{
    return {unit("u1", residents[0], areas[0]), unit("u2", residents[1], areas[1]),
            unit("u3", residents[2], areas[2])};
}

const QStringList kAll = {"u1", "u2", "u3"};

using Shares = std::vector<UnitShareEntry>;

// One row of the split table. The name becomes part of the test's name, so it must be unique and
// hold only letters and digits. The expected shares are a vector, so their order is compared too,
// and an empty one means that nothing is split.
struct SplitCase {
    const char *name;
    InvoiceItem item;
    QList<Unit> units;
    Shares expected;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SharesAndOrder)
{
    const SplitCase &c = GetParam();
    const Shares shares = computeItemShares(c.item, c.units);
    EXPECT_EQ(shares, c.expected);
    // Without shares there is nothing to add up: a zero or negative amount, no included unit or no
    // positive weight gives an empty result even where the amount is not 0.
    if (!shares.empty()) {
        qint64 sum = 0;
        for (const auto &[id, amount] : shares)
            sum += amount;
        EXPECT_EQ(sum, c.item.amount) << "shares must add up to the amount";
    }
}

InvoiceItem withSubsets(InvoiceItem it, OrderedMap<QStringList> subsets)
{
    // The number of entries in a unit's subset is its weight, whatever they contain. Two
    // placeholders beside a unit of weight 1 take 30 × 2 / 3 = 20. An empty subset counts as none,
    // so unitCount 3 beside a single unit takes 40 × 3 / 4 = 30.
    it.unitSubsets = std::move(subsets);
    return it;
}

InvoiceItem withWeights(InvoiceItem it, OrderedMap<qint64> weights)
{
    // A unit missing here weighs 0, and units of weight 0 or less take no part. With weights 0, 1
    // and 2 an amount of 10 gives 3 and 6, and the 1 left goes to u2, the first unit that takes
    // part.
    it.customWeights = std::move(weights);
    return it;
}

// The ids must match those of tenIds, since an included id that no unit has is ignored.
QList<Unit> tenUnits()
{
    QList<Unit> units;
    for (int i = 0; i < 10; ++i)
        units << unit(QStringLiteral("u%1").arg(i));
    return units;
}

QStringList tenIds()
{
    QStringList ids;
    for (int i = 0; i < 10; ++i)
        ids << QStringLiteral("u%1").arg(i);
    return ids;
}

// Forces sums and products beyond 64 bits. It leaves 1 when divided by 3, so three equal weights
// give the first unit one more than the others.
const qint64 kMax = std::numeric_limits<qint64>::max();

// Each unit gets amount × weight / total weight rounded down, and what is left goes out one by one
// in units order, not to the largest fraction. In AreaHundredths the weights are 7550, 1 and
// 12025, together 19576. That gives 385,676, 51 and 614,272, which is 1 short, and u1 gets it
// although u3 lost the larger fraction. A share of 0 is dropped, as for u2 beside the huge area.
// Areas that are negative, zero or not a number weigh 1.
INSTANTIATE_TEST_SUITE_P(
    Methods, SplitTest,
    ::testing::Values(
        SplitCase{"EqualLeftoverToFirst",
                  item(SplitMethod::perUnit, 100, kAll),
                  threeUnits(),
                  {{"u1", 34}, {"u2", 33}, {"u3", 33}}},
        // The order of the units list decides, not the order of includedUnitIds.
        SplitCase{"UnitsListOrderWins",
                  item(SplitMethod::perUnit, 100, {"u3", "u2", "u1"}),
                  threeUnits(),
                  {{"u1", 34}, {"u2", 33}, {"u3", 33}}},
        SplitCase{"UnknownIncludedIdIgnored",
                  item(SplitMethod::perUnit, 10, {"u1", "ghost"}),
                  threeUnits(),
                  {{"u1", 10}}},
        SplitCase{"ResidentsBelowOneWeighOne",
                  item(SplitMethod::perResidents, 10, kAll),
                  threeUnits({0, 3, 5}),
                  {{"u1", 2}, {"u2", 3}, {"u3", 5}}},
        SplitCase{"AreaHundredths",
                  item(SplitMethod::perArea, 1'000'000, kAll),
                  threeUnits({1, 1, 1}, {75.5, 0, 120.25}),
                  {{"u1", 385'677}, {"u2", 51}, {"u3", 614'272}}},
        SplitCase{"TinyAreaRoundsUpToOne",
                  item(SplitMethod::perArea, 3, kAll),
                  threeUnits({1, 1, 1}, {0.005, -4, std::numeric_limits<double>::quiet_NaN()}),
                  {{"u1", 1}, {"u2", 1}, {"u3", 1}}},
        SplitCase{"FiveOverTenUnits",
                  item(SplitMethod::perUnit, 5, tenIds()),
                  tenUnits(),
                  {{"u0", 1}, {"u1", 1}, {"u2", 1}, {"u3", 1}, {"u4", 1}}},
        SplitCase{"CustomZeroAndNegativeLeftOut",
                  withWeights(item(SplitMethod::custom, 7, kAll), {{"u1", 0}, {"u2", 2}, {"u3", -1}}),
                  threeUnits(),
                  {{"u2", 7}}},
        // Leftover goes only to units of positive weight, in units order.
        SplitCase{"CustomLeftoverSkipsZeroWeight",
                  withWeights(item(SplitMethod::custom, 10, kAll), {{"u1", 0}, {"u2", 1}, {"u3", 2}}),
                  threeUnits(),
                  {{"u2", 4}, {"u3", 6}}},
        SplitCase{"SubsetPlaceholdersCount",
                  withSubsets(item(SplitMethod::perUnit, 30, {"u1", "u2"}), {{"u1", {"#", "#"}}}),
                  threeUnits(),
                  {{"u1", 20}, {"u2", 10}}},
        SplitCase{"EmptySubsetFallsBackToUnitCount",
                  withSubsets(item(SplitMethod::perUnit, 40, {"m", "u1"}), {{"m", {}}}),
                  {unit("m", 1, 0, 3), unit("u1")},
                  {{"m", 30}, {"u1", 10}}},
        SplitCase{"UnitCountBelowOneWeighsOne",
                  item(SplitMethod::perUnit, 20, {"m", "u1"}),
                  {unit("m", 1, 0, 0), unit("u1")},
                  {{"m", 10}, {"u1", 10}}},
        SplitCase{"NoIncludedUnits", item(SplitMethod::perUnit, 100, {}), threeUnits(), {}},
        SplitCase{"ZeroAmount", item(SplitMethod::perUnit, 0, kAll), threeUnits(), {}},
        SplitCase{"NegativeAmount", item(SplitMethod::perUnit, -9, kAll), threeUnits(), {}},
        SplitCase{
            "CustomAllZero", withWeights(item(SplitMethod::custom, 9, kAll), {{"u1", 0}}), threeUnits(), {}},
        // Manual weights in Toman: amount × weight is far beyond 64 bits.
        SplitCase{"HugeCustomWeights",
                  withWeights(item(SplitMethod::custom, 9'000'000'000'000, kAll),
                              {{"u1", 3'000'000'000'000}, {"u2", 6'000'000'000'000}}),
                  threeUnits(),
                  {{"u1", 3'000'000'000'000}, {"u2", 6'000'000'000'000}}},
        // The weights alone add up to more than 64 bits hold.
        SplitCase{
            "WeightsSumBeyond64Bits",
            withWeights(item(SplitMethod::custom, kMax, kAll), {{"u1", kMax}, {"u2", kMax}, {"u3", kMax}}),
            threeUnits(),
            {{"u1", kMax / 3 + 1}, {"u2", kMax / 3}, {"u3", kMax / 3}}},
        SplitCase{"HugeAreaDoesNotOverflow",
                  item(SplitMethod::perArea, 1'000'000'000'000, {"u1", "u2"}),
                  threeUnits({1, 1, 1}, {1e300, 100, 0}),
                  {{"u1", 1'000'000'000'000}}}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

TEST(SplitWeight, ByMethod)
{
    // Residents, area and unit count all differ, so a method that read the wrong field would give
    // a wrong weight. The area counts in hundredths: 75.5 becomes 7550. The items include no unit,
    // which does not affect the weight.
    Unit u = unit("u", 4, 75.5, 2);
    EXPECT_EQ(splitWeight(item(SplitMethod::perUnit, 1, {}), u), 2);
    EXPECT_EQ(splitWeight(item(SplitMethod::perResidents, 1, {}), u), 4);
    EXPECT_EQ(splitWeight(item(SplitMethod::perArea, 1, {}), u), 7550);
    EXPECT_EQ(splitWeight(item(SplitMethod::custom, 1, {}), u), 0) << "a missing weight is 0";
}

// 1 of 8 is 12.5 and becomes 13, 1 of 200 is 0.5 and becomes 1, while 1 of 201 stays just below a
// half and becomes 0.
TEST(RoundedPercent, HalvesAwayFromZero)
{
    struct Case {
        qint64 c, e, expected;
    };
    // An expected total of 0 gives 0 instead of a division by zero, and a negative part gives 0
    // rather than -25. The kMax rows would overflow 64 bits if the part were multiplied by 100 in
    // qint64.
    const Case cases[] = {
        {1, 8, 13},  {2, 3, 67}, {1, 3, 33}, {0, 5, 0},         {5, 5, 100},          {1, 200, 1},
        {1, 201, 0}, {3, 0, 0},  {-1, 4, 0}, {kMax, kMax, 100}, {kMax / 2, kMax, 50},
    };
    for (const Case &c : cases)
        EXPECT_EQ(roundedPercent(c.c, c.e), c.expected) << c.c << "/" << c.e;
}

} // namespace
