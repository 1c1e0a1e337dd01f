#pragma once

// The home screen: the header with the search and navigation buttons, the
// quick-start guide for a new manager, the overview and one card per building
// (or the invitation to make the first one), a navigation rail on wide windows,
// the "آپارتمان جدید" button and Ctrl+N. Leaving the application from here asks
// first (the window's close). After its first frame it may open the only building.

#include "buildings/overview_figures.h"
#include "kit/error_guard.h"
#include "kit/page.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QProgressBar;

namespace ravelto::ui {

class BuildingCard;
class EmptyState;
class FloatingButton;
class HomeOverview;
class TextLabel;
class TonalButton;

// The title row of the home.
class HomeHeader : public QWidget {
    Q_OBJECT
public:
    HomeHeader(AppStore &store, QWidget *parent = nullptr);
    // On a wide window the rail offers the contacts and settings instead.
    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    // Narrower than 430 times the text scale: no subtitle, the "بیشتر" menu.
    bool isNarrow() const;
    TonalButton *searchButton() const { return m_search; }
    TonalButton *moreButton() const { return m_more; }
    TonalButton *contactsButton() const { return m_contacts; }
    TonalButton *settingsButton() const { return m_settings; }
    TextLabel *subtitle() const { return m_subtitle; }
    QWidget *cloudSlot() const { return m_cloudSlot; }
    // The "بیشتر" menu's entries, and what choosing each does.
    void chooseMenu(const QString &value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    void openMenu();

    AppStore &m_store;
    bool m_wide = false;
    TextLabel *m_subtitle;
    QWidget *m_cloudSlot;
    TonalButton *m_search = nullptr;
    TonalButton *m_more = nullptr;
    TonalButton *m_contacts = nullptr;
    TonalButton *m_settings = nullptr;
};

// One step of the quick-start guide.
class OnboardingStep : public QWidget {
    Q_OBJECT
public:
    OnboardingStep(int number, const QString &text, QWidget *parent = nullptr);
    void setState(bool done, bool active);
    bool isDone() const { return m_done; }
    bool isActive() const { return m_active; }
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The words' font: bold while active, struck out once done.
    QFont textFont() const;
    QRectF textRect(double width) const;
    int m_number;
    QString m_text;
    bool m_done = false;
    bool m_active = false;
};

// The quick-start guide: three steps until all three are done or it is hidden.
class OnboardingCard : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingCard(AppStore &store, QWidget *parent = nullptr);
    void refresh();
    QList<OnboardingStep *> steps() const { return m_steps; }
    int doneCount() const { return m_done; }
    QString countText() const;
    void runStep(int index);
    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppStore &m_store;
    QList<OnboardingStep *> m_steps;
    TextLabel *m_count;
    QWidget *m_progress;
    int m_done = 0;
};

// The rail of a wide window: the search, and the home, contacts and settings.
class NavigationRail : public QWidget {
    Q_OBJECT
public:
    explicit NavigationRail(AppStore &store, QWidget *parent = nullptr);
    QStringList destinations() const;
    void choose(const QString &destination);
    QSize sizeHint() const override;

    // The destination the keyboard is on while the rail has the focus, else -1.
    int focusedItem() const { return hasFocus() ? m_focus : -1; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Item {
        QString id;
        QString icon;
        QString label;
        QRectF rect;
    };
    void arrange();
    void focusItem(int item);
    AppStore &m_store;
    TonalButton *m_search;
    QList<Item> m_items;
    static constexpr int kFirstKeyItem = 1; // the keys skip "خانه", where the rail stands
    int m_focus = kFirstKeyItem;
};

class HomeScreen : public Page {
    Q_OBJECT
public:
    explicit HomeScreen(AppStore &store, QWidget *parent = nullptr);
    ~HomeScreen() override;

    HomeHeader *header() const { return m_header; }
    OnboardingCard *onboarding() const
    {
        refreshIfStale();
        return m_onboarding;
    }
    HomeOverview *overview() const
    {
        upToDate();
        return m_overview;
    }
    EmptyState *emptyState() const
    {
        upToDate();
        return m_empty;
    }
    NavigationRail *rail() const { return m_rail; }
    FloatingButton *newBuildingButton() const { return m_fab; }
    // The building cards, in the order they are shown. These queries answer for the
    // store as it is even while a page covers the home (they take the refresh it waits for),
    // and make the cards that wait to be made (see updateCards).
    QList<BuildingCard *> buildingCards() const;
    // The cards made so far, in order, and how many wait (tests).
    QList<BuildingCard *> madeBuildingCards() const;
    int waitingCardCount() const
    {
        upToDate();
        return int(m_waitingCards.size());
    }
    const OverviewFigures &figures() const
    {
        upToDate();
        return *m_figures;
    }
    // While every building is recomputed a part a turn, or the overview and the cards that
    // come anew are laid out and painted off screen (see refresh), the line that stands for
    // them; whether that is under way.
    QWidget *updatingLine() const { return m_updatingBox; }
    bool isUpdating() const { return m_figuresPending || m_staging; }
    QScrollArea *scroll() const { return m_scroll; }

