// The cost-item sheet's state: defaults, the checks on confirm, what the built
// item keeps of hidden sections, the equal fill and the sections that show.
#include "core/format.h"
#include "invoices/cost_item_state.h"
#include "ui/invoices/invoice_fixture.h"

using namespace ravelto;
using namespace ravelto::ui;

class CostItemTest : public InvoiceTest {
protected:
    CostItemState fresh() { return CostItemState(units, "inv"); }

    static InvoiceItem built(const CostItemState &state)
    {
        auto result = state.build("new-id");
        if (auto *refusal = std::get_if<CostItemRefusal>(&result)) {
            ADD_FAILURE() << refusal->message.toStdString();
            return {};
        }
        return std::get<InvoiceItem>(result);
    }
    static std::optional<CostItemRefusal> refusalOf(const CostItemState &state)
    {
        auto result = state.build("new-id");
        if (auto *refusal = std::get_if<CostItemRefusal>(&result))
            return *refusal;
        return std::nullopt;
    }
};

TEST_F(CostItemTest, NewItemWithOnlyAnAmountTakesTheDefaults)
{
    CostItemState state = fresh();
    EXPECT_TRUE(state.isNew());
    state.amountText = "۱۲۰،۰۰۰";
    const InvoiceItem item = built(state);
    EXPECT_EQ(item.id, "new-id");
    EXPECT_EQ(item.invoiceId, "inv");
    EXPECT_EQ(item.category, "water");
    EXPECT_EQ(item.title, "قبض آب");
    EXPECT_EQ(item.amount, 120'000);
    EXPECT_EQ(item.splitMethod, SplitMethod::perUnit);
    EXPECT_EQ(item.responsible, ItemResponsible::resident);
    EXPECT_FALSE(item.payerUnitId.has_value());
    EXPECT_EQ(item.includedUnitIds, allUnits);
    EXPECT_TRUE(item.customWeights.isEmpty());
    EXPECT_TRUE(item.unitSubsets.isEmpty());
}

TEST_F(CostItemTest, AmountTextsAsTheManagerTypesThem)
{
    struct Case {
        QString text;
        qint64 amount; // 0: refused with the amount message
    };
    const Case cases[] = {
        {"۲۵۰۰۰۰", 250'000},  {"250,000", 250'000},
        {"۲۵۰،۰۰۰", 250'000}, {" 250 000 ", 250'000},
        {"٢٥٠٠٠٠", 250'000},  {"", 0},
        {"   ", 0},           {"۰", 0},
        {"abc", 0},           {"12345678901234567890", 0}, // beyond the 64-bit range
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        CostItemState state = fresh();
        state.amountText = c.text;
        EXPECT_EQ(state.amount(), c.amount);
        const auto refusal = refusalOf(state);
        if (c.amount == 0) {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->kind, CostItemRefusal::amount);
            EXPECT_EQ(refusal->message, "مبلغ الزامی است");
            EXPECT_EQ(state.amountInWords(), "");
        } else {
            EXPECT_FALSE(refusal);
            EXPECT_EQ(state.amountInWords(), "دویست و پنجاه هزار تومان");
        }
    }
}

TEST_F(CostItemTest, ConfirmChecksInOrder)
{
    CostItemState state = fresh();
    state.amountText = "1000";
    state.toggleAll(); // every unit was included: now none
    EXPECT_TRUE(state.includedUnitIds().isEmpty());
    auto refusal = refusalOf(state);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, CostItemRefusal::noUnit);
    EXPECT_EQ(refusal->message, "حداقل یک واحد باید مشمول هزینه باشد.");

    state.setIncluded("u2", true);
    state.splitMethod = SplitMethod::custom;
    state.setWeight("u1", 500); // not included: does not count
    refusal = refusalOf(state);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, CostItemRefusal::weights);
    EXPECT_EQ(refusal->message, "در سهم دستی، مبلغ/وزن حداقل یک واحد باید بیشتر از صفر باشد.");
    state.setWeightFromText("u2", "۱۰");
    EXPECT_FALSE(refusalOf(state));
}

TEST_F(CostItemTest, EqualFillDropsTheRemainderAndTheSumShowsIt)
{
    CostItemState state = fresh();
    state.splitMethod = SplitMethod::custom;
    state.amountText = "100";
    state.toggleAll();
    for (const char *id : {"u1", "u3", "u5"})
        state.setIncluded(id, true);
    state.setWeight("u2", 77); // not included: stays as it was
    ASSERT_TRUE(state.fillEqually());
    for (const char *id : {"u1", "u3", "u5"})
        EXPECT_EQ(state.weightText(id), "۳۳");
    EXPECT_EQ(state.weightOf("u2"), 77);
    EXPECT_EQ(state.weightSumText(), "جمع: ۹۹ / ۱۰۰");
    EXPECT_FALSE(state.weightSumMatches());
    // The item still splits 100: the weights only give proportions.
    EXPECT_EQ(built(state).customWeights, (OrderedMap<qint64>{{"u1", 33}, {"u3", 33}, {"u5", 33}}));

    // A single unit gets the whole amount, and the sum matches.
    state.setIncluded("u3", false);
    state.setIncluded("u5", false);
    ASSERT_TRUE(state.fillEqually());
    EXPECT_EQ(state.weightOf("u1"), 100);
    EXPECT_EQ(state.weightSumText(), "جمع: ۱۰۰ / ۱۰۰");
    EXPECT_TRUE(state.weightSumMatches());

    // Nothing to fill without an amount or without units.
    state.amountText.clear();
    EXPECT_FALSE(state.fillEqually());
    EXPECT_EQ(state.weightSumText(), "جمع: ۱۰۰");
    state.amountText = "50";
    state.setIncluded("u1", false);
    EXPECT_FALSE(state.fillEqually());
}

