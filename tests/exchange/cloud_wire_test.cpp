// The connection of every cloud request (a workspace's copy and its upload the
// largest): every form of reply it reads, what the service sees of an upload, and its
// time limits and TLS refusals; and the string decoder that unescapes a copy
// while it arrives.

#include "cloud_fixture.h"
#include "exchange/json_reader.h"

#include <QSet>
#include <QTcpServer>
#include <QThread>
#include <string>

using namespace ravelto;
using namespace ravelto::exchange;
using ravelto::testing::SeenRequest;

namespace {

// A literal decoded whole by decodeString: whether it is a string, its bytes.
std::pair<bool, std::string> decodedWhole(const QByteArray &literal)
{
    std::string out(size_t(literal.size()), '\0');
    char *o = out.data();
    const char *after = json::decodeString(literal.constData(), literal.constData() + literal.size(), o);
    out.resize(size_t(o - out.data()));
    return {after == literal.constData() + literal.size(), after ? out : std::string()};
}

// The same literal fed to decodeStringPart one more byte at a time, then once as the last piece.
std::pair<bool, std::string> decodedByteByByte(const QByteArray &literal)
{
    std::string out(size_t(literal.size()), '\0');
    char *o = out.data();
    const char *p = literal.constData() + 1;
    const char *const end = literal.constData() + literal.size();
    json::StringPart part = json::StringPart::more;
    for (const char *have = p; have <= end && part == json::StringPart::more; ++have)
        part = json::decodeStringPart(p, have, o, false);
    if (part == json::StringPart::more)
        part = json::decodeStringPart(p, end, o, true);
    out.resize(size_t(o - out.data()));
    const bool whole = part == json::StringPart::done && p == end;
    return {whole, whole ? out : std::string()};
}

} // namespace

// An escape, a surrogate pair or a UTF-8 character cut between two pieces is
// taken when its rest comes: byte by byte the decoder gives what it gives whole.
TEST(JsonStringParts, PiecesDecodeAsTheWholeString)
{
    const QByteArray literals[] = {
        R"("plain text longer than eight bytes, and more")",
        R"("\"quoted\" \\ back \/ \b\f\n\r\t end")",
        R"("\u0645\u06cc\u0646\u0627 \ud83d\ude00 pair, \ud83d lone, \ude00 low")",
        "\"" + QStringLiteral("مینا 😀 برج").toUtf8() + "\"",
        R"("\\\\")",
        R"("")",
        // Not strings: a bad escape, a bad \u, bytes that are not UTF-8, a
        // control character, no closing quote.
        R"("bad \x escape")",
        R"("bad \u12G4 escape")",
        "\"\xff\xfe\"",
        "\"\xe2\x82\"",
        "\"control \x01 character\"",
        R"("no end)",
    };
    for (const QByteArray &literal : literals) {
        SCOPED_TRACE(literal.toStdString());
        EXPECT_EQ(decodedByteByByte(literal), decodedWhole(literal));
    }
}

class CloudWireTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        signInAs(QStringLiteral("mina@example.com"));
    }

    ApiResult<QByteArray> getBytes(const QString &path, std::shared_ptr<ReplySink> sink = {})
    {
        return awaitResult<QByteArray>([&](auto done) { cloud->apiGetBytes(path, done, sink); });
    }
    ApiResult<Nothing> postJson(const QString &path, const QByteArray &json)
    {
        return awaitResult<Nothing>([&](auto done) { cloud->apiPostJson(path, json, done); });
    }
};

