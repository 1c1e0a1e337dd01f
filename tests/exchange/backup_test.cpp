// Backup file, restore reading and report, and the full wipe.

#include "core/export_folder.h"
#include "core/full_disk.h"
#include "core/jalali.h"
#include "exchange/backup.h"
#include "exchange/cloud_session.h"
#include "exchange_fixture.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {
// Gives the permission bits alone, such as 0600, masking off the file type that st_mode also
// carries. A path that can't be read by stat gives -1, which equals no real mode, so a missing
// file fails the comparison instead of passing by chance.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
} // namespace

TEST(BackupFile, NameCarriesTheJalaliDateInAsciiDigits)
{
    // 2024-09-26 12:00 in Tehran is 5 Mehr 1403.
    const qint64 t = QDateTime(QDate(2024, 9, 26), QTime(12, 0)).toMSecsSinceEpoch();
    EXPECT_EQ(backupFileName(t), "apartment-backup-1403-07-05.json");
    // Half past midnight is the sensitive hour: in Tehran it is still 21:00 UTC of the day before,
    // so a name built from the UTC day would read 1403-12-30 instead of 1404-01-01.
    const qint64 newYear = QDateTime(fromJalali(1404, 1, 1), QTime(0, 30)).toMSecsSinceEpoch();
    EXPECT_EQ(backupFileName(newYear), "apartment-backup-1404-01-01.json");
}

TEST_F(ExchangeTest, BackupFileIsThePrivateDocumentAndRestoresIntoAnotherFolder)
{
    QTemporaryDir exports;
    // The override is cleared again right after both files are written, because it is set outside
    // the fixture's store and would otherwise still point at a deleted temporary folder in later
    // tests.
    setExportParentForTesting(exports.path());
    fx::writeSmallDataSet(*store);
    const QString first = writeBackupFile(*store);
    const QString second = writeBackupFile(*store);
    setExportParentForTesting({});

    EXPECT_EQ(QFileInfo(first).fileName(), backupFileName(clock));
    EXPECT_NE(first, second); // two backups of one day never replace each other
    EXPECT_EQ(modeOf(first), 0600);
    EXPECT_EQ(modeOf(QFileInfo(first).path()), 0700);
    const QByteArray bytes = readBackupFile(first);
    // The clock has not moved and the store has not changed since the file was written, so a
    // second export must give the same bytes. This needs the export to have a stable order.
    EXPECT_EQ(bytes, exportBackupDocument(*store));

    QTemporaryDir otherDir;
    AppDatabase otherDb(otherDir.path());
    AppStore other(otherDb);
    other.loadAll();
    EXPECT_EQ(restoreReport(mergeBackupDocument(other, QByteArrayView(bytes))),
              QString::fromUtf8("بازیابی انجام شد: ۱۵ مورد جدید."));
    // The dumps compare database contents, so a row lost or altered on the way shows up even where
    // the reported count of 15 is right.
    EXPECT_EQ(dump(otherDb), dump());
    // Restoring the same file again changes nothing.
    EXPECT_EQ(restoreReport(mergeBackupDocument(other, QByteArrayView(readBackupFile(first)))),
              QString::fromUtf8("بازیابی انجام شد: ۰ مورد جدید."));
    EXPECT_EQ(dump(otherDb), dump());
}

