#include "exchange/sync_http.h"

#include <QList>
#include <cstring>
#include <limits>

namespace ravelto::exchange {

qsizetype HttpHeadReader::take(QByteArrayView bytes)
{
    if (m_state != State::reading)
        return 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (m_head.isEmpty() && (bytes[i] == '\r' || bytes[i] == '\n')) {
            ++i;
            continue;
        }
        const char *from = bytes.data() + i;
        const void *newline = std::memchr(from, '\n', size_t(bytes.size() - i));
        const qsizetype end = newline ? static_cast<const char *>(newline) - bytes.data() + 1 : bytes.size();
        if (m_head.size() + (end - i) > kMaxHead) {
            // Nothing more is held: the head is refused as it stands.
            m_state = State::tooLarge;
            return end;
        }
        m_head.append(from, end - i);
        i = end;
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
        if (n > (std::numeric_limits<qint64>::max() - digit) / 10)
            n = std::numeric_limits<qint64>::max();
        else
            n = n * 10 + digit;
    }
    return n;
}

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
        if (!out.code && QByteArray::fromPercentEncoding(name.toByteArray()) == "code")
            out.code =
                eq < 0 ? QByteArray() : QByteArray::fromPercentEncoding(item.sliced(eq + 1).toByteArray());
        start = amp + 1;
    }
}

} // namespace

std::optional<HttpRequestHead> parseHttpRequestHead(QByteArrayView head)
{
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
    if (firstSpace <= 0 || lastSpace <= firstSpace + 1)
        return std::nullopt;
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(lastSpace + 1);
    if (!isToken(method) || !target.startsWith('/'))
        return std::nullopt;
    for (char c : target) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return std::nullopt;
    }
    if (version == "HTTP/1.1")
        out.minorVersion = 1;
    else if (version == "HTTP/1.0")
        out.minorVersion = 0;
    else
        return std::nullopt;
    out.method = method.toByteArray();
    const qsizetype question = target.indexOf('?');
    out.path =
        QByteArray::fromPercentEncoding((question < 0 ? target : target.first(question)).toByteArray());
    if (question >= 0)
        readQuery(target.sliced(question + 1), out);

    bool closeNamed = false;
    bool keepAliveNamed = false;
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
            if (!n || (length && *length != *n))
                return std::nullopt;
            length = n;
        } else if (is("transfer-encoding")) {
            out.lengthUnknown = true;
        } else if (is("connection")) {
            closeNamed = closeNamed || namesToken(value, "close");
            keepAliveNamed = keepAliveNamed || namesToken(value, "keep-alive");
        } else if (is("expect")) {
            out.expectsContinue = value.compare(QByteArrayView("100-continue"), Qt::CaseInsensitive) == 0;
        } else if (is("content-type")) {
            out.contentType = value.toByteArray();
        }
    }
    out.contentLength = length.value_or(0);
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
    default:
        return "Unknown";
    }
}

} // namespace

QByteArray httpAnswerHead(int status, QByteArrayView contentType, qint64 length, bool close, int minorVersion)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType.toByteArray() + "\r\n";
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    else if (minorVersion == 0)
        out += "Connection: keep-alive\r\n";
    return out + "\r\n";
}

} // namespace ravelto::exchange
