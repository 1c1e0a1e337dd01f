#pragma once

#include <QList>
#include <QUrl>

namespace ravelto::platform {

// Hands links (sms:, tel:, mailto:, https:) to the system's applications.
// Tests install a recording double through setInstance().
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool open(const QUrl &url) = 0;

    static UrlLauncher &instance();
    // Takes no ownership; pass nullptr to restore the system launcher.
    static void setInstance(UrlLauncher *launcher);
};

// Remembers every link instead of opening it.
class RecordingUrlLauncher : public UrlLauncher {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return result;
    }
    QList<QUrl> opened;
    bool result = true;
};

} // namespace ravelto::platform
