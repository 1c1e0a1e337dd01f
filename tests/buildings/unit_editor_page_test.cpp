/*
 * Drives the unit editor and the units tab the way a user does, in a real window over a real
 * store. A test opens the page through the store and navigator, types into named fields, clicks or
 * presses keys, lets events settle, and then checks three places: what the page shows, what the
 * store holds and what the snackbar or dialog says. The editor tests cover adding, renaming,
 * failed saves and undoable deletion; the tab tests cover searching, alignment and the text
 * message button.
 */
#include "buildings/screen_fixture.h"
#include "buildings/unit_editor_page.h"
#include "buildings/unit_page.h"
#include "buildings/units_tab.h"
#include "core/accounting.h"
#include "kit/components.h"
#include "kit/form_sheet.h"
#include "kit/messenger.h"
#include "kit/record_list_view.h"
#include "kit/tonal_button.h"
#include "platform/url_launcher.h"
#include "reports/message_texts.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace screens_test;

namespace {

class UnitEditorTest : public ScreenTest {
protected:
    // The page is read from the top of the navigator once events have settled, so the result is
    // null if something other than the editor ended up there. The test has to add building b1
    // first.
    UnitEditorPage *openEditor(std::optional<Unit> unit = std::nullopt)
    {
        openUnitEditor(*store, QStringLiteral("b1"), unit);
        settle();
        return topAs<UnitEditorPage>();
    }
    // Sets the whole text at once, unlike real typing. The fatal check needs a void function and
    // leaves just this helper, so after an unknown field name the test itself goes on.
    static void type(UnitEditorPage *page, const char *field, const QString &text)
    {
        FormField *f = page->field(QString::fromLatin1(field));
        ASSERT_NE(f, nullptr) << field;
        f->setText(text);
    }
};

TEST_F(UnitEditorTest, SaveAndNextAddsUnitsOneAfterTheOther)
{
    addBuilding(QStringLiteral("b1"));
    UnitEditorPage *page = openEditor();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("واحد جدید"));
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("ثبت واحد"));
    ASSERT_NE(page->saveAndNextButton(), nullptr);
    EXPECT_EQ(page->saveAndNextButton()->text(), QStringLiteral("ثبت و واحد بعدی"));

    // Nothing typed: the two required fields say so and nothing is saved.
    shell_test::click(page->saveAndNextButton());
    EXPECT_EQ(page->nameField()->error(), QStringLiteral("نام الزامی است"));
    EXPECT_EQ(page->mobileField()->error(), QStringLiteral("شماره موبایل الزامی است"));
    EXPECT_TRUE(unitsOfBuilding(*store, QStringLiteral("b1")).isEmpty());

    type(page, "nameField", QStringLiteral("  علی رضایی "));
    // Nine digits once the spaces are left out, so the number is refused as invalid instead of
    // missing. The next entry has all eleven and passes with its spaces.
    type(page, "mobileField", QStringLiteral("۰۹۱۲ ۱۲۳ ۴۵"));
    shell_test::click(page->saveAndNextButton());
    EXPECT_EQ(page->mobileField()->error(), QStringLiteral("شماره موبایل معتبر نیست"));
    type(page, "mobileField", QStringLiteral("۰۹۱۲ ۱۲۳ ۴۵۶۷"));
    // The hyphen separates numbers just as «و» does and does not stand for a range: this is stored
    // as 1،3،5, without a 4.
    type(page, "numbersField", QStringLiteral("۱ و 3-۵"));
    type(page, "floorField", QStringLiteral("۲"));
    type(page, "areaField", QStringLiteral("۸۵٫۵"));
    // A new unit starts with one resident, so one press makes the 2 that is expected in the store.
    shell_test::click(page->residentsStepper()->plusButton());
    shell_test::click(page->saveAndNextButton());
    settle();

    ASSERT_EQ(top(), page); // the page stays, as a new-unit form
    QList<Unit> units = unitsOfBuilding(*store, QStringLiteral("b1"));
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units[0].name, QStringLiteral("علی رضایی"));
    EXPECT_EQ(units[0].phone, QStringLiteral("09121234567"));
    EXPECT_EQ(units[0].unitNumber, QStringLiteral("1،3،5"));
    EXPECT_DOUBLE_EQ(units[0].area, 85.5);
    EXPECT_EQ(units[0].residents, 2);
    EXPECT_EQ(snack(), QStringLiteral("واحد «واحد ۱،۳،۵ — علی رضایی» ثبت شد؛ واحد بعدی را وارد کنید."));
    // The next unit: resident fields cleared, number proposed, floor and area kept.
    EXPECT_EQ(page->nameField()->text(), QString());
    EXPECT_EQ(page->mobileField()->text(), QString());
    // One past the 5 that was just saved. The field is left alone for the second unit, so the
    // proposal itself is what gets stored, in ASCII digits, as 6.
    EXPECT_EQ(page->field(QStringLiteral("numbersField"))->text(), QStringLiteral("۶"));
    EXPECT_EQ(page->field(QStringLiteral("floorField"))->text(), QStringLiteral("۲"));
    EXPECT_EQ(page->residentsStepper()->value(), 1);
    // One resident is the lowest value the stepper allows, so after the reset its minus button has
    // to be disabled again.
    EXPECT_FALSE(page->residentsStepper()->minusButton()->isEnabled());

    type(page, "nameField", QStringLiteral("مریم احمدی"));
    type(page, "mobileField", QStringLiteral("09351112233"));
    shell_test::click(page->saveButton());
    settle();
    EXPECT_NE(top(), page); // the main button closes the page
    units = unitsOfBuilding(*store, QStringLiteral("b1"));
    ASSERT_EQ(units.size(), 2);
    EXPECT_EQ(units[1].unitNumber, QStringLiteral("6"));
    EXPECT_NE(units[0].id, units[1].id);
}

