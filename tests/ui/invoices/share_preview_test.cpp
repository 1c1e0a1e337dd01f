// The share preview's dues and credits, its unit labels, and the sub-unit selector's rules.
#include "core/store_fixture.h"
#include "invoices/share_preview.h"
#include "invoices/shares_preview.h"
#include "kit/fonts.h"
#include "kit/theme.h"

#include <QFontMetricsF>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

Unit unit(const QString &id, const QString &number = QString(), qint64 count = 1)
{
    Unit u = fx::unit(id, "b", number);
    u.unitCount = count;
    return u;
}

InvoiceItem item(qint64 amount, QStringList included, std::optional<QString> payer = std::nullopt)
{
    InvoiceItem it;
    it.id = newId();
    it.title = "قبض";
    it.amount = amount;
    it.includedUnitIds = included;
    it.payerUnitId = payer;
    return it;
}

struct Row {
    QString id;
    qint64 due;
    qint64 credit;
    bool operator==(const Row &) const = default;
};

QList<Row> rowsOf(const SharePreview &p)
{
    QList<Row> rows;
    for (const SharePreviewRow &r : p.rows)
        rows.append({r.unit.id, r.due, r.credit});
    return rows;
}

void PrintTo(const Row &r, std::ostream *os)
{
    *os << r.id.toStdString() << ":" << r.due << "/" << r.credit;
}

} // namespace

TEST(SharePreviewTest, PayerInsideAndOutsideTheItem)
{
    const QList<Unit> units{unit("A", "1"), unit("B", "2"), unit("C", "3")};
    // A paid 300 and shares it: B and C owe 100 each, A is owed 200.
    SharePreview p = computeSharePreview({item(300, {"A", "B", "C"}, "A")}, units);
    EXPECT_EQ(rowsOf(p), (QList<Row>{{"A", 0, 200}, {"B", 100, 0}, {"C", 100, 0}}));
    EXPECT_EQ(p.totalDue, 200);
    // A paid but is left out: the whole amount is its credit.
    p = computeSharePreview({item(300, {"B", "C"}, "A")}, units);
    EXPECT_EQ(rowsOf(p), (QList<Row>{{"A", 0, 300}, {"B", 150, 0}, {"C", 150, 0}}));
    EXPECT_EQ(p.totalDue, 300);
    // Dues and credits of several items add up per unit.
    p = computeSharePreview({item(300, {"A", "B", "C"}, "A"), item(90, {"A", "B", "C"})}, units);
    EXPECT_EQ(rowsOf(p), (QList<Row>{{"A", 30, 200}, {"B", 130, 0}, {"C", 130, 0}}));
    EXPECT_EQ(p.totalDue, 290);
}

TEST(SharePreviewTest, ItemsWithoutSharesShowNobody)
{
    const QList<Unit> units{unit("A", "1"), unit("B", "2")};
    const SharePreview p =
        computeSharePreview({item(500, {}, "A"), item(0, {"A", "B"}), item(-5, {"A"})}, units);
    EXPECT_TRUE(p.rows.isEmpty());
    EXPECT_EQ(p.totalDue, 0);
    EXPECT_EQ(p.itemsWithoutShares, (QList<qsizetype>{0, 1, 2}));
    EXPECT_EQ(preview_texts::kNoShares, "هیچ واحدی سهمی ندارد.");
}

// A label next to a long credit on a narrow window keeps to two lines of what
// is left of the row, the second cut with an ellipsis.
TEST(SharesPreviewLabel, AtMostTwoLinesOfTheWidthLeft)
{
    ASSERT_TRUE(loadBundledFonts());
    const QFont font = currentTheme().font(12.5, 400);
    const QFontMetricsF metrics(font);
    const QString label = QStringLiteral(
        "واحد ۱ — خانواده‌ی بسیار پرجمعیت با نامی بلند");
    EXPECT_EQ(previewLabelLines(label, font, 1000), QStringList{label});
    const struct {
        double width;
        bool cut; // the label needs more than two lines of it
    } cases[] = {{24, true}, {33, true}, {40, true}, {90, true}, {160, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        const QStringList lines = previewLabelLines(label, font, c.width);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[1].endsWith(QChar(0x2026)), c.cut);
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width + 0.5) << line.toStdString();
    }
}

