// The HTTP the device-sync host reads: a request's head taken as its bytes
// arrive, and read into its parts.

#include "exchange/sync_http.h"

#include <QString>
#include <gtest/gtest.h>
#include <limits>

using namespace ravelto::exchange;
using State = HttpHeadReader::State;

// Tests three steps of an HTTP exchange on literal bytes, with no socket. A reader collects a
// request head up to its empty line and reports how many bytes it took, so that whatever follows
// can be read as the body. The parser then turns such a head into method, path, code, length and
// connection wishes, or gives a status to refuse it with. The last tests compare answer heads and
// dates byte for byte. Inputs sit in tables, and each row's text or name is printed when it fails.
TEST(SyncHttp, AHeadIsTakenUpToItsEmptyLineAndNoFurther)
{
    const struct {
        const char *name;
        QByteArray bytes;
        State state;
        // Counts consumed bytes, which can exceed the size of the head: two leading empty lines
        // cost 4 bytes and the request 18, so 22 are taken while the head holds 18.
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
        // Feeding continues after the head is complete, so the sum matches only if a finished
        // reader returns 0 for later bytes. In the first row the 42 bytes of the head count and
        // the 4 of "body" add nothing.
        for (qsizetype i = 0; i < c.bytes.size(); ++i)
            taken += pieces.take(QByteArrayView(c.bytes).sliced(i, 1));
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(pieces.head(), c.head) << c.name;
    }

    // Too long a head is refused without being held, and takes nothing more.
    HttpHeadReader reader;
    // Five bytes longer than the limit and without a line end, so only the size can stop the
    // reader.
    const QByteArray line = "GET /" + QByteArray(HttpHeadReader::kMaxHead, 'a');
    EXPECT_EQ(reader.take(line.first(1000)), 1000);
    // The call that passes the limit reports all its bytes as taken but stores none, which is why
    // the head below still has the 1000 bytes of the first call.
    EXPECT_EQ(reader.take(line), line.size());
    EXPECT_EQ(reader.state(), State::tooLarge);
    EXPECT_EQ(reader.head().size(), 1000);
    EXPECT_EQ(reader.take("\r\n\r\n"), 0);
    // A reader that refused a head stays refused until reset; afterwards it must take a new
    // request of 18 bytes as if fresh.
    reader.reset();
    EXPECT_FALSE(reader.started());
    EXPECT_EQ(reader.take("GET / HTTP/1.1\r\n\r\n"), 18);
    EXPECT_EQ(reader.state(), State::complete);
}

// Calls the parser directly on whole heads, without the reader, and checks decoding, defaults and
// the handling of repeated fields.
TEST(SyncHttp, RequestHeadsAreReadIntoTheirParts)
{
    const auto read = [](const char *head) { return parseHttpRequestHead(QByteArrayView(head)); };

    // One request that combines several rules: header names match in any case, spaces before a
    // value are dropped, and a Content-Length given twice is accepted because both say 25. Percent
    // escapes are decoded in path and code, so %2D becomes a hyphen and %20 a space.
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
        // No value means the query has no code parameter; an empty value means it is there with
        // nothing in it, as in "?code" and "?code=". The name must match whole, so "codes" is
        // passed over, and a plus sign stays a plus.
        std::optional<QByteArray> code;
        // HTTP/1.1 keeps the connection unless Connection lists close, here second in a list and
        // capitalised. HTTP/1.0 drops it unless keep-alive is asked for.
        bool keepAlive;
    } codesAndConnections[] = {
        {"GET /sync HTTP/1.1\r\nHost: x\r\n\r\n", std::nullopt, true},
        {"GET /sync?code HTTP/1.1\r\nHost: x\r\n\r\n", QByteArray(), true},
        {"GET /sync?codes=1&code=%31%32 HTTP/1.1\r\nHost: x\r\nConnection: Keep-Alive, Close\r\n\r\n",
         QByteArray("12"), false},
        {"GET /sync?code=1+2 HTTP/1.0\r\n\r\n", QByteArray("1+2"), false},
        {"GET /sync?code= HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", QByteArray(), true},
    };
    for (const auto &c : codesAndConnections) {
        const auto head = read(c.head);
        ASSERT_TRUE(head) << c.head;
        EXPECT_EQ(head->code, c.code) << c.head;
        EXPECT_EQ(head->keepAlive, c.keepAlive) << c.head;
    }

    EXPECT_TRUE(read("POST /sync HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")->lengthUnknown);
    // A length too big for 64 bits is held at the largest qint64 rather than wrapping round or
    // refusing the head, so a comparison with a size limit still sees it as too large.
    EXPECT_EQ(read("POST /sync HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n")
                  ->contentLength,
              std::numeric_limits<qint64>::max());
}

