#pragma once

// The one QApplication of the UI benchmarks (offscreen unless QT_QPA_PLATFORM says
// otherwise), with the bundled fonts and the right-to-left layout.
//
// It keeps the longest time (by the clock: the thread's own processor time costs a
// system call here, which slowed the window measurably) one delivery of an event on
// the main thread took that was not inside another one (one piece of an event-loop
// turn, which nothing else interrupts), since the last call of longestDeliveryMs(true).
//
// With RAVELTO_BENCH_SLOW=<ms> set, every delivery of an event on the main thread
// that is not inside another one (one piece of an event-loop turn) and takes more
// than that much of the thread's processor time or of the clock's (a thread that
// waited for a core) goes to stderr, with its receiver, the event's type, both
// times and the monotonic moment it ended; so does processor time spent between
// two deliveries (the dispatcher's own work).

#include "kit/fonts.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ravelto::bench {

class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;

    // The longest delivery since the last call that restarted the count.
    static double longestDeliveryMs(bool restart)
    {
        auto *app = static_cast<BenchApplication *>(qApp);
        const double longest = app->m_longest;
        if (restart)
            app->m_longest = 0;
        return longest;
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        static const double slowMs = [] {
            const char *ms = std::getenv("RAVELTO_BENCH_SLOW");
            return ms ? std::atof(ms) : -1.0;
        }();
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (slowMs < 0) {
            const double start = clockMs(CLOCK_MONOTONIC);
            ++m_depth;
            const bool result = QApplication::notify(receiver, event);
            --m_depth;
            m_longest = std::max(m_longest, clockMs(CLOCK_MONOTONIC) - start);
            return result;
        }
        const double cpu = clockMs(CLOCK_THREAD_CPUTIME_ID);
        const double wall = clockMs(CLOCK_MONOTONIC);
        if (m_lastEnd > 0 && cpu - m_lastEnd > slowMs)
            std::fprintf(stderr, "slow between %.1f ms cpu at %.3f\n", cpu - m_lastEnd, wall / 1e3);
        const int type = int(event->type());
        QByteArray name =
            QByteArray(receiver->metaObject()->className()) + ' ' + receiver->objectName().toUtf8();
        for (QObject *up = receiver->parent(); up && name.size() < 200; up = up->parent())
            name += QByteArray(" < ") + up->metaObject()->className() + ' ' + up->objectName().toUtf8();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const double spent = clockMs(CLOCK_THREAD_CPUTIME_ID) - cpu;
        const double end = clockMs(CLOCK_MONOTONIC);
        m_longest = std::max(m_longest, end - wall);
        if (spent > slowMs || end - wall > slowMs)
            std::fprintf(stderr, "slow %.1f ms cpu %.1f wall type %d to %s at %.3f\n", spent, end - wall,
                         type, name.constData(), end / 1e3);
        m_lastEnd = clockMs(CLOCK_THREAD_CPUTIME_ID);
        return result;
    }

private:
    static double clockMs(clockid_t clock)
    {
        timespec t{};
        clock_gettime(clock, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    int m_depth = 0;
    double m_lastEnd = 0;
    double m_longest = 0;
};

} // namespace ravelto::bench

inline void ensureApplication()
{
    if (qApp)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "ravelto_bench_ui";
    static char *argv[] = {name, nullptr};
    new ravelto::bench::BenchApplication(argc, argv);
    ravelto::ui::loadBundledFonts();
    QApplication::setLayoutDirection(Qt::RightToLeft);
}
