#include "core/json_writer.h"

#include <QLocale>
#include <cmath>

namespace ravelto {

void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_empty.isEmpty()) {
        if (!m_empty.back())
            m_out += QLatin1Char(',');
        m_empty.back() = false;
    }
}

JsonWriter &JsonWriter::beginObject()
{
    beforeValue();
    m_out += QLatin1Char('{');
    m_empty.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::endObject()
{
    if (!m_empty.isEmpty())
        m_empty.pop_back();
    m_out += QLatin1Char('}');
    return *this;
}

JsonWriter &JsonWriter::beginArray()
{
    beforeValue();
    m_out += QLatin1Char('[');
    m_empty.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::endArray()
{
    if (!m_empty.isEmpty())
        m_empty.pop_back();
    m_out += QLatin1Char(']');
    return *this;
}

JsonWriter &JsonWriter::key(QStringView name)
{
    beforeValue();
    writeString(name);
    m_out += QLatin1Char(':');
    m_afterKey = true;
    return *this;
}

void JsonWriter::writeString(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    m_out += QLatin1Char('"');
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            m_out += QLatin1String("\\\"");
            continue;
        case u'\\':
            m_out += QLatin1String("\\\\");
            continue;
        case u'\n':
            m_out += QLatin1String("\\n");
            continue;
        case u'\r':
            m_out += QLatin1String("\\r");
            continue;
        case u'\t':
            m_out += QLatin1String("\\t");
            continue;
        case u'\b':
            m_out += QLatin1String("\\b");
            continue;
        case u'\f':
            m_out += QLatin1String("\\f");
            continue;
        default:
            break;
        }
        bool escape = u < 0x20;
        if (c.isHighSurrogate())
            escape = !(i + 1 < n && text[i + 1].isLowSurrogate());
        else if (c.isLowSurrogate())
            escape = !(i > 0 && text[i - 1].isHighSurrogate());
        if (escape) {
            // Control characters, and lone surrogates that UTF-8 cannot carry.
            m_out += QLatin1String("\\u");
            m_out += QLatin1Char(hex[(u >> 12) & 0xF]);
            m_out += QLatin1Char(hex[(u >> 8) & 0xF]);
            m_out += QLatin1Char(hex[(u >> 4) & 0xF]);
            m_out += QLatin1Char(hex[u & 0xF]);
        } else {
            m_out += c;
        }
    }
    m_out += QLatin1Char('"');
}

JsonWriter &JsonWriter::value(QStringView text)
{
    beforeValue();
    writeString(text);
    return *this;
}

JsonWriter &JsonWriter::value(qint64 number)
{
    beforeValue();
    m_out += QString::number(number);
    return *this;
}

JsonWriter &JsonWriter::value(double number)
{
    beforeValue();
    if (!std::isfinite(number)) {
        m_out += QLatin1String("null");
        return *this;
    }
    QString s = QString::number(number, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1Char('E')))
        s += QLatin1String(".0");
    m_out += s;
    return *this;
}

JsonWriter &JsonWriter::value(bool flag)
{
    beforeValue();
    m_out += flag ? QLatin1String("true") : QLatin1String("false");
    return *this;
}

JsonWriter &JsonWriter::null()
{
    beforeValue();
    m_out += QLatin1String("null");
    return *this;
}

JsonWriter &JsonWriter::value(const QVariant &any)
{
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
    case QMetaType::ULongLong: {
        const qulonglong u = any.toULongLong();
        beforeValue();
        m_out += QString::number(u);
        return *this;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return value(any.toDouble());
    case QMetaType::QString:
        return value(QStringView(*static_cast<const QString *>(any.constData())));
    case QMetaType::QStringList: {
        beginArray();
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
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            key(it.key()).value(it.value());
        return endObject();
    }
    default:
        return null();
    }
}

JsonWriter &JsonWriter::columnMap(const QStringList &columns, const QVariantMap &map)
{
    beginObject();
    for (const QString &column : columns) {
        auto it = map.constFind(column);
        if (it != map.cend())
            key(column).value(it.value());
    }
    return endObject();
}

QString jsonQuote(QStringView text)
{
    JsonWriter w;
    w.value(text);
    return w.text();
}

} // namespace ravelto
