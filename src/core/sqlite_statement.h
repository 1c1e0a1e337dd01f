#pragma once

// Thin RAII layer over the SQLite C API. Every failure throws DatabaseError
// carrying SQLite's own message.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace ravelto {

class AppDatabase;
class StatementCache;

// Throws DatabaseError with the connection's last message (or `fallback` when
// SQLite has none).
[[noreturn]] void throwSqliteError(sqlite3 *db, const QString &fallback = {});

// Runs one or more statements separated by ";", ignoring any rows they return.
void execSql(sqlite3 *db, const QString &sql);

// A prepared statement.
//
//   Statement st = db.prepare("INSERT INTO buildings (id, name) VALUES (:id, :name)");
//   st.bind(":id", id).bind(":name", name).run();
//
//   Statement q = db.prepare("SELECT id, amount FROM item_shares WHERE invoiceId = ?");
//   q.bind(1, invoiceId);
//   while (q.step())
//       total += q.int64(1);
//
// Parameters are numbered from 1 (SQLite's convention), columns from 0.
// A statement taken from AppDatabase::prepare goes back to the database's
// cache when destroyed. Do not use one after its database is gone (destroying
// it then is still safe).
class Statement {
public:
    // Prepares `sql` (exactly one statement) on `db`, without caching.
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // --- binding (index from 1, or a name written as in the SQL: ":id", "@id", "$id")
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const char *utf8);
    Statement &bind(int index, double value);
    Statement &bind(int index, const QByteArray &blob);
    Statement &bind(int index, std::nullptr_t) { return bindNull(index); }
    // null → NULL, bool and integers → INTEGER, floating → REAL, QByteArray → BLOB,
    // anything else → its text.
    Statement &bind(int index, const QVariant &value);
    template <std::integral T> Statement &bind(int index, T value)
    {
        return bindInt64(index, static_cast<qint64>(value));
    }
    template <typename T> Statement &bind(int index, const std::optional<T> &value)
    {
        return value ? bind(index, *value) : bindNull(index);
    }
    Statement &bindNull(int index);
    Statement &bindInt64(int index, qint64 value);

    template <typename T> Statement &bind(const QString &name, const T &value)
    {
        return bind(parameterIndex(name), value);
    }
    Statement &bindNull(const QString &name) { return bindNull(parameterIndex(name)); }
    // Throws when the statement has no parameter of that name.
    int parameterIndex(const QString &name) const;
    int parameterCount() const;

    // --- running
    // Advances to the next row: true when a row is ready, false when done.
    bool step();
    // Steps to the end ignoring rows, then resets (the bindings stay, so the
    // statement can be re-bound in part and run again).
    void run();
    // Resets to the start and clears every binding.
    void reset();

    // --- reading the current row (columns from 0)
    int columnCount() const;
    QString columnName(int column) const;
    // The column of that exact name in the result, or -1.
    int columnIndex(const QString &name) const;
    bool isNull(int column) const;
    QString text(int column) const;
    qint64 int64(int column) const;
    int integer(int column) const;
    double real(int column) const;
    QByteArray blob(int column) const;
    // As SQLite stored it: INTEGER → qint64, REAL → double, TEXT → QString,
    // BLOB → QByteArray, NULL → an invalid QVariant.
    QVariant value(int column) const;
    // The current row keyed by column name.
    QVariantMap row() const;
    // Every remaining row, then resets (bindings kept).
    QList<QVariantMap> readAll();

    QString sql() const;
    sqlite3_stmt *raw() const { return m_stmt; }

private:
    friend class StatementCache;
    Statement(sqlite3 *db, sqlite3_stmt *stmt, std::weak_ptr<StatementCache> cache, QString cacheKey);
    void release() noexcept;
    void check(int rc) const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    std::weak_ptr<StatementCache> m_cache;
    QString m_cacheKey; // the SQL text it was asked for
};

// Prepared statements kept by their SQL text, so that a statement the store
// runs on every write is compiled once. A statement is taken out while in use
// and put back when its Statement is destroyed; two overlapping uses of the
// same text get two separate statements.
class StatementCache : public std::enable_shared_from_this<StatementCache> {
public:
    explicit StatementCache(sqlite3 *db, int capacity = 256) : m_db(db), m_capacity(capacity) {}
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    Statement take(const QString &sql);
    void giveBack(sqlite3_stmt *stmt, const QString &sql) noexcept;
    // Finalizes every idle statement.
    void clear() noexcept;
    int idleCount() const { return int(m_idle.size()); }

private:
    sqlite3 *m_db;
    int m_capacity;
    QHash<QString, sqlite3_stmt *> m_idle;
};

// A write transaction: BEGIN IMMEDIATE on construction, rolled back by the
// destructor unless commit() succeeded. Inside an open transaction it becomes
// a savepoint, so helpers that open their own transaction can be nested. Made
// on an AppDatabase open read-only, it throws ReadOnlyError instead.
//
//   Transaction tx(db);
//   … statements …
//   tx.commit();
class Transaction {
public:
    explicit Transaction(sqlite3 *db);
    explicit Transaction(AppDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    // Undoes everything since construction now rather than in the destructor.
    void rollback() noexcept;
    bool active() const { return m_active; }

private:
    sqlite3 *m_db;
    QString m_savepoint; // empty for a top-level transaction
    bool m_active = false;
};

// UTF-8 text as SQLite hands it over, read into a QString; unlike
// QString::fromUtf8 a leading U+FEFF is kept.
QString utf8Text(const char *data, qsizetype size);
// Whether the bytes are well-formed UTF-8 (no overlong form, no surrogate,
// nothing above U+10FFFF). SQLite stores what it is given: a text it hands over
// need not be.
bool isValidUtf8(const char *data, qsizetype size);

// Quotes an identifier for SQL text: buildings → "buildings".
QString quoteIdentifier(const QString &name);

} // namespace ravelto
