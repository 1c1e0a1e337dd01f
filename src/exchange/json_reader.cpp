#include "exchange/json_reader.h"

#include "core/sqlite_statement.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace ravelto::exchange::json {

namespace {

inline const char *skipSpace(const char *p, const char *e)
{
    while (p < e && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
        ++p;
    return p;
}

inline int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hex digits at p (p + 4 <= e checked by the caller); -1 when not hex.
inline int hex4(const char *p)
{
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// One UTF-8 sequence of two to four bytes at p (lead byte >= 0x80); its length,
// or 0 when it is malformed (overlong forms, surrogates, beyond U+10FFFF).
inline int utf8Sequence(const unsigned char *p, const unsigned char *e)
{
    const unsigned char c = p[0];
    if (c >= 0xC2 && c <= 0xDF)
        return e - p >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (e - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
            return 0;
        if (c == 0xE0 && p[1] < 0xA0)
            return 0; // overlong
        if (c == 0xED && p[1] >= 0xA0)
            return 0; // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (e - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
            return 0;
        if (c == 0xF0 && p[1] < 0x90)
            return 0; // overlong
        if (c == 0xF4 && p[1] >= 0x90)
            return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

// The bytes that stand for themselves inside a string: ASCII text other than
// the quote, the backslash and the control characters.
constexpr auto kPlainText = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[size_t(c)] = c != '"' && c != '\\';
    return plain;
}();

// Whether any of the eight bytes at p is a quote, a backslash, a control
// character or above 0x7F (else they are plain ASCII text of a string).
inline bool hasSpecialByte(const char *p)
{
    quint64 v;
    std::memcpy(&v, p, 8);
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    const quint64 quote = v ^ (ones * '"');
    const quint64 slash = v ^ (ones * '\\');
    return ((v | ((v - ones * 0x20) & ~v) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash)) & highs) !=
           0;
}

// A string starting at the opening quote: checks it and returns the position
// after the closing quote, or nullptr. `escaped` tells whether it holds escapes.
const char *scanString(const char *p, const char *e, bool &escaped)
{
    escaped = false;
    ++p; // the opening quote
    while (p < e) {
        // Eight plain ASCII bytes at a time (no quote, backslash, control
        // character or byte above 0x7F among them).
        while (e - p >= 8 && !hasSpecialByte(p))
            p += 8;
        if (p >= e)
            break;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"')
            return p + 1;
        if (c == '\\') {
            escaped = true;
            if (e - p < 2)
                return nullptr;
            switch (p[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                p += 2;
                continue;
            case 'u':
                if (e - p < 6 || hex4(p + 2) < 0)
                    return nullptr;
                p += 6;
                continue;
            default:
                return nullptr;
            }
        }
        if (c < 0x20)
            return nullptr;
        if (c < 0x80) {
            ++p;
            continue;
        }
        const int n = utf8Sequence(reinterpret_cast<const unsigned char *>(p),
                                   reinterpret_cast<const unsigned char *>(e));
        if (n == 0)
            return nullptr;
        p += n;
    }
    return nullptr;
}

// A number per the JSON grammar; the position after it, or nullptr.
const char *scanNumber(const char *p, const char *e)
{
    if (p < e && *p == '-')
        ++p;
    if (p == e)
        return nullptr;
    if (*p == '0') {
        ++p;
    } else if (*p >= '1' && *p <= '9') {
        while (p < e && *p >= '0' && *p <= '9')
            ++p;
    } else {
        return nullptr;
    }
    if (p < e && *p == '.') {
        ++p;
        const char *digits = p;
        while (p < e && *p >= '0' && *p <= '9')
            ++p;
        if (p == digits)
            return nullptr;
    }
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < e && (*p == '+' || *p == '-'))
            ++p;
        const char *digits = p;
        while (p < e && *p >= '0' && *p <= '9')
            ++p;
        if (p == digits)
            return nullptr;
    }
    return p;
}

inline const char *scanLiteral(const char *p, const char *e, const char *word, size_t n)
{
    return size_t(e - p) >= n && std::memcmp(p, word, n) == 0 ? p + n : nullptr;
}

// Past the white space, a colon and the white space after it (between a
// member's key and its value): the position of the value, or nullptr.
inline const char *skipColon(const char *p, const char *e)
{
    p = skipSpace(p, e);
    if (p >= e || *p != ':')
        return nullptr;
    return skipSpace(p + 1, e);
}

// After a member or an element: past the white space and, when a comma
// follows, past it and the white space after it. True when there was a comma.
inline bool skipComma(const char *&p, const char *e)
{
    p = skipSpace(p, e);
    if (p >= e || *p != ',')
        return false;
    p = skipSpace(p + 1, e);
    return true;
}

// Past a member's key (p at its opening quote) and the colon after it: the
// position of the member's value, or nullptr.
const char *scanKey(const char *p, const char *e)
{
    bool escaped = false;
    if (p >= e || *p != '"' || !(p = scanString(p, e, escaped)))
        return nullptr;
    return skipColon(p, e);
}

// Skips one value at p (no leading white space); the position after it, or
// nullptr when the text is not JSON there. Iterative, with an explicit stack
// of container kinds, so a hostile nesting cannot exhaust the call stack.
const char *scanValue(const char *p, const char *e)
{
    char stack[kMaxDepth];
    int depth = 0;
    bool escaped = false;
    for (;;) {
        // A value.
        if (p >= e)
            return nullptr;
        switch (*p) {
        case '{':
        case '[': {
            if (depth == kMaxDepth)
                return nullptr;
            const char open = *p;
            stack[depth++] = open;
            p = skipSpace(p + 1, e);
            if (p < e && *p == (open == '{' ? '}' : ']')) {
                ++p;
                --depth;
                break; // an empty container is a complete value
            }
            if (open == '{' && !(p = scanKey(p, e)))
                return nullptr;
            continue; // the first element or member value
        }
        case '"':
            p = scanString(p, e, escaped);
            break;
        case 't':
            p = scanLiteral(p, e, "true", 4);
            break;
        case 'f':
            p = scanLiteral(p, e, "false", 5);
            break;
        case 'n':
            p = scanLiteral(p, e, "null", 4);
            break;
        default:
            p = scanNumber(p, e);
            break;
        }
        if (!p)
            return nullptr;
        // After a complete value: close containers or go on to the next element.
        for (;;) {
            if (depth == 0)
                return p;
            p = skipSpace(p, e);
            if (p >= e)
                return nullptr;
            const char open = stack[depth - 1];
            if (*p == ',') {
                p = skipSpace(p + 1, e);
                if (open == '{' && !(p = scanKey(p, e)))
                    return nullptr;
                break; // the next value
            }
            if (*p == (open == '{' ? '}' : ']')) {
                ++p;
                --depth;
                continue;
            }
            return nullptr;
        }
    }
}

// Writes the code point as UTF-8 at o; the position after it.
char *putUtf8(char *o, char32_t c)
{
    if (c < 0x80) {
        *o++ = char(c);
    } else if (c < 0x800) {
        *o++ = char(0xC0 | (c >> 6));
        *o++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = char(0xE0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    } else {
        *o++ = char(0xF0 | (c >> 18));
        *o++ = char(0x80 | ((c >> 12) & 0x3F));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    }
    return o;
}

// One escape: p is just after its backslash. Writes what it stands for at o and
// gives the position after the escape, or nullptr when it is no JSON escape. A
// lone surrogate becomes U+FFFD, which UTF-8 can carry. Never writes more bytes
// than the escape has.
const char *decodeEscape(const char *p, const char *e, char *&o)
{
    if (p >= e)
        return nullptr;
    switch (*p) {
    case '"':
    case '\\':
    case '/':
        *o++ = *p;
        return p + 1;
    case 'b':
        *o++ = '\b';
        return p + 1;
    case 'f':
        *o++ = '\f';
        return p + 1;
    case 'n':
        *o++ = '\n';
        return p + 1;
    case 'r':
        *o++ = '\r';
        return p + 1;
    case 't':
        *o++ = '\t';
        return p + 1;
    case 'u':
        break;
    default:
        return nullptr;
    }
    if (e - p < 5)
        return nullptr;
    const int high = hex4(p + 1);
    if (high < 0)
        return nullptr;
    p += 5;
    char32_t u = char32_t(high);
    if (u >= 0xD800 && u <= 0xDBFF) {
        const int low = e - p >= 6 && p[0] == '\\' && p[1] == 'u' ? hex4(p + 2) : -1;
        if (low >= 0xDC00 && low <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + char32_t(low - 0xDC00);
            p += 6;
        } else {
            u = 0xFFFD;
        }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
        u = 0xFFFD;
    }
    o = putUtf8(o, u);
    return p;
}

// Decodes the string between its quotes (`body` excludes them, already checked)
// and appends it to `out`. Decoding never makes a string longer, so the room
// is made once.
void decodeEscapes(std::string_view body, std::string &out)
{
    const size_t start = out.size();
    out.resize(start + body.size());
    char *o = out.data() + start;
    const char *p = body.data();
    const char *e = p + body.size();
    while (p < e) {
        if (*p != '\\') {
            *o++ = *p++;
            continue;
        }
        p = decodeEscape(p + 1, e, o);
        if (!p)
            break;
    }
    out.resize(size_t(o - out.data()));
}

// A member's key (p at its opening quote), decoded into `scratch` when it holds
// escapes, and past the colon after it: the position of the member's value, or
// nullptr.
const char *readKey(const char *p, const char *e, std::string_view &key, std::string &scratch)
{
    if (p >= e || *p != '"')
        return nullptr;
    bool escaped = false;
    const char *end = scanString(p, e, escaped);
    if (!end)
        return nullptr;
    key = std::string_view(p + 1, size_t(end - p - 2));
    if (escaped) {
        scratch.clear();
        decodeEscapes(key, scratch);
        key = scratch;
    }
    return skipColon(end, e);
}

// The integer a validated number token with a fraction or an exponent stands
// for, read from its digits (its double may have rounded a fraction away, or
// the range's end into it): none for a fraction or beyond 64 bits.
std::optional<qint64> exactInteger(const char *p, const char *e)
{
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // The digits without their trailing zeros, which `zeros` counts, and the
    // place of the decimal point among them.
    unsigned __int128 digits = 0; // below 2^64 (else tooMany)
    qint64 zeros = 0;
    qint64 fraction = 0; // digits after the point
    bool tooMany = false;
    bool point = false;
    for (; p < e && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        if (point)
            ++fraction;
        if (*p == '0') {
            ++zeros;
            continue;
        }
        for (; zeros >= 0 && !tooMany; --zeros) {
            digits = digits * 10 + (zeros == 0 ? unsigned(*p - '0') : 0u);
            tooMany = digits > std::numeric_limits<quint64>::max();
        }
        zeros = 0;
    }
    qint64 exponent = 0;
    if (p < e) {
        ++p;
        const bool down = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        for (; p < e; ++p)
            exponent = std::min<qint64>(exponent * 10 + (*p - '0'), qint64(1) << 40);
        if (down)
            exponent = -exponent;
    }
    if (digits == 0 && !tooMany)
        return 0;
    // The value is digits × 10^scale.
    qint64 scale = exponent - fraction + zeros;
    if (scale < 0 || tooMany)
        return std::nullopt;
    using Wide = unsigned __int128;
    const Wide limit = negative ? Wide(1) << 63 : (Wide(1) << 63) - 1;
    for (; scale > 0; --scale) {
        digits *= 10;
        if (digits > limit)
            return std::nullopt;
    }
    if (digits > limit)
        return std::nullopt;
    return negative ? qint64(-static_cast<__int128>(digits)) : qint64(digits);
}

Value numberValue(const char *p, const char *e)
{
    Value v;
    v.kind = Kind::Number;
    bool plain = true;
    for (const char *q = p; q < e; ++q) {
        if (*q == '.' || *q == 'e' || *q == 'E') {
            plain = false;
            break;
        }
    }
    if (plain) {
        qint64 n = 0;
        const auto r = std::from_chars(p, e, n);
        if (r.ec == std::errc() && r.ptr == e) {
            v.isInteger = true;
            v.integer = n;
            v.real = double(n);
            return v;
        }
    }
    double d = 0.0;
    const auto r = std::from_chars(p, e, d);
    if (r.ec == std::errc::result_out_of_range)
        d = (*p == '-') ? -HUGE_VAL : HUGE_VAL;
    v.real = d;
    // 1e3 or 5.0: an integer written another way. A plain token that did not
    // fit above lies beyond 64 bits.
    if (!plain) {
        if (const std::optional<qint64> n = exactInteger(p, e)) {
            v.isInteger = true;
            v.integer = *n;
        }
    }
    return v;
}

// Reads the value at p (validated, no leading space) and returns the position after it.
const char *readAt(const char *p, const char *e, Value &v, std::string &scratch)
{
    v = Value();
    switch (*p) {
    case '"': {
        bool escaped = false;
        const char *end = scanString(p, e, escaped);
        if (!end)
            return nullptr;
        v.kind = Kind::String;
        const std::string_view body(p + 1, size_t(end - p - 2));
        if (!escaped) {
            v.text = body;
        } else {
            const size_t start = scratch.size();
            decodeEscapes(body, scratch);
            v.text = std::string_view(scratch.data() + start, scratch.size() - start);
        }
        return end;
    }
    case '{':
    case '[': {
        v.kind = *p == '{' ? Kind::Object : Kind::Array;
        return scanValue(p, e);
    }
    case 't':
        v.kind = Kind::True;
        return scanLiteral(p, e, "true", 4);
    case 'f':
        v.kind = Kind::False;
        return scanLiteral(p, e, "false", 5);
    case 'n':
        v.kind = Kind::Null;
        return scanLiteral(p, e, "null", 4);
    default: {
        const char *end = scanNumber(p, e);
        if (!end)
            return nullptr;
        v = numberValue(p, end);
        return end;
    }
    }
}

} // namespace

StringPart decodeStringPart(const char *&p, const char *e, char *&out, bool last)
{
    char *o = out;
    StringPart result = StringPart::more;
    while (p < e) {
        // Plain ASCII text: eight bytes at a time, as scanString reads them,
        // then byte by byte up to the next byte that needs a look.
        while (e - p >= 8 && !hasSpecialByte(p)) {
            std::memmove(o, p, 8);
            o += 8;
            p += 8;
        }
        while (p < e && kPlainText[static_cast<unsigned char>(*p)])
            *o++ = *p++;
        if (p >= e)
            break;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            ++p;
            result = StringPart::done;
            break;
        }
        if (c == '\\') {
            // The longest escape is a surrogate pair, twelve bytes: a shorter
            // rest may go on in the bytes still to come.
            if (!last && e - p < 12)
                break;
            const char *next = decodeEscape(p + 1, e, o);
            if (!next) {
                result = StringPart::invalid;
                break;
            }
            p = next;
            continue;
        }
        if (c < 0x80) {
            result = StringPart::invalid; // a control character
            break;
        }
        if (!last && e - p < 4)
            break;
        const int n = utf8Sequence(reinterpret_cast<const unsigned char *>(p),
                                   reinterpret_cast<const unsigned char *>(e));
        if (n == 0) {
            result = StringPart::invalid;
            break;
        }
        std::memmove(o, p, size_t(n));
        o += n;
        p += n;
    }
    out = o;
    return result;
}

const char *decodeString(const char *p, const char *e, char *&out)
{
    if (p >= e || *p != '"')
        return nullptr;
    ++p;
    return decodeStringPart(p, e, out, true) == StringPart::done ? p : nullptr;
}

bool isValidUtf8(Span bytes)
{
    return ravelto::isValidUtf8(bytes.begin, bytes.end - bytes.begin);
}

const char *skipWhiteSpace(const char *p, const char *end)
{
    return skipSpace(p, end);
}

const char *skipValue(const char *p, const char *end)
{
    return p < end ? scanValue(p, end) : nullptr;
}

const char *walkObject(const char *p, const char *e,
                       const std::function<const char *(std::string_view, const char *)> &visit)
{
    if (p >= e || *p != '{')
        return nullptr;
    p = skipSpace(p + 1, e);
    if (p < e && *p == '}')
        return p + 1;
    std::string scratch;
    for (;;) {
        std::string_view key;
        if (!(p = readKey(p, e, key, scratch)) || p >= e || !(p = visit(key, p)))
            return nullptr;
        if (skipComma(p, e))
            continue;
        return p < e && *p == '}' ? p + 1 : nullptr;
    }
}

const char *walkArray(const char *p, const char *e, const std::function<const char *(const char *)> &visit)
{
    if (p >= e || *p != '[')
        return nullptr;
    p = skipSpace(p + 1, e);
    if (p < e && *p == ']')
        return p + 1;
    for (;;) {
        if (p >= e || !(p = visit(p)))
            return nullptr;
        if (skipComma(p, e))
            continue;
        return p < e && *p == ']' ? p + 1 : nullptr;
    }
}

bool validate(Span text)
{
    const char *p = skipSpace(text.begin, text.end);
    p = scanValue(p, text.end);
    return p && skipSpace(p, text.end) == text.end;
}

Kind kindOf(Span value)
{
    const char *p = skipSpace(value.begin, value.end);
    if (p >= value.end)
        return Kind::Invalid;
    switch (*p) {
    case '{':
        return Kind::Object;
    case '[':
        return Kind::Array;
    case '"':
        return Kind::String;
    case 't':
        return Kind::True;
    case 'f':
        return Kind::False;
    case 'n':
        return Kind::Null;
    default:
        return (*p == '-' || (*p >= '0' && *p <= '9')) ? Kind::Number : Kind::Invalid;
    }
}

void forEachMember(Span object, const std::function<bool(std::string_view, Span)> &visit)
{
    const char *e = object.end;
    const char *p = skipSpace(object.begin, e);
    if (p >= e || *p != '{')
        return;
    p = skipSpace(p + 1, e);
    std::string scratch;
    while (p < e && *p == '"') {
        std::string_view key;
        if (!(p = readKey(p, e, key, scratch)))
            return;
        const char *valueEnd = scanValue(p, e);
        if (!valueEnd)
            return;
        if (!visit(key, Span{p, valueEnd}))
            return;
        p = valueEnd;
        if (!skipComma(p, e))
            return;
    }
}

void forEachElement(Span array, const std::function<bool(Span)> &visit)
{
    const char *e = array.end;
    const char *p = skipSpace(array.begin, e);
    if (p >= e || *p != '[')
        return;
    p = skipSpace(p + 1, e);
    while (p < e && *p != ']') {
        const char *end = scanValue(p, e);
        if (!end)
            return;
        if (!visit(Span{p, end}))
            return;
        p = end;
        if (!skipComma(p, e))
            return;
    }
}

std::optional<std::string_view> findStringMember(Span object, std::string_view key, std::string &scratch)
{
    const char *e = object.end;
    const char *p = skipSpace(object.begin, e);
    if (p >= e || *p != '{')
        return std::nullopt;
    p = skipSpace(p + 1, e);
    while (p < e && *p == '"') {
        std::string_view name;
        if (!(p = readKey(p, e, name, scratch)))
            return std::nullopt;
        if (name == key) {
            if (p >= e || *p != '"')
                return std::nullopt;
            bool escaped = false;
            const char *end = scanString(p, e, escaped);
            if (!end)
                return std::nullopt;
            const std::string_view body(p + 1, size_t(end - p - 2));
            if (!escaped)
                return body;
            scratch.clear();
            decodeEscapes(body, scratch);
            return std::string_view(scratch);
        }
        const char *valueEnd = scanValue(p, e);
        if (!valueEnd)
            return std::nullopt;
        p = valueEnd;
        if (!skipComma(p, e))
            return std::nullopt;
    }
    return std::nullopt;
}

Value readValue(Span value, std::string &scratch)
{
    Value v;
    const char *p = skipSpace(value.begin, value.end);
    if (p >= value.end || !readAt(p, value.end, v, scratch))
        return Value();
    return v;
}

bool RowReader::read(Span object)
{
    m_count = 0;
    m_scratch.clear();
    // Decoding never makes a string longer, so views into the scratch stay put.
    m_scratch.reserve(size_t(object.size()));
    const char *e = object.end;
    const char *p = skipSpace(object.begin, e);
    if (p >= e || *p != '{')
        return false;
    p = skipSpace(p + 1, e);
    while (p < e && *p == '"') {
        if (m_count == qsizetype(m_members.size()))
            m_members.resize(m_members.size() + 16);
        Member &m = m_members[size_t(m_count)];
        Value key;
        p = readAt(p, e, key, m_scratch);
        if (!p)
            return false;
        m.key = key.text;
        if (!(p = skipColon(p, e)) || p >= e || !(p = readAt(p, e, m.value, m_scratch)))
            return false;
        ++m_count;
        if (!skipComma(p, e))
            break;
    }
    return p < e && *p == '}';
}

} // namespace ravelto::exchange::json