// The forms of a request line and of Host that RFC 9112 makes a server take,
// and what answers those it refuses.
TEST(SyncHttp, TargetsVersionsAndHostAsHttp11Has)
{
    const struct {
        const char *head;
        const char *path; // none: refused
        // A status of 400 or 505 when path is null, otherwise the expected minor version: 0 for
        // HTTP/1.0, and 1 for 1.1, 1.2 and 1.9 alike.
        int refusal;      // or the version read
        std::optional<QByteArray> code;
    } cases[] = {
        // Absolute targets, as a client set to use a proxy sends them.
        {"GET http://127.0.0.1:8646/sync?code=12 HTTP/1.1\r\nHost: 127.0.0.1:8646\r\n\r\n", "/sync", 1,
         QByteArray("12")},
        {"GET HTTP://h/file/a%2Db HTTP/1.1\r\nHost: h\r\n\r\n", "/file/a-b", 1, std::nullopt},
        {"GET http://h HTTP/1.1\r\nHost: h\r\n\r\n", "/", 1, std::nullopt},
        {"GET http://h?code=3 HTTP/1.1\r\nHost: h\r\n\r\n", "/", 1, QByteArray("3")},
        {"GET https://[::1]:8646/sync HTTP/1.1\r\nHost: [::1]:8646\r\n\r\n", "/sync", 1, std::nullopt},
        {"GET ftp://h/sync HTTP/1.1\r\nHost: h\r\n\r\n", nullptr, 400, std::nullopt},
        {"GET http:///sync HTTP/1.1\r\nHost: h\r\n\r\n", nullptr, 400, std::nullopt},
        {"GET http://user@h/sync HTTP/1.1\r\nHost: h\r\n\r\n", nullptr, 400, std::nullopt},
        {"GET sync HTTP/1.1\r\nHost: h\r\n\r\n", nullptr, 400, std::nullopt},
        {"OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n", nullptr, 400, std::nullopt},
        // Versions: a later 1.x is read as 1.1; another major is not served.
        {"GET /sync HTTP/1.0\r\n\r\n", "/sync", 0, std::nullopt},
        {"GET /sync HTTP/1.2\r\nHost: h\r\n\r\n", "/sync", 1, std::nullopt},
        {"GET /sync HTTP/1.9\r\nHost: h\r\n\r\n", "/sync", 1, std::nullopt},
        {"GET /sync HTTP/2.0\r\nHost: h\r\n\r\n", nullptr, 505, std::nullopt},
        {"GET /sync HTTP/0.9\r\n\r\n", nullptr, 505, std::nullopt},
        {"GET /sync HTTP/1.10\r\nHost: h\r\n\r\n", nullptr, 400, std::nullopt},
        {"GET /sync http/1.1\r\nHost: h\r\n\r\n", nullptr, 400, std::nullopt},
        {"GET /sync HTTP/1\r\nHost: h\r\n\r\n", nullptr, 400, std::nullopt},
        // Host: one in every HTTP/1.1 request, never two, and a host it is.
        {"GET /sync HTTP/1.1\r\n\r\n", nullptr, 400, std::nullopt},
        {"GET /sync HTTP/1.1\r\nHost: a\r\nhost: a\r\n\r\n", nullptr, 400, std::nullopt},
        {"GET /sync HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", nullptr, 400, std::nullopt},
        {"GET /sync HTTP/1.1\r\nHost: a b\r\n\r\n", nullptr, 400, std::nullopt},
        {"GET /sync HTTP/1.1\r\nHost: a/b\r\n\r\n", nullptr, 400, std::nullopt},
        {"GET /sync HTTP/1.1\r\nHost:\r\n\r\n", "/sync", 1, std::nullopt},
    };
    for (const auto &c : cases) {
        // Starts at 0 so that a 400 or 505 found later must have been written by the parser.
        int refusal = 0;
        const auto head = parseHttpRequestHead(QByteArrayView(c.head), &refusal);
        if (!c.path) {
            EXPECT_FALSE(head) << c.head;
            EXPECT_EQ(refusal, c.refusal) << c.head;
            continue;
        }
        ASSERT_TRUE(head) << c.head;
        EXPECT_EQ(head->path, c.path) << c.head;
        EXPECT_EQ(head->minorVersion, c.refusal) << c.head;
        EXPECT_EQ(head->code, c.code) << c.head;
    }

    // Malformed heads that all get 400. Those that test a header line or a length carry a valid
    // Host, so its absence can't be the cause. Lengths 5 and 6 conflict, unlike the repeated 25
    // accepted above, and the list "5, 5" is refused although its members agree.
    const char *refused[] = {
        "GET /sync\r\n\r\n",
        "GET  /sync HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /a b HTTP/1.1\r\nHost: x\r\n\r\n",
        "G(T /sync HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /sync HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n",
        "GET /sync HTTP/1.1\r\nHost: x\r\nName : value\r\n\r\n",
        "GET /sync HTTP/1.1\r\nHost: x\r\nA: b\r\n folded\r\n\r\n",
        "POST /sync HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
        "POST /sync HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
        "POST /sync HTTP/1.1\r\nHost: x\r\nContent-Length: 5, 5\r\n\r\n",
        "\r\n\r\n",
    };
    for (const char *head : refused) {
        int refusal = 0;
        EXPECT_FALSE(parseHttpRequestHead(QByteArrayView(head), &refusal)) << head;
        EXPECT_EQ(refusal, 400) << head;
    }
}

