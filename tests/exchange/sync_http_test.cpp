// The HTTP the device-sync host reads: a request's head taken as its bytes
// arrive, and read into its parts.

#include "exchange/sync_http.h"

#include <QString>
#include <gtest/gtest.h>
#include <limits>

using namespace ravelto::exchange;
using State = HttpHeadReader::State;

TEST(SyncHttp, AHeadIsTakenUpToItsEmptyLineAndNoFurther)
{
    const struct {
        const char *name;
        QByteArray bytes;
        State state;
        qsizetype taken; // of the bytes
        QByteArray head;
    } cases[] = {
        {"with a body behind it", "POST /sync HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody", State::complete, 42,
         "POST /sync HTTP/1.1\r\nContent-Length: 4\r\n\r\n"},
        {"bare line feeds", "GET / HTTP/1.1\nA: b\n\nGET", State::complete, 21, "GET / HTTP/1.1\nA: b\n\n"},
        {"empty lines before it dropped", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", State::complete, 22,
         "GET / HTTP/1.1\r\n\r\n"},
        {"not yet ended", "GET /sync?co", State::reading, 12, "GET /sync?co"},
        {"ended by a lone carriage return: no", "GET / HTTP/1.1\r\n\r", State::reading, 17,
         "GET / HTTP/1.1\r\n\r"},
    };
    for (const auto &c : cases) {
        // At once, and byte by byte: the same head, ending at the same byte.
        HttpHeadReader whole;
        EXPECT_EQ(whole.take(c.bytes), c.taken) << c.name;
        EXPECT_EQ(whole.state(), c.state) << c.name;
        EXPECT_EQ(whole.head(), c.head) << c.name;
        HttpHeadReader pieces;
        qsizetype taken = 0;
        for (qsizetype i = 0; i < c.bytes.size(); ++i)
            taken += pieces.take(QByteArrayView(c.bytes).sliced(i, 1));
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(pieces.head(), c.head) << c.name;
    }

    // Too long a head is refused without being held, and takes nothing more.
    HttpHeadReader reader;
    const QByteArray line = "GET /" + QByteArray(HttpHeadReader::kMaxHead, 'a');
    EXPECT_EQ(reader.take(line.first(1000)), 1000);
    EXPECT_EQ(reader.take(line), line.size());
    EXPECT_EQ(reader.state(), State::tooLarge);
    EXPECT_EQ(reader.head().size(), 1000);
    EXPECT_EQ(reader.take("\r\n\r\n"), 0);
    reader.reset();
    EXPECT_FALSE(reader.started());
    EXPECT_EQ(reader.take("GET / HTTP/1.1\r\n\r\n"), 18);
    EXPECT_EQ(reader.state(), State::complete);
}

TEST(SyncHttp, RequestHeadsAreReadIntoTheirParts)
{
    const auto read = [](const char *head) { return parseHttpRequestHead(QByteArrayView(head)); };

    const auto post = read("POST /file/a%2Db?x=1&code=12%2034&code=999999 HTTP/1.1\r\nHost: x\r\n"
                           "content-length:  25\r\nContent-Type: application/json; charset=utf-8\r\n"
                           "Expect: 100-Continue\r\nCONTENT-LENGTH: 25\r\n\r\n");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->method, "POST");
    EXPECT_EQ(post->path, "/file/a-b");
    EXPECT_EQ(post->code, QByteArray("12 34")); // the first one
    EXPECT_EQ(post->contentLength, 25);
    EXPECT_EQ(post->contentType, "application/json; charset=utf-8");
    EXPECT_TRUE(post->expectsContinue);
    EXPECT_TRUE(post->keepAlive);
    EXPECT_FALSE(post->lengthUnknown);

    const struct {
        const char *head;
        std::optional<QByteArray> code;
        bool keepAlive;
    } codesAndConnections[] = {
        {"GET /sync HTTP/1.1\r\n\r\n", std::nullopt, true},
        {"GET /sync?code HTTP/1.1\r\n\r\n", QByteArray(), true},
        {"GET /sync?codes=1&code=%31%32 HTTP/1.1\r\nConnection: Keep-Alive, Close\r\n\r\n", QByteArray("12"),
         false},
        {"GET /sync?code=1+2 HTTP/1.0\r\n\r\n", QByteArray("1+2"), false},
        {"GET /sync?code= HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", QByteArray(), true},
    };
    for (const auto &c : codesAndConnections) {
        const auto head = read(c.head);
        ASSERT_TRUE(head) << c.head;
        EXPECT_EQ(head->code, c.code) << c.head;
        EXPECT_EQ(head->keepAlive, c.keepAlive) << c.head;
    }

    EXPECT_TRUE(read("POST /sync HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")->lengthUnknown);
    EXPECT_EQ(read("POST /sync HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n")->contentLength,
              std::numeric_limits<qint64>::max());

    const char *refused[] = {
        "GET /sync\r\n\r\n",
        "GET  /sync HTTP/1.1\r\n\r\n",
        "GET sync HTTP/1.1\r\n\r\n",
        "GET http://x/sync HTTP/1.1\r\n\r\n",
        "GET /a b HTTP/1.1\r\n\r\n",
        "GET /sync HTTP/2.0\r\n\r\n",
        "G(T /sync HTTP/1.1\r\n\r\n",
        "GET /sync HTTP/1.1\r\nNo colon here\r\n\r\n",
        "GET /sync HTTP/1.1\r\nName : value\r\n\r\n",
        "GET /sync HTTP/1.1\r\nA: b\r\n folded\r\n\r\n",
        "POST /sync HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
        "POST /sync HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "POST /sync HTTP/1.1\r\nContent-Length: 5, 5\r\n\r\n",
        "\r\n\r\n",
    };
    for (const char *head : refused)
        EXPECT_FALSE(read(head)) << head;
}

TEST(SyncHttp, AnswerHeads)
{
    EXPECT_EQ(httpAnswerHead(200, "application/json", 11, false),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n");
    EXPECT_EQ(httpAnswerHead(403, {}, 12, true),
              "HTTP/1.1 403 Forbidden\r\nContent-Length: 12\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(httpAnswerHead(404, {}, 0, false, 0),
              "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
}
