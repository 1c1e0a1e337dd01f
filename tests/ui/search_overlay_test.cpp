#include "app/search_overlay.h"
#include "core/database.h"
#include "core/store.h"
#include "kit/motion.h"
#include "kit/overlay.h"
#include "shell_test_support.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QGraphicsEffect>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

class SearchPanel : public shell_test::WindowWithStore {
protected:
    void SetUp() override
    {
        WindowWithStore::SetUp();
        Building b;
        b.id = "b1";
        b.name = QStringLiteral("برج آفتاب");
        store->saveBuilding(b, true);
        const QStringList names = {"مریم احمدی", "رضا کریمی", "سارا محمدی"};
        for (int i = 0; i < names.size(); ++i) {
            Unit u;
            u.id = QStringLiteral("u%1").arg(i);
            u.buildingId = "b1";
            u.name = names[i];
            u.unitNumber = QString::number(i + 1);
            u.phone = QStringLiteral("0912345%1%1%1%1").arg(i);
            store->saveUnit(u, true);
        }
        ServiceContact c;
        c.id = "c1";
        c.name = QStringLiteral("حسن لوله‌کش");
        c.phone = QStringLiteral("09195550000");
        store->saveServiceContact(c, true);
    }
    // The panel over the window, with the hits it opens recorded.
    SearchOverlay *panel()
    {
        SearchOverlay *shown = Overlay::top() ? Overlay::top()->findChild<SearchOverlay *>() : nullptr;
        if (shown && !shown->property("recorded").toBool()) {
            shown->setProperty("recorded", true);
            QObject::connect(shown, &SearchOverlay::hitChosen, shown,
                             [this](const SearchHit &hit) { opened.append(hit.id); });
        }
        return shown;
    }

    QStringList opened;
};

