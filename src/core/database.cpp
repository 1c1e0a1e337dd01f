#include "core/database.h"

#include "core/handoff.h"
#include "core/records.h"
#include "core/wal_index_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <utility>

namespace ravelto {

namespace {

const QString kDataFolderName = QStringLiteral("ravelto");
const QString kDatabaseFileName = QStringLiteral("ravelto.db");
const QString kAttachmentsFolderName = QStringLiteral("attachments");

// Pages of write-ahead log that make a checkpoint due (SQLite's own automatic
// threshold), and the length at which the commit checkpoints at once.
constexpr int kCheckpointPages = 1000;
constexpr int kCheckpointNowPages = 16000;
// How long after the commit that made it due a checkpoint waits on the event loop.
constexpr int kCheckpointDelayMs = 500;

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Whether the program may write the file or folder. A file whose owner took
// every write permission away counts as read-only even for a user who could
// write it anyway (root): that is how a person marks a file "do not change".
bool writable(const QString &path)
{
    const QFileInfo info(path);
    return info.isWritable() && (info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                                       QFileDevice::WriteOther));
}

// Creates the folder with its parents. A plain file in its way, or a parent
// that may not be written, is named in the error.
void ensureFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    const QString message = QStringLiteral("پوشه «%1» ساخته نشد.").arg(nativePath(path));
    // The nearest part of the path that exists: a file there blocks the folder.
    QString existing = path;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            break;
        existing = parent;
    }
    if (QFileInfo::exists(existing) && !QFileInfo(existing).isDir())
        throw OpenError(OpenProblem::FolderIsFile, existing, message);
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        const bool denied = QFileInfo::exists(existing) && !writable(existing);
        throw OpenError(denied ? OpenProblem::ReadOnly : OpenProblem::Other, denied ? existing : path,
                        message);
    }
}

QString fileUri(const QString &path, const char *query)
{
    return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()) + QLatin1Char('?') + QLatin1String(query);
}

sqlite3 *openConnection(const QString &target, int flags)
{
    // No store into the log's index may find the disk full (core/wal_index_guard.h).
    installWalIndexGuard();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        const int systemError = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close(db);
        throw sqliteError(rc, message, systemError);
    }
    // A second copy of the program may hold the file for a moment.
    sqlite3_busy_timeout(db, 3000);
    return db;
}

// What keeps a file that exists from being written; None when nothing does.
ReadOnlyReason accessReason(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!file.exists()) {
        if (!writable(folder))
            throw OpenError(OpenProblem::ReadOnly, folder,
                            QStringLiteral("پوشه «%1» اجازه نوشتن ندارد.").arg(nativePath(folder)),
                            SQLITE_READONLY);
        return ReadOnlyReason::None;
    }
    if (file.isDir())
        throw OpenError(OpenProblem::FileIsFolder, path,
                        QStringLiteral("«%1» یک پوشه است، نه فایل داده.").arg(nativePath(path)));
    if (!writable(path))
        return ReadOnlyReason::FileReadOnly;
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side) && !writable(side))
            return ReadOnlyReason::FileReadOnly;
    }
    // Without the folder no journal can be made and the journal cannot go.
    if (!writable(folder))
        return ReadOnlyReason::FolderReadOnly;
    return ReadOnlyReason::None;
}

// Whether SQLite's quick_check finds the file sound. A damage so bad that the
// check itself fails counts as damaged; any other failure is thrown.
bool quickCheckPasses(sqlite3 *db)
{
    try {
        Statement st(db, QStringLiteral("PRAGMA quick_check(1)"));
        return st.step() && st.text(0) == QLatin1String("ok");
    } catch (const DatabaseError &e) {
        if (e.code() == SQLITE_CORRUPT || e.code() == SQLITE_NOTADB)
            return false;
        throw;
    }
}

QString journalMode(sqlite3 *db)
{
    Statement st(db, QStringLiteral("PRAGMA journal_mode"));
    return st.step() ? st.text(0).toLower() : QString();
}

