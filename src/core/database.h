#pragma once

// The application's one SQLite database.
//
//   AppDatabase db;                       // <documents>/ravelto/ravelto.db
//   {
//       Transaction tx(db);               // BEGIN IMMEDIATE
//       Statement st = db.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)");
//       st.bind(1, key).bind(2, value).run();
//       tx.commit();                      // without it the destructor rolls back
//   }
//   for (const QVariantMap &row : db.readTable("buildings")) …
//
// Everything throws DatabaseError (core/errors.h) with SQLite's message.

#include "core/errors.h"
#include "core/schema.h"
#include "core/sqlite_statement.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct sqlite3;

namespace ravelto {

// Why a file was opened read-only (None: it was not). Every write on such a
// file is refused with ReadOnlyError.
enum class ReadOnlyReason {
    None,
    FileReadOnly,   // the file (or its journal) may not be written
    FolderReadOnly, // the data folder may not be written (no journal can be made)
    NewerVersion,   // a newer build wrote it: kept byte for byte as it is
    Damaged,        // the file is damaged (AppDatabase::damage says how)
};

// What is wrong with a damaged file. Such a file is opened read-only and left
// byte for byte as it is, so that what it still holds can be looked at and
// nothing of it is lost by a repair that guesses.
enum class Damage {
    None,
    Pages,         // SQLite's quick_check found a damaged page
    MissingTable,  // a file of the current version lacks one of its tables (detail: the table)
    MissingColumn, // a file of the current version lacks a column (detail: "table.column")
    EmptyFile,     // the file held no byte before the open (a new file is made by the open)
    InvalidText,   // an id in it is not UTF-8 text (detail: the first table with one)
    InvalidValue,  // a value of a kind its column never holds, or none where it takes one
                   // (detail: the first such column, "table.column")
};

// What a failed open or load ran into, for the start-up screen.
enum class OpenProblem {
    FolderIsFile, // the data folder, or a folder above it, is a plain file
    FileIsFolder, // a folder stands where the database file should be
    NotADatabase, // the file is no SQLite database
    Damaged,      // the file is damaged where it had to be read
    ReadOnly,     // the file or its folder cannot be written, and could not be opened for reading either
    NewerVersion, // a newer build's file this build cannot read
    MissingTable, // a table the load needs is not there
    DiskFull,     // no space was left on the disk for what the open had to write
    Other,
};

struct OpenFailure {
    OpenProblem problem = OpenProblem::Other;
    QString path;   // the file or folder concerned
    QString detail; // MissingTable: the table; DiskFull: the error's sentence; Other: SQLite's own text
};

// The failure of an open, with its kind and the path it concerns.
class OpenError : public DatabaseError {
public:
    OpenError(OpenProblem problem, const QString &path, const QString &message, int code = 0)
        : DatabaseError(message, code), m_problem(problem), m_path(path)
    {
    }
    OpenProblem problem() const { return m_problem; }
    const QString &path() const { return m_path; }

private:
    OpenProblem m_problem;
    QString m_path;
};

class AppDatabase {
public:
    // Opens <dataFolder>/ravelto.db (creating the folder and the file when
    // missing), makes the attachments folder, configures the connection
    // (foreign keys on, WAL journal) and brings the schema to kSchemaVersion:
    // a new file gets every table, an older one is upgraded step by step in one
    // transaction (a failure leaves the file as it was), and after an upgrade,
    // and at every open of a current file, whatever table, column or index of
    // the schema is missing is added in the same transaction.
    //
    // A file that cannot be written (file, journal or folder read-only), or
    // that a newer build wrote, is opened read-only and used as it is: nothing
    // is switched, upgraded or repaired in it, and every write is refused.
    //
    // SQLite's quick_check runs before anything is written at the open; when
    // the open writes nothing (the usual case), it is left for
    // startIntegrityCheck or the first write. A damaged file becomes read-only.
    // So does a file that this open did not make and that holds no byte (a new
    // data set in its place would look as if everything had gone), and a file
    // of the current version that lacks a table or a column: a version-11 file
    // has every one of them, and one made again empty would show its records'
    // rows without what they point at. (An older file, or one without a version,
    // gets what it lacks, as above.)
    //
    // Throws OpenError when the file cannot be opened at all.
    explicit AppDatabase(const QString &dataFolder = dataDir());
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    // The folder "ravelto" inside the user's documents folder.
    static QString dataDir();

    sqlite3 *handle() const { return m_db; }
    QString dataFolder() const { return m_dataFolder; }
    QString databasePath() const;
    // <dataFolder>/attachments, created again when it has gone missing (the
    // full wipe removes it); throws DatabaseError when it cannot be created,
    // when the file is open read-only and it is missing, and when it is a
    // symbolic link (such a folder counts as missing).
    QString attachmentsDir() const;

    // Whether writes are refused, and why. A pending integrity check may still
    // turn a writable file read-only (Damaged).
    bool isReadOnly() const { return m_readOnly != ReadOnlyReason::None; }
    ReadOnlyReason readOnlyReason() const { return m_readOnly; }
    // What is wrong with a damaged file (None while it is not), and the table or
    // column concerned.
    Damage damage() const { return m_damage; }
    const QString &damageDetail() const { return m_damageDetail; }
    // Makes the file read-only as damaged, for what is found after the open (the
    // load finds ids that are not text). The first damage found is the one kept.
    void markDamaged(Damage damage, const QString &detail = {});
    // Throws ReadOnlyError when the file is open read-only. Runs the integrity
    // check first when it has not answered yet (waiting for it when it runs),
    // so that nothing is written into a damaged file. Every Transaction on the
    // database calls it.
    void requireWritable();

