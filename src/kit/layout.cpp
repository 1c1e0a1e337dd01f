#include "kit/layout.h"

#include <QApplication>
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

} // namespace ravelto::ui
