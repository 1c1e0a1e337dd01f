/*
 * Flows layout items into rows and owns them until takeAt() hands them out. The height for a width
 * and the real placement both come from arrange(), which differs only in whether it moves the
 * items, so the two cannot disagree.
 */
#include "kit/chip_flow.h"

#include <QStyle>
#include <QWidget>

namespace ravelto::ui {

ChipFlow::ChipFlow(QWidget *parent, int hGap, int vGap) : QLayout(parent), m_hGap(hGap), m_vGap(vGap)
{
    setContentsMargins(0, 0, 0, 0);
}

ChipFlow::~ChipFlow()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ChipFlow::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *ChipFlow::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *ChipFlow::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int ChipFlow::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void ChipFlow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize ChipFlow::sizeHint() const
{
    return minimumSize();
}

QSize ChipFlow::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int ChipFlow::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const QWidget *owner = parentWidget();
    const Qt::LayoutDirection direction = owner ? owner->layoutDirection() : Qt::LeftToRight;
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        // Limits the width alone: heightForWidth() passes a rectangle of height 0, which would
        // flatten the items without the large height put in its place.
        const QSize hint = item->sizeHint().boundedTo(area.size().expandedTo(QSize(area.width(), 1 << 20)));
        const int w = std::min(hint.width(), std::max(1, area.width()));
        // The first item of a row never wraps, however wide. With 200 of width, gaps of 8 and
        // items of 90, the second ends at 188 and stays, the third would end at 286 and wraps.
        if (x > area.x() && x + w > area.x() + area.width()) {
            x = area.x();
            y += lineHeight + m_vGap;
            lineHeight = 0;
        }
        if (apply) {
            const QRect place(x, y, w, hint.height());
            item->setGeometry(QStyle::visualRect(direction, area, place));
        }
        x += w + m_hGap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // The top margin is already in y; the bottom one is added here.
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace ravelto::ui
