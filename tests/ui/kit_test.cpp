// The pieces screens are built on: the dialog builder and its context, a theme
// switch under an open dialog, dialogs in the narrowest window, the page
// skeleton, and icons that point a way.
#include "core/database.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/dialog_builder.h"
#include "kit/dialogs.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/page.h"
#include "kit/store_listener.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "shell_test_support.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;
using shell_test::overlayButton;

namespace {

void savePicture(QWidget &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir + QStringLiteral("/kit"));
    QCoreApplication::processEvents();
    window.grab().save(dir + QStringLiteral("/kit/") + name + QStringLiteral(".png"));
}

// The colour of the panel a few pixels inside its top edge, in the middle.
QColor panelColour(MainWindow &window, Overlay *overlay)
{
    QCoreApplication::processEvents();
    const QImage shot = window.contentHost()->grab().toImage();
    const QRect panel = overlay->panelRect();
    return shot.pixelColor(panel.center().x(), panel.top() + 6);
}

} // namespace

TEST(DialogBuilder, ButtonsAnswerWithTheirValues)
{
    auto window = shell_test::makeWindow();
    QVariant answer = QStringLiteral("none yet");
    DialogBuilder()
        .title(QStringLiteral("ارسال پیام"))
        .message(QStringLiteral("به کدام شماره؟"))
        .button(QStringLiteral("مالک"), QStringLiteral("owner"), ButtonVariant::text, std::nullopt,
                QStringLiteral("ownerButton"))
        .button(QStringLiteral("ساکن"), QStringLiteral("resident"), ButtonVariant::filled, std::nullopt,
                QStringLiteral("residentButton"))
        .open(nullptr, [&](const QVariant &value) { answer = value; });
    shell_test::click(overlayButton("ownerButton"));
    EXPECT_EQ(answer.toString(), "owner");
    EXPECT_EQ(Overlay::openCount(), 0);

    // A tap outside answers nothing; ask() reads that as false.
    std::optional<bool> yes;
    DialogBuilder()
        .title(QStringLiteral("ت"))
        .cancelButton()
        .confirmButton(texts::kDelete)
        .ask(nullptr, [&](bool a) { yes = a; });
    shell_test::tapOutside(Overlay::top());
    EXPECT_EQ(yes, false);
}

TEST(DialogBuilder, AnswerIsDroppedWithItsContext)
{
    auto window = shell_test::makeWindow();
    auto page = std::make_unique<QWidget>();
    int answers = 0;
    confirmDialog(
        QStringLiteral("م"), QStringLiteral("ت"), [&](bool) { ++answers; }, kDangerColor, texts::kDelete,
        page.get());
    ASSERT_EQ(Overlay::openCount(), 1);
    page.reset();
    EXPECT_EQ(Overlay::openCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);

    // A context that stays gets its answer.
    QWidget other;
    confirmDialog(
        QStringLiteral("م"), QStringLiteral("ت"), [&](bool) { ++answers; }, kDangerColor, texts::kDelete,
        &other);
    shell_test::click(overlayButton("cancelButton"));
    EXPECT_EQ(answers, 1);
}

// A theme switch while a dialog and a sheet are open restyles both.
TEST(DialogBuilder, ThemeSwitchRestylesAnOpenDialog)
{
    auto window = shell_test::makeWindow();
    window->setLayoutDirection(Qt::RightToLeft);
    confirmDialog(QStringLiteral("کارت «علی رضایی» حذف شود؟"), QStringLiteral("حذف کارت"), {});
    Overlay *dialog = Overlay::top();
    const Theme light = buildTheme(false, false, 1.0);
    EXPECT_EQ(panelColour(*window, dialog), light.surfaceColor);
    auto *title = dialog->findChild<TextLabel *>(QStringLiteral("dialogTitle"));
    EXPECT_EQ(title->effectiveColor(), light.scheme.onSurface);
    savePicture(*window, QStringLiteral("theme-switch-before"));

    const Theme dark = buildTheme(true, true, 1.0);
    applyThemeToApplication(dark);
    EXPECT_EQ(panelColour(*window, dialog), dark.surfaceColor);
    EXPECT_EQ(title->effectiveColor(), dark.scheme.onSurface);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), dark.scheme.onSurface);
    // The high-contrast edge of the panel.
    const QImage shot = window->contentHost()->grab().toImage();
    const QRect panel = dialog->panelRect();
    EXPECT_EQ(shot.pixelColor(panel.center().x(), panel.top()).lightness() > 60, true);
    savePicture(*window, QStringLiteral("theme-switch-after"));
    Overlay::closeTop();
    applyThemeToApplication(light);
}

