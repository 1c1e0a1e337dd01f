// mergeBackupDocument: who wins, what is counted, and what hostile documents
// cannot do.

#include "exchange_fixture.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

// A missing row gives a null string, which compares equal to "". A row with an empty name would
// look the same, so a test that expects no row should count rows as well.
QString buildingName(AppDatabase &db, const QString &id)
{
    const auto rows = db.select("SELECT name FROM buildings WHERE id = ?", {id});
    return rows.isEmpty() ? QString() : rows[0].value("name").toString();
}

} // namespace

// The export carries each row with the time it has here, and an equal time keeps the local row.
// All of them therefore land in the fourth count, the unchanged ones.
TEST_F(ExchangeTest, OwnFreshExportChangesNothing)
{
    fx::writeSmallDataSet(*store);
    const QString before = dump();
    const quint64 revision = store->revision();
    // Reset after the data set is written, since the store's own writes may have notified already;
    // what is counted from here on belongs to the merge.
    notifications = 0;
    const MergeResult r = merge(exportBackupDocument(*store));
    EXPECT_EQ(r, (MergeResult{0, 0, 0, fx::kSmallUpsertRows, 0}));
    EXPECT_EQ(dump(), before);
    // The revision moves on although no row changed: a merge on the calling thread loads the lists
    // again in any case, unlike a MergeJob that finds nothing to change.
    EXPECT_EQ(store->revision(), revision + 1);
    EXPECT_EQ(notifications, 1); // the one reload
}

TEST_F(ExchangeTest, RestoreIntoAnotherFolderGivesTheSameRowsAndTwiceChangesNothing)
{
    fx::writeSmallDataSet(*store);
    const QByteArray doc = exportBackupDocument(*store);

    QTemporaryDir otherDir;
    AppDatabase otherDb(otherDir.path());
    AppStore other(otherDb);
    // The other store starts from an empty database, so each counted row of the document must come
    // out as added in the merge below.
    other.loadAll();
    MergeResult r = mergeBackupDocument(other, QByteArrayView(doc));
    EXPECT_EQ(r, (MergeResult{fx::kSmallUpsertRows, 0, 0, 0, 0}));
    // Comparing the dumps covers the columns too, not just the number of rows: a value lost on the
    // way through the document would show up here.
    EXPECT_EQ(dump(otherDb), dump());
    EXPECT_EQ(other.itemShares().size(), 1);
    // The weights are a map inside the item, so this checks that a nested value comes through the
    // document and back into the loaded list.
    EXPECT_EQ(other.invoiceItems().front().customWeights.value("u2"), 2);

    // The first merge stored the rows with the document's own times, so the second one meets equal
    // times throughout and keeps what is there.
    r = mergeBackupDocument(other, QByteArrayView(doc));
    EXPECT_EQ(r, (MergeResult{0, 0, 0, fx::kSmallUpsertRows, 0}));
    EXPECT_EQ(dump(otherDb), dump());
}

// One building row: what is here, what arrives, and who wins.
struct AgeCase {
    const char *name;
    // Optional because 0 is a time of its own here: RowWithoutTimeNeverReplaces needs a local row
    // stamped 0, which is not the same as having no row.
    std::optional<qint64> local;          // updatedAt of the local row, none = no row
    std::optional<qint64> localTombstone; // deletedAt of a local tombstone
    // A null pointer becomes the empty list "[]", for the cases in which a tombstone arrives
    // alone.
    const char *incoming;                 // the incoming row's JSON, or nullptr
    const char *incomingTombstones;       // the "tombstones" member
    // Order of the counts: added, updated, deleted, unchanged, refused as malformed, then two that
    // further explain unchanged rows: incoming row older than the local one, and incoming row
    // stopped by a local tombstone. Cases that give five values expect 0 for the last two.
    MergeResult expected;
    const char *nameAfter; // "" = no row after the merge
};

class MergeAge : public ExchangeTest, public ::testing::WithParamInterface<AgeCase> {};

// Puts in the local state of the case, merges a document with at most one building row, and then
// checks the counts, the table and the loaded list separately.
TEST_P(MergeAge, NewerWinsTombstonesDecideTies)
{
    const AgeCase &c = GetParam();
    // Written with plain SQL so that the row gets exactly the time of the case, with no stamp of
    // the store's own in between.
    if (c.local)
        sql("INSERT INTO buildings (id, name, updatedAt) VALUES ('b1', 'local', ?)", {*c.local});
    if (c.localTombstone)
        sql("INSERT INTO tombstones (id, entity, deletedAt) VALUES ('b1', 'buildings', ?)",
            {*c.localTombstone});
    // The rows above went in behind the store's back; it has to load them so that its lists match
    // the database before the merge.
    store->loadAll();
    // Kept in a variable because document() is handed a bare pointer into it; the bytes must live
    // until that call is done.
    const QByteArray incoming = c.incoming ? QByteArray("[") + c.incoming + "]" : QByteArray("[]");
    const MergeResult r =
        merge(document({{"buildings", incoming.constData()}, {"tombstones", c.incomingTombstones}}));
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(buildingName(*db, "b1"), QString::fromUtf8(c.nameAfter));
    // The name alone cannot tell a missing row from a nameless one, so the loaded list is counted
    // too. This also shows that the lists were loaded again after the merge.
    EXPECT_EQ(store->buildings().size(), QString::fromUtf8(c.nameAfter).isEmpty() ? 0 : 1);
}

