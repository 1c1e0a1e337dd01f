// The event loop as the manager's window sees it: the application's own window
// (RootApp: the frame with the home shown, on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise) at 1280×880, and a 10 ms precise timer
// whose worst lateness is the figure, split at the moment the work ended:
// - a restore of the large backup (10 buildings × 40 units × 60 invoices; /1)
//   and of the stress backup (ten times that; /10) into an empty store, run as
//   the settings screen runs it (the picked file, the question, the progress
//   dialog over the home): late while the merge runs, and in the two seconds
//   after the job said it finished (the store took the lists over, every view
//   that reads them refreshed and painted);
// - a two-way device sync into a new device: its sync page over its home,
//   receiving the large set from a host device (this executable again, in a
//   process of its own) on 127.0.0.1 and sending the merged document back;
// - the invoice page of a 40-unit invoice opened over the home of the large
//   set: from the push to the end of the paint of its first frame.
// Beside each lateness the main thread's processor time in the same span
// (`*_cpu_ms`), which a loaded machine disturbs far less than the clock, and
// the most it had between two ticks (`*_turn_cpu_ms`; short turns back to back
// add up there), and the longest one delivery of an event took by the clock
// (`*_delivery_ms`: one piece of a turn, which nothing else can interrupt; on an
// idle machine what bounds the lateness).

#include "app/home_screen.h"
#include "app/main_window.h"
#include "app/root_app.h"
#include "bench_app.h"
#include "core/accounting.h"
#include "core/database.h"
#include "core/dataset.h"
#include "core/store.h"
#include "exchange/backup.h"
#include "exchange/merge_job.h"
#include "exchange/sync_host.h"
#include "invoices/invoice_detail_page.h"
#include "kit/form_sheet.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/switch_row.h"
#include "platform/file_picker.h"
#include "sync/data_actions.h"
#include "sync/device_sync_page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

using namespace ravelto;
using namespace ravelto::ui;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 880;
// How long the loop is watched after the work ended.
constexpr qint64 kAfterMs = 2000;

// With RAVELTO_BENCH_TURNS set, under callgrind, what each span between two ticks
// after mark() ran is dumped apart ("turn <iteration>.<tick> +<ms>"), so the longest
// turn can be read alone (callgrind_annotate on the largest dump).
bool dumpTurns()
{
    static const bool turns = std::getenv("RAVELTO_BENCH_TURNS") != nullptr;
    return turns;
}