    // Runs the integrity check that the open left for later on a connection of
    // its own, in a worker thread; `done` is then called on the event loop, after
    // a damaged file has been made read-only, unless `context` or this database
    // is gone by then. When the check has answered already, `done` is queued at
    // once; while it runs (a second call), `done` waits for its answer too. A
    // write in the meantime waits for the answer.
    void startIntegrityCheck(QObject *context, std::function<void()> done);
    // Runs the pending integrity check now, on this thread, unless it answered.
    void checkIntegrity();
    // The file's version as the open read it (user_version), before any upgrade.
    int openedVersion() const { return m_openedVersion; }

    // A prepared statement, reused from the cache when the same SQL text ran
    // before. Holds exactly one statement.
    Statement prepare(const QString &sql);
    // Runs one or more statements separated by ";", ignoring their rows.
    void exec(const QString &sql);
    // Every row of `table`, keyed by column name, values as stored
    // (INTEGER → qint64, REAL → double, TEXT → QString, NULL → invalid QVariant).
    QList<QVariantMap> readTable(const QString &table);
    // Every row of a query; `params` are bound by position from 1.
    QList<QVariantMap> select(const QString &sql, const QVariantList &params = {});
    // Whether the file has a table or view of that name.
    bool hasTable(const QString &table);

    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;
    qint64 lastInsertRowId() const;
    // "PRAGMA user_version" as it stands in the file.
    int schemaVersion() const;
    bool inTransaction() const;

    // The write-ahead log is copied into the database file (a checkpoint) once
    // the writes have paused, not inside the commit that made it long, and never
    // on the thread of the event loop: a checkpoint waits for the disk twice,
    // which on a busy disk doubled the time of a save and froze the window for a
    // quarter of a second. A commit on the event loop's thread that leaves the
    // log at 1000 pages or more makes a checkpoint due, and a thread of the
    // database's own runs it half a second later on a connection of its own (at
    // once for a log of 16000 pages or more). A commit on another thread (a
    // worker without an event loop) is checkpointed at its commit as SQLite
    // would. checkpointIfDue runs a due checkpoint now, on the calling thread.
    void checkpointIfDue();
    bool checkpointIsDue() const { return m_checkpointDue; }
    // Test seam: called on the thread that runs each deferred checkpoint, before
    // it runs. Pass an empty function to remove it.
    static void setCheckpointHookForTesting(std::function<void()> hook);

    // A second connection to the same file, for one worker thread (the merge of
    // an incoming document): it reads, and writes when this one may, configured
    // alike; a commit of it that leaves a long log makes a checkpoint due, which
    // its thread runs with checkpointIfDue when the work it waits for is done. It
    // shares no statement with this connection and has no integrity check of its
    // own: call requireWritable on this one first. Use it on one thread at a time.
    std::unique_ptr<AppDatabase> openSideConnection() const;

    // While held, every write on this connection is refused (requireWritable
    // throws Error with `reason`), so that a side connection that writes for a
    // long time has the file to itself instead of every save here waiting for
    // it. Holds do not nest.
    void holdWrites(const QString &reason);
    void releaseWrites();
    bool writesHeld() const { return !m_heldReason.isEmpty(); }

    // This connection lent to one worker thread for a while (the store's load at
    // start, core/start_load.h): from lend until takeBack, the thread that lent it
    // may not use it — every statement it prepares or runs on it, and every write it
    // begins, throws Error with `reason` — and the worker uses it as its own (its
    // integrity check and damage marks included). Lend before the worker starts and
    // take it back after the worker has been joined: the thread's start and its join
    // hand the connection over. Loans do not nest.
    void lend(const QString &reason);
    void takeBack();
    // Whether it is lent (asked on the thread that lent it).
    bool isLent() const { return m_lender != std::thread::id(); }

private:
    struct IntegrityCheck;
    struct Checkpointer;
    struct Side {};
    AppDatabase(const AppDatabase &primary, Side);
    void applyIntegrity();
    static int logCommitted(void *self, sqlite3 *db, const char *name, int pages);
    static int sideLogCommitted(void *self, sqlite3 *db, const char *name, int pages);
    void checkpoint();

    QString m_dataFolder;
    sqlite3 *m_db = nullptr;
    std::shared_ptr<StatementCache> m_cache;
    ReadOnlyReason m_readOnly = ReadOnlyReason::None;
    Damage m_damage = Damage::None;
    QString m_damageDetail;
    int m_openedVersion = 0;
    QString m_readUri;                               // how a second, reading connection opens the file
    std::shared_ptr<IntegrityCheck> m_check;         // none once the check has answered and been applied
    std::shared_ptr<int> m_alive;                    // callbacks queued on the event loop look at it
    bool m_checkAnswered = false;                    // the worker's check has answered on the event loop
    std::vector<std::function<void()>> m_afterCheck; // what waits for the running check's answer
    std::atomic<bool> m_checkpointDue{false};
    std::unique_ptr<Checkpointer> m_checkpointer; // made on the first deferred checkpoint
    QString m_heldReason;                         // writes are held while not empty
    std::thread::id m_lender;                     // the thread that lent the connection; none: not lent
    QString m_lentReason;
    // Throws Error(m_lentReason) on the thread that lent the connection.
    void refuseIfLent() const
    {
        if (m_lender != std::thread::id() && m_lender == std::this_thread::get_id())
            throw Error(m_lentReason);
    }
};

// The kind of failure an exception thrown by AppDatabase's constructor or by the
// first load stands for. `db` is the database when the open itself succeeded.
OpenFailure describeOpenFailure(const std::exception &error, const QString &databasePath,
                                const AppDatabase *db = nullptr);

} // namespace ravelto
