// The workspace sync against the local HTTPS test service on 127.0.0.1, on the
// large data set: one whole sync (fetch, merge of the copy, export, upload) next
// to the export and the merge alone; and how late the event loop runs while the
// service holds a reply back.

#ifndef RAVELTO_NO_CLOUD_BENCH

#include "core/database.h"
#include "core/dataset.h"
#include "core/store.h"
#include "exchange/cloud_api.h"
#include "exchange/cloud_service.h"
#include "exchange/cloud_session.h"
#include "exchange/interchange.h"
#include "exchange/workspace_sync.h"
#include "support/cloud_test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

struct CloudBench {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
    testing::CloudTestServer server;
    QString workspace;
};

CloudBench &bench()
{
    static CloudBench *b = [] {
        auto *s = new CloudBench;
        s->db = std::make_unique<AppDatabase>(s->dir.path());
        generateDataset(*s->db, 1);
        s->store = std::make_unique<AppStore>(*s->db);
        s->store->loadAll();
        s->server.setRecordBodies(false);
        s->server.start();
        setCloudBaseUrlForTesting(s->server.baseUrl());
        setCloudCaCertificatesForTesting(testing::CloudTestServer::caCertificates());
        setSessionToken(
            *s->store, s->server.addUser(QStringLiteral("bench@example.com"), QStringLiteral("password123")));
        s->store->setSetting(kCloudUserKey, QStringLiteral(R"({"email_verified":true})"));
        s->workspace = s->server.addWorkspace(QStringLiteral("bench@example.com"), QStringLiteral("bench"));
        // The service already holds this data: every sync merges a full copy.
        s->server.setBlob(s->workspace, 1, QString::fromUtf8(exportBackupDocument(*s->store)));
        return s;
    }();
    return *b;
}

template <class T, class Start> ApiResult<T> await(Start &&start)
{
    std::optional<ApiResult<T>> out;
    start([&out](ApiResult<T> r) { out = std::move(r); });
    while (!out)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return *out;
}

void BM_WorkspaceSync(benchmark::State &state)
{
    CloudBench &b = bench();
    const CloudService cloud(*b.store);
    for (auto _ : state) {
        const auto r = await<WorkspaceSync>([&](auto done) { syncWorkspaceBlob(cloud, b.workspace, done); });
        if (!r.succeeded())
            state.SkipWithError("sync failed");
    }
}

void BM_ExportAndMergeAlone(benchmark::State &state)
{
    CloudBench &b = bench();
    const QString copy = b.server.blobData(b.workspace);
    for (auto _ : state) {
        benchmark::DoNotOptimize(mergeBackupDocument(*b.store, copy));
        benchmark::DoNotOptimize(exportBackupDocument(*b.store));
    }
}

// While the service holds a reply back, a 10 ms timer keeps firing: the largest
// lateness of its ticks over one second.
void BM_EventLoopWhileReplyHeld(benchmark::State &state)
{
    CloudBench &b = bench();
    const CloudService cloud(*b.store);
    setCloudTimeoutsForTesting(CloudTimeouts{15000, 1500});
    qint64 worst = 0;
    for (auto _ : state) {
        b.server.holdNext(QStringLiteral("/workspaces"));
        bool answered = false;
        cloud.apiGet(QStringLiteral("/workspaces"), [&](ApiResult<QJsonObject>) { answered = true; });
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last - 10);
            last = now;
        });
        tick.start(10);
        while (clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        tick.stop();
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    setCloudTimeoutsForTesting(std::nullopt);
    state.counters["worst_late_ms"] = double(worst);
}

} // namespace

BENCHMARK(BM_WorkspaceSync)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportAndMergeAlone)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EventLoopWhileReplyHeld)->Unit(benchmark::kMillisecond)->Iterations(2);

#endif // RAVELTO_NO_CLOUD_BENCH