// In the narrowest window, and with a larger text size, the panel fits the
// window and its title and message wrap instead of losing their start.
TEST(DialogBuilder, FitsTheNarrowestWindow)
{
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        applyThemeToApplication(buildTheme(false, false, scale));
        auto window = shell_test::makeWindow();
        applyThemeToApplication(buildTheme(false, false, scale));
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(360, 640);
        QCoreApplication::processEvents();
        const QString title = QStringLiteral("حذف کارت بانکی پیش‌فرض ساختمان");
        confirmDialog(QStringLiteral("کارت «علی رضایی» با همه اطلاعاتش حذف شود؟ این کار بازگشت ندارد."),
                      title, {});
        confirmExit({});
        for (Overlay *overlay : {Overlay::top()}) {
            QCoreApplication::processEvents();
            const QRect panel = overlay->panelRect();
            EXPECT_GE(panel.left(), 0);
            EXPECT_LE(panel.right(), window->contentHost()->width());
            // Every text and button lies wholly inside the panel.
            for (QWidget *child : overlay->panel()->findChildren<QWidget *>()) {
                if (!child->isVisible() || child->parentWidget() == nullptr)
                    continue;
                const QRect inPanel(child->mapTo(overlay->panel(), QPoint(0, 0)), child->size());
                EXPECT_TRUE(QRect(QPoint(0, 0), panel.size()).contains(inPanel))
                    << child->objectName().toStdString() << " " << child->metaObject()->className() << " at "
                    << inPanel.x() << "," << inPanel.y() << " " << inPanel.width() << "x" << inPanel.height()
                    << " in " << panel.width() << "x" << panel.height();
                if (auto *label = qobject_cast<QLabel *>(child))
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                        << label->objectName().toStdString();
            }
        }
        savePicture(*window, QStringLiteral("narrow-exit-%1").arg(scale));
        Overlay::closeTop();
        QCoreApplication::processEvents();
        savePicture(*window, QStringLiteral("narrow-confirm-%1").arg(scale));
        Overlay::closeTop();
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

TEST(DialogBuilder, ButtonsStackWhenTheRowDoesNotFit)
{
    applyThemeToApplication(buildTheme(false, false, 1.0));
    ActionRow row;
    row.setLayoutDirection(Qt::RightToLeft);
    row.setAttribute(Qt::WA_DontShowOnScreen);
    row.show();
    for (const char *label : {"ارسال به مالک", "ارسال به ساکن", "هر دو"})
        row.addButton(new QPushButton(QString::fromUtf8(label)));
    const int wide = row.sizeHint().width() + 10;
    EXPECT_EQ(row.heightForWidth(wide), row.sizeHint().height());
    row.resize(wide, row.heightForWidth(wide));
    EXPECT_FALSE(row.isStacked());
    // Right to left: the first button nearest the right edge.
    EXPECT_GT(row.buttons()[0]->x(), row.buttons()[1]->x());

    const int narrow = row.sizeHint().width() / 2;
    row.resize(narrow, row.heightForWidth(narrow));
    EXPECT_TRUE(row.isStacked());
    EXPECT_GT(row.heightForWidth(narrow), 2 * row.sizeHint().height());
    for (QPushButton *button : row.buttons())
        EXPECT_EQ(button->width(), narrow);
    EXPECT_LT(row.buttons()[0]->y(), row.buttons()[1]->y());
}

namespace {

// A page over one building: its name in the title, gone when the building goes.
class BuildingPage : public Page {
public:
    BuildingPage(AppStore &store, QString id) : Page(store), m_id(std::move(id))
    {
        setTitle(QStringLiteral("ساختمان"));
        scrollColumn()->addWidget(m_name = new TextLabel(QString(), TextRole::sectionTitle));
    }
    QString shownName() const { return m_name->plainText(); }
    int themeChanges = 0;
    QList<bool> layouts;

protected:
    void refresh() override
    {
        const Building *building = store().building(m_id);
        if (!building)
            return closeBecauseRecordIsGone();
        m_name->setPlainText(building->name);
    }
    void themeChanged() override { ++themeChanges; }
    void layoutChanged(bool wide) override { layouts.append(wide); }

private:
    QString m_id;
    TextLabel *m_name;
};

class Pages : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<AppDatabase>(dir.path());
        store = std::make_unique<AppStore>(*db);
        Building b;
        b.id = QStringLiteral("b");
        b.name = QStringLiteral("برج یاس");
        store->saveBuilding(b, true);
        window = shell_test::makeWindow();
        window->resize(800, 700);
        window->navigator().setRoot(new QWidget);
    }
    void TearDown() override
    {
        window.reset();
        store.reset();
        db.reset();
        applyThemeToApplication(buildTheme(false, false, 1.0));
    }
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(Pages, RefreshesOncePerTurnAndClosesWhenItsRecordGoes)
{
    auto *page = new BuildingPage(*store, QStringLiteral("b"));
    window->navigator().push(page);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->shownName(), QStringLiteral("برج یاس"));
    EXPECT_TRUE(page->appBar()->backButton()->isVisible());
    EXPECT_EQ(page->title(), QStringLiteral("ساختمان"));
    const int refreshes = page->refreshCount();

    Building b = *store->building("b");
    b.name = QStringLiteral("برج نرگس");
    store->saveBuilding(b, false);
    store->setSetting(QStringLiteral("x"), QStringLiteral("1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->refreshCount(), refreshes + 1);
    EXPECT_EQ(page->shownName(), QStringLiteral("برج نرگس"));

    // The record goes: the page empties itself, and leaves after the frame.
    QPointer<BuildingPage> alive(page);
    store->markPendingDelete("b");
    QCoreApplication::processEvents(); // the refresh
    ASSERT_TRUE(alive);
    EXPECT_TRUE(page->isClosing());
    EXPECT_FALSE(page->body()->isVisible());
    QCoreApplication::processEvents(); // after the frame
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_EQ(window->navigator().depth(), 1);
}

// A page under another one waits for its show: notifications while it is covered
// cost nothing, and it shows fresh figures in its first frame again (the refresh
// runs at the show, before the paint), once however many came; one whose record
// went meanwhile leaves with the page that covered it.
TEST_F(Pages, ACoveredPageRefreshesOnceWhenShownAgainBeforeItsFrame)
{
    auto *page = new BuildingPage(*store, QStringLiteral("b"));
    window->navigator().push(page);
    QCoreApplication::processEvents();
    auto *cover = new BuildingPage(*store, QStringLiteral("b"));
    window->navigator().push(cover);
    QCoreApplication::processEvents();
    ASSERT_FALSE(page->isVisible());
    const int refreshes = page->refreshCount();
    const int coverRefreshes = cover->refreshCount();

    for (const QString &name : {QStringLiteral("برج نرگس"), QStringLiteral("برج لاله")}) {
        Building b = *store->building("b");
        b.name = name;
        store->saveBuilding(b, false);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(page->refreshCount(), refreshes);
    EXPECT_EQ(page->shownName(), QStringLiteral("برج یاس"));
    EXPECT_EQ(cover->refreshCount(), coverRefreshes + 2);
    EXPECT_EQ(cover->shownName(), QStringLiteral("برج لاله"));

    struct FirstPaint : QObject {
        BuildingPage *page;
        QString painted;
        explicit FirstPaint(BuildingPage *p) : page(p) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && painted.isNull())
                painted = page->shownName();
            return false;
        }
    } paint(page);
    page->installEventFilter(&paint);
    window->navigator().pop();
    EXPECT_EQ(page->refreshCount(), refreshes + 1); // at the show itself
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    page->removeEventFilter(&paint);
    EXPECT_EQ(paint.painted, QStringLiteral("برج لاله"));
    EXPECT_EQ(page->refreshCount(), refreshes + 1);

    // Covered again, its record goes: the cover closes itself, and the page under
    // it leaves with it instead of showing empty for a frame.
    cover = new BuildingPage(*store, QStringLiteral("b"));
    window->navigator().push(cover);
    QCoreApplication::processEvents();
    struct Shows : QObject {
        int shows = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            shows += event->type() == QEvent::Show;
            return false;
        }
    } shows;
    page->installEventFilter(&shows);
    store->markPendingDelete("b");
    QCoreApplication::processEvents();
    EXPECT_TRUE(cover->isClosing());
    QPointer<BuildingPage> alive(page);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_EQ(shows.shows, 0);
    EXPECT_EQ(window->navigator().depth(), 1);
}

