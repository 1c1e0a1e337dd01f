// The time limits that a user or the other device relies on, read off the
// timers that keep them while a request waits: each is a precise timer of its
// whole length. Qt's default timers are coarse and may fire up to 5 % early (a
// 15 s limit at 14.3 s); a precise one never fires before its time.

#include "cloud_fixture.h"
#include "exchange/sync_client.h"
#include "exchange/sync_host.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <map>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

// What a limit's timer says while it waits.
struct Limit {
    Qt::TimerType type = Qt::CoarseTimer;
    int interval = 0;
    bool active = false;
    bool operator==(const Limit &other) const = default;
};

std::ostream &operator<<(std::ostream &os, const Limit &l)
{
    return os << (l.type == Qt::PreciseTimer ? "precise " : "not precise ") << l.interval << " ms"
              << (l.active ? ", running" : ", stopped");
}

Limit limitOf(const QTimer &timer)
{
    return Limit{timer.timerType(), timer.interval(), timer.isActive()};
}

// Runs the event loop until `done` holds or 120 s have passed.
template <class F> bool waitFor(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// The limits of the cloud's requests under way.
QList<Limit> cloudLimits()
{
    QList<Limit> out;
    lookAtCloudRequestsForTesting([&](const QObject &requests) {
        for (const QTimer *timer : requests.findChildren<QTimer *>(QStringLiteral("cloudLimit")))
            out.append(limitOf(*timer));
    });
    return out;
}

} // namespace

TEST_F(CloudTest, TheConnectionAndTheReplyHaveTheirWholeLimits)
{
    // Someone takes the connection and never speaks TLS: the connection's 15 s run.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    setCloudBaseUrlForTesting(QStringLiteral("https://127.0.0.1:") + QString::number(silent.serverPort()));
    auto connecting = std::make_shared<std::optional<ApiResult<QJsonObject>>>();
    cloud->apiGet(QStringLiteral("/workspaces"), [connecting](ApiResult<QJsonObject> r) { *connecting = r; });
    ASSERT_TRUE(waitFor([&] { return silent.hasPendingConnections(); }));
    EXPECT_EQ(cloudLimits(), QList<Limit>({{Qt::PreciseTimer, 15000, true}}));
    delete silent.nextPendingConnection(); // closed: the request ends now
    ASSERT_TRUE(waitFor([&] { return connecting->has_value(); }));
    EXPECT_EQ(apiErrorOf(**connecting)->code(), QStringLiteral("offline"));

    // The request is in and the service holds the reply: the reply's 25 s run.
    std::optional<ravelto::testing::CloudTestServer> holding(std::in_place);
    ASSERT_NE(holding->start(), 0);
    holding->holdNext(QStringLiteral("/workspaces"));
    setCloudBaseUrlForTesting(holding->baseUrl());
    auto held = std::make_shared<std::optional<ApiResult<QJsonObject>>>();
    cloud->apiGet(QStringLiteral("/workspaces"), [held](ApiResult<QJsonObject> r) { *held = r; });
    // The request may reach the service before the client has seen it leave, and the other way round.
    ASSERT_TRUE(waitFor([&] {
        return holding->requests().size() == 1 &&
               cloudLimits() == QList<Limit>({{Qt::PreciseTimer, 25000, true}});
    })) << ::testing::PrintToString(cloudLimits());
    holding.reset(); // the service goes: the request ends now
    ASSERT_TRUE(waitFor([&] { return held->has_value(); }));
    EXPECT_EQ(apiErrorOf(**held)->code(), QStringLiteral("offline"));
    EXPECT_TRUE(cloudLimits().isEmpty());
}

TEST_F(CloudTest, SyncClientAndHostWaitTheirWholeLimits)
{
    // The client, on a host that takes the request and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpSocket *peer = nullptr;
    QByteArray asked;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        peer = silent.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&] { asked += peer->readAll(); });
    });
    SyncClient client(*store);
    bool ended = false;
    QObject::connect(&client, &SyncClient::failed, [&] { ended = true; });
    client.run(QStringLiteral("127.0.0.1"), silent.serverPort(), QStringLiteral("123456"), false);
    std::map<QString, Limit> limits;
    const auto look = [&] {
        limits.clear();
        for (const QTimer *timer : client.limitsForTesting())
            limits[timer->objectName()] = limitOf(*timer);
    };
    // Once the request is out, the connection's limit has stopped.
    ASSERT_TRUE(waitFor([&] {
        look();
        return asked.contains("\r\n\r\n") && !limits["connectLimit"].active;
    }));
    const SyncClientLimits defaults;
    EXPECT_EQ(limits["connectLimit"], (Limit{Qt::PreciseTimer, defaults.connectMs, false}));
    EXPECT_EQ(limits["silenceLimit"], (Limit{Qt::PreciseTimer, defaults.silenceMs, true}));
    EXPECT_EQ(limits["requestLimit"], (Limit{Qt::PreciseTimer, defaults.documentMs, true}));
    EXPECT_EQ(limits.size(), 3u);
    // Gone, and not there again for the client's second try.
    silent.close();
    peer->abort();
    EXPECT_TRUE(waitFor([&] { return ended; }));

    // The host, with a connection that has sent nothing yet.
    SyncHost host(*store);
    host.start(QHostAddress::LocalHost, 0);
    ASSERT_TRUE(host.isRunning());
    QTcpSocket quiet;
    quiet.connectToHost(QHostAddress::LocalHost, host.port());
    ASSERT_TRUE(waitFor([&] { return host.counters().openConnections == 1; }));
    limits.clear();
    for (const QTimer *timer : host.findChildren<QTimer *>())
        if (timer->objectName().endsWith(QLatin1String("Limit")))
            limits[timer->objectName()] = limitOf(*timer);
    const SyncHostLimits hosts;
    EXPECT_EQ(limits["headLimit"], (Limit{Qt::PreciseTimer, hosts.headMs, true}));
    EXPECT_EQ(limits["idleLimit"], (Limit{Qt::PreciseTimer, hosts.idleMs, true}));
    EXPECT_EQ(limits["lingerLimit"].type, Qt::PreciseTimer);
    EXPECT_EQ(limits.size(), 3u);
}
