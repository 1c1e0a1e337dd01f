/*
 * Writes JSON piece by piece straight into a QString or a ByteSink, with no document tree in
 * between. Keys and values first pass through beforeValue, which uses m_afterKey and m_empty, a
 * stack with one flag per open container, to place commas and line breaks. The caller keeps the
 * order: inside an object a key comes before its value, and a begin is matched by its end. With
 * m_nested set, quotes, backslashes and line breaks are escaped once more, so the output can stand
 * inside a string of another JSON text.
 */
#include "core/json_writer.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace ravelto::json_detail {

// The text must be plain ASCII. A ByteSink takes the bytes unchanged, so a Latin-1 byte above 0x7F
// would break the UTF-8 output.
template <class Out> void Writer<Out>::appendAscii(const char *text, qsizetype size)
{
    if constexpr (std::is_same_v<Out, ByteSink>)
        m_out.append(text, size);
    else
        m_out.append(QLatin1StringView(text, size));
}

template <class Out> void Writer<Out>::appendAscii(char c)
{
    if constexpr (std::is_same_v<Out, ByteSink>)
        m_out.append(c);
    else
        m_out.append(QLatin1Char(c));
}

template <class Out> void Writer<Out>::appendRun(QStringView run)
{
    if constexpr (std::is_same_v<Out, QString>) {
        m_out.append(run);
    } else {
        // UTF-16 to UTF-8 by hand, through a small buffer (append grows the
        // output geometrically). The run holds no lone surrogate: writeString
        // escapes those. Most of it is ASCII.
        char buf[512];
        qsizetype n = 0;
        const char16_t *p = run.utf16();
        const char16_t *e = p + run.size();
        while (p < e) {
            // Flushes unless 4 bytes are free, the longest UTF-8 form of one character. At n = 508
            // such a character still fits, in bytes 508 to 511.
            if (n > qsizetype(sizeof buf) - 4) {
                m_out.append(buf, n);
                n = 0;
            }
            const char16_t u = *p++;
            if (u < 0x80) {
                buf[n++] = char(u);
            } else if (u < 0x800) {
                // Two bytes carry 5 and 6 bits: U+06F1 becomes DB B1.
                buf[n++] = char(0xC0 | (u >> 6));
                buf[n++] = char(0x80 | (u & 0x3F));
            } else if (QChar::isHighSurrogate(u) && p < e && QChar::isLowSurrogate(*p)) {
                // The pair is read as one code point and takes four bytes: U+1F600 becomes F0 9F
                // 98 80. Encoding the halves separately would give invalid UTF-8.
                const char32_t c = QChar::surrogateToUcs4(u, *p++);
                buf[n++] = char(0xF0 | (c >> 18));
                buf[n++] = char(0x80 | ((c >> 12) & 0x3F));
                buf[n++] = char(0x80 | ((c >> 6) & 0x3F));
                buf[n++] = char(0x80 | (c & 0x3F));
            } else {
                // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
                buf[n++] = char(0xE0 | (u >> 12));
                buf[n++] = char(0x80 | ((u >> 6) & 0x3F));
                buf[n++] = char(0x80 | (u & 0x3F));
            }
        }
        m_out.append(buf, n);
    }
}

// A quote that delimits a string. Nested output puts a backslash before it, or it would end the
// outer string.
template <class Out> void Writer<Out>::appendQuote()
{
    if (m_nested)
        appendAscii("\\\"", 2);
    else
        appendAscii('"');
}

template <class Out> void Writer<Out>::appendEscape(const char *escape, qsizetype size)
{
    if (!m_nested)
        return appendAscii(escape, size);
    // Nested output escapes the escape itself: the two characters \n become \\n, and \" becomes
    // \\\" with both of its characters escaped.
    for (qsizetype i = 0; i < size; ++i) {
        if (escape[i] == '\\' || escape[i] == '"')
            appendAscii('\\');
        appendAscii(escape[i]);
    }
}

template <class Out> void Writer<Out>::newline(qsizetype depth)
{
    // A raw line break is not allowed inside a JSON string, so nested output gets the
    // two-character escape. The indenting spaces need none.
    if (m_nested)
        appendAscii("\\n", 2);
    else
        appendAscii('\n');
    for (qsizetype i = 0, n = depth * m_indent; i < n; ++i)
        appendAscii(' ');
}

