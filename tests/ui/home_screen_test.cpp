#include "app/home_screen.h"
#include "buildings/building_card.h"
#include "buildings/building_page.h"
#include "buildings/home_overview.h"
#include "buildings/screen_fixture.h"
#include "buildings/unit_editor_page.h"
#include "buildings/unit_page.h"
#include "invoices/invoice_editor_page.h"
#include "invoices/invoice_links.h"
#include "kit/components.h"
#include "kit/floating_button.h"
#include "kit/layout.h"
#include "kit/text_cache.h"
#include "kit/tonal_button.h"

#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace screens_test;

namespace {

class HomeScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        resetAutoOpenForTesting();
    }
    // The home as the root page of the window, shown and refreshed.
    HomeScreen *showHome(int width = 900)
    {
        window->resize(width, 760);
        auto *home = new HomeScreen(*store);
        window->navigator().setRoot(home);
        settle();
        return home;
    }
    // Buildings m<from>…m<to - 1>, each with one unit and a charge not issued this
    // month: an action card apiece.
    void addChargedBuildings(int from, int to)
    {
        AppStore::Batch batch(*store);
        for (int i = from; i < to; ++i) {
            const QString id = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
            addBuilding(id, 500000);
            addUnit(id + QStringLiteral("u"), QStringLiteral("1"), id);
        }
        batch.commit();
    }
    QString overlayName() const
    {
        Overlay *o = Overlay::top();
        return o ? o->content()->objectName() : QString();
    }
    // The building cards Tab reaches from the focused one, in the order reached, until
    // `count` have had the focus (at most four presses a card).
    static QList<BuildingCard *> cardsReachedByTab(qsizetype count)
    {
        QList<BuildingCard *> reached;
        if (auto *card = qobject_cast<BuildingCard *>(QApplication::focusWidget()))
            reached << card;
        for (qsizetype i = 0; i < 4 * count && reached.size() < count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (auto *card = qobject_cast<BuildingCard *>(QApplication::focusWidget()))
                reached << card;
        }
        return reached;
    }
};