TEST(RestoreReport, ShowsOnlyTheCountsThatHappenedAndWhyRowsDidNotWin)
{
    // The initialisers are positional, so the field order of MergeResult matters here. The fourth
    // number counts rows that changed nothing and already includes the sixth (older than the local
    // copy) and the seventh (deleted here): 12, 4, 0, 4, 2, 1, 3 has 4 = 1 + 3, with the 2 invalid
    // rows counted apart. A fourth number without a reason, like the 9 in the first case, adds no
    // sentence.
    const struct {
        MergeResult result;
        const char *text;
    } cases[] = {
        {{0, 0, 0, 9, 0}, "بازیابی انجام شد: ۰ مورد جدید."},
        {{0, 0, 3, 0, 0},
         "بازیابی انجام شد: ۰ مورد جدید، ۳ حذف هماهنگ‌شده."},
        {{12, 4, 0, 1, 0},
         "بازیابی انجام شد: ۱۲ مورد جدید، ۴ به‌روزرسانی."},
        {{1, 2, 3, 0, 0},
         "بازیابی انجام شد: ۱ مورد جدید، ۲ به‌روزرسانی، ۳ حذف "
         "هماهنگ‌شده."},
        // Rows that changed nothing for a reason the manager should hear.
        {{0, 0, 0, 5, 0, 0, 5},
         "بازیابی انجام شد: ۰ مورد جدید. ۵ مورد از فایل برنگشت، چون اینجا حذف شده و "
         "حذفش تازه‌تر از نسخه فایل است."},
        {{0, 0, 0, 2, 0, 2, 0},
         "بازیابی انجام شد: ۰ مورد جدید. ۲ مورد از فایل قدیمی‌تر از نسخه اینجا بود و "
         "نسخه تازه‌تر ماند."},
        {{12, 4, 0, 4, 2, 1, 3},
         "بازیابی انجام شد: ۱۲ مورد جدید، ۴ به‌روزرسانی. ۳ مورد از فایل برنگشت، چون "
         "اینجا حذف شده و حذفش تازه‌تر از نسخه فایل است. ۱ مورد از فایل قدیمی‌تر از "
         "نسخه اینجا بود و نسخه تازه‌تر ماند. ۲ مورد از فایل نامعتبر بود و کنار گذاشته "
         "شد."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(restoreReport(c.result), QString::fromUtf8(c.text));
}

// A backup taken before a deletion and an edit: neither comes back, and the
// line says how many rows stayed out and why.
TEST_F(ExchangeTest, RestoreOfAnEarlierBackupSaysWhyNothingCameBack)
{
    fx::writeSmallDataSet(*store);
    const QByteArray backup = exportBackupDocument(*store);
    // Moves one minute on, in milliseconds, so that the deletion and the edit are stamped later
    // than the rows in the backup and win the merge.
    clock += 60'000;
    store->deleteLedgerEntry(QStringLiteral("l1"));
    // Works on a copy, so the store's own building changes only through saveBuilding.
    Building b = *store->building(QStringLiteral("b1"));
    b.name = QStringLiteral("برج نو");
    store->saveBuilding(b, false);

    const MergeResult r = mergeBackupDocument(*store, QByteArrayView(backup));
    // Every upsert row of the backup ends up unchanged. The edited building and the deleted ledger
    // entry are two of those rows, counted again under their reasons.
    EXPECT_EQ(r, (MergeResult{0, 0, 0, fx::kSmallUpsertRows, 0, 1, 1}));
    EXPECT_EQ(
        restoreReport(r),
        QString::fromUtf8(
            "بازیابی انجام شد: ۰ مورد جدید. ۱ مورد از فایل برنگشت، چون "
            "اینجا حذف شده و حذفش تازه‌تر از نسخه فایل است. ۱ مورد از "
            "فایل قدیمی‌تر از نسخه اینجا بود و نسخه تازه‌تر ماند."));
    EXPECT_EQ(store->building(QStringLiteral("b1"))->name, QStringLiteral("برج نو"));
    EXPECT_TRUE(store->ledgerOfUnitIncludingPending(QStringLiteral("u1")).isEmpty());
}

TEST(RestoreFile, UnreadableIsAnErrorAndNotUtf8OrAByteOrderMarkIsNoBackup)
{
    QTemporaryDir dir;
    // The QFile is destroyed when the lambda returns, which flushes and closes it, so the file is
    // complete before the caller reads it.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // Handlers are tried in order, so FormatError comes first; behind the general Error it could
    // be swallowed and the wrong kind of failure would go unnoticed.
    try {
        readBackupFile(dir.filePath("missing.json"));
        ADD_FAILURE();
    } catch (const FormatError &) {
        ADD_FAILURE() << "a missing file is no format error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("missing.json"));
    }
    // Not UTF-8 text: no backup of ours, as the merge says of any other such file.
    EXPECT_THROW(readBackupFile(write("latin1.json", "{\"app\":\"Ravelto\",\"x\":\"\xE9\"}")), FormatError);

    QTemporaryDir data;
    AppDatabase db(data.path());
    AppStore store(db);
    store.loadAll();
    // The mark's three bytes are valid UTF-8, so the reader's encoding check passes and hands them
    // on unchanged; the refusal comes from the merge.
    const QByteArray withBom =
        readBackupFile(write("bom.json", "\xEF\xBB\xBF" + exportBackupDocument(store))); // reads fine…
    EXPECT_THROW(mergeBackupDocument(store, QByteArrayView(withBom)), FormatError); // …but is no backup

    // The mapped reading of the worker says the same, and gives the same bytes.
    EXPECT_THROW(readBackupDocument(dir.filePath("missing.json")), Error);
    EXPECT_THROW(readBackupDocument(dir.filePath("latin1.json")), FormatError);
    EXPECT_EQ(readBackupDocument(dir.filePath("bom.json")).bytes, QByteArrayView(withBom));
    // An empty file is a case of its own, since a mapping of zero length is refused by the system.
    // It must read as empty bytes, not as an error.
    EXPECT_TRUE(readBackupDocument(write("empty.json", {})).bytes.isEmpty());
}

TEST(RestoreFile, OnAFullDiskSaysSoAloneAndChangesNothing)
{
    QTemporaryDir source;
    QByteArray document;
    {
        AppDatabase db(source.path());
        AppStore store(db);
        store.loadAll();
        fx::writeSmallDataSet(store);
        document = exportBackupDocument(store);
    }
    // Declared before the target database, so it also outlives it: locals are destroyed in reverse
    // order.
    fulldisk::FullDisk disk;
    QTemporaryDir target;
    AppDatabase db(target.path());
    AppStore store(db);
    store.loadAll();
    // Saved while there is still room, to give the failed merge something it could damage.
    store.saveBuilding(fx::building("own"), true);
    const QString before = fx::dumpDatabase(db);
    disk.setFull(true);
    try {
        mergeBackupDocument(store, QByteArrayView(document));
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(errorText(e),
                  QStringLiteral("فضای دیسک پر است و هیچ داده‌ای از دست "
                                 "نرفت؛ کمی فضا آزاد کنید و دوباره امتحان کنید."));
    }
    disk.setFull(false);
    // The database and the store's list in memory are checked separately, since a rollback of the
    // first does not by itself undo changes to the second.
    EXPECT_EQ(fx::dumpDatabase(db), before);
    EXPECT_EQ(fx::ids(store.buildings()), QStringList{"own"});
}

TEST_F(ExchangeTest, WipeEmptiesEverythingAndForgetsTheToken)
{
    fx::writeSmallDataSet(*store);
    store->setSetting("themeMode", "dark");
    store->setSetting("cloud.token", "left over from an old version");
    const QString photo = QDir(attachmentsDir()).filePath("0a0a0a0a-0000-4000-8000-000000000001.jpg");
    fx::touch(photo);
    store->markPendingDelete("f1");
    // Without custom categories beforehand, the check that they are empty after the wipe would
    // prove nothing.
    ASSERT_FALSE(customCategories().isEmpty());
    const quint64 revision = store->revision();
    notifications = 0;
    int forgotten = 0;

    wipeAllData(*store, [&] { ++forgotten; });

    for (const QString &table : schemaTableNames())
        EXPECT_EQ(countRows(table), 0) << table.toStdString();
    // Keeps the loop above from passing on an empty or shortened table list. A new table changes
    // this number.
    EXPECT_EQ(schemaTableNames().size(), 17);
    EXPECT_FALSE(QFileInfo::exists(QDir(db->dataFolder()).filePath("attachments")));
    EXPECT_EQ(forgotten, 1);
    EXPECT_TRUE(store->buildings().isEmpty());
    EXPECT_TRUE(store->itemShares().isEmpty());
    EXPECT_TRUE(store->settings().isEmpty());
    EXPECT_TRUE(store->pendingDeleteIds().isEmpty());
    EXPECT_TRUE(customCategories().isEmpty());
    EXPECT_TRUE(store->loaded());
    // The whole wipe counts as one change: one revision step and one notification, however many
    // tables it clears.
    EXPECT_EQ(store->revision(), revision + 1);
    EXPECT_EQ(notifications, 1);
}

TEST_F(ExchangeTest, WipeCancelsTheDeleteBehindItsUndoSoAnEarlierBackupBringsTheRecordBack)
{
    fx::writeSmallDataSet(*store);
    const QByteArray backup = exportBackupDocument(*store);
    setSessionToken(*store, QStringLiteral("session"));
    int deletesRun = 0;
    // The callback only waits here; runDeferredDelete with this ticket would run it.
    const quint64 ticket = store->deferDelete(QStringLiteral("f1"), [&] {
        ++deletesRun;
        store->deleteFundEntry(QStringLiteral("f1"));
    });
    notifications = 0;

    wipeAllData(*store, [&] { clearSessionToken(*store); });
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(sessionToken().isEmpty());
    store->runDeferredDelete(ticket); // the undo snackbar's time runs out after the wipe
    EXPECT_EQ(deletesRun, 0);
    // A tombstone for f1 could beat the backup's row in the merge below, as a later deletion does
    // in the earlier-backup test.
    EXPECT_EQ(countRows("tombstones"), 0);

    mergeBackupDocument(*store, QByteArrayView(backup));
    ASSERT_NE(store->fundEntry(QStringLiteral("f1")), nullptr);
    EXPECT_EQ(countRows("fund_entries"), 1);
    // The session token is read without a store, so it is reset here to keep it from reaching
    // other tests.
    resetSessionTokenForTesting();
}

TEST_F(ExchangeTest, WipeFollowsNoLinkOutOfTheDataFolder)
{
    store->loadAll();
    QTemporaryDir outside;
    const QString precious = outside.filePath("precious.jpg");
    fx::touch(precious);
    const QString folder = QDir(db->dataFolder()).filePath("attachments");
    // QFile::link fails when the name is already taken, so a real folder has to go first.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QFile::link(outside.path(), folder));
    // Also shows that the callback may be left empty.
    wipeAllData(*store, {});
    EXPECT_TRUE(QFileInfo::exists(precious));
    EXPECT_FALSE(QFileInfo(folder).isSymLink());
}

TEST_F(ExchangeTest, FailedWipeLeavesDatabaseListsAndPhotos)
{
    fx::writeSmallDataSet(*store);
    const QString photo = QDir(attachmentsDir()).filePath("0a0a0a0a-0000-4000-8000-000000000001.jpg");
    fx::touch(photo);
    // The trigger fires per deleted row, so it needs the fund entry from the data set. ABORT
    // undoes only the failing statement; the unchanged dump below therefore requires the wipe to
    // roll back tables it had already cleared.
    sql("CREATE TRIGGER refuse BEFORE DELETE ON fund_entries BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const QString before = dump();
    int forgotten = 0;
    EXPECT_THROW(wipeAllData(*store, [&] { ++forgotten; }), Error);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(store->buildings().size(), 1);
    // Photos can't be rolled back, so they must still be there when the database part fails, and
    // the token callback must not have run either.
    EXPECT_TRUE(QFileInfo::exists(photo));
    EXPECT_EQ(forgotten, 0);
}
