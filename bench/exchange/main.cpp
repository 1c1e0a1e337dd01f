#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

int mergePeakProcess(const QString &documentPath, const QString &folder);

int main(int argc, char **argv)
{
    setenv("TZ", "Asia/Tehran", 0);
    tzset();
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--merge-peak")
        return mergePeakProcess(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