    // The "آپارتمان جدید" of the button, the empty state and Ctrl+N.
    void newBuilding();

protected:
    void refresh() override;
    void layoutChanged(bool wide) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes the refresh that waits for the home's show, and the rest of a refresh
    // under way a part a turn, now (the queries above answer for the store as it is).
    void upToDate() const;
    void applyPadding();
    void updateCards();
    // How many cards from the top of the list reach one screen below the viewport.
    int cardsNearView() const;
    // Makes the cards that wait, in the list's order: those the viewport needs now
    // (`upTo` cards from the top), or every one (-1); then, in later turns, the others.
    void makeWaitingCards(int upTo);
    void makeMoreCards();
    void makeCard(const Building &building);
    // The made cards into the column, in the list's order.
    void layOutMadeCards();
    // The overview and the cards made for figures that come while they are hidden (the home
    // was empty, or the line stood for them) are prepared a part a turn before they show:
    // each piece given the room it will have (its texts laid out there), the pieces made for
    // the first screens painted once off screen (the glyphs they draw made), then all shown at once;
    // the first part gives the pieces their figures (and makes those that are new).
    void fillStaged();
    void choosePiecesToPaint();
    void stagePart();
    void showStaged();
    QList<std::pair<QWidget *, int>> stagedPieces() const;
    // The overview's and the cards' boxes into the stage, a window of the home's own that
    // never shows, and back into the column, hidden: a widget painted off screen lays out
    // the window it stands in as if every hidden widget above it showed, so it is painted
    // where that moves nothing on screen.
    void intoStage();
    void outOfStage();
    void paintOffScreen(QWidget *piece);
    // The guide's steps are all done: its hiding for good is written down.
    void writeGuideDismissalAfterCheck();
    void writeGuideDismissal();

    std::unique_ptr<OverviewFigures> m_figures;
    NavigationRail *m_rail;
    QWidget *m_hairline;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QWidget *m_headerBox;
    HomeHeader *m_header;
    QWidget *m_onboardingBox;
    OnboardingCard *m_onboarding;
    QWidget *m_overviewBox;
    HomeOverview *m_overview;
    QWidget *m_updatingBox;
    QWidget *m_updating;
    bool m_figuresPending = false; // a refresh goes on a part a turn
    bool m_wholeFigures = false;   // the next refresh recomputes every building it must
    LaterOnce m_partLater{this, [this] {
                              if (m_figuresPending)
                                  refreshNow();
                          }};
    bool m_staging = false; // the overview and the cards are prepared before they show
    LaterOnce m_stageLater{this, [this] {
                               if (m_staging)
                                   stagePart();
                           }};
    bool m_stageFilled = false;             // the pieces have the figures of the refresh that began it
    qint64 m_stageNow = 0;                  // the moment of that refresh
    bool m_paintChosen = false;             // the pieces to paint off screen are chosen
    QHash<const QWidget *, int> m_placedAt; // the width each staged piece was laid out at
    QList<QPointer<QWidget>> m_toPaint;     // the staged pieces still to paint off screen
    QList<QFont> m_fontsToMake;             // the fonts they paint with, still to make
    QImage m_scratch;                       // where they are painted
    QWidget *m_stage = nullptr;
    QWidget *m_cardsBox;
    QVBoxLayout *m_cardsLayout;
    QHash<QString, BuildingCard *> m_cards;
    QStringList m_cardOrder;        // every building with figures, in the store's order
    QList<Building> m_waitingCards; // those whose card is not made yet, in the same order
    QList<BuildingCard *> m_laid;   // the made cards in the column's layout, in order
    LaterOnce m_moreCardsLater{this, [this] { makeMoreCards(); }};
    EmptyState *m_empty;
    FloatingButton *m_fab = nullptr;
    bool m_shownOnce = false;
    bool m_framePainted = false;
    bool m_guideDismissalDue = false;
};

// Opens the only building's page after the home's first frame, once per process:
// when "ui.autoOpenSingle" is on, the store holds exactly one building and it has
// units. Returns whether it opened it.
bool autoOpenSingleBuilding(HomeScreen *home);
// Lets a test try again.
void resetAutoOpenForTesting();

} // namespace ravelto::ui
