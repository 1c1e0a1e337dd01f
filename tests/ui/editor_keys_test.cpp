// The desktop's keys in the editors: Enter passes the focus on from field to field
// and saves from the last one (Ctrl+Enter from any) a sheet whose one main action is
// obvious (Ctrl+Enter or Shift+Enter in a field of several lines, a focused button
// taking Enter for itself), and a close that would throw edits away (Escape, a tap
// outside, back, the window's close) asks first, while an untouched editor closes
// at once. The sheets and the pages share one way of doing it.

#include "buildings/bank_cards.h"
#include "buildings/bill_ids.h"
#include "buildings/building_editor.h"
#include "buildings/ledger_editor.h"
#include "buildings/service_contacts.h"
#include "buildings/unit_editor_page.h"
#include "core/clock.h"
#include "invoices/category_editor.h"
#include "invoices/invoice_editor_page.h"
#include "kit/dialogs.h"
#include "kit/form_sheet.h"
#include "kit/page.h"
#include "kit/switch_row.h"
#include "shell_test_support.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

class EditorKeys : public shell_test::WindowWithStore {
protected:
    void SetUp() override
    {
        WindowWithStore::SetUp();
        window->navigator().setRoot(new QWidget);
        Building b;
        b.id = QStringLiteral("b1");
        b.name = QStringLiteral("برج یاس");
        store->saveBuilding(b, true);
        Unit u;
        u.id = QStringLiteral("u1");
        u.buildingId = b.id;
        u.name = QStringLiteral("مینا");
        u.phone = QStringLiteral("09121112222");
        u.unitNumber = QStringLiteral("1");
        store->saveUnit(u, true);
        unit = *store->unit(u.id);
    }
    void TearDown() override
    {
        setExitHandlerForTesting({});
        WindowWithStore::TearDown();
    }

