#include "exchange/cloud_api.h"
#include "support/closed_port.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    setenv("TZ", "Asia/Tehran", 0);
    tzset();
    // The report pictures draw text: a GUI application, off screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // No benchmark reaches the compiled cloud host: the cloud points at a closed port on 127.0.0.1
    // (a benchmark of the cloud points it at its own service).
    ravelto::exchange::setCloudBaseUrlForTesting(QStringLiteral("https://127.0.0.1:") +
                                                 QString::number(test_network::closedLoopbackPort()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
