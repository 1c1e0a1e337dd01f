/*
 * Tests what a store holds after loadAll and how its read methods answer from that. Most tests put
 * rows into the tables with StoreWriter or plain SQL, past the store, so the lists learn of them
 * only through a load. A load replaces the lists as a whole, sorts each in its own order, skips
 * rows without an id and corrects attachment paths; if it fails, the old lists stay. Other tests
 * cover the hiding of pending deletes, the search for attachment files, the shape of ids, and
 * settings with missing or odd values.
 */
#include "core/errors.h"
#include "store_fixture.h"

#include <QDir>
#include <QFile>

using namespace ravelto;
using namespace fx;

namespace {

// Has the shape hasOwnIdShape() accepts, which an id needs before a file name is built from it.
const QString kAttId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

} // namespace

TEST_F(StoreTest, EmptyDatabaseLoadsEmptyAndNotifiesOnce)
{
    // The category list is shared by the whole process, so a load has to replace what was
    // published earlier, even with nothing.
    publishCustomCategories({category("stale")});
    EXPECT_FALSE(store->loaded());
    store->loadAll();
    EXPECT_TRUE(store->loaded());
    EXPECT_EQ(notifications, 1);
    // Loading notifies but doesn't count as a revision.
    EXPECT_EQ(store->revision(), 0u);
    EXPECT_TRUE(store->buildings().isEmpty());
    EXPECT_TRUE(store->itemShares().isEmpty());
    EXPECT_TRUE(store->invoiceTemplates().isEmpty());
    EXPECT_TRUE(store->settings().isEmpty());
    EXPECT_TRUE(customCategories().isEmpty());
    ASSERT_TRUE(store->attachmentsPath().has_value());
    EXPECT_EQ(*store->attachmentsPath(), db->attachmentsDir());
}

