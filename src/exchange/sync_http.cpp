/*
 * Collects a request's head from bytes that arrive in any split, parses it into an
 * HttpRequestHead, and builds the head and the date text of answers. HttpHeadReader carries the
 * state between calls: take() eats bytes up to and including the blank line, and whatever follows,
 * a body or a pipelined request, stays with the caller until reset() readies the reader for
 * another head. parseHttpRequestHead() cuts the collected bytes into views and copies only what
 * goes into its result; a malformed head yields no result but a status to refuse it with. The
 * answer side depends on nothing but its arguments.
 */
#include "exchange/sync_http.h"

#include <QDateTime>
#include <QList>
#include <cstdio>
#include <cstring>
#include <limits>

namespace ravelto::exchange {

// Returns how many of `bytes` belong to this head. Given "GET / HTTP/1.1\r\nHost: a\r\n\r\nGET" it
// stores and returns 27 and is complete; the last three bytes belong to the next request.
qsizetype HttpHeadReader::take(QByteArrayView bytes)
{
    // Once complete or too large, nothing is consumed until reset(), so bytes after a head can't
    // be mistaken for part of it.
    if (m_state != State::reading)
        return 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        // Blank lines before the request line are skipped without being stored; otherwise a stray
        // CRLF after an earlier body would look like the end of an empty head.
        if (m_head.isEmpty() && (bytes[i] == '\r' || bytes[i] == '\n')) {
            ++i;
            continue;
        }
        const char *from = bytes.data() + i;
        const void *newline = std::memchr(from, '\n', size_t(bytes.size() - i));
        const qsizetype end = newline ? static_cast<const char *>(newline) - bytes.data() + 1 : bytes.size();
        // Checked before appending, so m_head never grows past kMaxHead; a head of exactly that
        // size still passes.
        if (m_head.size() + (end - i) > kMaxHead) {
            // Nothing more is held: the head is refused as it stands.
            m_state = State::tooLarge;
            return end;
        }
        m_head.append(from, end - i);
        i = end;
        // The line is unfinished. m_lineStart stays at its beginning, so the next call completes
        // the same line, even when the split falls between CR and LF.
        if (!newline)
            break;
        const QByteArrayView line = QByteArrayView(m_head).sliced(m_lineStart);
        if (line == "\n" || line == "\r\n") {
            m_state = State::complete;
            return i;
        }
        m_lineStart = m_head.size();
    }
    return i;
}

void HttpHeadReader::reset()
{
    m_head.clear();
    m_lineStart = 0;
    m_state = State::reading;
}

namespace {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating zero of its string, so a NUL byte has to be ruled out
    // separately.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

QByteArrayView trimmedSpace(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// Whether a comma-separated header value names `token` (letter case aside).
bool namesToken(QByteArrayView value, QByteArrayView token)
{
    qsizetype start = 0;
    // `<=` lets the empty item after a trailing comma be looked at too; start then becomes size +
    // 1 and the loop ends.
    while (start <= value.size()) {
        qsizetype comma = value.indexOf(',', start);
        if (comma < 0)
            comma = value.size();
        if (trimmedSpace(value.sliced(start, comma - start)).compare(token, Qt::CaseInsensitive) == 0)
            return true;
        start = comma + 1;
    }
    return false;
}

// A Content-Length value: digits only; one longer than a qint64 holds is the largest qint64.
std::optional<qint64> lengthValue(QByteArrayView value)
{
    if (value.isEmpty())
        return std::nullopt;
    qint64 n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests for overflow before multiplying. With n = 922337203685477580 a next digit 7 gives
        // exactly the largest qint64, while 8 goes past it and is capped. Once capped, n stays
        // there, but later characters must still be digits.
        if (n > (std::numeric_limits<qint64>::max() - digit) / 10)
            n = std::numeric_limits<qint64>::max();
        else
            n = n * 10 + digit;
    }
    return n;
}

// Takes the first item named "code" and ignores later ones: "a=1&code=12%33&code=9" gives "123".
// The name is decoded before it is compared, and '+' is not turned into a space.
void readQuery(QByteArrayView query, HttpRequestHead &out)
{
    qsizetype start = 0;
    while (start <= query.size()) {
        qsizetype amp = query.indexOf('&', start);
        if (amp < 0)
            amp = query.size();
        const QByteArrayView item = query.sliced(start, amp - start);
        const qsizetype eq = item.indexOf('=');
        const QByteArrayView name = eq < 0 ? item : item.first(eq);
        // "code" without '=' sets an empty value, which differs from no code at all: out.code then
        // holds something and a later "code=" item no longer counts.
        if (!out.code && QByteArray::fromPercentEncoding(name.toByteArray()) == "code")
            out.code =
                eq < 0 ? QByteArray() : QByteArray::fromPercentEncoding(item.sliced(eq + 1).toByteArray());
        start = amp + 1;
    }
}

} // namespace

