#pragma once

#include <QObject>
#include <functional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// Runs a view's refresh once per event-loop turn, however many store notifications
// arrived in it. Owned by the view (its parent), so it stops with the view.
class StoreListener : public QObject {
    Q_OBJECT
public:
    StoreListener(const AppStore &store, QObject *owner, std::function<void()> refresh);
    // Any other notifier: the refresh follows its signal in the same way.
    template <typename Sender, typename Signal>
    StoreListener(const Sender *sender, Signal signal, QObject *owner, std::function<void()> refresh)
        : QObject(owner), m_refresh(std::move(refresh))
    {
        connect(sender, signal, this, &StoreListener::notify);
    }

    // Asks for a refresh in the next event-loop turn (what a notification does).
    void notify();
    bool pending() const { return m_pending; }
    int refreshCount() const { return m_refreshes; }

private:
    void run();

    std::function<void()> m_refresh;
    bool m_pending = false;
    int m_refreshes = 0;
};

} // namespace ravelto::ui
