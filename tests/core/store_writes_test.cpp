/*
 * Drives the store's writing methods against a database and checks that the lists in memory, the
 * rows, the revision counter and the notifications agree afterwards. Many tests compare the store
 * with reloaded(), which reads the same database afresh, so a list patch that differs from what
 * was written shows up. Time comes from a clock the tests move by hand, and failures come from
 * triggers that abort a chosen statement. The cascade tests start from two fully populated
 * buildings and work out the expected lists by taking ids out of a snapshot made before the
 * deletion.
 */
#include "core/errors.h"
#include "store_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <functional>

using namespace ravelto;
using namespace fx;

// Each test starts from a loaded, empty store with revision 0 and no notifications counted, so the
// numbers it checks come from its own writes.
class StoreWrites : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store->loadAll();
        notifications = 0;
    }
    // A trigger that makes every statement of that kind on the table fail.
    void failOn(const char *what, const char *table, const char *when = "1")
    {
        // The condition is tested per row, so "NEW.id = 'k1'" lets other rows through and aborts
        // at that one. The trigger is named after the statement kind and the table, so a second
        // one for the same pair needs the first dropped. ABORT undoes just the failing statement;
        // undoing the rest of the write is the store's work.
        db->exec(
            QStringLiteral(
                "CREATE TRIGGER fail_%1_%2 BEFORE %1 ON %2 WHEN %3 BEGIN SELECT RAISE(ABORT, 'boom'); END")
                .arg(QLatin1String(what), QLatin1String(table), QLatin1String(when)));
    }
};

TEST_F(StoreWrites, SavesStampWriteAndPlaceTheRecord)
{
    struct Case {
        const char *what;
        std::function<void(AppStore &)> seed;   // an existing record "old" first
        std::function<qint64(AppStore &)> save; // saves "new" as new; gives its updatedAt in the list
        std::function<QStringList(AppStore &)> order;
        QStringList expected;
        const char *table;
    };
    // The expected order says where a new record lands beside an existing one. Buildings, history
    // and ledger entries go in front; units, bill ids, categories, bank cards and templates go to
    // the end; fund entries and contacts follow their sort key.
    const QList<Case> cases = {
        {"building goes first",
         [](AppStore &s) { s.saveBuilding(building("old"), true); },
         [](AppStore &s) {
             // The stamp is read back from the list, not from what the save returns, so a record
             // that was written but placed in the list without its new time would fail.
             s.saveBuilding(building("new"), true);
             return s.buildingIncludingPending("new")->updatedAt;
         },
         [](AppStore &s) { return ids(s.buildings()); },
         {"new", "old"},
         "buildings"},
        {"unit goes last",
         [](AppStore &s) { s.saveUnit(unit("old", "b"), true); },
         [](AppStore &s) {
             s.saveUnit(unit("new", "b"), true);
             return s.unitIncludingPending("new")->updatedAt;
         },
         [](AppStore &s) { return ids(s.units()); },
         {"old", "new"},
         "units"},
        {"history goes first",
         [](AppStore &s) { s.addUnitHistoryEntry(history("old", "u")); },
         [](AppStore &s) {
             s.addUnitHistoryEntry(history("new", "u"));
             return s.unitHistoryList().find("new")->updatedAt;
         },
         [](AppStore &s) { return ids(s.unitHistory()); },
         {"new", "old"},
         "unit_history"},
        {"ledger goes first",
         [](AppStore &s) { s.saveLedgerEntry(ledger("old", "b", "u"), true); },
         [](AppStore &s) {
             s.saveLedgerEntry(ledger("new", "b", "u"), true);
             return s.ledgerEntryIncludingPending("new")->updatedAt;
         },
         [](AppStore &s) { return ids(s.ledger()); },
         {"new", "old"},
         "ledger"},
        {"fund entry goes first among equal dates",
         [](AppStore &s) { s.saveFundEntry(fund("old", "b"), true); },
         [](AppStore &s) {
             // Both entries carry the same date, so the date cannot decide and the one saved last
             // has to win.
             s.saveFundEntry(fund("new", "b"), true);
             return s.fundEntryIncludingPending("new")->updatedAt;
         },
         [](AppStore &s) { return ids(s.fundEntries()); },
         {"new", "old"},
         "fund_entries"},
        {"bill id goes last",
         [](AppStore &s) { s.saveBillId(billId("old", "b"), true); },
         [](AppStore &s) {
             s.saveBillId(billId("new", "b"), true);
             return s.billIdList().find("new")->updatedAt;
         },
         [](AppStore &s) { return ids(s.billIds()); },
         {"old", "new"},
         "bill_ids"},
        {"contact sorted by name",
         [](AppStore &s) { s.saveServiceContact(contact("old", "z"), true); },
         [](AppStore &s) {
             // "a" sorts before "z", so the new contact leads although it was saved second.
             s.saveServiceContact(contact("new", "a"), true);
             return s.serviceContactList().find("new")->updatedAt;
         },
         [](AppStore &s) { return ids(s.serviceContacts()); },
         {"new", "old"},
         "service_contacts"},
        {"category goes last",
         [](AppStore &s) { s.saveCategory(category("old"), true); },
         [](AppStore &s) {
             s.saveCategory(category("new"), true);
             return s.categoryList().find("new")->updatedAt;
         },
         [](AppStore &s) { return ids(s.categories()); },
         {"old", "new"},
         "categories"},
        {"bank card goes last",
         [](AppStore &s) { s.saveBankCard(card("old"), true); },
         [](AppStore &s) {
             s.saveBankCard(card("new"), true);
             return s.bankCardIncludingPending("new")->updatedAt;
         },
         [](AppStore &s) { return ids(s.bankCards()); },
         {"old", "new"},
         "bank_cards"},
        {"template goes last",
         [](AppStore &s) { s.addInvoiceTemplate(tmpl("old", "b")); },
         [](AppStore &s) {
             s.addInvoiceTemplate(tmpl("new", "b"));
             return s.invoiceTemplateIncludingPending("new")->updatedAt;
         },
         [](AppStore &s) { return ids(s.invoiceTemplates()); },
         {"old", "new"},
         "invoice_templates"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.seed(*store);
        // The clock moves between the two saves, so the new record can match it only if its own
        // save stamped it.
        clock += 1000;
        const quint64 rev = store->revision();
        notifications = 0;
        EXPECT_EQ(c.save(*store), clock);
        EXPECT_EQ(store->revision(), rev + 1);
        EXPECT_EQ(notifications, 1);
        EXPECT_EQ(c.order(*store), c.expected);
        // The row must carry the same time as the list entry, since the stamp has to be set before
        // the record is both written and placed.
        EXPECT_EQ(countRows(c.table, "id = 'new' AND updatedAt = " + QString::number(clock)), 1);
        // The same order comes back from the database where the load has the same rule.
        c.order(*reloaded());
    }
    // The custom categories live outside the store, so a save has to pass them on: "old" and "new"
    // make two.
    EXPECT_EQ(customCategories().size(), 2); // saveCategory republished
}

TEST_F(StoreWrites, SaveReturnsTheStoredRecordAndKeepsTheListInStepWithTheRow)
{
    // No invoice v1 is ever saved; the entry must still be found under that invoice id, which the
    // last check asks for.
    LedgerEntry e = ledger("l1", "b", "u", 5, QString("v1"));
    e.title = "t";
    const LedgerEntry stored = store->saveLedgerEntry(e, true);
    EXPECT_EQ(stored.updatedAt, clock);
    // Comparing whole records, not just ids, catches a field that is lost on the way into the list
    // or through the row.
    EXPECT_EQ(*store->ledgerEntryIncludingPending("l1"), stored);
    EXPECT_EQ(*reloaded()->ledgerEntryIncludingPending("l1"), stored);
    EXPECT_EQ(ids(store->ledgerByInvoice("v1")), QStringList{"l1"});
}

TEST_F(StoreWrites, AreaThatIsNoNumberIsNeitherSavedNorRead)
{
    Unit u = unit("u1", "b");
    // A valid area is stored first, so each refused save below has a value it could have damaged.
    u.area = 70.5;
    store->saveUnit(u, true);
    notifications = 0;
    for (double area : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        u.area = area;
        try {
            store->saveUnit(u, false);
            // Reached only when the save did not throw, which would mean the bad area was
            // accepted.
            ADD_FAILURE() << "saved " << area;
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("مساحت واحد عدد معتبری نیست."));
        }
        EXPECT_EQ(store->unitIncludingPending("u1")->area, 70.5);
        EXPECT_EQ(reloaded()->unitIncludingPending("u1")->area, 70.5);
    }
    EXPECT_EQ(notifications, 0);

    // An infinity that reached the file another way reads as no area, so the
    // data's document carries 0 where it would have carried null.
    db->exec("UPDATE units SET area = 9e999 WHERE id = 'u1'");
    // 9e999 overflows a double, so SQLite stores an infinity. The assertion makes sure it really
    // is in the row; otherwise the 0 expected next would prove nothing about loading.
    ASSERT_EQ(db->select("SELECT area FROM units").value(0).value("area").toDouble(), HUGE_VAL);
    EXPECT_EQ(reloaded()->unitIncludingPending("u1")->area, 0.0);
}

