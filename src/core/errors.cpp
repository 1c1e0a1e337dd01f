#include "core/errors.h"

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

QString errorText(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Error *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

} // namespace ravelto