TEST_F(SearchPanel, PersianDigitPhoneFragmentThenEnterOpensTheUnit)
{
    SearchOverlay::open(*store);
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(SearchOverlay::isShowing());
    SearchOverlay::open(*store); // a second Ctrl+K does nothing
    EXPECT_EQ(Overlay::openCount(), 1);
    EXPECT_EQ(panel()->showing(), QStringLiteral("help"));
    panel()->field()->insert(QStringLiteral("   "));       // typed (non-ASCII keys cannot be simulated)
    EXPECT_EQ(panel()->showing(), QStringLiteral("help")); // spaces: still the help text
    panel()->field()->clear();
    panel()->field()->insert(QStringLiteral("۵۱۱۱")); // typed (non-ASCII keys cannot be simulated)
    ASSERT_EQ(panel()->model()->rowCount(), 1);
    EXPECT_EQ(panel()->model()->at(0).id, QStringLiteral("u1"));
    QTest::keyClick(panel()->field(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(opened, QStringList{"u1"});
    QTRY_VERIFY(!SearchOverlay::isShowing());
}

// Up and Down move a highlight that shows through the hits, round at either end; Enter
// opens the highlighted one. A new query starts again at its first hit, and a store
// change keeps the highlight on its hit.
TEST_F(SearchPanel, ArrowsMoveAVisibleHighlightThatWrapsAndEnterOpensIt)
{
    SearchOverlay::open(*store);
    panel()->field()->insert(QStringLiteral("0912345")); // the three units
    ASSERT_EQ(panel()->model()->rowCount(), 3);
    auto *list = Overlay::top()->findChild<QListView *>(QStringLiteral("searchHits"));
    ASSERT_NE(list, nullptr);
    const auto shownRow = [list] {
        const QModelIndexList selected = list->selectionModel()->selectedIndexes();
        return selected.size() == 1 ? selected.first().row() : -1;
    };
    EXPECT_EQ(panel()->highlighted(), 0) << "the first hit, as it was typed";
    EXPECT_EQ(shownRow(), 0);
    const struct {
        Qt::Key key;
        int row;
    } moves[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 0}, {Qt::Key_Up, 2}, {Qt::Key_Up, 1}};
    for (const auto &move : moves) {
        QTest::keyClick(panel()->field(), move.key);
        EXPECT_EQ(panel()->highlighted(), move.row);
        EXPECT_EQ(shownRow(), move.row);
        EXPECT_EQ(QApplication::focusWidget(), panel()->field()) << "the keys stay in the field";
    }
    // The highlighted row is drawn apart from the others.
    QApplication::processEvents();
    const QImage rows = list->viewport()->grab().toImage();
    const int rowHeight = list->visualRect(panel()->model()->index(0, 0)).height();
    const auto rowImage = [&](int row) {
        return rows.copy(list->visualRect(panel()->model()->index(row, 0)).adjusted(0, 0, 0, -2));
    };
    ASSERT_GT(rowHeight, 0);
    EXPECT_NE(rowImage(1).pixelColor(rowImage(1).width() / 2, 4),
              rowImage(0).pixelColor(rowImage(0).width() / 2, 4));

    // A store change keeps the highlight on its hit; a new query starts at its first.
    const QString highlightedId = panel()->model()->at(1).id;
    ServiceContact c;
    c.id = "c0";
    c.name = QStringLiteral("تعمیرکار");
    c.phone = QStringLiteral("09123450000");
    store->saveServiceContact(c, true);
    QTRY_COMPARE(panel()->model()->rowCount(), 4);
    EXPECT_EQ(panel()->model()->at(panel()->highlighted()).id, highlightedId);
    panel()->field()->insert(QStringLiteral("1"));
    EXPECT_EQ(panel()->highlighted(), panel()->model()->rowCount() > 0 ? 0 : -1);
    panel()->field()->backspace();
    QTest::keyClick(panel()->field(), Qt::Key_Up);
    const QString last = panel()->model()->at(panel()->model()->rowCount() - 1).id;
    QTest::keyClick(panel()->field(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(opened, QStringList{last}) << "Enter opens the highlighted hit, not the first";
}

TEST_F(SearchPanel, NothingFoundAndTheStoreFollows)
{
    SearchOverlay::open(*store);
    QAbstractItemModelTester tester(panel()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    panel()->field()->insert(QStringLiteral("ناموجود")); // typed (non-ASCII keys cannot be simulated)
    EXPECT_EQ(panel()->showing(), QStringLiteral("none"));
    ServiceContact c;
    c.id = "c2";
    c.name = QStringLiteral("ناموجود نجار");
    store->saveServiceContact(c, true);
    QTRY_COMPARE(panel()->showing(), QStringLiteral("hits"));
    // A hit whose record changes is repainted with its new title; one that goes leaves the list.
    c.name = QStringLiteral("ناموجود نجار تازه");
    store->saveServiceContact(c, false);
    QTRY_COMPARE(panel()->model()->at(0).title, c.name);
    store->deleteServiceContact(QStringLiteral("c2"));
    QTRY_COMPARE(panel()->showing(), QStringLiteral("none"));
}

TEST_F(SearchPanel, SitsNearTheTopAsWideAsTheWindowAllowsUpTo640)
{
    // At least 700 wide: 60 from the top, 640 wide in the middle; narrower: 12 from the
    // top and 12 at the sides. The panel follows the window while it is open.
    struct Case {
        int windowWidth, top, width;
    } cases[] = {{1100, 60, 640}, {700, 60, 640}, {699, 12, 640}, {600, 12, 576}, {360, 12, 336}};
    SearchOverlay::open(*store);
    for (const Case &c : cases) {
        window->resize(c.windowWidth, 720);
        QApplication::processEvents();
        const QRect r = Overlay::top()->panelRect();
        const int windowWidth = Overlay::top()->width();
        EXPECT_EQ(r.top(), c.top) << c.windowWidth;
        EXPECT_EQ(r.width(), c.width) << c.windowWidth;
        EXPECT_EQ(r.left(), (windowWidth - c.width) / 2) << c.windowWidth;
    }
}

// The panel fades in where it stands (it does not rise), over the page dimmed by black
// at 35 %.
TEST_F(SearchPanel, FadesInOverALightVeil)
{
    setAnimationsInstantForTesting(false);
    window->resize(1100, 720);
    QApplication::processEvents();
    const QImage before = window->grab().toImage();
    SearchOverlay::open(*store);
    Overlay *overlay = Overlay::top();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->panel()->geometry(), overlay->panelRect());
    EXPECT_NE(overlay->panel()->graphicsEffect(), nullptr); // fading in
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->panel()->graphicsEffect(); }, 5000));
    const QImage after = window->grab().toImage();
    const QPoint corner(5, after.height() - 5); // outside the panel
    const QColor was = before.pixelColor(corner);
    const QColor veiled = after.pixelColor(corner);
    for (const auto &[w, v] : {std::pair(was.red(), veiled.red()), std::pair(was.green(), veiled.green()),
                               std::pair(was.blue(), veiled.blue())})
        EXPECT_NEAR(v, w * 0.65, 2.0);
}

TEST_F(SearchPanel, NotWhileTheStoreLoads)
{
    AppDatabase other(dir.path() + QStringLiteral("/x"));
    AppStore loading(other);
    SearchOverlay::open(loading);
    EXPECT_EQ(Overlay::openCount(), 0);
}

TEST_F(SearchPanel, Renders)
{
    const QString out = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (out.isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    QDir().mkpath(out + QStringLiteral("/search"));
    for (const shell_test::Look &look : shell_test::kLooks) {
        applyThemeToApplication(buildTheme(look.dark, look.highContrast, 1.0));
        for (int width : {360, 1000}) {
            window->resize(width, 720);
            SearchOverlay::open(*store);
            panel()->field()->insert(QStringLiteral("۰۹۱")); // typed (non-ASCII keys cannot be simulated)
            QTest::qWait(300);
            ASSERT_TRUE(
                window->grab().save(out + QStringLiteral("/search/%1-%2.png").arg(look.name).arg(width)));
            Overlay::closeTop();
            QTest::qWait(50);
            QApplication::processEvents();
        }
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

} // namespace
