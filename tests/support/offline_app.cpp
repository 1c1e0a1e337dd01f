// Linked into the probe (ravelto_probe), the application as the tests and the
// start-up benchmarks start it: before main runs, the cloud service's base URL is
// pointed at a closed port on 127.0.0.1, so the update check at start and every
// other cloud request fail at once on this machine instead of reaching the compiled
// host. A build that names a loopback service itself (a try against the tests'
// service, README) keeps it.

#include "exchange/cloud_api.h"
#include "exchange/interchange.h"
#include "support/closed_port.h"

#include <QHostAddress>
#include <QUrl>

namespace {

const bool kCloudKeptOnThisMachine = [] {
    QHostAddress compiled;
    if (compiled.setAddress(QUrl(ravelto::exchange::cloudBaseUrl()).host()) && compiled.isLoopback())
        return false;
    ravelto::exchange::setCloudBaseUrlForTesting(QStringLiteral("https://127.0.0.1:") +
                                                 QString::number(test_network::closedLoopbackPort()));
    return true;
}();

} // namespace
