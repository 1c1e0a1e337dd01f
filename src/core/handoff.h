#pragma once

// Work handed from one thread to another: to the thread of an object, whose
// event loop runs it, or to Qt's pool of threads. Qt's queues order what the
// caller did before against the call. The thread checker (a ThreadSanitizer
// build) does not see inside Qt's own libraries, so there a lock that it does
// see stands for that order; without it every hand-over would be reported as
// a race. Elsewhere these are the plain Qt calls.
//
//   postTo(QCoreApplication::instance(), [result] { … });   // from a worker
//   runOnPool([snapshot] { … });                             // from the event loop

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define RAVELTO_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RAVELTO_THREAD_CHECKER 1
#endif
#endif

#ifdef RAVELTO_THREAD_CHECKER
#include <mutex>
#endif

namespace ravelto {

#ifdef RAVELTO_THREAD_CHECKER
namespace handoff_detail {
// Held while a hand-over is queued, taken where it runs and where it is dropped.
std::recursive_mutex &order();

template <class F> class Handed {
public:
    explicit Handed(F f) : m_f(std::move(f)) {}
    Handed(Handed &&other) : m_f(std::move(other.m_f)) {}
    Handed(const Handed &other) : m_f(other.m_f) {}
    ~Handed() { std::lock_guard<std::recursive_mutex> lock(order()); }
    void operator()()
    {
        {
            std::lock_guard<std::recursive_mutex> lock(order());
        }
        m_f();
    }

private:
    F m_f;
};
} // namespace handoff_detail
#endif

// Runs `function` on the thread of `context` through its event loop (a queued
// call); it is dropped, not run, when the context goes first.
template <class F> void postTo(QObject *context, F function)
{
#ifdef RAVELTO_THREAD_CHECKER
    std::lock_guard<std::recursive_mutex> lock(handoff_detail::order());
    QMetaObject::invokeMethod(context, handoff_detail::Handed<F>(std::move(function)), Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(context, std::move(function), Qt::QueuedConnection);
#endif
}

// Runs `function` on a thread of Qt's global pool.
template <class F> void runOnPool(F function)
{
#ifdef RAVELTO_THREAD_CHECKER
    std::lock_guard<std::recursive_mutex> lock(handoff_detail::order());
    QThreadPool::globalInstance()->start(handoff_detail::Handed<F>(std::move(function)));
#else
    QThreadPool::globalInstance()->start(std::move(function));
#endif
}

} // namespace ravelto
