/*
 * Drives a building's page, its units tab and its editor sheet through clicks, keys and store
 * changes, and checks what the user then sees and what the store holds. The tests work on the
 * fixture's store, window and clock. Pages are found on top of the window's navigator, sheets and
 * questions on top of the overlays, so a lookup depends on what was opened or closed just before.
 * Two row tests paint the units list into a recorder and read back the drawn texts, while two
 * plain tests check the row delegate's width arithmetic with fixed numbers.
 */
#include "buildings/building_editor.h"
#include "buildings/building_page.h"
#include "buildings/screen_fixture.h"
#include "buildings/unit_editor_page.h"
#include "buildings/unit_page.h"
#include "buildings/unit_search.h"
#include "buildings/units_tab.h"
#include "core/format.h"
#include "kit/floating_button.h"
#include "kit/form_sheet.h"
#include "support/text_recorder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QTextItem>
#include <gtest/gtest.h>

using namespace screens_test;

namespace {

class BuildingPageTest : public ScreenTest {
protected:
    BuildingPage *openPage(const QString &id = QStringLiteral("b1"))
    {
        openBuildingPage(*store, id);
        settle();
        return topAs<BuildingPage>();
    }
    // The first building's page open on its units tab, laid out at the window's size.
    UnitsTab *openUnitsTab()
    {
        BuildingPage *page = openPage();
        if (!page)
            return nullptr;
        page->setCurrentTab(1);
        settle();
        // qobject_cast gives null if the tab's widget is not a UnitsTab, so one null check in the
        // caller covers this and a page that did not open.
        return qobject_cast<UnitsTab *>(page->tabWidget(1));
    }
    FormField *editorField(const char *name) const
    {
        // Looks only in the topmost overlay, by object name: while the delete question lies over
        // the editor sheet, the search is in the question. Null means no overlay or no such child.
        Overlay *o = Overlay::top();
        return o ? o->findChild<FormField *>(QString::fromLatin1(name)) : nullptr;
    }
    QPushButton *editorButton(const char *name) const
    {
        Overlay *o = Overlay::top();
        return o ? o->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }
};

TEST_F(BuildingPageTest, TabsAndTheirNewRecordAction)
{
    fillSample();
    BuildingPage *page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("برج آفتاب"));
    QStringList labels;
    for (int i = 0; i < page->tabBar()->count(); ++i)
        labels << page->tabBar()->label(i);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("فاکتورها"), QStringLiteral("واحدها"),
                                   QStringLiteral("قبض\u200Cها"), QStringLiteral("گزارش")}));
    EXPECT_EQ(page->currentTab(), 0);

    struct Case {
        int tab;
        bool button;
        QString label;
    } cases[] = {
        {1, true, QStringLiteral("واحد جدید")},
        {2, true, QStringLiteral("شناسه جدید")},
        {3, false, QString()},
    };
    for (const Case &c : cases) {
        page->setCurrentTab(c.tab);
        EXPECT_EQ(page->newButton()->isVisibleTo(page), c.button) << c.tab;
        if (c.button) {
            EXPECT_EQ(page->newButton()->label(), c.label);
            EXPECT_EQ(page->newButton()->toolTip(), QStringLiteral("Ctrl+N"));
        }
        EXPECT_NE(page->tabWidget(c.tab), nullptr);
    }
    // Ctrl+N on the report tab does nothing; on the units tab it opens a new unit.
    page->setFocus();
    // The loop ended on tab 3, the report, so this key press meets a page whose new-record button
    // is hidden; the page itself must still be on top.
    QTest::keyClick(page, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(top(), page);
    page->setCurrentTab(1);
    QTest::keyClick(page, Qt::Key_N, Qt::ControlModifier);
    auto *editor = topAs<UnitEditorPage>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isNewUnit());
    window->navigator().pop();
    // The bill identifiers tab opens its editor.
    page->setCurrentTab(2);
    shell_test::click(page->newButton());
    EXPECT_NE(Overlay::top(), nullptr);
    Overlay::closeTop();
    settle();

    // A new page starts on the first tab again.
    window->navigator().popToRoot();
    // Tab 2 was the last one chosen, so a 0 here shows that the choice is not carried over to a
    // new page.
    EXPECT_EQ(openPage()->currentTab(), 0);
}

