#include "app/app_main.h"

#include "app/app_gate.h"
#include "app/root_app.h"
#include "app/update_check.h"
#include "core/clock.h"
#include "core/export_folder.h"
#include "kit/error_guard.h"
#include "reports/share_panel.h"

#include <QTimer>

namespace ravelto::ui {

int runApplication(int argc, char **argv, const std::function<void(RootApp &)> &beforeStart)
{
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelto"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ravelto"));

    // The data folder (created when missing) is opened here, at start; a failure leaves
    // the splash on screen with the red error snackbar.
    AppGate::setStartCheck(runUpdateCheck);
    installSharePanel();
    // Exports of earlier days have been shared long since: their folders go.
    QTimer::singleShot(0, [] { removeStaleExportFolders(nowMillis()); });
    RootApp root;
    if (beforeStart)
        beforeStart(root);
    root.start();
    return app.exec();
}

} // namespace ravelto::ui
