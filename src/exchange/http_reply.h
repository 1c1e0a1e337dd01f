#pragma once

// The reply to an HTTP/1.1 request as the cloud client reads it off its
// connection, with no socket in sight: the bytes go in as they come, in pieces
// of any size, and come out as steps — the head (its status and the body's
// framing), the body's bytes, the end of the reply, or the reason the bytes
// are no reply. However the same bytes are cut into pieces, the steps give the
// same head, the same body and the same end.
//
//   HttpReplyReader reader;
//   reader.feed(bytes);                    // as they come; reader.close() once the connection ends
//   for (HttpReplyReader::Step step; (step = reader.next()) != HttpReplyReader::Step::more;)
//       … step == Step::body: reader.bodyPiece() …
//
// What is read: interim replies (1xx but 101) before the final one are
// dropped; the head ends at its empty line ("\r\n\r\n") and holds at most
// maxHead bytes before it; the body is framed by Content-Length (one value, or
// the same value repeated), by chunks (the last transfer coding "chunked",
// which wins over a length; any other coding is refused), or by the
// connection's end; a 204 or 304 has none. Chunk-size lines and trailer lines
// are each at most maxHead bytes. Bytes past the end of the reply are not read.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace ravelto::exchange {

class HttpReplyReader {
public:
    // The longest head, and the longest line of the chunks' framing.
    static constexpr qsizetype kMaxHead = qsizetype(64) << 10;

    enum class Step {
        more,   // every byte fed is read: feed more, or close
        head,   // once: status(), length(), chunked() and untilClose() hold from here on
        body,   // bodyPiece() is the next piece of the body
        done,   // the reply is whole; from here on every step is done
        failed, // the bytes are no reply (or a cut one); from here on every step is failed
    };

    explicit HttpReplyReader(qsizetype maxHead = kMaxHead) : m_maxHead(maxHead) {}

    // The next bytes of the connection. Only once the last ones are read
    // (next() said more): the reader keeps no copy of a body's bytes, and
    // bodyPiece() points into these until the next feed.
    void feed(QByteArrayView bytes);
    // The connection ended: after the bytes fed, a body framed by the end is
    // done, and anything else not yet whole has failed.
    void close();

    Step next();

    // Of the last Step::body: a part of the bytes fed last.
    QByteArrayView bodyPiece() const { return m_piece; }
    // The bytes fed and not yet read.
    qsizetype unread() const { return m_input.size() - m_at; }

    int status() const { return m_status; }
    // The body's announced length (0 for a 204 or 304); -1 when chunked or framed by the end.
    qint64 length() const { return m_length; }
    bool chunked() const { return m_chunked; }
    bool untilClose() const { return m_untilClose; }

private:
    enum class Phase { head, length, chunkLine, chunkData, chunkDataEnd, trailers, untilClose, done, failed };

    Step readHead();
    // Reads the header lines that follow the status line; false when they frame no body.
    bool parseHead(const QList<QByteArray> &lines);
    Step readChunks();
    // Collects a line of the chunks' framing up to its "\r\n" into m_line;
    // false while it has not ended (or has failed on its length).
    bool takeLine();
    QByteArrayView take(qint64 most);
    Step fail();

    const qsizetype m_maxHead;
    QByteArrayView m_input;
    qsizetype m_at = 0;
    bool m_closed = false;
    Phase m_phase = Phase::head;
    QByteArray m_head;
    QByteArray m_line;
    QByteArrayView m_piece;
    int m_status = 0;
    qint64 m_length = -1;
    qint64 m_left = 0; // of the body framed by its length, or of the chunk
    bool m_chunked = false;
    bool m_untilClose = false;
};

} // namespace ravelto::exchange