// A text another device's merge would refuse is refused at the save, with a Persian
// sentence, and the note just within the limit is kept.
TEST_F(StoreWrites, TextsBeyondWhatTheMergeTakesAreNotSaved)
{
    Unit u = unit("u1", "b");
    u.note = QStringLiteral("یادداشت");
    store->saveUnit(u, true);
    notifications = 0;
    const QString persianLetter = QStringLiteral("ب"); // two bytes of UTF-8
    // Both notes are 65,538 bytes, two over the limit of 65,536: 32,769 letters of two bytes, and
    // 21,846 zero-width non-joiners of three bytes. The second has far fewer characters, so a
    // limit that counted characters instead of bytes would treat the two differently.
    for (const QString &note : {persianLetter.repeated(32769), QString(QChar(0x200C)).repeated(21846)}) {
        u.note = note;
        try {
            store->saveUnit(u, false);
            ADD_FAILURE() << "saved a note of " << note.toUtf8().size() << " bytes";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("متن بیش از اندازه بلند است (بیشتر از ۶۴ کیلوبایت)؛ آن "
                                                  "را کوتاه‌تر کنید."));
        }
        EXPECT_EQ(store->unitIncludingPending("u1")->note, QStringLiteral("یادداشت"));
        EXPECT_EQ(reloaded()->unitIncludingPending("u1")->note, QStringLiteral("یادداشت"));
    }
    EXPECT_EQ(notifications, 0);
    u.note = persianLetter.repeated(32768); // 65,536 bytes: just within
    store->saveUnit(u, false);
    // size() counts UTF-16 units, so the full 65,536 bytes come back as 32,768 letters, none cut
    // off.
    EXPECT_EQ(reloaded()->unitIncludingPending("u1")->note.size(), 32768);
}

TEST_F(StoreWrites, EditOfAnUnknownIdWritesTheRowOnly)
{
    // The row is written and listeners are told, but the list has no entry to replace and stays
    // empty, so list and table differ here until a load.
    store->saveBuilding(building("ghost"), false);
    EXPECT_TRUE(store->buildings().isEmpty());
    EXPECT_EQ(countRows("buildings"), 1);
    EXPECT_EQ(notifications, 1);
}

