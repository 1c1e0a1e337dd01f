#pragma once

// A 10 ms timer from construction on: the most any of its ticks came late goes
// into `worst`. What a window's painting would see of a stalled event loop.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class LatenessProbe {
public:
    explicit LatenessProbe(qint64 &worst) : m_worst(worst)
    {
        m_clock.start();
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_worst = std::max(m_worst, now - m_last - 10);
            m_last = now;
        });
        m_tick.start(10);
    }
    qint64 elapsed() const { return m_clock.elapsed(); }
    void stop() { m_tick.stop(); }

private:
    qint64 &m_worst;
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
};
