// Writes combined in a batch, the merge's write-and-reload, and the read
// surface that leaves out records behind a running undo.
#include "core/accounting.h"
#include "core/errors.h"
#include "store_fixture.h"

using namespace ravelto;
using namespace fx;

namespace {

// Each test starts from one building, two units and one setting, all saved through the store, so
// its lists and the file agree before the test adds anything.
class StoreBatch : public StoreTest {
protected:
    void SetUp() override
    {
        // The base class creates the database and the store, so it has to run before the seeding
        // writes.
        StoreTest::SetUp();
        store->saveBuilding(building("b"), true);
        store->saveUnit(unit("u1", "b", "1"), true);
        store->saveUnit(unit("u2", "b", "2"), true);
        store->setSetting("themeMode", "dark");
        // Cleared last, so that a test counts only the notifications of its own writes.
        notifications = 0;
    }
    // Makes one kind of write on one table fail from here on, by a trigger that aborts the
    // statement before a row is touched. Other tables still accept writes, which lets a test fail
    // halfway through a sequence. failOn("INSERT", "ledger") creates a trigger named
    // fail_INSERT_ledger.
    void failOn(const char *what, const char *table)
    {
        db->exec(
            QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'boom'); END")
                .arg(QLatin1String(what), QLatin1String(table)));
    }
    // What the store holds and what the file holds, as ids and one setting.
    QStringList state(AppStore &s)
    {
        // One string for each list, with ids in list order, so a changed order shows up as well as
        // a missing record. The set of pending ids has no fixed order; comparing it joined works
        // as long as a test marks no more than one.
        return QStringList{
            ids(s.buildings()).join(','),    ids(s.units()).join(','),
            ids(s.invoices()).join(','),     ids(s.invoiceItems()).join(','),
            ids(s.unitPayments()).join(','), ids(s.ledger()).join(','),
            s.setting("themeMode"),          QStringList(s.pendingDeleteIds().values()).join(',')};
    }
};

TEST_F(StoreBatch, SecondWriteFailingLeavesDatabaseAndListsAsBefore)
{
    const QStringList before = state(*store);
    // The temporary store lives until the end of this statement, long enough for state() to copy
    // its ids into strings.
    const QStringList fileBefore = state(*reloaded());
    failOn("INSERT", "ledger");
    // The batch lives inside the try block, so unwinding destroys it before the catch body runs.
    // By the time of the checks below, the undo has already happened.
    try {
        AppStore::Batch batch(*store);
        store->saveUnit(unit("u3", "b", "3"), true);
        // The first write's patch is already visible to the second.
        ASSERT_NE(store->unit("u3"), nullptr);
        // A setting and a pending mark are not records in a list, so these two writes check that
        // the undo covers them too.
        store->setSetting("themeMode", "light");
        store->markPendingDelete("u1");
        store->saveLedgerEntry(ledger("l", "b", "u3"), true); // fails
        batch.commit();
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError &e) {
        // The trigger's own text proves that the ledger insert failed, not some earlier write.
        EXPECT_TRUE(e.message().contains("boom"));
    }
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(state(*store), before);
    EXPECT_EQ(state(*reloaded()), fileBefore);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_FALSE(store->inBatch());
    // The indexes follow the restored lists.
    EXPECT_EQ(store->unitIncludingPending("u3"), nullptr);
    // The parentheses around the expected list keep its comma from splitting the macro's
    // arguments.
    EXPECT_EQ(ids(store->unitsOfBuildingIncludingPending("b")), (QStringList{"u1", "u2"}));
}

TEST_F(StoreBatch, CommitNotifiesOnceAfterEveryWrite)
{
    // An invoice and a payment on it: the payment reads the shares the save made.
    Invoice inv = invoice("v", "b", 1);
    InvoiceItem it = item("i", "v", {"u1", "u2"});
    const quint64 revision = store->revision();
    {
        AppStore::Batch batch(*store);
        saveInvoice(*store, inv, {it}, true);
        toggleUnitPaid(*store, "v", "u1");
        EXPECT_EQ(notifications, 0);
        batch.commit();
    }
    EXPECT_EQ(notifications, 1);
    // The revision moves by two across the batch although only one notification went out, so the
    // two counters can't stand in for each other.
    EXPECT_EQ(store->revision(), revision + 2);
    EXPECT_TRUE(isUnitPaid(*store, "v", "u1"));
    EXPECT_TRUE(isUnitPaid(*reloaded(), "v", "u1"));

    // A batch in which nothing changed says nothing.
    notifications = 0;
    {
        AppStore::Batch batch(*store);
        // No invoice has this id, so the call changes nothing and the commit has nothing to
        // announce.
        store->setInvoiceStatus("missing", InvoiceStatus::settled);
        batch.commit();
    }
    EXPECT_EQ(notifications, 0);
}

TEST_F(StoreBatch, LeavingWithoutCommitUndoesEverything)
{
    const QStringList before = state(*store);
    {
        AppStore::Batch batch(*store);
        store->deleteUnit("u2");
        store->saveCategory(category("cat"), true);
        // customCategories() takes no store: it reads a list shared by the whole process. Saving a
        // category updates that list at once, so the undo has to put it back along with the
        // store's own.
        EXPECT_EQ(customCategories().size(), 1);
    } // no commit: an early return
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(state(*store), before);
    EXPECT_EQ(state(*reloaded()), before);
    EXPECT_TRUE(store->categories().isEmpty());
    EXPECT_TRUE(customCategories().isEmpty());
    // The delete was undone, so no tombstone for the unit may remain in the file.
    EXPECT_EQ(tombstone("u2"), "");
}