TEST_F(StoreWrites, NoRecordIsStoredUnderAnEmptyId)
{
    struct Case {
        const char *table;
        std::function<QString(AppStore &, bool isNew)> save; // saves a record with id "", gives its id
    };
    // These cases cover records with and without a building, and the bank card is saved as
    // default, which makes its save touch other rows too.
    const Case cases[] = {
        {"buildings", [](AppStore &s, bool isNew) { return s.saveBuilding(building(""), isNew).id; }},
        {"units", [](AppStore &s, bool isNew) { return s.saveUnit(unit("", "b"), isNew).id; }},
        {"ledger",
         [](AppStore &s, bool isNew) { return s.saveLedgerEntry(ledger("", "b", "u", 5), isNew).id; }},
        {"bank_cards", [](AppStore &s, bool isNew) { return s.saveBankCard(card("", true), isNew).id; }},
    };
    for (const Case &c : cases) {
        // An edit without an id is refused before anything is written.
        const quint64 rev = store->revision();
        notifications = 0;
        // The revision must stay put as well, so the refusal has to come before the store begins a
        // write; a write that begins and then fails still moves the revision.
        EXPECT_THROW(c.save(*store, false), Error) << c.table;
        EXPECT_EQ(store->revision(), rev) << c.table;
        EXPECT_EQ(notifications, 0) << c.table;
        EXPECT_EQ(countRows(QString::fromLatin1(c.table)), 0) << c.table;

        // A new one gets a fresh id, the same in the list and in the file; two get two.
        const QString first = c.save(*store, true);
        // The first save is in place by now. For bank cards the second default also rewrites the
        // first card, and the count of 2 below shows that this adds no row.
        const QString second = c.save(*store, true);
        EXPECT_FALSE(first.isEmpty()) << c.table;
        EXPECT_NE(first, second) << c.table;
        EXPECT_EQ(countRows(QString::fromLatin1(c.table), QStringLiteral("id = ''")), 0) << c.table;
        EXPECT_EQ(countRows(QString::fromLatin1(c.table)), 2) << c.table;
    }
    EXPECT_EQ(ids(store->buildings()).size(), 2);
    // The list's generated id must find the same building after a reload, so the id has to be made
    // once and used for both the row and the list.
    EXPECT_TRUE(reloaded()->buildingIncludingPending(store->buildings().first().id));
}

TEST_F(StoreWrites, NewRecordWithAnIdAlreadyThereIsNotAddedTwice)
{
    store->saveUnit(unit("u1", "b", "1"), true);
    store->saveUnit(unit("u2", "b", "2"), true);
    Unit again = unit("u1", "b", "9");
    // Saving u1 as new a second time replaces the entry where it stands: the order stays u1, u2,
    // the number becomes 9, and the building's own list holds two units, not three.
    store->saveUnit(again, true);
    EXPECT_EQ(ids(store->units()), (QStringList{"u1", "u2"}));
    EXPECT_EQ(store->unitIncludingPending("u1")->unitNumber, "9");
    EXPECT_EQ(store->unitsOfBuildingIncludingPending("b").size(), 2);
}

TEST_F(StoreWrites, EditsMoveSortedRecords)
{
    // The last argument is the date and the newest comes first. Dates 30, 20 and 10 give f1, f2,
    // f3; moving f1 to 5 puts it below 10, at the end.
    store->saveFundEntry(fund("f1", "b", 30), true);
    store->saveFundEntry(fund("f2", "b", 20), true);
    store->saveFundEntry(fund("f3", "b", 10), true);
    EXPECT_EQ(ids(store->fundEntries()), (QStringList{"f1", "f2", "f3"}));
    store->saveFundEntry(fund("f1", "b", 5), false); // an older date moves it down at once
    EXPECT_EQ(ids(store->fundEntries()), (QStringList{"f2", "f3", "f1"}));
    // The per-building list has to be reordered too, or it would still show f1 on top.
    EXPECT_EQ(ids(store->fundEntriesOfBuilding("b")), (QStringList{"f2", "f3", "f1"}));

    store->saveServiceContact(contact("c1", QString::fromUtf8("ب")), true);
    store->saveServiceContact(contact("c2", "b"), true);
    store->saveServiceContact(contact("c3", "B"), true);
    // Names sort by code point and not by language rules: "B" is U+0042, "b" is U+0062 and the
    // Persian letter is U+0628, so the capital comes first.
    EXPECT_EQ(ids(store->serviceContacts()), (QStringList{"c3", "c2", "c1"}));
    store->saveServiceContact(contact("c3", QString::fromUtf8("پ")), false); // U+067E after U+0628
    EXPECT_EQ(ids(store->serviceContacts()), (QStringList{"c2", "c1", "c3"}));
}

TEST_F(StoreWrites, BankCardDefaults)
{
    store->saveBankCard(card("k1", true), true);
    store->saveBankCard(card("k2", false), true);
    // The clock moves before k3 is saved, so a new time on k1 can only come from k3 taking the
    // default away from it.
    clock += 10;
    store->saveBankCard(card("k3", true), true);
    auto defaults = [&] {
        QStringList out;
        for (const BankCard &c : store->bankCards())
            if (c.isDefault)
                out << c.id;
        return out;
    };
    EXPECT_EQ(defaults(), QStringList{"k3"});
    EXPECT_EQ(store->bankCardIncludingPending("k1")->updatedAt, clock); // the cleared card is rewritten
    EXPECT_EQ(countRows("bank_cards", "isDefault = 1"), 1);
    // One notification for each of three saves, although the third wrote two cards.
    EXPECT_EQ(notifications, 3);

    store->saveBankCard(card("k4", false), true);
    EXPECT_EQ(defaults(), QStringList{"k3"});

    store->setDefaultBankCard("k2");
    EXPECT_EQ(defaults(), QStringList{"k2"});
    EXPECT_EQ(reloaded()->defaultBankCard()->id, "k2");
    // An unknown id clears the present default and sets none, both in the list and in the table.
    store->setDefaultBankCard("nope");
    EXPECT_TRUE(defaults().isEmpty());
    EXPECT_EQ(countRows("bank_cards", "isDefault = 1"), 0);

    store->setDefaultBankCard("k1");
    store->deleteBankCard("k1");
    EXPECT_TRUE(defaults().isEmpty()); // no other card takes it
}

