/*
 * Places items side by side in rows or, as soon as one row does not fit, all of them in a single
 * column. rows() groups the items that are not empty, stacksAt() chooses the arrangement and
 * widthsInRow() shares out a row's width; heightForWidth() and setGeometry() both go through these
 * three, so they come to the same arrangement for the same width. The layout owns its items until
 * takeAt() hands one out. A change of the items has to end in invalidate(), because the kept
 * heights are looked up by width alone.
 */
#include "kit/row_or_column.h"

#include <QWidget>
#include <QWidgetItem>

namespace ravelto::ui {

RowOrColumn::RowOrColumn(QWidget *parent, int spacing, int perRow)
    : QLayout(parent), m_spacing(spacing), m_perRow(perRow)
{
    setContentsMargins(0, 0, 0, 0);
}

RowOrColumn::~RowOrColumn()
{
    // takeAt answers null once the list is empty, which ends the loop. Deleting a widget's item
    // leaves the widget itself to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void RowOrColumn::addWidget(QWidget *widget, int stretch)
{
    addChildWidget(widget);
    m_items.append({new QWidgetItemV2(widget), stretch});
    invalidate();
}

void RowOrColumn::addLayout(QLayout *layout, int stretch)
{
    addChildLayout(layout);
    m_items.append({layout, stretch});
    invalidate();
}

void RowOrColumn::addItem(QLayoutItem *item)
{
    m_items.append({item, 0});
    invalidate();
}

QLayoutItem *RowOrColumn::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index].item : nullptr;
}

QLayoutItem *RowOrColumn::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index).item;
    invalidate();
    return item;
}

void RowOrColumn::invalidate()
{
    m_heights.clear();
    QLayout::invalidate();
}

QList<QList<RowOrColumn::Entry>> RowOrColumn::rows() const
{
    QList<QList<Entry>> rows;
    for (const Entry &e : m_items) {
        if (e.item->isEmpty())
            continue;
        // With m_perRow 0 everything shares one row; with 2, five items make rows of 2, 2 and 1.
        if (rows.isEmpty() || (m_perRow > 0 && rows.last().size() >= m_perRow))
            rows.append(QList<Entry>());
        rows.last().append(e);
    }
    return rows;
}

bool RowOrColumn::stacksAt(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    for (const QList<Entry> &row : rows()) {
        int needed = 0;
        for (int i = 0; i < row.size(); ++i) {
            // A stretched item may be given down to its least width, the others their hint's.
            const Entry &e = row[i];
            needed += (i > 0 ? m_spacing : 0) +
                      (e.stretch > 0 ? e.item->minimumSize().width() : e.item->sizeHint().width());
        }
        // One row too wide stacks them all. Hints of 200 and 150 with a spacing of 16 need 366: an
        // inner width of 366 still fits, 365 stacks.
        if (needed > inner)
            return true;
    }
    return false;
}

QList<int> RowOrColumn::widthsInRow(const QList<Entry> &row, int width) const
{
    // Each item at its hint's width, the stretched ones sharing what is left.
    int fixed = 0, stretch = 0;
    for (int i = 0; i < row.size(); ++i) {
        fixed += (i > 0 ? m_spacing : 0) + (row[i].stretch > 0 ? 0 : row[i].item->sizeHint().width());
        stretch += row[i].stretch;
    }
    // Zero when the fixed items alone overflow the row, so a stretched item never gets a negative
    // width.
    const int spare = qMax(0, width - fixed);
    QList<int> widths;
    int given = 0, stretchSoFar = 0;
    for (const Entry &e : row) {
        if (e.stretch > 0) {
            // Whole pixels, the last stretched item taking what rounding left.
            stretchSoFar += e.stretch;
            // Each width is the difference of two running totals, so the parts add up to spare
            // exactly: 100 over three stretches of 1 gives totals 33, 66, 100 and widths 33, 33,
            // 34.
            const int until = spare * stretchSoFar / qMax(1, stretch);
            widths << until - given;
            given = until;
        } else {
            widths << e.item->sizeHint().width();
        }
    }
    return widths;
}

