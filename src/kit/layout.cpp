#include "kit/layout.h"

#include "kit/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

namespace ravelto::ui {

int windowWidthOf(const QWidget *context)
{
    if (!context)
        return 0;
    const QWidget *window = context->window();
    return window ? window->width() : context->width();
}

QMargins pagePaddingForWidth(int windowWidth, int top, int bottom)
{
    const int side = qBound(20, (windowWidth - 880) / 2, 4000);
    return QMargins(side, top, side, bottom);
}

QMargins pagePadding(const QWidget *context, int top, int bottom)
{
    return pagePaddingForWidth(windowWidthOf(context), top, bottom);
}

bool isWideWidth(int windowWidth)
{
    return windowWidth >= 1000;
}

bool isWideLayout(const QWidget *context)
{
    return isWideWidth(windowWidthOf(context));
}

Qt::Alignment startSide(bool rightToLeft)
{
    return (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

Qt::Alignment startAlignment()
{
    return startSide(QApplication::isRightToLeft()) | Qt::AlignVCenter;
}

void HeightsByWidth::sync() const
{
    const quint64 look = themeGeneration();
    if (look != m_look) {
        m_look = look;
        forget();
    }
}

void keepScrollBarRoom(QAbstractScrollArea *area)
{
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

int scrollBarRoom(const QAbstractScrollArea *area)
{
    if (!area || area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOn)
        return 0;
    return area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area->verticalScrollBar());
}

QMargins besideScrollBar(const QMargins &padding, const QAbstractScrollArea *area)
{
    const int room = scrollBarRoom(area);
    QMargins m = padding;
    if (area && area->isRightToLeft())
        m.setLeft(qMax(0, m.left() - room));
    else
        m.setRight(qMax(0, m.right() - room));
    return m;
}

} // namespace ravelto::ui