TEST_F(CloudWireTest, EveryFormOfReplyIsReadOrRefused)
{
    struct Case {
        const char *name;
        QByteArray reply;
        int status; // 0: no reply
        QByteArray body;
        QString failure;
    };
    const Case cases[] = {
        {"chunked",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\n{\"a\":\r\nA;piece=2\r\n1234567890\r\n3\r\n45}\r\n0\r\nX-Trailer: 1\r\n\r\n",
         200,
         "{\"a\":123456789045}",
         {}},
        {"after an interim reply",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}",
         200,
         "{}",
         {}},
        {"ended by the close",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"b\":1}",
         200,
         "{\"b\":1}",
         {}},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", {}},
        {"cut short",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"c\":",
         0,
         {},
         QStringLiteral("offline")},
        {"a chunk cut short",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"d\":",
         0,
         {},
         QStringLiteral("offline")},
        {"a head cut short", "HTTP/1.1 200 OK\r\nContent-Le", 0, {}, QStringLiteral("offline")},
        {"a chunk size that is no number",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n",
         0,
         {},
         QStringLiteral("offline")},
        {"two lengths",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
         0,
         {},
         QStringLiteral("offline")},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", 0, {}, QStringLiteral("offline")},
        // Not followed: the token stays with the service it was made for.
        {"a redirect",
         "HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:1/elsewhere\r\nContent-Length: 2\r\n\r\n{}",
         302,
         {},
         {}},
        {"a server error",
         "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 7\r\n\r\n<html/>",
         503,
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.rawNext(c.reply, QStringLiteral("/raw"));
        const auto r = getBytes(QStringLiteral("/raw"));
        EXPECT_EQ(server.requests().size(), 1);
        if (c.status >= 200 && c.status <= 299) {
            ASSERT_TRUE(r.succeeded());
            EXPECT_EQ(r.get(), c.body);
            continue;
        }
        const auto error = apiErrorOf(r);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->status(), c.status);
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(error->code(), c.failure);
        }
    }
}

// A sink that keeps what it was handed, and where.
class RecordingSink : public ReplySink {
public:
    void begin(qint64 length) override
    {
        ++begins;
        announced = length;
        threads.insert(QThread::currentThread());
    }
    void take(QByteArrayView piece) override
    {
        EXPECT_EQ(begins, 1) << "a piece before begin";
        body += piece;
        largest = std::max(largest, piece.size());
        threads.insert(QThread::currentThread());
    }
    QByteArray finish() override
    {
        threads.insert(QThread::currentThread());
        ++finishes;
        return "taken " + QByteArray::number(body.size());
    }
    int begins = 0;
    int finishes = 0;
    qint64 announced = 0;
    QByteArray body;
    qsizetype largest = 0;
    QSet<QThread *> threads;
};

