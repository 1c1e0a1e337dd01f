#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <algorithm>
#include <cstring>

namespace ravelto {

// How the text is written: as JSON, or insideString as the inside of a JSON
// string holding that JSON (without its quotes). Then every quote, backslash
// and line break of the plain text is escaped once more as it is written, at
// the cost of the few bytes that change, where escaping the finished text
// would walk all of it again.
enum class JsonNesting { none, insideString };

namespace json_detail {

// A growing byte buffer that appends without the overhead of QByteArray::append.
class ByteSink {
public:
    void append(const char *data, qsizetype n)
    {
        if (m_len + n > m_buf.size())
            grow(n);
        memcpy(m_buf.data() + m_len, data, size_t(n));
        m_len += n;
    }
    void append(char c)
    {
        if (m_len == m_buf.size())
            grow(1);
        m_buf.data()[m_len++] = c;
    }
    void reserve(qsizetype n)
    {
        if (n > m_buf.size())
            m_buf.resize(n);
    }
    // Writes from the start of `buffer`'s memory on (what it held is let go of);
    // a buffer shared with another is left to them.
    void reuse(QByteArray buffer)
    {
        // The room from where its bytes start (a buffer cut at the front keeps
        // some before them).
        const qsizetype room = buffer.capacity() - buffer.data_ptr().freeSpaceAtBegin();
        if (!buffer.isDetached() || room <= m_buf.size())
            return;
        buffer.resize(room);
        m_buf = std::move(buffer);
        m_len = 0;
    }
    qsizetype size() const { return m_len; }
    QByteArray bytes() const { return m_buf.left(m_len); }
    QByteArray take()
    {
        m_buf.resize(m_len);
        m_len = 0;
        return std::move(m_buf);
    }

private:
    void grow(qsizetype n) { m_buf.resize(std::max(m_buf.size() * 2, m_len + n + 256)); }

    QByteArray m_buf; // its size is the capacity; m_len bytes are written
    qsizetype m_len = 0;
};

// The writer behind JsonWriter (QString output) and JsonUtf8Writer (UTF-8
// bytes). Object members stand in the order they are written: QJsonObject
// sorts its keys, so everything we store or exchange goes through this writer.
//
// With an indent of 0 the text is compact (no white space). With an indent of
// n every member and array element stands on a line of its own, indented by n
// spaces per level, a member's key followed by ": "; an empty array or object
// stays "[]" or "{}".
//
// Written JsonNesting::insideString, the same text is the inside of a string.
template <class Out> class Writer {
public:
    explicit Writer(int indent = 0, JsonNesting nesting = JsonNesting::none)
        : m_indent(indent), m_nested(nesting == JsonNesting::insideString)
    {
    }

    Writer &beginObject();
    Writer &endObject();
    Writer &beginArray();
    Writer &endArray();
    Writer &key(QStringView name);
    // A key of plain ASCII that needs no escaping (a column name).
    Writer &key(QLatin1StringView name);

    Writer &value(QStringView text);
    Writer &value(const QString &text) { return value(QStringView(text)); }
    Writer &value(const char16_t *text) { return value(QStringView(text)); }
    Writer &value(qint64 number);
    Writer &value(int number) { return value(qint64(number)); }
    // A whole real keeps a ".0" so that it reads back as a real; NaN and the
    // infinities have no JSON form and are written as null.
    Writer &value(double number);
    Writer &value(bool flag);
    Writer &null();
    // Invalid/null, bool, integers, double, QString, QStringList, QVariantList and
    // QVariantMap (its members in key order); any other type is written as null.
    Writer &value(const QVariant &any);

    // One object holding the map's members in the order of `columns` (keys the
    // map lacks are left out).
    Writer &columnMap(const QStringList &columns, const QVariantMap &map);
    // One object of `columns[i]: values[i]`, in that order.
    Writer &row(const QStringList &columns, const QVariantList &values);

    void reserve(qsizetype size) { m_out.reserve(size); }

protected:
    void beforeValue();
    // An object or array opened or closed by its bracket.
    void open(char bracket);
    void close(char bracket);
    // The colon after a key (and the space of an indented text).
    void afterKey();
    void newline(qsizetype depth);
    void writeString(QStringView text);
    void appendAscii(const char *text, qsizetype size);
    void appendAscii(char c);
    // A run of characters that need no escaping.
    void appendRun(QStringView run);
    // A quote, or the two-byte escape of one inside a string.
    void appendQuote();
    // An escape sequence of the plain text ("\\n", "\\u0001"), escaped once
    // more inside a string.
    void appendEscape(const char *escape, qsizetype size);

    Out m_out;
    int m_indent = 0;
    bool m_nested = false;
    // One entry per open container: true while it is still empty.
    QVarLengthArray<bool, 16> m_empty;
    bool m_afterKey = false;
};

extern template class Writer<QString>;
extern template class Writer<ByteSink>;

} // namespace json_detail

// JSON text as a QString.
//
//     JsonWriter w;
//     w.beginObject().key(u"a").value(qint64(5)).key(u"t").value(qint64(7)).endObject();
//     w.text() == R"({"a":5,"t":7})"
class JsonWriter : public json_detail::Writer<QString> {
public:
    using Writer::Writer;
    const QString &text() const { return m_out; }
    QByteArray toUtf8() const { return m_out.toUtf8(); }
};

// The same text written straight as UTF-8 bytes (large documents: no UTF-16
// copy and no conversion at the end).
class JsonUtf8Writer : public json_detail::Writer<json_detail::ByteSink> {
public:
    using Writer::Writer;
    // Bytes written as they are, around the text (the members that enclose a
    // text written insideString).
    void raw(QByteArrayView bytes) { m_out.append(bytes.data(), bytes.size()); }
    // Before anything is written: the text goes into `buffer`'s memory.
    void reuse(QByteArray buffer) { m_out.reuse(std::move(buffer)); }
    QByteArray bytes() const { return m_out.bytes(); }
    // The bytes, leaving the writer empty (no copy).
    QByteArray take() { return m_out.take(); }
};

// The JSON text of a single string, quotes included.
QString jsonQuote(QStringView text);

} // namespace ravelto
