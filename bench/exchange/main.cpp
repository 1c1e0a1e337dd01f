#include "exchange/cloud_api.h"
#include "support/closed_port.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

int mergePeakProcess(const QString &documentPath, const QString &folder);
#ifndef RAVELTO_NO_CLOUD_BENCH
int cloudServiceProcess(const QString &documentPath);
#endif

int main(int argc, char **argv)
{
    setenv("TZ", "Asia/Tehran", 0);
    tzset();
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--merge-peak")
        return mergePeakProcess(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
#ifndef RAVELTO_NO_CLOUD_BENCH
    if (argc == 3 && QByteArray(argv[1]) == "--cloud-service")
        return cloudServiceProcess(QString::fromLocal8Bit(argv[2]));
#endif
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