TEST_F(HomeScreenTest, EmptyStoreShowsGuideAndInvitationOnly)
{
    HomeScreen *home = showHome();
    EXPECT_TRUE(home->onboarding()->isVisibleTo(home));
    EXPECT_TRUE(home->emptyState()->isVisibleTo(home));
    EXPECT_FALSE(home->overview()->isVisibleTo(home));
    EXPECT_TRUE(home->buildingCards().isEmpty());
    EXPECT_EQ(home->onboarding()->countText(), QStringLiteral("۰ از ۳"));
    const QList<OnboardingStep *> steps = home->onboarding()->steps();
    EXPECT_TRUE(steps[0]->isActive());
    EXPECT_FALSE(steps[1]->isActive() || steps[2]->isActive());
    EXPECT_EQ(steps[1]->text(), QStringLiteral("واحدها را اضافه کنید (با «ثبت و واحد بعدی» پشت\u200Cسرهم)"));
    EXPECT_EQ(home->emptyState()->titleLabel()->plainText(), QStringLiteral("هنوز آپارتمانی ثبت نشده"));
    EXPECT_EQ(home->emptyState()->messageLabel()->plainText(),
              QStringLiteral("اولین ساختمان خود را بسازید،\nسپس واحدها و هزینه\u200Cها را مدیریت کنید."));

    // The empty state, the button and Ctrl+N each open the editor of a new building.
    shell_test::click(home->emptyState()->actionButton());
    EXPECT_EQ(overlayName(), QStringLiteral("buildingEditor"));
    Overlay::closeTop();
    settle();
    EXPECT_EQ(home->newBuildingButton()->label(), QStringLiteral("آپارتمان جدید"));
    EXPECT_EQ(home->newBuildingButton()->toolTip(), QStringLiteral("Ctrl+N"));
    shell_test::click(home->newBuildingButton());
    EXPECT_EQ(overlayName(), QStringLiteral("buildingEditor"));
    Overlay::closeTop();
    settle();
    home->setFocus();
    QTest::keyClick(home, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(overlayName(), QStringLiteral("buildingEditor"));
}

// The empty home's own button is never under the floating one: in a narrow window with
// the largest text the page scrolls it up above it.
TEST_F(HomeScreenTest, EmptyStatesButtonStaysClearOfTheFloatingOne)
{
    for (const double scale : {1.0, 1.3})
        for (const int height : {760, 640, 520}) {
            applyThemeToApplication(buildTheme(false, false, scale));
            HomeScreen *home = showHome(360);
            window->resize(360, height);
            settle();
            auto *scroll = home->findChild<QScrollArea *>("homeScroll");
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            settle();
            const QPushButton *button = home->emptyState()->actionButton();
            const QRect buttonRect(button->mapTo(home, QPoint(0, 0)), button->size());
            EXPECT_FALSE(buttonRect.intersects(home->newBuildingButton()->geometry()))
                << scale << " " << height;
            EXPECT_TRUE(home->rect().contains(buttonRect)) << scale << " " << height;
        }
    // A window wide enough that the two never meet keeps no room for it: nothing scrolls.
    applyThemeToApplication(buildTheme(false, false, 1.0));
    HomeScreen *home = showHome(900);
    window->resize(900, 600);
    settle();
    EXPECT_EQ(home->findChild<QScrollArea *>("homeScroll")->verticalScrollBar()->maximum(), 0);
}

TEST_F(HomeScreenTest, GuideStepsFollowTheStoreAndDisappearForGood)
{
    addBuilding(QStringLiteral("b1"));
    HomeScreen *home = showHome();
    const QList<OnboardingStep *> steps = home->onboarding()->steps();
    EXPECT_TRUE(steps[0]->isDone());
    EXPECT_TRUE(steps[1]->isActive());
    EXPECT_EQ(home->onboarding()->countText(), QStringLiteral("۱ از ۳"));

    // Step 3 is not active yet but still runs: without units the building's page opens.
    home->onboarding()->runStep(2);
    EXPECT_EQ(snack(), QStringLiteral("ابتدا واحدهای این آپارتمان را ثبت کنید."));
    ASSERT_NE(topAs<BuildingPage>(), nullptr);
    EXPECT_EQ(topAs<BuildingPage>()->currentTab(), 0);
    window->navigator().popToRoot();

    home->onboarding()->runStep(1);
    auto *editor = topAs<UnitEditorPage>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isNewUnit());
    window->navigator().popToRoot();

    addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    addInvoice(QStringLiteral("i1"), now, {makeItem(QStringLiteral("a"), QStringLiteral("i1"), 100, {"u1"})});
    settle();
    EXPECT_FALSE(home->onboarding()->isVisibleTo(home)); // at once …
    // … and for good, written once the file's check has answered
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return store->setting(QStringLiteral("ui.onboardingDismissed")) == QStringLiteral("1"); },
        10000));
    store->deleteInvoice(QStringLiteral("i1"));
    settle();
    EXPECT_FALSE(home->onboarding()->isVisibleTo(home));
}

TEST_F(HomeScreenTest, GuideHiddenByItsButtonAndUnitsOfAnotherBuilding)
{
    addBuilding(QStringLiteral("b2"));
    addBuilding(QStringLiteral("b1")); // first in the store's list
    addUnit(QStringLiteral("v1"), QStringLiteral("1"), QStringLiteral("b2"));
    HomeScreen *home = showHome();
    EXPECT_TRUE(home->onboarding()->steps()[1]->isDone());
    EXPECT_TRUE(home->onboarding()->steps()[2]->isActive());
    // The first building has no units: the hint and its page.
    home->onboarding()->runStep(2);
    EXPECT_EQ(snack(), QStringLiteral("ابتدا واحدهای این آپارتمان را ثبت کنید."));
    ASSERT_NE(topAs<BuildingPage>(), nullptr);
    EXPECT_EQ(topAs<BuildingPage>()->buildingId(), QStringLiteral("b1"));
    window->navigator().popToRoot();

    auto *hide = home->onboarding()->findChild<QToolButton *>(QStringLiteral("hideGuide"));
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->toolTip(), QStringLiteral("پنهان کردن راهنما"));
    shell_test::click(hide);
    settle();
    EXPECT_EQ(store->setting(QStringLiteral("ui.onboardingDismissed")), QStringLiteral("1"));
    EXPECT_FALSE(home->onboarding()->isVisibleTo(home));
}

