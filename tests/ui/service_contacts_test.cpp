/*
 * Tests the page of service contacts and its editor, from typed text to what is stored, dialled or
 * copied. Contacts are put in the store directly, the page is shown by itself or pushed on the
 * window's navigator, and a recording launcher stands in for the dialer so that links can be read
 * back. Phone numbers run through it: they may be typed or stored with Persian digits, spaces or
 * dashes, but links, the clipboard and saved records must hold plain ASCII digits.
 */
#include "buildings/service_contacts.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/form_sheet.h"
#include "kit/messenger.h"
#include "kit/navigator.h"
#include "kit/record_list_view.h"
#include "platform/url_launcher.h"
#include "shell_test_support.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// Adds shortcuts for filling the store and for reaching the editor's fields.
class Contacts : public shell_test::WindowWithStore {
protected:
    // Each contact gets a fresh id, so two with the same name stay separate records.
    void add(const QString &name, const QString &job, const QString &phone)
    {
        ServiceContact c;
        c.id = newId();
        c.name = name;
        c.job = job;
        c.phone = phone;
        store->saveServiceContact(c, true);
    }
    // Looks in the topmost overlay, so an editor must be open when this is called; with none,
    // top() is null.
    FormField *field(const char *name) { return Overlay::top()->findChild<FormField *>(name); }
};

TEST_F(Contacts, SearchFieldFromSixAndFilter)
{
    ServiceContactsPage page(*store);
    // Checks the model's signals against its rows while the list grows and is filtered, and aborts
    // at the first mismatch.
    QAbstractItemModelTester tester(page.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    page.resize(400, 700);
    page.show();
    EXPECT_TRUE(page.emptyState()->isVisible());
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("سرویس‌کار %1").arg(i), QStringLiteral("برق‌کار"),
            QStringLiteral("0912000000%1").arg(i));
    // Applies the store's changes at once, so the next check need not wait for the event loop.
    page.refreshNow();
    EXPECT_FALSE(page.searchField()->isVisible());
    // The sixth contact is the one that brings up the search field; with five it stays hidden.
    add(QStringLiteral("حسن"), QStringLiteral("لوله‌کش"), QStringLiteral("09197654321"));
    page.refreshNow();
    EXPECT_TRUE(page.searchField()->isVisible());
    // Persian digits with a space in between must find 7654 inside 09197654321. The other numbers,
    // 09120000000 to 09120000004, do not contain it.
    page.searchField()->setText(QStringLiteral("۷۶۵ ۴"));
    ASSERT_EQ(page.model()->rowCount(), 1);
    EXPECT_EQ(page.model()->at(0).name, QStringLiteral("حسن"));
    // No name or job has this word. The page reuses the empty state it shows without contacts, so
    // the title is what tells the two cases apart.
    page.searchField()->setText(QStringLiteral("نقاش"));
    EXPECT_TRUE(page.emptyState()->isVisible());
    EXPECT_EQ(page.emptyState()->titleLabel()->plainText(),
              QStringLiteral("نتیجه‌ای پیدا نشد"));
}

TEST_F(Contacts, CallAndSmsOpenDigitOnlyLinks)
{
    // Persian digits become ASCII, and spaces and dashes go. A leading plus is kept, as the next
    // line shows, because the number would mean something else without it.
    EXPECT_EQ(contactCallLink(QStringLiteral("۰۹۱۲ ۱۲۳-۴۵۶۷")).toString(), QStringLiteral("tel:09121234567"));
    EXPECT_EQ(contactSmsLink(QStringLiteral("+98 912")).toString(), QStringLiteral("sms:+98912"));
    add(QStringLiteral("حسن"), QStringLiteral("لوله‌کش"), QStringLiteral("09197654321"));
    ServiceContactsPage page(*store);
    page.resize(400, 700);
    page.show();
    QApplication::processEvents();
    platform::RecordingUrlLauncher launcher;
    // Declared after the launcher, so it is destroyed first and the launcher is still alive while
    // it is in use.
    platform::ScopedUrlLauncher scoped(launcher);
    const QRect row = page.list()->visualRect(page.model()->index(0));
    // Right to left: the SMS button at the far left, the call button beside it.
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 28, row.top() + 33));
    // The SMS button was pressed first, so its link is the first one recorded. The buttons are
    // painted by the list and are not widgets, hence the clicks on the viewport at offsets from
    // the row.
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 68, row.top() + 33));
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(launcher.opened[0].toString(), QStringLiteral("sms:09197654321"));
    EXPECT_EQ(launcher.opened[1].toString(), QStringLiteral("tel:09197654321"));
}

