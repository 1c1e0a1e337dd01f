/*
 * Builds the app's short messages and questions: snackbars, two yes/no dialogs, the exit path and
 * a delete that can be undone. A dialog fills a plain widget with a column of parts and hands it
 * to Overlay::open; its buttons finish that overlay with a bool, which boolAnswer passes to the
 * caller's callback. Snackbars go through the one Messenger instance, and the functions that use
 * it also work without one. An undoable delete is marked pending in the store first and runs when
 * its snackbar closes without the undo action, so exitApp closes the snackbars before it quits.
 */
#include "shell/dialogs.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/store.h"
#include "shell/error_guard.h"
#include "shell/messenger.h"
#include "shell/overlay.h"
#include "shell/theme.h"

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

// Holds the one replacement for quitting, returned by reference so that the setter below can
// overwrite it. While it is empty, exitApp quits for real.
std::function<void(int)> &exitHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

// A paragraph whose lines stand lineHeight times the font size apart. Qt reads a line
// height in percent of the font's own line spacing, which for Vazirmatn is far taller
// than its size, so the factor is converted.
QString paragraphHtml(const QString &text, double lineHeight, const QString &align, const QFont &font,
                      double pixelSize)
{
    // Escape first, then insert the breaks: the other way round, the break tags would be escaped
    // too and appear as text.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // With lineHeight 1.8, a size of 14 and a font height of 28 this gives 1.8 * 14 / 28 * 100 =
    // 90 percent. The lower bound of 1 keeps the result positive after rounding.
    const int percent = qMax(1, qRound(lineHeight * pixelSize / QFontMetricsF(font).height() * 100));
    // Alignment and text go in through one arg call, which fills both places in a single pass, so
    // a "%2" or "%3" typed in the message is left as it is.
    return QStringLiteral("<p style=\"line-height:%1%; margin:0\" align=\"%2\">%3</p>")
        .arg(percent)
        .arg(align, escaped);
}

QLabel *makeLabel(const QString &objectName, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

QPushButton *makeButton(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    // Keeps the button from becoming the one that Enter presses when it sits in a QDialog.
    button->setAutoDefault(false);
    return button;
}

// The column of a dialog panel: its minimum width, padding 24 (20 at the bottom) and
// the spacing between its parts.
QVBoxLayout *dialogColumn(QWidget *content, double minWidth, double spacing)
{
    const Theme &theme = currentTheme();
    content->setMinimumWidth(int(theme.scaled(minWidth)));
    auto *layout = new QVBoxLayout(content);
    const int pad = int(theme.scaled(24));
    layout->setContentsMargins(pad, pad, pad, int(theme.scaled(20)));
    layout->setSpacing(int(theme.scaled(spacing)));
    return layout;
}

// Both buttons answer through the overlay, which turns a close without a value into false.
void answerWith(QPushButton *button, bool value)
{
    // The overlay is looked up at click time, because the button is connected before Overlay::open
    // receives its content. The button is also the connection's context, so the connection ends
    // with it.
    QObject::connect(button, &QPushButton::clicked, button, guarded([button, value] {
                         if (Overlay *overlay = Overlay::of(button))
                             overlay->finish(value);
                     }));
}

Overlay::ResultCallback boolAnswer(std::function<void(bool)> onAnswer)
{
    return [onAnswer = std::move(onAnswer)](const QVariant &result) {
        // Only a variant that really holds the bool true counts as yes: an invalid one, or an int
        // 1, gives false. An empty callback is allowed and ignored.
        if (onAnswer)
            onAnswer(result.typeId() == QMetaType::Bool && result.toBool());
    };
}

// The text of the exception being handled (inside a catch block only).
QString currentErrorText()
{
    try {
        // Rethrows the exception in flight to regain its type; with none active, a bare throw ends
        // the program through std::terminate.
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
    // Without a messenger the message is dropped silently.
    Messenger *messenger = Messenger::instance();
    if (!messenger)
        return;
    SnackSpec snack;
    snack.message = message;
    snack.background = color;
    snack.durationMs = kSnackMs;
    messenger->show(std::move(snack));
}

// The returned overlay is not the answer: that reaches onAnswer, true for the confirm button and
// false for the cancel button.
Overlay *confirmDialog(const QString &message, const QString &title, std::function<void(bool)> onAnswer,
                       const QColor &confirmColor, const QString &confirmLabel)
{
    const Theme &theme = currentTheme();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("confirmDialog"));
    QVBoxLayout *layout = dialogColumn(content, 340, 16);

    QLabel *titleLabel = makeLabel(QStringLiteral("dialogTitle"), theme.scheme.onSurface, content);
    titleLabel->setFont(theme.font(16, 700));
    titleLabel->setText(title);
    // The title is shown literally, so markup in it is not interpreted; the message below is rich
    // text and relies on the escaping in paragraphHtml.
    titleLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(titleLabel);

    QLabel *body = makeLabel(QStringLiteral("dialogMessage"), theme.scheme.onSurfaceVariant, content);
    // Set before paragraphHtml runs, since the line height is computed from body->font().
    body->setFont(theme.font(14));
    body->setTextFormat(Qt::RichText);
    body->setText(paragraphHtml(message, 1.8, QStringLiteral("right"), body->font(), theme.scaled(14)));
    layout->addWidget(body);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(int(theme.scaled(8)));
    actions->addStretch(1);
    QPushButton *cancel = makeButton(QStringLiteral("cancelButton"), QStringLiteral("انصراف"), content);
    setButtonVariant(cancel, ButtonVariant::Text);
    QPushButton *confirm = makeButton(QStringLiteral("confirmButton"), confirmLabel, content);
    setFilledButtonColor(confirm, confirmColor);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);

    answerWith(cancel, false);
    answerWith(confirm, true);
    return Overlay::open(content, boolAnswer(std::move(onAnswer)));
}