// Units typed one after the other with «ثبت و واحد بعدی», clicked as the window gets the
// clicks: its snackbar never stands over that button or «ثبت واحد», also as the page
// scrolls, so the next click saves the next unit; a click on the snackbar's words
// reaches nothing and leaves what was typed as it was.
TEST_F(UnitEditorTest, SaveAndNextSnackbarStandsClearOfTheFormSoTheNextClickSavesTheNextUnit)
{
    addBuilding(QStringLiteral("b1"));
    for (const QSize size : {QSize(360, 640), QSize(1100, 720), QSize(1100, 560)}) {
        // Packs both sides into one number for the failure message: 360 × 640 reads as 3600640.
        SCOPED_TRACE(size.width() * 10000 + size.height());
        window->resize(size);
        settle();
        // All sizes share one store, so the units of earlier rounds are still there: this is 0,
        // then 2, then 4, and the checks count from it.
        const qsizetype before = unitsOfBuilding(*store, QStringLiteral("b1")).size();
        UnitEditorPage *page = openEditor();
        ASSERT_NE(page, nullptr);
        QWidget *host = window->contentHost();
        // The click goes to the window at a position and not to the widget, so whatever lies on
        // top there receives it. A snackbar over the button would take the click and the unit
        // count would not rise.
        const auto clickInWindow = [this](QWidget *widget) {
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                              widget->mapTo(window.get(), widget->rect().center()));
            settle();
        };
        // Compares rectangles in the content host's coordinates. Each button is first cut to the
        // part visible in the scroll area's viewport, so a button scrolled out of view gives an
        // empty rectangle and counts as clear. No snackbar at all counts as clear too.
        const auto snackClear = [&] {
            QWidget *snack = window->messenger().currentWidget();
            if (!snack)
                return true;
            const QRect at(snack->mapTo(host, QPoint(0, 0)), snack->size());
            for (QPushButton *button : {page->saveButton(), page->saveAndNextButton()}) {
                const QRect rect(button->mapTo(host, QPoint(0, 0)), button->size());
                const QRect shown = rect & QRect(page->scrollArea()->viewport()->mapTo(host, QPoint(0, 0)),
                                                 page->scrollArea()->viewport()->size());
                if (shown.intersects(at))
                    return false;
            }
            return true;
        };
        // The second round clicks while the snackbar of the first save can still be up, which is
        // the situation that the test is about.
        for (int n = 1; n <= 2; ++n) {
            type(page, "nameField", QStringLiteral("ساکن %1").arg(n));
            type(page, "mobileField", QStringLiteral("0912000000%1").arg(n));
            // A click in the window can hit only what is in view, so the button has to be scrolled
            // into sight first.
            page->scrollArea()->ensureWidgetVisible(page->saveAndNextButton());
            settle();
            clickInWindow(page->saveAndNextButton());
            ASSERT_EQ(unitsOfBuilding(*store, QStringLiteral("b1")).size(), before + n) << "unit " << n;
            ASSERT_TRUE(snack().endsWith(QStringLiteral("» ثبت شد؛ واحد بعدی را وارد کنید.")));
            EXPECT_TRUE(snackClear());
        }
        // The page scrolled under it: the snackbar follows.
        page->scrollArea()->verticalScrollBar()->setValue(0);
        settle();
        page->scrollArea()->ensureWidgetVisible(page->saveAndNextButton());
        settle();
        EXPECT_TRUE(snackClear());

        // A click on its words: nothing saved, nothing cleared, the snackbar still there.
        type(page, "nameField", QStringLiteral("ساکن ۳"));
        type(page, "mobileField", QStringLiteral("09120000003"));
        // Comparing ids shows that it is still the same snackbar, and not a new one that a stray
        // save put in its place.
        const int shown = window->messenger().currentId();
        clickInWindow(window->messenger().currentWidget()->findChild<QWidget *>(QStringLiteral("snackText")));
        EXPECT_EQ(unitsOfBuilding(*store, QStringLiteral("b1")).size(), before + 2);
        EXPECT_EQ(page->nameField()->text(), QStringLiteral("ساکن ۳"));
        // Shown in Persian digits, as typed.
        EXPECT_EQ(page->mobileField()->text(), QStringLiteral("۰۹۱۲۰۰۰۰۰۰۳"));
        EXPECT_EQ(window->messenger().currentId(), shown);
        // The next size opens an editor of its own, so this page, with its unsaved text, and its
        // snackbar are removed first.
        window->messenger().hideCurrent();
        window->navigator().remove(page);
        settle();
    }
}

