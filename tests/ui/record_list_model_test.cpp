// Record models follow the store in small steps their views can keep up with:
// removals, moves, insertions and changed rows, each told exactly.
#include "core/accounting.h"
#include "core/store_fixture.h"
#include "kit/record_list_model.h"
#include "kit/record_list_view.h"
#include "kit/theme.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace ravelto;
using namespace ravelto::ui;
using namespace fx;

namespace {

// Rows come from a query over the store: units of one building, in the order unitsOfBuilding gives
// them. The lambda holds its own copy of buildingId, since the query runs again after the
// constructor's argument is gone.
class UnitModel : public RecordListModel<Unit> {
public:
    UnitModel(const AppStore &store, const QString &buildingId)
        : RecordListModel(store, [buildingId](const AppStore &s) { return unitsOfBuilding(s, buildingId); })
    {
    }

protected:
    // Answers the display role alone. The ids that rows() reads through recordIdRole come from the
    // base model, not from here.
    QVariant recordData(const Unit &unit, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(unit.name) : QVariant();
    }
};

class RecordModels : public StoreTest {
protected:
    // The base fixture goes first because it provides the store. The four units exist before the
    // model is built, so every test starts from the rows u1 to u4.
    void SetUp() override
    {
        StoreTest::SetUp();
        store->saveBuilding(building("b"), true);
        for (const char *n : {"1", "2", "3", "4"})
            store->saveUnit(unit(QStringLiteral("u") + QLatin1String(n), "b", QLatin1String(n)), true);
        model = std::make_unique<UnitModel>(*store, "b");
        // Watches the model from its first change on and aborts the run when its signals and its
        // rows contradict each other, so even tests without spies check the protocol.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // Reverse order of building: the tester looks at the model and the model refers to the store,
    // so each goes before what it depends on.
    void TearDown() override
    {
        tester.reset();
        model.reset();
        StoreTest::TearDown();
    }
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->index(i).data(recordIdRole).toString();
        return out;
    }
    // Lets the store's notification reach the model.
    void settle() { QCoreApplication::processEvents(); }