// The call and SMS buttons painted in a row show their tooltips and the hand over
// them, Tab reaches each from the row and Enter or Space presses it; with no
// dialer or SMS application the failure offers the number to copy.
TEST_F(Contacts, RowButtonsHaveTipsAnswerTheKeyboardAndOfferTheNumber)
{
    // Stored with Persian digits and spaces on purpose: the links and the copied text further down
    // must still come out as 09197654321.
    add(QStringLiteral("حسن"), QStringLiteral("لوله‌کش"), QStringLiteral("۰۹۱۹ ۷۶۵ ۴۳۲۱"));
    window->navigator().setRoot(new QWidget);
    auto *page = new ServiceContactsPage(*store);
    window->navigator().push(page);
    QApplication::processEvents();
    RecordListView *list = page->list();
    const QModelIndex row = page->model()->index(0);
    const QList<RowButton> buttons = list->rowButtons(row);
    ASSERT_EQ(buttons.size(), 2);
    const struct {
        const char *name;
        const char *tip;
    } expected[] = {{"call", "تماس"}, {"sms", "پیامک"}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(buttons[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(buttons[i].toolTip, QString::fromUtf8(expected[i].tip));
        const QPoint at = buttons[i].rect.center();
        EXPECT_EQ(list->rowButtonAt(at).name, buttons[i].name);
        // A tooltip normally waits for the mouse to rest, so the event is made by hand. sendEvent
        // delivers it before returning, and the text can be read straight away.
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(expected[i].tip));
        QTest::mouseMove(list->viewport(), at);
        EXPECT_EQ(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
    }
    // The tip is shared by the application and would otherwise stay up during the rest of the
    // test.
    QToolTip::hideText();

    platform::RecordingUrlLauncher launcher;
    platform::ScopedUrlLauncher scoped(launcher);
    list->setFocus();
    // Tab steps through the buttons of the current row, so the row has to be current before the
    // first Tab.
    list->setCurrentIndex(row);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->focusedRowButton(), QStringLiteral("call"));
    // Enter presses the call button and Space the SMS button, so the two links below cover both
    // keys. Neither press may move the focus, or the next Tab would start from the wrong place.
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->focusedRowButton(), QStringLiteral("sms"));
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(launcher.opened[0].toString(), QStringLiteral("tel:09197654321"));
    EXPECT_EQ(launcher.opened[1].toString(), QStringLiteral("sms:09197654321"));
    EXPECT_EQ(Overlay::top(), nullptr) << "a button's press opens no editor";
    // Toward the row's start (the right in right to left) and back to the row itself.
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(list->focusedRowButton(), QStringLiteral("call"));
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(list->focusedRowButton(), QString());
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(list->focusedRowButton(), QStringLiteral("call"));
    // The first Tab goes from call to SMS and the second has no button left to reach.
    QTest::keyClick(list, Qt::Key_Tab);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_FALSE(list->hasFocus()) << "past the last button Tab leaves the list";

    // No dialer: the snackbar offers the number, and its action copies it.
    launcher.result = false;
    for (const char *button : {"call", "sms"}) {
        // Clears the snackbar of the round before, so that current() can only be the one this
        // press brings up.
        window->messenger().closeAll();
        // Emits the list's signal directly, since mouse and keyboard presses were covered above.
        // The handler has finished when the call returns.
        Q_EMIT list->rowButtonPressed(page->model()->at(0).id, QString::fromLatin1(button));
        const SnackSpec *snack = window->messenger().current();
        ASSERT_NE(snack, nullptr) << button;
        EXPECT_EQ(snack->actionLabel, QStringLiteral("کپی شماره")) << button;
        // Both rounds copy the same number, so without this the second could pass on the text left
        // by the first.
        QGuiApplication::clipboard()->clear();
        window->messenger().triggerAction();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("09197654321")) << button;
        ASSERT_NE(window->messenger().current(), nullptr);
        EXPECT_EQ(window->messenger().current()->message, QStringLiteral("شماره کپی شد."));
    }
    window->messenger().closeAll();
}