// The number fields show Persian digits as they are typed, whatever kind of digit the
// keyboard gives; the floor keeps only digits, so a letter typed there never reaches
// the field and what shows is what is saved.
TEST_F(UnitEditorTest, NumberFieldsShowPersianDigitsAsTheyAreTyped)
{
    addBuilding(QStringLiteral("b1"));
    UnitEditorPage *page = openEditor();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->ownerSwitch()->isChecked());
    // The switch starts on, meaning that the owner lives there. Turning it off brings up the
    // owner's fields, which the second case types into.
    shell_test::click(page->ownerSwitch()); // the owner's fields show
    struct Case {
        const char *field;
        QString keys; // typed key by key, as a keyboard does
        QString shown;
    };
    const Case cases[] = {
        {"mobileField", QStringLiteral("0912 345-67٨9"), QStringLiteral("۰۹۱۲ ۳۴۵-۶۷۸۹")},
        {"ownerMobileField", QStringLiteral("+98 ۹۳5 ۱۲3 4567"), QStringLiteral("+۹۸ ۹۳۵ ۱۲۳ ۴۵۶۷")},
        {"numbersField", QStringLiteral("1, 3 و 5"), QStringLiteral("۱, ۳ و ۵")},
        {"floorField", QStringLiteral("سوم-الف ۳a2٤"), QStringLiteral("۳۲۴")},
        {"areaField", QStringLiteral("85.5"), QStringLiteral("۸۵.۵")},
    };
    for (const Case &c : cases) {
        QLineEdit *edit = page->field(QString::fromLatin1(c.field))->lineEdit();
        edit->setFocus();
        for (const QChar ch : c.keys) {
            // The character travels as the event's text with an unknown key code, so the result
            // does not depend on a keyboard layout.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
        EXPECT_EQ(edit->text(), c.shown) << c.field;
        // Replacing the text while typing could leave the cursor in the wrong place, and the next
        // key would land there. In the floor field twelve keys leave three digits, and the cursor
        // must stand after the third.
        EXPECT_EQ(edit->cursorPosition(), c.shown.size()) << c.field;
    }
    // A paste into the floor keeps its digits.
    QLineEdit *floor = page->field(QStringLiteral("floorField"))->lineEdit();
    floor->clear();
    // insert puts the text in as one piece at the cursor, as a paste does, so the filter has to
    // work on a whole string as well. This 12 replaces the 324 typed before and is what gets
    // saved.
    floor->insert(QStringLiteral("طبقه 12"));
    EXPECT_EQ(floor->text(), QStringLiteral("۱۲"));

    type(page, "nameField", QStringLiteral("علی"));
    shell_test::click(page->saveButton());
    settle();
    const QList<Unit> units = unitsOfBuilding(*store, QStringLiteral("b1"));
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units[0].phone, QStringLiteral("09123456789"));
    // The plus sign and the spaces are dropped for storage but the country code stays; it is not
    // rewritten to a leading zero.
    EXPECT_EQ(units[0].ownerPhone, QStringLiteral("989351234567"));
    EXPECT_EQ(units[0].unitNumber, QStringLiteral("1،3،5"));
    EXPECT_EQ(units[0].floor, QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(units[0].area, 85.5);
}

