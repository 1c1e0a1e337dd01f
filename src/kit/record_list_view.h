#pragma once

// The view and the delegate of the lists that can grow.
//
// RecordListView is a QListView set up the way every such list looks: on the
// page background, rows of one height painted by a delegate (the view asks the
// size of the first row only and paints only the rows in sight), pixel
// scrolling, the page padding around the rows, and recordActivated(id) for a
// click or Enter on a row.
//
// CardRowDelegate paints each row as a card (surface, radius, high-contrast
// border, hover and selection) with a gap below it, and leaves the inside to
// paintContent, which draws with the shared painters (painters.h):
//
//     class FundRowDelegate : public CardRowDelegate {
//     protected:
//         double rowHeight() const override { return 72; }
//         void paintContent(QPainter &p, const QRectF &r, const QModelIndex &index,
//                           const RowState &state) const override
//         {
//             const FundEntry &e = model(index)->at(index.row());
//             paintMoneyText(p, r, e.amount, {15, status::kAllPaid, 700}, Qt::AlignTrailing, state.rtl);
//         }
//     };

#include <QList>
#include <QListView>
#include <QMargins>
#include <QStyledItemDelegate>
#include <functional>

namespace ravelto::ui {

// A button the delegate paints inside a row (a call, an SMS, a menu, a drag handle).
struct RowButton {
    QString name;
    QRect rect; // in the viewport's coordinates
    QString toolTip;
    Qt::CursorShape cursor = Qt::PointingHandCursor;
};

// A row's painted buttons, in reading order, given the row's index and rectangle.
using RowButtonsOf = std::function<QList<RowButton>(const QModelIndex &index, const QRect &row)>;

class RecordListView : public QListView {
    Q_OBJECT
public:
    explicit RecordListView(QWidget *parent = nullptr);

    // Room around the rows: the sides and the top stay free of rows; the bottom
    // lets the last row scroll up above a floating button. The scroll bar keeps its
    // room (layout.h) in the padding of its side.
    void setContentPadding(const QMargins &padding);
    QMargins contentPadding() const { return m_padding; }

    // Lays the rows out again when their height (one for all) is no longer the one they
    // have: a delegate whose rows grow at some widths or with some content
    // (CardRowDelegate::rowHeightAt) changed its answer. The view calls it itself when
    // its viewport's width changes; a view whose rows' content changed without a change of rows
    // (new balances) calls it after.
    void followRowHeight();

    // The id of the row at a point of the viewport, or the empty text.
    QString idAt(const QPoint &viewportPos) const;

    // Where the delegate paints the buttons of a row. Each shows its tooltip and
    // cursor under the mouse and a click on it presses it (rowButtonPressed, not
    // recordActivated); the keyboard reaches them too: on the current row Tab (or the
    // arrow toward the row's end) goes from the row to each of its buttons in turn
    // and then on out of the list, Shift+Tab back, and Enter or Space presses the
    // one it is on, drawn with a ring.
    void setRowButtons(RowButtonsOf buttons);
    QList<RowButton> rowButtons(const QModelIndex &index) const;
    // The button under a point of the viewport, or none (an empty name).
    RowButton rowButtonAt(const QPoint &viewportPos) const;
    // The button of the current row the keyboard is on (an empty name: the row).
    QString focusedRowButton() const;
    void setFocusedRowButton(const QString &name);

Q_SIGNALS:
    // A click or Enter on a row.
    void recordActivated(const QString &id);
    // A click, or Enter or Space from the keyboard, on a painted button of a row.
    void rowButtonPressed(const QString &id, const QString &button);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;
    void changeEvent(QEvent *event) override;
    // Moves the keyboard to the next (or previous) button of the current row; false
    // when there is none that way.
    bool stepRowButton(bool forward);

private:
    void applyViewportMargins();
    QMargins m_padding;
    RowButtonsOf m_rowButtons;
    QString m_focusedButton;
    QString m_pressedButton; // the button a mouse press landed on
    bool m_buttonClick = false;
};

class CardRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CardRowDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The card inside a row's rectangle (the gap below it left out).
    QRectF cardRect(const QRect &row) const;

    struct RowState {
        bool hovered = false;
        bool selected = false;
        bool focused = false;
        bool rtl = true;
    };

protected:
    // The card's height at text scale 1 (the delegate scales it), without the gap.
    virtual double rowHeight() const = 0;
    // The card's height in pixels for rows as wide as the view's viewport: rowHeight
    // scaled, unless the rows arrange themselves otherwise at some widths (a pure
    // function of the width and the rows' content; RecordListView::followRowHeight).
    virtual double rowHeightAt(double width) const;
    // The gap below each card (12 unless overridden).
    virtual double rowGap() const;
    // Inside the card: 16 on every side unless overridden.
    virtual double contentInset() const;
    // Draws the row's content inside the card's inset rectangle.
    virtual void paintContent(QPainter &painter, const QRectF &content, const QModelIndex &index,
                              const RowState &state) const = 0;
};

} // namespace ravelto::ui