TEST_F(HomeScreenTest, OverviewAndCardsFollowTheStore)
{
    fillSample();
    HomeScreen *home = showHome();
    EXPECT_TRUE(home->overview()->isVisibleTo(home));
    EXPECT_FALSE(home->emptyState()->isVisibleTo(home));
    const QList<BuildingCard *> cards = home->buildingCards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->building().id, QStringLiteral("b2")); // the store's order
    EXPECT_EQ(cards[1]->statTexts(), (QStringList{"۵", "۲", "۲"}));
    EXPECT_EQ(cards[1]->overdueText(), QStringLiteral("طلب معوق: ۲،۵۷۰،۰۰۰ تومان"));
    EXPECT_EQ(cards[0]->overdueText(), QStringLiteral("بدون طلب معوق"));
    EXPECT_TRUE(cards[1]->chargeButton()->isVisibleTo(cards[1])); // a charge is set
    EXPECT_FALSE(cards[0]->chargeButton()->isVisibleTo(cards[0]));

    const QList<OverviewStatCard *> tiles = home->overview()->tiles();
    EXPECT_EQ(tiles[0]->tile().value, QStringLiteral("۲،۵۷۰،۰۰۰"));
    EXPECT_EQ(tiles[2]->tile().value, QStringLiteral("۷"));
    EXPECT_EQ(tiles[2]->tile().caption, QStringLiteral("۲ ساختمان"));
    QStringList kinds;
    for (OverviewActionCard *card : home->overview()->actionCards())
        kinds << card->action().title;
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("۱ فاکتور مجتمع یاس آماده تسویه است"),
                                  QStringLiteral("شارژ مهر برج آفتاب صادر نشده"),
                                  QStringLiteral("۲ واحد برج آفتاب بیش از ۱۵ روز بدهکارند")}));
    EXPECT_EQ(home->overview()->debtorRows().size(), 3);

    // "تسویه همه" settles the ready invoices and says so; the card goes.
    OverviewActionCard *ready = home->overview()->actionCards().first();
    ASSERT_NE(ready->button(), nullptr);
    shell_test::click(ready->button());
    EXPECT_EQ(store->invoice(QStringLiteral("j1"))->status, InvoiceStatus::settled);
    EXPECT_EQ(snack(), QStringLiteral("فاکتورهای آماده تسویه، تسویه شدند."));
    settle();
    EXPECT_EQ(home->overview()->actionCards().size(), 2);

    // "صدور شارژ" asks first; once issued the card goes and the card's button stays.
    OverviewActionCard *charge = home->overview()->actionCards().first();
    shell_test::click(charge->button());
    EXPECT_EQ(overlayName(), QStringLiteral("monthlyChargeDialog"));
    shell_test::click(shell_test::overlayButton("confirmButton"));
    settle();
    EXPECT_TRUE(isMonthlyChargeIssued(*store, QStringLiteral("b1"), jalaliMonthKey(now)));
    EXPECT_EQ(home->overview()->actionCards().size(), 1);
    EXPECT_TRUE(home->buildingCards()[1]->chargeButton()->isVisibleTo(home->buildingCards()[1]));

    // A building deleted elsewhere leaves the list; renamed, its card follows.
    Building yas = *store->building(QStringLiteral("b2"));
    yas.name = QStringLiteral("یاس نو");
    store->saveBuilding(yas, false);
    settle();
    EXPECT_EQ(home->buildingCards()[0]->building().name, QStringLiteral("یاس نو"));
    store->deleteBuilding(QStringLiteral("b2"));
    settle();
    ASSERT_EQ(home->buildingCards().size(), 1);
    EXPECT_EQ(home->overview()->tiles()[2]->tile().caption, QStringLiteral("۱ ساختمان"));
}

// What a home built afresh shows: the refresh of a kept home must show the same.
struct Shown {
    QStringList cards, actions, debtors;
    bool operator==(const Shown &) const = default;
};
QStringList shownByCards(const QList<BuildingCard *> &cards)
{
    QStringList out;
    for (BuildingCard *card : cards)
        out << card->building().name + QLatin1Char('|') + card->statTexts().join(QLatin1Char(',')) +
                   QLatin1Char('|') + card->overdueText() + QLatin1Char('|') + card->collectionText();
    return out;
}
Shown shownBy(HomeScreen *home)
{
    Shown s;
    s.cards = shownByCards(home->buildingCards());
    for (OverviewActionCard *card : home->overview()->actionCards())
        s.actions << card->action().title + QLatin1Char('|') + card->action().subtitle;
    for (DebtorRowWidget *row : home->overview()->debtorRows())
        s.debtors << row->row().label + QLatin1Char('|') + QString::number(row->row().entry.debt);
    return s;
}
// What a home built afresh from the store shows.
Shown shownByANewHome(AppStore &store)
{
    HomeScreen other(store);
    other.refreshNow();
    return shownBy(&other);
}
void PrintTo(const Shown &s, std::ostream *os)
{
    *os << (s.cards + s.actions + s.debtors).join(QStringLiteral(" / ")).toStdString();
}

