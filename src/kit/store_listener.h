#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// Runs a view's refresh once per event-loop turn, however many store notifications
// arrived in it. Owned by the view (its parent), so it stops with the view.
//
// A view that is not on screen waits: when the turn comes while the widget that
// owns the listener (the owner, or the nearest widget above it) is hidden inside
// a window that shows (a page under the top one, a tab not chosen), the view
// marks itself stale and refreshes when it is shown again, before that frame is
// painted. Outside a shown window (a view a test builds without showing it) the
// refresh runs at once, as it always did. Work that must follow every
// notification whatever shows (scheduling the automatic sync) asks for
// `always`.
//
//   m_listener = new StoreListener(store, this, [this] { refresh(); });
//   // a query that reads the view's state while it may be hidden:
//   m_listener->refreshIfStale();
class StoreListener : public QObject {
    Q_OBJECT
public:
    enum class When { shown, always };

    StoreListener(const AppStore &store, QObject *owner, std::function<void()> refresh,
                  When when = When::shown);
    // Any other notifier: the refresh follows its signal in the same way.
    template <typename Sender, typename Signal>
    StoreListener(const Sender *sender, Signal signal, QObject *owner, std::function<void()> refresh,
                  When when = When::shown)
        : QObject(owner), m_refresh(std::move(refresh)), m_when(when)
    {
        connect(sender, signal, this, &StoreListener::notify);
    }

    // Asks for a refresh in the next event-loop turn (what a notification does).
    void notify();
    bool pending() const { return m_pending; }
    // A notification came while the view was off screen; its refresh waits for the show.
    bool isStale() const { return m_stale; }
    // Runs the refresh now when one waits for the view's show (a query of a hidden view).
    void refreshIfStale();
    // Runs the refresh now, whatever waits (a view refreshed by hand).
    void refreshNow();
    int refreshCount() const { return m_refreshes; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run();
    // The widget whose being on screen decides: the owner or the nearest widget above it.
    QWidget *view() const;

    std::function<void()> m_refresh;
    When m_when = When::shown;
    bool m_pending = false;
    bool m_stale = false;
    int m_refreshes = 0;
    QPointer<QWidget> m_watched; // where the show is awaited while stale
};

} // namespace ravelto::ui