TEST_F(Contacts, EditorValidatesSuggestsAndSavesDigits)
{
    showServiceContactEditor(*store);
    // A word without digits leaves nothing of the number, so the error is the one for a missing
    // phone. Both errors must show after a single press, and the editor must stay open for the
    // corrections.
    field("phoneField")->setText(QStringLiteral("تلفن"));
    shell_test::click(shell_test::overlayButton("mainButton"));
    EXPECT_EQ(field("nameField")->error(), QStringLiteral("نام الزامی است"));
    EXPECT_EQ(field("phoneField")->error(), QStringLiteral("شماره تماس الزامی است"));
    field("nameField")->setText(QStringLiteral("رضا"));
    field("jobField")->setText(QStringLiteral("چیزی"));
    // A suggestion replaces what was typed and is not added to it.
    shell_test::click(Overlay::top()->findChild<ChoiceChip *>("job2"));
    EXPECT_EQ(field("jobField")->text(), QStringLiteral("سرویس آسانسور"));
    field("phoneField")->setText(QStringLiteral("۰۹۱۲ ۱۲۳ ۴۵۶۷"));
    shell_test::click(shell_test::overlayButton("mainButton"));
    QApplication::processEvents();
    // Exactly one contact also shows that the first, refused press saved nothing.
    ASSERT_EQ(store->serviceContacts().size(), 1);
    EXPECT_EQ(store->serviceContacts()[0].phone, QStringLiteral("09121234567"));
}

TEST_F(Contacts, JobSuggestionsWrapSixApart)
{
    for (const int width : {360, 1000}) {
        // The window gets its width before the editor opens, so the chips are laid out for it from
        // the start.
        window->resize(width, 900);
        showServiceContactEditor(*store);
        QApplication::processEvents();
        auto *box = Overlay::top()->findChild<QWidget *>("jobChips");
        ASSERT_NE(box, nullptr);
        // On the narrow window the chips must break into at least 2 lines; on the wide one a
        // single line is enough.
        EXPECT_GE(shell_test::expectChipsWrap(box, 6), width == 360 ? 2 : 1) << width;
        // Closed before the next round, so that top() finds the new editor and not this one.
        Overlay::closeTop();
        QApplication::processEvents();
    }
}

TEST_F(Contacts, Renders)
{
    const QString out = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (out.isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    // Three contacts are fewer than six, so the pictures show the page without its search field.
    add(QStringLiteral("حسن رضایی"), QStringLiteral("لوله‌کش"), QStringLiteral("09197654321"));
    add(QStringLiteral("علی برقی"), QStringLiteral("برق‌کار"), QStringLiteral("09121112233"));
    add(QStringLiteral("آسانسور پارس"), QStringLiteral("سرویس آسانسور"), QStringLiteral("02188776655"));
    QDir().mkpath(out + QStringLiteral("/contacts"));
    for (const shell_test::Look &look : shell_test::kLooks) {
        applyThemeToApplication(buildTheme(look.dark, look.highContrast, 1.0));
        for (int width : {360, 1000}) {
            window->resize(width, 720);
            window->navigator().push(new ServiceContactsPage(*store));
            QApplication::processEvents();
            ASSERT_TRUE(window->grab().save(
                out + QStringLiteral("/contacts/page-%1-%2.png").arg(look.name).arg(width)));
            showServiceContactEditor(*store, store->serviceContacts()[0]);
            // Gives the editor time to settle before the picture is taken.
            QTest::qWait(350);
            ASSERT_TRUE(window->grab().save(
                out + QStringLiteral("/contacts/editor-%1-%2.png").arg(look.name).arg(width)));
            // The editor goes first and then the page beneath it, so every round starts from the
            // navigator's root.
            Overlay::closeTop();
            window->navigator().popToRoot();
            QTest::qWait(50);
        }
    }
}

} // namespace
