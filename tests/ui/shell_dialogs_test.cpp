/*
 * Checks the dialogs, sheets, page stack, exit question, clipboard notice and focus ring of the
 * window, mostly through simulated clicks and keys. Overlays stack above the pages: Escape closes
 * the top overlay first and pops a page only when no overlay is open. Functions such as
 * confirmDialog, confirmExit and showSnack are given no window, so a test makes one before it
 * calls them, and their answers come back through callbacks. The theme, the layout direction and
 * the exit handler belong to the whole process, so tests that change them set them back at their
 * end.
 */
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/navigator.h"
#include "kit/painters.h"
#include "shell_test_support.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravelto::ui;
using shell_test::overlayButton;

namespace {

// Ways to end the top dialog. Escape calls the window's handler directly, while EscapeKey sends a
// key press and so also covers the road from the focused widget to that handler.
enum class Close { Confirm, Cancel, Escape, OutsideTap, EscapeKey };

// Acts on the overlay that is on top, so one must be open. The buttons are found by object name,
// which lets the same steps serve both kinds of question.
void closeTop(MainWindow &window, Close how)
{
    switch (how) {
    case Close::Confirm:
        shell_test::click(overlayButton("confirmButton"));
        break;
    case Close::Cancel:
        shell_test::click(overlayButton("cancelButton"));
        break;
    case Close::Escape:
        window.handleEscape();
        break;
    case Close::EscapeKey:
        // A key press goes to the widget with the focus, as from a keyboard, and to the window
        // when nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
        break;
    case Close::OutsideTap:
        shell_test::tapOutside(Overlay::top());
        break;
    }
}

// One way of closing and the answer it must give. The name becomes the end of the test's name,
// where gtest takes only letters, digits and underscores and wants no duplicates.
struct AnswerCase {
    const char *name;
    Close how;
    bool expected;
};

class DialogAnswers : public ::testing::TestWithParam<AnswerCase> {};

} // namespace

TEST_P(DialogAnswers, ConfirmDialogAnswersTrueOnlyForItsConfirmButton)
{
    auto window = shell_test::makeWindow();
    // Left empty until the callback runs, so a dialog that closes without answering is told apart
    // from one that answers false.
    std::optional<bool> answer;
    confirmDialog(QStringLiteral("شناسه «آب» حذف شود؟"), QStringLiteral("حذف شناسه"),
                  [&](bool yes) { answer = yes; });
    ASSERT_EQ(Overlay::openCount(), 1);
    closeTop(*window, GetParam().how);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, GetParam().expected);
    // The answer is there as soon as the dialog is closed, but the overlay itself may need some
    // turns of the event loop to go, so its count is waited for.
    QTRY_COMPARE(Overlay::openCount(), 0);
}

TEST_P(DialogAnswers, ConfirmExitAnswersTrueOnlyForLeave)
{
    auto window = shell_test::makeWindow();
    std::optional<bool> answer;
    confirmExit([&](bool yes) { answer = yes; });
    // Here confirming means leaving and cancelling means staying, so Escape and a tap outside must
    // both count as staying.
    ASSERT_EQ(overlayButton("confirmButton")->text(), QStringLiteral("خروج"));
    ASSERT_EQ(overlayButton("cancelButton")->text(), QStringLiteral("ماندن در برنامه"));
    closeTop(*window, GetParam().how);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, GetParam().expected);
}

