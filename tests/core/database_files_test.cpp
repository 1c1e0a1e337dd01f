// Files the open cannot simply take: read-only files and folders, files of a
// newer build, damaged files, and what a failed open or load is reported as.

#include "core/database.h"
#include "core/database_files.h"
#include "core/errors.h"
#include "core/start_load.h"
#include "core/store.h"
#include "core/texts.h"
#include "store_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <tuple>

using namespace ravelto;

namespace {

// The exact sentence a refused write must carry when the database is read-only.
// expectEveryWriteRefused uses it by default and also takes it as the sign to look at the
// exception's type.
const QString kReadOnlyMessage = QStringLiteral(
    "این تغییر ذخیره نشد: فایل داده فقط‌خواندنی باز شده است.");
// Serves as the row's id and as the base name of the file in the attachments folder, which is how
// the load's repair ties the two together.
const QString kAttachmentId = QStringLiteral("6fa459ea-ee8a-4ca4-894e-db77e160355e");

// The file AppDatabase opens inside a data folder. The tests reach it directly to spoil it while
// it is closed and to compare its bytes.
QString databaseFile(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("ravelto.db"));
}

// A closed file this build wrote: two buildings, a setting, and an attachment
// row whose stored path is stale while its file lies in the folder under its
// id, so that a load that may write repairs the row.
void writeCurrentFile(const QString &folder)
{
    // The store is declared after the database it uses, so it goes first at the return, and the
    // file is closed by the time the caller touches it.
    AppDatabase db(folder);
    AppStore store(db);
    // The load comes before the attachment row is written, so its repair finds nothing to do here
    // and the stale path stays in the file.
    store.loadAll();
    store.saveBuilding(fx::building("b1"), true);
    store.saveBuilding(fx::building("b2"), true);
    store.setSetting(QStringLiteral("themeMode"), QStringLiteral("dark"));
    fx::touch(db.attachmentsDir() + QLatin1Char('/') + kAttachmentId + QStringLiteral(".jpg"));
    store.write([](StoreWriter &w) { w.save(fx::attachment(kAttachmentId, "v", "/old/phone/IMG_1.jpg")); },
                {});
}

// Changes the journal mode through a connection of its own. SQLite records WAL in the file itself,
// so the next open finds it; leaving WAL needs the file to itself, so no AppDatabase may have it
// open during the call.
void setJournalMode(const QString &path, const char *mode)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray sql = QByteArray("PRAGMA journal_mode = ") + mode;
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Where a file's store loads: on this thread, or at start on a worker over the
// store's own connection, which must leave the connection and the store exactly so.
enum class LoadedOn { ThisThread, Worker };
// Tests loop over both values, which holds a load on the worker to the same results as a direct
// one.
constexpr LoadedOn kLoadedOn[] = {LoadedOn::ThisThread, LoadedOn::Worker};

const char *nameOf(LoadedOn on)
{
    return on == LoadedOn::ThisThread ? "loaded on this thread" : "loaded on a worker";
}

// Comes back when the store is filled, or throws what the load threw. The callback is empty
// because take() is called at once and waits for the worker itself; no event loop has to run.
void loadStore(AppStore &store, LoadedOn on)
{
    if (on == LoadedOn::ThisThread) {
        store.loadAll();
        return;
    }
    QObject context;
    StartLoad load(store, &context, {});
    load.take();
}

// Gives the message of an application error, or a marker when nothing was thrown, so that a write
// which went through fails the comparison. Exceptions of other types are not caught and end the
// test.
QString messageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Every kind of write a screen can make is refused with the one message, and
// leaves the lists and the attachments folder as they were.
void expectEveryWriteRefused(AppDatabase &db, AppStore &store, const QString &message = kReadOnlyMessage)
{
    // Taken before the writes and compared after them: a write that changed the list in memory
    // first and was refused later would show here.
    const QList<Building> buildings = store.buildings();
    const QString theme = store.setting(QStringLiteral("themeMode"));
    // A folder that does not exist lists as empty both times, so the comparison also holds where
    // no attachment was ever stored.
    const QStringList files = QDir(db.dataFolder() + QStringLiteral("/attachments")).entryList(QDir::Files);
    // A picture that exists, outside the data folder, so that the attachment is refused for the
    // state of the database and not for a missing source.
    QTemporaryDir picked;
    fx::touch(picked.filePath(QStringLiteral("photo.jpg")));
    // The entries run in order against one store. The last opens a transaction with no statement
    // in it, so its refusal has to come from the opening itself.
    const std::pair<const char *, std::function<void()>> writes[] = {
        {"setting", [&] { store.setSetting(QStringLiteral("themeMode"), QStringLiteral("light")); }},
        {"setting removed", [&] { store.removeSetting(QStringLiteral("themeMode")); }},
        {"save", [&] { store.saveBuilding(fx::building("b3"), true); }},
        {"delete", [&] { store.deleteBuilding(QStringLiteral("b1")); }},
        {"attachment",
         [&] { store.addAttachment(QStringLiteral("v"), picked.filePath(QStringLiteral("photo.jpg"))); }},
        {"transaction", [&] { Transaction tx(db); }},
    };
    for (const auto &[name, write] : writes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(messageOf(write), message);
    }
    // During a load on a worker the message is a different one, and the exception's class is then
    // left open.
    if (message == kReadOnlyMessage)
        EXPECT_THROW(store.setSetting(QStringLiteral("x"), QStringLiteral("y")), ReadOnlyError);
    EXPECT_EQ(store.buildings(), buildings);
    EXPECT_EQ(store.setting(QStringLiteral("themeMode")), theme);
    EXPECT_EQ(QDir(db.dataFolder() + QStringLiteral("/attachments")).entryList(QDir::Files), files);
}

