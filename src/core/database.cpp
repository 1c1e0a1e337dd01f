#include "core/database.h"

#include "core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <sqlite3.h>

namespace ravelto {

namespace {

const QString kDataFolderName = QStringLiteral("ravelto");
const QString kDatabaseFileName = QStringLiteral("ravelto.db");
const QString kAttachmentsFolderName = QStringLiteral("attachments");

void ensureFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw DatabaseError(QStringLiteral("پوشه «%1» ساخته نشد.").arg(QDir::toNativeSeparators(path)));
}

sqlite3 *openFile(const QString &path)
{
    sqlite3 *db = nullptr;
    // The connection lives on the UI thread only, so it needs no mutex of its own.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DatabaseError(message);
    }
    return db;
}

void onConfigure(sqlite3 *db)
{
    // A second copy of the program may hold the file for a moment.
    sqlite3_busy_timeout(db, 3000);
    execSql(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    // The first statement that reads the file: a file that is no database fails here.
    execSql(db, QStringLiteral("PRAGMA journal_mode = WAL"));
    execSql(db, QStringLiteral("PRAGMA synchronous = NORMAL"));
    // Reads straight from a mapping of the file instead of a copy per page.
    execSql(db, QStringLiteral("PRAGMA mmap_size = 268435456"));
}

void migrate(sqlite3 *db)
{
    // A file written by a newer build is used as it is: lowering its version
    // would make that build run its own upgrade steps over it again.
    if (readUserVersion(db) >= kSchemaVersion)
        return;
    execSql(db, QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        const int version = readUserVersion(db); // again, now that the file is ours
        if (version < kSchemaVersion) {
            if (version == 0)
                onCreate(db);
            else
                onUpgrade(db, version);
            writeUserVersion(db, kSchemaVersion);
        }
        execSql(db, QStringLiteral("COMMIT"));
    } catch (...) {
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// A new connection to the file at version 11: configured, then created or
// upgraded inside one exclusive transaction. Nothing is held on failure.
sqlite3 *openAppDatabase(const QString &path)
{
    sqlite3 *db = openFile(path);
    try {
        onConfigure(db);
        migrate(db);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

} // namespace

AppDatabase::AppDatabase(const QString &dataFolder)
    : m_dataFolder(QDir::cleanPath(QDir(dataFolder).absolutePath()))
{
    ensureFolder(m_dataFolder);
    ensureFolder(QDir(m_dataFolder).filePath(kAttachmentsFolderName));
    m_db = openAppDatabase(databasePath());
    m_cache = std::make_shared<StatementCache>(m_db);
}

AppDatabase::~AppDatabase()
{
    m_cache.reset();
    // Statements still alive elsewhere keep the connection until they are finalized.
    sqlite3_close_v2(m_db);
}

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
    ensureFolder(path);
    return path;
}

Statement AppDatabase::prepare(const QString &sql)
{
    return m_cache->take(sql);
}

void AppDatabase::exec(const QString &sql)
{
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

Transaction::Transaction(AppDatabase &db) : Transaction(db.handle()) {}

} // namespace ravelto