TEST_F(HomeScreenTest, RefreshKeepsTheWidgetsOfWhatDidNotChange)
{
    fillSample();
    HomeScreen *home = showHome();
    auto fresh = [this] { return shownByANewHome(*store); };
    auto actionOf = [home](OverviewAction::Kind kind) -> OverviewActionCard * {
        for (OverviewActionCard *card : home->overview()->actionCards())
            if (card->action().kind == kind)
                return card;
        return nullptr;
    };
    const QList<BuildingCard *> cards = home->buildingCards(); // b2, b1
    const QList<DebtorRowWidget *> debtors = home->overview()->debtorRows();
    OverviewActionCard *overdue = actionOf(OverviewAction::Kind::overdueDebtors);
    OverviewActionCard *ready = actionOf(OverviewAction::Kind::readyToSettle);
    ASSERT_NE(overdue, nullptr);
    ASSERT_NE(ready, nullptr);
    const QString yasOverdue = cards[0]->overdueText();

    // A payment in "برج آفتاب": one building recomputed, every widget kept, the
    // touched card, the overdue card and the debtor rows show the new figures.
    setPaidAmount(QStringLiteral("i1"), QStringLiteral("u3"), 600000, true);
    settle();
    EXPECT_EQ(home->figures().lastRecomputed(), 1);
    EXPECT_EQ(home->buildingCards(), cards);
    EXPECT_EQ(home->overview()->debtorRows(), debtors);
    EXPECT_EQ(actionOf(OverviewAction::Kind::overdueDebtors), overdue);
    EXPECT_EQ(actionOf(OverviewAction::Kind::readyToSettle), ready);
    EXPECT_EQ(overdue->action().title, QStringLiteral("۱ واحد برج آفتاب بیش از ۱۵ روز بدهکارند"));
    EXPECT_EQ(cards[0]->overdueText(), yasOverdue);
    EXPECT_EQ(shownBy(home), fresh());

    // A new building: its card is made, the others stay.
    addBuilding(QStringLiteral("b3"));
    settle();
    EXPECT_EQ(home->figures().lastRecomputed(), 1);
    ASSERT_EQ(home->buildingCards().size(), 3);
    EXPECT_EQ(home->buildingCards()[0]->building().id, QStringLiteral("b3"));
    EXPECT_EQ(home->buildingCards().mid(1), cards);
    EXPECT_EQ(shownBy(home), fresh());

    // Reordered by a load (the oldest made newest): the same cards in the new order.
    QHash<QString, BuildingCard *> cardOf;
    for (BuildingCard *card : home->buildingCards())
        cardOf.insert(card->building().id, card);
    Building sun = *store->building(QStringLiteral("b1"));
    sun.createdAt = now + testing_support::kDay;
    store->saveBuilding(sun, false);
    store->loadAll();
    settle();
    QStringList order;
    for (const Building &b : store->allBuildings())
        order << b.id;
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order[0], QStringLiteral("b1"));
    const QList<BuildingCard *> reordered = home->buildingCards();
    ASSERT_EQ(reordered.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reordered[i], cardOf.value(order[i])) << i;
        EXPECT_EQ(reordered[i]->building().id, order[i]);
        EXPECT_TRUE(reordered[i]->isVisibleTo(home));
    }
    // Laid out in that order, top to bottom.
    EXPECT_LT(reordered[0]->y(), reordered[1]->y());
    EXPECT_LT(reordered[1]->y(), reordered[2]->y());
    EXPECT_EQ(shownBy(home), fresh());

    // Waiting behind an undo, a building's card and its action cards leave at once;
    // back, it returns.
    QPointer<BuildingCard> yas = cardOf.value(QStringLiteral("b2"));
    QList<BuildingCard *> others = reordered;
    others.removeAll(yas.data());
    store->markPendingDelete(QStringLiteral("b2"));
    settle();
    EXPECT_EQ(home->buildingCards(), others);
    EXPECT_TRUE(!yas || !yas->isVisibleTo(home));
    EXPECT_EQ(actionOf(OverviewAction::Kind::readyToSettle), nullptr);
    EXPECT_EQ(shownBy(home), fresh());
    store->clearPendingDelete(QStringLiteral("b2"));
    settle();
    ASSERT_EQ(home->buildingCards().size(), 3);
    EXPECT_EQ(home->buildingCards()[order.indexOf(QStringLiteral("b2"))]->building().id,
              QStringLiteral("b2"));
    EXPECT_EQ(shownBy(home), fresh());
}

