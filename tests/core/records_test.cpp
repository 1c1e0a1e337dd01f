/*
 * Pins how records turn into column maps, JSON texts and SQLite rows, and how they are read back.
 * Most tests build a record or a raw map, pass it through toMap, fromMap or fromRow, and compare
 * the result with the record or with fixed values. Malformed input is expected to give defaults
 * instead of errors, with rules that differ by column. The JSON writer tests compare the QString
 * and UTF-8 writers with each other and with Qt's own parser, since the columns holding lists and
 * maps are stored as JSON text.
 */
#include "core/json_writer.h"
#include "core/records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ravelto;

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Sets every field, and the ones with a preset value to something else, so a column lost on the
// way shows up as a difference. Each call builds a new item, which lets tests use it as the
// untouched reference after changing a copy.
InvoiceItem fullItem()
{
    InvoiceItem it;
    it.id = "i1";
    it.invoiceId = "v1";
    it.category = "water";
    // The quotes and the line break have to be escaped once the item is nested in a template's
    // JSON.
    it.title = s("قبض \"آب\"\n");
    it.amount = 1234567;
    it.splitMethod = SplitMethod::custom;
    it.payerUnitId = "u2";
    it.description = "d";
    it.includedUnitIds = {"u1", "u2"};
    // Given out of key order: the texts keep the order given.
    it.unitSubsets = {{"u2", {}}, {"u1", {"5", "#"}}};
    // A negative weight is kept as it is, not clamped to zero.
    it.customWeights = {{"u2", -2}, {"u1", 3}};
    it.responsible = ItemResponsible::owner;
    return it;
}

} // namespace

TEST(Records, RoundTripThroughColumnMap)
{
    // These records are filled by position, so a member added or moved in a struct shifts the
    // values here. Neighbouring numbers differ, for example 11 and 12, so that two swapped columns
    // would not compare equal.
    Building b{"b1", s("برج"), "addr", "note", 500000, 11, 12};
    Unit u;
    u.id = "u1";
    u.buildingId = "b1";
    u.name = s("علی");
    u.phone = "0912";
    u.cardNumber = "6037";
    u.residents = 4;
    u.unitNumber = s("12، 13");
    u.floor = "3";
    u.unitCount = 2;
    // A missing isOwner column reads as true, so only false shows that the stored value was really
    // read. The same holds for the invoice's active flag below.
    u.isOwner = false;
    u.isManager = true;
    u.note = "n";
    u.area = 85.0; // whole, must stay a real
    u.monthlyCharge = 7;
    u.ownerName = "o";
    u.ownerPhone = "0935";
    u.createdAt = 1;
    u.updatedAt = 2;
    UnitHistoryEntry h{"h1", "u1", "n", "p", false, 10, 20, "x", 1, 2};
    Invoice v{"v1", "b1", "t", 99, InvoiceStatus::settled, false, 5, "n", 1, 2};
    ItemShare sh{"s1", "v1", "i1", "u1", 42};
    UnitPayment p{"p1", "v1", "u1", true, 77, 300, {{100, 5}, {200, 6}}, true, 9};
    // The counterpart of p: no payment date and an empty history must come back as absent and
    // empty, not as a date of 0.
    UnitPayment pNone{"p2", "v1", "u1", false, std::nullopt, 0, {}, false, 0};
    Attachment a{"a1", "v1", "/x/y.jpg", "n", 1, 2};
    LedgerEntry l{"l1", "b1", "u1", LedgerType::credit, 5, "t", "d", 3, "v1", true, 1, 2};
    LedgerEntry lNone{"l2", "b1", "u1", LedgerType::debit, 5, "t", "d", 3, std::nullopt, false, 1, 2};
    FundEntry f{"f1", "b1", FundEntryType::withdraw, 9, "t", 4, 1, 2};
    BillIdEntry bill{"x1", "b1", "t", "gas", "123", "456", "n", 1, 2};
    ServiceContact c{"c1", "n", "j", "p", "x", 1, 2};
    BankCard card{"k1", "h", "b", "6037", true, 1, 2};
    // 0xFF00FF00 is 4278255360, more than a signed 32-bit integer holds, so the color has to
    // travel as a 64-bit value.
    CustomCategory cat{"cat_1", "l", "pool", 0xFF00FF00, 1, 2};
    InvoiceItem plain;
    plain.id = "i2";
    plain.invoiceId = "v1";
    // One item with every field filled and one that is nearly all defaults, so both shapes pass
    // through the nested JSON.
    InvoiceTemplate tpl{"t1", "b1", "tt", {fullItem(), plain}, 1, 2};

    EXPECT_EQ(Building::fromMap(b.toMap()), b);
    EXPECT_EQ(Unit::fromMap(u.toMap()), u);
    EXPECT_EQ(UnitHistoryEntry::fromMap(h.toMap()), h);
    EXPECT_EQ(Invoice::fromMap(v.toMap()), v);
    EXPECT_EQ(InvoiceItem::fromMap(fullItem().toMap()), fullItem());
    EXPECT_EQ(InvoiceItem::fromMap(plain.toMap()), plain);
    EXPECT_EQ(ItemShare::fromMap(sh.toMap()), sh);
    EXPECT_EQ(UnitPayment::fromMap(p.toMap()), p);
    EXPECT_EQ(UnitPayment::fromMap(pNone.toMap()), pNone);
    EXPECT_EQ(Attachment::fromMap(a.toMap()), a);
    EXPECT_EQ(LedgerEntry::fromMap(l.toMap()), l);
    EXPECT_EQ(LedgerEntry::fromMap(lNone.toMap()), lNone);
    EXPECT_EQ(FundEntry::fromMap(f.toMap()), f);
    EXPECT_EQ(BillIdEntry::fromMap(bill.toMap()), bill);
    EXPECT_EQ(ServiceContact::fromMap(c.toMap()), c);
    EXPECT_EQ(BankCard::fromMap(card.toMap()), card);
    EXPECT_EQ(CustomCategory::fromMap(cat.toMap()), cat);
    EXPECT_EQ(InvoiceTemplate::fromMap(tpl.toMap()), tpl);

    // Value kinds of the column map: flags 1/0, area a real, none for absent optionals.
    const QVariantMap um = u.toMap();
    EXPECT_EQ(um["isOwner"], QVariant(qint64(0)));
    EXPECT_EQ(um["isManager"], QVariant(qint64(1)));
    // 85.0 could also be stored as an integer; the type is checked because comparing the values
    // alone would not notice that.
    EXPECT_EQ(um["area"].typeId(), QMetaType::Double);
    EXPECT_FALSE(pNone.toMap()["paidAt"].isValid());
    EXPECT_FALSE(lNone.toMap()["invoiceId"].isValid());
    EXPECT_FALSE(plain.toMap()["payerUnitId"].isValid());
    EXPECT_EQ(v.toMap()["status"], QVariant(QString("settled")));
    // The map holds one entry for each column, no more and no fewer.
    EXPECT_EQ(u.toMap().keys().size(), Unit::columns().size());
}