// One way for a sound file to become unwritable, and the reason the open must report for it.
struct ReadOnlyCase {
    const char *name;
    const char *journal; // the file's journal mode before the open
    // Makes the file hard to write; the guard lives while the file is open.
    std::function<std::shared_ptr<void>(const QTemporaryDir &)> protect;
    ReadOnlyReason reason;
};

} // namespace

// Each case starts from a fresh sound file, makes it unwritable and then loads it and tries to
// write. Reading must work as usual, and after the close the file must hold the same bytes as
// before the open.
TEST(DatabaseFiles, FilesThatMayNotBeWrittenOpenReadOnlyAndStayAsTheyAre)
{
    // The pointer keeps the deleter of the ReadOnly it was made with, so the permissions come back
    // when the last copy goes, although the type is erased to void.
    auto protectFile = [](const QTemporaryDir &dir) -> std::shared_ptr<void> {
        return std::make_shared<dbfiles::ReadOnly>(databaseFile(dir));
    };
    auto protectFolder = [](const QTemporaryDir &dir) -> std::shared_ptr<void> {
        return std::make_shared<dbfiles::ReadOnly>(dir.path());
    };
    // The version is a change inside the file and needs no undoing, hence no guard. 12 must stay
    // above the build's own schema version, or the open would no longer see a newer file.
    auto newer = [](const QTemporaryDir &dir) -> std::shared_ptr<void> {
        dbfiles::setUserVersion(databaseFile(dir), 12);
        return nullptr;
    };
    const ReadOnlyCase cases[] = {
        {"read-only file, rollback journal", "DELETE", protectFile, ReadOnlyReason::FileReadOnly},
        {"read-only file, WAL", "WAL", protectFile, ReadOnlyReason::FileReadOnly},
        {"read-only folder, rollback journal", "DELETE", protectFolder, ReadOnlyReason::FolderReadOnly},
        {"read-only folder, WAL", "WAL", protectFolder, ReadOnlyReason::FolderReadOnly},
        {"newer version, rollback journal", "DELETE", newer, ReadOnlyReason::NewerVersion},
        {"newer version, WAL", "WAL", newer, ReadOnlyReason::NewerVersion},
    };
    for (const LoadedOn on : kLoadedOn)
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(nameOf(on));
            QTemporaryDir dir;
            writeCurrentFile(dir.path());
            setJournalMode(databaseFile(dir), c.journal);
            // Declared after the temporary folder and so destroyed before it: the write permission
            // is back when the folder is removed, which would otherwise fail.
            const std::shared_ptr<void> guard = c.protect(dir);
            // Read after the protection is in place, because the newer-version cases change the
            // file in that very step.
            const QByteArray before = dbfiles::bytes(databaseFile(dir));
            {
                AppDatabase db(dir.path());
                EXPECT_TRUE(db.isReadOnly());
                EXPECT_EQ(db.readOnlyReason(), c.reason);
                AppStore store(db);
                loadStore(store, on);
                EXPECT_EQ(store.buildings().size(), 2);
                EXPECT_EQ(store.setting(QStringLiteral("themeMode")), QStringLiteral("dark"));
                // No attachment-path repair: the row keeps the path stored in the file.
                ASSERT_NE(store.attachment(kAttachmentId), nullptr);
                EXPECT_EQ(store.attachment(kAttachmentId)->path, QStringLiteral("/old/phone/IMG_1.jpg"));
                expectEveryWriteRefused(db, store);
                // The file is sound, and a full check must neither clear the reason it was opened
                // read-only for nor put another in its place.
                db.checkIntegrity();
                EXPECT_EQ(db.readOnlyReason(), c.reason);
            }
            // Compared once the database is closed. In WAL mode a change can sit in the log beside
            // the file and reach the file itself only at the close, so an earlier look could miss
            // it.
            EXPECT_EQ(dbfiles::bytes(databaseFile(dir)), before);
        }
}