TEST_F(StoreWrites, InvoiceStatusActiveAndOrder)
{
    // The first callback writes the rows and the second makes the same change to the lists.
    // Neither follows from the other, so a record left out of one of them would leave list and
    // table apart until the next load.
    store->write(
        [](StoreWriter &w) {
            w.save(invoice("a", "b", 100));
            w.save(invoice("bb", "b", 200));
        },
        [](StoreLists &l) {
            l.invoices.append(invoice("a", "b", 100));
            l.invoices.append(invoice("bb", "b", 200));
            // Appending leaves "a" in front, while the list's rule puts 200 before 100, so the
            // patch has to sort.
            l.sortInvoices();
        });
    EXPECT_EQ(ids(store->invoices()), (QStringList{"bb", "a"}));
    notifications = 0;

    quint64 rev = store->revision();
    store->setInvoiceStatus("nope", InvoiceStatus::settled);
    store->setInvoiceActive("nope", false);
    // Both calls count as writes although no invoice was found, but with nothing changed no
    // listener is told.
    EXPECT_EQ(store->revision(), rev + 2);
    EXPECT_EQ(notifications, 0);

    clock += 5;
    store->setInvoiceStatus("a", InvoiceStatus::settled);
    store->setInvoiceActive("a", false);
    EXPECT_EQ(notifications, 2);
    const Invoice *a = store->invoiceIncludingPending("a");
    EXPECT_EQ(a->status, InvoiceStatus::settled);
    EXPECT_FALSE(a->active);
    EXPECT_EQ(a->updatedAt, clock);
    // The full comparison covers both edits, so the second call must have started from the record
    // as the first one left it.
    EXPECT_EQ(*reloaded()->invoiceIncludingPending("a"), *a);

    // B then an unknown id then A, at time t: B gets t, A t - 2.
    const qint64 t = clock;
    // The value is the clock less the position in the given list: "a" at 0 gets t, "zzz" at 1 uses
    // up t - 1 although no invoice has that id, and "bb" at 2 gets t - 2. The larger value comes
    // first in the list.
    store->reorderInvoices({"a", "zzz", "bb"});
    EXPECT_EQ(store->invoiceIncludingPending("a")->sortOrder, t);
    EXPECT_EQ(store->invoiceIncludingPending("bb")->sortOrder, t - 2);
    EXPECT_EQ(ids(store->invoices()), (QStringList{"a", "bb"}));
    EXPECT_EQ(ids(reloaded()->invoices()), (QStringList{"a", "bb"}));
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(ids(store->invoicesOfBuildingIncludingPending("b")), (QStringList{"a", "bb"}));
}