// With RAVELTO_BENCH_MARKS set, the moments a span starts and ends go to stderr
// in the monotonic clock's seconds, for `perf record -k mono` and `perf report --time`.
void markMoment(const char *what)
{
    static const bool marks = std::getenv("RAVELTO_BENCH_MARKS") != nullptr;
    if (!marks)
        return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(stderr, "%s %ld.%09ld\n", what, long(t.tv_sec), long(t.tv_nsec));
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A 10 ms precise timer from construction on, its worst lateness kept apart
// before and after mark(), with the main thread's processor time of each span.
class PhasedLateness {
public:
    PhasedLateness()
    {
        m_clock.start();
        m_cpuStart = threadCpuMs();
        m_lastCpu = m_cpuStart;
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            const double cpu = threadCpuMs();
            double &worstCpu = m_marked ? afterTurnCpuMs : duringTurnCpuMs;
            worstCpu = std::max(worstCpu, cpu - m_lastCpu);
            m_lastCpu = cpu;
            if (m_marked && dumpTurns()) {
                const QByteArray name = QStringLiteral("turn %1.%2 +%3")
                                            .arg(m_iteration)
                                            .arg(++m_ticks)
                                            .arg(now - qint64(duringMs))
                                            .toLatin1();
                CALLGRIND_DUMP_STATS_AT(name.constData());
            }
            qint64 &worst = m_marked ? after : during;
            if (now - m_last - 10 > worst) {
                worst = now - m_last - 10;
                (m_marked ? m_afterAt : m_duringAt) = now;
            }
            m_last = now;
        });
        m_tick.start(10);
        bench::BenchApplication::longestDeliveryMs(true);
        markMoment("start");
    }
    // Under `valgrind --tool=callgrind --collect-atstart=no`, what runs from mark()
    // to stop() is what is counted: the work after the merge or the sync.
    void mark()
    {
        markMoment("mark");
        static int iterations = 0;
        m_iteration = ++iterations;
        CALLGRIND_TOGGLE_COLLECT;
        m_marked = true;
        m_cpuMark = threadCpuMs();
        m_lastCpu = m_cpuMark;
        duringMs = double(m_clock.elapsed());
        duringDeliveryMs = bench::BenchApplication::longestDeliveryMs(true);
    }
    void stop()
    {
        markMoment("stop");
        if (m_marked)
            CALLGRIND_TOGGLE_COLLECT;
        if (std::getenv("RAVELTO_BENCH_MARKS"))
            std::fprintf(stderr, "worst during %lld ms at +%lld ms, after %lld ms at +%lld ms\n", during,
                         m_duringAt, after, m_afterAt);
        m_tick.stop();
        (m_marked ? afterDeliveryMs : duringDeliveryMs) = bench::BenchApplication::longestDeliveryMs(true);
        const double cpu = threadCpuMs();
        duringCpuMs = (m_marked ? m_cpuMark : cpu) - m_cpuStart;
        afterCpuMs = m_marked ? cpu - m_cpuMark : 0;
    }

    qint64 during = 0;
    qint64 after = 0;
    double duringMs = 0;
    double duringCpuMs = 0;
    double afterCpuMs = 0;
    // The most processor time the main thread had between two ticks (turns back to
    // back add up there), and the longest single delivery of an event by the clock.
    double duringTurnCpuMs = 0;
    double afterTurnCpuMs = 0;
    double duringDeliveryMs = 0;
    double afterDeliveryMs = 0;

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    bool m_marked = false;
    qint64 m_duringAt = 0;
    qint64 m_afterAt = 0;
    double m_cpuStart = 0;
    double m_cpuMark = 0;
    double m_lastCpu = 0;
    int m_iteration = 0;
    int m_ticks = 0;
};

// Runs the event loop, asleep while nothing comes, until `done` holds or
// `limitMs` have gone (a loop of its own: QCoreApplication::processEvents with
// a time turns the loop without ever sleeping, which would keep the thread busy).
bool runLoop(const bool &done, qint64 limitMs)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done || clock.elapsed() >= limitMs)
            loop.quit();
    });
    check.start(5);
    if (!done)
        loop.exec();
    return done;
}

// Runs the event loop for `ms`.
void spin(qint64 ms)
{
    const bool never = false;
    runLoop(never, ms);
}

// The worst lateness over the iterations, and the medians of each iteration's
// worst and of the spans (a tick held up by another process on a busy machine
// moves the worst, seldom the median).
struct Figures {
    std::vector<double> duringLate;
    std::vector<double> afterLate;
    std::vector<double> spanMs;
    std::vector<double> duringCpu;
    std::vector<double> afterCpu;
    std::vector<double> duringTurnCpu;
    std::vector<double> afterTurnCpu;
    std::vector<double> duringDelivery;
    std::vector<double> afterDelivery;

    void add(const PhasedLateness &probe)
    {
        duringDelivery.push_back(probe.duringDeliveryMs);
        afterDelivery.push_back(probe.afterDeliveryMs);
        duringLate.push_back(double(probe.during));
        afterLate.push_back(double(probe.after));
        spanMs.push_back(probe.duringMs);
        duringCpu.push_back(probe.duringCpuMs);
        afterCpu.push_back(probe.afterCpuMs);
        duringTurnCpu.push_back(probe.duringTurnCpuMs);
        afterTurnCpu.push_back(probe.afterTurnCpuMs);
    }
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    static double worst(const std::vector<double> &v)
    {
        return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    }
    void report(benchmark::State &state, const char *span) const
    {
        state.counters["during_late_ms"] = worst(duringLate);
        state.counters["after_late_ms"] = worst(afterLate);
        state.counters["after_late_med_ms"] = median(afterLate);
        state.counters[span] = median(spanMs);
        state.counters["during_cpu_ms"] = median(duringCpu);
        state.counters["after_cpu_ms"] = median(afterCpu);
        state.counters["during_turn_cpu_ms"] = worst(duringTurnCpu);
        state.counters["after_turn_cpu_ms"] = worst(afterTurnCpu);
        state.counters["after_turn_cpu_med_ms"] = median(afterTurnCpu);
        state.counters["during_delivery_ms"] = worst(duringDelivery);
        state.counters["after_delivery_ms"] = worst(afterDelivery);
    }
};