void migrate(sqlite3 *db)
{
    execSql(db, QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        const int version = readUserVersion(db); // again, now that the file is ours
        if (version <= 0) {
            // A file without a version but with some of our tables is taken as it
            // is: what it lacks is added below.
            if (!hasAnySchemaTable(db))
                onCreate(db);
        } else if (version < kSchemaVersion) {
            onUpgrade(db, version);
        }
        // The upgrade steps trust the file's shape; whatever is still missing comes now.
        addMissingSchema(db);
        if (version < kSchemaVersion)
            writeUserVersion(db, kSchemaVersion);
        execSql(db, QStringLiteral("COMMIT"));
    } catch (...) {
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

struct Opened {
    sqlite3 *db = nullptr;
    ReadOnlyReason reason = ReadOnlyReason::None;
    Damage damage = Damage::None;
    QString damageDetail;
    int version = 0;
    QString readUri;
    bool checked = false; // the integrity check has run
};

// A connection that reads the file and writes nothing. A WAL file in a folder
// that may not be written cannot get its shared-memory index; when no WAL
// content is waiting it is then read as an unchanging file.
sqlite3 *openForReading(const QString &path, QString &uri)
{
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    uri = fileUri(path, "mode=ro");
    sqlite3 *db = openConnection(uri, flags);
    try {
        readUserVersion(db);
        return db;
    } catch (const DatabaseError &e) {
        sqlite3_close(db);
        const QFileInfo wal(path + QStringLiteral("-wal"));
        if (e.code() != SQLITE_READONLY || (wal.exists() && wal.size() > 0))
            throw;
    }
    uri = fileUri(path, "immutable=1");
    db = openConnection(uri, flags);
    try {
        readUserVersion(db);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

// A file that holds no byte before the open: not a new one (this open makes
// those, and writes into them before anything else), but one emptied by something
// else, which an empty data set in its place would hide.
bool isEmptiedFile(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.size() == 0;
}

void markDamaged(Opened &o, Damage damage, const QString &detail = {})
{
    o.reason = ReadOnlyReason::Damaged;
    o.damage = damage;
    o.damageDetail = detail;
}

// Whether the file is of the current version and lacks a table or a column,
// which such a file always has: then it is damaged.
bool lacksSchema(sqlite3 *db, Opened &o)
{
    if (o.version != kSchemaVersion)
        return false;
    const SchemaGap gap = missingTableOrColumn(db);
    if (gap.empty())
        return false;
    if (gap.column.isEmpty())
        markDamaged(o, Damage::MissingTable, gap.table);
    else
        markDamaged(o, Damage::MissingColumn, gap.table + QLatin1Char('.') + gap.column);
    return true;
}

// The first table holding an id (its own, or one it names: the columns the load
// reads as ids) that is not UTF-8 text, or none. Such an id reads as another one,
// and would be written back so. The load checks what it reads; this is for an
// open that is about to write.
QString tableWithInvalidId(sqlite3 *db)
{
    static const char *const kIdColumns[] = {"id",     "buildingId",  "unitId",  "invoiceId",
                                             "itemId", "payerUnitId", "category"};
    for (const QString &table : schemaTableNames()) {
        const QStringList columns = tableColumns(db, table);
        QStringList ids;
        for (const char *column : kIdColumns) {
            if (columns.contains(QLatin1String(column), Qt::CaseInsensitive))
                ids << quoteIdentifier(QLatin1String(column));
        }
        if (ids.isEmpty())
            continue;
        Statement st(db, QStringLiteral("SELECT ") + ids.join(QStringLiteral(", ")) +
                             QStringLiteral(" FROM ") + quoteIdentifier(table));
        while (st.step()) {
            for (int i = 0; i < ids.size(); ++i) {
                if (sqlite3_column_type(st.raw(), i) != SQLITE_TEXT)
                    continue;
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st.raw(), i));
                if (!isValidUtf8(text, sqlite3_column_bytes(st.raw(), i)))
                    return table;
            }
        }
    }
    return {};
}

void configureReading(sqlite3 *db)
{
    execSql(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    // Reads straight from a mapping of the file instead of a copy per page.
    execSql(db, QStringLiteral("PRAGMA mmap_size = 268435456"));
}

// The open, writable when it may be: see the constructor's comment. `o` shows
// how far it came when it throws.
void openFile(const QString &path, Opened &o)
{
    o.reason = accessReason(path);
    if (isEmptiedFile(path))
        markDamaged(o, Damage::EmptyFile);
    if (o.reason == ReadOnlyReason::None) {
        o.db = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        try {
            configureReading(o.db);
            // The first read: a file that is no database fails here.
            o.version = readUserVersion(o.db);
            if (o.version > kSchemaVersion) {
                // A newer build's file stays as it is, byte for byte: lowering its
                // version would make that build run its own upgrade steps again.
                o.reason = ReadOnlyReason::NewerVersion;
            } else if (const bool asCreated = o.version == kSchemaVersion && schemaIsAsCreated(o.db);
                       asCreated || !lacksSchema(o.db, o)) {
                // A file as this build makes it lacks nothing: its tables need no look column by column.
                const bool writesNow = journalMode(o.db) != QLatin1String("wal") ||
                                       o.version != kSchemaVersion ||
                                       (!asCreated && schemaIsIncomplete(o.db));
                if (writesNow) {
                    o.checked = true;
                    if (!quickCheckPasses(o.db))
                        markDamaged(o, Damage::Pages);
                    else if (const QString table = tableWithInvalidId(o.db); !table.isEmpty())
                        markDamaged(o, Damage::InvalidText, table);
                    // What the load would find, found before the open writes (an
                    // index it adds, an upgrade) into a file it does not understand.
                    else if (const QString column = firstInvalidValue(o.db); !column.isEmpty())
                        markDamaged(o, Damage::InvalidValue, column);
                }
                if (o.reason == ReadOnlyReason::None) {
                    execSql(o.db, QStringLiteral("PRAGMA journal_mode = WAL"));
                    execSql(o.db, QStringLiteral("PRAGMA synchronous = NORMAL"));
                    if (writesNow)
                        migrate(o.db);
                    o.readUri = fileUri(path, "mode=ro");
                    return;
                }
            }
        } catch (...) {
            sqlite3_close_v2(o.db);
            o.db = nullptr;
            throw;
        }
        sqlite3_close_v2(o.db);
        o.db = nullptr;
    }
    o.db = openForReading(path, o.readUri);
    try {
        configureReading(o.db);
        o.version = readUserVersion(o.db);
        if (o.reason == ReadOnlyReason::FileReadOnly || o.reason == ReadOnlyReason::FolderReadOnly) {
            if (o.version > kSchemaVersion)
                o.reason = ReadOnlyReason::NewerVersion;
            else
                lacksSchema(o.db, o);
        }
    } catch (...) {
        sqlite3_close_v2(o.db);
        o.db = nullptr;
        throw;
    }
}

OpenProblem problemOfCode(int code, const QString &message)
{
    switch (code) {
    case SQLITE_NOTADB:
        return OpenProblem::NotADatabase;
    case SQLITE_CORRUPT:
        return OpenProblem::Damaged;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return OpenProblem::ReadOnly;
    case SQLITE_FULL:
        return OpenProblem::DiskFull;
    default:
        break;
    }
    if (message.startsWith(QLatin1String("no such table: ")))
        return OpenProblem::MissingTable;
    return OpenProblem::Other;
}

// The problem of a failed open or load, knowing how far the open came.
OpenProblem classify(const DatabaseError &e, ReadOnlyReason reason, int version)
{
    const OpenProblem byCode = problemOfCode(e.code(), e.message());
    if (byCode == OpenProblem::NotADatabase || byCode == OpenProblem::Damaged ||
        byCode == OpenProblem::DiskFull)
        return byCode;
    if (reason == ReadOnlyReason::Damaged)
        return OpenProblem::Damaged;
    if (version > kSchemaVersion)
        return OpenProblem::NewerVersion;
    if (e.code() == SQLITE_CANTOPEN &&
        (reason == ReadOnlyReason::FileReadOnly || reason == ReadOnlyReason::FolderReadOnly))
        return OpenProblem::ReadOnly;
    return byCode;
}

} // namespace

// ---- the integrity check ----

struct AppDatabase::IntegrityCheck {
    enum Verdict { Pending, Sound, Damaged, Failed };
    std::atomic<int> verdict{Pending};
    bool started = false;
    std::thread worker;
    std::mutex mutex;
    sqlite3 *connection = nullptr; // the worker's, while it runs (under mutex)
    std::atomic<bool> stopping{false};

    ~IntegrityCheck()
    {
        if (!worker.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            if (connection)
                sqlite3_interrupt(connection);
        }
        worker.join();
    }

    void run(const QString &uri)
    {
        sqlite3 *db = nullptr;
        int result = Failed;
        try {
            db = openConnection(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX);
            {
                std::lock_guard<std::mutex> lock(mutex);
                connection = db;
                if (stopping)
                    sqlite3_interrupt(db);
            }
            // Read through a page cache of its own, not a mapping: mapped, every page
            // of the file it reads would count in the process's resident set a second time.
            result = quickCheckPasses(db) ? Sound : Damaged;
        } catch (...) {
            result = Failed; // interrupted, or no second connection: the first write checks again
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            connection = nullptr;
        }
        sqlite3_close_v2(db);
        verdict = result;
    }
};

// ---- the checkpoint thread ----

namespace {
std::function<void()> &checkpointHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void AppDatabase::setCheckpointHookForTesting(std::function<void()> hook)
{
    checkpointHook() = std::move(hook);
}

// The thread that copies the log into the file for the connection of the event
// loop, on a connection of its own (a checkpoint may run on any connection to
// the file, beside the others' reads and writes).
struct AppDatabase::Checkpointer {
    explicit Checkpointer(QString file, std::atomic<bool> &dueFlag) : path(std::move(file)), due(dueFlag)
    {
        worker = std::thread([this] { run(); });
    }
    ~Checkpointer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        worker.join();
    }

    // Runs a checkpoint `delay` from now, or earlier when one was asked for sooner.
    void request(std::chrono::milliseconds delay)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto when = std::chrono::steady_clock::now() + delay;
            if (!requested || when < at)
                at = when;
            requested = true;
        }
        wake.notify_all();
    }

    void run()
    {
        sqlite3 *db = nullptr;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || requested; });
            // Until the time asked for, which a later request may bring forward.
            while (!stopping && std::chrono::steady_clock::now() < at)
                wake.wait_until(lock, at);
            if (stopping)
                break;
            requested = false;
            lock.unlock();
            if (!blocked) {
                if (!db) {
                    try {
                        db = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
                        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                        readUserVersion(db); // a first read opens the log, which the checkpoint needs
                    } catch (...) {
                        sqlite3_close_v2(db); // asked again at the next long commit
                        db = nullptr;
                    }
                }
                if (db) {
                    if (auto &hook = checkpointHook())
                        hook();
                    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                }
            }
            lock.lock();
            if (!requested)
                due = false;
        }
        lock.unlock();
        sqlite3_close_v2(db);
    }

    QString path;
    std::atomic<bool> &due;
    std::atomic<bool> blocked{false}; // the file was found damaged: nothing goes into it
    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    bool requested = false;
    bool stopping = false;
    std::chrono::steady_clock::time_point at;
};

