/*
 * Drives the bank card editor and tiles in a window with a store, checking what the user sees and
 * what is saved. A test opens the editor as an overlay, fills its fields by object name, presses
 * the main button and then reads the card back from the store. The fixture's helpers look inside
 * the topmost overlay, so they need an open editor and must not be called while another dialog
 * covers it. The picture test runs only when an output folder is set in the environment.
 */
#include "buildings/bank_cards.h"
#include "core/database.h"
#include "core/store.h"
#include "kit/form_sheet.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/switch_row.h"
#include "shell_test_support.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

class BankCardsTest : public shell_test::WindowWithStore {
protected:
    // Overlay::top() is null when nothing is open, and it is dereferenced here, so an editor has
    // to be on screen first.
    FormField *field(const char *name) { return Overlay::top()->findChild<FormField *>(name); }
    SwitchButton *defaultSwitch() { return Overlay::top()->findChild<SwitchButton *>("defaultSwitch"); }
    void save() { shell_test::click(shell_test::overlayButton("mainButton")); }
    // Creates a card the way a user would, so its id comes from the code under test. The copy
    // returned is the last entry of the store's list and is a snapshot: later changes to the card
    // have to be read from the store by id.
    BankCard add(const QString &holder, const QString &number)
    {
        showBankCardEditor(*store);
        field("holderField")->setText(holder);
        field("numberField")->setText(number);
        save();
        QApplication::processEvents();
        return store->bankCards().back();
    }
};

TEST_F(BankCardsTest, ValidationThenSaveAsDigits)
{
    showBankCardEditor(*store);
    EXPECT_TRUE(defaultSwitch()->isChecked()); // the first card starts as the default
    field("numberField")->lineEdit()->setText(QStringLiteral("۶۰۳۷۹۹"));
    save();
    EXPECT_EQ(field("holderField")->error(), QStringLiteral("نام صاحب حساب الزامی است"));
    EXPECT_EQ(field("numberField")->error(), QStringLiteral("شماره کارت باید ۱۶ رقم باشد"));
    EXPECT_TRUE(store->bankCards().isEmpty());
    field("holderField")->setText(QStringLiteral(" علی رضایی "));
    // Typing adds to the text already there, where setText would replace it: six Persian digits
    // plus ten ASCII ones make the sixteen the check asks for, and 6037991122334455 is stored in
    // ASCII.
    QTest::keyClicks(field("numberField")->lineEdit(), QStringLiteral("1122334455"));
    save();
    QApplication::processEvents();
    ASSERT_EQ(store->bankCards().size(), 1);
    EXPECT_EQ(store->bankCards()[0].cardNumber, QStringLiteral("6037991122334455"));
    EXPECT_EQ(store->bankCards()[0].holderName, QStringLiteral("علی رضایی"));
    EXPECT_TRUE(store->bankCards()[0].isDefault);
    EXPECT_EQ(Overlay::top(), nullptr);
}

TEST_F(BankCardsTest, TwoCardsAndTheDefaultSwitch)
{
    const BankCard first = add(QStringLiteral("علی"), QStringLiteral("6037991122334455"));
    showBankCardEditor(*store);
    EXPECT_FALSE(defaultSwitch()->isChecked()); // a card exists already
    defaultSwitch()->click();
    field("holderField")->setText(QStringLiteral("مریم"));
    field("numberField")->setText(QStringLiteral("5022291011112222"));
    save();
    QApplication::processEvents();
    ASSERT_EQ(store->bankCards().size(), 2);
    EXPECT_FALSE(store->bankCardIncludingPending(first.id)->isDefault); // only one default
    EXPECT_TRUE(store->bankCards()[1].isDefault);

    // The tile of the other card makes it the default.
    BankCardTile tile(*store, *store->bankCardIncludingPending(first.id));
    ASSERT_NE(tile.makeDefaultButton(), nullptr);
    tile.makeDefaultButton()->click();
    EXPECT_TRUE(store->bankCardIncludingPending(first.id)->isDefault);
    EXPECT_FALSE(store->bankCards()[1].isDefault);

    // Tab reaches a tile, which shows its ring, and Enter opens its card's editor as a click does.
    EXPECT_TRUE(tile.focusPolicy() & Qt::TabFocus);
    // Giving a widget a new parent hides it, hence the show() below. The tile lives on the stack
    // and is destroyed before the fixture's window, so the window never deletes it.
    tile.setParent(window.get());
    tile.resize(tile.sizeHint());
    tile.show();
    shell_test::expectRingOnlyFromTheKeyboard(&tile);
    tile.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&tile, Qt::Key_Return);
    ASSERT_NE(Overlay::top(), nullptr);
    EXPECT_EQ(Overlay::top()->content()->objectName(), QStringLiteral("bankCardEditor"));
    Overlay::closeTop();
    tile.hide();

    // Switching the default off and saving leaves none.
    showBankCardEditor(*store, *store->bankCardIncludingPending(first.id));
    EXPECT_TRUE(defaultSwitch()->isChecked());
    defaultSwitch()->click();
    save();
    // defaultBankCard() still returns a card here, though none carries the flag, so the flag is
    // what has to be checked.
    EXPECT_FALSE(store->defaultBankCard()->isDefault);
}

