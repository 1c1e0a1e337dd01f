#include "kit/layout.h"

#include "kit/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLayout>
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

LayoutHold::LayoutHold(QWidget *view)
{
    if (!view || !view->isVisible())
        return;
    const auto hold = [this](QLayout *layout) {
        if (layout && layout->isEnabled()) {
            layout->setEnabled(false);
            m_held.append(layout);
        }
    };
    hold(view->layout());
    for (QLayout *layout : view->findChildren<QLayout *>())
        hold(layout);
}

LayoutHold::~LayoutHold()
{
    // What each layout would show in the next turn, one relayout apiece: a widget
    // added to it while its parent shows, and not hidden on purpose.
    for (const QPointer<QLayout> &layout : std::as_const(m_held)) {
        if (!layout)
            continue;
        for (int i = 0; i < layout->count(); ++i) {
            QWidget *widget = layout->itemAt(i)->widget();
            if (widget && widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
                widget->parentWidget() && widget->parentWidget()->isVisible())
                widget->show();
        }
    }
    // Every layout the refresh changed has its relayout posted already; one whose
    // widget was resized meanwhile (which a held layout lets pass) is asked for one.
    for (const QPointer<QLayout> &layout : std::as_const(m_held)) {
        if (!layout)
            continue;
        layout->setEnabled(true);
        QWidget *owner = layout->parentWidget();
        if (!owner || owner->layout() != layout)
            continue;
        const QRect room =
            owner->testAttribute(Qt::WA_LayoutOnEntireRect) ? owner->rect() : owner->contentsRect();
        if (layout->geometry() != room)
            layout->invalidate();
    }
}

void keepTabStopsInOrder(const QList<QWidget *> &parts)
{
    QWidget *window = nullptr;
    for (QWidget *part : parts)
        if (part) {
            window = part->window();
            break;
        }
    if (!window)
        return;
    // The stops of each part in the order the window's chain has them now.
    QList<QList<QWidget *>> stops(parts.size());
    QWidget *w = window;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            for (qsizetype i = 0; i < parts.size(); ++i)
                if (parts[i] && (parts[i] == w || parts[i]->isAncestorOf(w))) {
                    stops[i].append(w);
                    break;
                }
        w = w->nextInFocusChain();
    } while (w && w != window);
    QWidget *previous = nullptr;
    for (const QList<QWidget *> &part : std::as_const(stops))
        for (QWidget *stop : part) {
            if (previous && previous->nextInFocusChain() != stop)
                QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
}

} // namespace ravelto::ui