template <class Out> void Writer<Out>::beforeValue()
{
    // The value belongs to the key just written, whose own call has already placed the comma and
    // line break.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // Outside a container there is nothing to separate. For [1,2], open pushes true; the 1 finds
    // true, writes no comma and sets false; the 2 finds false and writes the comma.
    if (!m_empty.isEmpty()) {
        if (!m_empty.back())
            appendAscii(',');
        m_empty.back() = false;
        if (m_indent > 0)
            newline(m_empty.size());
    }
}

template <class Out> void Writer<Out>::open(char bracket)
{
    // Must come before the push: the comma and line break belong to the enclosing container, and
    // the new flag would hide its state.
    beforeValue();
    appendAscii(bracket);
    m_empty.push_back(true);
}

template <class Out> void Writer<Out>::close(char bracket)
{
    bool wasEmpty = true;
    // The flag is popped before the line break, so the closing bracket lines up with the parent's
    // depth. An empty container closes on the same line, as [] or {}.
    if (!m_empty.isEmpty()) {
        wasEmpty = m_empty.back();
        m_empty.pop_back();
    }
    if (m_indent > 0 && !wasEmpty)
        newline(m_empty.size());
    appendAscii(bracket);
}

template <class Out> Writer<Out> &Writer<Out>::beginObject()
{
    open('{');
    return *this;
}

template <class Out> Writer<Out> &Writer<Out>::endObject()
{
    close('}');
    return *this;
}

template <class Out> Writer<Out> &Writer<Out>::beginArray()
{
    open('[');
    return *this;
}

template <class Out> Writer<Out> &Writer<Out>::endArray()
{
    close(']');
    return *this;
}

template <class Out> Writer<Out> &Writer<Out>::key(QStringView name)
{
    beforeValue();
    writeString(name);
    afterKey();
    return *this;
}

// The name is written without a look at its characters, so it must be ASCII without quotes,
// backslashes or control characters. Other names go through the QStringView overload, which
// escapes them.
template <class Out> Writer<Out> &Writer<Out>::key(QLatin1StringView name)
{
    beforeValue();
    appendQuote();
    appendAscii(name.data(), name.size());
    appendQuote();
    afterKey();
    return *this;
}

template <class Out> void Writer<Out>::afterKey()
{
    if (m_indent > 0)
        appendAscii(": ", 2);
    else
        appendAscii(':');
    // Tells the next beforeValue to add no comma between the colon and the value.
    m_afterKey = true;
}

template <class Out> void Writer<Out>::writeString(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    appendQuote();
    const qsizetype n = text.size();
    // Start of the stretch not yet written. Characters that need no escape just extend it, so they
    // go out in one append. For a"b the run a is written at the quote, then the escape, and b
    // follows after the loop.
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        const char *escape = nullptr;
        switch (u) {
        case u'"':
            escape = "\\\"";
            break;
        case u'\\':
            escape = "\\\\";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        case u'\t':
            escape = "\\t";
            break;
        case u'\b':
            escape = "\\b";
            break;
        case u'\f':
            escape = "\\f";
            break;
        default:
            break;
        }
        bool unicodeEscape = false;
        if (!escape) {
            // U+FEFF at the start of a text would be taken for a byte-order mark
            // and dropped by the reader, so it is always written as an escape.
            if (u < 0x20 || u == 0xFEFF) {
                unicodeEscape = true;
            } else if (QChar::isHighSurrogate(u)) {
                // The bound is checked first, so a high half at the very end of the text counts as
                // lone and is escaped.
                if (i + 1 < n && text[i + 1].isLowSurrogate()) {
                    ++i; // the pair stays in the run
                    continue;
                }
                unicodeEscape = true;
            } else if (QChar::isLowSurrogate(u)) {
                unicodeEscape = true; // a pair's low half was stepped over above
            } else {
                continue;
            }
        }
        if (i > runStart)
            appendRun(text.sliced(runStart, i - runStart));
        // The next run starts behind the escaped unit, or it would be written a second time
        // unescaped.
        runStart = i + 1;
        if (escape) {
            appendEscape(escape, 2);
        } else if (unicodeEscape) {
            // Control characters, U+FEFF, and lone surrogates that UTF-8 cannot carry.
            const char buf[6] = {
                '\\', 'u', hex[(u >> 12) & 0xF], hex[(u >> 8) & 0xF], hex[(u >> 4) & 0xF], hex[u & 0xF]};
            // buf has no terminating null, so its length is passed. The four hex digits are
            // zero-filled: 0x1F ends in 001f.
            appendEscape(buf, 6);
        }
    }
    if (n > runStart)
        appendRun(text.sliced(runStart, n - runStart));
    appendQuote();
}

