#include "exchange/cloud_api.h"
#include "support/closed_port.h"

#include <benchmark/benchmark.h>
#include <cstring>

// The host device of the device-sync benchmark (window_bench.cpp).
int syncHostProcess();

int main(int argc, char **argv)
{
    // No benchmark reaches the compiled cloud host: the cloud points at a closed port on 127.0.0.1.
    ravelto::exchange::setCloudBaseUrlForTesting(QStringLiteral("https://127.0.0.1:") +
                                                 QString::number(test_network::closedLoopbackPort()));
    if (argc == 2 && std::strcmp(argv[1], "--sync-host") == 0)
        return syncHostProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