// Where a listener's refresh waits: only a widget hidden in a shown window, and
// only when it asks to follow the screen; a query may take the waiting refresh
// at once.
TEST_F(Pages, AListenerWaitsOnlyWhereItsViewIsOffAShownWindow)
{
    struct Case {
        const char *name;
        bool windowShown;
        bool viewHidden;
        StoreListener::When when;
        bool refreshesAtOnce;
    };
    const Case cases[] = {
        {"shown view", true, false, StoreListener::When::shown, true},
        {"hidden view in a shown window", true, true, StoreListener::When::shown, false},
        {"hidden view asking for always", true, true, StoreListener::When::always, true},
        {"view of a window never shown (a test's)", false, true, StoreListener::When::shown, true},
    };
    for (const Case &c : cases) {
        QWidget top;
        top.resize(200, 200);
        auto *view = new QWidget(&top);
        int refreshes = 0;
        auto *listener = new StoreListener(
            *store, view, [&refreshes] { ++refreshes; }, c.when);
        if (c.viewHidden)
            view->hide();
        if (c.windowShown)
            top.show();
        store->notify();
        QCoreApplication::processEvents();
        EXPECT_EQ(refreshes, c.refreshesAtOnce ? 1 : 0) << c.name;
        EXPECT_EQ(listener->isStale(), !c.refreshesAtOnce) << c.name;
        listener->refreshIfStale();
        EXPECT_EQ(refreshes, 1) << c.name;
        listener->refreshIfStale(); // nothing waits any more
        view->show();
        EXPECT_EQ(refreshes, 1) << c.name;
    }
}

