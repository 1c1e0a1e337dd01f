#pragma once

#include "core/errors.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace ravelto::platform {

// Hands links (sms:, tel:, mailto:, https:) to the system's applications, never
// opening them inside this one. open() answers whether an application took the
// link; it throws only when no launcher can be reached at all.
// Tests install a recording double through setInstance().
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool open(const QUrl &url) = 0;

    static UrlLauncher &instance();
    // Takes no ownership; pass nullptr to restore the system launcher.
    static void setInstance(UrlLauncher *launcher);
};

// Remembers every link instead of opening it. Answers `result`, or throws an
// Error with `failure` when that is set (a launcher that cannot be reached).
class RecordingUrlLauncher : public UrlLauncher {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        if (failure)
            throw Error(*failure);
        return result;
    }
    QList<QUrl> opened;
    bool result = true;
    std::optional<QString> failure;
};

// Installs a launcher for the lifetime of a scope (tests), then gives back the one it found.
class ScopedUrlLauncher {
public:
    explicit ScopedUrlLauncher(UrlLauncher &launcher) : m_previous(&UrlLauncher::instance())
    {
        UrlLauncher::setInstance(&launcher);
    }
    ~ScopedUrlLauncher() { UrlLauncher::setInstance(m_previous); }
    ScopedUrlLauncher(const ScopedUrlLauncher &) = delete;
    ScopedUrlLauncher &operator=(const ScopedUrlLauncher &) = delete;

private:
    UrlLauncher *m_previous;
};

} // namespace ravelto::platform
