// mergeBackupDocument against documents made to reach past their own rows:
// another attachment's photo, another invoice's items, values no record of ours
// holds, and tables that are no lists.

#include "exchange_fixture.h"

#include <QFileInfo>
#include <limits>
#include <string_view>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

// Merges documents that overreach and checks that the damage stops at the offending row. A test
// seeds local rows with raw SQL or starts empty, calls loadAll so that the store knows the
// database's state, merges a hand-made document, and then compares the counters of MergeResult
// with the tables, the store and the files on disk. The counters read in the order added, updated,
// deleted, unchanged, skipped. Invoice items and shares travel with their invoice: they are not
// counted when taken, but they are when skipped. The last part runs integer columns through
// numbers that must be refused or stored exactly.
constexpr char kPhotoA[] = "0a0a0a0a-0000-4000-8000-00000000000a";
constexpr char kPhotoX[] = "0a0a0a0a-0000-4000-8000-00000000000b";

} // namespace

// Two attachments end up with the same path, and then one of them is deleted. Deleting by the
// stored path would remove the other one's photo, so the file has to be found by the id of the
// deleted row.
TEST_F(ExchangeTest, TombstoneOfAnAttachmentTakesOnlyTheFileNamedAfterIt)
{
    store->loadAll();
    const QDir folder(attachmentsDir());
    const QString photoA = folder.filePath(QString(kPhotoA) + ".jpg");
    const QString ownX = folder.filePath(QString(kPhotoX) + ".png");
    fx::touch(photoA);
    fx::touch(ownX);
    // Only A gets a row. The file named after X lies in the folder without one until the merge
    // below brings it.
    sql("INSERT INTO attachments (id, invoiceId, path, updatedAt) VALUES (?, 'i1', ?, 1)",
        {QString(kPhotoA), photoA});
    store->loadAll();

    // X arrives with a path whose file name is A's: the lookup points it at A's photo.
    const QByteArray x = QByteArray(R"([{"id":")") + kPhotoX + R"(","invoiceId":"i1","path":"/phone/)" +
                         kPhotoA + R"(.jpg","updatedAt":2}])";
    ASSERT_EQ(merge(document({{"attachments", x.constData()}})).added, 1);
    // Confirms that the trap is set: the path from the document was resolved to A's file, not to
    // X's own .png. Without this, the checks after the deletion would prove nothing.
    ASSERT_EQ(store->attachmentIncludingPending(kPhotoX)->path, photoA);

    // The deletion time 3 is later than the row's updatedAt of 2, so the tombstone wins over the
    // row.
    const QByteArray gone =
        QByteArray(R"([{"id":")") + kPhotoX + R"(","entity":"attachments","deletedAt":3}])";
    const MergeResult r = merge(document({{"tombstones", gone.constData()}}));
    EXPECT_EQ(r, (MergeResult{0, 0, 1, 0, 0}));
    EXPECT_EQ(countRows("attachments", QStringLiteral("id = '%1'").arg(kPhotoA)), 1);
    EXPECT_TRUE(QFileInfo::exists(photoA)); // A's photo stays with A
    // The path in X's row ended in .jpg, yet it is the .png that goes, so the match is on the name
    // before the extension.
    EXPECT_FALSE(QFileInfo::exists(ownX));  // X's own file goes with X
}

