/*
 * Runs the registered benchmarks or, given --home-peak and a folder, only the memory measurement;
 * that test comes before the benchmark library parses the arguments.
 */
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

int homePeakProcess(const QString &folder);

int main(int argc, char **argv)
{
    // The final 0 keeps a TZ already set.
    setenv("TZ", "Asia/Tehran", 0);
    tzset();
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--home-peak")
        return homePeakProcess(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