// On a narrow window the credit badge moves under the unit's label rather than
// squeezing the label to a letter; wide, it stays beside the due.
TEST(SharesPreviewLabel, CreditBadgeGoesUnderTheLabelWhenBesideItLeavesTooLittle)
{
    ASSERT_TRUE(loadBundledFonts());
    Unit a = unit("A", "1");
    a.name = QStringLiteral("احمدی");
    Unit b = unit("B", "2");
    b.name = QStringLiteral("خانواده رضایی");
    SharesPreview preview;
    preview.setData({item(3'000'000, {"A", "B"}, "A"), item(2'645'417, {"A", "B"})}, {a, b});
    const QString labelA = QStringLiteral("واحد ۱ — احمدی");
    const struct {
        double width; // of the card: 360 px window, then a wide one
        bool below;
    } cases[] = {{320, true}, {280, true}, {840, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        const SharesPreview::RowText creditor = preview.rowText(0, c.width);
        EXPECT_EQ(creditor.badge, QStringLiteral("بستانکار ۱،۵۰۰،۰۰۰"));
        EXPECT_EQ(creditor.badgeBelow, c.below);
        EXPECT_EQ(creditor.lines.join(QString()), labelA);
        // A row without a credit keeps its one line.
        EXPECT_FALSE(preview.rowText(1, c.width).badgeBelow);
    }
    // The badge under the label makes the row taller.
    const int wide = preview.heightForWidth(840);
    EXPECT_GT(preview.heightForWidth(320), wide);
}

TEST(SubsetSelectionTest, ChipsOfNamedNumbers)
{
    const Unit u = unit("M", "12، 13، 14", 3);
    SubsetSelection all(u, std::nullopt);
    EXPECT_FALSE(all.counterMode());
    EXPECT_EQ(all.numbers(), (QStringList{"12", "13", "14"}));
    EXPECT_EQ(all.headerText(), "همه ۳ واحد");
    EXPECT_TRUE(all.isOn("13"));
    // Turning one off reports the others in record order.
    auto next = all.toggled("13", false);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, std::optional<QStringList>(QStringList{"12", "14"}));

    SubsetSelection two(u, QStringList{"14", "12"});
    EXPECT_EQ(two.headerText(), "۲ از ۳ واحد");
    EXPECT_FALSE(two.isOn("13"));
    // Turning it on again covers the whole record: none.
    next = two.toggled("13", true);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->has_value());

    // The last chip that is on cannot be turned off.
    SubsetSelection one(u, QStringList{"13"});
    EXPECT_FALSE(one.toggled("13", false).has_value());
    // Added numbers come back in record order.
    next = one.toggled("12", true);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, std::optional<QStringList>(QStringList{"12", "13"}));
}

TEST(SubsetSelectionTest, CounterWithoutNamedNumbers)
{
    struct Case {
        const char *name;
        Unit unit;
        std::optional<QStringList> selection;
        qint64 count;
        bool canDecrease;
        bool canIncrease;
    };
    const Case cases[] = {
        {"four, no number, all", unit("M", "", 4), std::nullopt, 4, true, false},
        {"four, three chosen", unit("M", "", 4), QStringList(3, "#"), 3, true, true},
        {"four, one chosen", unit("M", "", 4), QStringList{"#"}, 1, false, true},
        {"one named number uses the counter", unit("M", "7", 2), std::nullopt, 2, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SubsetSelection s(c.unit, c.selection);
        EXPECT_TRUE(s.counterMode());
        EXPECT_EQ(s.count(), c.count);
        EXPECT_EQ(s.canDecrease(), c.canDecrease);
        EXPECT_EQ(s.canIncrease(), c.canIncrease);
    }
    const Unit four = unit("M", "", 4);
    EXPECT_EQ(SubsetSelection(four, std::nullopt).decreased(),
              std::optional<QStringList>(QStringList(3, "#")));
    // Plus from 3 reaches the whole record: none.
    EXPECT_EQ(SubsetSelection(four, QStringList(3, "#")).increased(), std::nullopt);
    EXPECT_EQ(SubsetSelection(four, QStringList(1, "#")).increased(),
              std::optional<QStringList>(QStringList(2, "#")));
    EXPECT_EQ(SubsetSelection(four, QStringList(1, "#")).headerText(), "۱ از ۴ واحد");
}

TEST(SubsetSelectionTest, TwoNumbersOfThreeApartmentsUseChipsCountedAgainstThree)
{
    SubsetSelection s(unit("M", "8,9", 3), std::nullopt);
    EXPECT_FALSE(s.counterMode());
    EXPECT_EQ(s.numbers().size(), 2);
    EXPECT_EQ(s.headerText(), "همه ۳ واحد");
    const auto next = s.toggled("9", false);
    ASSERT_TRUE(next);
    EXPECT_EQ(SubsetSelection(unit("M", "8,9", 3), **next).headerText(), "۱ از ۳ واحد");
}