// A newer schema may lack what this build expects. The load then takes a missing table as empty
// and still reads a table whose createdAt column is gone. In a file of the build's own version
// such gaps count as damage, as the test of odd files below shows.
TEST(DatabaseFiles, NewerFileWithoutATableOrAnOrderColumnLoadsWhatIsThere)
{
    QTemporaryDir dir;
    writeCurrentFile(dir.path());
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile(dir)).constData(), &raw), SQLITE_OK);
        // The version is raised in the same run as the drops; without it the missing tables would
        // be reported as damage instead of being read as empty.
        ASSERT_EQ(sqlite3_exec(raw,
                               "DROP TABLE unit_history; DROP TABLE settings;"
                               "ALTER TABLE buildings DROP COLUMN createdAt; PRAGMA user_version = 14",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    const QByteArray before = dbfiles::bytes(databaseFile(dir));
    {
        AppDatabase db(dir.path());
        EXPECT_EQ(db.readOnlyReason(), ReadOnlyReason::NewerVersion);
        AppStore store(db);
        store.loadAll();
        EXPECT_TRUE(store.loaded());
        EXPECT_EQ(store.buildings().size(), 2);
        EXPECT_TRUE(store.unitHistory().isEmpty());
        EXPECT_TRUE(store.settings().isEmpty());
    }
    EXPECT_EQ(dbfiles::bytes(databaseFile(dir)), before);
}

// The extra page leaves the rows readable, so a load alone would notice nothing and the integrity
// check has to find it. The cases differ in what sets the check off: the switch to WAL at the
// open, a background call, or the first write, which is the load's repair of the attachment path.
TEST(DatabaseFiles, DamagedFileIsFoundBeforeAnythingIsWrittenIntoIt)
{
    struct Case {
        const char *name;
        const char *journal;
        bool checkedAtOpen; // a rollback-journal file is switched to WAL at the open, so it is checked then
        bool inBackground;  // else the first write runs the check
    };
    const Case cases[] = {
        {"WAL file, checked by the load's repair", "WAL", false, false},
        {"WAL file, checked in the background", "WAL", false, true},
        {"rollback-journal file", "DELETE", true, false},
    };
    for (const LoadedOn on : kLoadedOn)
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(nameOf(on));
            QTemporaryDir dir;
            writeCurrentFile(dir.path());
            setJournalMode(databaseFile(dir), c.journal);
            dbfiles::appendUnusedPage(databaseFile(dir));
            const QByteArray before = dbfiles::bytes(databaseFile(dir));
            {
                AppDatabase db(dir.path());
                // A WAL file still counts as writable here, since nothing has needed to write to
                // it and its damage is not known yet.
                EXPECT_EQ(db.readOnlyReason(),
                          c.checkedAtOpen ? ReadOnlyReason::Damaged : ReadOnlyReason::None);
                if (c.inBackground) {
                    bool done = false;
                    db.startIntegrityCheck(qApp, [&] { done = true; });
                    QElapsedTimer waited;
                    waited.start();
                    // The answer is delivered through the event loop, so this thread has to run
                    // events while it waits. After ten seconds the loop gives up, and a check that
                    // never answers fails the test without hanging it.
                    while (!done && waited.elapsed() < 10000)
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    EXPECT_TRUE(done);
                    EXPECT_EQ(db.readOnlyReason(), ReadOnlyReason::Damaged);
                }
                AppStore store(db);
                loadStore(store, on); // its attachment-path repair waits for the check
                EXPECT_EQ(db.readOnlyReason(), ReadOnlyReason::Damaged);
                EXPECT_EQ(store.buildings().size(), 2);
                // The repair was dropped when the damage came to light, so the row still has the
                // path it was stored with.
                EXPECT_EQ(store.attachment(kAttachmentId)->path, QStringLiteral("/old/phone/IMG_1.jpg"));
                expectEveryWriteRefused(db, store);
            }
            EXPECT_EQ(dbfiles::bytes(databaseFile(dir)), before);
        }
}