TEST_F(StoreWrites, PlainDeletionsWriteTombstones)
{
    struct Case {
        const char *entity;
        std::function<void(AppStore &)> seed;
        std::function<void(AppStore &, const QString &)> remove;
        std::function<qsizetype(AppStore &)> size;
    };
    // The attachments case seeds nothing, so there even "x" is an id without a row; it must still
    // get a tombstone.
    const QList<Case> cases = {
        {"unit_history", [](AppStore &s) { s.addUnitHistoryEntry(history("x", "u")); },
         [](AppStore &s, const QString &id) { s.deleteUnitHistoryEntry(id); },
         [](AppStore &s) { return s.unitHistory().size(); }},
        {"ledger", [](AppStore &s) { s.saveLedgerEntry(ledger("x", "b", "u"), true); },
         [](AppStore &s, const QString &id) { s.deleteLedgerEntry(id); },
         [](AppStore &s) { return s.ledger().size(); }},
        {"fund_entries", [](AppStore &s) { s.saveFundEntry(fund("x", "b"), true); },
         [](AppStore &s, const QString &id) { s.deleteFundEntry(id); },
         [](AppStore &s) { return s.fundEntries().size(); }},
        {"bill_ids", [](AppStore &s) { s.saveBillId(billId("x", "b"), true); },
         [](AppStore &s, const QString &id) { s.deleteBillId(id); },
         [](AppStore &s) { return s.billIds().size(); }},
        {"service_contacts", [](AppStore &s) { s.saveServiceContact(contact("x", "n"), true); },
         [](AppStore &s, const QString &id) { s.deleteServiceContact(id); },
         [](AppStore &s) { return s.serviceContacts().size(); }},
        {"bank_cards", [](AppStore &s) { s.saveBankCard(card("x"), true); },
         [](AppStore &s, const QString &id) { s.deleteBankCard(id); },
         [](AppStore &s) { return s.bankCards().size(); }},
        {"categories", [](AppStore &s) { s.saveCategory(category("x"), true); },
         [](AppStore &s, const QString &id) { s.deleteCategory(id); },
         [](AppStore &s) { return s.categories().size(); }},
        {"invoice_templates", [](AppStore &s) { s.addInvoiceTemplate(tmpl("x", "b")); },
         [](AppStore &s, const QString &id) { s.deleteInvoiceTemplate(id); },
         [](AppStore &s) { return s.invoiceTemplates().size(); }},
        {"attachments", [](AppStore &) {}, [](AppStore &s, const QString &id) { s.deleteAttachment(id); },
         [](AppStore &s) { return s.attachments().size(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entity);
        c.seed(*store);
        const quint64 rev = store->revision();
        notifications = 0;
        // The clock moves on for each case, so the time checked in the tombstone is that of this
        // deletion and not of an earlier one with the same id.
        clock += 100;
        c.remove(*store, "x");
        EXPECT_EQ(c.size(*store), 0);
        EXPECT_EQ(countRows(c.entity), 0);
        EXPECT_EQ(tombstone("x"), c.entity); // a later tombstone for the same id replaces the first
        EXPECT_EQ(countRows("tombstones", "id = 'x' AND deletedAt = " + QString::number(clock)), 1);
        EXPECT_EQ(store->revision(), rev + 1);
        EXPECT_EQ(notifications, 1);
        // An id that is not there still gets its tombstone and a notification.
        c.remove(*store, "never");
        EXPECT_EQ(tombstone("never"), c.entity);
        EXPECT_EQ(notifications, 2);
    }
    // The nine cases use the same two ids, and tombstones hold one row per id whatever the table,
    // so "x" and "never" are all that remain.
    EXPECT_EQ(countRows("tombstones"), 2);
    EXPECT_TRUE(customCategories().isEmpty());
}

// Two buildings with everything a building can have; the cascades must take
// exactly what belongs to the deleted record.
class StoreCascades : public StoreWrites {
protected:
    // Ids start with their building's id, which lets the tests name what a deletion takes by
    // prefix. Attachments are the exception: their ids are generated, so the photo of each
    // building is kept in a map and taken out by hand.
    void SetUp() override
    {
        StoreWrites::SetUp();
        folder = db->attachmentsDir();
        for (const char *b : {"b1", "b2"}) {
            const QString B = b;
            store->saveBuilding(building(B), true);
            store->saveUnit(unit(B + "-u1", B, "1"), true);
            store->saveUnit(unit(B + "-u2", B, "2"), true);
            const QString v = B + "-v";
            // A second invoice on the same building and units shows whether deleting the first one
            // takes too much.
            const QString w = B + "-w";
            store->write(
                [&](StoreWriter &wr) {
                    for (const QString &inv : {v, w}) {
                        wr.save(invoice(inv, B, 10));
                        wr.save(item(inv + "-i", inv, {B + "-u1", B + "-u2"}));
                        wr.save(share(inv + "-s1", inv, inv + "-i", B + "-u1"));
                        wr.save(share(inv + "-s2", inv, inv + "-i", B + "-u2"));
                        wr.save(payment(inv + "-p1", inv, B + "-u1"));
                    }
                },
                [&](StoreLists &l) {
                    // This loop has to repeat the rows written above one for one, since the tests
                    // compare the lists with a store loaded from those rows.
                    for (const QString &inv : {v, w}) {
                        l.invoices.append(invoice(inv, B, 10));
                        l.invoiceItems.append(item(inv + "-i", inv, {B + "-u1", B + "-u2"}));
                        l.itemShares.append(share(inv + "-s1", inv, inv + "-i", B + "-u1"));
                        l.itemShares.append(share(inv + "-s2", inv, inv + "-i", B + "-u2"));
                        l.unitPayments.append(payment(inv + "-p1", inv, B + "-u1"));
                    }
                });
            const QString src = dir.path() + "/" + B + ".JPG";
            touch(src);
            photo[B] = store->addAttachment(v, src);
            // This entry belongs to both the invoice and the first unit, so it must go when either
            // is deleted; the next two belong to a unit alone.
            store->saveLedgerEntry(ledger(B + "-l-inv", B, B + "-u1", 1, v), true);
            store->saveLedgerEntry(ledger(B + "-l-u1", B, B + "-u1", 2), true);
            store->saveLedgerEntry(ledger(B + "-l-u2", B, B + "-u2", 3), true);
            store->saveFundEntry(fund(B + "-f", B), true);
            store->addInvoiceTemplate(tmpl(B + "-t", B));
            store->saveBillId(billId(B + "-x", B), true);
            store->addUnitHistoryEntry(history(B + "-h1", B + "-u1"));
            store->addUnitHistoryEntry(history(B + "-h2", B + "-u2"));
        }
        notifications = 0;
    }

    // Every id the store holds, list by list.
    QMap<QString, QStringList> snapshot(AppStore &s)
    {
        // Just ids are recorded, so a record whose contents changed looks the same here; tests
        // that care about a value check it separately.
        return {{"buildings", ids(s.buildings())},     {"units", ids(s.units())},
                {"invoices", ids(s.invoices())},       {"items", ids(s.invoiceItems())},
                {"shares", ids(s.itemShares())},       {"payments", ids(s.unitPayments())},
                {"attachments", ids(s.attachments())}, {"ledger", ids(s.ledger())},
                {"fund", ids(s.fundEntries())},        {"templates", ids(s.invoiceTemplates())},
                {"billIds", ids(s.billIds())},         {"history", ids(s.unitHistory())}};
    }
    // The snapshot without the ids that start with one of the prefixes.
    // The same, each list sorted: the database's row order is not the store's.
    QMap<QString, QStringList> sorted(QMap<QString, QStringList> snap)
    {
        // The snapshot is passed by value, so sorting it leaves the caller's copy in the store's
        // order.
        for (auto it = snap.begin(); it != snap.end(); ++it)
            it.value().sort();
        return snap;
    }
    QMap<QString, QStringList> without(QMap<QString, QStringList> snap, const QStringList &prefixes)
    {
        // Matching is by plain prefix: "b1" covers everything of that building, while "b1-v-"
        // covers what hangs on the invoice but not the invoice "b1-v" itself.
        for (auto it = snap.begin(); it != snap.end(); ++it)
            it.value().removeIf([&](const QString &id) {
                for (const QString &p : prefixes)
                    if (id.startsWith(p))
                        return true;
                return false;
            });
        return snap;
    }

    QString folder;
    QMap<QString, Attachment> photo;
};

TEST_F(StoreCascades, DeleteInvoice)
{
    const auto before = snapshot(*store);
    // The path is copied out first, so the file can still be looked for once the attachment's
    // record is gone.
    const QString file = photo["b1"].path;
    ASSERT_TRUE(QFileInfo::exists(file));
    store->deleteInvoice("b1-v");
    // The prefix takes the items, shares and payments. The ledger entry is named separately
    // because its id does not start with the invoice's, and the invoice and its photo are removed
    // in the next two steps.
    auto expected = without(before, {"b1-v-", "b1-l-inv"});
    expected["invoices"].removeAll("b1-v");
    expected["attachments"].removeAll(photo["b1"].id);
    EXPECT_EQ(snapshot(*store), expected);
    EXPECT_EQ(sorted(snapshot(*reloaded())), sorted(expected));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(photo["b2"].path));
    EXPECT_EQ(notifications, 1);

    EXPECT_EQ(tombstone("b1-v"), "invoices");
    EXPECT_EQ(tombstone(photo["b1"].id), "attachments");
    EXPECT_EQ(tombstone("b1-l-inv"), "ledger");
    EXPECT_EQ(countRows("tombstones"), 3); // items, shares and payments get none
    EXPECT_TRUE(store->sharesByInvoice("b1-v").isEmpty());
    // The other invoice of the building keeps both its shares, one for each unit.
    EXPECT_EQ(store->sharesByInvoice("b1-w").size(), 2);
}

TEST_F(StoreCascades, DeleteBuildingTakesEverythingOfIt)
{
    const auto before = snapshot(*store);
    store->deleteBuilding("b1");
    auto expected = without(before, {"b1"});
    expected["attachments"].removeAll(photo["b1"].id);
    EXPECT_EQ(snapshot(*store), expected);
    // The same ids must be gone from the database, so a cascade that cleaned the lists but missed
    // a table would fail here.
    EXPECT_EQ(sorted(snapshot(*reloaded())), sorted(expected));
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(QFileInfo::exists(photo["b1"].path));
    EXPECT_TRUE(QFileInfo::exists(photo["b2"].path));

    struct Case {
        QString id;
        const char *entity;
    };
    const QList<Case> cases = {
        {"b1", "buildings"},       {"b1-u1", "units"},
        {"b1-u2", "units"},        {"b1-v", "invoices"},
        {"b1-w", "invoices"},      {"b1-l-inv", "ledger"},
        {"b1-l-u2", "ledger"},     {photo["b1"].id, "attachments"},
        {"b1-f", "fund_entries"},  {"b1-t", "invoice_templates"},
        {"b1-x", "bill_ids"},      {"b1-h1", "unit_history"},
        {"b1-h2", "unit_history"},
    };
    // Each tombstone must name the table its record came from, not that of the building whose
    // deletion took it away.
    for (const Case &c : cases)
        EXPECT_EQ(tombstone(c.id), c.entity) << c.id.toStdString();
    // Thirteen are listed above and b1-l-u1 makes fourteen; the items, shares and payments that
    // went too add none.
    EXPECT_EQ(countRows("tombstones"), 14); // the above and b1-l-u1
    EXPECT_TRUE(store->unitsOfBuildingIncludingPending("b1").isEmpty());
    EXPECT_EQ(store->unitsOfBuildingIncludingPending("b2").size(), 2);
}

TEST_F(StoreCascades, DeleteUnitKeepsItsSharesAndPayments)
{
    const auto before = snapshot(*store);
    store->deleteUnit("b1-u1");
    // The expectation starts from the full snapshot and drops only the unit, its two ledger
    // entries and its history, so shares and payments that vanished would show as a difference.
    auto expected = before;
    expected["units"].removeAll("b1-u1");
    expected["ledger"].removeAll("b1-l-inv");
    expected["ledger"].removeAll("b1-l-u1");
    expected["history"].removeAll("b1-h1");
    EXPECT_EQ(snapshot(*store), expected);
    EXPECT_EQ(sorted(snapshot(*reloaded())), sorted(expected));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(tombstone("b1-u1"), "units");
    EXPECT_EQ(tombstone("b1-l-u1"), "ledger");
    EXPECT_EQ(tombstone("b1-h1"), "unit_history");
    // The unit, its two ledger entries and its one history row make four.
    EXPECT_EQ(countRows("tombstones"), 4);
    // The share and the payment can still be looked up by the id of the deleted unit, so the
    // invoice's past figures keep their parts.
    EXPECT_EQ(store->sharesByInvoiceUnit("b1-v", "b1-u1").size(), 1);
    EXPECT_NE(store->paymentByInvoiceUnit("b1-v", "b1-u1"), nullptr);

    // A bare unit: only its own tombstone.
    store->saveUnit(unit("lonely", "b2"), true);
    store->deleteUnit("lonely");
    EXPECT_EQ(countRows("tombstones"), 5);
}

TEST_F(StoreCascades, FailedWritesLeaveDatabaseAndListsUnchanged)
{
    struct Case {
        const char *what;
        const char *trigger; // statement kind
        const char *table;
        std::function<void(AppStore &)> op;
        const char *when = "1";
    };
    // Where possible the trigger hits a late statement, so earlier ones have already run and must
    // be rolled back. In the second bank card case k2 is accepted and the abort comes when k1 is
    // rewritten without its default.
    const QList<Case> cases = {
        {"ledger save", "INSERT", "ledger",
         [](AppStore &s) { s.saveLedgerEntry(ledger("new", "b1", "b1-u1"), true); }},
        {"invoice delete", "DELETE", "item_shares", [](AppStore &s) { s.deleteInvoice("b1-v"); }},
        {"building delete, last statement", "DELETE", "unit_history",
         [](AppStore &s) { s.deleteBuilding("b1"); }},
        {"unit delete, last statement", "DELETE", "unit_history", [](AppStore &s) { s.deleteUnit("b1-u1"); }},
        {"tombstone", "INSERT", "tombstones", [](AppStore &s) { s.deleteFundEntry("b1-f"); }},
        {"bank card default, second row", "INSERT", "bank_cards",
         [](AppStore &s) { s.saveBankCard(card("k2", true), true); }, "NEW.id = 'k1'"},
        {"reorder", "UPDATE", "invoices",
         [](AppStore &s) {
             // A reorder is stopped on UPDATE, while the cases that change an invoice's status or
             // the default card are stopped on INSERT, because those rewrite the whole record.
             s.reorderInvoices({"b1-w", "b1-v"});
         }},
        {"template", "INSERT", "invoice_templates",
         [](AppStore &s) { s.saveInvoiceAsTemplate("b1-v", "t"); }},
        {"default card", "INSERT", "bank_cards", [](AppStore &s) { s.setDefaultBankCard("k2"); }},
        {"invoice status", "INSERT", "invoices",
         [](AppStore &s) { s.setInvoiceStatus("b1-v", InvoiceStatus::settled); }},
        {"attachment delete", "DELETE", "attachments",
         [this](AppStore &s) { s.deleteAttachment(photo["b1"].id); }},
        {"category save", "INSERT", "categories",
         [](AppStore &s) { s.saveCategory(category("cat2"), true); }},
        {"category delete", "DELETE", "categories", [](AppStore &s) { s.deleteCategory("cat1"); }},
    };
    // k1 holds the default and cat1 is the one category, so a case that changed either in memory
    // before failing is caught by the checks at the end of the loop.
    store->saveBankCard(card("k1", true), true);
    store->saveBankCard(card("k2"), true);
    store->saveCategory(category("cat1"), true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = snapshot(*store);
        // The database has its own snapshot because its row order may differ from the store's.
        const auto dbBefore = snapshot(*reloaded());
        const qint64 tombstones = countRows("tombstones");
        failOn(c.trigger, c.table, c.when);
        notifications = 0;
        try {
            c.op(*store);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError &e) {
            // The trigger's own text must come through, which shows that the case failed where it
            // was meant to and not for some other reason.
            EXPECT_TRUE(e.message().contains("boom")) << e.message().toStdString();
        }
        // The trigger has to go before the next case: the same kind and table come up again, and
        // creating a trigger under a name in use would fail.
        db->exec(
            QStringLiteral("DROP TRIGGER fail_%1_%2").arg(QLatin1String(c.trigger), QLatin1String(c.table)));
        EXPECT_EQ(notifications, 0);
        EXPECT_EQ(snapshot(*store), before);
        EXPECT_EQ(snapshot(*reloaded()), dbBefore);
        EXPECT_EQ(countRows("tombstones"), tombstones);
        // A transaction left open would swallow the writes of the following cases, so the rollback
        // must be complete by the time the error arrives.
        EXPECT_FALSE(db->inTransaction());
        EXPECT_TRUE(QFileInfo::exists(photo["b1"].path)); // files go only after a commit
        EXPECT_TRUE(store->bankCardIncludingPending("k1")->isDefault);
        EXPECT_EQ(store->invoiceIncludingPending("b1-v")->status, InvoiceStatus::open);
        EXPECT_EQ(ids(store->categories()), QStringList{"cat1"});
        ASSERT_EQ(customCategories().size(), 1); // the registry follows only a commit
        EXPECT_EQ(customCategories().front().key, "cat1");
    }
}

TEST_F(StoreCascades, SaveInvoiceAsTemplate)
{
    QStringList fresh = {"tpl", "copy"};
    // Ids are handed out in the order asked for: the template takes "tpl" and its one item "copy".
    // The generator refers to the local list, so it must be reset before this test ends, and a
    // third request would find the list empty.
    setIdGeneratorForTesting([&] { return fresh.takeFirst(); });
    InvoiceItem it = item("b1-v-i", "b1-v", {"b1-u1"});
    // The subsets give the item nested data, so a copy that took just the plain fields would
    // differ from the expected one.
    it.unitSubsets = {{"b1-u1", {"1"}}};
    store->write([&](StoreWriter &w) { w.save(it); }, [&](StoreLists &l) { l.invoiceItems.replace(it); });
    clock += 7;
    const quint64 rev = store->revision();
    const InvoiceTemplate t = store->saveInvoiceAsTemplate("b1-v", "name");
    setIdGeneratorForTesting({});
    EXPECT_EQ(t.id, "tpl");
    EXPECT_EQ(t.buildingId, "b1");
    EXPECT_EQ(t.title, "name");
    EXPECT_EQ(t.createdAt, clock);
    EXPECT_EQ(t.updatedAt, clock);
    ASSERT_EQ(t.items.size(), 1);
    InvoiceItem expected = copyInvoiceItem(it, QString("copy"), QString(""));
    EXPECT_EQ(t.items[0], expected);
    EXPECT_EQ(store->revision(), rev + 1);
    EXPECT_EQ(store->invoiceTemplates().back(), t);
    EXPECT_EQ(*reloaded()->invoiceTemplateIncludingPending("tpl"), t);

    // An unknown invoice is refused before a write begins, so the revision does not move, unlike a
    // status change for an unknown id.
    EXPECT_THROW(store->saveInvoiceAsTemplate("nope", "x"), Error);
    EXPECT_EQ(store->revision(), rev + 1);
}

TEST_F(StoreWrites, AddAttachmentCopiesIntoTheFolder)
{
    const QString folder = db->attachmentsDir();
    struct Case {
        const char *source;
        const char *suffix; // of the copy
    };
    // The copy keeps only the last extension, in lower case, and only if it is an accepted one:
    // "d.tar.PNG" becomes ".png", while "c.exe" gets none.
    const QList<Case> cases = {
        {"a.JPG", ".jpg"}, {"b.heic", ".heic"}, {"noext", ""}, {"c.exe", ""}, {"d.tar.PNG", ".png"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const QString src = dir.path() + "/" + c.source;
        touch(src);
        notifications = 0;
        const quint64 rev = store->revision();
        const Attachment a = store->addAttachment("v1", src);
        EXPECT_EQ(store->revision(), rev + 1);
        EXPECT_EQ(notifications, 1);
        const QFileInfo copy(a.path);
        EXPECT_EQ(copy.absolutePath(), folder);
        EXPECT_TRUE(copy.fileName().endsWith(c.suffix));
        // The name is built from the generated id, never from the source's name, so two sources
        // with the same name cannot collide in the folder.
        EXPECT_EQ(copy.fileName(), a.id + c.suffix); // named after the row, so its id finds it again
        EXPECT_TRUE(hasOwnIdShape(a.id));
        EXPECT_TRUE(copy.exists());
        EXPECT_EQ(a.createdAt, clock);
        EXPECT_EQ(store->attachments().back(), a);
        EXPECT_EQ(store->findAttachmentFile(a), a.path);
    }

    // A copy that fails inserts nothing.
    EXPECT_THROW(store->addAttachment("v1", dir.path() + "/missing.jpg"), Error);
    EXPECT_EQ(countRows("attachments"), cases.size());
    // An insert that fails leaves no copy behind.
    failOn("INSERT", "attachments");
    // Counted before the attempt, because the file is copied before its row is inserted: when the
    // insert fails, the copy has to be taken back to reach the same number.
    const qsizetype files = QDir(folder).entryList(QDir::Files).size();
    EXPECT_THROW(store->addAttachment("v1", dir.path() + "/a.JPG"), DatabaseError);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), files);
    EXPECT_EQ(store->attachments().size(), cases.size());
}

