// Process start to the first painted frame: spawns the application with its start-up
// probe (ravelto_probe --report …, the run main() makes with a hook that prints a line at
// the splash's (or the home's) first paint and leaves). Runs offscreen unless
// QT_QPA_PLATFORM says otherwise.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#if __has_include("core/dataset.h")
#include "core/database.h"
#include "core/dataset.h"
#define RAVELTO_HAVE_DATASET 1
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The probe beside the benchmark's folder (build/bench/… → build/ravelto_probe), or RAVELTO_EXE.
std::string ravelto()
{
    if (const char *exe = std::getenv("RAVELTO_EXE"))
        return exe;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QDir(QFileInfo(self).absolutePath()).filePath(QStringLiteral("../ravelto_probe")).toStdString();
}

// Spawns the application with HOME=home and waits for the probe's line; returns the
// seconds from the spawn to that line, or a negative number when it never came.
double timeToProbe(const std::string &exe, const QString &home, const char *probe)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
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
    const auto end = std::chrono::steady_clock::now();
    if (out)
        std::fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || std::string(line).rfind(probe, 0) != 0)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

void runStartup(benchmark::State &state, const QString &home, const char *probe)
{
    const std::string exe = ravelto();
    if (!QFileInfo::exists(QString::fromStdString(exe))) {
        state.SkipWithError("ravelto_probe executable not found (set RAVELTO_EXE)");
        return;
    }
    for (auto _ : state) {
        const double seconds = timeToProbe(exe, home, probe);
        if (seconds < 0) {
            state.SkipWithError("the application did not report its first frame");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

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
#endif

} // namespace
