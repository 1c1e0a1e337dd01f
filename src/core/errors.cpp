/*
 * Builds the errors a person is shown and reads them back. sqliteError gives failures for want of
 * disk space the single code SQLITE_FULL, and isDiskFull relies on that by testing this code
 * alone.
 */
#include "core/errors.h"

#include <cerrno>
#include <sqlite3.h>

namespace ravelto {

ReadOnlyError::ReadOnlyError()
    : DatabaseError(
          QStringLiteral(
              "این تغییر ذخیره نشد: فایل داده فقط‌خواندنی باز شده "
              "است."),
          SQLITE_READONLY)
{
}

DatabaseError sqliteError(int code, const QString &message, int systemError)
{
    // The low byte of an extended result code is its primary code: SQLITE_IOERR_WRITE, 778,
    // becomes SQLITE_IOERR, 10, which the comparison below can match.
    code &= 0xff;
    const bool noSpace = systemError == ENOSPC || systemError == EDQUOT;
    if (code == SQLITE_FULL || (noSpace && (code == SQLITE_IOERR || code == SQLITE_CANTOPEN)))
        return DatabaseError(
            QStringLiteral("فضای دیسک پر است و هیچ داده‌ای از دست نرفت؛ "
                           "کمی فضا آزاد کنید و دوباره امتحان کنید."),
            SQLITE_FULL);
    return DatabaseError(message, code);
}

bool isDiskFull(const std::exception &e)
{
    auto *database = dynamic_cast<const DatabaseError *>(&e);
    return database && database->code() == SQLITE_FULL;
}

QString errorText(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Error *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

} // namespace ravelto