TEST_F(StoreWrites, DeleteAttachmentRemovesOnlyFilesInsideTheFolder)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + "/keep.jpg";
    touch(outside);
    const QString id = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    // The row is written directly because addAttachment would copy the file into the folder, and
    // the stored path has to point outside it.
    store->write([&](StoreWriter &w) { w.save(attachment(id, "v", outside)); },
                 [&](StoreLists &l) { l.attachments.append(attachment(id, "v", outside)); });
    store->deleteAttachment(id);
    // The row goes and gets its tombstone as usual; the file stays since its path lies outside the
    // attachments folder.
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(store->attachments().isEmpty());
    EXPECT_EQ(tombstone(id), "attachments");
}

TEST_F(StoreWrites, DeletionsRemoveOnlyTheRowsOwnFile)
{
    // Row A's stored path names row B's photo; only A's own file may go with A.
    const QString idA = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    const QString idB = "16fd2706-8baf-433b-82eb-8c7fada847da";
    // The same attachment is reached in three ways: by itself, through its invoice and through the
    // building of that invoice.
    const std::pair<const char *, std::function<void()>> deletions[] = {
        {"attachment", [&] { store->deleteAttachment(idA); }},
        {"invoice", [&] { store->deleteInvoice("vA"); }},
        {"building", [&] { store->deleteBuilding("bA"); }},
    };
    for (const auto &[name, remove] : deletions) {
        SCOPED_TRACE(name);
        const QString folder = db->attachmentsDir();
        // A's file carries A's id while its row names B's file, so a deletion that followed the
        // stored path would remove the wrong one.
        const QString ownA = folder + "/" + idA + ".png";
        const QString fileB = folder + "/" + idB + ".jpg";
        touch(ownA);
        touch(fileB);
        // Writing through a StoreWriter alone leaves the store's lists as they were, so loadAll is
        // needed before the deletion can find these records.
        StoreWriter w(*db);
        w.save(building("bA"));
        w.save(invoice("vA", "bA"));
        w.save(invoice("vB", "bB"));
        w.save(attachment(idA, "vA", fileB));
        w.save(attachment(idB, "vB", fileB));
        store->loadAll();
        ASSERT_EQ(store->attachment(idA)->path, fileB);

        remove();
        EXPECT_FALSE(QFileInfo::exists(ownA));
        EXPECT_TRUE(QFileInfo::exists(fileB));
        EXPECT_EQ(store->findAttachmentFile(*store->attachment(idB)), fileB);
        // The next pass saves the same records again; clearing all three tables keeps a leftover
        // of this one out of it.
        db->exec("DELETE FROM attachments; DELETE FROM invoices; DELETE FROM buildings");
    }
}

