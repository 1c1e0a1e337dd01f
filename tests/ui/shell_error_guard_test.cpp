/*
 * Checks that an exception thrown in an event handler or a callback becomes a red snackbar and the
 * application goes on. deliverGuarded wraps the delivery of an event, while guarded and runGuarded
 * wrap a single callable; the error is shown through the window's Messenger, or nowhere when there
 * is none. rootErrorHandler hides the snackbar on show before it puts up its own, so a delete
 * waiting behind an undo is carried out.
 */
#include "core/errors.h"
#include "kit/error_guard.h"
#include "shell_test_support.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

const QColor kRed(0xEF, 0x44, 0x44);

// Holds the whole look of an error in one place: the prefix, the red, four lines at most and six
// seconds. A failed ASSERT leaves only this helper, and the calling test goes on.
void expectErrorSnack(const Messenger &messenger, const QString &text)
{
    ASSERT_TRUE(messenger.hasCurrent());
    const SnackSpec *snack = messenger.current();
    EXPECT_EQ(snack->message, QStringLiteral("خطا: ") + text);
    ASSERT_TRUE(snack->background.has_value());
    EXPECT_EQ(*snack->background, kRed);
    EXPECT_EQ(snack->maxLines, 4);
    EXPECT_EQ(snack->durationMs, 6000);
}

// A click as the application object delivers it: through the guarded notify.
void guardedClick(QPushButton *button)
{
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The buttons argument is the state after the event: left is held after the press, and nothing
    // after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Each event is guarded by itself. A button emits clicked on the release, so it is the second
    // delivery that meets the exception.
    deliverGuarded([&] { return qApp->notify(button, &press); });
    deliverGuarded([&] { return qApp->notify(button, &release); });
}

} // namespace

TEST(ErrorGuard, ThrowInClickHandlerShowsRedSnackAndAppGoesOn)
{
    auto window = shell_test::makeWindow();
    auto *button = new QPushButton(QStringLiteral("ثبت"), window->contentHost());
    button->setGeometry(10, 10, 120, 40);
    button->show();
    int clicks = 0;
    bool shouldThrow = true;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++clicks;
        if (shouldThrow)
            throw Error(QStringLiteral("ذخیره نشد"));
    });

    guardedClick(button);
    expectErrorSnack(window->messenger(), QStringLiteral("ذخیره نشد"));

    // The button is not left half-pressed: the next click goes through as usual.
    shouldThrow = false;
    shell_test::click(button);
    // The handler counts before it throws, so the failed click is one of the two.
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(button->isDown());
}

TEST(ErrorGuard, ThrowInGuardedCallbacksShowsRedSnack)
{
    auto window = shell_test::makeWindow();
    Messenger &messenger = window->messenger();

    // A signal lambda wrapped by guarded(), with the signal's argument dropped.
    auto *button = new QPushButton(window->contentHost());
    button->setGeometry(10, 10, 120, 40);
    button->show();
    // A standard exception is reported by its what() text, as the program's own Error is by its
    // message.
    QObject::connect(button, &QPushButton::clicked, button,
                     guarded([] { throw std::runtime_error("disk full"); }));
    shell_test::click(button);
    expectErrorSnack(messenger, QStringLiteral("disk full"));

    // A deferred callback: runs later, fails later, still reported.
    messenger.hideCurrent();
    // A zero timer waits for the event loop, so nothing is shown right after this line; the
    // waiting check further down runs the loop.
    QTimer::singleShot(0, guarded([] { throw Error(QStringLiteral("بارگذاری ناموفق")); }));
    EXPECT_FALSE(messenger.hasCurrent());
    QTRY_VERIFY(messenger.hasCurrent());
    expectErrorSnack(messenger, QStringLiteral("بارگذاری ناموفق"));

    // A lambda that takes the signal's argument gets it.
    bool received = false;
    // The negation turns the false passed in into true, so a lambda that never ran would be
    // noticed.
    auto withArgument = guarded([&](bool checked) { received = !checked; });
    withArgument(false);
    EXPECT_TRUE(received);
}

TEST(ErrorGuard, HidesTheShowingSnackFirstSoAnUndoDeletes)
{
    auto window = shell_test::makeWindow();
    Messenger &messenger = window->messenger();
    std::optional<SnackCloseReason> undoClosed;
    SnackSpec undo;
    undo.message = QStringLiteral("واحد حذف شد.");
    undo.actionLabel = QStringLiteral("بازگردانی");
    undo.durationMs = 6000;
    undo.onClosed = [&](SnackCloseReason reason) { undoClosed = reason; };
    messenger.show(undo);

    // The reason given is hidden and not action, so to the undo's callback this counts as no undo.
    rootErrorHandler(QStringLiteral("x"));
    ASSERT_TRUE(undoClosed.has_value());
    EXPECT_EQ(*undoClosed, SnackCloseReason::hidden);
    expectErrorSnack(messenger, QStringLiteral("x"));
}

TEST(ErrorGuard, WithoutMessengerNothingIsShownAndNothingFails)
{
    // Holds only if no window of an earlier test has left its Messenger behind.
    ASSERT_EQ(Messenger::instance(), nullptr);
    // An int is no std::exception, yet it is caught as well. The result tells whether the callable
    // ran to its end.
    EXPECT_FALSE(runGuarded([] { throw 42; }));
    EXPECT_TRUE(runGuarded([] {}));
}