namespace {

// A Host value: a name, an IPv4 address or a bracketed IPv6 one, with an
// optional port; empty is allowed (a target without a host).
bool isHostValue(QByteArrayView value)
{
    for (char c : value) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        (c != '\0' && std::strchr("-._~!$&'()*+,;=:[]%", c) != nullptr);
        if (!ok)
            return false;
    }
    return true;
}

// The origin-form part of a target: itself when it starts with "/"; the part
// after the authority of an absolute "http://" (or "https://") URL, "/" when
// nothing follows the authority. None for any other form.
std::optional<QByteArrayView> originForm(QByteArrayView target)
{
    if (target.startsWith('/'))
        return target;
    qsizetype schemeEnd = -1;
    for (const char *scheme : {"http://", "https://"}) {
        const QByteArrayView s(scheme);
        if (target.size() > s.size() && target.first(s.size()).compare(s, Qt::CaseInsensitive) == 0)
            schemeEnd = s.size();
    }
    if (schemeEnd < 0)
        return std::nullopt;
    const QByteArrayView rest = target.sliced(schemeEnd);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#')
        ++end;
    const QByteArrayView authority = rest.first(end);
    // A host is required, and no user part is taken.
    if (authority.isEmpty() || authority.startsWith(':') || authority.contains('@') ||
        !isHostValue(authority))
        return std::nullopt;
    const QByteArrayView after = rest.sliced(end);
    if (after.startsWith('#'))
        return std::nullopt;
    return after.isEmpty() ? QByteArrayView("/") : after;
}

} // namespace