// The times decide the order: the local row is from 1, the deletion from 3 and the incoming row
// from 4. The tombstone beats the local row and the incoming row beats the tombstone, so the
// attachment is there at the end and still needs its file. Removing the file while the tombstone
// is being applied would leave the returned row without its photo.
TEST_F(ExchangeTest, AttachmentDeletedAndBroughtBackInOneMergeKeepsItsFile)
{
    store->loadAll();
    const QString own = QDir(attachmentsDir()).filePath(QString(kPhotoX) + ".jpg");
    fx::touch(own);
    sql("INSERT INTO attachments (id, invoiceId, path, updatedAt) VALUES (?, 'i1', ?, 1)",
        {QString(kPhotoX), own});
    store->loadAll();
    const QByteArray rows = QByteArray(R"([{"id":")") + kPhotoX + R"(","invoiceId":"i1","path":")" +
                            own.toUtf8() + R"(","updatedAt":4}])";
    // Names no entity, unlike the tombstone in the test above, and still deletes the row by its
    // id.
    const QByteArray tombstones = QByteArray(R"([{"id":")") + kPhotoX + R"(","deletedAt":3}])";
    const MergeResult r =
        merge(document({{"attachments", rows.constData()}, {"tombstones", tombstones.constData()}}));
    // Counted once as deleted and once as added, not as a single update.
    EXPECT_EQ(r, (MergeResult{1, 0, 1, 0, 0}));
    EXPECT_TRUE(QFileInfo::exists(own));
}

TEST_F(ExchangeTest, ItemsAndSharesOfAnotherInvoiceAreSkippedAndItKeepsThemWhole)
{
    // The raw rows have to be in place before loadAll, as the store does not learn of SQL run past
    // it.
    sql("INSERT INTO invoices (id, buildingId, title, date, updatedAt) VALUES ('i1', 'b1', 'local', 1, 5)");
    sql("INSERT INTO invoice_items (id, invoiceId, amount) VALUES ('it1', 'i1', 10), ('it2', 'i1', 20)");
    sql("INSERT INTO item_shares (id, invoiceId, itemId, unitId, amount) VALUES "
        "('s1', 'i1', 'it1', 'u1', 10), ('s2', 'i1', 'it2', 'u1', 20)");
    store->loadAll();

    // A new invoice that names i1's item and share as its own; its own item is
    // listed twice, and the later copy stands.
    const MergeResult r = merge(document({
        {"invoices", R"([{"id":"i2","buildingId":"b1","title":"in","date":1,"updatedAt":6}])"},
        {"invoice_items", R"([{"id":"it1","invoiceId":"i2","amount":99},
                              {"id":"it9","invoiceId":"i2","amount":1},
                              {"id":"it9","invoiceId":"i2","amount":2}])"},
        {"item_shares", R"([{"id":"s1","invoiceId":"i2","itemId":"it9","unitId":"u1","amount":99},
                            {"id":"s9","invoiceId":"i2","itemId":"it9","unitId":"u1","amount":2}])"},
    }));
    // One added is the invoice i2. The two skipped are it1 and s1, which belong to i1 here; the
    // first copy of it9 is replaced by the second without being counted.
    EXPECT_EQ(r, (MergeResult{1, 0, 0, 0, 2}));
    // Reads from the database, not from the store. A missing row gives an empty map, so the
    // comparisons fail instead of reading past the end of the list.
    const auto owner = [&](const char *table, const char *id) {
        return db
            ->select(QStringLiteral("SELECT invoiceId, amount FROM %1 WHERE id = ?").arg(table),
                     {QString(id)})
            .value(0);
    };
    EXPECT_EQ(owner("invoice_items", "it1").value("invoiceId").toString(), "i1");
    EXPECT_EQ(owner("invoice_items", "it1").value("amount").toLongLong(), 10);
    EXPECT_EQ(owner("item_shares", "s1").value("invoiceId").toString(), "i1");
    // The second copy carried 2 and the first 1, so the later one in the list stands.
    EXPECT_EQ(owner("invoice_items", "it9").value("amount").toLongLong(), 2);
    EXPECT_EQ(countRows("invoice_items", "invoiceId = 'i1'"), 2);
    EXPECT_EQ(countRows("item_shares", "invoiceId = 'i1'"), 2);
    EXPECT_EQ(countRows("item_shares", "invoiceId = 'i2'"), 1);
    // The store's own lists must agree with the tables: i1 still has both items in memory too.
    EXPECT_EQ(store->itemsByInvoice("i1").size(), 2);
}