template <class Out> Writer<Out> &Writer<Out>::value(QStringView text)
{
    beforeValue();
    writeString(text);
    return *this;
}

template <class Out> Writer<Out> &Writer<Out>::value(qint64 number)
{
    beforeValue();
    // The longest qint64 text has 20 characters, the minus included, so to_chars cannot run out of
    // room. It writes no terminator; r.ptr marks the end.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, number);
    appendAscii(buf, r.ptr - buf);
    return *this;
}

template <class Out> Writer<Out> &Writer<Out>::value(double number)
{
    beforeValue();
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(number)) {
        appendAscii("null", 4);
        return *this;
    }
    // The shortest digits that read back as the same double, with a point in any locale.
    const QByteArray s = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    appendAscii(s.constData(), s.size());
    // Keeps a whole double recognisable as one: 5.0 would come out as 5 and gets .0 back. A text
    // with an exponent, such as 1e+20, is left alone.
    if (!s.contains('.') && !s.contains('e') && !s.contains('E'))
        appendAscii(".0", 2);
    return *this;
}

template <class Out> Writer<Out> &Writer<Out>::value(bool flag)
{
    beforeValue();
    if (flag)
        appendAscii("true", 4);
    else
        appendAscii("false", 5);
    return *this;
}

template <class Out> Writer<Out> &Writer<Out>::null()
{
    beforeValue();
    appendAscii("null", 4);
    return *this;
}

template <class Out> Writer<Out> &Writer<Out>::value(const QVariant &any)
{
    // The type id decides, and each case that casts constData relies on it having named the exact
    // type stored.
    switch (any.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return null();
    case QMetaType::Bool:
        return value(any.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return value(any.toLongLong());
    // Written apart from the other integers because values above 2^63 − 1 do not fit the qint64
    // overload.
    case QMetaType::ULongLong: {
        beforeValue();
        const QByteArray s = QByteArray::number(any.toULongLong());
        appendAscii(s.constData(), s.size());
        return *this;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return value(any.toDouble());
    case QMetaType::QString:
        return value(QStringView(*static_cast<const QString *>(any.constData())));
    case QMetaType::QStringList: {
        beginArray();
        // The explicit QStringView picks the text overload, since a QString converts to QVariant
        // as well.
        for (const QString &s : *static_cast<const QStringList *>(any.constData()))
            value(QStringView(s));
        return endArray();
    }
    case QMetaType::QVariantList: {
        beginArray();
        for (const QVariant &v : *static_cast<const QVariantList *>(any.constData()))
            value(v);
        return endArray();
    }
    case QMetaType::QVariantMap: {
        const auto &map = *static_cast<const QVariantMap *>(any.constData());
        beginObject();
        // A QVariantMap iterates in sorted key order, so the members come out sorted, not in the
        // order of insertion. Nested maps and lists recurse through value.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            key(it.key()).value(it.value());
        return endObject();
    }
    default:
        // Other types, QByteArray and QVariantHash among them, become null, which keeps the array
        // slot or the key filled.
        return null();
    }
}

// The columns set the order of the members. A column missing from the map is left out, not written
// as null, and map entries outside the columns are ignored.
template <class Out> Writer<Out> &Writer<Out>::columnMap(const QStringList &columns, const QVariantMap &map)
{
    beginObject();
    for (const QString &column : columns) {
        auto it = map.constFind(column);
        if (it != map.cend())
            key(column).value(it.value());
    }
    return endObject();
}

template <class Out> Writer<Out> &Writer<Out>::row(const QStringList &columns, const QVariantList &values)
{
    beginObject();
    // Names and values are paired by position, and the shorter list sets the count, so surplus
    // entries on either side are dropped.
    const qsizetype n = std::min(columns.size(), values.size());
    for (qsizetype i = 0; i < n; ++i)
        key(QStringView(columns[i])).value(values[i]);
    return endObject();
}

// The member templates are defined in this source file, so other sources can link just the sinks
// instantiated here. A further sink type needs its own line.
template class Writer<QString>;
template class Writer<ByteSink>;

} // namespace ravelto::json_detail

namespace ravelto {

QString jsonQuote(QStringView text)
{
    JsonWriter w;
    // A single value outside any container gets no comma or line break, so the result is just the
    // quoted text.
    w.value(text);
    return w.text();
}

} // namespace ravelto
