/*
 * Reads an HTTP/1 reply step by step from blocks of bytes that the caller feeds in; it does no
 * input of its own. After each feed() the caller repeats next() until it asks for more, is done or
 * has failed. The head decides how the body is framed: by a length, by chunks or by the close of
 * the connection. Body pieces are views into the fed block, so that block must stay alive while
 * they are used; only the head and the chunk lines are gathered in buffers.
 */
#include "exchange/http_reply.h"

#include <QList>
#include <algorithm>
#include <utility>

namespace ravelto::exchange {

void HttpReplyReader::feed(QByteArrayView bytes)
{
    // The new block replaces the old one, so bytes still unread would be lost.
    Q_ASSERT(unread() == 0);
    m_input = bytes;
    m_at = 0;
}

void HttpReplyReader::close()
{
    // Only noted here: next() first hands out what was already fed, then judges whether the reply
    // could end at this point.
    m_closed = true;
}

HttpReplyReader::Step HttpReplyReader::next()
{
    m_piece = {};
    switch (m_phase) {
    case Phase::head:
        return readHead();
    case Phase::length:
        // Tested before the input, so an empty body is done without waiting for another byte or
        // for the close.
        if (m_left == 0) {
            m_phase = Phase::done;
            return Step::done;
        }
        if (unread() == 0)
            return m_closed ? fail() : Step::more;
        m_piece = take(m_left);
        m_left -= m_piece.size();
        return Step::body;
    case Phase::untilClose:
        if (unread() == 0) {
            // With this framing the close is the regular end; in the other unfinished phases it is
            // a failure.
            if (!m_closed)
                return Step::more;
            m_phase = Phase::done;
            return Step::done;
        }
        m_piece = take(unread());
        return Step::body;
    case Phase::chunkLine:
    case Phase::chunkData:
    case Phase::chunkDataEnd:
    case Phase::trailers:
        return readChunks();
    case Phase::done:
        return Step::done;
    case Phase::failed:
        return Step::failed;
    }
    return fail();
}

HttpReplyReader::Step HttpReplyReader::readHead()
{
    for (;;) {
        if (unread() == 0)
            return m_closed ? fail() : Step::more;
        // At most a head's worth is held; the search goes on from where the last one stopped.
        const qsizetype from = std::max<qsizetype>(0, m_head.size() - 3);
        const qsizetype n = std::min(m_maxHead + 4 - m_head.size(), unread());
        m_head.append(m_input.sliced(m_at, n));
        m_at += n;
        // The search starts three bytes before the new ones, because the four-byte end may be
        // split between blocks: "\r\n\r" in one, "\n" in the next.
        const qsizetype end = m_head.indexOf("\r\n\r\n", from);
        if (end < 0) {
            if (m_head.size() >= m_maxHead + 4)
                return fail();
            continue;
        }
        // What came after the empty line is the body's, or the next head's: it is read from the input.
        m_at -= m_head.size() - (end + 4);
        // Cut only after the step back above, which needs the full size: with 60 bytes held and
        // the end at 40, 60 - 44 = 16 bytes return to the input.
        m_head.truncate(end);
        const QList<QByteArray> lines = m_head.split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        // A status line without a second word gives an empty value here, which does not convert
        // and is refused below.
        m_status = statusLine.value(1).toInt(&ok);
        if (!statusLine.first().startsWith("HTTP/1.") || !ok || m_status < 100 || m_status > 999 ||
            m_status == 101)
            return fail();
        if (m_status < 200) {
            // An interim reply ("100 Continue"): the final one follows.
            m_head.clear();
            continue;
        }
        const bool read = parseHead(lines);
        m_head = QByteArray();
        if (!read)
            return fail();
        // These replies have no body whatever their fields say; a 304 announcing 500 bytes would
        // otherwise wait for them.
        if (m_status == 204 || m_status == 304) {
            m_length = 0;
            m_chunked = false;
        } else if (m_chunked) {
            m_length = -1;
        } else if (m_length < 0) {
            m_untilClose = true;
        }
        // This is -1 for the two framings without a length; chunks set it anew from each size
        // line.
        m_left = m_length;
        m_phase = m_chunked ? Phase::chunkLine : m_untilClose ? Phase::untilClose : Phase::length;
        return Step::head;
    }
}

bool HttpReplyReader::parseHead(const QList<QByteArray> &lines)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // A repeated length is accepted only when it is the same: 5 and 5 pass, 5 and 7 fail.
            if (!ok || length < 0 || (m_length >= 0 && m_length != length))
                return false;
            m_length = length;
        } else if (name == "transfer-encoding") {
            // Nothing but chunks was asked for.
            m_chunked = value.toLower().split(',').last().trimmed() == "chunked";
            if (!m_chunked)
                return false;
        }
    }
    return true;
}

