#include "kit/store_listener.h"

#include "core/store.h"
#include "kit/error_guard.h"

namespace ravelto::ui {

StoreListener::StoreListener(const AppStore &store, QObject *owner, std::function<void()> refresh)
    : QObject(owner), m_refresh(std::move(refresh))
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

void StoreListener::run()
{
    // Cleared first: a notification raised by the refresh itself asks for one more turn.
    m_pending = false;
    ++m_refreshes;
    if (m_refresh)
        runGuarded(m_refresh);
}

} // namespace ravelto::ui
