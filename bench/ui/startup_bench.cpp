// Process start to the first painted frame: spawns the application with its start-up
// probe (ravelto_probe --report …, the run main() makes with a hook that prints a line at
// the splash's (or the home's) first paint and leaves; its cloud points at a closed port
// on 127.0.0.1, so the update check at start never leaves the machine), and, as the floor
// in the same run, a bare Qt Widgets window with one label (ravelto_bare_window). Runs
// offscreen unless QT_QPA_PLATFORM says otherwise.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#if __has_include("core/dataset.h")
#include "core/database.h"
#include "core/dataset.h"
#define RAVELTO_HAVE_DATASET 1
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QString benchFolder()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

// The probe beside the benchmark's folder (build/bench/… → build/ravelto_probe), or RAVELTO_EXE.
std::string ravelto()
{
    if (const char *exe = std::getenv("RAVELTO_EXE"))
        return exe;
    return QDir(benchFolder()).filePath(QStringLiteral("../ravelto_probe")).toStdString();
}

std::string bareWindow()
{
    return QDir(benchFolder()).filePath(QStringLiteral("ravelto_bare_window")).toStdString();
}

// The processor time the threads of a running process have had so far (from the
// scheduler's own count, in nanoseconds).
double processorSeconds(pid_t pid)
{
    double seconds = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            seconds += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

// Spawns the program with HOME=home and returns the first line it prints (empty when
// none); `lineAt` takes the moment the line came, `cpuSeconds` the processor time the
// process had had by then: the one its line gives (every thread it has had, ended ones
// too — a worker that loaded the store and was joined counts), else what its threads
// still running have had.
std::string probeLine(const std::string &exe, const QString &home, const char *probe,
                      std::chrono::steady_clock::time_point *lineAt = nullptr, double *cpuSeconds = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        if (const int null = open("/dev/null", O_WRONLY); null >= 0)
            dup2(null, STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv("HOME", home.toLocal8Bit().constData(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        execl(exe.c_str(), exe.c_str(), "--report", probe, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    FILE *out = fdopen(fds[0], "r");
    char line[256] = {};
    const bool got = out && std::fgets(line, sizeof line, out) != nullptr;
    if (lineAt)
        *lineAt = std::chrono::steady_clock::now();
    if (out)
        std::fclose(out);
    if (cpuSeconds) {
        char what[32] = {};
        long long at = 0, micros = -1;
        *cpuSeconds = got && std::sscanf(line, "%31s %lld %lld", what, &at, &micros) == 3 && micros >= 0
                          ? micros / 1e6
                          : processorSeconds(pid);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return got ? std::string(line) : std::string();
}

// Spawns the program with HOME=home and waits for its line, which starts with `answer`
// (the probe's name unless given); returns the seconds from the spawn to that line, or a
// negative number when it never came.
double timeToProbe(const std::string &exe, const QString &home, const char *probe,
                   const char *answer = nullptr, double *cpuSeconds = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point end;
    const std::string line = probeLine(exe, home, probe, &end, cpuSeconds);
    if (line.rfind(answer ? answer : probe, 0) != 0)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

void runStartup(benchmark::State &state, const QString &home, const char *probe, std::string exe = ravelto(),
                const char *answer = nullptr)
{
    if (!QFileInfo::exists(QString::fromStdString(exe))) {
        state.SkipWithError("executable not found (set RAVELTO_EXE)");
        return;
    }
    for (auto _ : state) {
        const double seconds = timeToProbe(exe, home, probe, answer);
        if (seconds < 0) {
            state.SkipWithError("the application did not report its first frame");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// The floor: a bare window with one label, started as the application is.
void BM_StartupBareWindow(benchmark::State &state)
{
    QTemporaryDir home;
    runStartup(state, home.path(), "splash", bareWindow(), "frame");
}
BENCHMARK(BM_StartupBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The application's first frame against the bare window's, started turn about so that
// both meet the same load of the machine: the time is the application's; `vs_bare` is
// the ratio of the two medians. The processor time each process has had when its line
// comes (all its threads still running) is set side by side too, as `cpu_vs_bare`: on a
// busy machine it varies far less than the time on the clock.
void runAgainstBareWindow(benchmark::State &state, const QString &home)
{
    const std::string exe = ravelto();
    const std::string bare = bareWindow();
    QTemporaryDir bareHome;
    std::vector<double> app, floor, appCpu, floorCpu;
    for (auto _ : state) {
        double bCpu = 0, aCpu = 0;
        const double b = timeToProbe(bare, bareHome.path(), "splash", "frame", &bCpu);
        const double a = timeToProbe(exe, home, "splash", nullptr, &aCpu);
        if (a < 0 || b < 0) {
            state.SkipWithError("a program did not report its first frame");
            return;
        }
        app.push_back(a);
        floor.push_back(b);
        appCpu.push_back(aCpu);
        floorCpu.push_back(bCpu);
        state.SetIterationTime(a);
    }
    state.counters["bare_ms"] = median(floor) * 1000;
    state.counters["vs_bare"] = median(app) / median(floor);
    state.counters["cpu_ms"] = median(appCpu) * 1000;
    state.counters["bare_cpu_ms"] = median(floorCpu) * 1000;
    state.counters["cpu_vs_bare"] = median(appCpu) / std::max(median(floorCpu), 1e-9);
}

void BM_StartupToFirstFrameVsBareWindow_Empty(benchmark::State &state)
{
    QTemporaryDir home;
    timeToProbe(ravelto(), home.path(), "splash");
    runAgainstBareWindow(state, home.path());
}
BENCHMARK(BM_StartupToFirstFrameVsBareWindow_Empty)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// An empty data folder, created by the application itself on the first run.
void BM_StartupToFirstFrame_Empty(benchmark::State &state)
{
    QTemporaryDir home;
    timeToProbe(ravelto(), home.path(), "splash"); // the first start creates the database
    runStartup(state, home.path(), "splash");
}
BENCHMARK(BM_StartupToFirstFrame_Empty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartupToHomeFrame_Empty(benchmark::State &state)
{
    QTemporaryDir home;
    timeToProbe(ravelto(), home.path(), "splash");
    runStartup(state, home.path(), "home");
}
BENCHMARK(BM_StartupToHomeFrame_Empty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Start to the home's first frame against start to the end of loadAll, started turn
// about so that both meet the same load of the machine: the time is the home's;
// `home_vs_loaded` is the ratio of the two medians (what building and painting the
// home adds to the load), `cpu_vs_loaded` the same of the processor time each
// process had had when its line came.
void runHomeVsLoaded(benchmark::State &state, const QString &home)
{
    std::vector<double> homes, loads, homeCpu, loadCpu;
    for (auto _ : state) {
        double lCpu = 0, hCpu = 0;
        const double l = timeToProbe(ravelto(), home, "loaded", nullptr, &lCpu);
        const double h = timeToProbe(ravelto(), home, "home", nullptr, &hCpu);
        if (l < 0 || h < 0) {
            state.SkipWithError("the application did not report");
            return;
        }
        homes.push_back(h);
        loads.push_back(l);
        homeCpu.push_back(hCpu);
        loadCpu.push_back(lCpu);
        state.SetIterationTime(h);
    }
    state.counters["loaded_ms"] = median(loads) * 1000;
    state.counters["home_vs_loaded"] = median(homes) / std::max(median(loads), 1e-9);
    state.counters["cpu_home_ms"] = median(homeCpu) * 1000;
    state.counters["cpu_loaded_ms"] = median(loadCpu) * 1000;
    state.counters["cpu_vs_loaded"] = median(homeCpu) / std::max(median(loadCpu), 1e-9);
}

// The same with an empty data folder (made by a first start): the home is the empty state.
void BM_StartupHomeVsLoaded_Empty(benchmark::State &state)
{
    QTemporaryDir home;
    timeToProbe(ravelto(), home.path(), "home"); // the first start creates the database
    runHomeVsLoaded(state, home.path());
}
BENCHMARK(BM_StartupHomeVsLoaded_Empty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

#ifdef RAVELTO_HAVE_DATASET
// The large data set (scale 1: 10 buildings, 400 units, 600 invoices, 120,000 shares …)
// in the data folder the application opens under HOME.
QTemporaryDir &largeHome()
{
    static QTemporaryDir home;
    static bool filled = false;
    if (!filled) {
        ravelto::AppDatabase db(QDir(home.path()).filePath(QStringLiteral("Documents/ravelto")));
        generateDataset(db, 1);
        filled = true;
    }
    return home;
}

void BM_StartupToFirstFrame_Large(benchmark::State &state)
{
    runStartup(state, largeHome().path(), "splash");
}
BENCHMARK(BM_StartupToFirstFrame_Large)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartupToFirstFrameVsBareWindow_Large(benchmark::State &state)
{
    runAgainstBareWindow(state, largeHome().path());
}
BENCHMARK(BM_StartupToFirstFrameVsBareWindow_Large)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// Start to the end of loadAll: what the painted home is measured against.
void BM_StartupToLoaded_Large(benchmark::State &state)
{
    runStartup(state, largeHome().path(), "loaded");
}
BENCHMARK(BM_StartupToLoaded_Large)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartupToHomeFrame_Large(benchmark::State &state)
{
    runStartup(state, largeHome().path(), "home");
}
BENCHMARK(BM_StartupToHomeFrame_Large)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartupHomeVsLoaded_Large(benchmark::State &state)
{
    runHomeVsLoaded(state, largeHome().path());
}
BENCHMARK(BM_StartupHomeVsLoaded_Large)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The whole application's peak resident set (VmHWM) at the home with the large set, and
// 5 s later once the integrity check has run, against the size of the database file.
void BM_AppPeakMemoryAtHome_Large(benchmark::State &state)
{
    const QString home = largeHome().path();
    const QString file = QDir(home).filePath(QStringLiteral("Documents/ravelto/ravelto.db"));
    long long figures[4] = {};
    for (auto _ : state) {
        const std::string line = probeLine(ravelto(), home, "peak");
        if (std::sscanf(line.c_str(), "peak %lld %lld %lld %lld", &figures[0], &figures[1], &figures[2],
                        &figures[3]) != 4) {
            state.SkipWithError("the application did not report its memory");
            return;
        }
    }
    const double bytes = double(QFileInfo(file).size());
    state.counters["fileMB"] = bytes / (1 << 20);
    state.counters["peakAtHome"] = figures[0] / bytes;
    state.counters["rssAtHome"] = figures[1] / bytes;
    state.counters["peakAfter5s"] = figures[2] / bytes;
    state.counters["rssAfter5s"] = figures[3] / bytes;
}
BENCHMARK(BM_AppPeakMemoryAtHome_Large)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace
