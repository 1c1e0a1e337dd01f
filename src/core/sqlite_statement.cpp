/*
 * Wraps SQLite statements and transactions in objects that clean up after themselves and turn
 * error codes into exceptions. A Statement is prepared directly or taken from a StatementCache,
 * then bound, stepped and read; when destroyed it goes back to its cache if that still lives, and
 * is finalized otherwise. The cache holds idle statements by SQL text, and one in use is absent
 * from it, so two users do not share a cursor. Transaction opens a transaction or a savepoint
 * depending on the connection's state, and leaving its scope without a commit undoes the work.
 */
#include "core/sqlite_statement.h"

#include "core/errors.h"

#include <atomic>
#include <cstring>
#include <sqlite3.h>

namespace ravelto {

void throwSqliteError(sqlite3 *db, const QString &fallback)
{
    QString message;
    // Keeps the primary code and drops the extended part: 2067 (a unique constraint) & 0xff is 19,
    // SQLITE_CONSTRAINT.
    const int code = db ? sqlite3_errcode(db) & 0xff : 0;
    if (code != SQLITE_OK)
        message = QString::fromUtf8(sqlite3_errmsg(db));
    if (message.isEmpty())
        message = fallback.isEmpty() ? QStringLiteral("database error") : fallback;
    throw sqliteError(code, message, db ? sqlite3_system_errno(db) : 0);
}

void execSql(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The text is copied before sqlite3_free, because the throw leaves no later chance to
        // release SQLite's buffer.
        QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        throw sqliteError(rc, message, sqlite3_system_errno(db));
    }
}

QString utf8Text(const char *data, qsizetype size)
{
    // QString::fromUtf8 takes a leading byte-order mark for an encoding mark and
    // drops it; in a stored text it is a character like any other.
    qsizetype marks = 0;
    // Counts the leading marks, three bytes each. For EF BB BF EF BB BF 61 it stops at two, as one
    // byte is left, and the result is two U+FEFF followed by "a".
    while (size - 3 * marks >= 3 && std::memcmp(data + 3 * marks, "\xEF\xBB\xBF", 3) == 0)
        ++marks;
    if (marks == 0)
        return QString::fromUtf8(data, size);
    QString text(marks, QChar(0xFEFF));
    text += QString::fromUtf8(data + 3 * marks, size - 3 * marks);
    return text;
}

bool isValidUtf8(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
        // C0 and C1 are left out, as they could only begin overlong forms.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0; // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90; // overlong
            else if (c == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // The length is tested first, so a sequence cut off by the end is refused before its
        // missing bytes are read: E2 82 at the end has 2 bytes where 3 are needed. The range then
        // refuses E0 9F 80, since 9F is below A0.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

// Doubles embedded quotes, so a"b becomes "a""b" and the name cannot end the quoting early.
QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

sqlite3_stmt *prepareOne(sqlite3 *db, const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    // The length includes the terminating zero, which spares SQLite a copy of the text. The
    // persistent flag tells it that the statement may be kept for long.
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()) + 1, SQLITE_PREPARE_PERSISTENT,
                                      &stmt, &tail);
    if (rc != SQLITE_OK)
        throwSqliteError(db);
    // Blank text or a lone comment prepares without error but yields no statement.
    if (!stmt)
        throw DatabaseError(QStringLiteral("empty statement: ") + sql);
    // `tail` points into `utf8` just past the first statement. Blanks may follow it, but anything
    // else counts as a second statement, even a comment after the semicolon.
    if (tail && !QByteArray(tail).trimmed().isEmpty()) {
        sqlite3_finalize(stmt);
        throw DatabaseError(QStringLiteral("more than one statement: ") + sql);
    }
    return stmt;
}

} // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(sqlite3 *db, const QString &sql) : m_db(db), m_stmt(prepareOne(db, sql)) {}