AppDatabase::AppDatabase(const QString &dataFolder)
    : m_dataFolder(QDir::cleanPath(QDir(dataFolder).absolutePath()))
{
    ensureFolder(m_dataFolder);
    const QString path = databasePath();
    Opened opened;
    try {
        openFile(path, opened);
    } catch (const OpenError &) {
        throw;
    } catch (const DatabaseError &e) {
        throw OpenError(classify(e, opened.reason, opened.version), path, e.message(), e.code());
    }
    m_db = opened.db;
    m_readOnly = opened.reason;
    m_damage = opened.damage;
    m_damageDetail = opened.damageDetail;
    m_openedVersion = opened.version;
    m_readUri = opened.readUri;
    m_cache = std::make_shared<StatementCache>(m_db);
    m_alive = std::make_shared<int>(0);
    if (!opened.checked && m_readOnly != ReadOnlyReason::Damaged)
        m_check = std::make_shared<IntegrityCheck>();
    if (m_readOnly == ReadOnlyReason::Damaged)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (!isReadOnly())
        sqlite3_wal_hook(m_db, &AppDatabase::logCommitted, this); // in place of the automatic checkpoint
    const QString attachments = QDir(m_dataFolder).filePath(kAttachmentsFolderName);
    if (!isReadOnly() && !QFileInfo(attachments).isSymLink()) {
        try {
            ensureFolder(attachments);
        } catch (...) {
            m_check.reset();
            m_cache.reset();
            sqlite3_close_v2(m_db);
            throw;
        }
    }
}