// Batches nest: u4 goes with its uncommitted inner batch, while u3 from before it and u5 from the
// next one stay. An inner commit only hands its writes to the outer batch, and the single
// notification waits for the outer commit.
TEST_F(StoreBatch, InnerBatchUndoesOnlyItsOwnPart)
{
    {
        AppStore::Batch outer(*store);
        store->saveUnit(unit("u3", "b", "3"), true);
        {
            AppStore::Batch inner(*store);
            store->saveUnit(unit("u4", "b", "4"), true);
        } // left without commit
        {
            AppStore::Batch inner(*store);
            store->saveUnit(unit("u5", "b", "5"), true);
            inner.commit();
        }
        EXPECT_EQ(notifications, 0);
        outer.commit();
    }
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(ids(store->units()), (QStringList{"u1", "u2", "u3", "u5"}));
    QStringList inFile = ids(reloaded()->units());
    // Sorted because this check is about which rows reached the file, not about the order a load
    // gives them.
    inFile.sort();
    EXPECT_EQ(inFile, (QStringList{"u1", "u2", "u3", "u5"}));

    // An inner batch that changed something and was undone leaves nothing to announce.
    notifications = 0;
    {
        AppStore::Batch outer(*store);
        {
            AppStore::Batch inner(*store);
            store->saveUnit(unit("u6", "b", "6"), true);
        }
        outer.commit();
    }
    EXPECT_EQ(notifications, 0);
}

TEST_F(StoreBatch, WriteAndReload)
{
    // What a merge does: rows of several tables, then every list read again.
    const quint64 revision = store->revision();
    // The writer puts rows into the tables, and the lists learn of them from the reload that
    // follows. Two rows in two tables count as one revision step and one notification.
    store->writeAndReload([](StoreWriter &w) {
        w.save(building("b2"));
        w.save(unit("u9", "b2", "9"));
    });
    EXPECT_EQ(store->revision(), revision + 1);
    EXPECT_EQ(notifications, 1);
    EXPECT_NE(store->unit("u9"), nullptr);

    // The building is written before the unit fails, so a missing b3 shows that the whole callback
    // is one transaction. The row count asks the database directly, in case only the lists had
    // been restored.
    failOn("INSERT", "units");
    EXPECT_THROW(store->writeAndReload([](StoreWriter &w) {
        w.save(building("b3"));
        w.save(unit("u10", "b3"));
    }),
                 DatabaseError);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store->buildingIncludingPending("b3"), nullptr);
    EXPECT_EQ(countRows("buildings", "id = 'b3'"), 0);
}

TEST_F(StoreBatch, ReadSurfaceLeavesOutPendingDeletes)
{
    Invoice inv = invoice("v", "b", 1);
    saveInvoice(*store, inv, {item("i", "v", {"u1", "u2"})}, true);
    store->saveLedgerEntry(ledger("l", "b", "u1"), true);
    store->saveFundEntry(fund("f", "b"), true);
    store->addUnitHistoryEntry(history("h", "u1"));
    // Ids of five different kinds go through the same call: a pending mark is kept by id alone,
    // without the kind of record.
    for (const char *id : {"u1", "v", "l", "f", "h"})
        store->markPendingDelete(id);

    EXPECT_EQ(store->unit("u1"), nullptr);
    EXPECT_EQ(store->invoice("v"), nullptr);
    EXPECT_EQ(store->invoiceItem("i"), nullptr); // an item goes with its invoice
    EXPECT_EQ(store->ledgerEntry("l"), nullptr);
    EXPECT_EQ(store->fundEntry("f"), nullptr);
    EXPECT_EQ(store->historyEntry("h"), nullptr);
    EXPECT_EQ(ids(store->allUnits()), QStringList{"u2"});
    EXPECT_TRUE(store->allInvoices().isEmpty());
    EXPECT_TRUE(store->invoicesOfBuilding("b").isEmpty());
    EXPECT_TRUE(store->ledgerOfBuilding("b").isEmpty());
    EXPECT_TRUE(store->ledgerOfUnit("u1").isEmpty());
    EXPECT_TRUE(store->fundEntriesOfBuilding("b").isEmpty());
    EXPECT_TRUE(store->historyOfUnit("u1").isEmpty());
    // This is the free function that takes the store, not a store method; it has to leave out the
    // marked unit as well.
    EXPECT_EQ(ids(unitsOfBuilding(*store, "b")), QStringList{"u2"});

    // The variants that say so still find them.
    EXPECT_NE(store->unitIncludingPending("u1"), nullptr);
    EXPECT_NE(store->invoiceIncludingPending("v"), nullptr);
    EXPECT_EQ(ids(store->unitsOfBuildingIncludingPending("b")), (QStringList{"u1", "u2"}));
    EXPECT_EQ(ids(store->ledgerOfBuildingIncludingPending("b")), QStringList{"l"});

    // The record never left the list, so clearing the mark is enough to bring it back.
    store->clearPendingDelete("u1");
    EXPECT_NE(store->unit("u1"), nullptr);
}

} // namespace
