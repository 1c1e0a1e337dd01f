/*
 * Opens links through Qt's desktop services, on free desktops only after xdg-mime has been asked
 * about the link's scheme. That query is a child process the caller waits for, and only a clear
 * "none" from it stops the link. A launcher set through setInstance replaces both steps.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace ravelto::platform {
namespace {

class SystemUrlLauncher : public UrlLauncher {
public:
    bool open(const QUrl &url) override
    {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
        // When xdg-mime is not installed the path is empty, the check answers true and the link
        // still goes to Qt.
        if (!desktopHandlesScheme(url, QStandardPaths::findExecutable(QStringLiteral("xdg-mime"))))
            return false;
#endif
        return QDesktopServices::openUrl(url);
    }
};

UrlLauncher *g_override = nullptr;

// xdg-mime's exit code when the desktop's own query failed (KDE's trader found
// no application).
constexpr int kXdgActionFailed = 4;

} // namespace

bool desktopHandlesScheme(const QUrl &url, const QString &xdgMime, int waitMs)
{
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("file") || xdgMime.isEmpty())
        return true;
    QProcess query;
    query.setProgram(xdgMime);
    query.setArguments(
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    query.setStandardInputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start();
    if (!query.waitForStarted(waitMs))
        return true;
    // Start, end and the wait after the kill may each take waitMs, so the default of 3000 can
    // block for about 9 seconds at worst.
    if (!query.waitForFinished(waitMs)) {
        query.kill();
        query.waitForFinished(waitMs);
        return true;
    }
    if (query.exitStatus() != QProcess::NormalExit)
        return true;
    // Tested before the other non-zero codes, as it is the one failure that counts as a no.
    if (query.exitCode() == kXdgActionFailed)
        return false;
    if (query.exitCode() != 0)
        return true;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

UrlLauncher &UrlLauncher::instance()
{
    static SystemUrlLauncher system;
    return g_override ? *g_override : static_cast<UrlLauncher &>(system);
}

void UrlLauncher::setInstance(UrlLauncher *launcher)
{
    g_override = launcher;
}

} // namespace ravelto::platform