AppDatabase::~AppDatabase()
{
    m_checkpointer.reset(); // waits for a checkpoint still running
    m_check.reset();        // stops and waits for a check still running
    m_cache.reset();
    // Statements still alive elsewhere keep the connection until they are finalized.
    sqlite3_close_v2(m_db);
}

void AppDatabase::applyIntegrity()
{
    if (!m_check)
        return;
    const int verdict = m_check->verdict;
    if (verdict == IntegrityCheck::Pending || verdict == IntegrityCheck::Failed)
        return;
    if (m_check->worker.joinable())
        m_check->worker.join();
    m_check.reset();
    if (verdict == IntegrityCheck::Damaged)
        markDamaged(Damage::Pages);
}

void AppDatabase::markDamaged(Damage damage, const QString &detail)
{
    if (m_readOnly == ReadOnlyReason::Damaged)
        return;
    m_readOnly = ReadOnlyReason::Damaged;
    m_damage = damage;
    m_damageDetail = detail;
    // Nothing goes into a damaged file, not even the WAL's frames at close.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (m_checkpointer)
        m_checkpointer->blocked = true;
}

void AppDatabase::checkIntegrity()
{
    if (!m_check)
        return;
    if (m_check->worker.joinable())
        m_check->worker.join();
    if (m_check->verdict == IntegrityCheck::Pending || m_check->verdict == IntegrityCheck::Failed)
        m_check->verdict = quickCheckPasses(m_db) ? IntegrityCheck::Sound : IntegrityCheck::Damaged;
    applyIntegrity();
}