// Each case spoils one thing in a closed file and expects the kind of damage together with its
// place: a table, a table and column such as units.area, or an empty detail for a file of no byte.
// Loading must still succeed and show what can be read, with unreadable values left at their
// defaults.
TEST(DatabaseFiles, OddFilesOpenReadOnlyAsDamagedNamingWhatIsWrongAndStayAsTheyAre)
{
    // Runs SQL on the closed file.
    const auto change = [](const QString &path, const char *sql) {
        sqlite3 *raw = nullptr;
        // A failed ASSERT returns from this lambda alone; the failure is recorded, but the calling
        // case goes on.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    };
    // Building b1 without its name, in a table whose name column was made
    // without NOT NULL (as another program could make it).
    const auto withoutName = [&](const QString &path) {
        // Edits the stored text of the table's definition, which takes NOT NULL off without
        // rebuilding the table. It relies on that exact wording and spacing: if the definition
        // changed, nothing would be replaced and the update below would break the constraint.
        change(path, "PRAGMA writable_schema = ON;"
                     "UPDATE sqlite_master SET sql = replace(sql, ' name TEXT NOT NULL,', ' name TEXT,') "
                     "WHERE name = 'buildings';"
                     "PRAGMA writable_schema = OFF");
        // Needs a connection of its own. The one that edited the definition still has the old
        // constraint in memory, while a new one reads the edited text.
        change(path, "UPDATE buildings SET name = NULL WHERE id = 'b1'");
    };
    struct Case {
        const char *name;
        const char *journal; // null: no file written before
        std::function<void(const QString &path)> spoil;
        Damage damage;
        const char *detail;
        // What the load shows of the file, as it is.
        std::function<void(const AppStore &)> shown;
    };
    // The numbers come from the rows written in the loop below: two buildings and one invoice. The
    // one unit went with its table, which must not keep the rest from loading.
    const auto twoBuildingsNoUnits = [](const AppStore &store) {
        EXPECT_EQ(store.buildings().size(), 2);
        EXPECT_EQ(store.invoices().size(), 1);
        EXPECT_TRUE(store.units().isEmpty());
    };
    // The statements rely on rows the loop writes first: buildings b1 and b2, unit u1 in b1,
    // invoice v, and its item i.
    const Case cases[] = {
        {"a current file without its units table", "WAL",
         [&](const QString &path) { change(path, "DROP TABLE units"); }, Damage::MissingTable, "units",
         twoBuildingsNoUnits},
        {"the same in a rollback-journal file", "DELETE",
         [&](const QString &path) { change(path, "DROP TABLE units"); }, Damage::MissingTable, "units",
         twoBuildingsNoUnits},
        {"a current file without a column", "WAL",
         [&](const QString &path) { change(path, "ALTER TABLE invoice_items DROP COLUMN responsible"); },
         Damage::MissingColumn, "invoice_items.responsible",
         [](const AppStore &store) { EXPECT_EQ(store.invoiceItems().size(), 1); }},
        {"a file of no byte", nullptr,
         [](const QString &path) {
             // Opening for writing creates the file, and nothing is put in it. Such a file is
             // reported as damaged, not filled as if it were a new database.
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         Damage::EmptyFile, "",
         [](const AppStore &store) {
             EXPECT_TRUE(store.loaded());
             EXPECT_TRUE(store.buildings().isEmpty());
             EXPECT_TRUE(store.settings().isEmpty());
         }},
        // 0x62 0xFF: "b" and a byte no UTF-8 text holds.
        {"a building whose id is not text", "WAL",
         [&](const QString &path) {
             // CAST turns a blob into text without checking its bytes, which is how invalid UTF-8
             // gets into the column. The unit receives the same bytes and so still names its
             // building; the report names buildings although both tables now hold such text.
             change(path, "UPDATE buildings SET id = CAST(X'62FF' AS TEXT) WHERE id = 'b1';"
                          "UPDATE units SET buildingId = CAST(X'62FF' AS TEXT)");
         },
         Damage::InvalidText, "buildings",
         [](const AppStore &store) { EXPECT_EQ(store.buildings().size(), 2); }},
        {"the same in a rollback-journal file", "DELETE",
         [&](const QString &path) {
             change(path, "UPDATE buildings SET id = CAST(X'62FF' AS TEXT) WHERE id = 'b1';"
                          "UPDATE units SET buildingId = CAST(X'62FF' AS TEXT)");
         },
         Damage::InvalidText, "buildings",
         [](const AppStore &store) { EXPECT_EQ(store.buildings().size(), 2); }},
        {"a unit naming its building by no text", "WAL",
         [&](const QString &path) { change(path, "UPDATE units SET buildingId = CAST(X'62C3' AS TEXT)"); },
         Damage::InvalidText, "units", [](const AppStore &store) { EXPECT_EQ(store.units().size(), 1); }},
        {"a share whose own id is not text", "WAL",
         [&](const QString &path) {
             // The invoice, item and unit named here exist, which leaves the share's own id as the
             // one thing wrong with the row.
             change(path, "INSERT INTO item_shares (id, invoiceId, itemId, unitId, amount) "
                          "VALUES (CAST(X'62FF' AS TEXT), 'v', 'i', 'u1', 100)");
         },
         Damage::InvalidText, "item_shares",
         [](const AppStore &store) { EXPECT_EQ(store.invoiceItems().size(), 1); }},
        {"a share naming its unit by no text", "WAL",
         [&](const QString &path) {
             // C3 opens a two-byte character in UTF-8 and nothing follows it, so this text breaks
             // off in the middle, where FF would be a byte that cannot occur at all.
             change(path, "INSERT INTO item_shares (id, invoiceId, itemId, unitId, amount) "
                          "VALUES ('s1', 'v', 'i', CAST(X'62C3' AS TEXT), 100)");
         },
         Damage::InvalidText, "item_shares",
         [](const AppStore &store) { EXPECT_EQ(store.invoiceItems().size(), 1); }},
        {"a share naming its item by no text", "WAL",
         [&](const QString &path) {
             change(path, "INSERT INTO item_shares (id, invoiceId, itemId, unitId, amount) "
                          "VALUES ('s1', 'v', CAST(X'69FF' AS TEXT), 'u1', 100)");
         },
         Damage::InvalidText, "item_shares",
         [](const AppStore &store) { EXPECT_EQ(store.invoiceItems().size(), 1); }},
        // Values the readers could only take as their fields' defaults.
        {"a building without a name, in a table made without NOT NULL", "WAL", withoutName,
         Damage::InvalidValue, "buildings.name",
         [](const AppStore &store) { EXPECT_EQ(store.building(QStringLiteral("b1"))->name, QString()); }},
        // The open would add the index; it finds the value first and writes nothing.
        {"the same with an index missing", "WAL",
         [&](const QString &path) {
             withoutName(path);
             change(path, "DROP INDEX idx_units_building");
         },
         Damage::InvalidValue, "buildings.name",
         [](const AppStore &store) { EXPECT_EQ(store.units().size(), 1); }},
        {"a unit's area a text", "WAL",
         [&](const QString &path) { change(path, "UPDATE units SET area = 'wide'"); }, Damage::InvalidValue,
         "units.area", [](const AppStore &store) { EXPECT_EQ(store.unit(QStringLiteral("u1"))->area, 0.0); }},
        {"an item's amount a fraction, in a rollback-journal file", "DELETE",
         [&](const QString &path) { change(path, "UPDATE invoice_items SET amount = 99.5"); },
         Damage::InvalidValue, "invoice_items.amount",
         [](const AppStore &store) { EXPECT_EQ(store.invoiceItems()[0].amount, 0); }},
        {"a share's amount bytes", "WAL",
         [&](const QString &path) {
             // A blob is stored as it is whatever type the column declares, so the amount really
             // holds bytes and not the number 5.
             change(path, "INSERT INTO item_shares (id, invoiceId, itemId, unitId, amount) "
                          "VALUES ('s1', 'v', 'i', 'u1', X'05')");
         },
         Damage::InvalidValue, "item_shares.amount",
         [](const AppStore &store) { EXPECT_EQ(store.invoiceItems().size(), 1); }},
        {"a share naming its unit by bytes", "WAL",
         [&](const QString &path) {
             // These are the bytes of "u1" stored as a blob. Read as text they would name the
             // right unit, so the content is fine and the type is wrong: InvalidValue, not
             // InvalidText.
             change(path, "INSERT INTO item_shares (id, invoiceId, itemId, unitId, amount) "
                          "VALUES ('s1', 'v', 'i', X'7531', 5)");
         },
         Damage::InvalidValue, "item_shares.unitId",
         [](const AppStore &store) { EXPECT_EQ(store.invoiceItems().size(), 1); }},
        {"a setting's value bytes", "WAL",
         [&](const QString &path) {
             // writeCurrentFile wrote this row. Without it the update would match nothing and
             // leave a sound file.
             change(path, "UPDATE settings SET value = X'01' WHERE key = 'themeMode'");
         },
         Damage::InvalidValue, "settings.value",
         [](const AppStore &store) { EXPECT_EQ(store.buildings().size(), 2); }},
        {"a tombstone's time a text", "WAL",
         [&](const QString &path) {
             // "soon" cannot be read as a number, so SQLite keeps it as text even in a numeric
             // column.
             change(path, "INSERT INTO tombstones VALUES ('gone', 'units', 'soon')");
         },
         Damage::InvalidValue, "tombstones.deletedAt",
         [](const AppStore &store) { EXPECT_EQ(store.buildings().size(), 2); }},
    };
    for (const LoadedOn on : kLoadedOn)
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(nameOf(on));
            QTemporaryDir dir;
            const QString path = databaseFile(dir);
            // Database and store live in this block alone, so the file is closed before the
            // journal mode is switched and the case spoils it. The file of no byte skips the block
            // and starts from an empty folder.
            if (c.journal) {
                writeCurrentFile(dir.path());
                AppDatabase db(dir.path());
                AppStore store(db);
                store.loadAll();
                store.saveUnit(fx::unit("u1", "b1", "1"), true);
                store.write([](StoreWriter &w) { w.save(fx::invoice("v", "b1")); }, {});
                store.write([](StoreWriter &w) { w.save(fx::item("i", "v", {"u1"})); }, {});
            }
            if (c.journal)
                setJournalMode(path, c.journal);
            c.spoil(path);
            const QByteArray before = dbfiles::bytes(path);
            {
                AppDatabase db(dir.path());
                AppStore store(db);
                loadStore(store, on);
                // Asked after the load, so the test leaves open whether the open or the load came
                // upon the damage.
                EXPECT_EQ(db.readOnlyReason(), ReadOnlyReason::Damaged);
                EXPECT_EQ(db.damage(), c.damage);
                EXPECT_EQ(db.damageDetail(), QString::fromUtf8(c.detail));
                c.shown(store);
                expectEveryWriteRefused(db, store);
                // A later check must not replace the damage already named with a more general
                // finding, nor clear it.
                db.checkIntegrity();
                EXPECT_EQ(db.damage(), c.damage);
            }
            EXPECT_EQ(dbfiles::bytes(path), before);
        }
}

// Follows callers of startIntegrityCheck on a sound file: one that starts the check, one that
// joins while it runs, one that comes after the answer, and one whose database is destroyed before
// it can answer.
TEST(DatabaseFiles, SoundFileIsCheckedOnceAndStaysWritable)
{
    QTemporaryDir dir;
    writeCurrentFile(dir.path());
    AppDatabase db(dir.path());
    EXPECT_FALSE(db.isReadOnly());
    bool done = false;
    db.startIntegrityCheck(qApp, [&] { done = true; });
    // A second caller while the check runs (a write left for after it) waits for its answer.
    bool second = false;
    db.startIntegrityCheck(qApp, [&] {
        EXPECT_TRUE(done) << "called before the check answered";
        second = true;
    });
    QElapsedTimer waited;
    waited.start();
    // Waiting for the second callback covers the first as well, since the second checks that the
    // first came before it.
    while (!second && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(done);
    EXPECT_TRUE(second);
    EXPECT_FALSE(db.isReadOnly());
    // Once it has answered, a caller is called in the next turn.
    bool third = false;
    db.startIntegrityCheck(qApp, [&] { third = true; });
    // A single turn has to be enough here, unlike the loop above, because the answer is already
    // known.
    QCoreApplication::processEvents();
    EXPECT_TRUE(third);
    AppStore store(db);
    store.loadAll();
    // Would throw if the check had left the database read-only.
    store.setSetting(QStringLiteral("themeMode"), QStringLiteral("light"));
    // The load's write went through: the attachment row points at its file now.
    EXPECT_EQ(store.attachment(kAttachmentId)->path,
              db.attachmentsDir() + QLatin1Char('/') + kAttachmentId + QStringLiteral(".jpg"));

    // A check still running when the database goes is stopped and waited for.
    auto other = std::make_unique<AppDatabase>(dir.path());
    other->startIntegrityCheck(qApp, [] { ADD_FAILURE() << "called after the database went"; });
    other.reset();
    // Runs what is still queued, so a callback posted before the database was destroyed would show
    // up as a failure here.
    QCoreApplication::processEvents();
}

// Each case makes the start fail in one way and passes the exception to describeOpenFailure, which
// must name the problem, the path at fault and a detail. That path is not always the database
// file: a plain file in the way, or a folder that may not be written, is named itself.
TEST(DatabaseFiles, FailuresAreNamedByTheirKind)
{
    struct Case {
        const char *name;
        // Prepares the home folder and returns the data folder to open.
        std::function<QString(const QTemporaryDir &)> setup;
        // Runs after a successful open, before the load (may be empty).
        std::function<void(AppDatabase &)> afterOpen;
        OpenProblem problem;
        // The end is enough to compare, since the temporary folder in front of it differs from run
        // to run.
        const char *pathEnd; // of the path the failure names
        const char *detail;
    };
    const Case cases[] = {
        {"data folder below a plain file",
         [](const QTemporaryDir &dir) {
             // The plain file stands where a parent folder is needed, so the folder below it
             // cannot be made. The failure must name Documents, the thing in the way, and not the
             // folder that was asked for.
             fx::touch(dir.filePath(QStringLiteral("Documents")));
             return dir.filePath(QStringLiteral("Documents/ravelto"));
         },
         {},
         OpenProblem::FolderIsFile,
         "/Documents",
         ""},
        {"data folder is a plain file",
         [](const QTemporaryDir &dir) {
             fx::touch(dir.filePath(QStringLiteral("ravelto")));
             return dir.filePath(QStringLiteral("ravelto"));
         },
         {},
         OpenProblem::FolderIsFile,
         "/ravelto",
         ""},
        {"a folder where the database file should be",
         [](const QTemporaryDir &dir) {
             QDir().mkpath(databaseFile(dir));
             return dir.path();
         },
         {},
         OpenProblem::FileIsFolder,
         "/ravelto.db",
         ""},
        {"not a database",
         [](const QTemporaryDir &dir) {
             QFile f(databaseFile(dir));
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             // 24 bytes repeated 300 times make 7200, far more than SQLite's 100-byte header, so
             // the file is turned down for its content and not for being too short.
             f.write(QByteArray("plain text, no database\n").repeated(300));
             return dir.path();
         },
         {},
         OpenProblem::NotADatabase,
         "/ravelto.db",
         ""},
        {"a table damaged where the load reads it",
         [](const QTemporaryDir &dir) {
             writeCurrentFile(dir.path());
             // The schema is left intact, so the table is still known by name and the failure
             // comes when its own pages are read.
             dbfiles::damageRootPage(databaseFile(dir), "buildings");
             return dir.path();
         },
         {},
         OpenProblem::Damaged,
         "/ravelto.db",
         ""},
        {"a table gone after the open",
         [](const QTemporaryDir &dir) {
             // The file is complete at the open and loses its table afterwards, through afterOpen.
             // The load then fails, whereas a table missing from the start gives a read-only
             // database that still loads.
             writeCurrentFile(dir.path());
             return dir.path();
         },
         [](AppDatabase &db) { db.exec(QStringLiteral("DROP TABLE units")); }, OpenProblem::MissingTable,
         "/ravelto.db", "units"},
        {"a newer file that cannot be read",
         [](const QTemporaryDir &dir) {
             writeCurrentFile(dir.path());
             sqlite3 *raw = nullptr;
             sqlite3_open(QFile::encodeName(databaseFile(dir)).constData(), &raw);
             // The view takes the name of the dropped table and reads from parts, which is dropped
             // in turn, so ledger exists but reading it fails. A plain missing table would not do:
             // in a newer file it loads as empty.
             sqlite3_exec(raw,
                          "CREATE TABLE parts (id TEXT); DROP TABLE ledger;"
                          "CREATE VIEW ledger AS SELECT * FROM parts; DROP TABLE parts;"
                          "PRAGMA user_version = 12",
                          nullptr, nullptr, nullptr);
             sqlite3_close(raw);
             return dir.path();
         },
         {},
         OpenProblem::NewerVersion,
         "/ravelto.db",
         ""},
        {"a new file in a folder that may not be written",
         [](const QTemporaryDir &dir) {
             const QString folder = dir.filePath(QStringLiteral("locked"));
             QDir().mkpath(folder);
             // There is no file yet that could be opened for reading, so the open has to fail. A
             // folder with the same lack of write permission but a database in it opens read-only
             // instead.
             QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return folder;
         },
         {},
         OpenProblem::ReadOnly,
         "/locked",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = c.setup(dir);
        // Built here and not asked of the database, because a failed open leaves no database to
        // ask.
        const QString path = QDir(folder).filePath(QStringLiteral("ravelto.db"));
        OpenFailure failure;
        bool failed = false;
        // The two levels keep the database alive for a failed load, which hands it to
        // describeOpenFailure as well. When the constructor itself throws, there is just the path
        // to pass.
        try {
            AppDatabase db(folder);
            if (c.afterOpen)
                c.afterOpen(db);
            try {
                AppStore store(db);
                store.loadAll();
            } catch (const std::exception &e) {
                failure = describeOpenFailure(e, path, &db);
                failed = true;
            }
        } catch (const std::exception &e) {
            failure = describeOpenFailure(e, path);
            failed = true;
        }
        // Comes before the ASSERT, which would leave the test, so that the temporary folder can be
        // removed. In the cases without such a folder the call fails and changes nothing.
        QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failure.problem, c.problem);
        EXPECT_TRUE(failure.path.endsWith(QLatin1String(c.pathEnd))) << failure.path.toStdString();
        EXPECT_EQ(failure.detail, QString::fromUtf8(c.detail));
    }
}

// A newer build's columns may hold what this build does not know: such a file
// stays the newer build's, not a damaged one.
TEST(DatabaseFiles, NewerFileKeepsItsReasonWhateverItsValuesHold)
{
    QTemporaryDir dir;
    writeCurrentFile(dir.path());
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile(dir)).constData(), &raw), SQLITE_OK);
    // The file still has this build's version at this point; raising it afterwards is what makes
    // the odd value the newer build's business.
    ASSERT_EQ(sqlite3_exec(raw, "UPDATE buildings SET monthlyCharge = 'monthly'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    // One step above the build's own version is the closest a newer file can come, and it follows
    // the constant when the schema moves on.
    dbfiles::setUserVersion(databaseFile(dir), kSchemaVersion + 1);
    AppDatabase db(dir.path());
    AppStore store(db);
    store.loadAll();
    EXPECT_EQ(db.readOnlyReason(), ReadOnlyReason::NewerVersion);
    EXPECT_EQ(db.damage(), Damage::None);
    EXPECT_EQ(store.buildings().size(), 2);
}

// While the worker loads at start, the store's thread can neither write nor read the
// file through the store or its connection: every write is refused with the one
// sentence and leaves the lists, the settings and the folder as they were, the store
// stays unloaded and empty, and what the worker loaded comes over in one step with
// its settings, one notification, on the thread that asked.
TEST(StartLoad, NothingReachesTheFileOrTheStoreUntilTheLoadIsTaken)
{
    QTemporaryDir dir;
    writeCurrentFile(dir.path());
    AppDatabase db(dir.path());
    AppStore store(db);
    int notifications = 0;
    QObject::connect(&store, &AppStore::changed, [&] { ++notifications; });
    QObject context;
    bool ready = false;
    StartLoad load(store, &context, [&] {
        EXPECT_EQ(QThread::currentThread(), context.thread());
        ready = true;
    });
    // The loan starts in the constructor, and this thread has run no events since, so the refusals
    // below do not depend on how fast the worker is.
    ASSERT_TRUE(db.isLent());
    expectEveryWriteRefused(db, store, texts::kStillLoading);
    EXPECT_EQ(messageOf([&] { store.loadAll(); }), texts::kStillLoading);
    EXPECT_EQ(messageOf([&] { db.select(QStringLiteral("SELECT 1")); }), texts::kStillLoading);
    // Unlike select() above, this read does not throw while the connection is lent; it gives an
    // empty string.
    EXPECT_EQ(store.settingFromFile(QStringLiteral("themeMode")), QString());
    EXPECT_FALSE(store.loaded());
    EXPECT_TRUE(store.settings().isEmpty());
    EXPECT_TRUE(store.buildings().isEmpty());

    QElapsedTimer waited;
    waited.start();
    while (!ready && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(ready);
    EXPECT_TRUE(load.finished());
    EXPECT_FALSE(store.loaded()); // until taken
    // A finished load announces nothing by itself. The lists and the notification both wait for
    // take(), so no listener sees a half-filled store.
    EXPECT_EQ(notifications, 0);
    load.take();
    EXPECT_FALSE(db.isLent());
    EXPECT_TRUE(store.loaded());
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store.buildings().size(), 2);
    EXPECT_EQ(store.setting(QStringLiteral("themeMode")), QStringLiteral("dark"));
    // The load's own write, the attachment row pointed at its file, went through.
    EXPECT_EQ(store.attachment(kAttachmentId)->path,
              db.attachmentsDir() + QLatin1Char('/') + kAttachmentId + QStringLiteral(".jpg"));
    // The second call finds nothing left to hand over and must neither throw nor notify again.
    load.take(); // once
    EXPECT_EQ(notifications, 1);
    store.setSetting(QStringLiteral("themeMode"), QStringLiteral("light"));
    // The same call gave an empty string while the connection was lent; now it returns the value
    // just written.
    EXPECT_EQ(store.settingFromFile(QStringLiteral("themeMode")), QStringLiteral("light"));
}

// A load that fails on the worker throws, when taken, what the store's own load would
// have thrown, so the start names the same failure; the store stays unloaded and the
// connection is the store's thread's again.
TEST(StartLoad, AFailedLoadIsThrownWhenTakenAsTheStoresOwnWouldBe)
{
    // Runs one failing load in the given way and returns what describes the failure as a tuple, so
    // that both ways can be compared at once.
    const auto failureOf = [](LoadedOn on) {
        QTemporaryDir dir;
        {
            AppDatabase db(dir.path());
            AppStore store(db);
            store.saveBuilding(fx::building("b1"), true);
        }
        // The database above lives in its own block so that the file is closed here. Noise written
        // beneath an open connection could be hidden by the pages it holds in memory.
        dbfiles::damageRootPage(databaseFile(dir), "buildings");
        AppDatabase db(dir.path());
        AppStore store(db);
        OpenFailure failure;
        try {
            loadStore(store, on);
            // The lambda returns a tuple, so FAIL(), which returns without a value, could not be
            // used here.
            ADD_FAILURE() << "the load did not fail";
        } catch (const std::exception &e) {
            failure = describeOpenFailure(e, db.databasePath(), &db);
        }
        EXPECT_FALSE(store.loaded());
        EXPECT_FALSE(db.isLent());
        // select() throws while the connection is lent, so a plain query that goes through shows
        // the loan is over even after a failure.
        EXPECT_NO_THROW(db.select(QStringLiteral("SELECT 1")));
        // Each run has its own temporary folder, so the path is made relative to it; full paths
        // would never be equal.
        return std::make_tuple(failure.problem, QDir(dir.path()).relativeFilePath(failure.path),
                               failure.detail, db.readOnlyReason(), db.damage());
    };
    const auto here = failureOf(LoadedOn::ThisThread);
    // Pins the direct load to a fixed problem first. Otherwise the comparison below would also
    // pass if both ways failed equally but for the wrong reason.
    EXPECT_EQ(std::get<0>(here), OpenProblem::Damaged);
    EXPECT_EQ(failureOf(LoadedOn::Worker), here);
}

// The application quits while the worker loads: the load is waited for and nothing
// of it is taken (nor is the callback called); the store stays unloaded and the
// connection can be used, and closed, as before.
TEST(StartLoad, GoingBeforeItIsTakenWaitsForTheWorkerAndTakesNothing)
{
    QTemporaryDir dir;
    writeCurrentFile(dir.path());
    AppDatabase db(dir.path());
    AppStore store(db);
    bool called = false;
    {
        QObject context;
        auto load = std::make_unique<StartLoad>(store, &context, [&] { called = true; });
        // No event has run on this thread since the start, so the callback cannot have come first.
        // The destructor has to wait for the worker and give the connection back.
        load.reset();
        EXPECT_FALSE(db.isLent());
    }
    // A callback posted by the worker before the load went would run now and set the flag.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_FALSE(store.loaded());
    EXPECT_TRUE(store.buildings().isEmpty());
    // The dropped load must leave no trace: the same store, over the same connection, loads in
    // full afterwards.
    store.loadAll();
    EXPECT_EQ(store.buildings().size(), 2);
}
