/*
 * Checks which units a search text finds and what a unit's card says. filterUnits is given plain
 * in-memory units and a query, and its result is compared by id, which also fixes the order. The
 * card tests compare whole strings, separators and direction marks included.
 */
#include "buildings/unit_search.h"
#include "kit/theme.h"

#include <gtest/gtest.h>

using namespace ravelto;

namespace {

// Sets just the fields that a search looks at; the rest keep the defaults of Unit.
Unit unit(const QString &id, const QString &name, const QString &number, const QString &phone)
{
    Unit u;
    u.id = id;
    u.name = name;
    u.unitNumber = number;
    u.phone = phone;
    return u;
}

QStringList idsOf(const QList<Unit> &units)
{
    QStringList out;
    for (const Unit &u : units)
        out << u.id;
    return out;
}

} // namespace

TEST(UnitSearch, MatchesNameNumberOrMobileInEitherDigits)
{
    // Unit c is stored with Persian digits and the others with Latin ones, so digits must be
    // brought to one form on both sides. "۱۲۳۴" becomes 1234 and is found in the middle of
    // 09121234567. A blank query finds every unit.
    const QList<Unit> units = {
        unit(QStringLiteral("a"), QStringLiteral("علی رضایی"), QStringLiteral("1"),
             QStringLiteral("09121234567")),
        unit(QStringLiteral("b"), QStringLiteral("Sara Ahmadi"), QStringLiteral("12،14"),
             QStringLiteral("09350000000")),
        unit(QStringLiteral("c"), QStringLiteral("مریم"), QStringLiteral("۳"), QStringLiteral("۰۹۱۹۷۷۷۸۸۸۸")),
    };
    struct Case {
        QString query;
        QStringList ids;
    } cases[] = {
        {QString(), {"a", "b", "c"}},       {QStringLiteral("   "), {"a", "b", "c"}},
        {QStringLiteral("۱۲۳۴"), {"a"}},    // Persian digits find a Latin phone
        {QStringLiteral("0919777"), {"c"}}, // Latin digits find a Persian phone
        {QStringLiteral("sara"), {"b"}},    // Latin letters regardless of case
        {QStringLiteral("AHMADI"), {"b"}},  {QStringLiteral(" رضایی "), {"a"}}, // trimmed
        {QStringLiteral("۱۴"), {"b"}}, // the second of two unit numbers
        {QStringLiteral("بهرام"), {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(idsOf(filterUnits(units, c.query)), c.ids) << c.query.toStdString();
    }
}

TEST(UnitCardTexts, FiguresLineLeavesOutSingleUnitCountAndZeroArea)
{
    Unit u = unit(QStringLiteral("a"), QStringLiteral("علی"), QStringLiteral("1"), QStringLiteral("0912"));
    u.residents = 3;
    // U+2066 and U+2069 isolate the phone as left-to-right text, so the right-to-left line around
    // it can't reorder it.
    const QString phone = QStringLiteral("\u2066۰۹۱۲\u2069");
    EXPECT_EQ(unitFiguresLine(u), QStringLiteral("۳ نفر  •  ") + phone);
    u.unitCount = 2;
    u.area = 85.5;
    EXPECT_EQ(unitFiguresLine(u), QStringLiteral("۲ واحد  •  ۳ نفر  •  ۸۵٫۵ متر  •  ") + phone);
    // Without a phone the part is not dropped: the separator and an empty pair of marks remain.
    u.phone.clear();
    EXPECT_TRUE(unitFiguresLine(u).endsWith(QStringLiteral("  •  \u2066\u2069")));
}

// The sign of the balance picks the word and the color, and the amount is shown without it:
// -125000 reads as 125,000 owed. Zero has a text of its own and no amount.
TEST(UnitCardTexts, BalanceBadgeShowsAmountWithoutSign)
{
    const BalanceBadge debt = balanceBadge(-125000);
    EXPECT_EQ(debt.text, QStringLiteral("۱۲۵،۰۰۰ بدهکار"));
    EXPECT_EQ(debt.color, ui::status::kDebt);
    const BalanceBadge credit = balanceBadge(4000);
    EXPECT_EQ(credit.text, QStringLiteral("۴،۰۰۰ بستانکار"));
    EXPECT_EQ(credit.color, ui::status::kAllPaid);
    const BalanceBadge settled = balanceBadge(0);
    EXPECT_EQ(settled.text, QStringLiteral("تسویه"));
    EXPECT_EQ(settled.color, ui::status::kSettled);
}