Statement::Statement(sqlite3 *db, sqlite3_stmt *stmt, std::weak_ptr<StatementCache> cache, QString cacheKey)
    : m_db(db), m_stmt(stmt), m_cache(std::move(cache)), m_cacheKey(std::move(cacheKey))
{
}

Statement::~Statement()
{
    release();
}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_cache(std::move(other.m_cache)),
      m_cacheKey(std::move(other.m_cacheKey))
{
    // Leaves the source empty, so that its destructor does not release the same statement again.
    other.m_stmt = nullptr;
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    // On self-assignment release() would give away the very statement that is to be kept.
    if (this != &other) {
        release();
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_cache = std::move(other.m_cache);
        m_cacheKey = std::move(other.m_cacheKey);
        other.m_stmt = nullptr;
    }
    return *this;
}

// The weak pointer decides who disposes of the statement: a living cache takes it back, otherwise
// it is finalized here. Clearing m_stmt makes a second call do nothing.
void Statement::release() noexcept
{
    if (!m_stmt)
        return;
    if (auto cache = m_cache.lock())
        cache->giveBack(m_stmt, m_cacheKey);
    else
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throwSqliteError(m_db);
}

Statement &Statement::bind(int index, const QString &value)
{
    // This buffer dies with the call, so SQLITE_TRANSIENT makes SQLite take its own copy.
    const QByteArray utf8 = value.toUtf8();
    // A null pointer would bind NULL: an empty text must stay ''.
    check(sqlite3_bind_text(m_stmt, index, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int index, const char *utf8)
{
    if (!utf8)
        return bindNull(index);
    check(sqlite3_bind_text(m_stmt, index, utf8, -1, SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, const QByteArray &blob)
{
    // As with text, a null pointer would bind NULL; an empty array must stay a blob of length
    // zero.
    check(sqlite3_bind_blob(m_stmt, index, blob.isNull() ? "" : blob.constData(), int(blob.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return bindNull(index);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return bindInt64(index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    case QMetaType::QByteArray:
        return bind(index, value.toByteArray());
    // A type that QVariant cannot turn into text gives an empty string here, and so binds ''
    // rather than NULL.
    default:
        return bind(index, value.toString());
    }
}

Statement &Statement::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

Statement &Statement::bindInt64(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

int Statement::parameterIndex(const QString &name) const
{
    const int index = sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
    // Parameters count from 1, so 0 is SQLite's answer for an unknown name. The prefix is part of
    // the name: "id" does not find ":id".
    if (index == 0)
        throw DatabaseError(QStringLiteral("no parameter named ") + name + QStringLiteral(" in: ") + sql());
    return index;
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message belongs to the connection; read it before resetting.
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    const int systemError = sqlite3_system_errno(m_db);
    // Without the reset the failed statement would stay in mid-run and refuse new bindings.
    sqlite3_reset(m_stmt);
    throw sqliteError(rc, message.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : message, systemError);
}

void Statement::run()
{
    while (step()) {
    }
    // Ends the run, so that the statement no longer holds a read open and can be bound again. When
    // step() throws, it has already reset.
    sqlite3_reset(m_stmt);
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

// With duplicate names the first column wins.
int Statement::columnIndex(const QString &name) const
{
    const int count = columnCount();
    for (int i = 0; i < count; ++i)
        if (columnName(i) == name)
            return i;
    return -1;
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QString Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // The size is asked for after the text: sqlite3_column_text may convert the value to UTF-8,
    // and the byte count must be that of the converted form.
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? utf8Text(data, size) : QString();
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

int Statement::integer(int column) const
{
    return sqlite3_column_int(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QByteArray Statement::blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    // SQLite returns a null pointer for a blob of length zero too, so it reads like NULL here;
    // isNull tells them apart.
    return data ? QByteArray(data, size) : QByteArray();
}

QVariant Statement::value(int column) const
{
    // The type is asked for before any reading, because a conversion may change what
    // sqlite3_column_type reports.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB:
        return QVariant(blob(column));
    default:
        return QVariant();
    }
}

QVariantMap Statement::row() const
{
    QVariantMap map;
    const int count = columnCount();
    // Of columns sharing a name the last one stays in the map: SELECT 1 AS a, 2 AS a gives a = 2.
    for (int i = 0; i < count; ++i)
        map.insert(columnName(i), value(i));
    return map;
}

QList<QVariantMap> Statement::readAll()
{
    QList<QVariantMap> rows;
    const int count = columnCount();
    QList<QString> names;
    names.reserve(count);
    // The names are read once and shared by the rows, instead of being converted anew for each.
    for (int i = 0; i < count; ++i)
        names.append(columnName(i));
    while (step()) {
        QVariantMap map;
        for (int i = 0; i < count; ++i)
            map.insert(names[i], value(i));
        rows.append(std::move(map));
    }
    sqlite3_reset(m_stmt);
    return rows;
}

QString Statement::sql() const
{
    return m_stmt ? QString::fromUtf8(sqlite3_sql(m_stmt)) : QString();
}

// ------------------------------------------------------------ StatementCache

StatementCache::~StatementCache()
{
    // Weak pointers to the cache have expired by now, so statements still out finalize themselves.
    clear();
}

Statement StatementCache::take(const QString &sql)
{
    auto it = m_idle.find(sql);
    if (it != m_idle.end()) {
        sqlite3_stmt *stmt = it.value();
        // Removing the entry makes the statement the caller's alone; a second take of the same
        // text meanwhile prepares another. weak_from_this needs the cache to be owned by a
        // shared_ptr, or the statement will not come back.
        m_idle.erase(it);
        return Statement(m_db, stmt, weak_from_this(), sql);
    }
    return Statement(m_db, prepareOne(m_db, sql), weak_from_this(), sql);
}

void StatementCache::giveBack(sqlite3_stmt *stmt, const QString &sql) noexcept
{
    // The reset ends any unfinished read, and clearing the bindings keeps old values from reaching
    // the next user.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // The capacity limits idle statements, not those in use. When two statements of the same text
    // come back, the first is kept and the second finalized.
    if (m_idle.size() >= m_capacity || m_idle.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    m_idle.insert(sql, stmt);
}

void StatementCache::clear() noexcept
{
    for (sqlite3_stmt *stmt : std::as_const(m_idle))
        sqlite3_finalize(stmt);
    m_idle.clear();
}

// --------------------------------------------------------------- Transaction

Transaction::Transaction(sqlite3 *db) : m_db(db)
{
    // Autocommit is on when no transaction is open. IMMEDIATE takes the write lock at once, so a
    // busy database fails here and not halfway through the work.
    if (sqlite3_get_autocommit(db)) {
        execSql(db, QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        // Shared by all connections of the process, so nested savepoints get distinct names:
        // nested_1, nested_2 and so on.
        static std::atomic<quint64> counter{0};
        m_savepoint = QStringLiteral("nested_%1").arg(++counter);
        execSql(db, QStringLiteral("SAVEPOINT ") + m_savepoint);
    }
    m_active = true;
}

Transaction::~Transaction()
{
    rollback();
}

void Transaction::commit()
{
    if (!m_active)
        throw DatabaseError(QStringLiteral("transaction is no longer active"));
    // RELEASE merges the work into the enclosing transaction, whose rollback can still undo it. If
    // the statement throws, m_active stays true and the destructor rolls back.
    execSql(m_db,
            m_savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
    m_active = false;
}

void Transaction::rollback() noexcept
{
    if (!m_active)
        return;
    m_active = false;
    if (m_savepoint.isEmpty()) {
        // SQLite may already have rolled back on its own after some errors.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        const QByteArray sp = m_savepoint.toUtf8();
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
        // Errors are ignored, as this also runs from the destructor.
        const QByteArray sql = "ROLLBACK TO " + sp + "; RELEASE " + sp;
        sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
    }
}

} // namespace ravelto
