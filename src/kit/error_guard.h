#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ravelto::ui {

// The last-resort handler for an error that no action caught: hides the snackbar
// that shows (an undo snackbar closed this way deletes its record) and shows
// "خطا: " and the error in white on red, at most four lines, for six seconds.
// Without a snackbar host nothing is shown. The application goes on.
void rootErrorHandler(const std::exception &error);
void rootErrorHandler(const QString &message);

// Hands the exception being handled (call only inside a catch block) to rootErrorHandler.
void reportCurrentException();

// Runs fn; an exception that leaves it goes to rootErrorHandler. Returns false then.
bool runGuarded(const std::function<void()> &fn);

// Wraps a deferred callback (timers, signal lambdas, queued calls) so that an
// exception it throws reaches rootErrorHandler instead of unwinding through Qt:
//     QTimer::singleShot(0, this, guarded([this] { … }));
//     connect(button, &QPushButton::clicked, this, guarded([this] { … }));
namespace detail {
// Calls fn with the longest prefix of args it accepts, as Qt does for a slot that
// takes fewer arguments than the signal carries.
template <typename F, typename Tuple, std::size_t... I>
void callPrefix(F &fn, Tuple &args, std::index_sequence<I...>)
{
    if constexpr (std::is_invocable_v<F &, std::tuple_element_t<I, Tuple>...>) {
        fn(std::get<I>(args)...);
    } else {
        static_assert(sizeof...(I) > 0, "the callback cannot be called with these arguments");
        if constexpr (sizeof...(I) > 0)
            callPrefix(fn, args, std::make_index_sequence<sizeof...(I) - 1>());
    }
}
} // namespace detail

template <typename F> auto guarded(F fn)
{
    return [fn = std::move(fn)](auto &&...args) mutable {
        runGuarded([&] {
            auto tuple = std::forward_as_tuple(std::forward<decltype(args)>(args)...);
            detail::callPrefix(fn, tuple, std::make_index_sequence<sizeof...(args)>());
        });
    };
}

// A call asked any number of times and run once, guarded, on a short precise timer
// after it was first asked (asked again from inside it, it runs once more). Work done
// a slice at a time goes on in such calls: timers, not posted calls, since a chain of
// posted calls runs ahead of every timer and paint and forms one long turn.
//
//   LaterOnce m_more{this, [this] { makeSomeMore(); }};   // a member of the owner
//   m_more.ask();
class LaterOnce {
public:
    LaterOnce(QObject *owner, std::function<void()> fn, int delayMs = 1)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(delayMs);
        QObject::connect(&m_timer, &QTimer::timeout, owner, guarded(std::move(fn)));
    }
    void ask()
    {
        if (!m_timer.isActive())
            m_timer.start();
    }
    bool asked() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

// One slice of such work: makes the first of `waiting` and as many after it as
// `budgetNs` allows, and takes them off the list.
template <typename T, typename Make> void makeForAWhile(QList<T> &waiting, qint64 budgetNs, Make &&make)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype made = 0;
    while (made < waiting.size() && (made == 0 || clock.nsecsElapsed() < budgetNs))
        make(waiting[made++]);
    waiting.remove(0, made);
}

// The application object: every event delivery runs guarded, so an exception
// thrown in an event handler or in a slot called from one is reported, not fatal.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// One guarded event delivery, the body of GuardedApplication::notify.
bool deliverGuarded(const std::function<bool()> &deliver);

} // namespace ravelto::ui
