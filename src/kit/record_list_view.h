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

#include <QListView>
#include <QMargins>
#include <QStyledItemDelegate>

namespace ravelto::ui {

class RecordListView : public QListView {
    Q_OBJECT
public:
    explicit RecordListView(QWidget *parent = nullptr);

    // Room around the rows: the sides and the top stay free of rows; the bottom
    // lets the last row scroll up above a floating button.
    void setContentPadding(const QMargins &padding);
    QMargins contentPadding() const { return m_padding; }

    // The id of the row at a point of the viewport, or the empty text.
    QString idAt(const QPoint &viewportPos) const;

Q_SIGNALS:
    // A click or Enter on a row.
    void recordActivated(const QString &id);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void updateGeometries() override;

private:
    QMargins m_padding;
};

class CardRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CardRowDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    struct RowState {
        bool hovered = false;
        bool selected = false;
        bool focused = false;
        bool rtl = true;
    };

protected:
    // The card's height at text scale 1 (the delegate scales it), without the gap.
    virtual double rowHeight() const = 0;
    // The gap below each card (12 unless overridden).
    virtual double rowGap() const;
    // Inside the card: 16 on every side unless overridden.
    virtual double contentInset() const;
    // Draws the row's content inside the card's inset rectangle.
    virtual void paintContent(QPainter &painter, const QRectF &content, const QModelIndex &index,
                              const RowState &state) const = 0;
};

} // namespace ravelto::ui
