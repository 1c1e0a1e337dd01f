// A full disk: every write, a batch of them, the merge's write and the open at
// start fail with the one Persian sentence, and leave the file and the lists as
// they were.

#include "core/accounting.h"
#include "core/database.h"
#include "core/database_files.h"
#include "core/errors.h"
#include "core/full_disk.h"
#include "store_fixture.h"

#include <cerrno>
#include <functional>
#include <sqlite3.h>

using namespace ravelto;

namespace {

const QString kDiskFull = QStringLiteral(
    "فضای دیسک پر است و هیچ داده‌ای از دست نرفت؛ کمی فضا آزاد کنید و دوباره "
    "امتحان کنید.");

// Every row of every table, in rowid order.
QString fileState(AppDatabase &db)
{
    QString out;
    for (const QString &table : schemaTableNames()) {
        out += table + QLatin1Char('\n');
        for (const QVariantMap &row : db.select(QStringLiteral("SELECT * FROM ") + table))
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                out += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
        out += QLatin1Char('\n');
    }
    return out;
}

QStringList listState(const AppStore &s)
{
    return {fx::ids(s.buildings()).join(','),      fx::ids(s.units()).join(','),
            fx::ids(s.invoices()).join(','),       fx::ids(s.invoiceItems()).join(','),
            fx::ids(s.itemShares()).join(','),     fx::ids(s.ledger()).join(','),
            s.setting(QStringLiteral("themeMode"))};
}

class DiskFull : public StoreTest {
protected:
    void SetUp() override
    {
        disk = std::make_unique<fulldisk::FullDisk>(); // before the fixture opens the file
        StoreTest::SetUp();
        store->loadAll();
        store->saveBuilding(fx::building("b"), true);
        store->saveUnit(fx::unit("u1", "b", "1"), true);
        store->saveUnit(fx::unit("u2", "b", "2"), true);
        Invoice invoice = fx::invoice("v", "b");
        saveInvoice(*store, invoice, {fx::item("i", "v")}, true);
        store->setSetting(QStringLiteral("themeMode"), QStringLiteral("dark"));
    }
    void TearDown() override
    {
        disk->setFull(false);
        StoreTest::TearDown();
        disk.reset();
    }

    std::unique_ptr<fulldisk::FullDisk> disk;
};

} // namespace

TEST(DiskFullText, NoSpaceReadsAsTheSentenceWhateverSqliteCalledIt)
{
    struct Case {
        int code;
        int systemError;
        bool full;
    };
    const Case cases[] = {
        {SQLITE_FULL, 0, true},
        {SQLITE_IOERR_WRITE, ENOSPC, true},
        {SQLITE_IOERR_SHMSIZE, ENOSPC, true},
        {SQLITE_IOERR_FSYNC, EDQUOT, true},
        {SQLITE_CANTOPEN, ENOSPC, true},
        {SQLITE_IOERR_WRITE, EIO, false},
        {SQLITE_CORRUPT, ENOSPC, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const DatabaseError e = sqliteError(c.code, QStringLiteral("sqlite's text"), c.systemError);
        EXPECT_EQ(isDiskFull(e), c.full);
        EXPECT_EQ(e.message(), c.full ? kDiskFull : QStringLiteral("sqlite's text"));
        EXPECT_EQ(e.code(), c.full ? SQLITE_FULL : c.code & 0xff);
    }
}

TEST_F(DiskFull, EveryWriteSaysSoAndLeavesFileAndListsAsTheyWere)
{
    const std::pair<const char *, std::function<void()>> writes[] = {
        {"save", [&] { store->saveBuilding(fx::building("b2"), true); }},
        {"invoice save",
         [&] {
             Invoice invoice = *store->invoice(QStringLiteral("v"));
             invoice.title = QStringLiteral("آب");
             saveInvoice(*store, invoice, {fx::item("i", "v"), fx::item("i2", "v")}, false);
         }},
        {"delete", [&] { store->deleteBuilding(QStringLiteral("b")); }},
        {"setting", [&] { store->setSetting(QStringLiteral("themeMode"), QStringLiteral("light")); }},
        {"batch",
         [&] {
             AppStore::Batch batch(*store);
             store->saveUnit(fx::unit("u3", "b", "3"), true);
             store->saveLedgerEntry(fx::ledger("l", "b", "u3"), true);
             store->setSetting(QStringLiteral("themeMode"), QStringLiteral("light"));
             batch.commit();
         }},
        // The merge's write: rows of every table at once, then a reload.
        {"write and reload",
         [&] {
             store->writeAndReload([](StoreWriter &w) {
                 for (int i = 0; i < 200; ++i)
                     w.save(fx::unit(QStringLiteral("m%1").arg(i), QStringLiteral("b")));
                 w.deleteId("invoices", QStringLiteral("v"));
             });
         }},
    };
    const QString fileBefore = fileState(*db);
    const QStringList listsBefore = listState(*store);
    for (const auto &[name, write] : writes) {
        SCOPED_TRACE(name);
        notifications = 0;
        disk->setFull(true);
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const std::exception &e) {
            EXPECT_TRUE(isDiskFull(e));
            EXPECT_EQ(errorText(e), kDiskFull);
        }
        disk->setFull(false);
        EXPECT_FALSE(db->inTransaction());
        EXPECT_FALSE(store->inBatch());
        EXPECT_EQ(notifications, 0);
        EXPECT_EQ(listState(*store), listsBefore);
        EXPECT_EQ(fileState(*db), fileBefore);
    }
    // With room again the same write goes through.
    store->saveBuilding(fx::building("b2"), true);
    EXPECT_NE(store->building(QStringLiteral("b2")), nullptr);
}

TEST(DiskFullAtStart, OpenThatMustWriteSaysSoAndLeavesTheFile)
{
    struct Case {
        const char *name;
        int version; // the file's version before the open
    };
    // A current file needs the WAL's shared-memory index; an older one its upgrade too.
    const Case cases[] = {{"current file", kSchemaVersion}, {"older file", 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ravelto.db"));
        fulldisk::FullDisk disk;
        {
            AppDatabase db(dir.path());
            AppStore store(db);
            store.loadAll();
            store.saveBuilding(fx::building("b"), true);
        }
        if (c.version != kSchemaVersion)
            dbfiles::setUserVersion(path, c.version);
        const QByteArray before = dbfiles::bytes(path);

        disk.setFull(true);
        try {
            AppDatabase db(dir.path());
            AppStore store(db);
            store.loadAll();
            ADD_FAILURE() << "opened on a full disk";
        } catch (const std::exception &e) {
            const OpenFailure failure = describeOpenFailure(e, path);
            EXPECT_EQ(failure.problem, OpenProblem::DiskFull);
            EXPECT_EQ(failure.detail, kDiskFull);
            EXPECT_EQ(errorText(e), kDiskFull);
        }
        disk.setFull(false);
        EXPECT_EQ(dbfiles::bytes(path), before);

        // Once there is room the file opens with everything in it.
        AppDatabase db(dir.path());
        EXPECT_FALSE(db.isReadOnly());
        AppStore store(db);
        store.loadAll();
        EXPECT_NE(store.building(QStringLiteral("b")), nullptr);
    }
}