// A refresh that adds rows to a shown column lays the column out once, not once
// per row it shows: the rows it added show (one it hid on purpose stays hidden),
// and what stands under them moves once, to where it ends.
TEST_F(Pages, ARefreshThatAddsRowsLaysItsViewOutOnce)
{
    for (const bool held : {true, false}) {
        QWidget top;
        top.resize(300, 2000);
        auto *column = new QVBoxLayout(&top);
        auto *footer = new QLabel(QStringLiteral("پایان"), &top);
        column->addWidget(footer);
        column->addStretch();
        top.show();
        QCoreApplication::processEvents();
        struct Moves : QObject {
            int moves = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                moves += event->type() == QEvent::Move;
                return false;
            }
        } moves;
        footer->installEventFilter(&moves);
        QList<QWidget *> rows;
        const auto addRows = [&] {
            for (int i = 0; i < 12; ++i) {
                auto *row = new QLabel(QString::number(i), &top);
                row->setFixedHeight(30);
                column->insertWidget(i, row);
                rows << row;
            }
            rows[5]->hide();
        };
        if (held) {
            auto *listener = new StoreListener(*store, &top, addRows);
            listener->refreshNow();
        } else {
            addRows();
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (int i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i]->isVisible(), i != 5) << held << i;
        EXPECT_EQ(footer->y(), rows[11]->geometry().bottom() + 1 + column->spacing()) << held;
        if (held)
            EXPECT_EQ(moves.moves, 1);
        else
            EXPECT_GT(moves.moves, 1); // what the hold saves: each row's show laid the column out
        footer->removeEventFilter(&moves);
    }
}

