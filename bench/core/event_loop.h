#pragma once

// Turns the event loop, asleep until something comes (at most `sliceMs` at a
// time), until `done` holds or `limitMs` have gone; whether it holds.
//
//   bool done = false;
//   QObject::connect(job, &MergeJob::finished, [&] { done = true; });
//   waitOnLoop(done, 600'000);

#include <QCoreApplication>
#include <QElapsedTimer>

inline bool waitOnLoop(const bool &done, qint64 limitMs, int sliceMs = 5)
{
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, sliceMs);
    return done;
}