std::optional<HttpRequestHead> parseHttpRequestHead(QByteArrayView head, int *refusal)
{
    // Every early return below means 400 unless it sets something else. The value is also written
    // when parsing succeeds, so it has a meaning only when nothing is returned.
    if (refusal)
        *refusal = 400;
    // The lines are views into `head`, which must stay unchanged during the parse; the result
    // holds its own copies.
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < head.size()) {
        qsizetype newline = head.indexOf('\n', start);
        if (newline < 0)
            newline = head.size();
        QByteArrayView line = head.sliced(start, newline - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break; // the head's end
        lines.append(line);
        start = newline + 1;
    }
    if (lines.isEmpty())
        return std::nullopt;

    HttpRequestHead out;
    const QByteArrayView requestLine = lines.front();
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype lastSpace = requestLine.lastIndexOf(' ');
    // Refuses an empty method, a line with fewer than two spaces, and an empty target. As the
    // split is at the first and last space, extra spaces land in the target and are refused below:
    // "GET /a b HTTP/1.1" has the target "/a b".
    if (firstSpace <= 0 || lastSpace <= firstSpace + 1)
        return std::nullopt;
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(lastSpace + 1);
    if (!isToken(method))
        return std::nullopt;
    for (char c : target) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return std::nullopt;
    }
    const std::optional<QByteArrayView> origin = originForm(target);
    if (!origin)
        return std::nullopt;
    // "HTTP/" digit "." digit: a later minor version of 1 is read as 1.1, another major is not served.
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (version.size() != 8 || !version.startsWith("HTTP/") || !isDigit(version[5]) || version[6] != '.' ||
        !isDigit(version[7]))
        return std::nullopt;
    if (version[5] != '1') {
        if (refusal)
            *refusal = 505;
        return std::nullopt;
    }
    out.minorVersion = version[7] == '0' ? 0 : 1;
    out.method = method.toByteArray();
    const QByteArrayView wanted = *origin;
    const qsizetype question = wanted.indexOf('?');
    // The query is cut off before decoding, so an encoded question mark stays in the path:
    // "/a%3Fb?code=1" has the path "/a?b".
    out.path =
        QByteArray::fromPercentEncoding((question < 0 ? wanted : wanted.first(question)).toByteArray());
    if (out.path.isEmpty())
        out.path = "/"; // an absolute target with a query and no path

    if (question >= 0)
        readQuery(wanted.sliced(question + 1), out);

    bool closeNamed = false;
    bool keepAliveNamed = false;
    int hosts = 0;
    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // No white space may stand before the colon, nor start a line (a folded value).
        if (colon <= 0 || !isToken(line.first(colon)))
            return std::nullopt;
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = trimmedSpace(line.sliced(colon + 1));
        const auto is = [&](const char *n) {
            return name.compare(QByteArrayView(n), Qt::CaseInsensitive) == 0;
        };
        if (is("content-length")) {
            const std::optional<qint64> n = lengthValue(value);
            // A repeated length is accepted only when it has the same value; with two different
            // ones the end of the body would be ambiguous. A list such as "5, 5" fails on its
            // comma.
            if (!n || (length && *length != *n))
                return std::nullopt;
            length = n;
        } else if (is("host")) {
            if (++hosts > 1 || !isHostValue(value))
                return std::nullopt;
        } else if (is("transfer-encoding")) {
            out.lengthUnknown = true;
        } else if (is("connection")) {
            // Names add up over several Connection lines, so a later line can't undo an earlier
            // "close".
            closeNamed = closeNamed || namesToken(value, "close");
            keepAliveNamed = keepAliveNamed || namesToken(value, "keep-alive");
        } else if (is("expect")) {
            out.expectsContinue = value.compare(QByteArrayView("100-continue"), Qt::CaseInsensitive) == 0;
        } else if (is("content-type")) {
            out.contentType = value.toByteArray();
        }
    }
    // HTTP/1.0 requests may come without a Host line.
    if (out.minorVersion == 1 && hosts == 0)
        return std::nullopt;
    // A missing length reads as 0, the same as an explicit 0; a body sent with Transfer-Encoding
    // is told apart by lengthUnknown alone.
    out.contentLength = length.value_or(0);
    // "close" wins over "keep-alive" when both are named. With neither, 1.1 stays open and 1.0
    // closes.
    out.keepAlive = !closeNamed && (out.minorVersion == 1 || keepAliveNamed);
    return out;
}

namespace {

const char *reasonOf(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

} // namespace

QByteArray httpAnswerHead(int status, QByteArrayView contentType, qint64 length, bool close, int minorVersion,
                          QByteArrayView date)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    if (!date.isEmpty())
        out += "Date: " + date.toByteArray() + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType.toByteArray() + "\r\n";
    if (length >= 0)
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    // A 1.0 client expects the connection to close unless told otherwise, so keeping it open has
    // to be said; for 1.1 it is the default.
    if (close)
        out += "Connection: close\r\n";
    else if (minorVersion == 0)
        out += "Connection: keep-alive\r\n";
    return out + "\r\n";
}

QByteArray httpDate(qint64 secondsSinceEpoch)
{
    // Names in English whatever the locale, as the header wants them.
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime at = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC);
    const QDate date = at.date();
    const QTime time = at.time();
    char text[40];
    // Qt counts weekdays from Monday = 1 and months from 1, hence the `- 1` on both. Second 0 is a
    // Thursday, day 4, so days[3] gives "Thu, 01 Jan 1970 00:00:00 GMT": 29 characters, which fit
    // the buffer with their terminator.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[date.dayOfWeek() - 1],
                  date.day(), months[date.month() - 1], date.year(), time.hour(), time.minute(),
                  time.second());
    return QByteArray(text);
}

} // namespace ravelto::exchange