TEST_F(Pages, FollowsThemeAndWidth)
{
    auto *page = new BuildingPage(*store, QStringLiteral("b"));
    window->navigator().push(page);
    ASSERT_TRUE(shell_test::settle());
    ASSERT_FALSE(page->layouts.isEmpty());
    EXPECT_EQ(page->layouts.last(), false);
    // 800 wide: content 760 between sides of 20.
    EXPECT_EQ(page->padding().left(), 20);
    window->resize(1200, 700);
    ASSERT_TRUE(shell_test::settle());
    EXPECT_EQ(page->layouts.last(), true);
    EXPECT_EQ(page->padding().left(), (1200 - 880) / 2);
    // The column keeps the padding on the side away from the scroll bar; beside it, the
    // bar's room comes off (the bar stands on the left in right to left).
    const QMargins column = page->scrollColumn()->contentsMargins();
    const bool rtl = page->isRightToLeft();
    EXPECT_EQ(rtl ? column.right() : column.left(), (1200 - 880) / 2);
    EXPECT_EQ((rtl ? column.left() : column.right()) + scrollBarRoom(page->scrollArea()), (1200 - 880) / 2);

    const int before = page->themeChanges;
    applyThemeToApplication(buildTheme(true, false, 1.0));
    EXPECT_EQ(page->themeChanges, before + 1);
    applyThemeToApplication(buildTheme(true, false, 1.0)); // the same look: nothing
    EXPECT_EQ(page->themeChanges, before + 1);
    savePicture(*window, QStringLiteral("page-dark-wide"));
}

// A page's Ctrl shortcut answers Qt's CTRL and META both (Command and Control on macOS),
// each press once; one without Ctrl stays as it is.
TEST_F(Pages, CtrlShortcutsAnswerCommandAndControlBoth)
{
    EXPECT_EQ(shortcutVariants(QKeySequence(Qt::CTRL | Qt::Key_N)),
              QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::META | Qt::Key_N)}));
    EXPECT_EQ(shortcutVariants(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return)),
              QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
                                   QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_Return)}));
    EXPECT_EQ(shortcutVariants(QKeySequence(Qt::Key_F5)), QList<QKeySequence>({QKeySequence(Qt::Key_F5)}));

    auto *page = new BuildingPage(*store, QStringLiteral("b"));
    int fresh = 0;
    int reloads = 0;
    page->addShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [&fresh] { ++fresh; });
    page->addShortcut(QKeySequence(Qt::Key_F5), [&reloads] { ++reloads; });
    window->navigator().push(page);
    QCoreApplication::processEvents();
    page->setFocus();
    QTest::keyClick(page, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(fresh, 1);
    QTest::keyClick(page, Qt::Key_N, Qt::MetaModifier);
    EXPECT_EQ(fresh, 2);
    QTest::keyClick(page, Qt::Key_F5);
    QTest::keyClick(page, Qt::Key_F5, Qt::MetaModifier);
    EXPECT_EQ(reloads, 1);
}

TEST_F(Pages, PicturesInEveryLookAndWidth)
{
    shell_test::savePagePictures(QStringLiteral("kit"), QStringLiteral("page"),
                                 [this] { return new BuildingPage(*store, QStringLiteral("b")); });
    shell_test::savePagePictures(
        QStringLiteral("kit"), QStringLiteral("page-with-dialog"),
        [this] { return new BuildingPage(*store, QStringLiteral("b")); },
        [](QWidget *page) {
            confirmDialog(QStringLiteral("ساختمان «برج یاس» با همه واحدها و فاکتورهایش حذف شود؟"),
                          QStringLiteral("حذف ساختمان"), {}, kDangerColor, texts::kDelete, page);
        });
}