// Each of the two tests above runs once for each of the five ways of closing, ten runs in all, and
// only the confirm button expects true.
INSTANTIATE_TEST_SUITE_P(Closes, DialogAnswers,
                         ::testing::Values(AnswerCase{"Confirm", Close::Confirm, true},
                                           AnswerCase{"Cancel", Close::Cancel, false},
                                           AnswerCase{"Escape", Close::Escape, false},
                                           AnswerCase{"EscapeKey", Close::EscapeKey, false},
                                           AnswerCase{"OutsideTap", Close::OutsideTap, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Dialogs, ConfirmDialogDefaultsAndTexts)
{
    auto window = shell_test::makeWindow();
    // The callback may be empty: finish() below closes the dialog with nobody to tell.
    confirmDialog(QStringLiteral("کارت «علی» حذف شود؟"), QStringLiteral("حذف کارت"), {});
    Overlay *overlay = Overlay::top();
    ASSERT_NE(overlay, nullptr);
    QPushButton *confirm = overlayButton("confirmButton");
    EXPECT_EQ(confirm->text(), QStringLiteral("حذف"));
    EXPECT_EQ(overlayButton("cancelButton")->text(), QStringLiteral("انصراف"));
    // The filled confirm button is red.
    const QImage shot = confirm->grab().toImage();
    // Read at half the width but only six rows above the bottom edge, below the text, where the
    // plain fill shows.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 6).name(), QStringLiteral("#ef4444"));
    auto *title = overlay->findChild<QLabel *>("dialogTitle");
    EXPECT_EQ(title->text(), QStringLiteral("حذف کارت"));
    EXPECT_TRUE(title->font().bold());
    // A tap on the panel itself is no tap outside.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->panelRect().topLeft() + QPoint(30, 10));
    EXPECT_EQ(Overlay::openCount(), 1);
    overlay->finish();

    std::optional<bool> answer;
    // The colour and the label of the confirm button are arguments with defaults; this call gives
    // both, and the label is the one checked.
    confirmDialog(
        QStringLiteral("م"), QStringLiteral("ت"), [&](bool yes) { answer = yes; }, QColor(0x10, 0xB9, 0x81),
        QStringLiteral("بازیابی"));
    EXPECT_EQ(overlayButton("confirmButton")->text(), QStringLiteral("بازیابی"));
    shell_test::click(overlayButton("confirmButton"));
    EXPECT_EQ(answer, true);
}

TEST(Dialogs, ExitTextsCarryTheirNonJoiners)
{
    auto window = shell_test::makeWindow();
    confirmExit({});
    Overlay *overlay = Overlay::top();
    EXPECT_EQ(overlay->findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("خروج از برنامه"));
    // U+200C is the zero-width non-joiner, which keeps the two parts of the verb together without
    // joining their letters. It is written as an escape because it can't be seen in the source,
    // and a plain space in its place would fail here.
    EXPECT_TRUE(
        overlay->findChild<QLabel *>("dialogMessage")->text().contains(QStringLiteral("می\u200Cخواهید")));
}

TEST(Overlays, NonDismissibleIgnoresOutsideTapButEscapeClosesTopFirst)
{
    auto window = shell_test::makeWindow();
    QList<QString> closed;
    Overlay::open(new QLabel(QStringLiteral("پایین")), [&](const QVariant &) { closed.append("lower"); });
    OverlayOptions kept;
    kept.kind = OverlayKind::sheet;
    // Turns off only the tap outside; Escape still closes the sheet, as the end of the test shows.
    kept.dismissible = false;
    // An overlay closed without a result hands its callback an invalid QVariant, so "upper" in the
    // list also says that Escape passed no value.
    Overlay *upper = Overlay::open(
        new QLabel(QStringLiteral("بالا")),
        [&](const QVariant &r) { closed.append(r.isValid() ? "value" : "upper"); }, kept);
    EXPECT_EQ(Overlay::top(), upper);
    shell_test::tapOutside(upper);
    EXPECT_TRUE(closed.isEmpty());
    // The sheet sits at the bottom, the whole window width up to 640.
    EXPECT_EQ(upper->panelRect().bottom(), upper->rect().bottom());
    // 640 is the cap, so the window has to be at least that wide; in a narrower one the sheet
    // would be as wide as the window.
    EXPECT_EQ(upper->panelRect().width(), 640);
    window->handleEscape();
    EXPECT_EQ(closed, QList<QString>{"upper"});
    window->handleEscape();
    EXPECT_EQ(closed, (QList<QString>{"upper", "lower"}));
}

TEST(Overlays, ResultReachesTheCallbackAndFocusStaysInside)
{
    auto window = shell_test::makeWindow();
    auto *content = new QWidget;
    auto *field = new QLineEdit(content);
    auto *other = new QPushButton(QStringLiteral("دیگر"), content);
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(field);
    layout->addWidget(other);
    QVariant result;
    Overlay *overlay = Overlay::open(content, [&](const QVariant &r) { result = r; });
    // Nothing here asks for the focus: opening the overlay gives it to the first field of the
    // content.
    EXPECT_EQ(window->focusWidget(), field);
    EXPECT_EQ(Overlay::of(field), overlay);
    // Tab goes round the panel and never reaches the page below.
    auto *below = new QLineEdit(window->contentHost());
    below->show();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other);
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field);
    // With two stops in the panel, Tab from the last wraps to the first, and Backtab from the
    // first wraps to the last.
    QTest::keyClick(field, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), other);
    overlay->finish(QStringLiteral("ok"));
    EXPECT_EQ(result.toString(), QStringLiteral("ok"));
    overlay->finish(QStringLiteral("twice")); // a second close is ignored
    EXPECT_EQ(result.toString(), QStringLiteral("ok"));
}