// The application in a data folder of its own, its window at 1280×880 with the
// home painted.
struct Application {
    QTemporaryDir dir;
    std::unique_ptr<RootApp> root;

    explicit Application(const QString &folder = QString())
    {
        ensureApplication();
        root = std::make_unique<RootApp>(folder.isEmpty() ? dir.path() : folder);
        root->window().resize(kWidth, kHeight);
        bool painted = false;
        QObject::connect(root.get(), &RootApp::homePainted, [&painted] { painted = true; });
        root->start();
        runLoop(painted, 120000);
        // The integrity check that follows the home's first frame.
        spin(300);
    }
    ~Application()
    {
        while (Overlay::closeTop()) {
        }
        root.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool ok() const { return root->showingHome() && root->store() && root->store()->loaded(); }
    AppStore &store() const { return *root->store(); }
    QWidget *top() const { return root->window().navigator().top(); }
};

// The backup file of the data set of `scale`, written once.
const QString &backupOf(int scale)
{
    static std::map<int, std::pair<std::unique_ptr<QTemporaryDir>, QString>> files;
    auto &slot = files[scale];
    if (!slot.first) {
        slot.first = std::make_unique<QTemporaryDir>();
        slot.second = slot.first->filePath(QStringLiteral("backup.json"));
        QFile f(slot.second);
        f.open(QIODevice::WriteOnly);
        f.write(exchange::exportBackupDocument(*loadedDataset(scale).store));
    }
    return slot.second;
}

void BM_WindowDuringRestore(benchmark::State &state)
{
    const QString &backup = backupOf(int(state.range(0)));
    platform::RecordingFilePicker picker;
    picker.openPaths = {backup};
    platform::ScopedFilePicker scoped(picker);
    Figures figures;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<Application>();
        if (!app->ok()) {
            state.SkipWithError("the home did not show");
            return;
        }
        restoreFromBackupFile(app->top(), app->store());
        Overlay *question = Overlay::top();
        auto *yes = question ? question->findChild<QPushButton *>(QStringLiteral("confirmButton")) : nullptr;
        if (!yes) {
            state.SkipWithError("the restore did not ask");
            return;
        }
        state.ResumeTiming();
        bool done = false;
        PhasedLateness probe;
        yes->click();
        exchange::MergeJob *job = exchange::MergeJob::running(app->store());
        if (!job) {
            state.SkipWithError("the restore did not start");
            return;
        }
        QObject::connect(job, &exchange::MergeJob::finished, [&] {
            probe.mark();
            done = true;
        });
        QObject::connect(job, &exchange::MergeJob::failed, [&] { done = true; });
        runLoop(done, 1200000);
        // Under callgrind everything takes fifty times as long.
        spin(dumpTurns() ? 60 * kAfterMs : kAfterMs);
        probe.stop();
        figures.add(probe);
        const bool restored = !app->store().invoices().isEmpty();
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
        if (!restored) {
            state.SkipWithError("the restore failed");
            return;
        }
    }
    figures.report(state, "merge_ms");
}
BENCHMARK(BM_WindowDuringRestore)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WindowDuringRestore)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The other device: this executable again (--sync-host), hosting the large set
// on 127.0.0.1 in a process of its own, as a phone on the network would; it
// says "host <port> <code>" once it listens and leaves when its input closes.
struct HostDevice {
    QProcess process;
    quint16 port = 0;
    QString code;