TEST_F(BuildingPageTest, FollowsItsBuildingAndClosesWhenItGoes)
{
    addBuilding(QStringLiteral("b1"));
    BuildingPage *page = openPage();
    Building b = *store->building(QStringLiteral("b1"));
    b.name = QStringLiteral("نام تازه");
    store->saveBuilding(b, false);
    settle();
    EXPECT_EQ(page->title(), QStringLiteral("نام تازه"));

    // Deleting from the editor opened here closes the sheet, then the page.
    showBuildingEditor(page, *store, b);
    shell_test::click(editorButton("deleteButton"));
    shell_test::click(shell_test::overlayButton("confirmButton"));
    settle();
    EXPECT_EQ(store->building(QStringLiteral("b1")), nullptr);
    EXPECT_EQ(Overlay::top(), nullptr);
    // Depth 1 is the root page alone: the building page has left the navigator.
    EXPECT_EQ(window->navigator().depth(), 1);
}

// The units tab keeps what was searched while its building page stands: across the
// other tabs, a unit's page opened over it, and a store change.
TEST_F(BuildingPageTest, AUnitRowShowsItsNameWholeAndItsRoleTagsGiveWay)
{
    // At a phone's width and the largest text the name is what a row is read by: the
    // tags beside it ("مالک", "مدیر") go before the name would be shortened.
    fillSample();
    Unit unit = unitsOfBuilding(*store, QStringLiteral("b1")).first();
    unit.name = QStringLiteral("علی رضایی");
    unit.isOwner = true;
    unit.isManager = true;
    store->saveUnit(unit, false);
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        applyThemeToApplication(buildTheme(false, false, scale));
        for (const int width : {360, 1000}) {
            SCOPED_TRACE(width);
            window->resize(width, 800);
            UnitsTab *units = openUnitsTab();
            ASSERT_NE(units, nullptr);
            QWidget *viewport = units->list()->viewport();
            // The recorder stands in for a screen: render() paints the viewport into it and it
            // keeps the drawn strings. A shortened name would be a different string, so contains()
            // on the list demands the name whole.
            test_support::TextRecorder recorder(viewport->size());
            viewport->render(&recorder);
            EXPECT_TRUE(recorder.texts().contains(unit.name)) << recorder.texts().join(u'|').toStdString();
            // The manager tag is demanded only at 1000; at 360 it may be missing and only the name
            // counts.
            if (width >= 1000)
                EXPECT_TRUE(recorder.texts().contains(QStringLiteral("مدیر")));
            window->navigator().popToRoot();
            settle();
        }
    }
}