TEST(Navigator, PushPopWithResultsAndEscape)
{
    auto window = shell_test::makeWindow();
    Navigator &nav = window->navigator();
    EXPECT_EQ(Navigator::instance(), &nav);
    nav.setRoot(new QLabel(QStringLiteral("خانه")));
    // The root page counts in depth(), which is 1 here, but can't be popped.
    EXPECT_FALSE(nav.canPop());
    window->handleEscape(); // at the root page: nothing happens
    EXPECT_EQ(nav.depth(), 1);

    QList<QVariant> results;
    auto *page = new QLabel(QStringLiteral("صفحه"));
    nav.push(page, [&](const QVariant &r) { results.append(r); });
    nav.push(new QLabel(QStringLiteral("بالایی")), [&](const QVariant &r) { results.append(r); });
    EXPECT_EQ(nav.depth(), 3);
    // The value goes to the callback of the page being popped, so results[0] is 42. The page that
    // Escape pops further down leaves an invalid QVariant in results[1].
    nav.pop(42);
    EXPECT_EQ(nav.top(), page);

    // Escape closes a dialog before it pops a page.
    confirmDialog(QStringLiteral("م"), QStringLiteral("ت"), {});
    window->handleEscape();
    // Still the root and one page: the first Escape was spent on the dialog.
    EXPECT_EQ(nav.depth(), 2);
    window->handleEscape();
    EXPECT_EQ(nav.depth(), 1);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].toInt(), 42);
    EXPECT_FALSE(results[1].isValid());

    // Ctrl+K reaches the search hook from any page.
    int searches = 0;
    window->setSearchHandler([&] { ++searches; });
    QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(searches, 1);

    // A page that pops itself is removed wherever it stands.
    auto *first = new QLabel;
    nav.push(first);
    nav.push(new QLabel);
    // The stack is the root, this page and another above it. Taking out the middle one leaves a
    // depth of 2 with the upper page still there, which pop() could not do.
    EXPECT_TRUE(nav.remove(first));
    EXPECT_EQ(nav.depth(), 2);
    nav.popToRoot();
    EXPECT_FALSE(nav.canPop());
}

TEST(Exit, ClosingTheWindowAsksAndLeavesOnlyOnConfirm)
{
    auto window = shell_test::makeWindow();
    QList<int> exits;
    // Takes the place of the real exit, which would end the test process, and keeps the exit codes
    // it is given.
    setExitHandlerForTesting([&](int code) { exits.append(code); });

    EXPECT_FALSE(window->close()); // the close is refused while the dialog asks
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(Overlay::openCount(), 1);
    window->close(); // a second request does not stack another dialog
    EXPECT_EQ(Overlay::openCount(), 1);
    shell_test::click(overlayButton("cancelButton"));
    EXPECT_TRUE(exits.isEmpty());

    // The pending delete behind an undo snackbar runs before the process ends.
    QList<QString> order;
    SnackSpec undo;
    undo.message = QStringLiteral("ثبت مالی حذف شد.");
    undo.actionLabel = QStringLiteral("بازگردانی");
    // Only the action takes a delete back; any other reason means that it is to be carried out, so
    // the callback records it as deleted.
    undo.onClosed = [&](SnackCloseReason reason) {
        order.append(reason == SnackCloseReason::action ? "undone" : "deleted");
    };
    window->messenger().show(undo);
    // Replaces the handler above with one that writes to the same list as the snackbar's callback,
    // so the order of the two can be read from it.
    setExitHandlerForTesting([&](int code) {
        order.append("exit");
        exits.append(code);
    });
    // Gives the cancelled dialog a turn of the event loop before the window is asked to close
    // again.
    QApplication::processEvents();
    window->close();
    shell_test::click(overlayButton("confirmButton"));
    EXPECT_EQ(order, (QList<QString>{"deleted", "exit"}));
    EXPECT_EQ(exits, QList<int>{0});
    // The handler refers to locals of this test and must not outlast them.
    setExitHandlerForTesting({});
}