// A restore brings many buildings in one notification: the refresh makes the cards in
// and near the viewport, the turns after it the others. A card that is there shows its
// building's figures as the store has them, and the scroll bar and Tab reach every card.
TEST_F(HomeScreenTest, CardsOfManyBuildingsComeAsTheyAreReached)
{
    fillSample();
    addChargedBuildings(0, 40);
    const auto expected = [this] { return shownByANewHome(*store); };
    const auto waiting = [](HomeScreen *home) {
        return home->waitingCardCount() + home->overview()->waitingActionCount();
    };
    const auto actionTexts = [](const QList<OverviewActionCard *> &cards) {
        QStringList out;
        for (OverviewActionCard *card : cards)
            out << card->action().title + QLatin1Char('|') + card->action().subtitle;
        return out;
    };
    // The home's first refresh, as it shows, without a turn after it.
    const auto freshHome = [this] {
        window->resize(900, 760);
        auto *home = new HomeScreen(*store);
        window->navigator().setRoot(home);
        return home;
    };

    {
        SCOPED_TRACE("the turns after the refresh");
        HomeScreen *home = freshHome();
        const QList<BuildingCard *> first = home->madeBuildingCards();
        const QList<OverviewActionCard *> firstActions = home->overview()->madeActionCards();
        ASSERT_GE(first.size(), 2);
        ASSERT_GT(home->waitingCardCount(), 0);
        ASSERT_GE(firstActions.size(), 2);
        ASSERT_GT(home->overview()->waitingActionCount(), 0);
        const Shown all = expected();
        ASSERT_EQ(all.cards.size(), 42);
        ASSERT_GT(all.actions.size(), 40);
        EXPECT_EQ(shownByCards(first), all.cards.mid(0, first.size()));
        EXPECT_EQ(actionTexts(firstActions), all.actions.mid(0, firstActions.size()));
        // Figures that change while cards wait reach the cards made and those made after.
        addInvoice(QStringLiteral("late"), now - 20 * testing_support::kDay,
                   {makeItem(QStringLiteral("a"), QStringLiteral("late"), 700000, {"m29u"})},
                   QStringLiteral("m29"));
        setPaidAmount(QStringLiteral("i2"), QStringLiteral("u2"), 400000, true);
        // The rest come on timers of their own: wait for them (a loaded machine fires them late).
        EXPECT_TRUE(shell_test::waitFor([&] { return waiting(home) == 0 && !home->isUpdating(); }));
        settle();
        const QList<BuildingCard *> made = home->madeBuildingCards();
        EXPECT_EQ(made.mid(0, first.size()), first);
        const Shown now = expected();
        EXPECT_EQ(shownByCards(made), now.cards);
        EXPECT_EQ(actionTexts(home->overview()->madeActionCards()), now.actions);
        EXPECT_EQ(shownBy(home), now);
        for (qsizetype i = 1; i < made.size(); ++i) {
            EXPECT_TRUE(made[i]->isVisibleTo(home)) << i;
            EXPECT_LT(made[i - 1]->y(), made[i]->y()) << i;
        }
    }
    {
        SCOPED_TRACE("scrolled to the end");
        HomeScreen *home = freshHome();
        ASSERT_GT(waiting(home), 0);
        QScrollBar *bar = home->scroll()->verticalScrollBar();
        // Held at the end while the cards come and are laid out, as a manager holding the bar there.
        EXPECT_TRUE(shell_test::waitFor([&] {
            bar->setValue(bar->maximum());
            return waiting(home) == 0 && !home->isUpdating();
        }));
        settle();
        bar->setValue(bar->maximum());
        settle();
        const QList<BuildingCard *> made = home->madeBuildingCards();
        const Shown all = expected();
        EXPECT_EQ(shownByCards(made), all.cards);
        EXPECT_EQ(actionTexts(home->overview()->madeActionCards()), all.actions);
        ASSERT_FALSE(made.isEmpty());
        QWidget *viewport = home->scroll()->viewport();
        const QRect last(made.last()->mapTo(viewport, QPoint(0, 0)), made.last()->size());
        EXPECT_TRUE(viewport->rect().contains(last)) << last.y() << " in " << viewport->height();
    }
    {
        SCOPED_TRACE("walked with Tab");
        HomeScreen *home = freshHome();
        ASSERT_GT(home->waitingCardCount(), 0);
        const QList<BuildingCard *> first = home->madeBuildingCards();
        first.front()->setFocus(Qt::TabFocusReason);
        // The keyboard in the list: every card is made, so Tab goes on to the next.
        EXPECT_EQ(home->waitingCardCount(), 0);
        const QList<BuildingCard *> all = home->madeBuildingCards();
        EXPECT_EQ(cardsReachedByTab(all.size()), all);
    }
    {
        SCOPED_TRACE("the action cards walked with Tab");
        HomeScreen *home = freshHome();
        ASSERT_GT(home->overview()->waitingActionCount(), 0);
        const QList<OverviewActionCard *> first = home->overview()->madeActionCards();
        first.front()->button()->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(home->overview()->waitingActionCount(), 0);
        const QList<OverviewActionCard *> all = home->overview()->madeActionCards();
        EXPECT_EQ(actionTexts(all), expected().actions);
        QList<OverviewActionCard *> reached{first.front()};
        for (int i = 0; i < 2 * all.size() && reached.size() < all.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QWidget *focus = QApplication::focusWidget())
                if (auto *card = qobject_cast<OverviewActionCard *>(focus->parentWidget()))
                    reached << card;
        }
        EXPECT_EQ(reached, all);
    }
}

