/*
 * Builds the application's snackbars and yes/no dialogs on Messenger and DialogBuilder, and ties
 * deleting with undo and leaving the application to them. Dialogs answer through callbacks after
 * the opening call has returned. A delete with undo is parked in the store under a ticket, and the
 * reason its snackbar closes with decides whether the ticket is dropped or run. That is why
 * exitApp() closes the snackbars before it ends the event loop.
 */
#include "kit/dialogs.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/store.h"
#include "core/texts.h"
#include "kit/dialog_builder.h"
#include "kit/error_guard.h"
#include "kit/messenger.h"
#include "kit/overlay.h"
#include "kit/theme.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {

std::function<void(int)> &exitHandler()
{
    // Empty unless a test sets it, and an empty handler means the real exit. Being local to the
    // function, it is constructed on first use, whatever the order of static initialisation.
    static std::function<void(int)> handler;
    return handler;
}

// The text of the exception being handled (inside a catch block only).
QString currentErrorText()
{
    // The bare throw raises the current exception again so that it can be sorted by type here.
    // With none being handled it would end the program through std::terminate.
    try {
        throw;
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("خطای ناشناخته");
    }
}

} // namespace

void showSnack(const QString &message, std::optional<QColor> color)
{
    showSnack(message, color, kSnackMs);
}

void showSnack(const QString &message, std::optional<QColor> color, int durationMs)
{
    Messenger *messenger = Messenger::instance();
    // Without a messenger the message is dropped silently.
    if (!messenger)
        return;
    SnackSpec snack;
    snack.message = message;
    snack.background = color;
    snack.durationMs = durationMs;
    messenger->show(std::move(snack));
}

Overlay *confirmDialog(const QString &message, const QString &title, std::function<void(bool)> onAnswer,
                       const QColor &confirmColor, const QString &confirmLabel, QObject *context)
{
    return DialogBuilder()
        .objectName(QStringLiteral("confirmDialog"))
        .title(title)
        .message(message)
        .cancelButton()
        .confirmButton(confirmLabel, confirmColor)
        .ask(context, std::move(onAnswer));
}

Overlay *askToDiscardChanges(QObject *context, std::function<void(bool)> onAnswer)
{
    // Going on editing is the primary answer (filled, and what Enter presses); throwing
    // the edits away is the red word beside it.
    Overlay *overlay = DialogBuilder()
                           .objectName(QStringLiteral("discardChangesDialog"))
                           .title(QStringLiteral("تغییرات ذخیره نشده کنار گذاشته شود؟"))
                           .button(QStringLiteral("کنار گذاشتن"), true, ButtonVariant::text, std::nullopt,
                                   QStringLiteral("discardButton"))
                           .button(QStringLiteral("ادامه ویرایش"), false, ButtonVariant::filled, std::nullopt,
                                   QStringLiteral("keepEditingButton"))
                           .ask(context, std::move(onAnswer));
    // Coloured after opening because a colour passed to button() would go through
    // setFilledButtonColor(). The lookup depends on the object name given above: change both
    // together, or the red is lost without an error.
    if (auto *discard = overlay->findChild<QPushButton *>(QStringLiteral("discardButton")))
        setErrorTextButton(discard);
    return overlay;
}

Overlay *confirmExit(std::function<void(bool)> onAnswer, QObject *context)
{
    // Uses button() for both answers, since confirmButton() would make the one that leaves the
    // filled one. The object names follow the answer, not the look: "confirmButton" is the plain
    // text button that answers true.
    return DialogBuilder()
        .objectName(QStringLiteral("exitDialog"))
        .icon(QStringLiteral("logout"), 34)
        .title(QStringLiteral("خروج از برنامه"))
        .message(
            QStringLiteral(
                "می‌خواهید از برنامه خارج شوید؟\nهمه اطلاعات ذخیره شده است."),
            13.5, 1.9)
        .centred()
        .spacing(Space::l, 8)
        .preferredWidth(320)
        .button(QStringLiteral("خروج"), true, ButtonVariant::text, std::nullopt,
                QStringLiteral("confirmButton"))
        .button(QStringLiteral("ماندن در برنامه"), false, ButtonVariant::filled, std::nullopt,
                QStringLiteral("cancelButton"))
        .ask(context, std::move(onAnswer));
}

void setExitHandlerForTesting(std::function<void(int)> handler)
{
    exitHandler() = std::move(handler);
}