TEST_F(CostItemTest, HiddenChoicesStayInTheSheetButOnlyTheKeptOnesReachTheItem)
{
    CostItemState state = fresh();
    state.amountText = "1000";
    state.splitMethod = SplitMethod::custom;
    state.setWeight("u1", 10);
    state.setWeight("u4", 20);
    state.setSubset("u2", QStringList{"3"});
    // Switched to equal shares: the weights leave the item, the subset stays.
    state.splitMethod = SplitMethod::perUnit;
    InvoiceItem item = built(state);
    EXPECT_TRUE(item.customWeights.isEmpty());
    EXPECT_EQ(item.unitSubsets, (OrderedMap<QStringList>{{"u2", {"3"}}}));
    // Subsets chosen under equal shares stay under another method too.
    state.splitMethod = SplitMethod::perArea;
    EXPECT_EQ(built(state).unitSubsets.size(), 1);
    // Back to manual: the typed weights are still there.
    state.splitMethod = SplitMethod::custom;
    EXPECT_EQ(built(state).customWeights, (OrderedMap<qint64>{{"u1", 10}, {"u4", 20}}));
    // Leaving a unit out drops its weight and its subset.
    state.setIncluded("u4", false);
    state.setIncluded("u2", false);
    item = built(state);
    EXPECT_EQ(item.customWeights, (OrderedMap<qint64>{{"u1", 10}}));
    EXPECT_TRUE(item.unitSubsets.isEmpty());
    EXPECT_EQ(item.includedUnitIds, (QStringList{"u1", "u3", "u5"}));
    // Turned on again, a unit goes to the end of the included list.
    state.setIncluded("u2", true);
    EXPECT_EQ(built(state).includedUnitIds, (QStringList{"u1", "u3", "u5", "u2"}));
}

TEST_F(CostItemTest, AllOrNoneButton)
{
    CostItemState state = fresh();
    EXPECT_EQ(state.toggleAllLabel(), "هیچ‌کدام");
    state.setIncluded("u2", false);
    state.setIncluded("u1", false);
    EXPECT_EQ(state.toggleAllLabel(), "همه");
    state.toggleAll();
    EXPECT_EQ(state.includedUnitIds(), allUnits); // in unit order again
    state.toggleAll();
    EXPECT_TRUE(state.includedUnitIds().isEmpty());
}

TEST_F(CostItemTest, ChangingAnItemKeepsItsIdAndStartsFromIt)
{
    InvoiceItem existing = makeItem("it-7", 1'500'000, SplitMethod::custom, {"u5", "u1", "gone"});
    existing.invoiceId = "inv";
    existing.category = "repairs";
    existing.title = "تعمیر پمپ";
    existing.payerUnitId = "u4";
    existing.responsible = ItemResponsible::owner;
    existing.customWeights = {{"u5", 2}, {"u1", 1}};
    CostItemState state(units, "inv", existing);
    EXPECT_FALSE(state.isNew());
    EXPECT_EQ(state.amountText, "۱،۵۰۰،۰۰۰");
    EXPECT_EQ(state.weightText("u5"), "۲");
    EXPECT_EQ(state.weightText("u2"), "");
    EXPECT_EQ(state.titleHint(), "تعمیرات");
    const InvoiceItem item = built(state);
    EXPECT_EQ(item.id, "it-7");
    // Ids of units deleted since are kept as they are.
    EXPECT_EQ(item.includedUnitIds, (QStringList{"u5", "u1", "gone"}));
    EXPECT_EQ(item.payerUnitId, std::optional<QString>("u4"));
    EXPECT_EQ(item.responsible, ItemResponsible::owner);
    EXPECT_EQ(item.customWeights, existing.customWeights);
    // An empty title takes the category's label.
    state.title = "   ";
    state.category = "elevator";
    EXPECT_EQ(built(state).title, "آسانسور");
}

TEST_F(CostItemTest, SectionsThatShow)
{
    CostItemState state = fresh();
    // u4 is rented with an owner phone: the responsible party can be chosen.
    EXPECT_TRUE(state.showsResponsible());
    // Area warning: per area with the area-less u3 included.
    EXPECT_FALSE(state.showsAreaWarning());
    state.splitMethod = SplitMethod::perArea;
    EXPECT_TRUE(state.showsAreaWarning());
    state.setIncluded("u3", false);
    EXPECT_FALSE(state.showsAreaWarning());
    // Sub-unit selectors: per unit, for included records of several apartments.
    EXPECT_TRUE(state.subsetUnits().isEmpty());
    state.splitMethod = SplitMethod::perUnit;
    ASSERT_EQ(state.subsetUnits().size(), 1);
    EXPECT_EQ(state.subsetUnits()[0].id, "u2");
    state.setIncluded("u2", false);
    EXPECT_TRUE(state.subsetUnits().isEmpty());

    QList<Unit> owners = units;
    for (Unit &u : owners)
        u.isOwner = true;
    EXPECT_FALSE(CostItemState(owners, "inv").showsResponsible());
}
