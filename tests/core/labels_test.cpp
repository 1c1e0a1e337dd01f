/*
 * Pins the exact Persian texts that name a unit, a building and the apartments an invoice item
 * covers. The first three tests feed hand-made records to label functions that need no store. The
 * fixture test loads a store, writes invoice items per invoice and then asks for a unit's label,
 * so the result depends on all items of that invoice that include the unit.
 */
#include "core/labels.h"
#include "store_fixture.h"

using namespace ravelto;

namespace {
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

TEST(Labels, UnitLabel)
{
    Unit u = fx::unit("u", "b", "12");
    u.name = s("علی");
    EXPECT_EQ(unitLabel(u), s("واحد 12 — علی"));
    u.unitNumber = " ";
    EXPECT_EQ(unitLabel(u), s("واحد   — علی")); // a blank counts
    u.unitNumber = "";
    EXPECT_EQ(unitLabel(u), s("علی"));

    u.unitNumber = "5";
    // No list falls back to the unit's own number, an empty list drops the number part, and a
    // filled list replaces the number, joined by a Persian comma without a space.
    EXPECT_EQ(unitLabelWithNumbers(u, std::nullopt), s("واحد 5 — علی"));
    EXPECT_EQ(unitLabelWithNumbers(u, QStringList{}), s("علی"));
    EXPECT_EQ(unitLabelWithNumbers(u, QStringList{"5", "7"}), s("واحد 5،7 — علی"));
}

TEST(Labels, BuildingWithWordNeverDoublesTheWord)
{
    // The word is left out only where the name starts with it as a whole word: the end of the
    // name, a space, a zero-width non-joiner or a comma ends it, a further letter does not.
    const struct {
        const char *name;
        const char *text;
    } cases[] = {
        {"برج یاس", "ساختمان برج یاس"},
        {"ساختمان یاس", "ساختمان یاس"},
        {"ساختمان", "ساختمان"},
        {"ساختمان\u200cهای یاس", "ساختمان\u200cهای یاس"},
        {"ساختمان، یاس", "ساختمان، یاس"},
        {"ساختمانی نو", "ساختمان ساختمانی نو"}, // another word that begins alike
        {"یاس ساختمان", "ساختمان یاس ساختمان"},
        {"", "ساختمان "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(buildingWithWord(s(c.name)), s(c.text)) << c.name;
}

TEST(Labels, UnitSubsetLabels)
{
    const Unit u = fx::unit("u", "b");
    struct Case {
        OrderedMap<QStringList> subsets;
        std::optional<QStringList> expected;
    };
    // "#" marks no named apartment, so a list of nothing else counts as no list; the remaining
    // names keep their order.
    const QList<Case> cases = {
        {{}, std::nullopt},
        {{{"u", {}}}, std::nullopt},
        {{{"u", {"#", "#"}}}, std::nullopt},
        {{{"u", {"#", "7", "5"}}}, QStringList{"7", "5"}},
        {{{"other", {"1"}}}, std::nullopt},
    };
    for (const Case &c : cases) {
        InvoiceItem it = fx::item("i", "v", {"u"});
        it.unitSubsets = c.subsets;
        EXPECT_EQ(unitSubsetLabels(it, u), c.expected);
    }
}

class LabelsForInvoice : public StoreTest {};

TEST_F(LabelsForInvoice, NamesTheCoveredApartments)
{
    store->loadAll();
    Unit multi = fx::unit("m", "b", s("5، 6، 7"));
    multi.name = "N";
    multi.unitCount = 3;
    Unit single = fx::unit("s", "b", "9");
    single.name = "S";

    auto withItems = [&](const QString &invoiceId, const QList<InvoiceItem> &items) {
        // Items go both to the database and to the loaded lists, under the same invoice id.
        store->write(
            [&](StoreWriter &w) {
                for (const InvoiceItem &i : items)
                    w.save(i);
            },
            [&](StoreLists &l) { l.invoiceItems.replaceByKey(idx::itemsByInvoice, invoiceId, items); });
    };
    InvoiceItem covers75 = fx::item("i1", "v1", {"m", "s"});
    covers75.unitSubsets = {{"m", {"7", "5"}}};
    InvoiceItem other = fx::item("i2", "v1", {"s"});
    withItems("v1", {covers75, other});
    // The item names 7 before 5, yet the label follows the order of the unit's own numbers.
    EXPECT_EQ(unitLabelForInvoice(*store, "v1", multi), s("واحد 5،7 — N"));
    EXPECT_EQ(unitLabelForInvoice(*store, "v1", single), s("واحد 9 — S"));
    EXPECT_EQ(unitLabelForInvoice(*store, "none", multi), s("واحد 5، 6، 7 — N"));

    // One more including item without named apartments: the whole record.
    InvoiceItem whole = fx::item("i3", "v2", {"m"});
    InvoiceItem hashes = fx::item("i4", "v2", {"m"});
    hashes.unitSubsets = {{"m", {"#"}}};
    InvoiceItem c2 = covers75;
    c2.id = "i7";
    c2.invoiceId = "v2";
    withItems("v2", {c2, whole});
    EXPECT_EQ(unitLabelForInvoice(*store, "v2", multi), s("واحد 5، 6، 7 — N"));
    InvoiceItem c1 = covers75;
    c1.id = "i5";
    c1.invoiceId = "v3";
    hashes.invoiceId = "v3";
    withItems("v3", {c1, hashes});
    EXPECT_EQ(unitLabelForInvoice(*store, "v3", multi), s("واحد 5، 6، 7 — N"));

    // Named apartments that are not among the unit numbers: in the order first met.
    InvoiceItem strange = fx::item("i6", "v4", {"m"});
    // The repeated "b" is named once.
    strange.unitSubsets = {{"m", {"b", "a", "b"}}};
    withItems("v4", {strange});
    EXPECT_EQ(unitLabelForInvoice(*store, "v4", multi), s("واحد b،a — N"));
}