TEST_F(UnitEditorTest, RenamingTheResidentAsksAboutTheHistory)
{
    addBuilding(QStringLiteral("b1"));
    Unit u = addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    u.phone = QStringLiteral("09121112233");
    u = saveUnit(u);
    const QString storedName = u.name;

    // The case that keeps the history comes last: the other two expect an empty history, and the
    // row it adds would stay for any round after it.
    struct Case {
        const char *button; // none: the dialog closed by a tap outside
        bool historyRow;
    } cases[] = {{"renameOnlyButton", false}, {nullptr, false}, {"keepHistoryButton", true}};
    int rename = 0;
    for (const Case &c : cases) {
        // A copy of the record, because the save changes the stored one and the old name and phone
        // are still needed for the checks.
        const Unit before = *store->unit(QStringLiteral("u1"));
        UnitEditorPage *page = openEditor(before);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title(), QStringLiteral("ویرایش واحد"));
        EXPECT_EQ(page->saveAndNextButton(), nullptr);
        const QString typed = QStringLiteral("ساکن تازه %1").arg(++rename);
        // The leading space must be gone both from the name quoted in the dialog and from the one
        // saved, so the checks below use the text without it.
        type(page, "nameField", QStringLiteral(" ") + typed);
        shell_test::click(page->saveButton());
        Overlay *question = Overlay::top();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->content()->objectName(), QStringLiteral("residentChangeDialog"));
        bool quoted = false;
        for (TextLabel *label : question->findChildren<TextLabel *>())
            quoted |=
                label->plainText() == QStringLiteral("نام ساکن از «%1» به «%2» تغییر کرده. ساکن قبلی در "
                                                     "«تاریخچه ساکنین» این واحد ثبت شود؟")
                                          .arg(before.name, typed);
        EXPECT_TRUE(quoted);
        EXPECT_FALSE(page->saveButton()->isEnabled()); // no second save while it asks
        if (c.button)
            shell_test::click(shell_test::overlayButton(c.button));
        else
            shell_test::tapOutside(question);
        settle();
        EXPECT_EQ(store->unit(QStringLiteral("u1"))->name, typed);
        const QList<UnitHistoryEntry> history = store->historyOfUnit(QStringLiteral("u1"));
        if (c.historyRow) {
            ASSERT_EQ(history.size(), 1);
            EXPECT_EQ(history[0].name, before.name);
            EXPECT_EQ(history[0].phone, before.phone);
            // The former resident's entry starts at the unit's creation date, and carries the old
            // name and phone.
            EXPECT_EQ(history[0].fromDate, u.createdAt);
        } else {
            EXPECT_TRUE(history.isEmpty());
        }
    }
    EXPECT_NE(storedName, store->unit(QStringLiteral("u1"))->name);

    // Only spaces around the name, or another mobile: nothing is asked.
    UnitEditorPage *page = openEditor(*store->unit(QStringLiteral("u1")));
    // The names are compared without surrounding spaces, so this counts as unchanged and the save
    // goes straight through with the new mobile.
    type(page, "nameField", store->unit(QStringLiteral("u1"))->name + QStringLiteral("  "));
    type(page, "mobileField", QStringLiteral("09129998877"));
    shell_test::click(page->saveButton());
    settle();
    EXPECT_EQ(Overlay::top(), nullptr);
    EXPECT_EQ(store->unit(QStringLiteral("u1"))->phone, QStringLiteral("09129998877"));
}

TEST_F(UnitEditorTest, AFailedSaveKeepsTheEditorAndWhatWasTyped)
{
    addBuilding(QStringLiteral("b1"));
    UnitEditorPage *page = openEditor();
    type(page, "nameField", QStringLiteral("علی"));
    type(page, "mobileField", QStringLiteral("09121234567"));
    // Set after the page is open and filled in, so that the save is the step that fails.
    failWritesTo(QStringLiteral("units"));
    shell_test::click(page->saveButton());
    settle();
    EXPECT_EQ(top(), page);
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("علی"));
    // The button is disabled during a save, so it has to come back for the user to try again with
    // the text still in place.
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(snack().startsWith(QStringLiteral("خطا: "))) << snack().toStdString();
    EXPECT_TRUE(unitsOfBuilding(*store, QStringLiteral("b1")).isEmpty());
    // The unit must be absent from the store in use and also from the one that reloaded() gives.
    EXPECT_TRUE(unitsOfBuilding(*reloaded(), QStringLiteral("b1")).isEmpty());
    dropFailure();
}

