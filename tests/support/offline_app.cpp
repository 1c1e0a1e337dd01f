// Linked with the application's main into the executable the tests and the
// start-up benchmarks start (ravelto_offline): before main runs, the cloud
// service's base URL is pointed at a closed port on 127.0.0.1, so the update
// check at start and every other cloud request fail at once on this machine
// instead of reaching the compiled host.

#include "exchange/cloud_api.h"
#include "support/closed_port.h"

namespace {

const bool kCloudPointedAtLoopback = [] {
    ravelto::exchange::setCloudBaseUrlForTesting(QStringLiteral("https://127.0.0.1:") +
                                                 QString::number(test_network::closedLoopbackPort()));
    return true;
}();

} // namespace