    std::unique_ptr<UnitModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(RecordModels, FollowsTheStoreInSteps)
{
    EXPECT_EQ(rows(), (QStringList{"u1", "u2", "u3", "u4"}));
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    // A move is expected as layoutChanged, not as rowsMoved. This spy and the reset spy are never
    // cleared, so their final counts cover every step of the test.
    QSignalSpy moved(model.get(), &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);

    // A new unit between two others: one insertion where the query puts it.
    store->saveUnit(unit("u25", "b", "25"), true);
    settle();
    // Numbers are ordered by value: 25 comes after 4, where an order by text would put it between
    // 2 and 3.
    EXPECT_EQ(rows(), (QStringList{"u1", "u2", "u3", "u4", "u25"}));
    ASSERT_EQ(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first new row: 4, just behind the four old ones.
    EXPECT_EQ(inserted[0][1].toInt(), 4);

    // A unit behind a running undo goes, and comes back.
    store->markPendingDelete("u2");
    settle();
    EXPECT_EQ(rows(), (QStringList{"u1", "u3", "u4", "u25"}));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    store->clearPendingDelete("u2");
    settle();
    EXPECT_EQ(rows(), (QStringList{"u1", "u2", "u3", "u4", "u25"}));

    // A new name changes that row only.
    changed.clear();
    Unit u3 = *store->unit("u3");
    u3.name = QStringLiteral("مریم");
    store->saveUnit(u3, false);
    settle();
    ASSERT_EQ(changed.size(), 1);
    // Both corners of the changed range are row 2, the place of u3 after u1 and u2.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
    EXPECT_EQ(model->index(2).data().toString(), QStringLiteral("مریم"));

    // A new number moves it: a layout change, no removal or insertion.
    inserted.clear();
    // The undo above left a removal and an insertion in these spies; they must be empty before the
    // move is judged.
    removed.clear();
    Unit u1 = *store->unit("u1");
    u1.unitNumber = QStringLiteral("30");
    store->saveUnit(u1, false);
    settle();
    EXPECT_EQ(rows(), (QStringList{"u2", "u3", "u4", "u25", "u1"}));
    EXPECT_EQ(moved.size(), 1);
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(reset.isEmpty());
}

TEST_F(RecordModels, RemovalsInsertionsAndAMoveAtOnce)
{
    // One batch: two go, one comes, one moves; the rows end as the query says.
    {
        // Nothing is settled inside the batch, so the model meets all the changes together. With
        // u1 and u3 gone, u4 takes number 1 and u0 has 0, which leaves the order 0, 1, 2: u0, u4,
        // u2.
        AppStore::Batch batch(*store);
        store->deleteUnit("u1");
        store->deleteUnit("u3");
        store->saveUnit(unit("u0", "b", "0"), true);
        Unit u4 = *store->unit("u4");
        u4.unitNumber = QStringLiteral("1");
        store->saveUnit(u4, false);
        batch.commit();
    }
    settle();
    EXPECT_EQ(rows(), (QStringList{"u0", "u4", "u2"}));
    EXPECT_EQ(model->rowOfId("u2"), 2);
    EXPECT_EQ(model->rowOfId("u1"), -1);
    EXPECT_EQ(model->byId("u4")->unitNumber, "1");
}

// A selection model holds persistent indexes, which follow a record only if the model remaps them
// when rows move. Here u3 goes from row 2 to row 0 while u5 is added in the same settling.
TEST_F(RecordModels, SelectionAndCurrentRowFollowTheirRecord)
{
    QItemSelectionModel selection(model.get());
    selection.setCurrentIndex(model->indexOfId("u3"), QItemSelectionModel::ClearAndSelect);
    Unit u3 = *store->unit("u3");
    u3.unitNumber = QStringLiteral("0");
    store->saveUnit(u3, false);
    store->saveUnit(unit("u5", "b", "5"), true);
    settle();
    EXPECT_EQ(selection.currentIndex().data(recordIdRole).toString(), "u3");
    EXPECT_EQ(selection.currentIndex().row(), 0);
    ASSERT_EQ(selection.selectedIndexes().size(), 1);
    EXPECT_EQ(selection.selectedIndexes()[0].data(recordIdRole).toString(), "u3");
}

TEST_F(RecordModels, NewQueryAndEmptyStore)
{
    // No settle() is needed: a new query refills the rows at once, not through the store's
    // notification.
    model->setQuery([](const AppStore &s) { return unitsOfBuilding(s, "other"); });
    EXPECT_TRUE(rows().isEmpty());
    model->setQuery([](const AppStore &s) { return unitsOfBuilding(s, "b"); });
    EXPECT_EQ(rows().size(), 4);
    // Row 7 lies past the four rows and must give an empty value.
    EXPECT_EQ(model->data(model->index(7), recordIdRole), QVariant());
}

// A delegate that paints only what it was asked for, to count the rows painted.
class CountingDelegate : public CardRowDelegate {
public:
    // Mutable because paintContent is const; a set, so a row painted twice, by show and by render,
    // counts once.
    mutable QSet<int> painted;

protected:
    double rowHeight() const override { return 60; }
    void paintContent(QPainter &, const QRectF &, const QModelIndex &index, const RowState &) const override
    {
        painted.insert(index.row());
    }
};

TEST_F(RecordModels, ViewPaintsOnlyTheRowsInSight)
{
    applyThemeToApplication(buildTheme(false, false, 1.0));
    {
        AppStore::Batch batch(*store);
        // 290 units, numbered 10 to 299, join the four of the fixture: 294 rows.
        for (int i = 10; i < 300; ++i)
            store->saveUnit(unit(QStringLiteral("n%1").arg(i), "b", QString::number(i)), true);
        batch.commit();
    }
    settle();
    ASSERT_EQ(model->rowCount(), 294);
    RecordListView view;
    CountingDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(model.get());
    view.resize(400, 500);
    view.setContentPadding(QMargins(20, 12, 20, 100));
    // Lets show() lay out the view without a window appearing on the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QImage image(view.size(), QImage::Format_ARGB32);
    view.render(&image);
    // 72 per row (60 and the gap of 12) in a viewport of 488: seven or eight rows.
    EXPECT_GE(delegate.painted.size(), 6);
    EXPECT_LE(delegate.painted.size(), 9);
    // The last row can scroll up above the bottom padding.
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 294 * 72 + 100 - view.viewport()->height());

    QSignalSpy activated(&view, &RecordListView::recordActivated);
    // The view has not been scrolled, so row 0 is in sight and its rectangle can be clicked.
    const QRect first = view.visualRect(model->index(0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toString(), "u1");
}

} // namespace
