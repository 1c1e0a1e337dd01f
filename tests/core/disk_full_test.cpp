// A full disk: every write, a batch of them, the merge's write and the open at
// start fail with the one Persian sentence, and leave the file and the lists as
// they were.

#include "core/accounting.h"
#include "core/database.h"
#include "core/database_files.h"
#include "core/errors.h"
#include "core/file_copy.h"
#include "core/full_disk.h"
#include "store_fixture.h"

#include <QDir>
#include <QStorageInfo>
#include <cerrno>
#include <fcntl.h>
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

// The log's index grows only after the frames of a commit are in the log: a
// growth that found no room used to leave the commit written (and taken as
// committed by the next start) behind a save reported as failed. Now the frame
// that needs the new region of the index is not written.
TEST(DiskFullIndex, CommitThatOutgrowsTheIndexFailsBeforeAnyOfItCounts)
{
    QTemporaryDir dir;
    fulldisk::FullDisk disk;
    AppDatabase db(dir.path());
    AppStore store(db);
    store.loadAll();
    store.saveBuilding(fx::building("b"), true);
    // The whole transaction stays in memory until its commit, which writes
    // every frame: more than the index's first region holds (4062).
    db.exec(QStringLiteral("PRAGMA cache_size = -131072"));
    const auto big = [&] {
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('big', hex(zeroblob(9000000)))"));
        tx.commit();
    };

    disk.setIndexFull(true);
    try {
        big();
        ADD_FAILURE() << "committed without room for its index";
    } catch (const std::exception &e) {
        EXPECT_EQ(errorText(e), kDiskFull);
    }
    disk.setIndexFull(false);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(db.select(QStringLiteral("SELECT key FROM settings WHERE key = 'big'")).isEmpty());

    // The files as a crash now would leave them: the recovery of the log finds
    // the building and no trace of the failed commit.
    QTemporaryDir crashed;
    for (const char *suffix : {"", "-wal"}) {
        const QString name = QStringLiteral("ravelto.db") + QLatin1String(suffix);
        ASSERT_TRUE(QFile::copy(dir.filePath(name), crashed.filePath(name))) << suffix;
    }
    sqlite3 *copy = nullptr;
    ASSERT_EQ(
        sqlite3_open(QFile::encodeName(crashed.filePath(QStringLiteral("ravelto.db"))).constData(), &copy),
        SQLITE_OK);
    const auto count = [&](const char *sql) {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(copy, sql, -1, &st, nullptr), SQLITE_OK);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM buildings WHERE id = 'b'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'big'"), 0);
    sqlite3_close(copy);

    // With room again the same commit goes through.
    big();
    EXPECT_EQ(db.select(QStringLiteral("SELECT key FROM settings WHERE key = 'big'")).size(), 1);
}

// A photo copied onto a full disk: the copy's writes say why they failed.
TEST(DiskFullPhoto, CopyIntoAFullDeviceFindsNoRoom)
{
    QTemporaryDir dir;
    QFile source(dir.filePath(QStringLiteral("photo.jpg")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(QByteArray(300000, 'p'));
    source.close();
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile full(QStringLiteral("/dev/full")); // every write: ENOSPC
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        GTEST_SKIP() << "no /dev/full";
    bool noRoom = false;
    EXPECT_FALSE(copyFileData(source, full, noRoom));
    EXPECT_TRUE(noRoom);

    // Into a file with room: every byte, and no word of a full disk.
    ASSERT_TRUE(source.seek(0));
    QFile copy(dir.filePath(QStringLiteral("copy.jpg")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    EXPECT_TRUE(copyFileData(source, copy, noRoom));
    EXPECT_FALSE(noRoom);
    copy.close();
    EXPECT_EQ(dbfiles::bytes(copy.fileName()), QByteArray(300000, 'p'));
}

// On a real small file system (tools/small_disk_try.sh makes one, an ext4 of
// 1 KiB blocks, and names its folder in RAVELTO_SMALL_DISK): the program starts
// on a disk with a few KiB left, saves until the disk is full, adds a photo,
// then gets room again. It must get the sentence every time, never a signal,
// and lose nothing. Skipped without such a folder.
TEST(DiskFullOnASmallFileSystem, StartSaveUntilFullThenAPhotoThenRoomAgain)
{
    const QString folder = qEnvironmentVariable("RAVELTO_SMALL_DISK");
    if (folder.isEmpty())
        GTEST_SKIP() << "RAVELTO_SMALL_DISK names no folder on a small file system";
    const qint64 leftKiB = qEnvironmentVariableIntValue("RAVELTO_SMALL_DISK_FREE_KB");
    const QString data = QDir(folder).filePath(QStringLiteral("data"));
    QTemporaryDir outside; // the photo comes from another disk
    const QString photo = outside.filePath(QStringLiteral("photo.jpg"));
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200000, 'p'));
    }
    {
        AppDatabase db(data);
        AppStore store(db);
        store.loadAll();
        store.saveBuilding(fx::building("b"), true);
        Invoice invoice = fx::invoice("v", "b");
        saveInvoice(store, invoice, {fx::item("i", "v")}, true);
    }
    // The disk with `leftKiB` free when the program starts.
    const QString filler = QDir(folder).filePath(QStringLiteral("filler"));
    {
        const qint64 fill = QStorageInfo(folder).bytesAvailable() - leftKiB * 1024;
        ASSERT_GT(fill, 0);
        QFile f(filler);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(::posix_fallocate(f.handle(), 0, fill), 0);
    }
    int saved = 0;
    try {
        AppDatabase db(data);
        AppStore store(db);
        store.loadAll();
        const QString note(1500, QChar(u'ی'));
        bool full = false;
        for (int i = 0; i < 5000 && !full; ++i) {
            Building b = fx::building(QStringLiteral("n%1").arg(i).toUtf8().constData());
            b.note = note;
            const qsizetype before = store.buildings().size();
            try {
                store.saveBuilding(b, true);
                ++saved;
            } catch (const std::exception &e) {
                full = true;
                EXPECT_EQ(errorText(e), kDiskFull);
                EXPECT_EQ(store.buildings().size(), before);
                EXPECT_FALSE(db.inTransaction());
            }
        }
        EXPECT_TRUE(full) << "the disk never filled";
        const QStringList photos = QDir(db.attachmentsDir()).entryList(QDir::Files);
        try {
            store.addAttachment(QStringLiteral("v"), photo);
            ADD_FAILURE() << "a photo copied onto a full disk";
        } catch (const std::exception &e) {
            EXPECT_EQ(errorText(e), kDiskFull);
        }
        EXPECT_EQ(QDir(db.attachmentsDir()).entryList(QDir::Files), photos);
        EXPECT_TRUE(store.attachments().isEmpty());
    } catch (const std::exception &e) {
        // Too full to start: the start says so.
        EXPECT_EQ(describeOpenFailure(e, data).problem, OpenProblem::DiskFull);
        EXPECT_EQ(errorText(e), kDiskFull);
    }
    // Room again: everything saved is there, and the next save goes through.
    ASSERT_TRUE(QFile::remove(filler));
    AppDatabase db(data);
    AppStore store(db);
    store.loadAll();
    EXPECT_FALSE(db.isReadOnly());
    EXPECT_EQ(store.buildings().size(), saved + 1);
    EXPECT_NE(store.invoice(QStringLiteral("v")), nullptr);
    store.saveBuilding(fx::building("after"), true);
    EXPECT_EQ(store.buildings().size(), saved + 2);
}
