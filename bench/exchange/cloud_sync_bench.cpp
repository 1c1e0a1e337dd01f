// The workspace sync against the local HTTPS test service on 127.0.0.1, on the
// large data set: one whole sync (fetch the copy, merge it, export, upload) next
// to the export and the merge of the same document alone, each on its own and
// the two taken in turn (their ratio is the goal); and how late the event loop
// runs while the service holds a reply back.
//
// The service runs in a process of its own, as a remote one would: its TLS and its
// handling of the copy (kept as the JSON string it came as, never decoded) go on
// beside the client instead of inside the client's process. So the sync's wall
// time is what the client pays: its TLS and the unescaping of the copy as it
// arrives (both on the requests' thread), the merge, the export, the upload sent,
// and the waits for the service's answers.
//
// The window keeps answering meanwhile: the event loop's lateness while the
// service holds a reply back, and while a copy arrives and is unescaped.

#ifndef RAVELTO_NO_CLOUD_BENCH

#include "core/database.h"
#include "core/dataset.h"
#include "core/store.h"
#include "exchange/cloud_api.h"
#include "exchange/cloud_service.h"
#include "exchange/cloud_session.h"
#include "exchange/interchange.h"
#include "exchange/json_reader.h"
#include "exchange/workspace_sync.h"
#include "lateness_probe.h"
#include "support/cloud_test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

// The test service as a process of its own (this binary started again with
// "--cloud-service <document>", see cloudServiceProcess), as a remote one would
// be: its TLS and its handling of the copy go on beside the client, never on the
// client's cores' share of this process. It is steered through its standard input
// and ends when that closes.
class ServiceProcess {
public:
    explicit ServiceProcess(const QByteArray &document)
    {
        m_document.open();
        m_document.write(document);
        m_document.flush();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--cloud-service"), m_document.fileName()});
        const QList<QByteArray> said = line().split(' ');
        if (said.size() == 3) {
            baseUrl = QString::fromUtf8(said[0]);
            token = QString::fromUtf8(said[1]);
            workspace = QString::fromUtf8(said[2]);
        }
    }
    ~ServiceProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

    // The service's next reply to a request whose path holds `path` never comes.
    void holdNext(const QString &path)
    {
        m_process.write("hold " + path.toUtf8() + '\n');
        m_process.waitForBytesWritten(10000);
        line(); // it holds from now on
    }

    // The processor time the service has taken so far, its threads together, in milliseconds.
    double cpuMs()
    {
        m_process.write("cpu\n");
        m_process.waitForBytesWritten(10000);
        return line().toDouble();
    }

    QString baseUrl;
    QString token;
    QString workspace;

private:
    QByteArray line()
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 120000)
            m_process.waitForReadyRead(1000);
        return m_process.readLine().trimmed();
    }

    QTemporaryFile m_document;
    QProcess m_process;
};

struct CloudBench {
    AppStore *store = nullptr;
    std::unique_ptr<ServiceProcess> service;
    QString workspace;
    QByteArray document;
};

CloudBench &bench()
{
    static CloudBench *b = [] {
        auto *s = new CloudBench;
        s->store = loadedDataset(1).store.get();
        s->document = exportBackupDocument(*s->store);
        // The service already holds this data: every sync merges a full copy.
        s->service = std::make_unique<ServiceProcess>(s->document);
        s->workspace = s->service->workspace;
        setCloudBaseUrlForTesting(s->service->baseUrl);
        setCloudCaCertificatesForTesting(testing::CloudTestServer::caCertificates());
        setSessionToken(*s->store, s->service->token);
        s->store->setSetting(kCloudUserKey, QStringLiteral(R"({"email_verified":true})"));
        // The checkpoint the load made due runs now, not half a second later
        // inside whichever benchmark comes first.
        s->store->database().checkpointIfDue();
        // One sync before any is timed: the process's first TLS session and its
        // first large buffers are not what any one sync costs.
        const CloudService cloud(*s->store);
        std::optional<ApiResult<WorkspaceSync>> warm;
        syncWorkspaceBlob(cloud, s->workspace, [&](ApiResult<WorkspaceSync> r) { warm = std::move(r); });
        while (!warm)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        s->store->database().checkpointIfDue();
        return s;
    }();
    return *b;
}

// The processor time this process has taken so far, its threads together, in milliseconds.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Waits in an event loop, as the window does: asleep until something comes.
template <class T, class Start> ApiResult<T> await(Start &&start)
{
    std::optional<ApiResult<T>> out;
    QEventLoop loop;
    start([&](ApiResult<T> r) {
        out = std::move(r);
        loop.quit();
    });
    if (!out)
        loop.exec();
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
    state.counters["document_MB"] = double(b.document.size()) / (1 << 20);
}

// What the sync does besides the network: merge the copy's bytes, then export.
void BM_ExportAndMergeAlone(benchmark::State &state)
{
    CloudBench &b = bench();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mergeBackupDocument(*b.store, QByteArrayView(b.document)));
        benchmark::DoNotOptimize(exportBackupDocument(*b.store));
    }
}