    static QLineEdit *line(const char *field)
    {
        auto *f = Overlay::top()->findChild<FormField *>(QString::fromLatin1(field));
        return f ? f->lineEdit() : nullptr;
    }
    static void type(const char *field, const QString &text)
    {
        QLineEdit *edit = line(field);
        ASSERT_NE(edit, nullptr) << field;
        shell_test::typeInto(edit, text);
    }
    // The name of the top overlay's content ("" when none is open).
    static QString topName()
    {
        Overlay *top = Overlay::top();
        return top ? top->content()->objectName() : QString();
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    Unit unit;
};

struct EditorCase {
    const char *editor;
    std::function<void(QWidget *context)> open;
    std::function<void()> fill; // a valid change, typed
    const char *enterField;     // a one-line field Enter is pressed in
    const char *nextField;      // where that Enter passes the focus, or none when it saves
    std::function<qsizetype(AppStore &)> saved;
};

class EditorKeysCases : public EditorKeys {
protected:
    QList<EditorCase> cases()
    {
        AppStore *s = store.get();
        const Unit u = unit;
        return {
            {"buildingEditor", [s](QWidget *context) { showBuildingEditor(context, *s, std::nullopt); },
             [] { type("nameField", QStringLiteral("برج نرگس")); }, "addressField", "noteField",
             [](AppStore &st) { return st.buildings().size(); }},
            {"bankCardEditor", [s](QWidget *) { showBankCardEditor(*s); },
             [] {
                 type("holderField", QStringLiteral("علی"));
                 type("numberField", QStringLiteral("6037991122334455"));
             },
             "bankField", "numberField", [](AppStore &st) { return st.bankCards().size(); }},
            {"contactEditor", [s](QWidget *) { showServiceContactEditor(*s); },
             [] {
                 type("nameField", QStringLiteral("رضا"));
                 type("phoneField", QStringLiteral("09123334444"));
             },
             "phoneField", "noteField", [](AppStore &st) { return st.serviceContacts().size(); }},
            {"billIdEditor", [s](QWidget *) { showBillIdEditor(*s, QStringLiteral("b1")); },
             [] {
                 type("titleField", QStringLiteral("برق"));
                 type("billIdField", QStringLiteral("1234567"));
             },
             "titleField", "billIdField", [](AppStore &st) { return st.billIds().size(); }},
            {"ledgerEditor", [s, u](QWidget *context) { showLedgerEntryEditor(context, *s, u); },
             [] { type("amountField", QStringLiteral("5000")); }, "titleField", "amountField",
             [](AppStore &st) { return st.ledger().size(); }},
            {"fundEditor", [s](QWidget *context) { showFundEntryEditor(context, *s, QStringLiteral("b1")); },
             [] { type("amountField", QStringLiteral("5000")); }, "amountField", nullptr,
             [](AppStore &st) { return st.fundEntries().size(); }},
            {"categoryEditor", [s](QWidget *) { showCategoryEditor(*s, nullptr); },
             [] { type("categoryNameField", QStringLiteral("باغبانی")); }, "categoryNameField", nullptr,
             [](AppStore &st) { return st.categories().size(); }},
        };
    }
};

// Every editor sheet: untouched, Escape closes it at once; with a change, Escape and
// a tap outside ask, "ادامه ویرایش" keeps what was typed and "کنار گذاشتن" drops it;
// Enter in a one-line field passes the focus to the next field, and in the last one
// saves and closes, as Ctrl+Enter does in any.
TEST_F(EditorKeysCases, EscapeAsksOnlyWhenChangedAndEnterSaves)
{
    for (const EditorCase &c : cases()) {
        SCOPED_TRACE(c.editor);
        const qsizetype before = c.saved(*store);

        c.open(window.get());
        ASSERT_EQ(topName(), QString::fromLatin1(c.editor));
        window->handleEscape();
        settle();
        EXPECT_EQ(topName(), QString()) << "an untouched editor closes at once";

        c.open(window.get());
        c.fill();
        Overlay *editor = Overlay::top();
        EXPECT_TRUE(editor->hasUnsavedChanges());
        // A real Escape, through the window's shortcut.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
        EXPECT_EQ(Overlay::openCount(), 2);
        // The focus starts on "ادامه ویرایش": an Enter there keeps the edits.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("keepEditingButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        EXPECT_EQ(Overlay::top(), editor);
        EXPECT_TRUE(editor->hasUnsavedChanges()) << "what was typed stays";

        shell_test::tapOutside(editor);
        settle();
        ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
        shell_test::click(shell_test::overlayButton("discardButton"));
        settle();
        EXPECT_EQ(topName(), QString());
        EXPECT_EQ(c.saved(*store), before) << "nothing saved";

        c.open(window.get());
        c.fill();
        QLineEdit *field = line(c.enterField);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        if (c.nextField) {
            EXPECT_EQ(topName(), QString::fromLatin1(c.editor));
            EXPECT_EQ(QApplication::focusWidget(),
                      Overlay::top()->findChild<FormField *>(QString::fromLatin1(c.nextField))->input());
            EXPECT_EQ(c.saved(*store), before);
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
            settle();
        }
        EXPECT_EQ(topName(), QString());
        EXPECT_EQ(c.saved(*store), before + 1);
    }
}

// Enter presses the button that has the focus, not the save; in a field of several
// lines Enter is a new line and Ctrl+Enter or Shift+Enter saves; a save that fails
// its check keeps the sheet.
TEST_F(EditorKeys, FocusedButtonsAndFieldsOfSeveralLinesKeepTheirOwnEnter)
{
    showBankCardEditor(*store);
    auto *isDefault = Overlay::top()->findChild<SwitchButton *>(QStringLiteral("defaultSwitch"));
    ASSERT_NE(isDefault, nullptr);
    const bool wasDefault = isDefault->isChecked();
    isDefault->setFocus();
    QTest::keyClick(isDefault, Qt::Key_Return);
    settle();
    EXPECT_NE(isDefault->isChecked(), wasDefault) << "Enter on the switch toggles it";
    EXPECT_EQ(topName(), QStringLiteral("bankCardEditor"));
    // Nothing typed: the check fails and the sheet stays with its message.
    line("holderField")->setFocus();
    QTest::keyClick(line("holderField"), Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_EQ(topName(), QStringLiteral("bankCardEditor"));
    EXPECT_EQ(Overlay::top()->findChild<FormField *>(QStringLiteral("holderField"))->error(),
              QStringLiteral("نام صاحب حساب الزامی است"));
    EXPECT_TRUE(store->bankCards().isEmpty());
    Overlay::closeTop();
    settle();

    const struct {
        Qt::KeyboardModifiers modifiers;
        const char *name;
    } saving[] = {{Qt::ControlModifier, "ctrl"}, {Qt::ShiftModifier, "shift"}, {Qt::MetaModifier, "meta"}};
    for (const auto &keys : saving) {
        SCOPED_TRACE(keys.name);
        const qsizetype before = store->billIds().size();
        showBillIdEditor(*store, QStringLiteral("b1"));
        type("titleField", QStringLiteral("آب"));
        type("billIdField", QStringLiteral("7654321"));
        auto *note = Overlay::top()->findChild<FormField *>(QStringLiteral("noteField"))->textEdit();
        ASSERT_NE(note, nullptr);
        note->setFocus();
        shell_test::typeInto(note, QStringLiteral("کنتور"));
        QTest::keyClick(note, Qt::Key_Return);
        shell_test::typeInto(note, QStringLiteral("اصلی"));
        settle();
        EXPECT_EQ(topName(), QStringLiteral("billIdEditor")) << "plain Enter is a new line";
        EXPECT_EQ(note->toPlainText(), QStringLiteral("کنتور\nاصلی"));
        QTest::keyClick(note, Qt::Key_Return, keys.modifiers);
        settle();
        EXPECT_EQ(topName(), QString());
        ASSERT_EQ(store->billIds().size(), before + 1);
        EXPECT_EQ(store->billIds().back().note, QStringLiteral("کنتور\nاصلی"));
    }
}

// Outside a form, a focused button of a page answers a plain Enter as it answers Space
// (Qt's buttons there answer Space alone), once, and the card around it does not open too;
// Ctrl+Enter is no press of it.
TEST_F(EditorKeys, AFocusedButtonOfAPageAnswersEnterAsItAnswersSpace)
{
    // A card that opens on Enter, as a building card does, around one of the buttons.
    struct OpensOnEnter : QWidget {
        int opened = 0;
        void keyPressEvent(QKeyEvent *event) override
        {
            if (event->key() == Qt::Key_Return)
                ++opened;
        }
    };
    auto *page = new OpensOnEnter;
    auto *push = new QPushButton(QStringLiteral("کپی به ماه بعد"), page);
    auto *tool = new QToolButton(page);
    auto *column = new QVBoxLayout(page);
    column->addWidget(push);
    column->addWidget(tool);
    window->navigator().push(page);
    settle();
    const struct {
        QAbstractButton *button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    } cases[] = {
        {push, Qt::Key_Return, Qt::NoModifier, 1},      {push, Qt::Key_Enter, Qt::KeypadModifier, 1},
        {push, Qt::Key_Space, Qt::NoModifier, 1},       {tool, Qt::Key_Return, Qt::NoModifier, 1},
        {push, Qt::Key_Return, Qt::ControlModifier, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->metaObject()->className() + std::string(" ") + std::to_string(c.key));
        QSignalSpy clicks(c.button, &QAbstractButton::clicked);
        c.button->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.button);
        QTest::keyClick(c.button, c.key, c.modifiers);
        settle();
        EXPECT_EQ(clicks.size(), c.clicks);
    }
    EXPECT_EQ(page->opened, 1) << "the card opens on Ctrl+Enter alone, never for its buttons' Enter";
}

// The exit question's filled answer is "ماندن در برنامه": it has the focus, and Enter
// answers it; "خروج" is a press of its own (Tab, then Enter or Space).
TEST_F(EditorKeys, EnterInTheExitQuestionStaysAndTabReachesTheExit)
{
    std::optional<bool> answer;
    confirmExit([&answer](bool leave) { answer = leave; });
    ASSERT_EQ(topName(), QStringLiteral("exitDialog"));
    EXPECT_EQ(QApplication::focusWidget(), shell_test::overlayButton("cancelButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);

    answer.reset();
    confirmExit([&answer](bool leave) { answer = leave; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), shell_test::overlayButton("confirmButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(*answer);
}

// The unit editor page: Enter in a field saves; untouched, back and Escape leave at
// once; with a change they ask first, and so does the window's close before its own
// question.
TEST_F(EditorKeys, EditorPagesAskBeforeBackEscapeOrCloseLoseTheirEdits)
{
    openUnitEditor(*store, QStringLiteral("b1"));
    settle();
    auto *page = qobject_cast<UnitEditorPage *>(window->navigator().top());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->hasUnsavedChanges());
    window->handleEscape();
    settle();
    EXPECT_EQ(window->navigator().depth(), 1) << "an untouched editor closes at once";

    openUnitEditor(*store, QStringLiteral("b1"));
    settle();
    page = qobject_cast<UnitEditorPage *>(window->navigator().top());
    shell_test::typeInto(page->nameField()->lineEdit(), QStringLiteral("سارا"));
    EXPECT_TRUE(page->hasUnsavedChanges());
    page->appBar()->backButton()->click();
    settle();
    ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
    shell_test::click(shell_test::overlayButton("keepEditingButton"));
    settle();
    EXPECT_EQ(window->navigator().top(), page);
    window->handleEscape();
    settle();
    ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
    window->handleEscape(); // Escape on the question: go on editing
    settle();
    EXPECT_EQ(topName(), QString());
    EXPECT_EQ(window->navigator().top(), page);

    // The window's close: first the edits, then the exit question.
    int exits = 0;
    setExitHandlerForTesting([&exits](int) { ++exits; });
    window->close();
    settle();
    ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
    shell_test::click(shell_test::overlayButton("keepEditingButton"));
    settle();
    EXPECT_EQ(topName(), QString());
    window->close();
    settle();
    shell_test::click(shell_test::overlayButton("discardButton"));
    settle();
    ASSERT_EQ(topName(), QStringLiteral("exitDialog"));
    shell_test::click(shell_test::overlayButton("confirmButton"));
    settle();
    EXPECT_EQ(exits, 1);

    // Enter from the mobile field moves on to the card number; Ctrl+Enter saves the
    // unit and closes the page.
    const qsizetype units = store->units().size();
    QTest::keyClicks(page->mobileField()->lineEdit(), QStringLiteral("09125556666"));
    page->mobileField()->lineEdit()->setFocus();
    QTest::keyClick(page->mobileField()->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(store->units().size(), units);
    EXPECT_EQ(QApplication::focusWidget(),
              page->findChild<FormField *>(QStringLiteral("cardField"))->input());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_EQ(store->units().size(), units + 1);
    EXPECT_EQ(window->navigator().depth(), 1);
}

// One stray Escape must not lose an invoice being typed: the editor page asks while
// its title, note, date or items differ from what it opened with.
TEST_F(EditorKeys, InvoiceEditorAsksBeforeEscapeDropsItsItems)
{
    pushInvoiceEditor(*store, QStringLiteral("b1"));
    settle();
    auto *page = qobject_cast<InvoiceEditorPage *>(window->navigator().top());
    ASSERT_NE(page, nullptr);
    window->handleEscape();
    settle();
    EXPECT_EQ(window->navigator().depth(), 1) << "nothing typed: it closes at once";

    pushInvoiceEditor(*store, QStringLiteral("b1"));
    settle();
    page = qobject_cast<InvoiceEditorPage *>(window->navigator().top());
    for (int i = 0; i < 4; ++i) {
        InvoiceItem item;
        item.id = newId();
        item.title = QStringLiteral("قلم %1").arg(i);
        item.amount = 10000;
        page->state().addItem(item);
    }
    window->handleEscape();
    settle();
    ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
    shell_test::click(shell_test::overlayButton("keepEditingButton"));
    settle();
    ASSERT_EQ(window->navigator().top(), page);
    EXPECT_EQ(page->state().items().size(), 4);
    window->handleEscape();
    settle();
    shell_test::click(shell_test::overlayButton("discardButton"));
    settle();
    EXPECT_EQ(window->navigator().depth(), 1);
    EXPECT_TRUE(store->invoices().isEmpty());
}

// The question in every look, at both widths.
TEST_F(EditorKeys, DiscardQuestionPictures)
{
    if (shell_test::pictureFolder(QStringLiteral("kit")).isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    shell_test::savePagePictures(
        QStringLiteral("kit"), QStringLiteral("discard-changes"), [] { return new QWidget; },
        [this](QWidget *page) {
            showBankCardEditor(*store);
            shell_test::typeInto(line("holderField"), QStringLiteral("علی"));
            askToDiscardChanges(page, {});
        });
}

} // namespace
