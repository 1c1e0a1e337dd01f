// The framing of a cloud reply as its bytes come off the connection: every
// form a reply takes, read whole and in pieces alike.

#include "exchange/http_reply.h"

#include <QString>
#include <gtest/gtest.h>

using namespace ravelto::exchange;
using Step = HttpReplyReader::Step;

namespace {

// Runs whole HTTP replies through HttpReplyReader and records what comes out. The reader is driven
// by feeding bytes and calling next() until it asks for more or reports an end; close() then tells
// it that the connection is over, which completes a reply framed by the close and fails one that
// was cut short. A table pairs raw replies with the expected end, status and body, and each reply
// is read in three ways of splitting its bytes.
struct Read {
    Step end = Step::more;
    bool endedBeforeClose = false;
    int status = 0;
    QByteArray body;
};

// The bytes fed in pieces of `piece` bytes (all at once for 0), then the connection's end.
Read readInPieces(const QByteArray &bytes, qsizetype piece)
{
    HttpReplyReader reader;
    Read read;
    // Takes steps until the reader needs more bytes or has ended, collecting the status and the
    // body pieces on the way. If more than one head is reported, the last status stands; the body
    // grows piece by piece.
    auto drain = [&] {
        for (;;) {
            const Step step = reader.next();
            if (step == Step::head)
                read.status = reader.status();
            else if (step == Step::body)
                read.body.append(reader.bodyPiece());
            else
                return step;
        }
    };
    Step last = Step::more;
    // Stops feeding as soon as the reply is done or failed, so bytes behind the end may never
    // reach the reader when the pieces are small.
    for (qsizetype at = 0; at < bytes.size() && last == Step::more;) {
        // A piece of 0 means one pass over the whole input. Otherwise the last piece is cut to
        // what is left: 16 bytes in pieces of 7 go in as 7, 7 and 2.
        const qsizetype n = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - at);
        reader.feed(QByteArrayView(bytes).sliced(at, n));
        at += n;
        last = drain();
    }
    // Has to be noted before close(), since afterwards a reply ended by its framing looks the same
    // as one ended by the connection.
    read.endedBeforeClose = last != Step::more;
    reader.close();
    // Asked again even when the reply had already ended, so the reader must repeat its done or
    // failed after close() and must not turn one into the other.
    read.end = drain();
    return read;
}

// Each header passed in brings its own line end; the one added here is the empty line that closes
// the head.
QByteArray head(const QByteArray &headers)
{
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n";
}

} // namespace

