#pragma once

#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>

namespace ravelto {

// Compact JSON (no white space) whose object members stand in the order they
// are written. QJsonObject sorts its keys, so everything we store or exchange
// goes through this writer instead.
//
//     JsonWriter w;
//     w.beginObject().key(u"a").value(qint64(5)).key(u"t").value(qint64(7)).endObject();
//     w.text() == R"({"a":5,"t":7})"
class JsonWriter {
public:
    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    JsonWriter &key(QStringView name);

    JsonWriter &value(QStringView text);
    JsonWriter &value(const QString &text) { return value(QStringView(text)); }
    JsonWriter &value(const char16_t *text) { return value(QStringView(text)); }
    JsonWriter &value(qint64 number);
    JsonWriter &value(int number) { return value(qint64(number)); }
    // A whole real keeps a ".0" so that it reads back as a real; NaN and the
    // infinities have no JSON form and are written as null.
    JsonWriter &value(double number);
    JsonWriter &value(bool flag);
    JsonWriter &null();
    // Invalid/null, bool, integers, double, QString, QStringList, QVariantList and
    // QVariantMap (its members in key order); any other type is written as null.
    JsonWriter &value(const QVariant &any);

    // One object holding the map's members in the order of `columns` (keys the
    // map lacks are left out).
    JsonWriter &columnMap(const QStringList &columns, const QVariantMap &map);

    const QString &text() const { return m_out; }
    QByteArray toUtf8() const { return m_out.toUtf8(); }
    void reserve(qsizetype chars) { m_out.reserve(chars); }

private:
    void beforeValue();
    void writeString(QStringView text);

    QString m_out;
    // One entry per open container: true while it is still empty.
    QVarLengthArray<bool, 16> m_empty;
    bool m_afterKey = false;
};

// The JSON text of a single string, quotes included.
QString jsonQuote(QStringView text);

} // namespace ravelto