// A restore into an empty home brings the overview and every card in one notification:
// they stay behind the line until each is laid out and painted off screen, never shown
// half made, and then show what a home built afresh shows, laid out where the column puts
// them, in the keyboard's order. A change meanwhile, or a query, is taken in.
TEST_F(HomeScreenTest, OverviewAndCardsThatComeAnewShowOnceReady)
{
    HomeScreen *home = showHome();
    ASSERT_TRUE(home->emptyState()->isVisibleTo(home));
    const auto expected = [this] { return shownByANewHome(*store); };
    // The pieces of the overview and the cards that show (none while they are prepared).
    const auto shownPieces = [home] {
        int shown = 0;
        for (QWidget *w : home->findChildren<BuildingCard *>())
            shown += w->isVisible();
        for (QWidget *w : home->findChildren<OverviewActionCard *>())
            shown += w->isVisible();
        for (QWidget *w : home->findChildren<OverviewStatCard *>())
            shown += w->isVisible();
        return shown;
    };

    addChargedBuildings(0, 10);
    // The listener's turn: the figures are in, the line stands for the overview and the cards.
    QApplication::processEvents();
    // (Queried through the home, the overview, the empty state or the cards would be shown now.)
    ASSERT_TRUE(home->isUpdating());
    EXPECT_TRUE(home->updatingLine()->isVisible());
    EXPECT_FALSE(home->findChild<QWidget *>(QStringLiteral("homeEmpty"))->isVisible());
    EXPECT_EQ(shownPieces(), 0);
    for (int turn = 0; turn < 5 && home->isUpdating(); ++turn) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(home->isUpdating() ? shownPieces() : 0, 0) << turn;
    }
    // A change while they are prepared is what they show.
    Building renamed = *store->building(QStringLiteral("m03"));
    renamed.name = QStringLiteral("برج نو");
    store->saveBuilding(renamed, false);
    for (int turn = 0; turn < 5000 && home->isUpdating(); ++turn) {
        EXPECT_EQ(shownPieces(), 0) << turn;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ASSERT_FALSE(home->isUpdating());
    settle();
    EXPECT_FALSE(home->updatingLine()->isVisible());
    const Shown now = expected();
    ASSERT_EQ(now.cards.size(), 10);
    EXPECT_TRUE(now.cards.join(QString()).contains(QStringLiteral("برج نو")));
    EXPECT_EQ(shownBy(home), now);
    EXPECT_TRUE(home->overview()->isVisible());
    const QList<BuildingCard *> cards = home->buildingCards();
    for (qsizetype i = 0; i < cards.size(); ++i) {
        EXPECT_TRUE(cards[i]->isVisible()) << i;
        EXPECT_EQ(cards[i]->height(), cards[i]->heightForWidth(cards[i]->width())) << i;
        if (i > 0) {
            EXPECT_EQ(cards[i]->y(),
                      cards[i - 1]->geometry().bottom() + 1 + cards[i]->parentWidget()->layout()->spacing())
                << i;
        }
    }
    for (OverviewActionCard *card : home->overview()->actionCards()) {
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(card->width(), home->overview()->width());
        EXPECT_EQ(card->height(), card->heightForWidth(card->width()));
    }
    // Tab walks the building cards in the list's order.
    cards.front()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(cardsReachedByTab(cards.size()), cards);

    // Emptied and filled again: a query while the pieces are prepared shows them at once.
    home->setFocus();
    {
        AppStore::Batch batch(*store);
        for (const Building &b : store->allBuildings())
            store->deleteBuilding(b.id);
        batch.commit();
    }
    settle();
    ASSERT_TRUE(home->emptyState()->isVisibleTo(home));
    addChargedBuildings(10, 16);
    QApplication::processEvents();
    ASSERT_TRUE(home->isUpdating());
    EXPECT_EQ(home->buildingCards().size(), 6);
    EXPECT_FALSE(home->isUpdating());
    EXPECT_FALSE(home->updatingLine()->isVisible());
    EXPECT_EQ(shownBy(home), expected());
    for (BuildingCard *card : home->buildingCards())
        EXPECT_TRUE(card->isVisible());
}