// A title too wide to stand centred takes the whole room between the back
// button and three actions, and one wider than that ends in "…" inside it
// instead of being cut at both sides; with room enough, and through a
// text-size change, it is whole again.
TEST(PageAppBarTitle, LongTitleIsElidedWithinItsRoom)
{
    const QString title = QStringLiteral("برج یاس / شمالی، بلوک ۲، ورودی خیابان بهار");
    const struct {
        int width;
        double textScale;
        bool whole;
    } cases[] = {{360, 1.0, false}, {360, 1.3, false}, {1000, 1.3, true}, {1000, 1.0, true}};
    for (const auto &c : cases) {
        applyThemeToApplication(buildTheme(false, false, c.textScale));
        PageAppBar bar;
        bar.setLayoutDirection(Qt::RightToLeft);
        for (const char *icon : {"more_vert", "edit", "image"})
            bar.addAction(QString::fromLatin1(icon), QString(), {});
        bar.setTitle(title);
        bar.resize(c.width, 56);
        bar.show();
        QCoreApplication::processEvents();
        auto *label = bar.findChild<TextLabel *>(QStringLiteral("pageTitle"));
        ASSERT_NE(label, nullptr);
        const QString shown = label->plainText();
        EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(shown), label->width()) << c.width;
        EXPECT_EQ(bar.title(), title);
        if (c.whole) {
            EXPECT_EQ(shown, title) << c.width;
            EXPECT_TRUE(label->toolTip().isEmpty());
        } else {
            EXPECT_TRUE(shown.size() > 1 && shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_EQ(label->toolTip(), title);
        }
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

// The title is measured as it is painted, in the kit's fractional advances: over
// every width of a narrow bar it stands centred wherever the centred room holds it
// (a measure in whole pixels found a title a fraction narrower than that room too
// wide for it, and put it off the centre), it is shortened only where even the
// whole room between the back button and the actions cannot hold it, and what it
// shows fits its label.
TEST(PageAppBarTitle, StandsCentredWhereItFitsAndIsShortenedOnlyWhereNothingHoldsIt)
{
    const QStringList titles = {QStringLiteral("برج یاس / شمالی"), QStringLiteral("فاکتور شارژ آذر ۱۴۰۵"),
                                QStringLiteral("گزارش مالی ساختمان"),
                                QStringLiteral("پرداخت‌های واحد ۱۲")};
    const QString endless = titles.join(QLatin1Char(' ')).repeated(4);
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        applyThemeToApplication(buildTheme(false, false, scale));
        PageAppBar bar;
        bar.setLayoutDirection(Qt::RightToLeft);
        bar.setBackVisible(true);
        for (const char *icon : {"more_vert", "edit", "image"})
            bar.addAction(QString::fromLatin1(icon), QString(), {});
        bar.resize(400, 56);
        bar.show();
        QCoreApplication::processEvents();
        auto *label = bar.findChild<TextLabel *>(QStringLiteral("pageTitle"));
        ASSERT_NE(label, nullptr);
        for (int width = 300; width <= 560; ++width) {
            bar.resize(width, 56);
            bar.setTitle(endless);
            const int wholeRoom = label->width();
            bar.setTitle(QStringLiteral("ب"));
            const QRect centred = label->geometry();
            for (const QString &title : titles) {
                bar.setTitle(title);
                const QString shown = label->plainText();
                const double needed = text_cache::advance(title, label->font());
                EXPECT_LE(text_cache::advance(shown, label->font()), label->width())
                    << width << " " << title.toStdString();
                if (needed <= centred.width()) {
                    EXPECT_EQ(label->geometry(), centred)
                        << "off the centre at " << width << " with room there: " << title.toStdString();
                }
                if (shown != title) {
                    EXPECT_GT(needed, wholeRoom)
                        << "shortened at " << width << " with room for it: " << title.toStdString();
                }
            }
        }
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

TEST(Icons, ThoseThatPointAWayAreMirroredInRightToLeft)
{
    const auto draw = [](const QString &name, Qt::LayoutDirection direction) {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        drawIcon(p, QRectF(0, 0, 48, 48), name, Qt::black, 40, direction);
        return image;
    };
    // Pixels that differ clearly (antialiasing of a mirrored glyph may differ a little).
    const auto differing = [](const QImage &a, const QImage &b) {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                count += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 96 ? 1 : 0;
        return count;
    };
    for (const char *name : {"first_page", "logout", "arrow_back"}) {
        SCOPED_TRACE(name);
        const QImage ltr = draw(QString::fromLatin1(name), Qt::LeftToRight);
        const QImage rtl = draw(QString::fromLatin1(name), Qt::RightToLeft);
        EXPECT_GT(differing(ltr, rtl), 40);
        EXPECT_LT(differing(ltr.mirrored(true, false), rtl), 12);
    }
    // Chevrons point where they are named to.
    EXPECT_EQ(draw(QStringLiteral("chevron_left"), Qt::LeftToRight),
              draw(QStringLiteral("chevron_left"), Qt::RightToLeft));
}
