#include "kit/store_listener.h"

#include "core/store.h"
#include "kit/error_guard.h"
#include "kit/layout.h"

#include <QEvent>
#include <QWidget>

namespace ravelto::ui {

StoreListener::StoreListener(const AppStore &store, QObject *owner, std::function<void()> refresh, When when)
    : QObject(owner), m_refresh(std::move(refresh)), m_when(when)
{
    connect(&store, &AppStore::changed, this, &StoreListener::notify);
}

void StoreListener::notify()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &StoreListener::run, Qt::QueuedConnection);
}

QWidget *StoreListener::view() const
{
    for (QObject *o = parent(); o; o = o->parent())
        if (o->isWidgetType())
            return static_cast<QWidget *>(o);
    return nullptr;
}

void StoreListener::run()
{
    // Cleared first: a notification raised by the refresh itself asks for one more turn.
    m_pending = false;
    QWidget *widget = m_when == When::shown ? view() : nullptr;
    if (widget && !widget->isVisible() && widget->window()->isVisible()) {
        // Off screen in a window that shows: the refresh waits for the widget's show.
        m_stale = true;
        if (m_watched != widget) {
            if (m_watched)
                m_watched->removeEventFilter(this);
            m_watched = widget;
            widget->installEventFilter(this);
        }
        return;
    }
    refreshNow();
}

void StoreListener::refreshIfStale()
{
    if (m_stale)
        refreshNow();
}

void StoreListener::refreshNow()
{
    m_stale = false;
    if (m_watched) {
        m_watched->removeEventFilter(this);
        m_watched = nullptr;
    }
    ++m_refreshes;
    // One relayout of the view for the whole refresh, not one per widget it shows.
    const LayoutHold hold(view());
    if (m_refresh)
        runGuarded(m_refresh);
}

bool StoreListener::eventFilter(QObject *watched, QEvent *event)
{
    // The show comes before the widget's first paint: the frame shows fresh figures.
    if (event->type() == QEvent::Show && watched == m_watched && m_stale)
        refreshNow();
    return QObject::eventFilter(watched, event);
}

} // namespace ravelto::ui
