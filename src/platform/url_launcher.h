#pragma once

#include "core/errors.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace ravelto::platform {

// Hands links (sms:, tel:, mailto:, https:) to the system's applications, never
// opening them inside this one. open() answers whether an application took the
// link; it throws only when no launcher can be reached at all. On a free desktop
// a link of a scheme other than the web's and files' goes out only when the
// desktop names an application for it (desktopHandlesScheme): Qt hands every
// link to xdg-open and answers true once that script has started, so without
// an SMS application an SMS would be told sent while xdg-open ends with "no
// method available" and nothing opens.
// Tests install a recording double through setInstance().
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool open(const QUrl &url) = 0;

    static UrlLauncher &instance();
    // Takes no ownership; pass nullptr to restore the system launcher.
    static void setInstance(UrlLauncher *launcher);
};

// Whether the desktop names an application for the link's scheme, as the
// xdg-mime tool at that path answers ("xdg-mime query default
// x-scheme-handler/<scheme>"): false when it names none (an empty answer, or
// "the action failed"). True for http, https and file links, which always have
// a browser or a file manager to go to, and whenever the answer cannot be had
// (no tool, one that does not start, ends in waitMs or gives another failure):
// the system's launcher then decides as before.
bool desktopHandlesScheme(const QUrl &url, const QString &xdgMime, int waitMs = 3000);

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
