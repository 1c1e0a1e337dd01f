#include "app/app_main.h"

#include "app/app_gate.h"
#include "app/root_app.h"
#include "app/update_check.h"
#include "core/clock.h"
#include "core/export_folder.h"
#include "kit/error_guard.h"
#include "reports/share_panel.h"

#include <QTimer>
#include <memory>
#include <utility>

namespace ravelto::ui {

namespace {
constexpr int kStaleExportsFallbackMs = 3000;
}

int runApplication(int argc, char **argv, const std::function<void(RootApp &)> &beforeStart)
{
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelto"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ravelto"));

    // The data folder (created when missing) is opened here, at start; a failure leaves
    // the splash on screen with the red error snackbar.
    AppGate::setStartCheck(runUpdateCheck);
    installSharePanel();
    RootApp root;
    // Exports of earlier days have been shared long since: their folders go after the home's
    // first frame (or a while after start, should it never paint: a start that failed, a
    // window started minimised).
    auto removed = std::make_shared<bool>(false);
    const auto removeStale = [removed] {
        if (!std::exchange(*removed, true))
            removeStaleExportFolders(nowMillis());
    };
    QObject::connect(&root, &RootApp::homePainted, &root,
                     [removeStale] { QTimer::singleShot(0, removeStale); });
    QTimer::singleShot(kStaleExportsFallbackMs, removeStale);
    if (beforeStart)
        beforeStart(root);
    root.start();
    return app.exec();
}

} // namespace ravelto::ui
