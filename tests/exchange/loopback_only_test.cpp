// Every test process stays on this machine (support/loopback_network.h): the cloud
// points at a closed loopback port from the start, so the update check the home
// sends fails here at once, and a connection to any other host is told and refused.

#include "core/database.h"
#include "core/store.h"
#include "exchange/cloud_api.h"
#include "exchange/cloud_service.h"
#include "support/loopback_network.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

using namespace ravelto;
using namespace ravelto::exchange;

// Checks that network use in a test process ends at this machine, once through the real update
// check and once by asking Qt's proxy factory directly. The factory is the common point: it lets
// loopback hosts through without a proxy, and for other hosts it names a loopback proxy and notes
// the host. The notes are shared by the process, and taking them must also empty them, so each
// check sees just its own.
TEST(LoopbackOnly, TheCloudStartsAtAClosedLoopbackPortAndTheUpdateCheckFailsHere)
{
    EXPECT_EQ(cloudApiBaseUrl(), test_network::offlineCloudUrl());
    EXPECT_EQ(QUrl(cloudApiBaseUrl()).host(), QStringLiteral("127.0.0.1"));

    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    store.loadAll();
    std::optional<ApiResult<std::optional<UpdateInfo>>> answer;
    QElapsedTimer clock;
    clock.start();
    // The service is a temporary that is gone after this statement, while the answer may come
    // later from the event loop; answer is captured by reference and must outlive the wait.
    CloudService(store).fetchUpdateInfo([&answer](ApiResult<std::optional<UpdateInfo>> r) { answer = r; });
    // Gives up after 10 seconds, so a missing answer fails the assertion below instead of hanging
    // the run.
    while (!answer && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(answer);
    try {
        answer->get();
        ADD_FAILURE() << "the check answered";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("offline"));
    }
    EXPECT_TRUE(test_network::takeOffLoopbackHosts().isEmpty());
}

TEST(LoopbackOnly, AConnectionOffTheMachineIsToldAndSentToTheClosedPort)
{
    const struct {
        const char *url;
        bool loopback;
    } cases[] = {
        {"https://127.0.0.1:8443/api/v1/app/version", true},
        {"https://127.8.9.10/x", true},
        {"http://localhost:8646/sync", true},
        {"http://[::1]:8646/sync", true},
        {"https://api.ravelto.app/api/v1/app/version", false},
        {"http://192.168.1.5:8646/sync", false},
        {"http://10.0.0.2:8646/sync", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromLatin1(c.url));
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
        ASSERT_EQ(proxies.size(), 1);
        const QStringList told = test_network::takeOffLoopbackHosts();
        if (c.loopback) {
            EXPECT_EQ(proxies[0].type(), QNetworkProxy::NoProxy);
            EXPECT_TRUE(told.isEmpty());
        } else {
            EXPECT_EQ(proxies[0].type(), QNetworkProxy::HttpProxy);
            EXPECT_EQ(proxies[0].hostName(), QStringLiteral("127.0.0.1"));
            EXPECT_EQ(told, QStringList{QStringLiteral("host ") + url.host()});
        }
    }
    // A plain socket's connection asks by host name.
    const QList<QNetworkProxy> socket = QNetworkProxyFactory::proxyForQuery(
        QNetworkProxyQuery(QStringLiteral("api.ravelto.app"), 443, QString(), QNetworkProxyQuery::TcpSocket));
    // value(0) on an empty list gives a default proxy of another type, so this fails without
    // reading past the end.
    EXPECT_EQ(socket.value(0).type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(test_network::takeOffLoopbackHosts(), QStringList{QStringLiteral("host api.ravelto.app")});
}
