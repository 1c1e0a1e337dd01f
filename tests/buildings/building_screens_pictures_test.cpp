/*
 * Brings the building page, the units tab and the editors into chosen states and has pictures of
 * them saved; nothing is asserted here, so a wrong look shows only in the pictures. Each call
 * hands over a group, a picture name and a lambda that makes a fresh page, often with a second
 * lambda that sets the page up before it is pictured. The pages of a test share the fixture's
 * store, so what one setup step changes there can show in later pictures.
 */
#include "app/home_screen.h"
#include "buildings/building_editor.h"
#include "buildings/building_page.h"
#include "buildings/screen_fixture.h"
#include "buildings/unit_editor_page.h"
#include "buildings/units_tab.h"
#include "kit/dialogs.h"
#include "kit/form_sheet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace screens_test;

namespace {

class BuildingScreensPictures : public ScreenTest {};

TEST_F(BuildingScreensPictures, BuildingPageTabs)
{
    fillSample();
    // The tab index goes into the name, giving building-page-tab0 to building-page-tab3.
    for (int tab = 0; tab < 4; ++tab) {
        shell_test::savePagePictures(
            QStringLiteral("buildings"), QStringLiteral("building-page-tab%1").arg(tab),
            [this] { return new BuildingPage(*store, QStringLiteral("b1")); },
            [tab](QWidget *page) { static_cast<BuildingPage *>(page)->setCurrentTab(tab); });
    }
}

TEST_F(BuildingScreensPictures, UnitsTabSearchAndEmpty)
{
    fillSample();
    shell_test::savePagePictures(
        QStringLiteral("buildings"), QStringLiteral("units-search"),
        [this] { return new BuildingPage(*store, QStringLiteral("b1")); },
        [](QWidget *page) {
            // The setup step receives a plain QWidget; the static_cast holds because the lambda
            // before it makes a BuildingPage.
            auto *p = static_cast<BuildingPage *>(page);
            p->setCurrentTab(1);
            static_cast<UnitsTab *>(p->tabWidget(1))->searchField()->setText(QStringLiteral("۰۹۱۲"));
        });
    // No units are added to b3, which is what leaves its units tab empty.
    addBuilding(QStringLiteral("b3"));
    shell_test::savePagePictures(
        QStringLiteral("buildings"), QStringLiteral("units-empty"),
        [this] { return new BuildingPage(*store, QStringLiteral("b3")); },
        [](QWidget *page) { static_cast<BuildingPage *>(page)->setCurrentTab(1); });
}

// The units tab at the largest text size, one unit owing an amount of many digits:
// every phone whole, every balance whole at its own size.
TEST_F(BuildingScreensPictures, UnitsTabAtEveryTextSize)
{
    fillSample();
    addInvoice(QStringLiteral("big"), now - 3 * testing_support::kDay,
               {makeItem(QStringLiteral("a"), QStringLiteral("big"), 123456789000, {"u4"})});
    for (const double scale : {1.0, 1.3})
        shell_test::savePagePictures(
            QStringLiteral("buildings"), QStringLiteral("units-tab"),
            [this] { return new BuildingPage(*store, QStringLiteral("b1")); },
            [](QWidget *page) { static_cast<BuildingPage *>(page)->setCurrentTab(1); }, scale);
}

// The snackbar of «ثبت و واحد بعدی» above the form's buttons, and a delete's undo
// snackbar under the units tab's floating button, which rises above it.
TEST_F(BuildingScreensPictures, SnackbarsStandClearOfTheFormAndTheFloatingButton)
{
    fillSample();
    shell_test::savePagePictures(
        QStringLiteral("buildings"), QStringLiteral("units-tab-undo"),
        [this] { return new BuildingPage(*store, QStringLiteral("b1")); },
        [this](QWidget *page) {
            static_cast<BuildingPage *>(page)->setCurrentTab(1);
            // The delete lambda can run after this step has returned, so it captures a copy of the
            // store pointer and not a reference to a local. The store has to outlive it.
            AppStore *s = store.get();
            deleteWithUndo(*s, QStringLiteral("u4"), QStringLiteral("واحد «زهرا موسوی» حذف شد."),
                           [s] { s->deleteUnit(QStringLiteral("u4")); });
        });
    shell_test::savePagePictures(
        QStringLiteral("buildings"), QStringLiteral("unit-editor-saved-next"),
        [this] { return new UnitEditorPage(*store, QStringLiteral("b1")); },
        [](QWidget *page) {
            auto *p = static_cast<UnitEditorPage *>(page);
            // The fields are filled in so that the save can go through and bring up its snackbar;
            // the mobile is in Latin digits, the unit number in Persian ones.
            p->nameField()->setText(QStringLiteral("سمیرا نادری"));
            p->mobileField()->setText(QStringLiteral("09124443322"));
            p->field(QStringLiteral("numbersField"))->setText(QStringLiteral("۵"));
            p->saveAndNextButton()->click();
            // Lets the work queued by the click run first: ensureWidgetVisible() goes by the
            // button's present position, which that work can still move.
            QCoreApplication::processEvents();
            p->scrollArea()->ensureWidgetVisible(p->saveAndNextButton());
        });
    // Closes the snackbars still showing while the window and the store both exist.
    window->messenger().closeAll();
}

TEST_F(BuildingScreensPictures, Editors)
{
    fillSample();
    shell_test::savePagePictures(QStringLiteral("buildings"), QStringLiteral("unit-editor-new"),
                                 [this] { return new UnitEditorPage(*store, QStringLiteral("b1")); });
    shell_test::savePagePictures(QStringLiteral("buildings"), QStringLiteral("unit-editor-edit"), [this] {
        // The result of the lookup is dereferenced at once, so the sample has to contain u2.
        return new UnitEditorPage(*store, QStringLiteral("b1"), *store->unit(QStringLiteral("u2")));
    });
    shell_test::savePagePictures(
        QStringLiteral("buildings"), QStringLiteral("unit-editor-errors"),
        [this] { return new UnitEditorPage(*store, QStringLiteral("b1")); },
        [](QWidget *page) {
            auto *p = static_cast<UnitEditorPage *>(page);
            // Four digits are too few for a mobile number and the name stays blank, so submitting
            // brings out the field errors.
            p->mobileField()->setText(QStringLiteral("۰۹۱۲"));
            p->submitUnit(false);
        });
    saveTallPictures(
        QStringLiteral("buildings"), QStringLiteral("unit-editor-rented"),
        [this] {
            return new UnitEditorPage(*store, QStringLiteral("b1"), *store->unit(QStringLiteral("u2")));
        },
        1500);
    saveTallPictures(
        QStringLiteral("buildings"), QStringLiteral("unit-editor-new"),
        [this] { return new UnitEditorPage(*store, QStringLiteral("b1")); }, 1400);
    // The building editor is a sheet and not a page, so a building page is made first and the
    // setup step opens the sheet over it.
    shell_test::savePagePictures(
        QStringLiteral("buildings"), QStringLiteral("building-editor"),
        [this] { return new BuildingPage(*store, QStringLiteral("b1")); },
        [this](QWidget *page) { showBuildingEditor(page, *store, *store->building(QStringLiteral("b1"))); });
}

} // namespace
