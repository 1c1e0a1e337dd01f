/*
 * Checks the snackbar host: one request is on show at a time, later ones wait in order, and each
 * reports the reason for its close through onClosed. A snackbar ends by hideCurrent, its action, a
 * long enough drag, its timeout or closeAll, and the next one in the queue follows. Callbacks may
 * ask for further snackbars during a close, and the tests fix where those come in the order. The
 * rest looks at the widget itself: its colours, the cutting and wrapping of its text, its place in
 * the window and the events that pass its filter.
 */
#include "shell_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ravelto::ui;

namespace {

// Makes requests that write their text and close reason into one list, so a test can compare the
// whole run of closes at once. The callbacks point to the Recorder that made them, so a copy of it
// would not see their closes.
struct Recorder {
    QList<QPair<QString, SnackCloseReason>> closed;
    SnackSpec snack(const QString &text, const QString &action = {})
    {
        SnackSpec snack;
        snack.message = text;
        snack.actionLabel = action;
        // The text is captured by value, because the callback runs long after the caller's string
        // may have gone.
        snack.onClosed = [this, text](SnackCloseReason reason) { closed.append({text, reason}); };
        return snack;
    }
};

// Reads the label on the screen and not the request, so it shows what the user sees; with no
// snackbar up it gives an empty string.
QString shownText(const Messenger &messenger)
{
    auto *label =
        messenger.currentWidget() ? messenger.currentWidget()->findChild<QLabel *>("snackText") : nullptr;
    return label ? label->text() : QString();
}

} // namespace

