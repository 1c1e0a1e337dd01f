#pragma once

// The invoices tab of a building: month and status filters with their counts,
// the list grouped by month or in the manual order (rearranged by dragging),
// and, on a wide window, the chosen invoice in a side pane. The list is a model
// with a painted delegate, so 600 invoices cost only the rows in sight. The
// filters, the order mode and the selection live as long as the tab.

#include "core/accounting.h"
#include "invoices/invoice_detail_page.h"
#include "invoices/invoice_list.h"
#include "invoices/invoice_paint.h"
#include "kit/record_list_model.h"
#include "kit/record_list_view.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QToolButton;

namespace ravelto::ui {

class EmptyState;
class MonthFilterBar;

// One row of the list: a month header, an invoice card or the room below the last card.
struct InvoiceTabRow {
    enum Kind { header, card, footer };
    QString id;
    Kind kind = card;
    QString title;    // header
    QString trailing; // header
    Invoice invoice;  // its items' categories are read from the store when the card is painted
    InvoiceProgress progress;
    int dragIndex = -1;
    bool selected = false;
    bool operator==(const InvoiceTabRow &o) const;
};

class InvoiceListModel : public RecordListModel<InvoiceTabRow> {
public:
    using RecordListModel::RecordListModel;

protected:
    QVariant recordData(const InvoiceTabRow &row, int role) const override;
};

class InvoiceCardDelegate : public CardRowDelegate {
    Q_OBJECT
public:
    using CardRowDelegate::CardRowDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The quick-actions button (or the drag handle) of a card row.
    static QRect menuRect(const QRect &row, bool rtl);
    // How many of a card's category badges fit beside its total in that room, and the
    // number the "+" text then names (the further items and the badges left out).
    struct CategoryRow {
        int badges = 0;
        int more = 0;
    };
    static CategoryRow categoryRow(int badges, int moreItems, double room);
    // Whether the status badge stands beside the title on the card's first line: while
    // the title, in that room beside it, shows whole in its two lines; else the badge goes
    // to the end of the date's line, so a narrow card (a phone, a large text) shows its
    // title, not its first words.
    static bool badgeBesideTitle(const QString &title, const QFont &font, double room);
    // Drops the measured titles and badges, as a program that has just started has none.
    static void forgetMeasures();

protected:
    double rowHeight() const override { return 178; }
    void paintContent(QPainter &painter, const QRectF &content, const QModelIndex &index,
                      const RowState &state) const override;

private:
    // What the rows are measured with, kept while the theme keeps its look and shared by
    // the lists: a list asks the size of every row whenever its rows change, so each title
    // is laid out once, and a tab opened again finds its titles measured.
    struct Measures {
        quint64 generation = 0;
        TextWidths titles;
        double titleLine = 0;
        QHash<QString, QSizeF> badges;
    };
    static Measures &measures();
    static std::optional<Measures> &keptMeasures();
    QSizeF badgeSize(const CardStatus &status) const;
    // The width the title may take on the first line of a card of that width, with the
    // badge beside it or not.
    double titleRoom(double cardWidth, const QSizeF &badge) const;
    // The badge on the first line (empty when it goes to the date's line).
    QSizeF firstLineBadge(double cardWidth, const QSizeF &badge, const QString &title) const;
};

// The list with its gestures: tap, the quick-actions button, long press and
// right click, and the drag of the manual order. The quick-actions button and
// the drag handle are reached from the keyboard too (RecordListView's row
// buttons); with the handle on the keyboard, Up and Down move the card.
class InvoiceCardList : public RecordListView {
    Q_OBJECT
public:
    explicit InvoiceCardList(QWidget *parent = nullptr);
    void setManualOrder(bool manual) { m_manual = manual; }
    bool isDragging() const { return m_dragging; }

Q_SIGNALS:
    void actionsRequested(const QString &invoiceId);
    void moved(int from, int to);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isCard(const QModelIndex &index) const;
    int dropRow(const QPoint &pos) const;
    void endDrag();
    bool m_manual = false;
    QTimer m_longPress;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    QPoint m_dragPos;
    bool m_armed = false;    // held long enough to drag
    bool m_dragging = false; // the card follows the mouse
    bool m_moved = false;
};

// A status chip: filled with its colour when chosen.
class StatusFilterChip : public QAbstractButton {
    Q_OBJECT
public:
    StatusFilterChip(InvFilter filter, QWidget *parent = nullptr);
    void setCount(int count);
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }
    QSize sizeHint() const override;
    // The width its text is painted in at the chip's present size.
    double textRoom() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    InvFilter m_filter;
    bool m_chosen = false;
};

