/*
 * Turns an exception that leaves a callback into a red snackbar and lets the program go on. An
 * event delivery passes through deliverGuarded to runGuarded, whose catch block has
 * reportCurrentException sort the exception by type and hand it to rootErrorHandler.
 */
#include "kit/error_guard.h"

#include "core/errors.h"
#include "core/texts.h"
#include "kit/messenger.h"

namespace ravelto::ui {

namespace {
const QColor kErrorRed(0xEF, 0x44, 0x44);
constexpr int kErrorSnackMs = 6000;
constexpr int kErrorSnackLines = 4;
} // namespace

void rootErrorHandler(const QString &message)
{
    Messenger *messenger = Messenger::instance();
    if (!messenger)
        return;
    messenger->hideCurrent();
    SnackSpec snack;
    snack.message = texts::kErrorPrefix + message;
    snack.background = kErrorRed;
    snack.durationMs = kErrorSnackMs;
    snack.maxLines = kErrorSnackLines;
    messenger->show(std::move(snack));
}

void rootErrorHandler(const std::exception &error)
{
    rootErrorHandler(errorText(error));
}

void reportCurrentException()
{
    try {
        // Throws the exception being handled once more so that the clauses below can sort it by
        // type. With none being handled, this statement ends the process through std::terminate.
        throw;
    } catch (const std::exception &e) {
        rootErrorHandler(e);
    } catch (...) {
        rootErrorHandler(QStringLiteral("خطای ناشناخته"));
    }
}

bool runGuarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        // The handler itself must not throw out of here: a failure while showing
        // the error is dropped rather than ending the process.
        try {
            reportCurrentException();
        } catch (...) {
        }
        return false;
    }
}

bool deliverGuarded(const std::function<bool()> &deliver)
{
    // Stays false when deliver throws, so notify reports such an event as not handled.
    bool result = false;
    runGuarded([&] { result = deliver(); });
    return result;
}

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

} // namespace ravelto::ui
