#pragma once

#include <QString>
#include <stdexcept>

namespace ravelto {

// The one exception type of the application's own code. The message is Persian
// where a person will read it, and is shown behind the action's prefix
// ("ذخیره فاکتور ناموفق بود: " …) or by the root error handler ("خطا: " …).
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A database statement failed; the message carries SQLite's own text (a full
// disk its Persian sentence, see sqliteError), and code() SQLite's primary result
// code (SQLITE_CORRUPT, SQLITE_NOTADB, …; 0 when the failure is not SQLite's).
class DatabaseError : public Error {
public:
    explicit DatabaseError(const QString &message, int code = 0) : Error(message), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// A write refused because the database file is open read-only.
class ReadOnlyError : public DatabaseError {
public:
    ReadOnlyError();
};

// A failure SQLite reported, as the error to throw: SQLite's own message and
// primary code, except when no space is left on the disk. That is SQLITE_FULL,
// or an I/O failure or a file that would not open whose system error (`errno`)
// is ENOSPC or EDQUOT; it reads as one Persian sentence that says the disk is
// full, that nothing was lost, and to free space and try again, with the code
// SQLITE_FULL. Every action shows it behind its own prefix.
DatabaseError sqliteError(int code, const QString &message, int systemError = 0);

// Whether the exception is a database failure for want of disk space.
bool isDiskFull(const std::exception &e);

// Any exception as the text a person is shown.
QString errorText(const std::exception &e);

} // namespace ravelto
