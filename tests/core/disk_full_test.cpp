// A full disk: every write, a batch of them, the merge's write and the open at
// start fail with the one Persian sentence, and leave the file and the lists as
// they were.

#include "core/accounting.h"
#include "core/database.h"
#include "core/database_files.h"
#include "core/errors.h"
#include "core/file_copy.h"
#include "core/full_disk.h"
#include "core/handoff.h" // RAVELTO_THREAD_CHECKER
#include "store_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sqlite3.h>
#include <unistd.h>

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

// The try on a small file system, in a process of its own: the program starts
// on a disk with a few KiB left (RAVELTO_SMALL_DISK names a folder on it,
// RAVELTO_SMALL_DISK_FREE_KB how much is left), saves until the disk is full
// and five times more, adds a photo, then gets room again. Every save the disk
// refuses must end in the sentence and change nothing, never in a signal, and
// everything saved before must be there. It prints what it met on one line,
// "small disk: <saved> saved, <refused> refused, <with the sentence> with the
// sentence", for DiskFullOnARealSmallDisk below (which mounts the disks) to
// add up. Skipped without such a folder.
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
    int refused = 0;
    int withSentence = 0;
    try {
        AppDatabase db(data);
        AppStore store(db);
        store.loadAll();
        const QString note(1500, QChar(u'ی'));
        for (int i = 0; i < 5000 && refused < 6; ++i) {
            Building b = fx::building(QStringLiteral("n%1").arg(i).toUtf8().constData());
            b.note = note;
            const QStringList before = fx::ids(store.buildings());
            try {
                store.saveBuilding(b, true);
                ++saved;
            } catch (const std::exception &e) {
                ++refused;
                withSentence += errorText(e) == kDiskFull;
                EXPECT_EQ(errorText(e), kDiskFull);
                EXPECT_EQ(fx::ids(store.buildings()), before);
                EXPECT_FALSE(db.inTransaction());
            }
        }
        EXPECT_GT(refused, 0) << "the disk never filled";
        const QStringList photos = QDir(db.attachmentsDir()).entryList(QDir::Files);
        try {
            store.addAttachment(QStringLiteral("v"), photo);
            ADD_FAILURE() << "a photo copied onto a full disk";
        } catch (const std::exception &e) {
            ++refused;
            withSentence += errorText(e) == kDiskFull;
            EXPECT_EQ(errorText(e), kDiskFull);
        }
        EXPECT_EQ(QDir(db.attachmentsDir()).entryList(QDir::Files), photos);
        EXPECT_TRUE(store.attachments().isEmpty());
    } catch (const std::exception &e) {
        // Too full to start: the start says so.
        ++refused;
        withSentence += errorText(e) == kDiskFull;
        EXPECT_EQ(describeOpenFailure(e, data).problem, OpenProblem::DiskFull);
        EXPECT_EQ(errorText(e), kDiskFull);
    }
    std::cout << "small disk: " << saved << " saved, " << refused << " refused, " << withSentence
              << " with the sentence" << std::endl;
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

namespace {

// Runs a program to its end; true when it ran and exited with 0. Its output
// goes to `output`.
bool runProgram(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted())
        return false;
    // Bounded: a mount or a make of a file system that hangs fails the try.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A file system mounted at a folder of a temporary one while it lives.
class Mounted {
public:
    // Mounts an ext4 of 1 KiB blocks made in an 8 MiB image, or a tmpfs of 2 MiB.
    explicit Mounted(bool ext4)
    {
        if (!m_work.isValid() || !QDir().mkpath(path()))
            return;
        QStringList arguments;
        if (ext4) {
            const QString image = m_work.filePath(QStringLiteral("image"));
            QFile file(image);
            if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(8) << 20))
                return;
            file.close();
            if (!runProgram(QStringLiteral("mkfs.ext4"),
                            {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-b"),
                             QStringLiteral("1024"), QStringLiteral("-m"), QStringLiteral("0"), image}))
                return;
            arguments = {QStringLiteral("-o"), QStringLiteral("loop"), image, path()};
        } else {
            arguments = {QStringLiteral("-t"),    QStringLiteral("tmpfs"),
                         QStringLiteral("-o"),    QStringLiteral("size=2m,mode=0700"),
                         QStringLiteral("tmpfs"), path()};
        }
        m_mounted = runProgram(QStringLiteral("mount"), arguments);
    }
    ~Mounted()
    {
        // Lazily when something still holds it: the folder goes with the temporary one.
        if (m_mounted && !runProgram(QStringLiteral("umount"), {path()}))
            runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), path()});
    }
    Mounted(const Mounted &) = delete;
    Mounted &operator=(const Mounted &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_work.filePath(QStringLiteral("mnt")); }