// A unit row shows what a manager reads it for whole at every width and text size:
// the mobile number (dialled from it) never shortened, the other figures giving way
// before it; the balance never shrunk by the painter nor cut, standing under the
// avatar, across the card, when it is wider than its room beside it.
TEST_F(BuildingPageTest, AUnitRowShowsItsMobileAndItsBalanceWhole)
{
    fillSample();
    addInvoice(QStringLiteral("big"), now - 3 * testing_support::kDay,
               {makeItem(QStringLiteral("a"), QStringLiteral("big"), 9876543210000, {"u4"})});
    const QList<Unit> units = unitsOfBuilding(*store, QStringLiteral("b1"));
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        applyThemeToApplication(buildTheme(false, false, scale));
        for (const int width : {360, 480, 1000}) {
            SCOPED_TRACE(width);
            // Tall enough to have every row on screen at once; a row outside the viewport would
            // not be painted, and its texts would be missing for the wrong reason.
            window->resize(width, 1400);
            UnitsTab *tab = openUnitsTab();
            ASSERT_NE(tab, nullptr);
            QWidget *viewport = tab->list()->viewport();
            test_support::TextRecorder recorder(viewport->size());
            viewport->render(&recorder);
            // The bar keeps the pieces apart, so a match cannot run from one drawn text into the
            // next. Below, a balance word must be a piece of its own or follow a space, so the
            // tail of a longer number does not count.
            const QString drawn = recorder.texts().join(u'|');
            for (const Unit &unit : units) {
                SCOPED_TRACE(unit.id.toStdString());
                // The unit's position in unitsOfBuilding() serves as its model row, so both have
                // to be in the same order. QRect::bottom() is the last pixel line inside the row,
                // hence the strict comparison.
                ASSERT_TRUE(tab->list()->visualRect(tab->model()->index(units.indexOf(unit))).bottom() <
                            viewport->height());
                EXPECT_TRUE(drawn.contains(toPersianDigits(unit.phone))) << drawn.toStdString();
                // The amount and its word are drawn apart, each in its direction.
                for (const QString &word :
                     balanceBadge(tab->balanceOf(unit)).text.split(u' ', Qt::SkipEmptyParts))
                    EXPECT_TRUE(recorder.texts().contains(word) || drawn.contains(u' ' + word))
                        << word.toStdString() << " in " << drawn.toStdString();
            }
            EXPECT_TRUE(recorder.shrunk().isEmpty()) << recorder.shrunk().join(u'|').toStdString();
            window->navigator().popToRoot();
            settle();
        }
    }
    // The loop ends at scale 1.3, so the application's theme is put back to normal size.
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

