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

// A database statement failed; the message carries SQLite's own text.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// Any exception as the text a person is shown.
QString errorText(const std::exception &e);

} // namespace ravelto