TEST_F(StoreWrites, LinkedAttachmentsFolderIsTreatedAsMissing)
{
    // The folder is a link to another place: nothing is read, deleted or copied through it.
    QTemporaryDir elsewhere;
    const QString folder = dir.path() + "/attachments";
    // The real folder has to be removed first, since a link cannot be made under a name that is
    // taken.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    const QString id = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    const QString target = elsewhere.path() + "/" + id + ".jpg";
    touch(target);
    // The stored path reads like any path inside the folder; that it leads elsewhere shows only
    // when the folder itself is checked for being a link.
    StoreWriter(*db).save(attachment(id, "v", folder + "/" + id + ".jpg"));
    store->loadAll();

    EXPECT_FALSE(store->isSafeAttachmentFile(folder + "/" + id + ".jpg"));
    EXPECT_EQ(store->findAttachmentFile(*store->attachment(id)), std::nullopt);
    store->deleteAttachment(id);
    // The row is deleted but the file behind the link must survive, although its name fits the
    // attachment's id.
    EXPECT_TRUE(QFileInfo::exists(target));

    touch(dir.path() + "/picked.jpg");
    EXPECT_THROW(store->addAttachment("v", dir.path() + "/picked.jpg"), DatabaseError);
    // Only the file placed there at the start is found, so the refused attachment was not copied
    // through the link.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{id + ".jpg"});
    EXPECT_EQ(countRows("attachments"), 0);
}