TEST(Records, ColumnsInTableOrder)
{
    // The order matters beyond looks: JsonWriter::columnMap takes this list to order the members
    // it writes, and values bound by position rely on it too. A column added to a record has to be
    // added here at the same place.
    EXPECT_EQ(
        Unit::columns().join(','),
        "id,buildingId,name,phone,cardNumber,residents,unitNumber,floor,unitCount,isOwner,isManager,note,"
        "area,monthlyCharge,ownerName,ownerPhone,createdAt,updatedAt");
    EXPECT_EQ(UnitPayment::columns().join(','),
              "id,invoiceId,unitId,paid,paidAt,paidAmount,history,creditSettled,updatedAt");
    EXPECT_EQ(QString(InvoiceTemplate::kTable), "invoice_templates");
}

TEST(Records, JsonColumnsWrittenCompactInOrder)
{
    // A QVariantMap sorts its own keys, but the maps inside these columns are already text, so
    // "u2" stays before "u1" as it was given.
    const QVariantMap m = fullItem().toMap();
    EXPECT_EQ(m["includedUnitIds"].toString(), R"(["u1","u2"])");
    EXPECT_EQ(m["unitSubsets"].toString(), R"({"u2":[],"u1":["5","#"]})");
    EXPECT_EQ(m["customWeights"].toString(), R"({"u2":-2,"u1":3})");

    // An installment is given here as amount, then time, and is written with the keys "a" and "t":
    // {100, 5} becomes {"a":100,"t":5}.
    UnitPayment p{"p1", "v1", "u1", false, std::nullopt, 0, {{100, 5}, {-3, 6}}, false, 0};
    EXPECT_EQ(p.toMap()["history"].toString(), R"([{"a":100,"t":5},{"a":-3,"t":6}])");

    InvoiceItem empty;
    EXPECT_EQ(empty.toMap()["includedUnitIds"].toString(), "[]");
    EXPECT_EQ(empty.toMap()["unitSubsets"].toString(), "{}");

    // Template items: the items' column maps in column order, with their JSON
    // members as strings holding JSON, exactly as in table invoice_items.
    InvoiceItem it;
    it.id = "i";
    it.invoiceId = "";
    it.includedUnitIds = {"u1"};
    InvoiceTemplate t{"t", "b", "x", {it}, 0, 0};
    // The list ["u1"] is first written as text and then quoted as a string, which gives
    // "[\"u1\"]". An absent payer is written as null instead of being left out, so every item has
    // the same members.
    EXPECT_EQ(t.toMap()["items"].toString(),
              R"([{"id":"i","invoiceId":"","category":"other","title":"","amount":0,"splitMethod":"perUnit",)"
              R"("payerUnitId":null,"description":"","includedUnitIds":"[\"u1\"]","unitSubsets":"{}",)"
              R"("customWeights":"{}","responsible":"resident"}])");
}

TEST(Records, MissingColumnsReadAsDefaults)
{
    // Several defaults are not zero: a unit without these columns is owner-occupied, has one
    // resident and counts as one apartment.
    const Unit u = Unit::fromMap({{"id", "u"}, {"buildingId", "b"}});
    EXPECT_TRUE(u.isOwner);
    EXPECT_EQ(u.residents, 1);
    EXPECT_EQ(u.unitCount, 1);
    EXPECT_FALSE(u.isManager);
    EXPECT_EQ(u.area, 0.0);

    const Invoice v = Invoice::fromMap({{"id", "v"}});
    EXPECT_TRUE(v.active);
    EXPECT_EQ(v.status, InvoiceStatus::open);
    EXPECT_EQ(v.buildingId, "");

    const InvoiceItem it = InvoiceItem::fromMap({});
    EXPECT_EQ(it.category, "other");
    EXPECT_EQ(it.splitMethod, SplitMethod::perUnit);
    EXPECT_EQ(it.responsible, ItemResponsible::resident);
    EXPECT_FALSE(it.payerUnitId.has_value());
    EXPECT_TRUE(it.includedUnitIds.isEmpty());

    const CustomCategory c = CustomCategory::fromMap({{"id", "c"}});
    // 4293675161 is 0xFFEC4899, which also lies above the signed 32-bit range.
    EXPECT_EQ(c.color, qint64(4293675161));
    EXPECT_EQ(c.icon, "receipt");
    EXPECT_EQ(BillIdEntry::fromMap({}).category, "other");

    // A key that is present but holds no value reads like a missing key.
    const UnitPayment p = UnitPayment::fromMap({{"paidAt", QVariant()}});
    EXPECT_FALSE(p.paidAt.has_value());
    EXPECT_TRUE(p.history.isEmpty());
}

TEST(Records, WrongKindsReadAsDefaults)
{
    // Each row gives one raw map and a test on the unit read from it; the text names the row that
    // failed.
    struct Case {
        const char *what;
        QVariantMap map;
        std::function<bool(const Unit &)> check;
    };
    // Flags take integers only: 1 is true and any other integer here is false, while text, bool or
    // none keeps the default. Integer fields accept a whole real, so 3.0 gives 3, but 3.5 falls
    // back to the default of 1 instead of being rounded. An integer is fine for a real field, but
    // NaN and infinity are not. 1 shifted left by 63 is one more than a qint64 can hold, so the
    // charge becomes 0 and does not wrap to a negative number.
    const QList<Case> cases = {
        {"isOwner 2 is not owner-occupied", {{"isOwner", 2}}, [](const Unit &u) { return !u.isOwner; }},
        {"isOwner 0", {{"isOwner", 0}}, [](const Unit &u) { return !u.isOwner; }},
        {"isOwner 1", {{"isOwner", qint64(1)}}, [](const Unit &u) { return u.isOwner; }},
        {"isOwner none keeps the default",
         {{"isOwner", QVariant()}},
         [](const Unit &u) { return u.isOwner; }},
        {"isOwner as text keeps the default", {{"isOwner", "0"}}, [](const Unit &u) { return u.isOwner; }},
        {"isOwner as bool keeps the default", {{"isOwner", false}}, [](const Unit &u) { return u.isOwner; }},
        {"isManager -1 is false", {{"isManager", -1}}, [](const Unit &u) { return !u.isManager; }},
        {"residents as text", {{"residents", "4"}}, [](const Unit &u) { return u.residents == 1; }},
        {"residents as whole real", {{"residents", 3.0}}, [](const Unit &u) { return u.residents == 3; }},
        {"residents as fraction", {{"residents", 3.5}}, [](const Unit &u) { return u.residents == 1; }},
        {"area as integer", {{"area", 70}}, [](const Unit &u) { return u.area == 70.0; }},
        {"area as text", {{"area", "70"}}, [](const Unit &u) { return u.area == 0.0; }},
        {"area NaN", {{"area", std::nan("")}}, [](const Unit &u) { return u.area == 0.0; }},
        {"area infinite", {{"area", -HUGE_VAL}}, [](const Unit &u) { return u.area == 0.0; }},
        {"name as integer", {{"name", 5}}, [](const Unit &u) { return u.name.isEmpty(); }},
        {"id as integer", {{"id", 5}}, [](const Unit &u) { return u.id.isEmpty(); }},
        {"huge unsigned",
         {{"monthlyCharge", quint64(1) << 63}},
         [](const Unit &u) { return u.monthlyCharge == 0; }},
        {"extra keys ignored", {{"zzz", 1}, {"name", "n"}}, [](const Unit &u) { return u.name == "n"; }},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(c.check(Unit::fromMap(c.map))) << c.what;
}

TEST(Records, EnumerationsReadByExactName)
{
    struct Case {
        QVariant text;
        SplitMethod expected;
    };
    // Names match by exact case, so "PerResidents" falls back to perUnit just as an unknown word
    // does. The integer 2 is not taken as a position in the enumeration.
    const QList<Case> splits = {
        {"perUnit", SplitMethod::perUnit},
        {"", SplitMethod::perUnit},
        {"PerResidents", SplitMethod::perUnit},
        {"weird", SplitMethod::perUnit},
        {QVariant(), SplitMethod::perUnit},
        {2, SplitMethod::perUnit},
        {"perResidents", SplitMethod::perResidents},
        {"perArea", SplitMethod::perArea},
        {"custom", SplitMethod::custom},
    };
    for (const Case &c : splits)
        EXPECT_EQ(InvoiceItem::fromMap({{"splitMethod", c.text}}).splitMethod, c.expected)
            << c.text.toString().toStdString();

    // The other enumerations follow the same rule. Each one is read once with its non-default name
    // and once with that name in the wrong case, which has to give the default.
    EXPECT_EQ(Invoice::fromMap({{"status", QVariant()}}).status, InvoiceStatus::open);
    EXPECT_EQ(Invoice::fromMap({{"status", "Settled"}}).status, InvoiceStatus::open);
    EXPECT_EQ(Invoice::fromMap({{"status", "settled"}}).status, InvoiceStatus::settled);
    EXPECT_EQ(FundEntry::fromMap({{"type", "withdraw"}}).type, FundEntryType::withdraw);
    EXPECT_EQ(FundEntry::fromMap({{"type", "Withdraw"}}).type, FundEntryType::deposit);
    EXPECT_EQ(LedgerEntry::fromMap({{"type", "credit"}}).type, LedgerType::credit);
    EXPECT_EQ(LedgerEntry::fromMap({{"type", "CREDIT"}}).type, LedgerType::debit);
    EXPECT_EQ(InvoiceItem::fromMap({{"responsible", "owner"}}).responsible, ItemResponsible::owner);
    EXPECT_EQ(InvoiceItem::fromMap({{"responsible", "Owner"}}).responsible, ItemResponsible::resident);

    // Writing a name and reading it back must give the same value. The list is kept by hand, so a
    // new split method has to be added to it.
    for (SplitMethod m :
         {SplitMethod::perUnit, SplitMethod::perResidents, SplitMethod::perArea, SplitMethod::custom})
        EXPECT_EQ(splitMethodFromName(enumName(m)), m);
}

// How much a bad entry costs depends on the column. Weights and subsets lose only that entry,
// while one wrong entry in includedUnitIds empties the whole list. A column that is not JSON, or
// not of the expected JSON kind, reads as empty in all three.
TEST(Records, JsonColumnsReadTolerantly)
{
    struct Case {
        const char *what;
        QVariantMap map;
        std::function<bool(const InvoiceItem &)> check;
    };
    using W = OrderedMap<qint64>;
    using S = OrderedMap<QStringList>;
    const QList<Case> cases = {
        {"weights: reals truncate, texts skipped",
         {{"customWeights", R"({"u1":3.9,"u2":"5","u3":-2})"}},
         [](const InvoiceItem &i) {
             // 3.9 becomes 3, and "5" is skipped although its text is a number.
             return i.customWeights == W{{"u1", 3}, {"u3", -2}};
         }},
        {"weights: negative real truncates toward zero",
         {{"customWeights", R"({"u1":-2.9})"}},
         [](const InvoiceItem &i) {
             // Rounding down would give -3 here.
             return i.customWeights == W{{"u1", -2}};
         }},
        {"weights: large integer kept exactly",
         {{"customWeights", R"({"u1":9007199254740993})"}},
         [](const InvoiceItem &i) {
             // This is 2 to the power 53 plus 1, which a double cannot hold; a reader going
             // through doubles would return 9007199254740992.
             return i.customWeights == W{{"u1", 9007199254740993LL}};
         }},
        {"weights: the order of the text kept, a repeated key where it first stands",
         {{"customWeights", R"({ "u9" : 1, "u10":2,"u\u0031": 3, "u9": 4 })"}},
         [](const InvoiceItem &i) {
             return i.customWeights == W{{"u9", 4}, {"u10", 2}, {"u1", 3}};
         }},
        {"subsets: the order of the text kept past nested texts with brackets",
         {{"unitSubsets", R"({"u3":["1]",",{"],"u1":["#"],"u2":[]})"}},
         [](const InvoiceItem &i) {
             // The brackets, comma and brace inside the strings are plain text; a scan for the key
             // order that counted them would lose its place before reaching "u1".
             return i.unitSubsets == S{{"u3", {"1]", ",{"}}, {"u1", {"#"}}, {"u2", {}}};
         }},
        {"weights: array",
         {{"customWeights", "[1,2]"}},
         [](const InvoiceItem &i) { return i.customWeights.isEmpty(); }},
        {"weights: not JSON",
         {{"customWeights", "{oops"}},
         [](const InvoiceItem &i) { return i.customWeights.isEmpty(); }},
        {"weights: not a text",
         {{"customWeights", 5}},
         [](const InvoiceItem &i) { return i.customWeights.isEmpty(); }},
        {"subsets: numbers become text, non-arrays skipped",
         {{"unitSubsets", R"({"u1":[1,"2"],"u2":"3"})"}},
         [](const InvoiceItem &i) {
             // The number 1 turns into the text "1", but the lone text "3" is dropped along with
             // its key instead of becoming a list of one.
             return i.unitSubsets == S{{"u1", {"1", "2"}}};
         }},
        {"subsets: empty text",
         {{"unitSubsets", ""}},
         [](const InvoiceItem &i) { return i.unitSubsets.isEmpty(); }},
        {"subsets: JSON null",
         {{"unitSubsets", "null"}},
         [](const InvoiceItem &i) { return i.unitSubsets.isEmpty(); }},
        {"ids: none reads empty",
         {{"includedUnitIds", QVariant()}},
         [](const InvoiceItem &i) { return i.includedUnitIds.isEmpty(); }},
        {"ids: empty text reads empty",
         {{"includedUnitIds", ""}},
         [](const InvoiceItem &i) { return i.includedUnitIds.isEmpty(); }},
        {"ids: array of texts in order",
         {{"includedUnitIds", R"(["b","a"])"}},
         [](const InvoiceItem &i) {
             // Ids keep the order of the array and are not sorted.
             return i.includedUnitIds == QStringList{"b", "a"};
         }},
        {"ids: mixed array reads empty",
         {{"includedUnitIds", R"(["a",1])"}},
         [](const InvoiceItem &i) { return i.includedUnitIds.isEmpty(); }},
        {"ids: object reads empty",
         {{"includedUnitIds", R"({"a":1})"}},
         [](const InvoiceItem &i) { return i.includedUnitIds.isEmpty(); }},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(c.check(InvoiceItem::fromMap(c.map))) << c.what;
}

TEST(Records, PaymentHistoryReadTolerantly)
{
    struct Case {
        QVariant history;
        QList<PaymentInstallment> expected;
    };
    // In the first row only the first entry survives: the second has its amount as text, the third
    // is not an object and the fourth has no amount. In the second row both reals truncate, so 7.8
    // and 2.5 give time 7 and amount 2, whichever key comes first. Anything but a JSON array gives
    // an empty history.
    const QList<Case> cases = {
        {R"([{"a":100,"t":5},{"a":"100","t":5},5,{"t":9}])", {{100, 5}}},
        {R"([{"t":7.8,"a":2.5}])", {{2, 7}}},
        {"", {}},
        {"null", {}},
        {"{}", {}},
        {"not json", {}},
        {QVariant(), {}},
        {42, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UnitPayment::fromMap({{"history", c.history}}).history, c.expected)
            << c.history.toString().toStdString();
}

TEST(Records, TemplateItemsStopAtFirstBadItem)
{
    InvoiceItem a;
    a.id = "a";
    a.invoiceId = "";
    InvoiceItem c;
    c.id = "c";
    c.invoiceId = "";
    // Writes an item the way a template stores it: its column map in column order, with the list
    // and map columns as strings.
    auto itemJson = [](const InvoiceItem &i) {
        JsonWriter w;
        w.columnMap(InvoiceItem::columns(), i.toMap());
        return w.text();
    };
    // Leaving out the id makes an item that cannot be read, while the text as a whole stays valid
    // JSON.
    QVariantMap missingId = a.toMap();
    missingId.remove("id");
    JsonWriter w;
    w.columnMap(InvoiceItem::columns(), missingId);
    const QString noId = w.text();

    QVariantMap arrayIds = a.toMap();
    // A real list here is written as a JSON array, whereas the reader expects a string that holds
    // JSON.
    arrayIds["includedUnitIds"] = QVariantList{"u1"};
    JsonWriter w2;
    w2.columnMap(InvoiceItem::columns(), arrayIds);
    const QString badIds = w2.text();

    struct Case {
        const char *what;
        QString items;
        QStringList ids;
    };
    // The two kinds of bad entry differ. An entry that is not an object is passed over and reading
    // goes on, so "a" and "c" both arrive. An object that cannot be read as an item ends the walk,
    // so "a" is kept and "c" is lost although it is well formed.
    const QList<Case> cases = {
        {"second of three lacks its id", "[" + itemJson(a) + "," + noId + "," + itemJson(c) + "]", {"a"}},
        {"non-objects are skipped", "[1,\"x\"," + itemJson(a) + ",null," + itemJson(c) + "]", {"a", "c"}},
        {"includedUnitIds as an array ends the walk",
         "[" + itemJson(a) + "," + badIds + "," + itemJson(c) + "]",
         {"a"}},
        {"not JSON", "[{", {}},
        {"an object, not an array", itemJson(a), {}},
    };
    for (const Case &k : cases) {
        // A bad items column does not stop the template itself from being read; it only has fewer
        // items, or none.
        const InvoiceTemplate t = InvoiceTemplate::fromMap({{"id", "t"}, {"items", k.items}});
        QStringList ids;
        for (const InvoiceItem &i : t.items)
            ids << i.id;
        EXPECT_EQ(ids, k.ids) << k.what;
    }
}

TEST(Records, CopyInvoiceItemIsIndependent)
{
    const InvoiceItem original = fullItem();
    // Without further arguments the copy keeps both the id and the invoice id.
    InvoiceItem same = copyInvoiceItem(original);
    EXPECT_EQ(same, original);

    // An empty invoice id is a given value, not a missing one: it replaces "v1" instead of keeping
    // it.
    InvoiceItem copy = copyInvoiceItem(original, QString("new"), QString(""));
    EXPECT_EQ(copy.id, "new");
    EXPECT_EQ(copy.invoiceId, "");
    EXPECT_EQ(copy.title, original.title);
    // Changes a list, a list inside a map and a plain map value, since each of them could still be
    // shared with the original.
    copy.includedUnitIds.append("u9");
    copy.unitSubsets["u1"].append("7");
    copy.customWeights["u1"] = 100;
    // Compared with a newly built item, because the copy no longer holds the old values.
    EXPECT_EQ(original, fullItem());
}

TEST(Records, UnitNumbersAndOwner)
{
    struct Case {
        const char *number;
        QStringList expected;
    };
    // Both the Persian and the Latin comma separate numbers; each piece is trimmed and empty ones
    // are dropped. "12، 13 ,,14" splits into "12", " 13 ", an empty piece and "14", which leaves
    // three numbers. Persian digits stay as typed and are not turned into Latin ones.
    const QList<Case> cases = {
        {"12، 13 ,,14", {"12", "13", "14"}}, {"", {}},       {" , ", {}},
        {"۱۲,۱۳", {s("۱۲"), s("۱۳")}},       {" 7 ", {"7"}},
    };
    for (const Case &c : cases) {
        Unit u;
        u.unitNumber = s(c.number);
        EXPECT_EQ(unitNumbers(u), c.expected) << c.number;
    }

    // A separate owner needs two things: the unit is not owner-occupied and an owner phone is set.
    // A phone alone does not count here, and neither does a name alone below.
    Unit owner;
    owner.isOwner = true;
    owner.ownerPhone = "0912";
    EXPECT_FALSE(hasSeparateOwner(owner));
    Unit tenant;
    tenant.isOwner = false;
    tenant.ownerName = "x";
    EXPECT_FALSE(hasSeparateOwner(tenant));
    tenant.ownerPhone = "0912";
    EXPECT_TRUE(hasSeparateOwner(tenant));
}

TEST(Records, InvoiceOrder)
{
    Invoice older{"a", "b", "", 100, InvoiceStatus::open, true, 0, "", 0, 0};
    Invoice newer{"b", "b", "", 200, InvoiceStatus::open, true, 0, "", 0, 0};
    // A nonzero seventh value takes the place of the date as the sort key. With its own date of 50
    // this invoice would come after both others; with 150 it stands between them.
    Invoice manual{"c", "b", "", 50, InvoiceStatus::open, true, 150, "", 0, 0};
    Invoice sameKey{"d", "b", "", 150, InvoiceStatus::open, true, 0, "", 0, 0};
    // A negative result puts the first argument first, so newer invoices lead the list.
    EXPECT_LT(invoiceOrder(newer, older), 0);
    EXPECT_GT(invoiceOrder(older, newer), 0);
    EXPECT_LT(invoiceOrder(manual, older), 0); // 150 against the date 100
    EXPECT_GT(invoiceOrder(manual, newer), 0); // 150 against the date 200
    // Equal keys compare as equal even though the ids differ, so the order of such invoices is
    // left to the sort that uses this function.
    EXPECT_EQ(invoiceOrder(manual, sameKey), 0);
}

TEST(Records, Categories)
{
    QStringList keys;
    for (const CategoryInfo &c : builtinCategories()) {
        keys << c.key;
        // Built-in categories carry no icon or color of their own; only custom ones bring them.
        EXPECT_TRUE(c.icon.isEmpty());
        EXPECT_FALSE(c.color.has_value());
    }
    // The order is checked along with the keys, with "other" at the end.
    EXPECT_EQ(keys.join(','), "water,electricity,gas,cleaning,repairs,elevator,charge,insurance,other");
    EXPECT_EQ(builtinCategories().last().label, s("متفرقه"));

    // Each call replaces the whole published list, which is shared by the process. The empty call
    // at the end removes these two again, so that tests running later do not see them.
    publishCustomCategories({CustomCategory{"cat_1", "A", "pool", 0xFF112233, 0, 0},
                             CustomCategory{"cat_2", "B", "receipt", kDefaultCategoryColor, 0, 0}});
    // The size has to hold before the list is indexed, so a mismatch ends the test here.
    ASSERT_EQ(customCategories().size(), 2);
    EXPECT_EQ(customCategories()[0], (CategoryInfo{"cat_1", "A", "pool", 0xFF112233}));
    EXPECT_EQ(customCategories()[1].key, "cat_2");
    publishCustomCategories({});
    EXPECT_TRUE(customCategories().isEmpty());
}

TEST(JsonWriter, KeepsOrderAndEscapes)
{
    JsonWriter w;
    // The writer places commas and colons itself; the caller only has to give a key before each
    // value in an object and to close what it opened.
    w.beginObject()
        .key(u"z")
        .value(qint64(1))
        .key(u"a")
        .beginArray()
        .value(true)
        .null()
        .value(2.5)
        .value(3.0)
        .endArray()
        .key(u"q\"")
        .value(s("خط\n\t\\\x01"))
        .key(u"e")
        .beginObject()
        .endObject()
        .endObject();
    // The keys stay in the order written, "z" before "a". 3.0 keeps its decimal part so that it
    // reads back as a real, and Persian letters are written as they are, while quotes, backslashes
    // and control characters are escaped.
    EXPECT_EQ(w.text(), s(R"({"z":1,"a":[true,null,2.5,3.0],"q\"":"خط\n\t\\\u0001","e":{}})"));
    // What we write, Qt's own reader reads back.
    QJsonParseError err;
    QJsonDocument::fromJson(w.toUtf8(), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError);

    JsonWriter v;
    // The smallest qint64 is written as a subtraction because 9223372036854775808 alone does not
    // fit the type, even with a minus in front.
    v.value(QVariant(QVariantList{QVariant(), qint64(-9223372036854775807LL - 1), QString("x"),
                                  QVariant(QStringList{"a"})}));
    EXPECT_EQ(v.text(), R"([null,-9223372036854775808,"x",["a"]])");
    // Half of a surrogate pair has no valid UTF-8 form, so it is written as an escape and survives
    // the conversion to bytes.
    EXPECT_EQ(jsonQuote(QString(QChar(0xD800))), R"("\ud800")");
}

// Written inside a string, the text is the plain text as a JSON string holds
// it: every escape the plain text has, escaped once more, in both writers, with
// and without an indent.
TEST(JsonWriter, InsideStringIsThePlainTextQuoted)
{
    // The parameter is generic so that the same calls drive both writers. The values mix quotes,
    // control characters, an emoji, U+FEFF and a lone surrogate, so nearly every kind of escape
    // has to be escaped a second time.
    const auto script = [](auto &w) {
        w.beginObject()
            .key(u"q\"\\")
            .value(s("خط\n\t\r\b\f\\\"\x01 «یاس» 😀"))
            .key(QLatin1StringView("plain"))
            .beginArray()
            .value(QString(QChar(0xFEFF)) + QChar(0xD800))
            .value(qint64(-3))
            .value(2.5)
            .null()
            .value(true)
            .endArray()
            .key(u"empty")
            .beginObject()
            .endObject()
            .endObject();
    };
    // With an indent the layout itself contains line breaks, and inside a string these must be
    // escaped as well.
    for (const int indent : {0, 2}) {
        JsonWriter plain(indent);
        script(plain);
        JsonWriter nested(indent, JsonNesting::insideString);
        script(nested);
        const QString quoted = jsonQuote(plain.text());
        // jsonQuote puts a quote at each end, and mid cuts both off. For the plain text [2.5] the
        // quoted text has 7 characters, and the 5 from position 1 are kept.
        EXPECT_EQ(nested.text(), quoted.mid(1, quoted.size() - 2)) << "indent " << indent;

        JsonUtf8Writer plainUtf8(indent);
        script(plainUtf8);
        JsonUtf8Writer member(indent, JsonNesting::insideString);
        // raw adds the text as it is, so the opening and closing pieces of the outer document are
        // written around a member that the nested writer has already escaped. Parsing that
        // document then has to give back the plain JSON as the member's value.
        member.raw("{\"data\":\"");
        script(member);
        member.raw("\"}");
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(member.bytes(), &err);
        EXPECT_EQ(err.error, QJsonParseError::NoError) << "indent " << indent;
        EXPECT_EQ(doc.object().value("data").toString(), QString::fromUtf8(plainUtf8.bytes()))
            << "indent " << indent;
        EXPECT_EQ(QString::fromUtf8(plainUtf8.bytes()), plain.text());
    }
}

// U+FEFF at the start of a text is what Qt's UTF-8 and JSON readers take for a
// byte-order mark and drop; as a character of an id or a name it must survive.
TEST(Records, TextsThatStartWithUFeffSurviveTheFileAndJson)
{
    const QString mark = QString(QChar(0xFEFF));
    EXPECT_EQ(jsonQuote(mark), R"("\ufeff")");
    // The text is wrapped in an array because a QJsonDocument holds an array or an object at the
    // top, not a bare string.
    EXPECT_EQ(QJsonDocument::fromJson(jsonQuote(QString(mark + "x")).toUtf8().prepend('[').append(']'))
                  .array()
                  .at(0)
                  .toString(),
              mark + "x");

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The columns have no declared type, so SQLite stores each value in the kind it was bound with
    // and converts nothing. They stand in the record's order because the insert below binds by
    // position.
    sqlite3_exec(
        db,
        "CREATE TABLE invoice_items (id, invoiceId, category, title, amount, splitMethod, payerUnitId,"
        " description, includedUnitIds, unitSubsets, customWeights, responsible)",
        nullptr, nullptr, nullptr);
    InvoiceItem item = fullItem();
    // An id made of the mark alone would become empty if it were dropped. The title has two of
    // them, so losing just the first one would show as well.
    item.id = mark;
    item.title = mark + mark + s("آب");
    item.includedUnitIds = {mark, mark + "u1"};
    item.unitSubsets = {{mark, {mark + "5"}}};
    item.customWeights = {{mark + "u1", 4}};
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO invoice_items VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    const QVariantList values = item.values();
    // Owns the bytes until the insert has run. SQLITE_STATIC tells SQLite not to copy them, so
    // each text must be in this list before its pointer is bound.
    QList<QByteArray> texts;
    for (int i = 0; i < values.size(); ++i) {
        if (values[i].typeId() == QMetaType::LongLong) {
            // Parameters are counted from 1, list entries from 0. A null value is not bound at
            // all, and SQLite stores an unbound parameter as NULL.
            sqlite3_bind_int64(ins, i + 1, values[i].toLongLong());
        } else if (!values[i].isNull()) {
            texts.append(values[i].toString().toUtf8());
            sqlite3_bind_text(ins, i + 1, texts.back().constData(), int(texts.back().size()), SQLITE_STATIC);
        }
    }
    ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
    sqlite3_finalize(ins);

    // Reads the row once without a pool and once with one, since sharing texts must not change a
    // value. Deleting the null pointer in the first round does nothing.
    for (StringPool *pool : {static_cast<StringPool *>(nullptr), new StringPool}) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM invoice_items", -1, &st, nullptr);
        // The row refers to this list by a plain pointer, so the list has to live for as long as
        // rows are read from the statement.
        const QList<int> pos = columnPositions(st, InvoiceItem::columns());
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(InvoiceItem::fromRow(SqlRow{st, pos.constData(), pool}), item);
        sqlite3_finalize(st);
        delete pool;
    }
    // The column maps (and so the documents made of them) carry it too.
    EXPECT_EQ(InvoiceItem::fromMap(item.toMap()), item);
    sqlite3_close(db);
}

// The indented form, and the UTF-8 writer giving the very bytes of the QString one.
TEST(JsonWriter, IndentedAndUtf8FormsAgree)
{
    // A pair (an emoji), a lone high and a lone low surrogate, Persian, a control character.
    const QString tricky =
        QString::fromUtf8("a😀") + QChar(0xD83D) + QStringLiteral("x") + QChar(0xDE00) + s("ب\x1f");
    // Includes an empty object and an empty array next to a filled one: empty ones are written as
    // {} and [] on one line, while the filled list puts each entry on its own line.
    const auto fill = [&](auto &w) {
        w.beginObject()
            .key(u"t")
            .value(tricky)
            .key(u"list")
            .beginArray()
            .value(qint64(1))
            .beginObject()
            .endObject()
            .beginArray()
            .endArray()
            .endArray()
            .key(QLatin1StringView("n"))
            .value(85.5)
            .endObject();
    };
    JsonWriter text(2);
    fill(text);
    JsonUtf8Writer bytes(2);
    fill(bytes);
    // The emoji is a full pair and stays as it is. The two lone halves are kept apart by an "x",
    // so they cannot join into a character and are each escaped.
    EXPECT_EQ(text.text(),
              s("{\n  \"t\": \"a😀\\ud83dx\\ude00ب\\u001f\",\n  \"list\": [\n    1,\n    {},\n    []\n"
                "  ],\n  \"n\": 85.5\n}"));
    EXPECT_EQ(bytes.bytes(), text.toUtf8());
}

// The loader reads rows straight from a statement (sharing repeated texts
// through a pool, with quick paths for the JSON we write); every value must
// read exactly as the same column map does.
TEST(Records, StatementRowsReadLikeColumnMaps)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_exec(
        db,
        "CREATE TABLE invoice_items (id, invoiceId, category, title, amount, splitMethod, payerUnitId,"
        " description, includedUnitIds, unitSubsets, customWeights, responsible);"
        "CREATE TABLE unit_payments (id, invoiceId, unitId, paid, paidAt, paidAmount, history,"
        " creditSettled, updatedAt)",
        nullptr, nullptr, nullptr);
    // The lists range from the compact form to ones a quick path must not misread: an escaped
    // quote, spaces around the ids, Persian ids, a mixed array, an unclosed bracket and extra text
    // after the end. The repeated first text lets the pool meet the same content twice.
    const QStringList idLists = {
        R"(["u1","u2"])",
        R"(["u1","u2"])", // the same text twice
        R"(["u1","u3"])",
        R"(["a\"b","c"])",
        R"([ "u1" , "u2" ])",
        R"(["یک","دو"])",
        "[]",
        "",
        R"(["u1",2])",
        "[",
        R"(["u1"]x)",
    };
    // These vary the compact form in the same way: keys swapped, a real amount, an integer too
    // large for a double to hold exactly, added spaces and a trailing comma.
    const QStringList histories = {
        R"([{"a":1,"t":2},{"a":-3,"t":4}])",
        R"([{"t":2,"a":1}])",
        R"([{"a":1.9,"t":2}])",
        R"([{"a":1234567890123456789,"t":5}])",
        R"([ {"a":1,"t":2} ])",
        R"([{"a":1,"t":2},])",
        "[]",
        "x",
    };
    // Bind the texts instead of quoting them into SQL.
    sqlite3_stmt *ins = nullptr;
    // Only the column under test is a parameter; the rest is the same in each row, so any
    // difference comes from that text.
    sqlite3_prepare_v2(
        db,
        "INSERT INTO invoice_items VALUES ('i', 'v', 'water', 't', 5, 'custom', NULL, '', ?, '{}', "
        "'{\"u1\":3}', 'owner')",
        -1, &ins, nullptr);
    for (const QString &text : idLists) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy. The binding outlasts the reset, while
        // utf8 ends with each round of the loop.
        sqlite3_bind_text(ins, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        // A statement that has been stepped must be reset before it can be bound again.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_prepare_v2(db, "INSERT INTO unit_payments VALUES ('p', 'v', 'u', 1, 7, 10, ?, 0, 3)", -1, &ins,
                       nullptr);
    for (const QString &text : histories) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(ins, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);

    StringPool pool;
    // Reads all rows of a query with the given reader. All rows share one pool, so texts seen in
    // earlier rows can be reused in later ones.
    auto readAll = [&](const char *sql, const QStringList &columns, auto fromRow) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        const QList<int> pos = columnPositions(st, columns);
        // The call inside decltype is never run; it only names the type the reader returns.
        QList<decltype(fromRow(SqlRow{}))> out;
        while (sqlite3_step(st) == SQLITE_ROW)
            out.append(fromRow(SqlRow{st, pos.constData(), &pool}));
        sqlite3_finalize(st);
        return out;
    };
    const auto items = readAll("SELECT * FROM invoice_items", InvoiceItem::columns(),
                               [](const SqlRow &r) { return InvoiceItem::fromRow(r); });
    // One row for each text, malformed ones included: a column that cannot be read does not cost
    // the row. The loop below also needs this to pair rows and texts by index.
    ASSERT_EQ(items.size(), idLists.size());
    for (qsizetype i = 0; i < idLists.size(); ++i) {
        // Turns the record read from the row back into a map and puts the original text into the
        // tested column. Reading that map takes the other path, so the two records can differ only
        // in how that text was understood.
        QVariantMap m = items[i].toMap();
        m["includedUnitIds"] = idLists[i];
        EXPECT_EQ(items[i], InvoiceItem::fromMap(m)) << idLists[i].toStdString();
    }
    // Both paths could agree on a wrong result, so some rows are also checked against fixed
    // values. Row 3 has the escaped quote, row 4 the extra spaces and row 8 the number among the
    // ids, which empties the list.
    EXPECT_EQ(items[0].includedUnitIds, (QStringList{"u1", "u2"}));
    EXPECT_EQ(items[3].includedUnitIds, (QStringList{"a\"b", "c"}));
    EXPECT_EQ(items[4].includedUnitIds, (QStringList{"u1", "u2"}));
    EXPECT_TRUE(items[8].includedUnitIds.isEmpty());

    // Repeats the comparison for the payments, with the same pool still in use.
    const auto payments = readAll("SELECT * FROM unit_payments", UnitPayment::columns(),
                                  [](const SqlRow &r) { return UnitPayment::fromRow(r); });
    ASSERT_EQ(payments.size(), histories.size());
    for (qsizetype i = 0; i < histories.size(); ++i) {
        QVariantMap m = payments[i].toMap();
        m["history"] = histories[i];
        EXPECT_EQ(payments[i], UnitPayment::fromMap(m)) << histories[i].toStdString();
    }
    // Row 2 truncates 1.9 to 1, and row 3 has to keep all 19 digits, which a double would round.
    EXPECT_EQ(payments[0].history, (QList<PaymentInstallment>{{1, 2}, {-3, 4}}));
    EXPECT_EQ(payments[2].history, (QList<PaymentInstallment>{{1, 2}}));
    EXPECT_EQ(payments[3].history, (QList<PaymentInstallment>{{1234567890123456789LL, 5}}));
    EXPECT_EQ(payments[4].history.size(), 1);
    EXPECT_TRUE(payments[5].history.isEmpty()); // a trailing comma is not JSON
    EXPECT_EQ(payments[0].paidAt, 7);
    sqlite3_close(db);
}
