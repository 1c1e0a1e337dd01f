// The ordered JSON writer: a tree of any texts (lone surrogates, U+FEFF and
// control characters included), numbers and containers is written compact and
// indented, as QString and as UTF-8; the forms must agree, the interchange
// reader must accept them, and Qt's reader must give the tree back.

#include "core/json_writer.h"
#include "exchange/json_reader.h"
#include "fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <vector>

using namespace ravelto;

namespace {

// Builds a random tree from the input, writes it four ways and checks that the results agree. make
// draws the tree and notes whether a text or key holds a lone surrogate, write replays it through
// a writer, and expected builds the value Qt's reader should return. The entry function compares
// the text writer with the byte writer, passes both byte forms to accepted, then parses them with
// Qt. A node uses only the fields of its kind, and an object's keys run parallel to its children.
struct Node {
    enum Kind { Null, Bool, Integer, Real, Text, Array, Object } kind = Null;
    bool flag = false;
    qint64 integer = 0;
    double real = 0;
    QString text;
    std::vector<Node> children;
    std::vector<QString> keys; // of an object's children
};

// A high surrogate followed by a low one is a pair and is skipped whole; any other surrogate is
// lone. D83D DE00 gives false, while DE00 D83D gives true at its first unit.
bool hasLoneSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

// Draws a node and then its children, depth first. lone is set but not cleared here, so one flag
// from the caller covers the whole tree.
Node make(FuzzedDataProvider &in, int depth, bool &lone)
{
    Node n;
    // From depth 6 on, only kinds up to Text can be drawn, which ends the recursion. This relies
    // on Array and Object standing last in Kind.
    const int kinds = depth < 6 ? Node::Object : Node::Text;
    n.kind = Node::Kind(in.ConsumeIntegralInRange<int>(0, kinds));
    switch (n.kind) {
    case Node::Bool:
        n.flag = in.ConsumeBool();
        break;
    case Node::Integer:
        n.integer = in.ConsumeIntegral<qint64>();
        break;
    case Node::Real:
        n.real = in.ConsumeFloatingPoint<double>();
        break;
    case Node::Text:
        n.text = fuzz::text(in, 64);
        lone = lone || hasLoneSurrogate(n.text);
        break;
    case Node::Array:
    case Node::Object: {
        // With at most four children the index that starts each key is a single digit, so no two
        // keys of an object match. With more than ten, 1 followed by "0x" would equal 10 followed
        // by "x".
        const int count = in.ConsumeIntegralInRange<int>(0, 4);
        for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
            // Keys made unique, so that Qt's object keeps every member.
            QString key = n.kind == Node::Object ? QString::number(i) + fuzz::text(in, 16) : QString();
            lone = lone || hasLoneSurrogate(key);
            n.keys.push_back(std::move(key));
            n.children.push_back(make(in, depth + 1, lone));
        }
        break;
    }
    case Node::Null:
        break;
    }
    return n;
}

// Both writer classes get the same calls in the same order, so a difference in output comes from
// the writers and not from the walk.
template <class W> void write(W &w, const Node &n)
{
    switch (n.kind) {
    case Node::Null:
        w.null();
        break;
    case Node::Bool:
        w.value(n.flag);
        break;
    case Node::Integer:
        w.value(n.integer);
        break;
    case Node::Real:
        w.value(n.real);
        break;
    case Node::Text:
        w.value(n.text);
        break;
    case Node::Array:
        w.beginArray();
        for (const Node &child : n.children)
            write(w, child);
        w.endArray();
        break;
    case Node::Object:
        w.beginObject();
        for (size_t i = 0; i < n.children.size(); ++i) {
            w.key(n.keys[i]);
            write(w, n.children[i]);
        }
        w.endObject();
        break;
    }
}

QJsonValue expected(const Node &n)
{
    switch (n.kind) {
    case Node::Null:
        return QJsonValue::Null;
    case Node::Bool:
        return n.flag;
    case Node::Integer:
        return n.integer;
    case Node::Real:
        // JSON has no form for infinity or NaN, so the writers must put null in their place.
        return std::isfinite(n.real) ? QJsonValue(n.real) : QJsonValue(QJsonValue::Null);
    case Node::Text:
        return n.text;
    case Node::Array: {
        QJsonArray a;
        for (const Node &child : n.children)
            a.append(expected(child));
        return a;
    }
    case Node::Object: {
        QJsonObject o;
        for (size_t i = 0; i < n.children.size(); ++i)
            o.insert(n.keys[i], expected(n.children[i]));
        return o;
    }
    }
    return {};
}

bool accepted(const QByteArray &bytes)
{
    return exchange::json::validate({bytes.constData(), bytes.constData() + bytes.size()});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    bool lone = false;
    // The document is always a container, as every document we write is.
    Node root = make(in, 0, lone);
    if (root.kind != Node::Array && root.kind != Node::Object) {
        // A scalar root such as 5 becomes [5]. The wrapper's keys stay empty, which is fine
        // because they are read only for an object.
        Node wrapper;
        wrapper.kind = Node::Array;
        wrapper.children.push_back(std::move(root));
        root = std::move(wrapper);
    }

    JsonWriter compact;
    write(compact, root);
    JsonUtf8Writer compactBytes;
    write(compactBytes, root);
    JsonWriter indented(2);
    write(indented, root);
    JsonUtf8Writer indentedBytes(2);
    write(indentedBytes, root);
    fuzz::check(compactBytes.bytes() == compact.toUtf8(), "the UTF-8 writer differs", compact.text());
    fuzz::check(indentedBytes.bytes() == indented.toUtf8(), "the indented UTF-8 writer differs");
    fuzz::check(accepted(compactBytes.bytes()), "the interchange reader refuses", compact.text());
    fuzz::check(accepted(indentedBytes.bytes()), "the interchange reader refuses the indented form");

    for (const QByteArray &bytes : {compactBytes.bytes(), indentedBytes.bytes()}) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        fuzz::check(error.error == QJsonParseError::NoError, "Qt's reader refuses", compact.text());
        // Even with a lone surrogate the parse above must succeed; only the comparison of values
        // is skipped.
        if (lone)
            continue; // Qt's reader has its own idea of a lone surrogate
        const QJsonValue back = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        // QJsonObject does not keep the order of insertion, so this proves the members and their
        // values but not their order.
        fuzz::check(back == expected(root), "the tree does not read back", compact.text());
    }
    return 0;
}
