/*
 * Keeps a test program's network use on this machine and fails a test that tries to leave it.
 * keepToLoopback() installs the pieces and has to run before the tests do. From then on the proxy
 * factory, and the link launcher where it is built in, add each outside target to one shared list,
 * which the test listener empties when a test starts and reads when it ends.
 */
#include "support/loopback_network.h"

#include "support/closed_port.h"

#ifdef RAVELTO_TEST_CLOUD
#include "exchange/cloud_api.h"
#endif
#ifdef RAVELTO_TEST_LINKS
#include "platform/url_launcher.h"
#endif

#include <QHostAddress>
#include <QMutex>
#include <QNetworkProxyFactory>
#include <QUrl>
#include <gtest/gtest.h>

namespace test_network {

namespace {

// Guards the list below, since Qt may ask for a proxy from whichever thread opens a connection.
QMutex g_mutex;
QStringList g_offLoopback;

void record(const QString &what)
{
    QMutexLocker lock(&g_mutex);
    g_offLoopback.append(what);
}

class LoopbackOnlyProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        // Listening is local; only connections go somewhere.
        if (query.queryType() == QNetworkProxyQuery::TcpServer)
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        // With neither a peer name nor a URL host the name stays empty, which doesn't pass as
        // loopback: it is recorded as "(none)" and diverted too.
        const QString host = query.peerHostName().isEmpty() ? query.url().host() : query.peerHostName();
        if (isLoopbackHost(host))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        record(QStringLiteral("host ") + (host.isEmpty() ? QStringLiteral("(none)") : host));
        // A proxy nobody runs: the connection is refused before anything is sent or resolved.
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), closedLoopbackPort())};
    }
};

#ifdef RAVELTO_TEST_LINKS
// In the system launcher's place between the tests' own recorders: opens nothing.
class RefusingLauncher : public ravelto::platform::UrlLauncher {
public:
    bool open(const QUrl &url) override
    {
        record(QStringLiteral("link ") + url.toString());
        return false;
    }
};
#endif

// Runs before the printer's line of each test, so a failure it adds is told with the test.
class OffLoopbackCheck : public ::testing::EmptyTestEventListener {
public:
    // Drops whatever was recorded before this test, so it isn't blamed for it.
    void OnTestStart(const ::testing::TestInfo &) override { takeOffLoopbackHosts(); }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        const QStringList hosts = takeOffLoopbackHosts();
        if (!hosts.isEmpty())
            ADD_FAILURE() << "the test reached for outside this machine: "
                          << hosts.join(QStringLiteral(", ")).toStdString();
#ifdef RAVELTO_TEST_CLOUD
        // The address is put back after the failure, so one test's leftover doesn't fail the tests
        // after it.
        const QString base = ravelto::exchange::cloudApiBaseUrl();
        if (!isLoopbackHost(QUrl(base).host())) {
            ADD_FAILURE() << "the test left the cloud pointed at " << base.toStdString();
            ravelto::exchange::setCloudBaseUrlForTesting(offlineCloudUrl());
        }
#endif
    }
};

} // namespace

QString offlineCloudUrl()
{
    return QStringLiteral("https://127.0.0.1:") + QString::number(closedLoopbackPort());
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QStringList takeOffLoopbackHosts()
{
    QMutexLocker lock(&g_mutex);
    // Read and emptied under one lock, so an entry recorded meanwhile is neither lost nor reported
    // twice.
    return std::exchange(g_offLoopback, {});
}

void keepToLoopback()
{
#ifdef RAVELTO_TEST_CLOUD
    ravelto::exchange::setCloudBaseUrlForTesting(offlineCloudUrl());
#endif
#ifdef RAVELTO_TEST_LINKS
    // Static, because only its address is handed over and it must stay valid after this function
    // returns.
    static RefusingLauncher launcher;
    ravelto::platform::UrlLauncher::setInstance(&launcher);
#endif
    // Qt takes ownership of the factory.
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnlyProxies);
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener *printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new OffLoopbackCheck);
    // Release() gave up the listeners' ownership of the printer, and Append() hands it back. It is
    // null if the default printer had already been removed.
    if (printer)
        listeners.Append(printer);
}

} // namespace test_network