TEST_F(BankCardsTest, SwitchLooksDisabledWhenItIs)
{
    // A switch that cannot be pressed (its page busy with a request) shows it, on and off.
    for (const bool on : {true, false}) {
        SwitchButton toggle;
        toggle.setChecked(on);
        toggle.resize(toggle.sizeHint());
        const QImage enabled = toggle.grab().toImage();
        toggle.setEnabled(false);
        // Size and checked state are the same in both pictures, so only the enabled state can make
        // them differ.
        EXPECT_NE(toggle.grab().toImage(), enabled) << on;
    }
}

TEST_F(BankCardsTest, DeleteAsksFirst)
{
    const BankCard card = add(QStringLiteral("علی"), QStringLiteral("6037991122334455"));
    showBankCardEditor(*store, card);
    Overlay *sheet = Overlay::top();
    shell_test::click(shell_test::overlayButton("deleteButton"));
    ASSERT_NE(Overlay::top(), sheet); // the confirmation
    Overlay::closeTop();              // closed: kept
    QApplication::processEvents();
    EXPECT_EQ(store->bankCards().size(), 1);
    EXPECT_EQ(Overlay::top(), sheet);
    shell_test::click(shell_test::overlayButton("deleteButton"));
    QApplication::processEvents();
    shell_test::click(shell_test::overlayButton("confirmButton"));
    QApplication::processEvents();
    // A second round delivers what the first one queued, before the list is read.
    QApplication::processEvents();
    EXPECT_TRUE(store->bankCards().isEmpty());
}

TEST_F(BankCardsTest, Renders)
{
    const QString out = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (out.isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    add(QStringLiteral("علی رضایی"), QStringLiteral("6037991122334455"));
    BankCard second = add(QStringLiteral("مریم احمدی"), QStringLiteral("5022291011112222"));
    second.bankName = QStringLiteral("ملت");
    // The editor helper sets no bank name, so it is added to the copy and saved over the existing
    // card.
    store->saveBankCard(second, false);
    QDir().mkpath(out + QStringLiteral("/cards"));
    for (const shell_test::Look &look : shell_test::kLooks) {
        applyThemeToApplication(buildTheme(look.dark, look.highContrast, 1.0));
        for (int width : {360, 1000}) {
            window->resize(width, 720);
            QWidget *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            for (const BankCard &c : store->bankCards())
                column->addWidget(new BankCardTile(*store, c, page));
            column->addStretch(1);
            window->navigator().push(page);
            showBankCardEditor(*store, store->bankCards()[0]);
            QApplication::processEvents();
            QTest::qWait(350);
            ASSERT_TRUE(
                window->grab().save(out + QStringLiteral("/cards/%1-%2.png").arg(look.name).arg(width)));
            Overlay::closeTop();
            window->navigator().pop();
            QApplication::processEvents();
        }
    }
    // The theme belongs to the whole application, so the plain light one is put back for the tests
    // that follow.
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

} // namespace