// Same flow as confirmDialog with the emphasis turned round: staying gets the filled button,
// leaving the text one. True means leave.
Overlay *confirmExit(std::function<void(bool)> onAnswer)
{
    const Theme &theme = currentTheme();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("exitDialog"));
    QVBoxLayout *layout = dialogColumn(content, 320, 12);

    // The text is an icon name that the icon font set below draws as a glyph; in an ordinary font
    // the word itself would show.
    auto *icon = new QLabel(QStringLiteral("logout"), content);
    icon->setObjectName(QStringLiteral("exitIcon"));
    icon->setFont(theme.iconFont(34));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(theme.scheme.primary.name()));
    layout->addWidget(icon);

    QLabel *titleLabel = makeLabel(QStringLiteral("dialogTitle"), theme.scheme.onSurface, content);
    titleLabel->setFont(theme.font(16, 700));
    titleLabel->setText(QStringLiteral("خروج از برنامه"));
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);

    QLabel *body = makeLabel(QStringLiteral("dialogMessage"), theme.scheme.onSurfaceVariant, content);
    body->setFont(theme.font(13.5));
    body->setTextFormat(Qt::RichText);
    body->setText(paragraphHtml(
        QStringLiteral(
            "می‌خواهید از برنامه خارج شوید؟\nهمه اطلاعات ذخیره "
            "شده "
            "است."),
        1.9, QStringLiteral("center"), body->font(), theme.scaled(13.5)));
    body->setAlignment(Qt::AlignCenter);
    layout->addWidget(body);
    layout->addSpacing(int(theme.scaled(8)));

    auto *actions = new QHBoxLayout;
    actions->setSpacing(int(theme.scaled(8)));
    // A stretch on each side centres the pair; confirmDialog has only the leading one, which
    // pushes its buttons to the end.
    actions->addStretch(1);
    QPushButton *leave = makeButton(QStringLiteral("confirmButton"), QStringLiteral("خروج"), content);
    setButtonVariant(leave, ButtonVariant::Text);
    QPushButton *stay =
        makeButton(QStringLiteral("cancelButton"), QStringLiteral("ماندن در برنامه"), content);
    setButtonVariant(stay, ButtonVariant::Filled);
    actions->addWidget(leave);
    actions->addWidget(stay);
    actions->addStretch(1);
    layout->addLayout(actions);

    answerWith(leave, true);
    answerWith(stay, false);
    return Overlay::open(content, boolAnswer(std::move(onAnswer)));
}

void setExitHandlerForTesting(std::function<void(int)> handler)
{
    // An empty function brings the normal exit back, as exitApp tests the handler before calling
    // it.
    exitHandler() = std::move(handler);
}

void exitApp()
{
    // The undo snackbar (and any queued behind it) closes as hidden: its delete runs now.
    if (Messenger *messenger = Messenger::instance())
        messenger->closeAll();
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
    // The snackbar may close after the store is destroyed; this pointer is then null, and neither
    // the delete nor the clearing of the mark is tried.
    QPointer<AppStore> storeRef = &store;
    store.markPendingDelete(id);
    if (!messenger) {
        // No snackbar host to offer the undo: delete at once.
        try {
            deleteAction();
        } catch (...) {
            // The mark comes off on failure too, and the exception goes on to the caller; the
            // snackbar path below shows the error instead.
            store.clearPendingDelete(id);
            throw;
        }
        store.clearPendingDelete(id);
        return;
    }
    messenger->hideCurrent();
    SnackSpec snack;
    snack.message = message;
    snack.durationMs = kUndoSnackMs;
    snack.actionLabel = QStringLiteral("بازگردانی");
    // Action means the undo was chosen: deleteAction is skipped and only the mark is cleared. Any
    // other reason runs the delete. The mark is cleared last, so the id stays pending while
    // deleteAction runs and is released even if that throws.
    snack.onClosed = [messenger, storeRef, id,
                      deleteAction = std::move(deleteAction)](SnackCloseReason reason) {
        if (reason != SnackCloseReason::Action && storeRef) {
            try {
                deleteAction();
            } catch (...) {
                // The failure gets a plain snackbar without an undo action; if the messenger is
                // gone as well, it is dropped.
                if (messenger) {
                    SnackSpec failure;
                    failure.message = currentErrorText();
                    failure.durationMs = kSnackMs;
                    messenger->show(std::move(failure));
                }
            }
        }
        if (storeRef)
            storeRef->clearPendingDelete(id);
    };
    messenger->show(std::move(snack));
}

void copyToClipboard(const QString &label, const QString &value)
{
    QGuiApplication::clipboard()->setText(digitsOnly(value));
    showSnack(label + QStringLiteral(" کپی شد."), kSuccessColor);
}

} // namespace ravelto::ui