TEST(Messenger, ShowsOneAtATimeInOrderAndReportsEachReason)
{
    auto window = shell_test::makeWindow();
    Messenger &messenger = window->messenger();
    Recorder rec;
    messenger.show(rec.snack(QStringLiteral("اول")));
    messenger.show(rec.snack(QStringLiteral("دوم"), QStringLiteral("بازگردانی")));
    messenger.show(rec.snack(QStringLiteral("سوم")));
    EXPECT_EQ(shownText(messenger), QStringLiteral("اول"));
    // The one on show is not counted, so three requests leave two waiting.
    EXPECT_EQ(messenger.queuedCount(), 2);
    EXPECT_TRUE(messenger.currentWidget()->isVisible());

    messenger.hideCurrent();
    // The next in the queue is up as soon as hideCurrent returns, with no turn of the event loop
    // between.
    EXPECT_EQ(shownText(messenger), QStringLiteral("دوم"));
    // The action button closes with the reason Action.
    auto *action = messenger.currentWidget()->findChild<QPushButton *>("snackAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("بازگردانی"));
    shell_test::click(action);
    EXPECT_EQ(shownText(messenger), QStringLiteral("سوم"));

    // Dragged aside: put away by the user. A short drag only moves it back.
    QWidget *snack = messenger.currentWidget();
    const QPoint middle = snack->rect().center();
    // Two drags from the same spot: 30 pixels is too short and leaves the snackbar up, 120 is
    // enough to put it away. The distance that decides lies between them.
    QTest::mousePress(snack, Qt::LeftButton, {}, middle);
    QTest::mouseMove(snack, middle + QPoint(30, 0));
    QTest::mouseRelease(snack, Qt::LeftButton, {}, middle + QPoint(30, 0));
    QApplication::processEvents();
    EXPECT_EQ(shownText(messenger), QStringLiteral("سوم"));
    QTest::mousePress(snack, Qt::LeftButton, {}, middle);
    QTest::mouseMove(snack, middle + QPoint(120, 0));
    QTest::mouseRelease(snack, Qt::LeftButton, {}, middle + QPoint(120, 0));
    // Waited for, as the dragged snackbar need not be gone the moment the button is released.
    QTRY_VERIFY(!messenger.hasCurrent());
    // An action on a snackbar without one does nothing.
    messenger.triggerAction();

    // Exactly three entries: neither the short drag nor the action triggered with nothing on show
    // may add one.
    const QList<QPair<QString, SnackCloseReason>> expected = {
        {QStringLiteral("اول"), SnackCloseReason::hidden},
        {QStringLiteral("دوم"), SnackCloseReason::action},
        {QStringLiteral("سوم"), SnackCloseReason::dismissed},
    };
    EXPECT_EQ(rec.closed, expected);
}

TEST(Messenger, TimesOutAfterItsDurationAndTheNextOneFollows)
{
    auto window = shell_test::makeWindow();
    Messenger &messenger = window->messenger();
    messenger.setTimeScaleForTesting(0.005); // 4 s → 20 ms
    Recorder rec;
    messenger.show(rec.snack(QStringLiteral("اول")));
    SnackSpec slow = rec.snack(QStringLiteral("دوم"));
    // Scaled by 0.005 this is still 5 s, so the second snackbar is sure to be up when the first
    // has gone after 20 ms.
    slow.durationMs = 1000000;
    messenger.show(slow);
    EXPECT_TRUE(rec.closed.isEmpty());
    QTRY_COMPARE(rec.closed.size(), 1);
    EXPECT_EQ(rec.closed[0].second, SnackCloseReason::timeout);
    EXPECT_EQ(shownText(messenger), QStringLiteral("دوم"));
}

TEST(Messenger, CloseAllRunsEveryCallbackInOrderAndWhatTheyQueue)
{
    auto window = shell_test::makeWindow();
    Messenger &messenger = window->messenger();
    Recorder rec;
    SnackSpec first = rec.snack(QStringLiteral("اول"));
    // A callback that asks for a snackbar while the host is emptied (a failed delete).
    first.onClosed = [&](SnackCloseReason reason) {
        rec.closed.append({QStringLiteral("اول"), reason});
        messenger.show(rec.snack(QStringLiteral("خطا")));
    };
    messenger.show(first);
    messenger.show(rec.snack(QStringLiteral("دوم")));
    // Works on until the queue is empty. The first callback's request joins behind the second
    // snackbar and is closed in its turn, so two requests from the test give three closes.
    messenger.closeAll();
    EXPECT_FALSE(messenger.hasCurrent());
    EXPECT_EQ(messenger.queuedCount(), 0);
    const QList<QPair<QString, SnackCloseReason>> expected = {
        {QStringLiteral("اول"), SnackCloseReason::hidden},
        {QStringLiteral("دوم"), SnackCloseReason::hidden},
        {QStringLiteral("خطا"), SnackCloseReason::hidden},
    };
    EXPECT_EQ(rec.closed, expected);
}

TEST(Messenger, ASnackAskedForInACloseCallbackShowsAfterTheClose)
{
    auto window = shell_test::makeWindow();
    Messenger &messenger = window->messenger();
    QList<int> events; // positive: shown id, negative: closed id
    QObject::connect(&messenger, &Messenger::shown, [&](int id) { events.append(id); });
    QObject::connect(&messenger, &Messenger::closed, [&](int id, SnackCloseReason) { events.append(-id); });
    SnackSpec first;
    first.message = QStringLiteral("اول");
    int second = 0;
    first.onClosed = [&](SnackCloseReason) {
        SnackSpec next;
        next.message = QStringLiteral("دوم");
        second = messenger.show(next);
    };
    const int firstId = messenger.show(first);
    messenger.hideCurrent();
    // With ids 1 and 2 this would read 1, -1, 2: the close is reported before the snackbar asked
    // for in its callback is shown.
    EXPECT_EQ(events, (QList<int>{firstId, -firstId, second}));
    EXPECT_EQ(shownText(messenger), QStringLiteral("دوم"));
}

TEST(Messenger, ColouredSnackIsWhiteOnItsColourAndLongTextKeepsToItsLines)
{
    auto window = shell_test::makeWindow();
    Messenger &messenger = window->messenger();
    SnackSpec request;
    // Sixty repeats are far more than four lines can hold, so the text has to be cut.
    request.message = QStringLiteral("خطا: ") + QString(QStringLiteral("پایگاه داده قفل است ")).repeated(60);
    request.background = QColor(0xEF, 0x44, 0x44);
    request.maxLines = 4;
    messenger.show(request);
    QWidget *snack = messenger.currentWidget();
    ASSERT_NE(snack, nullptr);
    QApplication::processEvents();
    auto *label = snack->findChild<QLabel *>("snackText");
    const QString text = label->text();
    // U+2026 is the ellipsis. It stands in the label's own text, so the message was shortened
    // before it was set and not merely clipped when painted.
    EXPECT_TRUE(text.endsWith(QChar(0x2026))) << text.right(10).toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("خطا: ")));
    const int lineHeight = QFontMetrics(label->font()).lineSpacing();
    // The height is asked for the label's real width, and the two extra pixels leave room for
    // rounding.
    EXPECT_LE(label->heightForWidth(label->width()), 4 * lineHeight + 2);
    const QImage shot = snack->grab().toImage();
    // Sample the background a few pixels inside the rounded corner.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 3).name(), QStringLiteral("#ef4444"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    // Floating: above the bottom edge, inside the window, centred.
    const QRect geometry = snack->geometry();
    EXPECT_LT(geometry.bottom(), window->contentHost()->height());
    // Two pixels of slack, since halving an odd width can't give an exact middle.
    EXPECT_NEAR(geometry.center().x(), window->contentHost()->width() / 2, 2);
}

