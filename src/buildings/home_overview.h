#pragma once

// The overview block of the home screen: three figure tiles (what is owed, this
// month's invoices and collection, units and buildings), the action cards
// (the month's charge, overdue debtors, invoices ready to settle) and the three
// main debtors. It shows the figures OverviewFigures assembled; its pieces are
// painted from the current theme.

#include "buildings/overview_figures.h"
#include "kit/error_guard.h"
#include "kit/layout.h"

#include <QFont>
#include <QList>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class TonalButton;

// One figure tile.
class OverviewStatCard : public QWidget {
    Q_OBJECT
public:
    explicit OverviewStatCard(QWidget *parent = nullptr);
    void setTile(const OverviewTile &tile);
    const OverviewTile &tile() const { return m_tile; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OverviewTile m_tile;
};

// One action card: its icon, title and subtitle on the card's colour, and its button.
class OverviewActionCard : public QWidget {
    Q_OBJECT
public:
    OverviewActionCard(const OverviewAction &action, bool withButton, QWidget *parent = nullptr);
    const OverviewAction &action() const { return m_action; }
    // New texts for the same kind of card of the same building (the button's label
    // goes with the kind).
    void setAction(const OverviewAction &action);
    TonalButton *button() const { return m_button; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void triggered(const OverviewAction &action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layout {
        QRectF icon, title, subtitle;
        double height = 0;
    };
    // Where the pieces go at a width, and the lines of the title and the subtitle there
    // (the kit's text cache keeps them for the paint that follows the layout).
    Layout layoutFor(double width, QStringList *titleLines = nullptr,
                     QStringList *subtitleLines = nullptr) const;
    OverviewAction m_action;
    TonalButton *m_button = nullptr;
    HeightsByWidth m_heights; // a pass over the home asks a few widths, again and again
};

// One row of the main debtors.
class DebtorRowWidget : public QWidget {
    Q_OBJECT
public:
    DebtorRowWidget(const DebtorRow &row, bool clickable, QWidget *parent = nullptr);
    const DebtorRow &row() const { return m_row; }
    void setRow(const DebtorRow &row);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked(const QString &unitId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    DebtorRow m_row;
    bool m_clickable;
};

class HomeOverview : public QWidget {
    Q_OBJECT
public:
    explicit HomeOverview(AppStore &store, QWidget *parent = nullptr);

    // Shows the figures. An action card stays the same widget while its building
    // keeps that kind of card (its texts updated in place), the debtor rows are
    // repainted in place, and widgets are made or dropped only for cards and rows
    // that came or went.
    void setFigures(const HomeFigures &figures, qint64 now);

    QList<OverviewStatCard *> tiles() const { return m_tiles; }
    // The action cards, in order, every one made (see updateActions); those made so far,
    // and how many wait.
    QList<OverviewActionCard *> actionCards() const;
    QList<OverviewActionCard *> madeActionCards() const { return m_actionCards; }
    int waitingActionCount() const { return int(m_waitingActions.size()); }
    // Makes the action cards that wait, the first `upTo` of the list (-1: all); the others
    // follow in later turns.
    void makeWaitingActions(int upTo);
    // How many action cards from the top of the list reach `height` below it.
    static int actionCardsIn(int height);
    // The fonts its tiles, action cards and debtor rows paint with, at the current text
    // size (see BuildingCard::paintedFonts).
    static QList<QFont> paintedFonts();
    QList<DebtorRowWidget *> debtorRows() const { return m_debtorRows; }
    // The pieces shown now (the tiles, the action cards made, the debtors' card), each with
    // the width the overview's layout gives it when the overview is `width` wide: a home
    // that fills a hidden overview lays them out and paints them before it shows it.
    QList<std::pair<QWidget *, int>> piecesAt(int width) const;

    // What an action card's button does (tests press it through here too).
    void runAction(const OverviewAction &action);

private:
    void updateActions(const QList<OverviewAction> &actions);
    void updateDebtors(const QList<DebtorRow> &rows);
    void makeActionCard(const OverviewAction &action);
    void makeMoreActions();

    AppStore &m_store;
    QList<OverviewStatCard *> m_tiles;
    QVBoxLayout *m_actionsLayout;
    QWidget *m_actionsBox;
    QList<OverviewActionCard *> m_actionCards;                     // made, in the list's order
    QList<OverviewAction> m_waitingActions;                        // not made yet, in the same order
    QList<std::pair<OverviewAction::Kind, QString>> m_actionOrder; // every action's key
    LaterOnce m_moreActionsLater{this, [this] { makeMoreActions(); }};
    QWidget *m_debtorsCard;
    QVBoxLayout *m_debtorsLayout;
    QList<DebtorRowWidget *> m_debtorRows;
};

// Settles the invoices one after the other, then says so while `context` is there.
void settleAllReady(QWidget *context, AppStore &store, const QStringList &invoiceIds);

} // namespace ravelto::ui