TEST_F(UnitEditorTest, DeleteClosesAtOnceAndUndoKeepsTheUnit)
{
    addBuilding(QStringLiteral("b1"));
    const Unit u = addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    UnitEditorPage *page = openEditor(u);
    auto *remove = page->findChild<QToolButton *>(QStringLiteral("deleteAction"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("حذف واحد"));
    shell_test::click(remove);
    settle();
    EXPECT_NE(top(), page);
    EXPECT_EQ(store->unit(QStringLiteral("u1")), nullptr); // hidden while the snackbar shows
    // Points to the messenger's own record of the current snackbar, so it is read before the
    // action is triggered and not after.
    const SnackSpec *s = window->messenger().current();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->message, QStringLiteral("واحد «%1» حذف شد.").arg(u.name));
    EXPECT_EQ(s->actionLabel, QStringLiteral("بازگردانی"));
    window->messenger().triggerAction();
    settle();
    EXPECT_NE(store->unit(QStringLiteral("u1")), nullptr);
    EXPECT_NE(reloaded()->unit(QStringLiteral("u1")), nullptr);
}

// ---- the units tab ----

class UnitsTabTest : public ScreenTest {};

TEST_F(UnitsTabTest, SearchesInEitherDigitsAndOpensTheUnitPage)
{
    fillSample();
    auto *tab = new UnitsTab(*store, QStringLiteral("b1"));
    window->navigator().push(tab);
    settle();
    // Checks the model's consistency on each change that the searches below cause. In this mode it
    // logs a warning instead of failing the test.
    QAbstractItemModelTester tester(tab->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(tab->showing(), QStringLiteral("list"));
    EXPECT_EQ(tab->model()->rowCount(), 4);
    EXPECT_EQ(tab->searchField()->placeholderText(), QStringLiteral("جستجوی نام، شماره واحد یا موبایل…"));

    // The query without a match stands last on purpose: the check after the loop expects the tab
    // to show its "none" state at that moment.
    const struct {
        QString query;
        int rows;
    } cases[] = {
        {QStringLiteral("۰۹۳۵"), 1}, // Persian digits find a mobile stored in ASCII
        {QStringLiteral("0912"), 2}, // ASCII digits too
        {QStringLiteral("۴"), 2},    // unit number 4, and a mobile with a 4
        {QStringLiteral("زهرا"), 1}, // the resident's name
        {QStringLiteral("   "), 4},  // spaces alone: every unit
        {QStringLiteral("هیچ"), 0},
    };
    for (const auto &c : cases) {
        tab->searchField()->setText(c.query);
        EXPECT_EQ(tab->model()->rowCount(), c.rows) << c.query.toStdString();
        // The clear action follows the trimmed text, so spaces alone neither filter the list nor
        // bring it up.
        EXPECT_EQ(tab->clearAction()->isVisible(), !c.query.trimmed().isEmpty()) << c.query.toStdString();
    }
    EXPECT_EQ(tab->showing(), QStringLiteral("none"));
    tab->clearAction()->trigger();
    EXPECT_EQ(tab->searchField()->text(), QString());
    EXPECT_EQ(tab->model()->rowCount(), 4);

    // A unit hidden behind an undo snackbar leaves the list, and comes back.
    store->markPendingDelete(QStringLiteral("u2"));
    // The mark is set on the store directly, so the tab is told to read it again at once.
    tab->refreshNow();
    EXPECT_EQ(tab->model()->rowCount(), 3);
    store->clearPendingDelete(QStringLiteral("u2"));
    tab->refreshNow();
    EXPECT_EQ(tab->model()->rowCount(), 4);

    tab->openUnit(QStringLiteral("u3"));
    settle();
    ASSERT_NE(topAs<UnitPage>(), nullptr);
}

// The search field stands on the cards' column: its sides are the cards' sides, with
// a list short or long enough to scroll, in a narrow and a wide window.
TEST_F(UnitsTabTest, SearchFieldStandsOnTheCardsColumn)
{
    addBuilding(QStringLiteral("b1"));
    // Thirty cards make a long list; the query "2" then cuts it to the units whose details hold
    // that digit. A scroll bar that took width from the viewport would move one side of the cards
    // and show up in the comparison.
    for (int i = 1; i <= 30; ++i)
        addUnit(QStringLiteral("u%1").arg(i), QString::number(i));
    for (const int width : {360, 1100}) {
        window->resize(width, 760);
        auto *tab = new UnitsTab(*store, QStringLiteral("b1"));
        window->navigator().push(tab);
        settle();
        for (const QString &query : {QString(), QStringLiteral("2")}) {
            tab->searchField()->setText(query);
            settle();
            const QLineEdit *field = tab->searchField();
            const QRect fieldRect(field->mapTo(window.get(), QPoint(0, 0)), field->size());
            RecordListView *list = tab->list();
            // visualRect is relative to the list's viewport, so the corner is mapped to the window
            // to share coordinates with the search field.
            const QRect row = list->visualRect(tab->model()->index(0, 0));
            const QRect card(list->viewport()->mapTo(window.get(), row.topLeft()), row.size());
            EXPECT_EQ(fieldRect.left(), card.left()) << width << " " << query.toStdString();
            EXPECT_EQ(fieldRect.right(), card.right()) << width << " " << query.toStdString();
        }
        // Each width builds its own tab, so the old one leaves the navigator before the window is
        // resized.
        window->navigator().pop();
        settle();
    }
}

// The SMS button of a unit that owes shows its tooltip, Tab reaches it from the row
// and Enter sends the statement; with no SMS application the failure offers the
// statement's text to copy.
TEST_F(UnitsTabTest, SmsButtonHasItsTipAnswersTheKeyboardAndOffersTheText)
{
    fillSample();
    auto *tab = new UnitsTab(*store, QStringLiteral("b1"));
    window->navigator().push(tab);
    settle();
    RecordListView *list = tab->list();
    // Takes the first row whose balance is not zero. The loop stops as soon as an index is found,
    // and the check after it fails the test if no unit owes anything.
    QModelIndex owing;
    for (int r = 0; r < tab->model()->rowCount() && !owing.isValid(); ++r)
        if (tab->balanceOf(tab->model()->at(r)) != 0)
            owing = tab->model()->index(r);
    ASSERT_TRUE(owing.isValid());
    const QList<RowButton> buttons = list->rowButtons(owing);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0].name, QStringLiteral("sms"));
    EXPECT_EQ(buttons[0].toolTip, QStringLiteral("پیامک صورت‌وضعیت مالی"));
    const QPoint at = buttons[0].rect.center();
    // The row's button is known by a rectangle and has no widget to ask for a tooltip, so the
    // event goes to the viewport with the button's centre in both local and global coordinates.
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("پیامک صورت‌وضعیت مالی"));
    QToolTip::hideText();
    // A unit that owes nothing has no button.
    for (int r = 0; r < tab->model()->rowCount(); ++r)
        if (tab->balanceOf(tab->model()->at(r)) == 0)
            EXPECT_TRUE(list->rowButtons(tab->model()->index(r)).isEmpty());

    platform::RecordingUrlLauncher launcher;
    // Declared after the launcher and so destroyed before it, which keeps the recording launcher
    // alive for as long as it is in use.
    platform::ScopedUrlLauncher scoped(launcher);
    // Copied now, since the text in the clipboard is compared with this same unit's statement at
    // the end.
    const Unit unit = tab->model()->at(owing.row());
    list->setFocus();
    list->setCurrentIndex(owing);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->focusedRowButton(), QStringLiteral("sms"));
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].scheme(), QStringLiteral("sms"));
    EXPECT_EQ(top(), tab) << "the button's press opens no unit page";

    // From here on opening fails. The snackbars are cleared first, so the one read next can come
    // only from this second attempt.
    launcher.result = false;
    window->messenger().closeAll();
    // Focus is still on the row's button after the first press, so Space works on it without
    // another Tab, just as Enter did.
    QTest::keyClick(list, Qt::Key_Space);
    const SnackSpec *failed = window->messenger().current();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, QStringLiteral("امکان باز کردن اپ پیامک نیست."));
    EXPECT_EQ(failed->actionLabel, QStringLiteral("کپی متن"));
    window->messenger().triggerAction();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), statementSmsText(*store, unit));
    EXPECT_EQ(snack(), QStringLiteral("متن کپی شد."));
}

} // namespace
