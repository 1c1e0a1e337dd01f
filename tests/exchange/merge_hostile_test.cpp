// mergeBackupDocument against documents made to reach past their own rows:
// another attachment's photo, another invoice's items, values no record of ours
// holds, and tables that are no lists.

#include "exchange_fixture.h"

#include <QFileInfo>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

constexpr char kPhotoA[] = "0a0a0a0a-0000-4000-8000-00000000000a";
constexpr char kPhotoX[] = "0a0a0a0a-0000-4000-8000-00000000000b";

} // namespace

TEST_F(ExchangeTest, TombstoneOfAnAttachmentTakesOnlyTheFileNamedAfterIt)
{
    store->loadAll();
    const QDir folder(attachmentsDir());
    const QString photoA = folder.filePath(QString(kPhotoA) + ".jpg");
    const QString ownX = folder.filePath(QString(kPhotoX) + ".png");
    fx::touch(photoA);
    fx::touch(ownX);
    sql("INSERT INTO attachments (id, invoiceId, path, updatedAt) VALUES (?, 'i1', ?, 1)",
        {QString(kPhotoA), photoA});
    store->loadAll();

    // X arrives with a path whose file name is A's: the lookup points it at A's photo.
    const QByteArray x = QByteArray(R"([{"id":")") + kPhotoX + R"(","invoiceId":"i1","path":"/phone/)" +
                         kPhotoA + R"(.jpg","updatedAt":2}])";
    ASSERT_EQ(merge(document({{"attachments", x.constData()}})).added, 1);
    ASSERT_EQ(store->attachmentIncludingPending(kPhotoX)->path, photoA);

    const QByteArray gone =
        QByteArray(R"([{"id":")") + kPhotoX + R"(","entity":"attachments","deletedAt":3}])";
    const MergeResult r = merge(document({{"tombstones", gone.constData()}}));
    EXPECT_EQ(r, (MergeResult{0, 0, 1, 0, 0}));
    EXPECT_EQ(countRows("attachments", QStringLiteral("id = '%1'").arg(kPhotoA)), 1);
    EXPECT_TRUE(QFileInfo::exists(photoA)); // A's photo stays with A
    EXPECT_FALSE(QFileInfo::exists(ownX));  // X's own file goes with X
}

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
    const QByteArray tombstones = QByteArray(R"([{"id":")") + kPhotoX + R"(","deletedAt":3}])";
    const MergeResult r =
        merge(document({{"attachments", rows.constData()}, {"tombstones", tombstones.constData()}}));
    EXPECT_EQ(r, (MergeResult{1, 0, 1, 0, 0}));
    EXPECT_TRUE(QFileInfo::exists(own));
}

TEST_F(ExchangeTest, ItemsAndSharesOfAnotherInvoiceAreSkippedAndItKeepsThemWhole)
{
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
    EXPECT_EQ(r, (MergeResult{1, 0, 0, 0, 2}));
    const auto owner = [&](const char *table, const char *id) {
        return db
            ->select(QStringLiteral("SELECT invoiceId, amount FROM %1 WHERE id = ?").arg(table),
                     {QString(id)})
            .value(0);
    };
    EXPECT_EQ(owner("invoice_items", "it1").value("invoiceId").toString(), "i1");
    EXPECT_EQ(owner("invoice_items", "it1").value("amount").toLongLong(), 10);
    EXPECT_EQ(owner("item_shares", "s1").value("invoiceId").toString(), "i1");
    EXPECT_EQ(owner("invoice_items", "it9").value("amount").toLongLong(), 2);
    EXPECT_EQ(countRows("invoice_items", "invoiceId = 'i1'"), 2);
    EXPECT_EQ(countRows("item_shares", "invoiceId = 'i1'"), 2);
    EXPECT_EQ(countRows("item_shares", "invoiceId = 'i2'"), 1);
    EXPECT_EQ(store->itemsByInvoice("i1").size(), 2);
}

// An invoice item or share whose value lies outside its column's domain: the
// invoice merges, the row is skipped and counted.
struct BadChildCase {
    const char *name;
    const char *member;
    QByteArray row;
};

class MergeBadChild : public ExchangeTest, public ::testing::WithParamInterface<BadChildCase> {};

TEST_P(MergeBadChild, IsSkippedAndItsInvoiceStillMerges)
{
    store->loadAll();
    const BadChildCase &c = GetParam();
    const QByteArray rows = "[" + c.row + "]";
    const MergeResult r =
        merge(document({{"invoices", R"([{"id":"i1","buildingId":"b1","title":"t","date":1,"updatedAt":1}])"},
                        {c.member, rows.constData()}}));
    EXPECT_EQ(r, (MergeResult{1, 0, 0, 0, 1}));
    EXPECT_EQ(countRows(c.member), 0);
}

namespace {
QByteArray item(const QByteArray &members)
{
    return R"({"id":"it","invoiceId":"i1",)" + members + "}";
}
} // namespace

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
    const QByteArray longest(65536, 'x');
    const QByteArray buildings =
        R"([{"id":"b1","name":")" + longest + R"(","createdAt":-2208988800000,"updatedAt":32535215999999}])";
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
    EXPECT_EQ(r, (MergeResult{7, 0, 0, 0, 0}));
    EXPECT_EQ(countRows("invoice_items"), 2);
    EXPECT_EQ(store->building("b1")->name.size(), 65536);
    ASSERT_NE(store->invoiceTemplate("t2"), nullptr);
    ASSERT_EQ(store->invoiceTemplate("t2")->items.size(), 1);
    EXPECT_EQ(store->invoiceTemplate("t2")->items[0].includedUnitIds, QStringList{"u1"});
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
    for (const Case &c : {Case{"units", "{}"}, Case{"tombstones", "\"x\""}, Case{"invoice_items", "5"}}) {
        SCOPED_TRACE(c.member);
        const quint64 revision = store->revision();
        notifications = 0;
        // A good table beside the broken one: nothing of it is written either.
        const QByteArray doc =
            document({{"buildings", R"([{"id":"b1","name":"in","updatedAt":9}])"}, {c.member, c.value}});
        try {
            merge(doc);
            ADD_FAILURE() << "accepted";
        } catch (const FormatError &) {
            ADD_FAILURE() << "reported as no document of ours";
        } catch (const Error &e) {
            EXPECT_EQ(
                e.message(),
                QStringLiteral(
                    "بخش «\u2066%1\u2069» سند فهرستی از ردیف‌ها نیست — هیچ "
                    "داده‌ای تغییر نکرد.")
                    .arg(c.member));
        }
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(store->revision(), revision + 1);
        EXPECT_EQ(notifications, 0);
    }
}
