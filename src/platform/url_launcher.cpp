#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace ravelto::platform {
namespace {

class SystemUrlLauncher : public UrlLauncher {
public:
    bool open(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

UrlLauncher *g_override = nullptr;

} // namespace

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
