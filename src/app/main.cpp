#include "app/app_gate.h"
#include "app/root_app.h"
#include "app/settings_page.h"
#include "app/update_check.h"
#include "core/store.h"
#include "kit/error_guard.h"
#include "kit/navigator.h"
#include "reports/share_panel.h"

#include <QDateTime>
#include <QTimer>
#include <cstdio>

using namespace ravelto::ui;

namespace {

// RAVELTO_STARTUP_PROBE=splash|home|loaded: print the time (ms since the epoch) at the
// first painted frame of the splash or of the home, or when the store has loaded, then
// leave. Used by the start-up benchmark.
void installStartupProbe(RootApp &root)
{
    const QByteArray probe = qgetenv("RAVELTO_STARTUP_PROBE");
    if (probe.isEmpty())
        return;
    auto report = [](const char *what) {
        std::printf("%s %lld\n", what, static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    if (probe == "home") {
        QObject::connect(&root, &RootApp::homePainted, &root, [report] { report("home"); });
    } else if (probe == "loaded") {
        if (ravelto::AppStore *store = root.store())
            QObject::connect(store, &ravelto::AppStore::changed, store, [store, report] {
                if (store->loaded())
                    report("loaded");
            });
    } else
        QObject::connect(&root, &RootApp::splashPainted, &root, [report] { report("splash"); });
}

// RAVELTO_OPEN_SETTINGS=1: the settings screen opens over the home once it shows
// (trying the data entries before the home screen leads there itself).
void installSettingsProbe(RootApp &root)
{
    if (qgetenv("RAVELTO_OPEN_SETTINGS") != "1")
        return;
    QObject::connect(&root, &RootApp::homePainted, &root, [&root] {
        if (Navigator *nav = Navigator::instance(); nav && root.store())
            nav->push(new SettingsPage(*root.store()));
    });
}

} // namespace

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelto"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ravelto"));

    // The data folder (created when missing) is opened here, at start; a failure leaves
    // the splash on screen with the red error snackbar.
    AppGate::setStartCheck(runUpdateCheck);
    installSharePanel();
    RootApp root;
    installStartupProbe(root);
    installSettingsProbe(root);
    root.start();
    return app.exec();
}