// An invoice item or share whose value lies outside its column's domain: the
// invoice merges, the row is skipped and counted.
struct BadChildCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits,
    // without spaces or dashes.
    const char *name;
    // Serves both as the member of the document and as the name of the table that is counted
    // afterwards.
    const char *member;
    // One complete JSON object, without the brackets of the list. It has to name the invoice i1,
    // which the test sends along.
    QByteArray row;
};

class MergeBadChild : public ExchangeTest, public ::testing::WithParamInterface<BadChildCase> {};

TEST_P(MergeBadChild, IsSkippedAndItsInvoiceStillMerges)
{
    store->loadAll();
    const BadChildCase &c = GetParam();
    const QByteArray rows = "[" + c.row + "]";
    // The invoice is good and comes in the same document, so the child's own value is the only
    // reason left to refuse it.
    const MergeResult r =
        merge(document({{"invoices", R"([{"id":"i1","buildingId":"b1","title":"t","date":1,"updatedAt":1}])"},
                        {c.member, rows.constData()}}));
    // The invoice counts as added and the child as skipped; a bad child must not take its invoice
    // down with it.
    EXPECT_EQ(r, (MergeResult{1, 0, 0, 0, 1}));
    EXPECT_EQ(countRows(c.member), 0);
}

namespace {
// Puts the given members behind an id and the invoice the test merges. They follow a comma, so an
// empty text would give broken JSON.
QByteArray item(const QByteArray &members)
{
    return R"({"id":"it","invoiceId":"i1",)" + members + "}";
}
} // namespace

