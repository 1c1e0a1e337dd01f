#include "kit/layout.h"

#include "kit/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>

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

void revealInColumns(QWidget *widget)
{
    for (QWidget *p = widget ? widget->parentWidget() : nullptr; p && !p->isWindow(); p = p->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(p->parentWidget());
        // A column: its vertical bar scrolls, its horizontal one is off (a strip of
        // chips scrolls its own way, as right to left asks).
        if (!area || area->viewport() != p || !area->widget() ||
            area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            continue;
        const QRect at(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
        QScrollBar *bar = area->verticalScrollBar();
        const int top = bar->value();
        const int bottom = top + area->viewport()->height();
        // As much of it as the viewport holds, its top first.
        if (at.top() < top)
            bar->setValue(at.top());
        else if (at.bottom() > bottom)
            bar->setValue(std::min(at.top(), at.bottom() - area->viewport()->height() + 1));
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
    // The pass runs now, the outer layouts first: a frame asked for earlier in this turn
    // would otherwise be painted before the relayouts asked for here (Qt sends what was
    // posted while it sends its events in a round after them), and would draw every
    // widget the refresh added where it was made, in the corner at 100 × 30, wrapping
    // its texts at that width. A scroll area then takes its content's new size from the
    // request the content posted it.
    QList<QPointer<QWidget>> areas;
    for (const QPointer<QLayout> &layout : std::as_const(m_held)) {
        QWidget *owner = layout ? layout->parentWidget() : nullptr;
        if (!owner || owner->layout() != layout || !owner->isVisible() || !layout->activate())
            continue;
        if (QWidget *viewport = owner->parentWidget();
            viewport && qobject_cast<QAbstractScrollArea *>(viewport->parentWidget()))
            areas << viewport;
    }
    // Only the requests the held columns posted their scroll areas, not every widget's.
    for (const QPointer<QWidget> &viewport : std::as_const(areas))
        if (viewport)
            QCoreApplication::sendPostedEvents(viewport, QEvent::LayoutRequest);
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

namespace {
QList<QWidget *> tabStopsOf(QWidget *part)
{
    QList<QWidget *> stops;
    if (part->focusPolicy() & Qt::TabFocus)
        stops << part;
    for (QWidget *child : part->findChildren<QWidget *>())
        if (child->focusPolicy() & Qt::TabFocus)
            stops << child;
    return stops;
}
} // namespace

void placeTabStopsAfter(QWidget *after, QWidget *part)
{
    if (!after || !part || after->window() != part->window())
        return;
    const QList<QWidget *> before = tabStopsOf(after);
    QWidget *previous = before.isEmpty() ? after : before.last();
    for (QWidget *stop : tabStopsOf(part)) {
        if (previous->nextInFocusChain() != stop)
            QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

} // namespace ravelto::ui