// A 2xx body of announced length goes to the sink in small pieces, in order,
// off the UI thread, and the callback gets what the sink made of it; a body
// of another reply (chunked, or an error) is handed over as it came.
TEST_F(CloudWireTest, SinkTakesTheBodyInPiecesOffTheUiThread)
{
    QByteArray big = "{\"data\":\"";
    while (big.size() < (3 << 20))
        big += "0123456789abcdef";
    big += "\"}";
    server.failNext(200, big, QStringLiteral("/big"));
    auto sink = std::make_shared<RecordingSink>();
    const auto r = getBytes(QStringLiteral("/big"), sink);
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(r.get(), "taken " + QByteArray::number(big.size()));
    EXPECT_EQ(sink->begins, 1);
    EXPECT_EQ(sink->finishes, 1);
    EXPECT_EQ(sink->announced, big.size());
    EXPECT_TRUE(sink->body == big);
    EXPECT_LE(sink->largest, qsizetype(64) << 10);
    EXPECT_FALSE(sink->threads.contains(QThread::currentThread()));

    struct Case {
        const char *name;
        QByteArray raw;
        QByteArray body;
        int status;
    };
    const Case cases[] = {
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", "{}", 0},
        {"until the close", "HTTP/1.1 200 OK\r\n\r\n{\"a\":1}", "{\"a\":1}", 0},
        {"an error", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 7\r\n\r\n{\"a\":1}", {}, 503},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.rawNext(c.raw, QStringLiteral("/raw"));
        auto untouched = std::make_shared<RecordingSink>();
        const auto other = getBytes(QStringLiteral("/raw"), untouched);
        if (c.status == 0) {
            ASSERT_TRUE(other.succeeded());
            EXPECT_EQ(other.get(), c.body);
        } else {
            ASSERT_TRUE(apiErrorOf(other));
            EXPECT_EQ(apiErrorOf(other)->status(), c.status);
        }
        EXPECT_EQ(untouched->begins + untouched->finishes, 0);
        EXPECT_TRUE(untouched->body.isEmpty());
    }
}

// What the service sees of an upload of many pieces: every byte in order,
// the headers of every request, the length, the connection closed after it.
TEST_F(CloudWireTest, UploadArrivesWholeWithItsHeaders)
{
    QByteArray json = "{\"data\":\"";
    for (int i = 0; json.size() < (2 << 20); ++i)
        json += QByteArray::number(i) + ',';
    json += "\"}";
    const QByteArray bearer = "Bearer " + cloud->cloudToken().toUtf8();
    const auto r = postJson(QStringLiteral("/uploads/a%20b?x=1"), json);
    // No such endpoint: the service answers 404, after it has read the whole request.
    ASSERT_TRUE(apiErrorOf(r));
    EXPECT_EQ(apiErrorOf(r)->status(), 404);
    ASSERT_EQ(server.requests().size(), 1);
    const SeenRequest seen = server.requests()[0];
    EXPECT_EQ(seen.method, QStringLiteral("POST"));
    EXPECT_EQ(seen.path, QStringLiteral("/api/v1/uploads/a%20b"));
    EXPECT_EQ(seen.query, QStringLiteral("x=1"));
    EXPECT_TRUE(seen.body == json);
    EXPECT_EQ(seen.header("Content-Length"), QByteArray::number(json.size()));
    EXPECT_EQ(seen.header("Accept"), "application/json");
    EXPECT_EQ(seen.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(seen.header("Authorization"), bearer);
    EXPECT_EQ(seen.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_EQ(seen.header("Connection"), "close");

    // A 401 on this connection clears the session as on any other.
    server.failNext(401, "{\"message\":\"unauthenticated\"}");
    const auto unauthorised = postJson(QStringLiteral("/uploads"), "{}");
    ASSERT_TRUE(apiErrorOf(unauthorised));
    EXPECT_EQ(apiErrorOf(unauthorised)->status(), 401);
    EXPECT_FALSE(cloud->isSignedIn());
}

TEST_F(CloudWireTest, RequestsThatGetNoReply)
{
    const QByteArray upload(1 << 20, 'x');
    struct Way {
        const char *name;
        std::function<ApiResult<Nothing>()> send;
    };
    auto dropBody = [](ApiResult<QByteArray> r) {
        return attemptApi<Nothing>([&] {
            r.get();
            return Nothing{};
        });
    };
    const Way ways[] = {
        {"download", [&] { return dropBody(getBytes(QStringLiteral("/workspaces"))); }},
        {"upload", [&] { return postJson(QStringLiteral("/workspaces"), "\"" + upload + "\""); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        setCloudTimeoutsForTesting(CloudTimeouts{15000, 3000});
        setCloudBaseUrlForTesting(server.baseUrl());

        // The reply never comes.
        server.clearRequests();
        server.holdNext(QStringLiteral("/workspaces"));
        auto r = way.send();
        ASSERT_TRUE(apiErrorOf(r));
        EXPECT_EQ(apiErrorOf(r)->status(), 0);
        EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("timeout"));
        EXPECT_EQ(server.requests().size(), 1);

        // A certificate this client was not told to trust: nothing is sent.
        server.clearRequests();
        setCloudCaCertificatesForTesting({});
        r = way.send();
        ASSERT_TRUE(apiErrorOf(r));
        EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("tls"));
        EXPECT_TRUE(server.requests().isEmpty());
        setCloudCaCertificatesForTesting(ravelto::testing::CloudTestServer::caCertificates());

        // Nobody listens.
        const QString unanswered = unansweredBaseUrl();
        ASSERT_FALSE(unanswered.isEmpty());
        setCloudBaseUrlForTesting(unanswered);
        r = way.send();
        ASSERT_TRUE(apiErrorOf(r));
        EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("offline"));

        // Someone accepts the connection and never speaks TLS: the connection limit ends it.
        setCloudTimeoutsForTesting(CloudTimeouts{300, 5000});
        QTcpServer silent;
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
        setCloudBaseUrlForTesting(QStringLiteral("https://127.0.0.1:") +
                                  QString::number(silent.serverPort()));
        r = way.send();
        ASSERT_TRUE(apiErrorOf(r));
        EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("offline"));
    }
}

// A small request's reply cut short is no reply either.
TEST_F(CloudWireTest, UsualRequestRefusesAReplyCutShort)
{
    server.rawNext("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"c\":",
                   QStringLiteral("/raw"));
    const auto r = awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/raw"), done); });
    ASSERT_TRUE(apiErrorOf(r));
    EXPECT_EQ(apiErrorOf(r)->status(), 0);
    EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("offline"));
}