TEST(UnitRowFigures, GiveWayBeforeTheMobileNumber)
{
    // Four parts of 50, 40, 60 and 100 (the number), separators of 10; the area (2)
    // goes first, then the unit count (0), then the residents (1).
    struct Case {
        const char *name;
        double room;
        QList<qsizetype> shown;
    };
    // All four take 50+40+60+100 plus three separators of 10, which is 280, so a room of 279
    // already costs the area. The rest needs 210; at 150 the count goes too, and 40+10+100 fits
    // exactly. At 149 only the number is left, and it stays even in a room of 60.
    const Case cases[] = {
        {"all fit", 280, {0, 1, 2, 3}},
        {"the area goes", 279, {0, 1, 3}},
        {"the count goes next", 150, {1, 3}},
        {"the number alone", 149, {3}},
        {"the number whole in less room than it takes", 60, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the order of giving way, by index. Index 3 is not in it, so the
        // number cannot be dropped. The result keeps the parts in their own order.
        EXPECT_EQ(UnitRowDelegate::figuresThatFit({50, 40, 60, 100}, 10, c.room, {2, 0, 1}), c.shown);
    }
}

TEST(UnitRowTags, GiveWayToTheNameFromTheLast)
{
    struct Case {
        const char *name;
        double nameWidth, room;
        int shown;
    };
    // With two tags of 60, 80+60+60 is 200 and just fits, while 80+60 is 140 and fits in 150 but
    // not in 120. No gap is added, so any spacing has to be part of the widths passed in.
    const Case cases[] = {
        {"both fit", 80, 200, 2},
        {"the last goes", 80, 150, 1},
        {"both go", 80, 120, 0},
        {"a name wider than the room stands alone", 300, 200, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnitRowDelegate::roleTagsBesideName(c.nameWidth, {60, 60}, c.room), c.shown);
    }
}

TEST_F(BuildingPageTest, UnitsSearchStaysWhileThePageStands)
{
    fillSample();
    BuildingPage *page = openPage();
    ASSERT_NE(page, nullptr);
    page->setCurrentTab(1);
    settle();
    auto *units = qobject_cast<UnitsTab *>(page->tabWidget(1));
    ASSERT_NE(units, nullptr);
    units->searchField()->setText(QStringLiteral("۰۹۱۲"));
    const int found = units->model()->rowCount();
    ASSERT_GT(found, 0);
    // The search has to leave some units out, or a lost filter would give the same row count as a
    // kept one.
    ASSERT_LT(found, int(unitsOfBuilding(*store, QStringLiteral("b1")).size()));
    auto stillFiltered = [&](const char *after) {
        EXPECT_EQ(units->searchField()->text(), QStringLiteral("۰۹۱۲")) << after;
        EXPECT_EQ(units->model()->rowCount(), found) << after;
        EXPECT_TRUE(units->clearAction()->isVisible()) << after;
    };
    for (int other : {0, 2, 3}) {
        page->setCurrentTab(other);
        settle();
        page->setCurrentTab(1);
        settle();
        stillFiltered("another tab");
    }
    units->openUnit(units->model()->at(0).id);
    settle();
    ASSERT_NE(topAs<UnitPage>(), nullptr);
    window->navigator().pop();
    settle();
    // The same pointer as before: the page stayed alive under the unit page instead of being built
    // anew.
    ASSERT_EQ(topAs<BuildingPage>(), page);
    stillFiltered("a unit page");
    // Only the note changes, so the unit still matches the search and the row count must hold
    // after the save.
    Unit changed = units->model()->at(0);
    changed.note = QStringLiteral("یادداشت");
    store->saveUnit(changed, false);
    settle();
    stillFiltered("a store change");
}

TEST_F(BuildingPageTest, MenuEntries)
{
    fillSample();
    BuildingPage *page = openPage();
    EXPECT_EQ(page->menuValues(), (QStringList{"charge", "fund", "csv"}));
    page->handleMenu(QStringLiteral("charge"));
    ASSERT_NE(Overlay::top(), nullptr);
    EXPECT_EQ(Overlay::top()->content()->objectName(), QStringLiteral("monthlyChargeDialog"));
    Overlay::closeTop();
    settle();
    page->handleMenu(QStringLiteral("unknown")); // any other value does nothing
    EXPECT_EQ(Overlay::top(), nullptr);
}

TEST_F(BuildingPageTest, NewInvoiceFromOutsideGuidesToTheUnitsFirst)
{
    addBuilding(QStringLiteral("b1"));
    addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    store->markPendingDelete(QStringLiteral("u1")); // its only unit is waiting behind an undo
    // A unit marked for deletion counts as gone here, so the building is treated as having none:
    // the user gets the hint and the building's page.
    openNewInvoice(window.get(), *store, QStringLiteral("b1"));
    EXPECT_EQ(snack(), QStringLiteral("ابتدا واحدهای این آپارتمان را ثبت کنید."));
    ASSERT_NE(topAs<BuildingPage>(), nullptr);
    EXPECT_EQ(topAs<BuildingPage>()->currentTab(), 0);
}

TEST_F(BuildingPageTest, EditorSavesANewBuildingTrimmedWithItsCharge)
{
    showBuildingEditor(window.get(), *store);
    ASSERT_NE(editorField("nameField"), nullptr);
    EXPECT_EQ(editorButton("mainButton")->text(), QStringLiteral("ایجاد آپارتمان"));
    EXPECT_EQ(editorButton("deleteButton"), nullptr);
    // A name of spaces alone is refused and nothing is saved.
    editorField("nameField")->setText(QStringLiteral("   "));
    shell_test::click(editorButton("mainButton"));
    EXPECT_EQ(editorField("nameField")->error(), QStringLiteral("نام الزامی است"));
    EXPECT_TRUE(store->allBuildings().isEmpty());

    // Added while the sheet is open, so that the new building has another one to come before.
    addBuilding(QStringLiteral("old"));
    editorField("nameField")->setText(QStringLiteral("  برج آسمان "));
    editorField("addressField")->setText(QStringLiteral(" آدرس "));
    // Typed into the inner line edit rather than set on the field, so the check after it covers
    // the grouping of typed digits.
    typeText(editorField("chargeField")->lineEdit(), QStringLiteral("۱۲۰۰۰۰۰"));
    EXPECT_EQ(editorField("chargeField")->text(), QStringLiteral("۱،۲۰۰،۰۰۰"));
    shell_test::click(editorButton("mainButton"));
    settle();
    EXPECT_EQ(Overlay::top(), nullptr);
    const QList<Building> buildings = store->allBuildings();
    ASSERT_EQ(buildings.size(), 2);
    EXPECT_EQ(buildings[0].name, QStringLiteral("برج آسمان")); // a new building comes first
    EXPECT_EQ(buildings[0].address, QStringLiteral("آدرس"));
    EXPECT_EQ(buildings[0].monthlyCharge, 1'200'000);
    EXPECT_EQ(buildings[0].createdAt, now);
}

TEST_F(BuildingPageTest, EditorEditsAndAFailedSaveKeepsWhatWasTyped)
{
    Building b = addBuilding(QStringLiteral("b1"));
    showBuildingEditor(window.get(), *store, b);
    EXPECT_EQ(editorField("nameField")->text(), b.name);
    EXPECT_EQ(editorField("chargeField")->text(), QString()); // a charge of 0 shows empty
    EXPECT_EQ(editorButton("mainButton")->text(), QStringLiteral("ذخیره"));

    failWritesTo(QStringLiteral("buildings"));
    editorField("nameField")->setText(QStringLiteral("نو"));
    shell_test::click(editorButton("mainButton"));
    settle();
    ASSERT_NE(Overlay::top(), nullptr);                                // still open …
    EXPECT_EQ(editorField("nameField")->text(), QStringLiteral("نو")); // … with what was typed
    // The button has to work again after the failure, since the second click below retries the
    // save from the same sheet.
    EXPECT_TRUE(editorButton("mainButton")->isEnabled());
    EXPECT_EQ(reloaded()->building(QStringLiteral("b1"))->name, b.name);
    EXPECT_TRUE(snack().startsWith(QStringLiteral("خطا: "))) << snack().toStdString();
    dropFailure();

    // Moves the clock on before the retry, so a createdAt stamped at this save instead of kept
    // would show.
    now += 5000;
    shell_test::click(editorButton("mainButton"));
    settle();
    EXPECT_EQ(Overlay::top(), nullptr);
    const Building *saved = store->building(QStringLiteral("b1"));
    EXPECT_EQ(saved->name, QStringLiteral("نو"));
    EXPECT_EQ(saved->createdAt, b.createdAt);
    EXPECT_EQ(saved->monthlyCharge, 0);
}

TEST_F(BuildingPageTest, DeleteAsksWithTheStoredNameAndCancelKeepsAll)
{
    fillSample();
    showBuildingEditor(window.get(), *store, *store->building(QStringLiteral("b1")));
    // Typed but not saved, so the question can quote the stored name only if it reads the building
    // and not the field.
    editorField("nameField")->setText(QStringLiteral("نام در حال ویرایش"));
    shell_test::click(editorButton("deleteButton"));
    Overlay *question = Overlay::top();
    ASSERT_NE(question, nullptr);
    const QList<QLabel *> labels = question->findChildren<QLabel *>();
    bool quotesStoredName = false;
    for (QLabel *label : labels)
        quotesStoredName |= label->text().contains(QStringLiteral("«برج آفتاب»"));
    EXPECT_TRUE(quotesStoredName);
    // Closes the question only; the sheet is then the top overlay again, and editorField() finds
    // its fields.
    shell_test::click(shell_test::overlayButton("cancelButton"));
    settle();
    EXPECT_NE(store->building(QStringLiteral("b1")), nullptr);
    ASSERT_NE(editorField("nameField"), nullptr); // the sheet stays
    shell_test::click(editorButton("deleteButton"));
    shell_test::click(shell_test::overlayButton("confirmButton"));
    settle();
    EXPECT_EQ(store->building(QStringLiteral("b1")), nullptr);
    EXPECT_TRUE(unitsOfBuilding(*store, QStringLiteral("b1")).isEmpty());
    // Deleting a building takes its units and invoices along. The invoices are counted in the
    // table itself, so rows left behind would show.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE buildingId = 'b1'")), 0);
    EXPECT_EQ(Overlay::top(), nullptr);
}

} // namespace

TEST_F(BuildingPageTest, TheTabsShowTheirRingOnlyFromTheKeyboard)
{
    fillSample();
    BuildingPage *page = openPage();
    ASSERT_NE(page, nullptr);
    shell_test::expectRingOnlyFromTheKeyboard(page->tabBar());
}