// A row replaces another only with a later time: 6 beats 5, but 5 against 5 keeps the local one. A
// tombstone in the document wins the tie: deletedAt 5 removes a row of time 5, deletedAt 4 does
// not. With a local tombstone of 9, a row of 8 stays out and one of 10 comes back. The last count
// depends on the local tombstone alone: with 9 here the row of 8 is counted there, with 3 here it
// is the document's 12 that stops it, and the count stays 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeAge,
    ::testing::Values(
        AgeCase{
            "NewRowIsAdded", {}, {}, R"({"id":"b1","name":"in","updatedAt":5})", "[]", {1, 0, 0, 0, 0}, "in"},
        AgeCase{"NewerRowReplaces",
                5,
                {},
                R"({"id":"b1","name":"in","updatedAt":6})",
                "[]",
                {0, 1, 0, 0, 0},
                "in"},
        AgeCase{"EqualTimeKeepsLocal",
                5,
                {},
                R"({"id":"b1","name":"in","updatedAt":5})",
                "[]",
                {0, 0, 0, 1, 0},
                "local"},
        AgeCase{"OlderRowLoses",
                6,
                {},
                R"({"id":"b1","name":"in","updatedAt":5})",
                "[]",
                {0, 0, 0, 1, 0, 1, 0},
                "local"},
        AgeCase{"FarOlderRowLoses",
                1700000000000,
                {},
                R"({"id":"b1","name":"in","updatedAt":1})",
                "[]",
                {0, 0, 0, 1, 0, 1, 0},
                "local"},
        // A stamp is an integer: a fraction is no time, and the row is refused.
        AgeCase{"FractionalTimeIsRefused",
                5,
                {},
                R"({"id":"b1","name":"in","updatedAt":5.9})",
                "[]",
                {0, 0, 0, 0, 1},
                "local"},
        AgeCase{"RowWithoutTimeIsAddedWhenAbsent",
                {},
                {},
                R"({"id":"b1","name":"in"})",
                "[]",
                {1, 0, 0, 0, 0},
                "in"},
        AgeCase{"RowWithoutTimeNeverReplaces",
                0,
                {},
                R"({"id":"b1","name":"in"})",
                "[]",
                {0, 0, 0, 1, 0},
                "local"},
        AgeCase{"TombstoneEqualToUpdatedAtDeletes",
                5,
                {},
                nullptr,
                R"([{"id":"b1","entity":"buildings","deletedAt":5}])",
                {0, 0, 1, 0, 0},
                ""},
        AgeCase{"OlderTombstoneKeepsTheRow",
                5,
                {},
                nullptr,
                R"([{"id":"b1","entity":"buildings","deletedAt":4}])",
                {0, 0, 0, 0, 0},
                "local"},
        AgeCase{"TombstoneEqualToIncomingSkipsIt",
                {},
                {},
                R"({"id":"b1","name":"in","updatedAt":5})",
                R"([{"id":"b1","entity":"buildings","deletedAt":5}])",
                {0, 0, 0, 1, 0},
                ""},
        AgeCase{"LocalTombstoneSkipsAnOlderRow",
                {},
                9,
                R"({"id":"b1","name":"in","updatedAt":8})",
                "[]",
                {0, 0, 0, 1, 0, 0, 1},
                ""},
        AgeCase{"LocalTombstoneSkipsItsRowThoughTheDocumentsOwnIsNewer",
                {},
                9,
                R"({"id":"b1","name":"in","updatedAt":8})",
                R"([{"id":"b1","entity":"buildings","deletedAt":12}])",
                {0, 0, 0, 1, 0, 0, 1},
                ""},
        AgeCase{"RowDeletedByTheDocumentAfterAnOlderLocalDeletionIsNotDeletedHere",
                {},
                3,
                R"({"id":"b1","name":"in","updatedAt":8})",
                R"([{"id":"b1","entity":"buildings","deletedAt":12}])",
                {0, 0, 0, 1, 0, 0, 0},
                ""},
        AgeCase{"RowNewerThanTheTombstoneComesBack",
                {},
                9,
                R"({"id":"b1","name":"in","updatedAt":10})",
                "[]",
                {1, 0, 0, 0, 0},
                "in"}),
    [](const auto &info) { return std::string(info.param.name); });

