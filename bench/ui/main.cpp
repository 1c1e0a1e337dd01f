#include "exchange/cloud_api.h"
#include "support/closed_port.h"

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    // No benchmark reaches the compiled cloud host: the cloud points at a closed port on 127.0.0.1.
    ravelto::exchange::setCloudBaseUrlForTesting(QStringLiteral("https://127.0.0.1:") +
                                                 QString::number(test_network::closedLoopbackPort()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