// The snackbar's filter sees every event of its widget; only mouse events may be
// read as mouse events (the sanitizer build reports any other cast).
TEST(Messenger, OtherEventsOfTheSnackbarPassItsFilter)
{
    auto window = shell_test::makeWindow();
    Messenger &messenger = window->messenger();
    SnackSpec request;
    request.message = QStringLiteral("پیام");
    messenger.show(request);
    QWidget *snack = messenger.currentWidget();
    ASSERT_NE(snack, nullptr);
    // None of the three is a mouse event, and the first two are bare QEvent objects with no
    // position in them, so reading one as a mouse event would go past its end.
    QEvent enter(QEvent::Enter);
    QEvent hover(QEvent::HoverMove);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    for (QEvent *event : {&enter, &hover, static_cast<QEvent *>(&key)})
        QApplication::sendEvent(snack, event);
    // Sends a paint event through the same filter.
    snack->repaint();
    EXPECT_TRUE(messenger.hasCurrent());
    EXPECT_EQ(shownText(messenger), QStringLiteral("پیام"));
}

TEST(Messenger, AWrappedMessageBesideItsActionKeepsEveryLetterInANarrowWindow)
{
    auto window = shell_test::makeWindow();
    // At this width the message has no room on one line beside the action and has to wrap.
    window->resize(360, 800);
    QApplication::processEvents();
    Messenger &messenger = window->messenger();
    Recorder recorder;
    messenger.show(recorder.snack(QStringLiteral("امکان برقراری تماس روی این دستگاه نیست."),
                                  QStringLiteral("کپی شماره")));
    QWidget *snack = messenger.currentWidget();
    ASSERT_NE(snack, nullptr);
    QApplication::processEvents();
    auto *label = snack->findChild<QLabel *>("snackText");
    auto *action = snack->findChild<QPushButton *>("snackAction");
    ASSERT_TRUE(label && action);
    // The label's first and last columns are the snackbar's own colour: no letter is cut at its edge.
    const QImage shot = snack->grab().toImage();
    const QRect box = label->geometry();
    // Taken one row below the label's top at half its width, above the letters, to give the plain
    // colour that the edges are compared with.
    const QColor background = shot.pixelColor(box.center().x(), box.top() + 1);
    int inked = 0;
    // Goes down the first and the last column and counts pixels whose lightness, on a scale of 0
    // to 255, is more than 24 away from the background. A cut letter would leave such pixels at
    // the edge, while smaller differences are let through.
    for (const int x : {box.left(), box.right()}) {
        for (int y = box.top(); y <= box.bottom(); ++y)
            inked += qAbs(shot.pixelColor(x, y).lightness() - background.lightness()) > 24 ? 1 : 0;
    }
    EXPECT_EQ(inked, 0);
    // The text must not run under the button either; on failure both positions and widths are
    // printed.
    EXPECT_FALSE(label->geometry().intersects(action->geometry()))
        << label->geometry().x() << " " << label->geometry().width() << " " << action->geometry().x() << " "
        << action->geometry().width();
}