// Both tombstones of 'x' say 7, so the time decides nothing; the differing entity is there to show
// which of the two was kept.
TEST_F(ExchangeTest, TombstonesOfEqualTimeKeepTheLocalOne)
{
    sql("INSERT INTO tombstones (id, entity, deletedAt) VALUES ('x', 'units', 7)");
    store->loadAll();
    merge(document({{"tombstones", R"([{"id":"x","entity":"buildings","deletedAt":7},
                                      {"id":"y","deletedAt":3}])"}}));
    const auto rows = db->select("SELECT id, entity, deletedAt FROM tombstones ORDER BY id");
    // 'y' had no tombstone here and is added, while 'x' must not become a second row: one
    // tombstone for each id.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("entity").toString(), "units");
    EXPECT_EQ(rows[1].value("entity").toString(), ""); // a missing entity reads as empty
    EXPECT_EQ(rows[1].value("deletedAt").toLongLong(), 3);
}

// A row written earlier in the same merge counts as the local one for the rows after it, so the
// order inside the document does not change who wins.
TEST_F(ExchangeTest, SecondCopyOfAnIdIsComparedWithTheFirst)
{
    store->loadAll();
    MergeResult r = merge(document({{"buildings", R"([{"id":"b1","name":"A","updatedAt":5},
                                                     {"id":"b1","name":"B","updatedAt":3}])"}}));
    EXPECT_EQ(r, (MergeResult{1, 0, 0, 1, 0, 1, 0})); // the second is older than the first
    EXPECT_EQ(buildingName(*db, "b1"), "A");
    r = merge(document({{"buildings", R"([{"id":"b2","name":"A","updatedAt":5},
                                         {"id":"b2","name":"B","updatedAt":9}])"}}));
    // One row in the table but two counts: A is added with time 5, then B with time 9 replaces it
    // and counts as updated.
    EXPECT_EQ(r, (MergeResult{1, 1, 0, 0, 0}));
    EXPECT_EQ(buildingName(*db, "b2"), "B");
}

// The invoice of a payment may arrive in the same document: 'i1' is not in the database
// beforehand, and 'p1' is still accepted.
TEST_F(ExchangeTest, PaymentsWithoutTheirInvoiceAreSkipped)
{
    store->loadAll();
    const MergeResult r = merge(document({
        {"invoices", R"([{"id":"i1","buildingId":"b1","title":"t","date":1,"updatedAt":1}])"},
        {"unit_payments", R"([{"id":"p1","invoiceId":"i1","unitId":"u1","updatedAt":1},
                              {"id":"p2","invoiceId":"nowhere","unitId":"u1","updatedAt":1}])"},
    }));
    // Added are 'i1' and 'p1'. 'p2' is well formed but its invoice exists nowhere, so it goes to
    // the fourth count and not to the fifth, which is for malformed rows.
    EXPECT_EQ(r, (MergeResult{2, 0, 0, 1, 0}));
    EXPECT_EQ(countRows("unit_payments"), 1);
    EXPECT_EQ(countRows("unit_payments", "id = 'p2'"), 0);
}

// Items and shares are not compared one by one: the time of their invoice decides for all of them.
// The three merges offer that invoice with 4, 6 and 7 against a local 5.
TEST_F(ExchangeTest, InvoiceChildrenFollowTheirInvoiceWholesale)
{
    sql("INSERT INTO invoices (id, buildingId, title, date, updatedAt) VALUES ('i1', 'b1', 'old', 1, 5)");
    sql("INSERT INTO invoice_items (id, invoiceId) VALUES ('it1', 'i1'), ('it2', 'i1')");
    sql("INSERT INTO item_shares (id, invoiceId, itemId, unitId) VALUES ('s1', 'i1', 'it1', 'u1')");
    store->loadAll();

    // An older invoice brings nothing of its children.
    merge(document({{"invoices", R"([{"id":"i1","buildingId":"b1","title":"t","date":1,"updatedAt":4}])"},
                    {"invoice_items", R"([{"id":"it9","invoiceId":"i1"}])"}}));
    // 4 is older than 5, so the invoice loses and 'it9' is not added beside 'it1' and 'it2',
    // though no item of that id exists here.
    EXPECT_EQ(countRows("invoice_items"), 2);

    // A newer one replaces them, with its own (here: one item, no share).
    MergeResult r = merge(document({
        {"invoices", R"([{"id":"i1","buildingId":"b1","title":"new","date":1,"updatedAt":6}])"},
        {"invoice_items", R"([{"id":"it3","invoiceId":"i1","amount":7},{"id":"it4","invoiceId":"other"}])"},
        {"item_shares", "[]"},
    }));
    EXPECT_EQ(r, (MergeResult{0, 1, 0, 0, 0})); // items and shares are not counted
    // 'it1' and 'it2' went with the old version of the invoice. 'it4' names an invoice that did
    // not arrive and is dropped without showing up in any count.
    EXPECT_EQ(fx::ids(store->invoiceItems()), QStringList{"it3"});
    EXPECT_TRUE(store->itemShares().isEmpty());

    // Newer again with empty lists: the children go.
    merge(
        document({{"invoices", R"([{"id":"i1","buildingId":"b1","title":"new","date":1,"updatedAt":7}])"}}));
    // 7 is newer than the 6 stored by the merge before, so 'it3' is removed and nothing takes its
    // place.
    EXPECT_EQ(countRows("invoice_items"), 0);
}

TEST_F(ExchangeTest, TombstoneOfAnInvoiceTakesItsChildrenAndLeavesTheFiles)
{
    const QString photo = QDir(attachmentsDir()).filePath("0a0a0a0a-0000-4000-8000-000000000001.jpg");
    fx::touch(photo);
    sql("INSERT INTO invoices (id, buildingId, title, date, updatedAt) VALUES ('i1', 'b1', 't', 1, 5)");
    sql("INSERT INTO invoice_items (id, invoiceId) VALUES ('it1', 'i1')");
    sql("INSERT INTO item_shares (id, invoiceId, itemId, unitId) VALUES ('s1', 'i1', 'it1', 'u1')");
    sql("INSERT INTO unit_payments (id, invoiceId, unitId) VALUES ('p1', 'i1', 'u1')");
    // The attachment's time 9 is later than the tombstone's 6, and the row goes all the same:
    // children are removed with their invoice, without a comparison of their own times.
    sql("INSERT INTO attachments (id, invoiceId, path, updatedAt) VALUES "
        "('0a0a0a0a-0000-4000-8000-000000000001', 'i1', ?, 9)",
        {photo});
    // A ledger entry refers to the invoice but is not one of its children; it has to outlive the
    // deletion, or the unit's account would change with it.
    sql("INSERT INTO ledger (id, buildingId, unitId, invoiceId, updatedAt) VALUES ('l1', 'b1', 'u1', 'i1', "
        "1)");
    store->loadAll();

    const MergeResult r =
        merge(document({{"tombstones", R"([{"id":"i1","entity":"invoices","deletedAt":6}])"}}));
    EXPECT_EQ(r.deleted, 1); // the invoice; its children are not counted
    for (const char *table : {"invoices", "invoice_items", "item_shares", "unit_payments", "attachments"})
        EXPECT_EQ(countRows(table), 0) << table;
    EXPECT_EQ(countRows("ledger"), 1);
    // Only the row is gone. The file is removed when a tombstone names the attachment itself, as
    // the next test shows.
    EXPECT_TRUE(QFileInfo::exists(photo));
    EXPECT_TRUE(store->invoices().isEmpty());
}

// A stored path can come from another device's document, so the merge must check that a file lies
// in the attachments folder before it removes it.
TEST_F(ExchangeTest, TombstoneOfAnAttachmentRemovesOnlyFilesInsideTheFolder)
{
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath("keep.jpg");
    fx::touch(outsideFile);
    const QString inside = QDir(attachmentsDir()).filePath("0a0a0a0a-0000-4000-8000-000000000001.jpg");
    fx::touch(inside);
    // Two rows alike but for their paths: one points into the attachments folder, the other to an
    // existing file elsewhere.
    sql("INSERT INTO attachments (id, invoiceId, path, updatedAt) VALUES "
        "('0a0a0a0a-0000-4000-8000-000000000001', 'i1', ?, 1), ('0a0a0a0a-0000-4000-8000-000000000002', "
        "'i1', ?, 1)",
        {inside, outsideFile});
    store->loadAll();
    // These tombstones name no entity; the id is enough to find the attachment rows.
    const MergeResult r =
        merge(document({{"tombstones", R"([{"id":"0a0a0a0a-0000-4000-8000-000000000001","deletedAt":2},
                           {"id":"0a0a0a0a-0000-4000-8000-000000000002","deletedAt":2}])"}}));
    // Both rows count as deleted, whatever becomes of their files: the folder check spares the
    // outside file, not its row.
    EXPECT_EQ(r.deleted, 2);
    EXPECT_FALSE(QFileInfo::exists(inside));
    EXPECT_TRUE(QFileInfo::exists(outsideFile));
}

TEST_F(ExchangeTest, IncomingAttachmentPathPointsAtTheLocalFile)
{
    store->loadAll();
    const QString folder = attachmentsDir();
    // Two ways to a local file are prepared: 'photo.jpg' has the file name of an incoming path,
    // and the .png is named after an attachment's id while its incoming path ends in .heic.
    fx::touch(QDir(folder).filePath("photo.jpg"));
    fx::touch(QDir(folder).filePath("0a0a0a0a-0000-4000-8000-000000000002.png"));
    QTemporaryDir elsewhere;
    fx::touch(elsewhere.filePath("secret.jpg")); // exists, but not in our folder
    // In turn: a foreign folder with a known file name, a Windows path found through the id, an
    // absolute path to a real file outside the folder, and a path that climbs out with "..". All
    // four rows are accepted; what is under test is the path each one ends up with.
    const QByteArray rows = R"([
        {"id":"0a0a0a0a-0000-4000-8000-000000000001","invoiceId":"i1","path":"/data/other/photo.jpg","updatedAt":1},
        {"id":"0a0a0a0a-0000-4000-8000-000000000002","invoiceId":"i1","path":"C:\\phone\\x.heic","updatedAt":1},
        {"id":"0a0a0a0a-0000-4000-8000-000000000003","invoiceId":"i1","path":")" +
                            elsewhere.filePath("secret.jpg").toUtf8() + R"(","updatedAt":1},
        {"id":"0a0a0a0a-0000-4000-8000-000000000004","invoiceId":"i1","path":"../../../../etc/passwd","updatedAt":1}
    ])";
    const MergeResult r = merge(document({{"attachments", rows.constData()}}));
    EXPECT_EQ(r.added, 4);
    // Takes the first row without a check, so it may be called only for ids known to be in the
    // table; the count of 4 above stands for that.
    const auto path = [&](const char *id) {
        return db->select("SELECT path FROM attachments WHERE id = ?", {QString(id)})[0]
            .value("path")
            .toString();
    };
    EXPECT_EQ(path("0a0a0a0a-0000-4000-8000-000000000001"), QDir(folder).filePath("photo.jpg"));
    EXPECT_EQ(path("0a0a0a0a-0000-4000-8000-000000000002"),
              QDir(folder).filePath("0a0a0a0a-0000-4000-8000-000000000002.png"));
    // No local file: the other device's path stays, and no lookup ever takes it.
    EXPECT_EQ(path("0a0a0a0a-0000-4000-8000-000000000003"), elsewhere.filePath("secret.jpg"));
    const Attachment *secret = store->attachmentIncludingPending("0a0a0a0a-0000-4000-8000-000000000003");
    ASSERT_TRUE(secret);
    // The file does exist at the stored path, so a lookup that simply opened that path would find
    // it. It has to come back empty because the file is outside the folder.
    EXPECT_FALSE(store->findAttachmentFile(*secret));
    const Attachment *passwd = store->attachmentIncludingPending("0a0a0a0a-0000-4000-8000-000000000004");
    ASSERT_TRUE(passwd);
    EXPECT_FALSE(store->findAttachmentFile(*passwd));
}

// A hostile or broken row is skipped; the document's other rows still merge.
struct BadRowCase {
    const char *name;
    // Used twice: as the document's member that carries the bad row and as the table searched for
    // it afterwards, so both must have the same name.
    const char *member;
    const char *row;
};

class MergeBadRow : public ExchangeTest, public ::testing::WithParamInterface<BadRowCase> {};

// Each case sends its bad row along with a good contact. The result must be one added and one
// refused, which shows that a bad row neither stops the merge nor slips in.
TEST_P(MergeBadRow, IsSkippedAndNothingElseChanges)
{
    store->loadAll();
    const BadRowCase &c = GetParam();
    // A named variable, because document() gets a pointer into these bytes.
    const QByteArray rows = QByteArray("[") + c.row + "]";
    const MergeResult r =
        merge(document({{"service_contacts", R"([{"id":"good","name":"ok","updatedAt":1}])"},
                        {c.member, rows.constData()}}));
    EXPECT_EQ(r, (MergeResult{1, 0, 0, 0, 1}));
    EXPECT_EQ(countRows(c.member, "id <> 'good'"), 0);
}

// Some values sit right at a limit: -2208988800001 is one millisecond before 1900 began (UTC),
// 32535216000000 is the first moment of the year 3001, and 4294967296 is one more than 32 bits can
// hold. History and template items are JSON inside a JSON text, hence the escaped quotes, and one
// bad entry refuses the whole row: in HistoryTimeInTheYear5138 the first entry has the time 2 and
// only the second is out of range.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeBadRow,
    ::testing::Values(
        BadRowCase{"TextAsNumber", "buildings", R"({"id":"b","name":5})"},
        BadRowCase{"NumberAsText", "buildings", R"({"id":"b","name":"n","monthlyCharge":"5"})"},
        BadRowCase{"FlagAsBoolean", "units",
                   R"({"id":"u","buildingId":"b","name":"","phone":"","isOwner":true})"},
        BadRowCase{"RealAsText", "units", R"({"id":"u","buildingId":"b","name":"","phone":"","area":"85"})"},
        BadRowCase{"DateAsArray", "invoices", R"({"id":"i","buildingId":"b","title":"","date":[1]})"},
        BadRowCase{"TimeAsText", "buildings", R"({"id":"b","name":"n","updatedAt":"9"})"},
        BadRowCase{"NestedObject", "ledger", R"({"id":"l","buildingId":"b","unitId":"u","title":{"a":1}})"},
        BadRowCase{"IdAsNumber", "buildings", R"({"id":7,"name":"n"})"},
        BadRowCase{"EmptyId", "buildings", R"({"id":"","name":"n"})"},
        BadRowCase{"NoId", "bank_cards", R"({"holderName":"n"})"},
        BadRowCase{"RequiredParentMissing", "units", R"({"id":"u","name":"","phone":""})"},
        BadRowCase{"RequiredTextNull", "buildings", R"({"id":"b","name":null})"},
        BadRowCase{"TraversalAttachmentId", "attachments",
                   R"({"id":"../../evil","invoiceId":"i","path":"x.jpg"})"},
        BadRowCase{"AttachmentIdWithSeparator", "attachments",
                   R"({"id":"0a0a0a0a-0000-4000-8000-000000000001/..","invoiceId":"i","path":"x.jpg"})"},
        BadRowCase{"TombstoneTimeAsText", "tombstones", R"({"id":"b","deletedAt":"5"})"},
        // Values of the right kind outside what their column holds.
        BadRowCase{"StatusOutsideItsSet", "invoices",
                   R"({"id":"i","buildingId":"b","title":"","date":1,"status":"weird"})"},
        BadRowCase{"StatusInAnotherCase", "invoices",
                   R"({"id":"i","buildingId":"b","title":"","date":1,"status":"Settled"})"},
        BadRowCase{"LedgerTypeOutsideItsSet", "ledger",
                   R"({"id":"l","buildingId":"b","unitId":"u","type":"gift"})"},
        BadRowCase{"FundTypeOutsideItsSet", "fund_entries", R"({"id":"f","buildingId":"b","type":"gift"})"},
        BadRowCase{"FlagOfSeven", "units", R"({"id":"u","buildingId":"b","name":"","phone":"","isOwner":7})"},
        BadRowCase{"FlagAsFraction", "bank_cards", R"({"id":"c","isDefault":0.5})"},
        BadRowCase{"FlagNegative", "ledger", R"({"id":"l","buildingId":"b","unitId":"u","settled":-1})"},
        BadRowCase{"HistoryNotAList", "unit_payments",
                   R"({"id":"p","invoiceId":"i","unitId":"u","history":"{}"})"},
        BadRowCase{"HistoryWithoutTime", "unit_payments",
                   R"({"id":"p","invoiceId":"i","unitId":"u","history":"[{\"a\":1}]"})"},
        BadRowCase{
            "HistoryTimeFarAhead", "unit_payments",
            R"({"id":"p","invoiceId":"i","unitId":"u","history":"[{\"a\":1,\"t\":9223372036854775807}]"})"},
        BadRowCase{
            "HistoryTimeInTheYear5138", "unit_payments",
            R"({"id":"p","invoiceId":"i","unitId":"u","history":"[{\"a\":1,\"t\":2},{\"a\":1,\"t\":99999999999999}]"})"},
        BadRowCase{"HistoryNested", "unit_payments",
                   R"({"id":"p","invoiceId":"i","unitId":"u","history":"[{\"a\":1,\"t\":2,\"x\":[1]}]"})"},
        BadRowCase{"TemplateItemsNotAList", "invoice_templates",
                   R"({"id":"t","buildingId":"b","items":"{\"a\":1}"})"},
        BadRowCase{"TemplateItemsNotJson", "invoice_templates",
                   R"({"id":"t","buildingId":"b","items":"[{"})"},
        BadRowCase{"TemplateItemWithoutInvoiceId", "invoice_templates",
                   R"({"id":"t","buildingId":"b","items":"[{\"id\":\"x\"}]"})"},
        BadRowCase{
            "TemplateItemOfABogusSplit", "invoice_templates",
            R"({"id":"t","buildingId":"b","items":"[{\"id\":\"x\",\"invoiceId\":\"\",\"splitMethod\":\"bogus\"}]"})"},
        BadRowCase{
            "TemplateItemWhoseUnitIdsAreNoList", "invoice_templates",
            R"({"id":"t","buildingId":"b","items":"[{\"id\":\"x\",\"invoiceId\":\"\",\"includedUnitIds\":\"u1\"}]"})"},
        BadRowCase{"UpdatedAtAtTheEndOf64Bits", "buildings",
                   R"({"id":"b","name":"n","updatedAt":9223372036854775807})"},
        BadRowCase{"StampInTheYear3001", "buildings", R"({"id":"b","name":"n","createdAt":32535216000000})"},
        BadRowCase{"DateBefore1900", "invoices",
                   R"({"id":"i","buildingId":"b","title":"","date":-2208988800001})"},
        BadRowCase{"PaidAtFarAhead", "unit_payments",
                   R"({"id":"p","invoiceId":"i","unitId":"u","paidAt":99999999999999999})"},
        BadRowCase{"HistoryRowFromTheStartOf64Bits", "unit_history",
                   R"({"id":"h","unitId":"u","fromDate":-9223372036854775808})"},
        BadRowCase{"ColourBeyond32Bits", "categories", R"({"id":"c","color":4294967296})"},
        BadRowCase{"ColourNegative", "categories", R"({"id":"c","color":-1})"},
        BadRowCase{"TombstoneFarAhead", "tombstones", R"({"id":"b","deletedAt":9223372036854775807})"},
        BadRowCase{"TombstoneBefore1900", "tombstones", R"({"id":"b","deletedAt":-2208988800001})"}),
    [](const auto &info) { return std::string(info.param.name); });

// The counterpart to the refused rows: a number may be written in any JSON form as long as its
// value fits the column, so 4.0 and 2e0 are whole numbers while the 5.9 of FractionalTimeIsRefused
// is not.
TEST_F(ExchangeTest, ValuesAreTakenInTheFormsTheirColumnsAllow)
{
    store->loadAll();
    const MergeResult r = merge(document({
        {"units", R"([{"id":"u1","buildingId":"b","name":"n","phone":"","residents":4.0,"unitCount":2e0,
                       "area":85,"note":null,"newerSchemaColumn":"dropped","updatedAt":3}])"},
        {"invoice_items", "[]"},
        {"ledger", R"([{"id":"l1","buildingId":"b","unitId":"u1","invoiceId":null,"amount":1.2e1}])"},
    }));
    EXPECT_EQ(r, (MergeResult{2, 0, 0, 0, 0}));
    const QVariantMap unit = db->select("SELECT * FROM units")[0];
    EXPECT_EQ(unit.value("residents"), QVariant(qint64(4)));
    EXPECT_EQ(unit.value("unitCount"), QVariant(qint64(2)));
    // The document says 85 without a fraction; a column for real numbers takes it as 85.0.
    EXPECT_EQ(unit.value("area"), QVariant(85.0));
    EXPECT_EQ(unit.value("note"), QVariant(QString())); // null in a column with a default: the default
    // A member without a column of that name is ignored and the rest of its row is kept, so a
    // document with more columns can still be merged.
    EXPECT_FALSE(unit.contains("newerSchemaColumn"));
    const QVariantMap ledger = db->select("SELECT * FROM ledger")[0];
    EXPECT_FALSE(ledger.value("invoiceId").isValid()); // a nullable column keeps its null
    // 1.2e1 is 12, a whole number in spite of its decimal point.
    EXPECT_EQ(ledger.value("amount"), QVariant(qint64(12)));
}

// Texts that are no document of ours: refused before anything is written.
class MergeFormat : public ExchangeTest,
                    public ::testing::WithParamInterface<std::pair<const char *, QByteArray>> {};

TEST_P(MergeFormat, IsRefusedAndWritesNothing)
{
    // Several of the refused texts carry a tombstone for 'b1' with time 9. Against the 1 given
    // here it would delete the row, so a text that was wrongly taken, even in part, changes the
    // dump.
    sql("INSERT INTO buildings (id, name, updatedAt) VALUES ('b1', 'here', 1)");
    store->loadAll();
    const QString before = dump();
    const quint64 revision = store->revision();
    try {
        merge(GetParam().second);
        // Reached when the merge returns normally. An exception of another kind is not caught
        // below and fails the test as well.
        ADD_FAILURE() << "accepted";
    } catch (const FormatError &e) {
        EXPECT_EQ(
            e.message(),
            QString::fromUtf8("فایل انتخاب‌شده یک پشتیبان معتبر نیست."));
    }
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(store->revision(), revision + 1); // a refused document still counts as a change
}

namespace {
// Wraps the data in an envelope of the right app, so that the fault of a case lies where the case
// puts it.
QByteArray valid(const QByteArray &data)
{
    return R"({"app":"Ravelto","formatVersion":3,"exportedAt":1,"data":)" + data + "}";
}
// A deletion that would take effect on the local 'b1', since 9 is later than 1.
const QByteArray kTombstoneRow = R"({"tombstones":[{"id":"b1","deletedAt":9}]})";
} // namespace

// In TrailingGarbage, TruncatedText and DeepNesting the tombstone stands complete before the
// fault, so the whole text has to be checked before the first write. chopped(3) takes off the
// closing "]}}" and leaves the row itself whole. In BadUtf8InAString the byte C3 opens a two-byte
// character that 28 cannot finish.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeFormat,
    ::testing::Values(
        std::pair{"NotJson", QByteArray("hello")}, std::pair{"Empty", QByteArray()},
        std::pair{"TopLevelArray", QByteArray("[]")},
        std::pair{"OtherApp",
                  QByteArray(R"({"app":"Other","data":{"tombstones":[{"id":"b1","deletedAt":9}]}})")},
        std::pair{"NoApp", QByteArray(R"({"data":{"tombstones":[{"id":"b1","deletedAt":9}]}})")},
        std::pair{"DataArray", QByteArray(R"({"app":"Ravelto","data":[]})")},
        std::pair{"ByteOrderMark", "\xEF\xBB\xBF" + valid(kTombstoneRow)},
        std::pair{"TrailingGarbage", valid(kTombstoneRow) + "x"},
        std::pair{"TruncatedText", valid(kTombstoneRow).chopped(3)},
        std::pair{"BadUtf8InAString", valid(R"({"tombstones":[{"id":"b1","entity":")" +
                                            QByteArray("\xC3\x28") + R"(","deletedAt":9}]})")},
        std::pair{"RawControlCharacter",
                  valid(R"({"tombstones":[{"id":"b1)" + QByteArray("\x01") + R"(","deletedAt":9}]})")},
        std::pair{"DeepNesting", valid(R"({"tombstones":[{"id":"b1","deletedAt":9}],"units":[)" +
                                       QByteArray(5000, '[') + QByteArray(5000, ']') + "]}")}),
    [](const auto &info) { return std::string(info.param.first); });

TEST_F(ExchangeTest, FailureHalfWayLeavesEverythingAsItWas)
{
    sql("INSERT INTO buildings (id, name, updatedAt) VALUES ('b1', 'here', 1)");
    store->loadAll();
    const QString before = dump();
    const qsizetype units = store->units().size();
    // Reset after loadAll, so that a notification from loading is not taken for one from the
    // failed merge.
    notifications = 0;
    // Throws when the hook is called with 3, by which time the merge is under way; whatever it has
    // written by then must be rolled back.
    setMergeRowHookForTesting([](qint64 n) {
        if (n == 3)
            throw DatabaseError("disk I/O error");
    });
    QTemporaryDir otherDir;
    {
        // The document comes from a store of its own, so its rows are new to the local database
        // and the merge has something to write before it fails.
        AppDatabase otherDb(otherDir.path());
        AppStore other(otherDb);
        fx::writeSmallDataSet(other);
        const QByteArray doc = exportBackupDocument(other);
        try {
            merge(doc);
            ADD_FAILURE() << "no failure";
        } catch (const Error &e) {
            // The merge does not pass the database error on as it is: the message keeps the cause
            // and adds the Persian sentence that no data was changed.
            EXPECT_TRUE(e.message().contains("disk I/O error"));
            EXPECT_TRUE(
                e.message().contains(QString::fromUtf8("هیچ داده‌ای تغییر نکرد")));
        }
    }
    // The hook is set through a free function and not on this store, so it is cleared by hand: a
    // later merge would otherwise throw at 3 as well.
    setMergeRowHookForTesting({});
    EXPECT_EQ(dump(), before);
    // The lists in memory have to match the rolled-back database too, and with no change there is
    // nothing to notify.
    EXPECT_EQ(store->units().size(), units);
    EXPECT_EQ(notifications, 0);
}

TEST_F(ExchangeTest, EscapesAndRepeatedMembersReadAsJsonSays)
{
    store->loadAll();
    // Escaped keys and texts decode; a lone surrogate escape becomes U+FFFD; a
    // repeated "data" or table member: the last one counts.
    const QByteArray doc = R"({"app":"Ravelto","data":{"buildings":[{"id":"ignored","name":"x"}]},
        "data":{"buildings":[{"id":"first","name":"x"}],
                "buildings":[{"\u0069d":"b1","name":"a\"b\u0628\ud83d\ude00\ud800","updatedAt":1}],
                "invoices":[{"id":"i1","buildingId":"b1","title":"t","date":1}],
                "invoice_items":[{"id":"old","invoiceId":"i1"}],
                "invoice_items":[{"id":"it1","invoiceId":"\u0069\u0031"}]}})";
    const MergeResult r = merge(doc);
    // Added are 'b1' and 'i1'. The rows 'ignored' and 'first' stand in members that a later one of
    // the same name replaces, so they are not even counted.
    EXPECT_EQ(r, (MergeResult{2, 0, 0, 0, 0}));
    EXPECT_EQ(buildingName(*db, "b1"), QString::fromUtf8("a\"bب😀\xEF\xBF\xBD"));
    EXPECT_EQ(countRows("buildings"), 1);
    // The later "invoice_items" replaces the earlier one instead of adding to it: 'old' names the
    // same invoice and would otherwise be here too.
    EXPECT_EQ(fx::ids(store->invoiceItems()), QStringList{"it1"});
}