private:
    QTemporaryDir m_work;
    bool m_mounted = false;
};

} // namespace

// A nearly full disk, for real: SQLite's index of the log, mapped into memory,
// used to end the process with SIGBUS on an ext4 of 1 KiB blocks with 32 to
// 40 KiB left (without the guard of core/wal_index_guard.h, the first three
// disks below still do). As root this mounts such disks and runs the try above
// on each in a process of its own, which must end by itself with every refused
// save in the sentence; without root, or where nothing can be mounted, it is
// skipped. `--gtest_repeat` makes as many more tries.
TEST(DiskFullOnARealSmallDisk, EverySaveItRefusesGivesTheSentenceNeverASignal)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system takes root";
#ifdef RAVELTO_THREAD_CHECKER
    GTEST_SKIP() << "the thread checker cannot follow QProcess's fork";
#endif
    struct Case {
        const char *name;
        bool ext4;
        int freeKiB;
    };
    const Case cases[] = {
        // A few KiB: the start or the first save finds no room for the index's blocks.
        {"ext4 of 1 KiB blocks, 32 KiB free", true, 32},
        {"ext4 of 1 KiB blocks, 36 KiB free", true, 36},
        {"ext4 of 1 KiB blocks, 40 KiB free", true, 40},
        {"ext4 of 1 KiB blocks, 44 KiB free", true, 44},
        {"ext4 of 1 KiB blocks, 48 KiB free", true, 48},
        // Room for some saves first: the disk fills under the log.
        {"ext4 of 1 KiB blocks, 160 KiB free", true, 160},
        // Pages of 4 KiB, whose blocks come whole.
        {"tmpfs of 2 MiB, 40 KiB free", false, 40},
    };
    int tries = 0;
    int unmounted = 0;
    int signals = 0;
    int saved = 0;
    int refused = 0;
    int withSentence = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mounted disk(c.ext4);
        // (A machine without loop devices, or with none free just now, tries fewer.)
        if (!disk.mounted()) {
            ++unmounted;
            continue;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("RAVELTO_SMALL_DISK"), disk.path());
        environment.insert(QStringLiteral("RAVELTO_SMALL_DISK_FREE_KB"), QString::number(c.freeKiB));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DiskFullOnASmallFileSystem.*"),
                     QStringLiteral("--gtest_brief=1")});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForFinished(600000)) << "the try never ended";
        ++tries;
        const QByteArray output = child.readAll();
        if (child.exitStatus() != QProcess::NormalExit) {
            ++signals;
            ADD_FAILURE() << "ended by a signal:\n" << output.constData();
            continue; // the other disks still tell how often
        }
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        const QRegularExpressionMatch m =
            QRegularExpression(
                QStringLiteral("small disk: (\\d+) saved, (\\d+) refused, (\\d+) with the sentence"))
                .match(QString::fromUtf8(output));
        EXPECT_TRUE(m.hasMatch()) << output.constData();
        saved += m.captured(1).toInt();
        refused += m.captured(2).toInt();
        withSentence += m.captured(3).toInt();
    }
    if (tries == 0)
        GTEST_SKIP() << "no small disk could be mounted";
    std::cout << "small disks: " << tries << " tries (" << unmounted << " not mounted), " << signals
              << " signals; " << saved << " saves went through, " << withSentence << " of " << refused
              << " refused saves and photos gave the sentence" << std::endl;
    EXPECT_EQ(withSentence, refused);
}
