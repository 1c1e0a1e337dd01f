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

#include "core/schema.h"
#include "core/sqlite_statement.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

struct sqlite3;

namespace ravelto {

class AppDatabase {
public:
    // Opens <dataFolder>/ravelto.db (creating the folder and the file when
    // missing), makes the attachments folder, configures the connection
    // (foreign keys on, WAL journal) and brings the schema to kSchemaVersion:
    // a new file gets every table, an older one is upgraded step by step in one
    // transaction (a failure leaves the file as it was), a newer one is used as
    // it is and keeps its own version number.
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
    // full wipe removes it); throws DatabaseError when it cannot be created.
    QString attachmentsDir() const;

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

    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;
    qint64 lastInsertRowId() const;
    // "PRAGMA user_version" as it stands in the file.
    int schemaVersion() const;
    bool inTransaction() const;

private:
    QString m_dataFolder;
    sqlite3 *m_db = nullptr;
    std::shared_ptr<StatementCache> m_cache;
};

} // namespace ravelto