void exitApp()
{
    // The undo snackbar (and any queued behind it) closes as hidden: its delete runs now.
    if (Messenger *messenger = Messenger::instance())
        messenger->closeAll();
    // A test handler replaces only this last step; the snackbars are closed either way.
    // QCoreApplication::exit() merely tells the event loop to return, so code after a call to
    // exitApp() still runs.
    if (exitHandler())
        exitHandler()(0);
    else
        QCoreApplication::exit(0);
}

void deleteWithUndo(AppStore &store, const QString &id, const QString &message,
                    std::function<void()> deleteAction)
{
    // The messenger outlives the page that asks; every later step uses this one.
    QPointer<Messenger> messenger = Messenger::instance();
    QPointer<AppStore> storeRef = &store;
    if (!messenger) {
        // No snackbar host to offer the undo: delete at once.
        store.markPendingDelete(id);
        // Here a failure goes on to the caller, unlike the deferred path, which shows it in a
        // snackbar. The pending mark is cleared on both ways out, so a record that could not be
        // deleted does not stay hidden.
        try {
            deleteAction();
        } catch (...) {
            store.clearPendingDelete(id);
            throw;
        }
        store.clearPendingDelete(id);
        return;
    }
    // The store keeps the delete until the snackbar closes: a full wipe meanwhile drops it.
    const quint64 ticket = store.deferDelete(id, std::move(deleteAction));
    // Snackbars queue, so the one showing is closed first to let the undo offer appear without
    // waiting its turn.
    messenger->hideCurrent();
    SnackSpec snack;
    snack.message = message;
    snack.durationMs = kUndoSnackMs;
    snack.actionLabel = texts::kUndo;
    // Holds the ticket, not the delete itself, which the store keeps. Both pointers are guarded
    // because the store or the messenger may be gone by the time the snackbar closes.
    snack.onClosed = [messenger, storeRef, ticket](SnackCloseReason reason) {
        if (!storeRef)
            return;
        // The action is the undo: the parked delete is dropped and never runs. Every other reason,
        // running out of time included, goes on to the delete below.
        if (reason == SnackCloseReason::action) {
            storeRef->dropDeferredDelete(ticket);
            return;
        }
        // The function that asked has long returned, so an error has no caller to reach and is
        // turned into a snackbar here.
        try {
            storeRef->runDeferredDelete(ticket);
        } catch (...) {
            if (messenger) {
                SnackSpec failure;
                failure.message = currentErrorText();
                failure.durationMs = kSnackMs;
                messenger->show(std::move(failure));
            }
        }
    };
    messenger->show(std::move(snack));
}

void copyToClipboard(const QString &label, const QString &value)
{
    QGuiApplication::clipboard()->setText(digitsOnly(value));
    showSnack(label + QStringLiteral(" کپی شد."), kSuccessColor);
}

CopyOffer copyTextOffer(const QString &text)
{
    return {QStringLiteral("کپی متن"), text, QStringLiteral("متن کپی شد.")};
}

CopyOffer copyNumberOffer(const QString &number)
{
    return {QStringLiteral("کپی شماره"), number, QStringLiteral("شماره کپی شد.")};
}

CopyOffer copyLinkOffer(const QString &link)
{
    return {QStringLiteral("کپی پیوند"), link, QStringLiteral("پیوند کپی شد.")};
}

void showSnackWithCopy(const QString &message, const CopyOffer &offer, std::optional<QColor> color)
{
    Messenger *messenger = Messenger::instance();
    if (!messenger)
        return;
    // With nothing to copy there is no action, so onCopied never runs.
    if (offer.text.isEmpty())
        return showSnack(message, color);
    SnackSpec snack;
    snack.message = message;
    snack.background = color;
    // Long enough to read the message and reach for the action.
    snack.durationMs = kUndoSnackMs;
    snack.actionLabel = offer.actionLabel;
    // Keeps its own copy of the offer, as the caller's may be gone when the action is pressed. The
    // clipboard is set before onCopied runs, so that callback can count on the text being there.
    snack.onClosed = [offer](SnackCloseReason reason) {
        if (reason != SnackCloseReason::action)
            return;
        QGuiApplication::clipboard()->setText(offer.text);
        showSnack(offer.copiedMessage, kSuccessColor);
        if (offer.onCopied)
            offer.onCopied();
    };
    messenger->show(std::move(snack));
}

} // namespace ravelto::ui
