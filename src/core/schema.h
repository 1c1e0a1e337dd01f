#pragma once

// The database schema: creation of a new file and the step-by-step upgrade of
// an older one. Both run inside the caller's transaction.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace ravelto {

// The schema version this build writes ("PRAGMA user_version").
inline constexpr int kSchemaVersion = 11;

// The seventeen tables, in creation order.
const QStringList &schemaTableNames();

// Creates every table and index of the current version on an empty file.
void onCreate(sqlite3 *db);

// Brings a file of version `fromVersion` (1 … kSchemaVersion-1) up to the
// current version, keeping every row; added columns take their defaults.
void onUpgrade(sqlite3 *db, int fromVersion);

// Adds every table, column and index of the current schema that the file
// lacks, inside the caller's transaction: a missing table is created whole, a
// missing column is appended with its default (a NOT NULL column that has none
// gets its type's: '' or 0), an index is created on its table. What is there
// stays as it is; names compare without case, as SQLite's do. Returns whether
// anything was added.
bool addMissingSchema(sqlite3 *db);
// Whether addMissingSchema would add anything (reads only).
bool schemaIsIncomplete(sqlite3 *db);
// Whether the file's catalogue holds every table and index in the very words a new
// file is made with (one read of the catalogue): then no table lacks a column and
// nothing is incomplete. A file whose tables were upgraded or changed since, or
// that lacks anything, answers false and is looked at column by column.
bool schemaIsAsCreated(sqlite3 *db);
// The first table of the current schema that the file lacks (column empty), or
// else the first column that one of its tables lacks; both empty when every
// table has every column. Indexes are not looked at: they hold nothing of their
// own. Names compare without case.
struct SchemaGap {
    QString table;
    QString column;
    bool empty() const { return table.isEmpty(); }
};
SchemaGap missingTableOrColumn(sqlite3 *db);
// Whether the file holds any of the seventeen tables.
bool hasAnySchemaTable(sqlite3 *db);

// Adds `column` with `definition` (e.g. "INTEGER NOT NULL DEFAULT 0") to the end
// of `table` unless the table already has a column of exactly that name, or has
// no columns at all (it is missing: addMissingSchema creates it whole).
// Returns true when the column was added.
bool addColumnIfMissing(sqlite3 *db, const QString &table, const QString &column, const QString &definition);

// Column names of `table` in their stored order (empty when there is no such table).
QStringList tableColumns(sqlite3 *db, const QString &table);

int readUserVersion(sqlite3 *db);
void writeUserVersion(sqlite3 *db, int version);

} // namespace ravelto