// The goal itself: a sync against export and merge alone, the two taken in
// turn so that both meet the machine in the same state; the ratio of their
// medians. On a shared machine the wall time of either swings by half and more
// from one run to the next, so processor time is given beside it, each thread's
// counted: of export and merge, this process's; of the sync, this process's
// (client_cpu_ms: what the application pays, its TLS and its copies of the
// copy and the upload included) and that with the service's added
// (sync_cpu_ms, cpu_ratio: the work of both ends).
void BM_SyncOverExportAndMerge(benchmark::State &state)
{
    CloudBench &b = bench();
    const CloudService cloud(*b.store);
    std::vector<double> syncs, alone, syncCpu, clientCpu, aloneCpu;
    QElapsedTimer clock;
    for (auto _ : state) {
        double cpu = processCpuMs();
        clock.start();
        benchmark::DoNotOptimize(mergeBackupDocument(*b.store, QByteArrayView(b.document)));
        benchmark::DoNotOptimize(exportBackupDocument(*b.store));
        alone.push_back(double(clock.nsecsElapsed()) / 1e6);
        aloneCpu.push_back(processCpuMs() - cpu);
        cpu = processCpuMs();
        const double serviceCpu = b.service->cpuMs();
        clock.start();
        const auto r = await<WorkspaceSync>([&](auto done) { syncWorkspaceBlob(cloud, b.workspace, done); });
        syncs.push_back(double(clock.nsecsElapsed()) / 1e6);
        clientCpu.push_back(processCpuMs() - cpu);
        syncCpu.push_back(clientCpu.back() + b.service->cpuMs() - serviceCpu);
        if (!r.succeeded())
            state.SkipWithError("sync failed");
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["sync_ms"] = median(syncs);
    state.counters["alone_ms"] = median(alone);
    state.counters["ratio"] = median(syncs) / std::max(median(alone), 1e-9);
    state.counters["sync_cpu_ms"] = median(syncCpu);
    state.counters["client_cpu_ms"] = median(clientCpu);
    state.counters["alone_cpu_ms"] = median(aloneCpu);
    state.counters["client_ratio"] = median(clientCpu) / std::max(median(aloneCpu), 1e-9);
    state.counters["cpu_ratio"] = median(syncCpu) / std::max(median(aloneCpu), 1e-9);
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
        b.service->holdNext(QStringLiteral("/workspaces"));
        bool answered = false;
        cloud.apiGet(QStringLiteral("/workspaces"), [&](ApiResult<QJsonObject>) { answered = true; });
        LatenessProbe probe(worst);
        while (probe.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        probe.stop();
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    setCloudTimeoutsForTesting(std::nullopt);
    state.counters["worst_late_ms"] = double(worst);
}

// While the copy arrives and is unescaped as it comes (on the requests'
// thread, as the sync has it), a 10 ms timer keeps firing: the largest
// lateness of its ticks, the reading of the copy from the reply included.
void BM_EventLoopWhileCopyArrives(benchmark::State &state)
{
    CloudBench &b = bench();
    const CloudService cloud(*b.store);
    const QString path = QStringLiteral("/workspaces/") + b.workspace + QStringLiteral("/blob");
    qint64 worst = 0;
    for (auto _ : state) {
        auto sink = std::make_shared<WorkspaceCopySink>();
        std::optional<WorkspaceCopy> copy;
        bool failed = false;
        cloud.apiGetBytes(
            path,
            [&](ApiResult<QByteArray> r) {
                if (r.succeeded())
                    copy = readWorkspaceCopy(r.take(), sink.get());
                failed = !copy;
            },
            sink);
        LatenessProbe probe(worst);
        while (!copy && !failed)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        probe.stop();
        if (failed || copy->document().size() != b.document.size()) {
            state.SkipWithError("the copy did not arrive whole");
            break;
        }
    }
    state.counters["worst_late_ms"] = double(worst);
}

// A whole sync (the copy fetched and merged, the document written and
// uploaded) with a 10 ms timer firing throughout and for a second after it:
// the largest lateness of its ticks.
void BM_EventLoopDuringCloudSync(benchmark::State &state)
{
    CloudBench &b = bench();
    const CloudService cloud(*b.store);
    qint64 worst = 0;
    for (auto _ : state) {
        std::optional<ApiResult<WorkspaceSync>> result;
        LatenessProbe probe(worst);
        syncWorkspaceBlob(cloud, b.workspace, [&](ApiResult<WorkspaceSync> r) { result = std::move(r); });
        QElapsedTimer clock;
        clock.start();
        while (!result && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        state.counters["sync_ms"] = double(clock.elapsed());
        clock.start();
        while (clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        probe.stop();
        if (!result || !result->succeeded())
            state.SkipWithError("sync failed");
    }
    state.counters["worst_late_ms"] = double(worst);
}

} // namespace

// The child of ServiceProcess: the service on 127.0.0.1 with one verified user
// whose one workspace holds the document of `documentPath` (version 1). It
// prints "<base URL> <token> <workspace>", then takes "hold <path>" lines on
// its standard input (answering each with "held") and "cpu" lines (answering
// each with the processor time it has taken, in milliseconds), and ends when
// that closes.
int cloudServiceProcess(const QString &documentPath)
{
    QFile file(documentPath);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    testing::CloudTestServer server;
    server.setRecordBodies(false);
    if (server.start() == 0)
        return 1;
    const QString token = server.addUser(QStringLiteral("bench@example.com"), QStringLiteral("password123"));
    const QString workspace =
        server.addWorkspace(QStringLiteral("bench@example.com"), QStringLiteral("bench"));
    server.setBlob(workspace, 1, QString::fromUtf8(file.readAll()));
    file.close();
    std::printf("%s %s %s\n", qPrintable(server.baseUrl()), qPrintable(token), qPrintable(workspace));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return QCoreApplication::quit();
        }
        pending.append(buffer, qsizetype(n));
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command.startsWith("hold ")) {
                server.holdNext(QString::fromUtf8(command.mid(5)));
                std::printf("held\n");
            } else if (command == "cpu") {
                std::printf("%.3f\n", processCpuMs());
            }
            std::fflush(stdout);
        }
    });
    return QCoreApplication::exec();
}

BENCHMARK(BM_EventLoopDuringCloudSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WorkspaceSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ExportAndMergeAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SyncOverExportAndMerge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_EventLoopWhileReplyHeld)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EventLoopWhileCopyArrives)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

#endif // RAVELTO_NO_CLOUD_BENCH
