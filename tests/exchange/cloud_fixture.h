#pragma once

// A store over a fresh data folder, an in-memory credential store, and the test
// cloud server on 127.0.0.1 whose authority only this client trusts.

#include "core/database.h"
#include "core/secret_store.h"
#include "core/store.h"
#include "exchange/cloud_api.h"
#include "exchange/cloud_service.h"
#include "exchange/cloud_session.h"
#include "support/cloud_test_server.h"
#include "support/loopback_network.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// The address of a port on 127.0.0.1 that was just free and nobody listens on.
inline QString unansweredBaseUrl()
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        return QString();
    const quint16 port = closed.serverPort();
    closed.close();
    return QStringLiteral("https://127.0.0.1:") + QString::number(port);
}

// Runs the event loop until the callback has come (at most 120 s: a bound
// for a request that never ends, far past what a loaded machine takes). An
// answer after that lands in memory of its own, not in this function's frame.
template <class T, class Start> ravelto::exchange::ApiResult<T> awaitResult(Start &&start)
{
    auto answer = std::make_shared<std::optional<ravelto::exchange::ApiResult<T>>>();
    start([answer](ravelto::exchange::ApiResult<T> r) { *answer = std::move(r); });
    std::optional<ravelto::exchange::ApiResult<T>> &out = *answer;
    QElapsedTimer clock;
    clock.start();
    while (!out && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!out) {
        ADD_FAILURE() << "no answer within 120 s";
        return ravelto::exchange::ApiResult<T>::failed(
            std::make_exception_ptr(std::runtime_error("no answer")));
    }
    return *out;
}

// The ApiException a result failed with, or none (also for other failures).
template <class T>
std::optional<ravelto::exchange::ApiException> apiErrorOf(const ravelto::exchange::ApiResult<T> &r)
{
    try {
        r.get();
    } catch (const ravelto::exchange::ApiException &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

class CloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NE(server.start(), 0) << "the test server could not listen";
        ravelto::exchange::setCloudBaseUrlForTesting(server.baseUrl());
        ravelto::exchange::setCloudCaCertificatesForTesting(
            ravelto::testing::CloudTestServer::caCertificates());
        ravelto::exchange::resetSessionTokenForTesting();
        ravelto::exchange::installSecretStore(&secrets);
        db = std::make_unique<ravelto::AppDatabase>(dir.path());
        store = std::make_unique<ravelto::AppStore>(*db);
        store->loadAll();
        cloud = std::make_unique<ravelto::exchange::CloudService>(*store);
    }
    void TearDown() override
    {
        cloud.reset();
        store.reset();
        db.reset();
        ravelto::exchange::installSecretStore(nullptr);
        ravelto::exchange::resetSessionTokenForTesting();
        ravelto::exchange::setCloudBaseUrlForTesting(test_network::offlineCloudUrl());
        ravelto::exchange::setCloudCaCertificatesForTesting({});
        ravelto::exchange::setCloudTimeoutsForTesting(std::nullopt);
    }

    // An account on the server, signed in here (token and user stored as sign-in does).
    void signInAs(const QString &email, bool verified = true, const QString &name = QStringLiteral("مینا"))
    {
        server.addUser(email, QStringLiteral("password123"), name, verified);
        const auto r = awaitResult<ravelto::exchange::Nothing>(
            [&](auto done) { cloud->signIn(email, QStringLiteral("password123"), done); });
        ASSERT_TRUE(r.succeeded()) << (apiErrorOf(r) ? apiErrorOf(r)->toString().toStdString() : "failure");
        server.clearRequests();
    }

    QTemporaryDir dir;
    ravelto::testing::CloudTestServer server;
    ravelto::MemorySecretStore secrets;
    std::unique_ptr<ravelto::AppDatabase> db;
    std::unique_ptr<ravelto::AppStore> store;
    std::unique_ptr<ravelto::exchange::CloudService> cloud;
};