TEST(Clipboard, CopiesAsciiDigitsAndSaysSoInGreen)
{
    auto window = shell_test::makeWindow();
    // Persian digits become ASCII ones, and the space and the hyphen are dropped: ۱۲۳ ۴۵۶-۷۸ is
    // copied as 12345678. The first argument only names the thing in the notice.
    copyToClipboard(QStringLiteral("شناسه قبض"), QStringLiteral("۱۲۳ ۴۵۶-۷۸"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("12345678"));
    const SnackSpec *snack = window->messenger().current();
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->message, QStringLiteral("شناسه قبض کپی شد."));
    EXPECT_EQ(snack->background, QColor(0x10, 0xB9, 0x81));
    EXPECT_EQ(snack->durationMs, 4000);
}

TEST(Snack, ShowSnackQueuesBehindTheOneShowing)
{
    auto window = shell_test::makeWindow();
    showSnack(QStringLiteral("اول"));
    showSnack(QStringLiteral("دوم"), QColor(0xEF, 0x44, 0x44));
    Messenger &messenger = window->messenger();
    EXPECT_EQ(messenger.current()->message, QStringLiteral("اول"));
    // Without a colour argument the background stays unset instead of getting a default value. The
    // red one is still waiting, and queuedCount() leaves out the snackbar on show.
    EXPECT_FALSE(messenger.current()->background.has_value());
    EXPECT_EQ(messenger.queuedCount(), 1);
}

