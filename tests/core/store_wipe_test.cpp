// The full wipe, and the deletes that wait behind an undo snackbar.

#include "core/errors.h"
#include "core/schema.h"
#include "store_fixture.h"

#include <QDir>
#include <QFileInfo>

using namespace ravelto;
using namespace fx;

namespace {

// Seeds a row in several tables, a setting and a photo file for the wipe to remove, with two fund
// entries so that two deletes can wait at once.
class StoreWipe : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store->loadAll();
        store->saveBuilding(building("b"), true);
        store->saveUnit(unit("u", "b", "1"), true);
        store->saveFundEntry(fund("f1", "b"), true);
        store->saveFundEntry(fund("f2", "b"), true);
        store->setSetting(QStringLiteral("themeMode"), QStringLiteral("dark"));
        // Just the file is made and no attachment row names it, so its removal shows that the wipe
        // does not depend on rows to find files.
        photo =
            QDir(db->attachmentsDir()).filePath(QStringLiteral("0a0a0a0a-0000-4000-8000-000000000001.jpg"));
        touch(photo);
        notifications = 0;
    }
    // Defers the fund entry's delete as the undo snackbar does; counts its runs.
    quint64 deferFundDelete(const QString &id)
    {
        // The id counts as pending from this call until its ticket is run or dropped. The run is
        // counted before the delete, so a delete that throws would still be counted.
        return store->deferDelete(id, [this, id] {
            ++deletesRun;
            store->deleteFundEntry(id);
        });
    }

    QString photo;
    int deletesRun = 0;
};

} // namespace

TEST_F(StoreWipe, DropsTheDeletesWaitingBehindTheirUndoAndTellsListenersOnce)
{
    const quint64 first = deferFundDelete(QStringLiteral("f1"));
    const quint64 second = deferFundDelete(QStringLiteral("f2"));
    // Read after the two deferrals, so the rise by one expected below belongs to the wipe alone.
    const quint64 revision = store->revision();
    notifications = 0;
    int forgotten = 0;

    store->wipeAll([&] {
        ++forgotten;
        store->notify(); // as forgetting the session token does
    });

    // The notify inside the callback and the wipe's own change reach listeners as a single
    // notification.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(forgotten, 1);
    EXPECT_EQ(store->revision(), revision + 1);
    for (const QString &table : schemaTableNames())
        EXPECT_EQ(countRows(table), 0) << table.toStdString();
    EXPECT_TRUE(store->buildings().isEmpty());
    EXPECT_TRUE(store->fundEntries().isEmpty());
    EXPECT_TRUE(store->settings().isEmpty());
    EXPECT_TRUE(store->pendingDeleteIds().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(photo));
    EXPECT_FALSE(store->isDeferredDelete(first));
    EXPECT_FALSE(store->isDeferredDelete(second));

    // The snackbars close after the wipe, one by its time, one by its undo:
    // neither writes anything or tells anyone.
    store->runDeferredDelete(first);
    store->dropDeferredDelete(second);
    EXPECT_EQ(deletesRun, 0);
    // A fund entry deleted by its closing snackbar would have left a tombstone, so an empty table
    // shows that neither ticket reached the database.
    EXPECT_EQ(countRows(QStringLiteral("tombstones")), 0);
    EXPECT_EQ(notifications, 1);
}

TEST_F(StoreWipe, FailedWipeKeepsEverythingAndTheDeleteWaitingBehindItsUndo)
{
    const quint64 ticket = deferFundDelete(QStringLiteral("f1"));
    // The trigger fires per deleted row, so it depends on the unit saved in SetUp; with no units
    // the wipe would go through.
    db->exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE DELETE ON units BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    notifications = 0;
    int forgotten = 0;

    EXPECT_THROW(store->wipeAll([&] { ++forgotten; }), DatabaseError);

    EXPECT_EQ(notifications, 0);
    // The callback must not run when the wipe fails, or the session would be forgotten while the
    // data stays.
    EXPECT_EQ(forgotten, 0);
    EXPECT_EQ(countRows(QStringLiteral("fund_entries")), 2);
    // fundEntries() still lists f1 while its delete is pending; fundEntriesOfBuilding() leaves
    // pending entries out.
    EXPECT_EQ(ids(store->fundEntries()).size(), 2);
    EXPECT_EQ(store->setting(QStringLiteral("themeMode")), QStringLiteral("dark"));
    EXPECT_TRUE(QFileInfo::exists(photo));
    EXPECT_TRUE(store->isPendingDelete(QStringLiteral("f1")));
    // Notifications flow again, and the delete still runs when its snackbar closes.
    store->runDeferredDelete(ticket);
    EXPECT_EQ(deletesRun, 1);
    EXPECT_EQ(tombstone(QStringLiteral("f1")), QStringLiteral("fund_entries"));
    EXPECT_FALSE(store->isPendingDelete(QStringLiteral("f1")));
    EXPECT_GT(notifications, 0);
}

TEST_F(StoreWipe, ADeferredDeleteRunsOrIsDroppedOnceAndClearsItsIdEvenWhenItFails)
{
    const quint64 undone = deferFundDelete(QStringLiteral("f1"));
    const quint64 failing =
        store->deferDelete(QStringLiteral("f2"), [] { throw Error(QStringLiteral("نشد")); });
    EXPECT_TRUE(store->isPendingDelete(QStringLiteral("f1")));
    EXPECT_EQ(store->fundEntriesOfBuilding(QStringLiteral("b")).size(), 0);

    store->dropDeferredDelete(undone);
    store->runDeferredDelete(undone); // already undone: nothing
    EXPECT_EQ(deletesRun, 0);
    EXPECT_FALSE(store->isPendingDelete(QStringLiteral("f1")));
    EXPECT_EQ(countRows(QStringLiteral("fund_entries")), 2);

    // The error reaches the caller, yet the ticket and the pending mark are gone, so f2 shows
    // again and the building is back to two entries.
    EXPECT_THROW(store->runDeferredDelete(failing), Error);
    EXPECT_FALSE(store->isPendingDelete(QStringLiteral("f2")));
    EXPECT_FALSE(store->isDeferredDelete(failing));
    EXPECT_EQ(store->fundEntriesOfBuilding(QStringLiteral("b")).size(), 2);

    const quint64 ran = deferFundDelete(QStringLiteral("f1"));
    store->runDeferredDelete(ran);
    // The ticket was used up by the first run, so the second changes nothing: one run counted, one
    // of two rows left.
    store->runDeferredDelete(ran);
    EXPECT_EQ(deletesRun, 1);
    EXPECT_EQ(countRows(QStringLiteral("fund_entries")), 1);
    EXPECT_TRUE(store->pendingDeleteIds().isEmpty());
}