void AppDatabase::startIntegrityCheck(QObject *context, std::function<void()> done)
{
    QObject *app = QCoreApplication::instance();
    if (!app) {
        checkIntegrity();
        if (done)
            done();
        return;
    }
    // Runs on this thread's event loop, once this database and the context are
    // known to be still there.
    auto finish = [this, alive = std::weak_ptr<int>(m_alive), context = QPointer<QObject>(context),
                   done = std::move(done)] {
        if (!alive.lock())
            return;
        applyIntegrity();
        if (context && done)
            done();
    };
    if (!m_check || m_checkAnswered) {
        postTo(app, std::move(finish));
        return;
    }
    if (m_check->started) {
        // The check runs: this one waits for its answer too.
        m_afterCheck.push_back(std::move(finish));
        return;
    }
    m_check->started = true;
    IntegrityCheck *check = m_check.get(); // joined before it is destroyed
    auto answered = [this, alive = std::weak_ptr<int>(m_alive), finish = std::move(finish)] {
        if (!alive.lock())
            return;
        m_checkAnswered = true;
        finish();
        for (const std::function<void()> &waiting : std::exchange(m_afterCheck, {}))
            waiting();
    };
    m_check->worker = std::thread([check, app, uri = m_readUri, answered = std::move(answered)]() mutable {
        check->run(uri);
        if (!check->stopping)
            postTo(app, std::move(answered));
    });
}

// ---- checkpoints ----

int AppDatabase::logCommitted(void *self, sqlite3 *, const char *, int pages)
{
    auto *db = static_cast<AppDatabase *>(self);
    if (pages < kCheckpointPages)
        return SQLITE_OK;
    db->m_checkpointDue = true;
    QObject *app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread()) {
        db->checkpoint();
        return SQLITE_OK;
    }
    if (!db->m_checkpointer)
        db->m_checkpointer = std::make_unique<Checkpointer>(db->databasePath(), db->m_checkpointDue);
    db->m_checkpointer->request(
        std::chrono::milliseconds(pages >= kCheckpointNowPages ? 0 : kCheckpointDelayMs));
    return SQLITE_OK;
}

void AppDatabase::checkpointIfDue()
{
    // Inside a transaction the checkpoint waits for the commit that ends it.
    if (m_checkpointDue && !inTransaction())
        checkpoint();
}

