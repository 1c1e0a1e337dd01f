// What every coalesced store notification costs the frame once the home shows: the
// appearance settings read, the theme built and compared, the home refreshed.

#include "app/root_app.h"
#include "bench_app.h"
#include "core/store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ravelto::ui;

namespace {

void BM_NotificationWithUnchangedLook(benchmark::State &state)
{
    ensureApplication();
    QTemporaryDir dir;
    RootApp root(dir.path());
    root.start();
    root.store()->loadAll();
    QCoreApplication::processEvents();
    if (!root.showingHome()) {
        state.SkipWithError("the home did not show");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // A setting the look does not read: one notification, one refresh of each listener.
        root.store()->setSetting(QStringLiteral("bench.counter"), QString::number(++i));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_NotificationWithUnchangedLook)->Unit(benchmark::kMicrosecond);

} // namespace