// Checks nothing by itself: it saves three pictures in each of the two themes, six files in all,
// and is skipped unless the environment variable names a folder, which is made if needed.
TEST(Pictures, DialogsAndSnackbarsForAPersonToLookAt)
{
    const QString folder = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (folder.isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT is not set";
    QDir().mkpath(folder);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    for (const bool dark : {false, true}) {
        applyThemeToApplication(buildTheme(dark, false, 1.0));
        // Made anew in each round, after the theme is applied, so no widget carries over from the
        // light theme to the dark one.
        MainWindow window;
        window.resize(900, 640);
        window.show();
        window.navigator().setRoot(new QLabel(QStringLiteral("صفحه‌ای برای نمونه")));
        const QString suffix = dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");

        SnackSpec undo;
        undo.message = QStringLiteral("فاکتور «هزینه‌های مرداد» حذف شد.");
        undo.actionLabel = QStringLiteral("بازگردانی");
        // Stays up behind both dialogs, so the first two pictures show a snackbar and a dialog
        // together.
        window.messenger().show(undo);
        confirmDialog(QStringLiteral("شناسه «آب ساختمان» حذف شود؟"), QStringLiteral("حذف شناسه"), {});
        QApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/shell_confirm_dialog") + suffix);
        // Closed before the next one opens, so that two dialogs never lie over each other in a
        // picture.
        Overlay::closeTop();

        confirmExit({});
        QApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/shell_exit_dialog") + suffix);
        Overlay::closeTop();

        window.messenger().hideCurrent();
        rootErrorHandler(QStringLiteral("ذخیره فاکتور ناموفق بود: database is locked"));
        QApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/shell_error_snack") + suffix);
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

// Texts of dialogs and snackbars grow with the text scale once, and the lines of a
// dialog's message stand 1.8 times its size apart.
TEST(Dialogs, TextScaleAndLineHeightOfMessages)
{
    auto window = shell_test::makeWindow();
    // Opens a dialog, measures its message label and closes it again. The height is asked for a
    // fixed width of 300, so it does not depend on the panel's layout.
    const auto bodyOf = [](const QString &message) {
        confirmDialog(message, QStringLiteral("ت"), {});
        Overlay *overlay = Overlay::top();
        auto *body = overlay->findChild<QLabel *>("dialogMessage");
        const int height = body->heightForWidth(300);
        const double points = body->font().pointSizeF();
        overlay->finish();
        return std::make_pair(height, points);
    };
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        applyThemeToApplication(buildTheme(false, false, scale));
        const auto [oneLine, points] = bodyOf(QStringLiteral("یک"));
        const auto [twoLines, unused] = bodyOf(QStringLiteral("یک\nدو"));
        // At scale 1.5 the font is 14 × 1.5 = 21 pixels; a scale applied twice would give 31.5 and
        // fail.
        EXPECT_NEAR(points, pixelsToPoints(14 * scale), 0.01);
        // Taking one line's height from that of two leaves a single line step, free of the label's
        // margins: 1.8 × 14 = 25.2 pixels at scale 1.0 and 37.8 at 1.5. The tolerance leaves room
        // for rounding to whole pixels.
        EXPECT_NEAR(twoLines - oneLine, 1.8 * 14 * scale, 2.5);

        showSnack(QStringLiteral("پیام"));
        auto *text = window->messenger().currentWidget()->findChild<QLabel *>("snackText");
        EXPECT_NEAR(text->font().pointSizeF(), pixelsToPoints(14 * scale), 0.01);
        // Without this the next round's snackbar would queue behind this one, and the label
        // measured would be the old one.
        window->messenger().closeAll();
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

// The window is worked from the keyboard once a key is pressed in it, and from the mouse
// again at the next press anywhere in it: a ring left on a button by the keyboard goes
// when the manager goes back to the mouse, even where the press gives no focus.
TEST(FocusRing, AMousePressAnywhereInTheWindowPutsTheKeyboardsRingAway)
{
    auto window = shell_test::makeWindow();
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *first = new QPushButton(QStringLiteral("ثبت جدید"), page);
    auto *second = new QPushButton(QStringLiteral("خروج"), page);
    auto *plain = new QLabel(QStringLiteral("متن"), page);
    column->addWidget(first);
    column->addWidget(second);
    column->addWidget(plain);
    window->navigator().push(page);
    QApplication::processEvents();
    // The program puts the focus on the second button and Backtab moves it to the first, so the
    // first has it from the keyboard, as the ring requires.
    second->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(second, Qt::Key_Backtab);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_TRUE(showsFocusRing(first));
    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_TRUE(first->hasFocus()); // a label takes no focus
    EXPECT_FALSE(showsFocusRing(first));
    // Focus given back by the program (a page or sheet that closed) shows no ring either.
    second->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(showsFocusRing(second));
    QTest::keyClick(second, Qt::Key_Tab);
    // Which widget Tab reaches is left open; it only has to be another one, and to show the ring.
    ASSERT_NE(QApplication::focusWidget(), second);
    EXPECT_TRUE(showsFocusRing(QApplication::focusWidget()));
    // Any key brings the keyboard's use back, as after Escape opened a question: its focused
    // button shows which one Enter presses. A modifier alone does not.
    QTest::mouseClick(plain, Qt::LeftButton);
    QWidget *focused = QApplication::focusWidget();
    EXPECT_FALSE(showsFocusRing(focused));
    QTest::keyClick(focused, Qt::Key_Shift);
    EXPECT_FALSE(showsFocusRing(focused));
    QTest::keyClick(focused, Qt::Key_A);
    EXPECT_TRUE(showsFocusRing(focused));
    window->navigator().popToRoot();
}

// Escape with a drop-down's list open closes the list alone: the sheet it stands in
// (and its page) stay.
TEST(Overlays, EscapeOnAnOpenDropDownClosesOnlyItsList)
{
    auto window = shell_test::makeWindow();
    auto *content = new QWidget;
    auto *box = new QComboBox(content);
    box->addItems({QStringLiteral("صندوق ساختمان (مدیر)"), QStringLiteral("واحد ۱ — رضا محمدی")});
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(box);
    bool closed = false;
    OverlayOptions options;
    options.kind = OverlayKind::sheet;
    Overlay::open(
        content, [&](const QVariant &) { closed = true; }, options);
    QApplication::processEvents();
    box->showPopup();
    QApplication::processEvents();
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    // The open list is a popup window of its own, so the key is sent to that window and not to the
    // combo box under it.
    QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(closed);
    EXPECT_EQ(Overlay::openCount(), 1);
    // The next Escape closes the sheet.
    QTest::keyClick(box, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(closed);
}