int RowOrColumn::itemHeight(QLayoutItem *item, int width) const
{
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

int RowOrColumn::heightForWidth(int width) const
{
    for (const auto &[w, h] : m_heights)
        if (w == width)
            return h;
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    // stacksAt takes the outer width and subtracts the margins itself; passing inner would
    // subtract them twice.
    const bool stacked = stacksAt(width);
    int height = 0, lines = 0;
    for (const QList<Entry> &row : rows()) {
        if (stacked) {
            for (const Entry &e : row)
                height += (lines++ > 0 ? m_spacing : 0) + itemHeight(e.item, inner);
            continue;
        }
        const QList<int> widths = widthsInRow(row, inner);
        int tallest = 0;
        for (int i = 0; i < row.size(); ++i)
            tallest = qMax(tallest, itemHeight(row[i].item, widths[i]));
        height += (lines++ > 0 ? m_spacing : 0) + tallest;
    }
    height += m.top() + m.bottom();
    // Heights for four widths at most are kept, the oldest dropped first.
    if (m_heights.size() >= 4)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

void RowOrColumn::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const bool stacked = stacksAt(rect.width());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int y = inner.top();
    for (const QList<Entry> &row : rows()) {
        if (stacked) {
            for (const Entry &e : row) {
                const int h = itemHeight(e.item, inner.width());
                e.item->setGeometry(QRect(inner.left(), y, inner.width(), h));
                y += h + m_spacing;
            }
            continue;
        }
        const QList<int> widths = widthsInRow(row, inner.width());
        int tallest = 0;
        for (int i = 0; i < row.size(); ++i)
            tallest = qMax(tallest, itemHeight(row[i].item, widths[i]));
        // A single row takes the height it is given, rows of a grid their own.
        const int rowHeight = m_perRow > 0 ? tallest : inner.height();
        int x = 0;
        for (int i = 0; i < row.size(); ++i) {
            const int w = widths[i];
            // In a single row an item keeps its own height, cut to the row's, and is centred: 40
            // in a row of 60 starts 10 below y. In a grid each item fills the row's height, so top
            // equals y.
            const int h = m_perRow > 0 ? rowHeight : qMin(rowHeight, itemHeight(row[i].item, w));
            const int top = y + (rowHeight - h) / 2;
            // QRect::right() is the last pixel inside, hence the + 1: in an inner rectangle from
            // 0, 300 wide, a first item of 100 starts at 200 in right to left.
            row[i].item->setGeometry(QRect(rtl ? inner.right() + 1 - x - w : inner.left() + x, top, w, h));
            x += w + m_spacing;
        }
        y += rowHeight + m_spacing;
    }
}

// The hint is for the rows side by side, even where the present width would stack them.
QSize RowOrColumn::sizeHint() const
{
    const QMargins m = contentsMargins();
    int width = 0, height = 0, lines = 0;
    for (const QList<Entry> &row : rows()) {
        int w = 0, tallest = 0;
        for (int i = 0; i < row.size(); ++i) {
            const QSize hint = row[i].item->sizeHint();
            w += hint.width() + (i > 0 ? m_spacing : 0);
            tallest = qMax(tallest, hint.height());
        }
        width = qMax(width, w);
        height += tallest + (lines++ > 0 ? m_spacing : 0);
    }
    return QSize(width, height).grownBy(m);
}

// Answering a whole row's width here would keep the layout from being made narrow enough to stack.
// Least widths of 200 and 150 give 200, while the heights add up with the spacing between them.
QSize RowOrColumn::minimumSize() const
{
    // One under the other: the widest of the items' least widths.
    const QMargins m = contentsMargins();
    int width = 0, height = 0, shown = 0;
    for (const Entry &e : m_items) {
        if (e.item->isEmpty())
            continue;
        const QSize least = e.item->minimumSize();
        width = qMax(width, least.width());
        height += least.height() + (shown++ > 0 ? m_spacing : 0);
    }
    return QSize(width, height).grownBy(m);
}

} // namespace ravelto::ui
