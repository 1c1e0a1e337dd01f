#include "app/app_main.h"

#include "app/app_gate.h"
#include "app/root_app.h"
#include "app/update_check.h"
#include "kit/error_guard.h"
#include "reports/share_panel.h"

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
    RootApp root;
    if (beforeStart)
        beforeStart(root);
    root.start();
    return app.exec();
}

} // namespace ravelto::ui