TEST_F(HomeScreenTest, CardOpensItsPageAndItsEditor)
{
    fillSample();
    HomeScreen *home = showHome();
    BuildingCard *card = home->buildingCards()[1];
    shell_test::click(card);
    ASSERT_NE(topAs<BuildingPage>(), nullptr);
    EXPECT_EQ(topAs<BuildingPage>()->buildingId(), QStringLiteral("b1"));
    window->navigator().popToRoot();
    settle();
    // A long press (and the context menu) opens the editor instead.
    QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
    QTest::qWait(650);
    QTest::mouseRelease(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_EQ(overlayName(), QStringLiteral("buildingEditor"));
    EXPECT_EQ(window->navigator().depth(), 1);
    // "فاکتور جدید" with units: the invoice editor of the building.
    Overlay::closeTop();
    settle();
    shell_test::click(card->newInvoiceButton());
    ASSERT_NE(topAs<InvoiceEditorPage>(), nullptr);
    EXPECT_EQ(topAs<InvoiceEditorPage>()->state().buildingId(), QStringLiteral("b1"));
}

TEST_F(HomeScreenTest, AutoOpenOnlyBuildingOncePerProcess)
{
    addBuilding(QStringLiteral("b1"));
    addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    showHome();
    ASSERT_NE(topAs<BuildingPage>(), nullptr);
    window->navigator().popToRoot();
    // Later visits stay home.
    showHome();
    EXPECT_EQ(topAs<BuildingPage>(), nullptr);

    struct Case {
        const char *what;
        std::function<void()> prepare;
    } cases[] = {
        {"switched off",
         [&] { store->setSetting(QStringLiteral("ui.autoOpenSingle"), QStringLiteral("0")); }},
        {"two buildings",
         [&] {
             store->setSetting(QStringLiteral("ui.autoOpenSingle"), QStringLiteral("1"));
             addBuilding(QStringLiteral("b2"));
         }},
    };
    for (const Case &c : cases) {
        c.prepare();
        resetAutoOpenForTesting();
        showHome();
        EXPECT_EQ(topAs<BuildingPage>(), nullptr) << c.what;
    }
    store->deleteBuilding(QStringLiteral("b2"));
    store->markPendingDelete(QStringLiteral("u1")); // its only unit is waiting behind an undo
    store->setSetting(QStringLiteral("ui.autoOpenSingle"), QStringLiteral("1"));
    resetAutoOpenForTesting();
    showHome();
    EXPECT_EQ(topAs<BuildingPage>(), nullptr);
}

TEST_F(HomeScreenTest, RailAndHeaderFollowTheWindowWidth)
{
    struct Case {
        int width;
        bool rail, buttons, menu, subtitle;
    } cases[] = {
        {1000, true, false, false, true},
        {999, false, true, false, true},
        {429, false, false, true, false},
        {360, false, false, true, false},
    };
    for (const Case &c : cases) {
        HomeScreen *home = showHome(c.width);
        HomeHeader *h = home->header();
        EXPECT_EQ(home->rail()->isVisibleTo(home), c.rail) << c.width;
        EXPECT_EQ(h->settingsButton()->isVisibleTo(h), c.buttons) << c.width;
        EXPECT_EQ(h->contactsButton()->isVisibleTo(h), c.buttons) << c.width;
        EXPECT_EQ(h->moreButton()->isVisibleTo(h), c.menu) << c.width;
        EXPECT_EQ(h->subtitle()->isVisibleTo(h), c.subtitle) << c.width;
        EXPECT_EQ(h->searchButton()->toolTip(), QStringLiteral("جستجو (Ctrl+K)"));
    }
    HomeScreen *home = showHome(1100);
    EXPECT_EQ(home->rail()->destinations(), (QStringList{"home", "contacts", "settings"}));
    home->rail()->choose(QStringLiteral("home"));
    EXPECT_EQ(window->navigator().depth(), 1);
    home->rail()->choose(QStringLiteral("settings"));
    EXPECT_EQ(window->navigator().depth(), 2);
}

TEST_F(HomeScreenTest, SidesKeepThePagePaddingWhenTheWindowNarrows)
{
    // The try that found the fault narrowed a wide window by hand: the sides must
    // follow the width the content ends up with, not one it passed through. The
    // scroll bar keeps its room in the side padding, so the sides are measured in
    // the scroll area, bar and all.
    fillSample();
    HomeScreen *home = showHome(1280);
    for (const int width : {1280, 990, 700, 360, 1100, 360}) {
        window->resize(width, 760);
        settle();
        const QWidget *scroll = home->findChild<QScrollArea *>("homeScroll");
        const QWidget *overview = home->overview();
        const int start = overview->mapTo(scroll, QPoint(0, 0)).x();
        const int side = pagePaddingForWidth(scroll->width()).left();
        EXPECT_EQ(start, side) << width;
        EXPECT_EQ(scroll->width() - start - overview->width(), side) << width;
        if (width == 360)
            EXPECT_EQ(side, 20);
    }
}

// A layout asks the cards their heights at several widths on every pass: each text is
// shaped once per font and width, so coming back to widths laid out before shapes none.
TEST_F(HomeScreenTest, WidthsLaidOutBeforeShapeNoTextAgain)
{
    fillSample();
    showHome(1100);
    const auto visit = [this] {
        for (const int width : {700, 360, 1100}) {
            window->resize(width, 760);
            settle();
        }
    };
    visit();
    const quint64 before = text_cache::shapings();
    visit();
    EXPECT_EQ(text_cache::shapings(), before);
}

TEST_F(HomeScreenTest, Pictures)
{
    shell_test::savePagePictures(QStringLiteral("home"), QStringLiteral("home-empty"),
                                 [this] { return new HomeScreen(*store); });
    addBuilding(QStringLiteral("b9"));
    shell_test::savePagePictures(QStringLiteral("home"), QStringLiteral("home-guide"),
                                 [this] { return new HomeScreen(*store); });
    store->deleteBuilding(QStringLiteral("b9"));
    fillSample();
    shell_test::savePagePictures(QStringLiteral("home"), QStringLiteral("home"),
                                 [this] { return new HomeScreen(*store); });
    saveTallPictures(
        QStringLiteral("home"), QStringLiteral("home"), [this] { return new HomeScreen(*store); }, 1500);
}

} // namespace

TEST_F(HomeScreenTest, ABuildingCardShowsItsRingOnlyFromTheKeyboard)
{
    fillSample();
    HomeScreen *home = showHome();
    const QList<BuildingCard *> cards = home->buildingCards();
    ASSERT_FALSE(cards.isEmpty());
    shell_test::expectRingOnlyFromTheKeyboard(cards[0]);
}

TEST_F(HomeScreenTest, AMainDebtorOpensItsUnitFromTheKeyboardWithItsRing)
{
    fillSample();
    HomeScreen *home = showHome();
    const QList<DebtorRowWidget *> rows = home->overview()->debtorRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows[0]->focusPolicy() & Qt::TabFocus);
    shell_test::expectRingOnlyFromTheKeyboard(rows[0]);
    const QString unit = rows[0]->row().entry.unit.id;
    rows[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows[0], Qt::Key_Return);
    settle();
    ASSERT_NE(topAs<UnitPage>(), nullptr);
    EXPECT_EQ(topAs<UnitPage>()->unitId(), unit);
}