// The status chips' row, scrolled sideways when the window is too narrow for all five:
// a fade with an arrow stands at each side beyond which chips are hidden, the mouse
// wheel scrolls the row, and a chip reached with Tab scrolls into sight.
class StatusChipStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit StatusChipStrip(QWidget *parent = nullptr);
    // Chips hidden beyond the end (the left in right to left), or before the start.
    bool moreAtEnd() const;
    bool moreAtStart() const;
    // The fades that say so (shown only while chips are hidden there).
    QWidget *endFade() const { return m_endFade; }
    QWidget *startFade() const { return m_startFade; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeFades();
    void bringIntoSight(QWidget *chip);
    QWidget *m_endFade;
    QWidget *m_startFade;
};

class InvoiceFilterBar : public QWidget {
    Q_OBJECT
public:
    InvoiceFilterBar(std::function<void(InvFilter)> onFilter, std::function<void(std::optional<int>)> onMonth,
                     std::function<void()> onToggleOrder, QWidget *parent = nullptr);
    void setData(const InvoiceListState &state, const InvoiceListView &view);
    MonthFilterBar *months() const { return m_months; }
    StatusFilterChip *chip(InvFilter filter) const { return m_chips[size_t(filter)]; }
    QToolButton *orderButton() const { return m_order; }
    StatusChipStrip *chipStrip() const { return m_strip; }

private:
    MonthFilterBar *m_months;
    StatusChipStrip *m_strip;
    std::array<StatusFilterChip *, kInvFilterCount> m_chips{};
    QToolButton *m_order;
    QList<int> m_shownMonths;
    QMap<int, int> m_shownCounts;
    std::optional<int> m_shownMonth;
    bool m_monthsSet = false;
    int m_orderShown = -1; // the order mode the button's icon shows, -1 before the first
};

class InvoicesTab : public QWidget {
    Q_OBJECT
public:
    InvoicesTab(AppStore &store, QString buildingId, QWidget *parent = nullptr);
    ~InvoicesTab() override;

    const InvoiceListState &state() const { return m_state; }
    InvoiceListModel *model() const { return m_model; }
    InvoiceCardList *list() const { return m_list; }
    InvoiceFilterBar *filterBar() const { return m_bar; }
    // The empty states, once they have shown (none before).
    EmptyState *noInvoices() const { return m_noInvoices; }
    EmptyState *noMatch() const { return m_noMatch; }
    QWidget *sidePane() const { return m_pane; }
    InvoiceDetailPage *shownDetail() const { return m_detail; }
    EmptyState *paneHint() const { return m_paneHint; }

    void setFilter(InvFilter filter);
    void setMonth(std::optional<int> month);
    void toggleOrder();
    void clearFilter();
    // A card was tapped: the side pane on a wide window, else a full page.
    void openInvoice(const QString &invoiceId);
    // Runs the list again now (a store notification does it on the next turn).
    void refreshNow();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<InvoiceTabRow> computeRows();
    // Lays the tab out for the window's width: the side pane on a wide one.
    void followWidth();
    void applyLayout();
    void showSelection();
    void moveInvoice(int from, int to);
    void requestRefresh();

    AppStore &m_store;
    QString m_buildingId;
    InvoiceListState m_state;
    QStringList m_order; // the ids of the manual list as shown
    InvoiceListModel *m_model;
    InvoiceCardList *m_list;
    InvoiceFilterBar *m_bar;
    QWidget *m_main;
    QWidget *m_column;
    QWidget *m_rule;
    QWidget *m_pane;
    EmptyState *noInvoicesState();
    EmptyState *noMatchState();
    EmptyState *paneHintState();
    EmptyState *m_noInvoices = nullptr;
    EmptyState *m_noMatch = nullptr;
    EmptyState *m_paneHint = nullptr;
    QPointer<InvoiceDetailPage> m_detail;
    QString m_detailId;
    bool m_wide = false;
    bool m_refreshQueued = false;
};

} // namespace ravelto::ui