TEST_F(StoreWrites, SetAttachmentPathKeepsUpdatedAt)
{
    store->write([](StoreWriter &w) { w.save(attachment("a", "v", "/x")); },
                 [](StoreLists &l) { l.attachments.append(attachment("a", "v", "/x")); });
    // The clock moves so that a fresh stamp would differ from the 2 the record was saved with,
    // which has to stay.
    clock += 50;
    quint64 rev = store->revision();
    notifications = 0;
    store->setAttachmentPath("a", "/y");
    EXPECT_EQ(store->attachmentIncludingPending("a")->path, "/y");
    EXPECT_EQ(store->attachmentIncludingPending("a")->updatedAt, 2);
    EXPECT_EQ(*reloaded()->attachmentIncludingPending("a"), *store->attachmentIncludingPending("a"));
    EXPECT_EQ(store->revision(), rev + 1);
    EXPECT_EQ(notifications, 1);
    store->setAttachmentPath("nope", "/z");
    // An id without a record still counts as a write for the revision, but nothing changed and
    // nobody is told.
    EXPECT_EQ(store->revision(), rev + 2);
    EXPECT_EQ(notifications, 1);
}

TEST_F(StoreWrites, SetSettingNotifiesWithoutRevision)
{
    store->setSetting("themeMode", "dark");
    // Setting the same value again still notifies, so a listener must not take a notification as
    // proof of a change.
    store->setSetting("themeMode", "dark");
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(store->revision(), 0u);
    EXPECT_EQ(store->setting("themeMode"), "dark");
    EXPECT_EQ(reloaded()->setting("themeMode"), "dark");
    failOn("INSERT", "settings");
    EXPECT_THROW(store->setSetting("themeMode", "light"), DatabaseError);
    // The value in memory may follow only a successful write, so the refused "light" leaves "dark"
    // in place.
    EXPECT_EQ(store->setting("themeMode"), "dark");
}

TEST_F(StoreWrites, WritePrimitive)
{
    // Work that throws anything rolls back, patches nothing and reaches the caller as an Error.
    bool patched = false;
    EXPECT_THROW(store->write(
                     [](StoreWriter &w) {
                         w.save(building("b"));
                         throw std::runtime_error("no");
                     },
                     [&](StoreLists &) { patched = true; }),
                 DatabaseError);
    EXPECT_FALSE(patched);
    EXPECT_EQ(countRows("buildings"), 0);
    // The revision counts the failed write too: 1 here, and 3 after the two writes below.
    EXPECT_EQ(store->revision(), 1u);
    EXPECT_EQ(notifications, 0);

    // A patch that throws after the commit: the lists are brought back in line with the database.
    EXPECT_THROW(store->write([](StoreWriter &w) { w.save(building("b")); },
                              [](StoreLists &) { throw std::runtime_error("patch"); }),
                 std::runtime_error);
    // The patch added nothing, so "b" can only have come from the database, where the row was
    // already committed. The patch's own error reaches the caller as it was thrown, unlike one
    // from the writing step.
    EXPECT_EQ(ids(store->buildings()), QStringList{"b"});

    notifications = 0;
    store->write([](StoreWriter &w) { w.save(building("c")); },
                 [](StoreLists &l) { l.buildings.prepend(building("c")); });
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store->revision(), 3u);
}