// Expects exact bytes, so the order of the header lines is fixed too: Date, Content-Type,
// Content-Length, Connection. An empty type or date leaves its line out.
TEST(SyncHttp, AnswerHeads)
{
    EXPECT_EQ(httpAnswerHead(200, "application/json", 11, false),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n");
    EXPECT_EQ(httpAnswerHead(403, {}, 12, true, 1, "Sun, 06 Nov 1994 08:49:37 GMT"),
              "HTTP/1.1 403 Forbidden\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\nContent-Length: 12\r\n"
              "Connection: close\r\n\r\n");
    // The status line says HTTP/1.1 even to a 1.0 client, but keep-alive must be spelled out for
    // it, since that version closes by default. A 1.1 client gets a Connection line only when the
    // connection will close.
    EXPECT_EQ(httpAnswerHead(404, {}, 0, false, 0),
              "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
    // A HEAD answer that does not know the length of what GET would send names none.
    EXPECT_EQ(httpAnswerHead(200, "application/json", -1, false),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n");
    EXPECT_TRUE(httpAnswerHead(505, {}, 0, true).startsWith("HTTP/1.1 505 HTTP Version Not Supported\r\n"));

    // The Date header's form, in English whatever the locale.
    const struct {
        // Seconds since the start of 1970 in UTC. 951782399 and 951782400 straddle the midnight
        // into 29 February 2000, a leap day in a century year, and 4102444799 is beyond what a
        // signed 32-bit count can hold.
        qint64 seconds;
        const char *date;
    } dates[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},          {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {951782399, "Mon, 28 Feb 2000 23:59:59 GMT"},  {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},
    };
    for (const auto &d : dates)
        EXPECT_EQ(httpDate(d.seconds), d.date) << d.seconds;
}