// The list and map columns hold JSON as text, so their values are JSON inside a JSON string and
// can be wrong on the inner level while the document itself parses. Names of a set count only in
// their exact case: "PerUnit" is refused. The long title has 65537 bytes, one more than the 65536
// that the edge test below has accepted. The nested case opens 100000 lists, which would take a
// reader that calls itself for each level just as deep.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeBadChild,
    ::testing::Values(
        BadChildCase{"SplitMethodOutsideItsSet", "invoice_items", item(R"("splitMethod":"bogus")")},
        BadChildCase{"SplitMethodInAnotherCase", "invoice_items", item(R"("splitMethod":"PerUnit")")},
        BadChildCase{"ResponsibleOutsideItsSet", "invoice_items", item(R"("responsible":"tenant")")},
        BadChildCase{"UnitIdsAnObject", "invoice_items", item(R"("includedUnitIds":"{}")")},
        BadChildCase{"UnitIdsOfNumbers", "invoice_items", item(R"("includedUnitIds":"[1,2]")")},
        BadChildCase{"UnitIdsNotJson", "invoice_items", item(R"("includedUnitIds":"u1,u2")")},
        BadChildCase{"UnitIdsWithTextAfter", "invoice_items", item(R"("includedUnitIds":"[\"u1\"]x")")},
        BadChildCase{
            "UnitIdsDeeplyNested", "invoice_items",
            item(R"("includedUnitIds":")" + QByteArray(100000, '[') + QByteArray(100000, ']') + "\"")},
        BadChildCase{"SubsetsNotLists", "invoice_items", item(R"("unitSubsets":"{\"u1\":\"1\"}")")},
        BadChildCase{"SubsetsNested", "invoice_items", item(R"("unitSubsets":"{\"u1\":[[\"1\"]]}")")},
        BadChildCase{"WeightsOfTexts", "invoice_items", item(R"("customWeights":"{\"u1\":\"2\"}")")},
        BadChildCase{"WeightsAList", "invoice_items", item(R"("customWeights":"[2]")")},
        BadChildCase{"TitleBeyond64KiB", "invoice_items",
                     item(R"("title":")" + QByteArray(65537, 'x') + "\"")},
        BadChildCase{"ShareWithoutItsUnit", "item_shares", R"({"id":"s","invoiceId":"i1","itemId":"it"})"},
        BadChildCase{"ShareAmountAsText", "item_shares",
                     R"({"id":"s","invoiceId":"i1","itemId":"it","unitId":"u","amount":"5"})"}),
    [](const auto &info) { return std::string(info.param.name); });

// Both rows carry the same null, and only the presence of a local row makes the difference. For b1
// the whole row is refused, so its newer name is not taken either; b2 has nothing to lose and is
// added.
TEST_F(ExchangeTest, NullNeverWipesALocalValue)
{
    sql("INSERT INTO buildings (id, name, address, updatedAt) VALUES ('b1', 'local', 'here', 1)");
    store->loadAll();
    // Newer, but with a null where the column takes none: refused. A new row
    // with one gets the column's default.
    const MergeResult r =
        merge(document({{"buildings", R"([{"id":"b1","name":"in","address":null,"updatedAt":2},
                                                          {"id":"b2","name":"in","address":null,"updatedAt":2}])"}}));
    EXPECT_EQ(r, (MergeResult{1, 0, 0, 0, 1}));
    ASSERT_NE(store->building("b1"), nullptr);
    EXPECT_EQ(store->building("b1")->name, "local");
    EXPECT_EQ(store->building("b1")->address, "here");
    ASSERT_NE(store->building("b2"), nullptr);
    EXPECT_EQ(store->building("b2")->address, "");
}

TEST_F(ExchangeTest, ValuesAtTheEdgesOfTheirDomainsAreTaken)
{
    store->loadAll();
    // 64 times 1024 bytes, the longest text taken. The characters are ASCII, so the stored name
    // has the same number of characters as bytes.
    const QByteArray longest(65536, 'x');
    const QByteArray buildings =
        R"([{"id":"b1","name":")" + longest + R"(","createdAt":-2208988800000,"updatedAt":32535215999999}])";
    // Forms that look odd but count as valid: spaces within the JSON columns, an empty text for a
    // list or a map, a number among the entries of a unit subset, a weight with a fraction, and
    // members in a payment's history in another order and beside an unfamiliar one. Colours run
    // from 0 to 4294967295, the largest value of 32 bits.
    const MergeResult r = merge(document({
        {"buildings", buildings.constData()},
        {"invoices",
         R"([{"id":"i1","buildingId":"b1","title":"","date":0,"status":"settled","active":0,"updatedAt":1}])"},
        {"invoice_items",
         R"([{"id":"it1","invoiceId":"i1","includedUnitIds":"","unitSubsets":"{ \"u1\" : [\"1\", 2] }",
                               "customWeights":"{\"u1\":2.5}","splitMethod":"custom","responsible":"owner"},
                              {"id":"it2","invoiceId":"i1","includedUnitIds":" [ \"u1\" , \"u2\" ] ",
                               "unitSubsets":"","customWeights":"{}","payerUnitId":null}])"},
        {"unit_payments", R"([{"id":"p1","invoiceId":"i1","unitId":"u1","paid":1,"paidAt":null,
                               "history":"[ {\"t\":2, \"a\":1, \"note\":\"x\"} ]","creditSettled":0,"updatedAt":1}])"},
        {"categories", R"([{"id":"cat_1","label":"l","color":4294967295,"updatedAt":1},
                           {"id":"cat_2","label":"l","color":0,"updatedAt":1}])"},
        {"invoice_templates", R"([{"id":"t1","buildingId":"b1","items":"","updatedAt":1},
                                  {"id":"t2","buildingId":"b1","items":"[{\"id\":\"ti\",\"invoiceId\":\"\",\"amount\":5,\"includedUnitIds\":\"[\\\"u1\\\"]\",\"payerUnitId\":null}]","updatedAt":1}])"},
        {"tombstones", R"([{"id":"gone","deletedAt":32535215999999}])"},
    }));
    // Seven are added: one building, one invoice, one payment, two categories and two templates.
    // The two items are not counted, and neither is the tombstone, which finds no row to delete;
    // both are checked in their tables below.
    EXPECT_EQ(r, (MergeResult{7, 0, 0, 0, 0}));
    EXPECT_EQ(countRows("invoice_items"), 2);
    EXPECT_EQ(store->building("b1")->name.size(), 65536);
    ASSERT_NE(store->invoiceTemplate("t2"), nullptr);
    ASSERT_EQ(store->invoiceTemplate("t2")->items.size(), 1);
    // The ids sit two levels deep, a JSON list in a string within the items text, so reading them
    // takes one more unescaping than a plain item does.
    EXPECT_EQ(store->invoiceTemplate("t2")->items[0].includedUnitIds, QStringList{"u1"});
    // Kept although no row with this id existed, so the deletion is known if that row arrives
    // later.
    EXPECT_EQ(countRows("tombstones", "id = 'gone'"), 1);
}

TEST_F(ExchangeTest, TableThatIsNoListFailsWithItsOwnMessageAndWritesNothing)
{
    sql("INSERT INTO buildings (id, name, updatedAt) VALUES ('b1', 'here', 1)");
    store->loadAll();
    const QString before = dump();
    struct Case {
        const char *member;
        const char *value;
    };
    // An object, a text and a number, one for each kind of table: an ordinary one, the deletions,
    // and one that is merged along with its invoices.
    for (const Case &c : {Case{"units", "{}"}, Case{"tombstones", "\"x\""}, Case{"invoice_items", "5"}}) {
        SCOPED_TRACE(c.member);
        // Read anew for each case, because the failed merge before it has moved the revision.
        const quint64 revision = store->revision();
        notifications = 0;
        // A good table beside the broken one: nothing of it is written either.
        const QByteArray doc =
            document({{"buildings", R"([{"id":"b1","name":"in","updatedAt":9}])"}, {c.member, c.value}});
        // Three ways out: returning at all is a failure, FormatError is the wrong report, and only
        // another Error has its message compared. The clause for FormatError stands first so that
        // the general one cannot take it.
        try {
            merge(doc);
            ADD_FAILURE() << "accepted";
        } catch (const FormatError &) {
            ADD_FAILURE() << "reported as no document of ours";
        } catch (const Error &e) {
            // The two escapes are Unicode isolates around the table's name: they keep the Latin
            // word in its place within the right-to-left sentence. They are part of the expected
            // text, so leaving them out breaks the comparison.
            EXPECT_EQ(
                e.message(),
                QStringLiteral(
                    "بخش «\u2066%1\u2069» سند فهرستی از ردیف‌ها نیست — هیچ "
                    "داده‌ای تغییر نکرد.")
                    .arg(c.member));
        }
        // The building with updatedAt 9 is newer than the local one and would be taken by itself.
        // An unchanged dump shows that the failure undid or prevented that write as well.
        EXPECT_EQ(dump(), before);
        // A merge that fails still moves the revision by exactly one, while listeners hear
        // nothing.
        EXPECT_EQ(store->revision(), revision + 1);
        EXPECT_EQ(notifications, 0);
    }
}

// Every integer column of every table, with a row that its table takes but for
// that column. The items, shares and payments come with their invoice.
namespace {
struct IntegerColumn {
    const char *table;
    const char *column;
    const char *row; // the other members of a row its table takes
    bool wholeRange; // any 64-bit integer is a value it may hold (an amount, a count)
};

// Its updatedAt of 1 is text that the range test below replaces, so it must keep this exact
// spelling.
constexpr char kInvoice[] = R"([{"id":"i1","buildingId":"b1","title":"t","date":1,"updatedAt":1}])";

// The row text leaves out the column under test, since the tests append it and a member must not
// occur twice. That is why the entry for updatedAt in buildings has no updatedAt. Times, flags and
// the colour are marked false: they have narrower domains, so the range test passes over them,
// while the refusal test covers them too.
const IntegerColumn kIntegerColumns[] = {
    {"buildings", "monthlyCharge", R"("id":"b9","name":"n","updatedAt":1)", true},
    {"buildings", "createdAt", R"("id":"b9","name":"n","updatedAt":1)", false},
    {"buildings", "updatedAt", R"("id":"b9","name":"n")", false},
    {"units", "residents", R"("id":"u9","buildingId":"b1","name":"n","phone":"0","updatedAt":1)", true},
    {"units", "unitCount", R"("id":"u9","buildingId":"b1","name":"n","phone":"0","updatedAt":1)", true},
    {"units", "isOwner", R"("id":"u9","buildingId":"b1","name":"n","phone":"0","updatedAt":1)", false},
    {"units", "monthlyCharge", R"("id":"u9","buildingId":"b1","name":"n","phone":"0","updatedAt":1)", true},
    {"unit_history", "fromDate", R"("id":"h9","unitId":"u1","updatedAt":1)", false},
    {"unit_history", "toDate", R"("id":"h9","unitId":"u1","updatedAt":1)", false},
    {"invoices", "date", R"("id":"i9","buildingId":"b1","title":"t","updatedAt":1)", false},
    {"invoices", "sortOrder", R"("id":"i9","buildingId":"b1","title":"t","date":1,"updatedAt":1)", true},
    {"invoices", "active", R"("id":"i9","buildingId":"b1","title":"t","date":1,"updatedAt":1)", false},
    {"invoice_items", "amount", R"("id":"it9","invoiceId":"i1")", true},
    {"item_shares", "amount", R"("id":"s9","invoiceId":"i1","itemId":"it","unitId":"u1")", true},
    {"unit_payments", "paidAmount", R"("id":"p9","invoiceId":"i1","unitId":"u1","updatedAt":1)", true},
    {"unit_payments", "paidAt", R"("id":"p9","invoiceId":"i1","unitId":"u1","updatedAt":1)", false},
    {"unit_payments", "paid", R"("id":"p9","invoiceId":"i1","unitId":"u1","updatedAt":1)", false},
    {"attachments", "createdAt",
     R"("id":"0a0a0a0a-0000-4000-8000-00000000000c","invoiceId":"i1","path":"a.jpg","updatedAt":1)", false},
    {"ledger", "amount", R"("id":"l9","buildingId":"b1","unitId":"u1","updatedAt":1)", true},
    {"ledger", "date", R"("id":"l9","buildingId":"b1","unitId":"u1","updatedAt":1)", false},
    {"fund_entries", "amount", R"("id":"f9","buildingId":"b1","updatedAt":1)", true},
    {"bank_cards", "isDefault", R"("id":"c9","updatedAt":1)", false},
    {"bill_ids", "createdAt", R"("id":"d9","buildingId":"b1","updatedAt":1)", false},
    {"service_contacts", "createdAt", R"("id":"k9","updatedAt":1)", false},
    {"categories", "color", R"("id":"cat_9","label":"l","updatedAt":1)", false},
    {"invoice_templates", "createdAt", R"("id":"t9","buildingId":"b1","updatedAt":1)", false},
    {"tombstones", "deletedAt", R"("id":"gone","entity":"units")", false},
};

// Compares as string_view because == on two char pointers would compare addresses, not the text.
bool withInvoice(const IntegerColumn &c)
{
    return std::string_view(c.table) == "invoice_items" || std::string_view(c.table) == "item_shares" ||
           std::string_view(c.table) == "unit_payments";
}
} // namespace

TEST_F(ExchangeTest, FractionOrNumberBeyond64BitsInAnIntegerColumnIsSkipped)
{
    store->loadAll();
    // No integer column takes these: fractions (once stored with the fraction
    // dropped) and numbers past either end of 64 bits (the first of them once
    // stored as the minimum, the nearest double of it).
    const char *const refused[] = {
        "99.99", "0.5",     "-1.255e2",          "-9223372036854775809", "9223372036854775808",
        "1e19",  "-9.3e18", "4503599627370496.5"};
    for (const IntegerColumn &c : kIntegerColumns) {
        // Some of these hide their nature: -1.255e2 is -125.5, and 4503599627370496.5 is 2 to the
        // power of 52 and a half, where neighbouring doubles lie a whole 1 apart, so its double
        // has already lost the half.
        for (const char *value : refused) {
            SCOPED_TRACE(std::string(c.table) + "." + c.column + " = " + value);
            // The value goes in without quotes, as a JSON number. The first round gives
            // [{"id":"b9","name":"n","updatedAt":1,"monthlyCharge":99.99}].
            const QByteArray rows = "[{" + QByteArray(c.row) + ",\"" + c.column + "\":" + value + "}]";
            const MergeResult r = withInvoice(c)
                                      ? merge(document({{"invoices", kInvoice}, {c.table, rows.constData()}}))
                                      : merge(document({{c.table, rows.constData()}}));
            // Exactly one: the row with the bad number. Where an invoice comes along, it must not
            // be counted as skipped.
            EXPECT_EQ(r.skipped, 1);
            EXPECT_EQ(countRows(c.table, "id <> 'i1'"), 0);
            // The next case starts without the row, nor the invoice its items wait for.
            sql(QStringLiteral("DELETE FROM ") + c.table);
            sql(QStringLiteral("DELETE FROM invoices"));
        }
    }
}

TEST_F(ExchangeTest, AmountsAreTakenAcrossTheWhole64BitRangeExactlyAsWritten)
{
    store->loadAll();
    // Each text beside the integer it must be stored as. Both ends of the range are included since
    // a detour through a double would round the maximum up, out of the range. A point or an
    // exponent is no obstacle as long as the value is whole: 12.50e1 is 125.
    const std::pair<const char *, qint64> taken[] = {
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808.0", std::numeric_limits<qint64>::min()},
        {"1e3", 1000},
        {"12.50e1", 125},
        {"0.0", 0},
    };
    // Raised before each use, so the first row carries 2, and never reset between columns: several
    // columns share one table and one id, and a repeated time would not count as newer.
    qint64 stamp = 1;
    for (const IntegerColumn &c : kIntegerColumns) {
        if (!c.wholeRange)
            continue;
        for (const auto &[value, stored] : taken) {
            SCOPED_TRACE(std::string(c.table) + "." + c.column + " = " + value);
            // Each time newer, so that the row replaces the one before.
            const QByteArray updatedAt = "\"updatedAt\":" + QByteArray::number(++stamp);
            QByteArray row = c.row;
            // Starts from a fresh copy of the row, so the text to replace is there each time.
            // Items and shares have no updatedAt, so nothing changes in them; they are replaced
            // because their invoice below carries the new time.
            row.replace("\"updatedAt\":1", updatedAt);
            const QByteArray rows = "[{" + row + ",\"" + c.column + "\":" + value + "}]";
            const QByteArray invoice = QByteArray(kInvoice).replace("\"updatedAt\":1", updatedAt);
            const MergeResult r =
                withInvoice(c)
                    ? merge(document({{"invoices", invoice.constData()}, {c.table, rows.constData()}}))
                    : merge(document({{c.table, rows.constData()}}));
            EXPECT_EQ(r.skipped, 0);
            const QList<QVariantMap> held =
                db->select(QStringLiteral("SELECT %1 AS v FROM %2 WHERE id <> 'i1'").arg(c.column, c.table));
            // One row, although the same id was merged several times: each merge replaced the row
            // and added none.
            ASSERT_EQ(held.size(), 1);
            EXPECT_EQ(held[0].value("v").toLongLong(), stored);
        }
    }
}