void AppDatabase::checkpoint()
{
    m_checkpointDue = false;
    // Nothing goes into a file found damaged since the commit.
    if (!isReadOnly())
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void AppDatabase::requireWritable()
{
    refuseIfLent();
    if (!m_heldReason.isEmpty())
        throw Error(m_heldReason);
    checkIntegrity();
    if (isReadOnly())
        throw ReadOnlyError();
}

void AppDatabase::holdWrites(const QString &reason)
{
    m_heldReason = reason.isEmpty() ? QStringLiteral(" ") : reason;
}

void AppDatabase::releaseWrites()
{
    m_heldReason.clear();
}

void AppDatabase::lend(const QString &reason)
{
    m_lentReason = reason.isEmpty() ? QStringLiteral(" ") : reason;
    m_lender = std::this_thread::get_id();
}

void AppDatabase::takeBack()
{
    m_lender = std::thread::id();
    m_lentReason.clear();
}

// ---- the side connection ----

AppDatabase::AppDatabase(const AppDatabase &primary, Side)
    : m_dataFolder(primary.m_dataFolder), m_readOnly(primary.m_readOnly), m_damage(primary.m_damage),
      m_damageDetail(primary.m_damageDetail), m_openedVersion(primary.m_openedVersion),
      m_readUri(primary.m_readUri)
{
    if (isReadOnly()) {
        QString uri;
        m_db = openForReading(databasePath(), uri);
    } else {
        m_db = openConnection(databasePath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    }
    try {
        configureReading(m_db);
        if (!isReadOnly())
            execSql(m_db, QStringLiteral("PRAGMA synchronous = NORMAL"));
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
    if (m_readOnly == ReadOnlyReason::Damaged)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (!isReadOnly())
        sqlite3_wal_hook(m_db, &AppDatabase::sideLogCommitted, this);
    m_cache = std::make_shared<StatementCache>(m_db);
    m_alive = std::make_shared<int>(0);
}

int AppDatabase::sideLogCommitted(void *self, sqlite3 *, const char *, int pages)
{
    if (pages >= kCheckpointPages)
        static_cast<AppDatabase *>(self)->m_checkpointDue = true;
    return SQLITE_OK;
}

std::unique_ptr<AppDatabase> AppDatabase::openSideConnection() const
{
    return std::unique_ptr<AppDatabase>(new AppDatabase(*this, Side{}));
}

// ---- paths ----

QString AppDatabase::dataDir()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::home().filePath(QStringLiteral("Documents"));
    return QDir(documents).filePath(kDataFolderName);
}

QString AppDatabase::databasePath() const
{
    return QDir(m_dataFolder).filePath(kDatabaseFileName);
}

QString AppDatabase::attachmentsDir() const
{
    const QString path = QDir(m_dataFolder).filePath(kAttachmentsFolderName);
    const QFileInfo info(path);
    // A link would move the folder's boundary somewhere else: it counts as missing.
    if (info.isSymLink())
        throw DatabaseError(
            QStringLiteral(
                "پوشه پیوست‌ها «%1» یک پیوند به جای دیگری است و به کار "
                "نمی‌رود.")
                .arg(nativePath(path)));
    if (isReadOnly()) {
        if (!info.isDir())
            throw DatabaseError(
                QStringLiteral("پوشه پیوست‌ها «%1» نیست.").arg(nativePath(path)));
        return path;
    }
    ensureFolder(path);
    return path;
}

// ---- statements ----

Statement AppDatabase::prepare(const QString &sql)
{
    refuseIfLent();
    return m_cache->take(sql);
}

void AppDatabase::exec(const QString &sql)
{
    refuseIfLent();
    execSql(m_db, sql);
}

QList<QVariantMap> AppDatabase::readTable(const QString &table)
{
    return prepare(QStringLiteral("SELECT * FROM ") + quoteIdentifier(table)).readAll();
}

QList<QVariantMap> AppDatabase::select(const QString &sql, const QVariantList &params)
{
    Statement st = prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    return st.readAll();
}

bool AppDatabase::hasTable(const QString &table)
{
    Statement st = prepare(QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE"));
    st.bind(1, table);
    const bool found = st.step();
    st.reset();
    return found;
}

qint64 AppDatabase::changes() const
{
    return sqlite3_changes64(m_db);
}

qint64 AppDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int AppDatabase::schemaVersion() const
{
    return readUserVersion(m_db);
}

bool AppDatabase::inTransaction() const
{
    return !sqlite3_get_autocommit(m_db);
}

namespace {
sqlite3 *writableHandle(AppDatabase &db)
{
    db.requireWritable();
    return db.handle();
}
} // namespace

Transaction::Transaction(AppDatabase &db) : Transaction(writableHandle(db)) {}

OpenFailure describeOpenFailure(const std::exception &error, const QString &databasePath,
                                const AppDatabase *db)
{
    OpenFailure failure;
    failure.path = databasePath;
    if (auto *open = dynamic_cast<const OpenError *>(&error)) {
        failure.problem = open->problem();
        failure.path = open->path();
    } else if (auto *database = dynamic_cast<const DatabaseError *>(&error)) {
        failure.problem = classify(*database, db ? db->readOnlyReason() : ReadOnlyReason::None,
                                   db ? db->openedVersion() : 0);
    }
    const QString message = errorText(error);
    if (failure.problem == OpenProblem::MissingTable)
        failure.detail = message.mid(QStringLiteral("no such table: ").size());
    else if (failure.problem == OpenProblem::Other || failure.problem == OpenProblem::DiskFull)
        failure.detail = message;
    return failure;
}

} // namespace ravelto
