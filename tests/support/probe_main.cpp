// The application as main() runs it, with hooks that only the tests, the
// benchmarks and tries by hand use (the shipped program reads no option):
//
//   ravelto_probe --report splash|home|loaded   print "<what> <ms since the epoch> <µs of processor
//                                               time>" at the first painted frame of the splash or of
//                                               the home, or when the store has loaded, then leave
//                                               (the processor time of every thread the process has
//                                               had, those that have ended too)
//   ravelto_probe --report peak                 print "peak <VmHWM> <VmRSS>" in bytes at the home's
//                                               first frame, then the two again 5 s later (the
//                                               integrity check has run by then), and leave
//   ravelto_probe --open-settings               the settings screen opens over the home once it shows
//   ravelto_probe --sync-listen 127.0.0.1       the device-sync host listens on (and shows) that
//                                               loopback address, so a try on one machine never leaves it

#include "app/app_main.h"
#include "app/root_app.h"
#include "app/settings_page.h"
#include "core/store.h"
#include "kit/navigator.h"
#include "sync/device_sync_page.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

using namespace ravelto::ui;

namespace {

struct ProbeOptions {
    std::string report;
    bool openSettings = false;
    std::string syncListen;
};

ProbeOptions readOptions(int argc, char **argv)
{
    ProbeOptions options;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--report") == 0 && hasValue)
            options.report = argv[++i];
        else if (std::strcmp(argv[i], "--open-settings") == 0)
            options.openSettings = true;
        else if (std::strcmp(argv[i], "--sync-listen") == 0 && hasValue)
            options.syncListen = argv[++i];
    }
    return options;
}

// A line of /proc/self/status ("VmHWM:    1234 kB") in bytes.
long long statusBytes(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

void installReport(RootApp &root, const std::string &what)
{
    if (what == "peak") {
        QObject::connect(&root, &RootApp::homePainted, &root, [] {
            const long long hwm = statusBytes("VmHWM");
            const long long rss = statusBytes("VmRSS");
            QTimer::singleShot(5000, [hwm, rss] {
                std::printf("peak %lld %lld %lld %lld\n", hwm, rss, statusBytes("VmHWM"),
                            statusBytes("VmRSS"));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
        return;
    }
    auto report = [](const char *name) {
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        std::printf("%s %lld %lld\n", name, static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                    static_cast<long long>(cpu.tv_sec) * 1000000 + cpu.tv_nsec / 1000);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    if (what == "home") {
        QObject::connect(&root, &RootApp::homePainted, &root, [report] { report("home"); });
    } else if (what == "loaded") {
        if (ravelto::AppStore *store = root.store())
            QObject::connect(store, &ravelto::AppStore::changed, store, [store, report] {
                if (store->loaded())
                    report("loaded");
            });
    } else {
        QObject::connect(&root, &RootApp::splashPainted, &root, [report] { report("splash"); });
    }
}

} // namespace

int main(int argc, char **argv)
{
    const ProbeOptions options = readOptions(argc, argv);
    return runApplication(argc, argv, [&options](RootApp &root) {
        if (!options.report.empty())
            installReport(root, options.report);
        if (options.openSettings)
            QObject::connect(&root, &RootApp::homePainted, &root, [&root] {
                if (Navigator *nav = Navigator::instance(); nav && root.store())
                    nav->push(new SettingsPage(*root.store()));
            });
        if (!options.syncListen.empty()) {
            const QHostAddress listen(QString::fromStdString(options.syncListen));
            if (listen.isLoopback())
                DeviceSyncPage::setDefaultListenAddress(listen);
        }
    });
}