HttpReplyReader::Step HttpReplyReader::readChunks()
{
    for (;;) {
        if (m_phase == Phase::chunkData) {
            if (unread() == 0)
                return m_closed ? fail() : Step::more;
            // A chunk may come out in several pieces: of 1000 bytes with 400 unread, 400 go out
            // now and m_left keeps 600.
            m_piece = take(m_left);
            m_left -= m_piece.size();
            if (m_left == 0)
                m_phase = Phase::chunkDataEnd;
            return Step::body;
        }
        // False means either an overlong line, which has set the failed phase, or a line still
        // incomplete, whose start stays in m_line for the next block.
        if (!takeLine()) {
            if (m_phase == Phase::failed)
                return Step::failed;
            return m_closed ? fail() : Step::more;
        }
        const QByteArray line = std::exchange(m_line, QByteArray());
        switch (m_phase) {
        case Phase::chunkDataEnd:
            // The line break after a chunk's data.
            if (!line.isEmpty())
                return fail();
            m_phase = Phase::chunkLine;
            break;
        case Phase::trailers:
            if (line.isEmpty()) {
                m_phase = Phase::done;
                return Step::done;
            }
            // Trailer fields are dropped; only the empty line after them matters.
            break;
        default: {
            const qsizetype semicolon = line.indexOf(';');
            const QByteArray size = line.left(semicolon < 0 ? line.size() : semicolon).trimmed();
            bool ok = false;
            // The size is hexadecimal and anything from ";" on is ignored: "1A;x=y" announces 26
            // bytes.
            const qint64 n = size.toLongLong(&ok, 16);
            if (!ok || n < 0 || size.isEmpty())
                return fail();
            if (n == 0) {
                m_phase = Phase::trailers;
            } else {
                m_left = n;
                m_phase = Phase::chunkData;
            }
            break;
        }
        }
    }
}

bool HttpReplyReader::takeLine()
{
    // A line's text and its "\r\n".
    const qsizetype most = m_maxHead + 2;
    while (unread() > 0) {
        const QByteArrayView there = m_input.sliced(m_at, std::min(most - m_line.size(), unread()));
        const qsizetype newline = there.indexOf('\n');
        const qsizetype n = newline < 0 ? there.size() : newline + 1;
        m_line.append(there.first(n));
        m_at += n;
        // Looks in m_line, not in the block, so a "\r" that ended the previous block counts. A
        // "\n" without it does not end the line.
        if (newline >= 0 && m_line.size() >= 2 && m_line.at(m_line.size() - 2) == '\r') {
            m_line.chop(2);
            return true;
        }
        // Checked after the line end, so a text of exactly m_maxHead bytes still passes.
        if (m_line.size() >= most) {
            fail();
            return false;
        }
    }
    return false;
}

QByteArrayView HttpReplyReader::take(qint64 most)
{
    const qsizetype n = qsizetype(std::min<qint64>(most, unread()));
    const QByteArrayView piece = m_input.sliced(m_at, n);
    m_at += n;
    return piece;
}

HttpReplyReader::Step HttpReplyReader::fail()
{
    // The phase makes the failure final: each later next() gives it again.
    m_phase = Phase::failed;
    m_head = QByteArray();
    m_line = QByteArray();
    return Step::failed;
}

} // namespace ravelto::exchange