// Each reply is fed at once, byte by byte and in pieces of 7 bytes: the same
// status, body and end every way, and the end comes before the connection's
// end unless the body is framed by it.
TEST(HttpReply, EveryFramingIsReadAlikeHoweverTheBytesArrive)
{
    const qsizetype most = HttpReplyReader::kMaxHead;
    // A head of the limit and `over` bytes before its empty line, then a body of one byte.
    auto headOfTheLimit = [](qsizetype over) -> QByteArray {
        // The fixed text counts 39 bytes: 17 for the status line with its line end, 3 for "X: "
        // and 19 for the line end and the length header. Filling up with most - 39 + over bytes
        // gives exactly most + over. A change to the fixed text needs a new number, which the
        // check below would reveal.
        const QByteArray head =
            "HTTP/1.1 200 OK\r\nX: " + QByteArray(most - 39 + over, 'a') + "\r\nContent-Length: 1";
        EXPECT_EQ(head.size(), most + over);
        return head + "\r\n\r\nz";
    };
    // The status and the body are compared only for replies that end as done, so the failing cases
    // leave them at their defaults.
    struct Case {
        const char *name;
        QByteArray bytes;
        Step end;
        int status = 0;
        QByteArray body = {};
        bool byClose = false; // done only once the connection ended
    };
    // Chunk sizes are hexadecimal. In the case with an extension, the sizes 5, A and 3 take 5 + 10
    // + 3 = 18 bytes, which join to {"a":123456789045}; what follows ";" on a size line and the
    // trailers add nothing to the body. The size 10 of the cut chunk asks for 16 bytes where 5
    // arrive, and 1 followed by sixteen zeros is 2 to the power of 64, one more than 64 bits hold.
    const Case cases[] = {
        {"a length", head("Content-Length: 5\r\n") + "hello", Step::done, 200, "hello"},
        {"a body longer than announced", head("Content-Length: 2\r\n") + "{}and more", Step::done, 200, "{}"},
        {"the same length twice", head("Content-Length: 2\r\ncontent-length:  2\r\n") + "{}", Step::done, 200,
         "{}"},
        {"two lengths", head("Content-Length: 2\r\nContent-Length: 3\r\n") + "{}x", Step::failed},
        {"a length that is no number", head("Content-Length: 2x\r\n") + "{}", Step::failed},
        {"a negative length", head("Content-Length: -1\r\n") + "{}", Step::failed},
        {"a length past 64 bits", head("Content-Length: 99999999999999999999\r\n") + "{}", Step::failed},
        {"the largest length, cut", head("Content-Length: 9223372036854775807\r\n") + "{}", Step::failed},
        {"a head cut short", "HTTP/1.1 200 OK\r\nContent-Le", Step::failed},
        {"a body cut short", head("Content-Length: 100\r\n") + "{\"c\":", Step::failed},
        {"ended by the close", head("Content-Type: application/json\r\n") + "{\"b\":1}", Step::done, 200,
         "{\"b\":1}", true},
        {"chunks, an extension and trailers",
         head("Transfer-Encoding: chunked\r\n") + "5\r\n{\"a\":\r\nA;piece=2\r\n1234567890\r\n3\r\n45}\r\n"
                                                  "0\r\nX-Trailer: 1\r\n\r\nafter",
         Step::done, 200, "{\"a\":123456789045}"},
        {"chunks and a length: the chunks frame it",
         head("Content-Length: 3\r\nTransfer-Encoding: chunked\r\n") + "2\r\n{}\r\n0\r\n\r\n", Step::done,
         200, "{}"},
        {"chunked last among codings", head("Transfer-Encoding: gzip, chunked\r\n") + "1\r\nx\r\n0\r\n\r\n",
         Step::done, 200, "x"},
        {"another coding", head("Transfer-Encoding: gzip\r\n") + "x", Step::failed},
        {"a chunk cut short", head("Transfer-Encoding: chunked\r\n") + "10\r\n{\"d\":", Step::failed},
        {"no last chunk", head("Transfer-Encoding: chunked\r\n") + "2\r\n{}\r\n", Step::failed},
        {"trailers cut short", head("Transfer-Encoding: chunked\r\n") + "2\r\n{}\r\n0\r\nX: 1\r\n",
         Step::failed},
        {"a chunk size that is no number", head("Transfer-Encoding: chunked\r\n") + "zz\r\n{}\r\n",
         Step::failed},
        {"an empty chunk size", head("Transfer-Encoding: chunked\r\n") + ";x\r\n{}\r\n", Step::failed},
        {"a negative chunk size", head("Transfer-Encoding: chunked\r\n") + "-2\r\n{}\r\n0\r\n\r\n",
         Step::failed},
        {"a chunk size past 64 bits", head("Transfer-Encoding: chunked\r\n") + "10000000000000000\r\n{}",
         Step::failed},
        {"a chunk longer than its size", head("Transfer-Encoding: chunked\r\n") + "1\r\n{}\r\n0\r\n\r\n",
         Step::failed},
        {"a chunk-size line over the limit",
         head("Transfer-Encoding: chunked\r\n") + "2;" + QByteArray(most, 'x') + "\r\n{}\r\n0\r\n\r\n",
         Step::failed},
        {"interim replies first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" +
             head("Content-Length: 2\r\n") + "{}",
         Step::done, 200, "{}"},
        {"a switch of protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n", Step::failed},
        {"no content, whatever follows", "HTTP/1.1 204 No Content\r\nContent-Length: 4\r\n\r\nbody",
         Step::done, 204},
        {"not modified", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", Step::done, 304},
        {"an error with its body", "HTTP/1.1 503 Busy\r\nContent-Length: 7\r\n\r\n<html/>", Step::done, 503,
         "<html/>"},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", Step::failed},
        {"HTTP/2", "HTTP/2 200\r\n\r\n", Step::failed},
        {"a status of two digits", "HTTP/1.1 99 Low\r\nContent-Length: 0\r\n\r\n", Step::failed},
        {"a status of four digits", "HTTP/1.1 1000 High\r\nContent-Length: 0\r\n\r\n", Step::failed},
        {"bare line feeds never end a head", "HTTP/1.1 200 OK\nContent-Length: 0\n\n", Step::failed},
        // The head before its empty line is at most the limit, however it arrives.
        {"a head of the limit", headOfTheLimit(0), Step::done, 200, "z"},
        {"a head one byte over the limit", headOfTheLimit(1), Step::failed},
        {"a head over 64 KiB never ending", "HTTP/1.1 200 OK\r\nX: " + QByteArray(most + 10, 'a'),
         Step::failed},
    };
    for (const Case &c : cases) {
        // One byte at a time splits each line end between its two characters, and pieces of 7 put
        // the cuts at places unrelated to the framing.
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            SCOPED_TRACE(
                QStringLiteral("%1, pieces of %2").arg(QString::fromLatin1(c.name)).arg(piece).toStdString());
            const Read read = readInPieces(c.bytes, piece);
            EXPECT_EQ(read.end, c.end);
            if (c.end != Step::done)
                continue;
            EXPECT_EQ(read.status, c.status);
            EXPECT_EQ(read.body, c.body);
            // Done before the close is expected of replies framed by a length, by chunks or by a
            // status without a body. Only the reply with neither length nor chunks has to wait for
            // the close.
            EXPECT_EQ(read.endedBeforeClose, !c.byClose);
        }
    }
}