TEST_F(StoreTest, LoadReadsEveryTableInItsOrder)
{
    // Every kind of record below is written in an order other than the expected one, so a load
    // that kept the order of insertion would fail.
    StoreWriter w(*db);
    w.save(building("b-old", 1));
    w.save(building("b-new", 9));
    // Numbers are compared as text, so 10 comes between 1 and 2.
    w.save(unit("u2", "b", "2"));
    w.save(unit("u10", "b", "10"));
    w.save(unit("u1", "b", "1"));
    // invoiceOrder: sortOrder when not 0, else date; larger first.
    w.save(invoice("v-date100", "b", 100));
    // Its sortOrder of 150 counts instead of its date of 50, which puts it between 200 and 100. By
    // date alone it would come last.
    w.save(invoice("v-sort150", "b", 50, 150));
    w.save(invoice("v-date200", "b", 200));
    w.save(ledger("l-early", "b", "u1", 1));
    w.save(ledger("l-late", "b", "u1", 5));
    w.save(card("k2", false, 2));
    w.save(card("k1", false, 1));
    w.save(billId("x2", "b", 2));
    w.save(billId("x1", "b", 1));
    // Compared by code unit: B (66) comes before b (98), and the Arabic letter after both. A
    // comparison by locale or without case could order these differently.
    w.save(contact("c-b", "b"));
    w.save(contact("c-B", "B"));
    w.save(contact("c-fa", QString::fromUtf8("ب")));
    w.save(category("cat_2", 2));
    w.save(category("cat_1", 1));
    w.save(history("h-early", "u1", 1));
    w.save(history("h-late", "u1", 5));
    w.save(fund("f-early", "b", 1));
    w.save(fund("f-late", "b", 5));
    w.save(tmpl("t2", "b", 2));
    w.save(tmpl("t1", "b", 1));
    // The second value is empty on purpose: the key must still appear in the loaded settings, not
    // be treated as missing.
    w.exec("INSERT INTO settings (key, value) VALUES ('a', 'x'), ('b', '')");

    // These two lines leave a pending id and a revision of 1 behind; the load must keep both, as
    // the last checks show.
    store->markPendingDelete("p");
    store->writeNothing();
    notifications = 0;
    store->loadAll();

    struct Case {
        const char *list;
        QStringList actual;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"buildings", ids(store->buildings()), {"b-new", "b-old"}},
        {"units (text order)", ids(store->units()), {"u1", "u10", "u2"}},
        {"invoices", ids(store->invoices()), {"v-date200", "v-sort150", "v-date100"}},
        {"ledger", ids(store->ledger()), {"l-late", "l-early"}},
        {"bank cards", ids(store->bankCards()), {"k1", "k2"}},
        {"bill ids", ids(store->billIds()), {"x1", "x2"}},
        {"contacts (code units)", ids(store->serviceContacts()), {"c-B", "c-b", "c-fa"}},
        {"categories", ids(store->categories()), {"cat_1", "cat_2"}},
        {"history", ids(store->unitHistory()), {"h-late", "h-early"}},
        {"fund", ids(store->fundEntries()), {"f-late", "f-early"}},
        {"templates", ids(store->invoiceTemplates()), {"t1", "t2"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.list;

    EXPECT_EQ(store->settings(), (QMap<QString, QString>{{"a", "x"}, {"b", ""}}));
    ASSERT_EQ(customCategories().size(), 2);
    // The published category carries the record's id as its key.
    EXPECT_EQ(customCategories()[0].key, "cat_1");
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store->revision(), 1u); // not touched by a load
    EXPECT_TRUE(store->isPendingDelete("p"));
}

TEST_F(StoreTest, ReloadReplacesEverything)
{
    store->loadAll();
    store->saveBuilding(building("b1"), true);
    // Deletes the row behind the store's back, so b1 is still in memory until the next load.
    db->exec("DELETE FROM buildings");
    StoreWriter(*db).save(building("b2"));
    store->loadAll();
    EXPECT_EQ(ids(store->buildings()), QStringList{"b2"});
    // Goes through the id lookup, which has to be rebuilt together with the list.
    EXPECT_EQ(store->buildingIncludingPending("b1"), nullptr);
    EXPECT_NE(store->buildingIncludingPending("b2"), nullptr);
}

TEST_F(StoreTest, FailedLoadChangesNothing)
{
    StoreWriter(*db).save(building("b1"));
    store->loadAll();
    StoreWriter(*db).save(building("b2"));
    // Breaks one table while the others stay readable. b2 is already in the file, so seeing only
    // b1 afterwards proves that no part of the failed load reached the lists.
    db->exec("DROP TABLE unit_history");
    notifications = 0;
    EXPECT_THROW(store->loadAll(), DatabaseError);
    EXPECT_EQ(ids(store->buildings()), QStringList{"b1"});
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(StoreTest, RowsWithoutAnIdAreSkipped)
{
    // The key allows NULL: two such rows would otherwise read as one record "".
    db->exec(
        "INSERT INTO units (id, buildingId, name, phone) VALUES (NULL, 'b', 'a', ''), (NULL, 'b', 'c', ''),"
        " ('', 'b', 'd', ''), ('u1', 'b', 'e', '');"
        "INSERT INTO ledger (id, buildingId, unitId) VALUES (NULL, 'b', 'u1')");
    store->loadAll();
    // The row whose id is an empty string is skipped as well, not only the two with NULL.
    EXPECT_EQ(ids(store->units()), QStringList{"u1"});
    EXPECT_TRUE(store->ledger().isEmpty());
}

TEST_F(StoreTest, AttachmentPathsAreRepairedIntoTheFolder)
{
    const QString folder = db->attachmentsDir();
    QTemporaryDir elsewhere;
    touch(folder + "/moved.jpg");
    touch(folder + "/" + kAttId + ".png");
    touch(folder + "/inplace.jpg");
    // The same file name exists outside and inside the folder, so the last attachment can be
    // pointed at the inner copy.
    touch(elsewhere.path() + "/outside.jpg");
    touch(folder + "/outside.jpg");

    // The ids have the accepted shape, because repair may look for a file named after the id.
    const QString idA = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    const QString idB = kAttId;
    const QString idC = "6fa459ea-ee8a-4ca4-894e-db77e160355e";
    const QString idD = "16fd2706-8baf-433b-82eb-8c7fada847da";
    const QString idE = "886313e1-3b8a-4372-9b90-0c9aee199e5d";
    StoreWriter w(*db);
    w.save(attachment(idA, "v", "/old/device/path/moved.jpg"));      // base name found in the folder
    w.save(attachment(idB, "v", "/gone/photo"));                     // only <id>.png exists
    w.save(attachment(idC, "v", "/gone/nothing.jpg"));               // nothing anywhere
    w.save(attachment(idD, "v", folder + "/inplace.jpg"));           // fine as it is
    w.save(attachment(idE, "v", elsewhere.path() + "/outside.jpg")); // exists, but outside the folder
    store->loadAll();

    struct Case {
        QString id;
        QString path;
    };
    const QList<Case> cases = {
        {idA, folder + "/moved.jpg"},   {idB, folder + "/" + kAttId + ".png"}, {idC, "/gone/nothing.jpg"},
        {idD, folder + "/inplace.jpg"}, {idE, folder + "/outside.jpg"},
    };
    // A second store sees only what is in the file, so this shows that the corrected paths were
    // saved. It would also correct them itself, so the first store's values are checked as well.
    const auto again = reloaded(); // the rows were written too
    for (const Case &c : cases) {
        ASSERT_NE(store->attachmentIncludingPending(c.id), nullptr);
        EXPECT_EQ(store->attachmentIncludingPending(c.id)->path, c.path) << c.id.toStdString();
        // Correcting a path must not look like an edit, so updatedAt keeps the 2 set by the maker.
        EXPECT_EQ(store->attachmentIncludingPending(c.id)->updatedAt, 2);
        EXPECT_EQ(again->attachmentIncludingPending(c.id)->path, c.path) << c.id.toStdString();
    }
}

TEST_F(StoreTest, AttachmentCandidatesAndSafeLookup)
{
    // Before any load the folder is unknown: at most the stored path.
    EXPECT_EQ(store->attachmentFileCandidates(attachment(kAttId, "v", "")), QStringList());
    EXPECT_EQ(store->findAttachmentFile(attachment(kAttId, "v", "")), std::nullopt);
    EXPECT_EQ(store->attachmentFileCandidates(attachment(kAttId, "v", "/a/b.png")), QStringList{"/a/b.png"});

    store->loadAll();
    const QString d = db->attachmentsDir();
    // The order is the order of preference: the stored path, its base name inside the folder, the
    // id with the path's extension, then the id with jpg and png.
    EXPECT_EQ(store->attachmentFileCandidates(attachment(kAttId, "v", "/a/b.webp")),
              (QStringList{"/a/b.webp", d + "/b.webp", d + "/" + kAttId + ".webp", d + "/" + kAttId + ".jpg",
                           d + "/" + kAttId + ".png"}));
    // A backslash also separates folders, so the base name is b. It has no extension, so jpg is
    // used, and the id with jpg appears twice; the list isn't cleared of repeats.
    EXPECT_EQ(store->attachmentFileCandidates(attachment(kAttId, "v", "C:\\pics\\b")),
              (QStringList{"C:\\pics\\b", d + "/b", d + "/" + kAttId + ".jpg", d + "/" + kAttId + ".jpg",
                           d + "/" + kAttId + ".png"}));
    // An id of another shape builds no file name, and ".." is no file name.
    EXPECT_EQ(store->attachmentFileCandidates(attachment("../../x", "v", "/a/..")), QStringList{"/a/.."});
    // With no stored path there is no base name either, which leaves the three names built from
    // the id. The cat_ prefix is part of the accepted shape.
    EXPECT_EQ(store->attachmentFileCandidates(attachment("cat_" + kAttId, "v", "")).size(), 3);

    // Only regular files inside the folder count; a symlink pointing out does not.
    QTemporaryDir elsewhere;
    touch(elsewhere.path() + "/secret.jpg");
    // The stored path exists but lies outside, and the name inside the folder is a link to that
    // same file. Both candidates must be refused, so nothing is found.
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/secret.jpg", d + "/" + kAttId + ".jpg"));
    EXPECT_EQ(store->findAttachmentFile(attachment(kAttId, "v", elsewhere.path() + "/secret.jpg")),
              std::nullopt);
    // Starts with the folder's path but climbs out of it, so comparing the beginning of the text
    // would not be enough.
    EXPECT_FALSE(store->isSafeAttachmentFile(d + "/../ravelto.db"));
    touch(d + "/" + kAttId + ".png");
    // The link with the jpg name still comes earlier in the candidates; it is passed over and the
    // search goes on to the png.
    EXPECT_EQ(store->findAttachmentFile(attachment(kAttId, "v", "")), d + "/" + kAttId + ".png");
}

TEST(IdShape, OnlyOurIds)
{
    struct Case {
        const char *id;
        bool ok;
    };
    // Accepted ids can become file names, so path parts are refused before and after a good id.
    // Upper case and a missing digit fail too. The newline cases call for a match of the whole
    // string: in many regular expressions, $ also matches just before a final newline.
    const QList<Case> cases = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"cat_0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0F8FAD5B-d9cb-469f-a165-70867728950e", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950", false},
        {"../0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950e/x", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950e\n", false},
        {"\n0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {"cat_0f8fad5b-d9cb-469f-a165-70867728950e\n", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasOwnIdShape(QString(c.id)), c.ok) << c.id;
}

TEST_F(StoreTest, PendingDeletesHideRecordsFromTheFilteredLookups)
{
    StoreWriter w(*db);
    w.save(building("b"));
    w.save(invoice("v1", "b", 1));
    w.save(invoice("v2", "b", 2));
    w.save(fund("f1", "b"));
    w.save(ledger("l1", "b", "u"));
    w.save(history("h1", "u"));
    w.save(attachment("a1", "v1", ""));
    store->loadAll();
    notifications = 0;

    for (const char *id : {"b", "v1", "f1", "l1", "h1", "a1"})
        store->markPendingDelete(id);
    // Outside a batch each mark notifies on its own: six ids, six notifications.
    EXPECT_EQ(notifications, 6);
    store->markPendingDelete("v1"); // always notifies
    EXPECT_EQ(notifications, 7);

    EXPECT_EQ(ids(store->invoicesOfBuilding("b")), QStringList{"v2"});
    EXPECT_TRUE(store->fundEntriesOfBuilding("b").isEmpty());
    EXPECT_TRUE(store->ledgerOfUnit("u").isEmpty());
    EXPECT_TRUE(store->historyOfUnit("u").isEmpty());
    // buildingById and attachmentsOfInvoice don't filter: they return the building and the
    // attachment although both are marked, and the attachment's invoice is marked too.
    EXPECT_TRUE(store->buildingById("b").has_value());
    EXPECT_EQ(ids(store->attachmentsOfInvoice("v1")), QStringList{"a1"});
    // Raw index lookups include them.
    EXPECT_EQ(ids(store->invoicesOfBuildingIncludingPending("b")), (QStringList{"v2", "v1"}));

    // Unlike marking, clearing an id that wasn't marked stays silent.
    store->clearPendingDelete("nope");
    EXPECT_EQ(notifications, 7);
    store->clearPendingDelete("v1");
    EXPECT_EQ(notifications, 8);
    // v1 returns to its old place after v2, since marking never moved it.
    EXPECT_EQ(ids(store->invoicesOfBuilding("b")), (QStringList{"v2", "v1"}));
}

TEST_F(StoreTest, Lookups)
{
    StoreWriter w(*db);
    w.save(history("h-mid", "u", 5));
    w.save(history("h-late", "u", 9));
    w.save(history("other", "u2", 7));
    w.save(billId("x1", "b", 1));
    w.save(billId("x2", "b2", 2));
    store->loadAll();
    // The later end date comes first, and the record of the other unit is left out.
    EXPECT_EQ(ids(store->historyOfUnit("u")), (QStringList{"h-late", "h-mid"}));
    EXPECT_EQ(ids(store->billIdsOfBuilding("b")), QStringList{"x1"});
    EXPECT_FALSE(store->buildingById("nope").has_value());
    // An unknown key gives an empty list, not an error.
    EXPECT_TRUE(store->invoicesOfBuilding("nope").isEmpty());

    EXPECT_FALSE(store->defaultBankCard().has_value());
    store->saveBankCard(card("k1"), true);
    store->saveBankCard(card("k2"), true);
    EXPECT_EQ(store->defaultBankCard()->id, "k1"); // none marked: the first
    // Set by SQL, past the store, so the marks count only after the load on the next line.
    db->exec("UPDATE bank_cards SET isDefault = 1");
    store->loadAll();
    EXPECT_EQ(store->defaultBankCard()->id, "k1"); // two marked: the first of them
}

TEST_F(StoreTest, SettingsReaders)
{
    store->loadAll();
    struct Days {
        std::optional<QString> value;
        int expected;
    };
    // Missing, empty and unreadable values give 15; a number moves to the nearest offered one. 20
    // is 5 away from 15 and 10 away from 30, so it becomes 15; 40 is closer to 45 than to 30.
    // Values beyond the ends become 7 or 60.
    for (const Days &c : QList<Days>{{std::nullopt, 15},
                                     {"", 15},
                                     {"abc", 15},
                                     {"30", 30},
                                     {"7", 7},
                                     // another device's value: the nearest offered one
                                     {"20", 15},
                                     {"1000", 60},
                                     {"-5", 7},
                                     {"40", 45}}) {
        // The case without a value must stay first: once a later case has stored the setting,
        // nothing here removes it again.
        if (c.value)
            store->setSetting("ui.overdueDays", *c.value);
        EXPECT_EQ(store->overdueDays(), c.expected) << c.value.value_or("<missing>").toStdString();
    }
    EXPECT_TRUE(store->autoOpenSingle());
    // The option is on unless the stored text is exactly 0, so even false and an empty value leave
    // it on.
    for (const char *v : {"1", "false", ""}) {
        store->setSetting("ui.autoOpenSingle", v);
        EXPECT_TRUE(store->autoOpenSingle()) << v;
    }
    store->setSetting("ui.autoOpenSingle", "0");
    EXPECT_FALSE(store->autoOpenSingle());
    // The second argument is what a missing key returns.
    EXPECT_EQ(store->setting("missing", "fb"), "fb");
}