    HostDevice()
    {
        process.setProgram(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
        process.setArguments({QStringLiteral("--sync-host")});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        // The large set is generated first: allow it its time.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 600000 && process.state() != QProcess::NotRunning) {
            if (!process.canReadLine() && !process.waitForReadyRead(1000))
                continue;
            const QList<QByteArray> words = process.readLine().trimmed().split(' ');
            if (words.size() == 3 && words[0] == "host") {
                port = quint16(words[1].toUInt());
                code = QString::fromLatin1(words[2]);
                return;
            }
        }
    }
    ~HostDevice()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

void BM_WindowDuringDeviceSync(benchmark::State &state)
{
    ensureApplication();
    HostDevice host;
    if (!host.port) {
        state.SkipWithError("the host device did not start");
        return;
    }
    Figures figures;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<Application>();
        if (!app->ok()) {
            state.SkipWithError("the home did not show");
            return;
        }
        auto *page = new DeviceSyncPage(app->store());
        app->root->window().navigator().push(page);
        page->setMode(DeviceSyncPage::Mode::receive);
        page->addressField()->setText(QStringLiteral("127.0.0.1:") + QString::number(host.port));
        page->codeField()->setText(host.code);
        page->twoWaySwitch()->setChecked(true);
        spin(100);
        state.ResumeTiming();
        bool done = false;
        PhasedLateness probe;
        QObject::connect(page, &DeviceSyncPage::runEnded, [&] {
            probe.mark();
            done = true;
        });
        page->receiveButton()->click();
        runLoop(done, 1200000);
        spin(kAfterMs);
        probe.stop();
        figures.add(probe);
        const bool received = !app->store().invoices().isEmpty();
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
        if (!received) {
            state.SkipWithError("nothing arrived");
            return;
        }
    }
    figures.report(state, "sync_ms");
}
BENCHMARK(BM_WindowDuringDeviceSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Counts the paints of one widget.
struct PaintSeen : QObject {
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// The large set in a data folder the application opens.
QTemporaryDir &largeFolder()
{
    static QTemporaryDir folder;
    static bool filled = false;
    if (!filled) {
        AppDatabase db(folder.path());
        generateDataset(db, 1);
        filled = true;
    }
    return folder;
}

// Pushes the page and turns the event loop until the turn that painted it has
// ended; whether it painted. Apart, so that a profiler can collect it alone
// (valgrind --tool=callgrind --toggle-collect='*pushAndPaint*').
[[gnu::noinline]] bool pushAndPaint(Navigator &navigator, QWidget *page)
{
    PaintSeen seen;
    page->installEventFilter(&seen);
    navigator.push(page);
    QElapsedTimer limit;
    limit.start();
    while (!seen.painted && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    page->removeEventFilter(&seen);
    return seen.painted;
}

// The newest invoice of the first building (40 units, 5 cost items), pushed
// over the home: the page built, refreshed, laid out and painted in the
// window, up to the end of the event-loop turn that painted it.
void BM_WindowOpenInvoicePage40Units(benchmark::State &state)
{
    Application app(largeFolder().path());
    if (!app.ok()) {
        state.SkipWithError("the home did not show");
        return;
    }
    const Building first = app.store().buildings().front();
    const QList<Invoice> invoices = app.store().invoicesOfBuilding(first.id);
    if (invoices.isEmpty()) {
        state.SkipWithError("no invoice");
        return;
    }
    const QString invoiceId = invoices.front().id;
    Navigator &navigator = app.root->window().navigator();
    std::vector<double> cpu;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        const bool painted = pushAndPaint(navigator, new InvoiceDetailPage(app.store(), invoiceId));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        cpu.push_back(threadCpuMs() - cpuStart);
        navigator.popToRoot();
        QCoreApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!painted) {
            state.SkipWithError("the page did not paint");
            return;
        }
    }
    state.counters["units"] = double(unitsOfBuilding(app.store(), first.id).size());
    // The main thread's processor time for the open (the clock's figure on a busy machine
    // is mostly the wait for a core).
    state.counters["cpu_ms"] = Figures::median(cpu);
}
BENCHMARK(BM_WindowOpenInvoicePage40Units)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int syncHostProcess()
{
    ensureApplication();
    LoadedDataset &source = loadedDataset(1);
    source.store->database().checkpointIfDue();
    exchange::SyncHost host(*source.store);
    host.start(QHostAddress(QHostAddress::LocalHost), 0);
    std::printf("host %d %s\n", int(host.port()), host.code().toLatin1().constData());
    std::fflush(stdout);
    // Until the benchmark closes this process's input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}
