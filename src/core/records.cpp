#include "core/records.h"

#include "core/json_writer.h"
#include "core/sqlite_statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace ravelto {

// ---- Enumerations ----

QString enumName(SplitMethod v)
{
    switch (v) {
    case SplitMethod::perResidents:
        return QStringLiteral("perResidents");
    case SplitMethod::perArea:
        return QStringLiteral("perArea");
    case SplitMethod::custom:
        return QStringLiteral("custom");
    case SplitMethod::perUnit:
        break;
    }
    return QStringLiteral("perUnit");
}

QString enumName(ItemResponsible v)
{
    return v == ItemResponsible::owner ? QStringLiteral("owner") : QStringLiteral("resident");
}

QString enumName(InvoiceStatus v)
{
    return v == InvoiceStatus::settled ? QStringLiteral("settled") : QStringLiteral("open");
}

QString enumName(FundEntryType v)
{
    return v == FundEntryType::withdraw ? QStringLiteral("withdraw") : QStringLiteral("deposit");
}

QString enumName(LedgerType v)
{
    return v == LedgerType::credit ? QStringLiteral("credit") : QStringLiteral("debit");
}

SplitMethod splitMethodFromName(QStringView name)
{
    if (name == u"perResidents")
        return SplitMethod::perResidents;
    if (name == u"perArea")
        return SplitMethod::perArea;
    if (name == u"custom")
        return SplitMethod::custom;
    return SplitMethod::perUnit;
}

ItemResponsible itemResponsibleFromName(QStringView name)
{
    return name == u"owner" ? ItemResponsible::owner : ItemResponsible::resident;
}

InvoiceStatus invoiceStatusFromName(QStringView name)
{
    return name == u"settled" ? InvoiceStatus::settled : InvoiceStatus::open;
}

FundEntryType fundEntryTypeFromName(QStringView name)
{
    return name == u"withdraw" ? FundEntryType::withdraw : FundEntryType::deposit;
}

LedgerType ledgerTypeFromName(QStringView name)
{
    return name == u"credit" ? LedgerType::credit : LedgerType::debit;
}

// ---- Sources of column values ----

namespace {

enum class Kind { Missing, Null, Integer, Real, Text, Other };

// Column values out of a QVariantMap.
class MapSource {
public:
    MapSource(const QVariantMap &map, const QStringList &columns) : m_map(map), m_columns(columns) {}

    void seek(int i) const
    {
        auto it = m_map.constFind(m_columns[i]);
        m_current = it == m_map.cend() ? nullptr : &it.value();
    }
    Kind kind(int i) const
    {
        seek(i);
        if (!m_current)
            return Kind::Missing;
        switch (m_current->typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return Kind::Null;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return Kind::Integer;
        case QMetaType::ULongLong:
            return m_current->toULongLong() <= quint64(std::numeric_limits<qint64>::max()) ? Kind::Integer
                                                                                           : Kind::Other;
        case QMetaType::Double:
        case QMetaType::Float:
            return Kind::Real;
        case QMetaType::QString:
            return Kind::Text;
        default:
            return Kind::Other;
        }
    }
    // Valid only right after kind(i) gave the matching kind.
    qint64 integer(int) const { return m_current->toLongLong(); }
    double real(int) const { return m_current->toDouble(); }
    QString text(int) const { return *static_cast<const QString *>(m_current->constData()); }
    QString shared(int i) const { return text(i); }
    QString id(int i) const { return text(i); }
    QByteArray utf8(int i) const { return text(i).toUtf8(); }
    StringPool *pool() const { return nullptr; }

private:
    const QVariantMap &m_map;
    const QStringList &m_columns;
    mutable const QVariant *m_current = nullptr;
};

// Column values out of a statement row.
class StatementSource {
public:
    explicit StatementSource(const SqlRow &row) : m_stmt(row.stmt), m_pos(row.positions), m_pool(row.pool) {}

    Kind kind(int i) const
    {
        const int p = m_pos[i];
        if (p < 0)
            return Kind::Missing;
        // One column fetch per value: the typed reads below use this value
        // instead of going through the statement (and its mutex) again.
        m_value = sqlite3_column_value(m_stmt, p);
        switch (sqlite3_value_type(m_value)) {
        case SQLITE_NULL:
            return Kind::Null;
        case SQLITE_INTEGER:
            return Kind::Integer;
        case SQLITE_FLOAT:
            return Kind::Real;
        case SQLITE_TEXT:
            return Kind::Text;
        default:
            return Kind::Other;
        }
    }
    // Valid only right after kind(i) gave the matching kind.
    qint64 integer(int) const { return sqlite3_value_int64(m_value); }
    double real(int) const { return sqlite3_value_double(m_value); }
    QString text(int) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(m_value));
        return utf8Text(data, sqlite3_value_bytes(m_value));
    }
    // A record's own id, checked by the pool when there is one.
    QString id(int) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(m_value));
        const int size = sqlite3_value_bytes(m_value);
        if (m_pool)
            m_pool->checkId(data, size);
        return utf8Text(data, size);
    }
    // A text that recurs across rows: shared through the pool when there is one.
    QString shared(int i) const
    {
        if (!m_pool)
            return text(i);
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(m_value));
        return m_pool->intern(m_pos[i], data, sqlite3_value_bytes(m_value));
    }
    // The UTF-8 bytes without a copy; valid until the statement steps on.
    QByteArray utf8(int) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(m_value));
        return QByteArray::fromRawData(data, sqlite3_value_bytes(m_value));
    }
    StringPool *pool() const { return m_pool; }

private:
    sqlite3_stmt *m_stmt;
    const int *m_pos;
    StringPool *m_pool;
    // The statement's own value of the column kind() looked at last; it lives
    // until the statement steps on and is only touched from this thread.
    mutable sqlite3_value *m_value = nullptr;
};

// Typed reads with defaults. `bad` records anything that is off (a wrong kind,
// a missing required text); only the strict template-item reader looks at it.
template <class S> class Reader {
public:
    explicit Reader(const S &source) : s(source) {}

private:
    // The text of column i (through the string pool when `shared`), or none.
    // Any other kind is off, and so is a missing or null column when `required`.
    std::optional<QString> textOf(int i, bool shared, bool required)
    {
        const Kind k = s.kind(i);
        if (k == Kind::Text)
            return shared ? s.shared(i) : required ? s.id(i) : s.text(i);
        if (required || (k != Kind::Missing && k != Kind::Null))
            bad = true;
        return std::nullopt;
    }

public:
    QString required(int i) { return textOf(i, false, true).value_or(QString()); }
    QString requiredShared(int i) { return textOf(i, true, true).value_or(QString()); }
    QString sharedText(int i, const QString &fallback) { return textOf(i, true, false).value_or(fallback); }
    std::optional<QString> optionalShared(int i) { return textOf(i, true, false); }
    QString text(int i, const QString &fallback = QString())
    {
        return textOf(i, false, false).value_or(fallback);
    }
    std::optional<QString> optionalText(int i) { return textOf(i, false, false); }
    std::optional<qint64> optionalInteger(int i)
    {
        const Kind k = s.kind(i);
        if (k == Kind::Integer)
            return s.integer(i);
        if (k == Kind::Real) {
            // A whole real (what a JSON writer may make of an integer) counts;
            // a fraction is not an integer.
            const double d = s.real(i);
            if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2233720368547758e18 &&
                d < 9.2233720368547758e18)
                return qint64(d);
        }
        if (k != Kind::Missing && k != Kind::Null)
            bad = true;
        return std::nullopt;
    }
    qint64 integer(int i, qint64 fallback = 0) { return optionalInteger(i).value_or(fallback); }
    bool flag(int i, bool fallback)
    {
        if (auto v = optionalInteger(i))
            return *v == 1;
        return fallback;
    }
    double real(int i, double fallback = 0.0)
    {
        const Kind k = s.kind(i);
        if (k == Kind::Real) {
            // An infinity (which SQLite stores) or a NaN is no measure: no
            // document could carry it on, and no figure could use it.
            const double d = s.real(i);
            if (std::isfinite(d))
                return d;
            bad = true;
            return fallback;
        }
        if (k == Kind::Integer)
            return double(s.integer(i));
        if (k != Kind::Missing && k != Kind::Null)
            bad = true;
        return fallback;
    }
    // The UTF-8 text of a JSON column: none when missing or none, and bad when not a text.
    std::optional<QByteArray> json(int i)
    {
        const Kind k = s.kind(i);
        if (k == Kind::Text)
            return s.utf8(i);
        if (k != Kind::Missing && k != Kind::Null)
            bad = true;
        return std::nullopt;
    }

    const S &s;
    bool bad = false;
};

// ---- JSON columns ----

QJsonDocument parseJson(const QByteArray &text)
{
    return QJsonDocument::fromJson(text);
}

using Json = std::optional<QByteArray>;

// The compact array of plain texts that we write ("[\"a\",\"b\"]"), read without a
// JSON document; false (and nothing added) for any other form, escapes included.
bool fastIdList(const QByteArray &text, StringPool *pool, QStringList &out)
{
    const char *p = text.constData();
    const char *e = p + text.size();
    if (p == e || *p != '[')
        return false;
    ++p;
    if (p < e && *p == ']')
        return p + 1 == e;
    while (p < e) {
        if (*p != '"')
            return false;
        const char *q = ++p;
        while (p < e && *p != '"') {
            if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20)
                return false;
            ++p;
        }
        if (p == e)
            return false;
        out.append(pool ? pool->intern(31, q, p - q) : utf8Text(q, p - q));
        ++p;
        if (p < e && *p == ',') {
            ++p;
            continue;
        }
        return p + 1 == e && *p == ']';
    }
    return false;
}

// A plain decimal integer of at most 18 digits.
bool fastInteger(const char *&p, const char *e, qint64 &value)
{
    bool negative = false;
    if (p < e && *p == '-') {
        negative = true;
        ++p;
    }
    const char *start = p;
    qint64 v = 0;
    while (p < e && *p >= '0' && *p <= '9' && p - start < 18)
        v = v * 10 + (*p++ - '0');
    if (p == start || (p < e && *p >= '0' && *p <= '9'))
        return false;
    value = negative ? -v : v;
    return true;
}

// The compact installment array that we write ([{"a":1,"t":2},…]).
bool fastHistory(const QByteArray &text, QList<PaymentInstallment> &out)
{
    const char *p = text.constData();
    const char *e = p + text.size();
    auto expect = [&](const char *lit) {
        const qsizetype n = qstrlen(lit);
        if (e - p < n || memcmp(p, lit, size_t(n)) != 0)
            return false;
        p += n;
        return true;
    };
    if (!expect("["))
        return false;
    if (p < e && *p == ']')
        return p + 1 == e;
    out.reserve(std::count(p, e, '{'));
    while (p < e) {
        PaymentInstallment item;
        if (!expect("{\"a\":") || !fastInteger(p, e, item.amount) || !expect(",\"t\":") ||
            !fastInteger(p, e, item.time) || !expect("}"))
            return false;
        out.append(item);
        if (p < e && *p == ',') {
            ++p;
            continue;
        }
        return p + 1 == e && *p == ']';
    }
    return false;
}

// A JSON number as a 64-bit integer, truncated toward zero; none for anything else.
std::optional<qint64> truncatedNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const QVariant var = v.toVariant();
    if (var.typeId() == QMetaType::LongLong || var.typeId() == QMetaType::Int)
        return var.toLongLong();
    const double d = std::trunc(v.toDouble());
    if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    return qint64(d);
}

// includedUnitIds: none or "" read as "[]"; anything but an array of texts is bad.
QStringList readIdList(const Json &text, bool &bad, StringPool *pool = nullptr)
{
    QStringList out;
    if (!text || text->isEmpty())
        return out;
    if (pool) {
        if (const QStringList *same = pool->sameList(*text))
            return *same;
    }
    if (fastIdList(*text, pool, out)) {
        if (pool)
            pool->rememberList(*text, out);
        return out;
    }
    out.clear();
    const QJsonDocument doc = parseJson(*text);
    if (!doc.isArray()) {
        bad = true;
        return out;
    }
    const QJsonArray arr = doc.array();
    out.reserve(arr.size());
    for (const QJsonValue &v : arr) {
        if (!v.isString()) {
            bad = true;
            return QStringList();
        }
        out.append(v.toString());
    }
    return out;
}

// The keys of a JSON object's text in the order they stand (each once, where it
// first stands); empty when the text is no object. Qt's reader keeps an object's
// keys sorted, so the order is read from the text itself.
QStringList objectKeysInTextOrder(const QByteArray &text)
{
    QStringList keys;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    // Moves past a string that starts at i (its opening quote); false when it never closes.
    auto skipString = [&] {
        for (++i; i < n; ++i) {
            if (text[i] == '\\')
                ++i;
            else if (text[i] == '"')
                return ++i, true;
        }
        return false;
    };
    skipSpace();
    if (i >= n || text[i] != '{')
        return {};
    ++i;
    while (true) {
        skipSpace();
        if (i >= n || text[i] != '"')
            return keys;
        const qsizetype start = i;
        if (!skipString())
            return keys;
        // The key's text decoded by Qt's reader, escapes and all.
        const QJsonDocument key = QJsonDocument::fromJson('[' + text.mid(start, i - start) + ']');
        const QString name = key.array().at(0).toString();
        if (!keys.contains(name))
            keys.append(name);
        // Past the value: up to the comma or brace that closes it at this depth.
        int depth = 0;
        while (i < n) {
            const char c = text[i];
            if (c == '"') {
                if (!skipString())
                    return keys;
                continue;
            }
            if (c == '[' || c == '{')
                ++depth;
            else if (c == ']' || c == '}') {
                if (depth == 0)
                    return keys;
                --depth;
            } else if (c == ',' && depth == 0) {
                ++i;
                break;
            }
            ++i;
        }
    }
}

OrderedMap<QStringList> readSubsets(const Json &text)
{
    OrderedMap<QStringList> out;
    if (!text || text->isEmpty() || *text == "{}")
        return out;
    const QJsonDocument doc = parseJson(*text);
    if (!doc.isObject())
        return out;
    const QJsonObject obj = doc.object();
    for (const QString &key : objectKeysInTextOrder(*text)) {
        const QJsonValue value = obj.value(key);
        if (!value.isArray())
            continue;
        QStringList numbers;
        for (const QJsonValue &e : value.toArray()) {
            if (e.isString()) {
                numbers.append(e.toString());
            } else if (e.isDouble()) {
                const QVariant var = e.toVariant();
                if (var.typeId() == QMetaType::LongLong || var.typeId() == QMetaType::Int)
                    numbers.append(QString::number(var.toLongLong()));
                else
                    numbers.append(QString::number(e.toDouble(), 'g', QLocale::FloatingPointShortest));
            }
            // Other kinds (true, null, nested values) carry no apartment number.
        }
        out.insert(key, numbers);
    }
    return out;
}

OrderedMap<qint64> readWeights(const Json &text)
{
    OrderedMap<qint64> out;
    if (!text || text->isEmpty() || *text == "{}")
        return out;
    const QJsonDocument doc = parseJson(*text);
    if (!doc.isObject())
        return out;
    const QJsonObject obj = doc.object();
    for (const QString &key : objectKeysInTextOrder(*text)) {
        if (auto n = truncatedNumber(obj.value(key)))
            out.insert(key, *n);
    }
    return out;
}

QList<PaymentInstallment> readHistory(const Json &text)
{
    QList<PaymentInstallment> out;
    if (!text || text->isEmpty())
        return out;
    if (fastHistory(*text, out))
        return out;
    out.clear();
    const QJsonDocument doc = parseJson(*text);
    if (!doc.isArray())
        return out;
    for (const QJsonValue &e : doc.array()) {
        if (!e.isObject())
            continue;
        const QJsonObject o = e.toObject();
        const auto a = truncatedNumber(o.value(QLatin1String("a")));
        const auto t = truncatedNumber(o.value(QLatin1String("t")));
        if (a && t)
            out.append(PaymentInstallment{*a, *t});
    }
    return out;
}

QString writeIdList(const QStringList &ids)
{
    JsonWriter w;
    w.beginArray();
    for (const QString &id : ids)
        w.value(id);
    w.endArray();
    return w.text();
}

QString writeSubsets(const OrderedMap<QStringList> &subsets)
{
    JsonWriter w;
    w.beginObject();
    for (auto it = subsets.cbegin(); it != subsets.cend(); ++it) {
        w.key(it.key()).beginArray();
        for (const QString &n : it.value())
            w.value(n);
        w.endArray();
    }
    w.endObject();
    return w.text();
}

QString writeWeights(const OrderedMap<qint64> &weights)
{
    JsonWriter w;
    w.beginObject();
    for (auto it = weights.cbegin(); it != weights.cend(); ++it)
        w.key(it.key()).value(it.value());
    w.endObject();
    return w.text();
}

QString writeHistory(const QList<PaymentInstallment> &history)
{
    JsonWriter w;
    w.beginArray();
    for (const PaymentInstallment &p : history)
        w.beginObject().key(u"a").value(p.amount).key(u"t").value(p.time).endObject();
    w.endArray();
    return w.text();
}

QVariant optionalValue(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariant optionalValue(const std::optional<qint64> &v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariantMap zipMap(const QStringList &columns, const QVariantList &values)
{
    QVariantMap map;
    for (qsizetype i = 0; i < columns.size(); ++i)
        map.insert(columns[i], values[i]);
    return map;
}

QStringList splitColumns(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(','));
}

// ---- Per-record readers ----

template <class S> Building readBuilding(Reader<S> &r)
{
    Building b;
    b.id = r.required(0);
    b.name = r.text(1);
    b.address = r.text(2);
    b.note = r.text(3);
    b.monthlyCharge = r.integer(4);
    b.createdAt = r.integer(5);
    b.updatedAt = r.integer(6);
    return b;
}

template <class S> Unit readUnit(Reader<S> &r)
{
    Unit u;
    // Shared with the unit ids of the tables read after it: comparisons of the
    // same id then meet the same characters.
    u.id = r.requiredShared(0);
    u.buildingId = r.requiredShared(1);
    u.name = r.text(2);
    u.phone = r.text(3);
    u.cardNumber = r.text(4);
    u.residents = r.integer(5, 1);
    u.unitNumber = r.text(6);
    u.floor = r.text(7);
    u.unitCount = r.integer(8, 1);
    u.isOwner = r.flag(9, true);
    u.isManager = r.flag(10, false);
    u.note = r.text(11);
    u.area = r.real(12);
    u.monthlyCharge = r.integer(13);
    u.ownerName = r.text(14);
    u.ownerPhone = r.text(15);
    u.createdAt = r.integer(16);
    u.updatedAt = r.integer(17);
    return u;
}

template <class S> UnitHistoryEntry readHistoryEntry(Reader<S> &r)
{
    UnitHistoryEntry h;
    h.id = r.required(0);
    h.unitId = r.requiredShared(1);
    h.name = r.text(2);
    h.phone = r.text(3);
    h.isOwner = r.flag(4, true);
    h.fromDate = r.integer(5);
    h.toDate = r.integer(6);
    h.note = r.text(7);
    h.createdAt = r.integer(8);
    h.updatedAt = r.integer(9);
    return h;
}

template <class S> Invoice readInvoice(Reader<S> &r)
{
    Invoice v;
    v.id = r.requiredShared(0); // shared like a unit's id
    v.buildingId = r.requiredShared(1);
    v.title = r.text(2);
    v.date = r.integer(3);
    v.status = invoiceStatusFromName(r.text(4));
    v.active = r.flag(5, true);
    v.sortOrder = r.integer(6);
    v.note = r.text(7);
    v.createdAt = r.integer(8);
    v.updatedAt = r.integer(9);
    return v;
}

template <class S> InvoiceItem readItem(Reader<S> &r)
{
    InvoiceItem it;
    it.id = r.required(0);
    it.invoiceId = r.requiredShared(1);
    it.category = r.sharedText(2, QStringLiteral("other"));
    it.title = r.text(3);
    it.amount = r.integer(4);
    it.splitMethod = splitMethodFromName(r.text(5));
    it.payerUnitId = r.optionalShared(6);
    it.description = r.text(7);
    it.includedUnitIds = readIdList(r.json(8), r.bad, r.s.pool());
    it.unitSubsets = readSubsets(r.json(9));
    it.customWeights = readWeights(r.json(10));
    it.responsible = itemResponsibleFromName(r.text(11));
    return it;
}

template <class S> ItemShare readShare(Reader<S> &r)
{
    ItemShare s;
    s.id = r.required(0);
    s.invoiceId = r.requiredShared(1);
    s.itemId = r.requiredShared(2);
    s.unitId = r.requiredShared(3);
    s.amount = r.integer(4);
    return s;
}

template <class S> UnitPayment readPayment(Reader<S> &r)
{
    UnitPayment p;
    p.id = r.required(0);
    p.invoiceId = r.requiredShared(1);
    p.unitId = r.requiredShared(2);
    p.paid = r.flag(3, false);
    p.paidAt = r.optionalInteger(4);
    p.paidAmount = r.integer(5);
    p.history = readHistory(r.json(6));
    p.creditSettled = r.flag(7, false);
    p.updatedAt = r.integer(8);
    return p;
}

template <class S> Attachment readAttachment(Reader<S> &r)
{
    Attachment a;
    a.id = r.required(0);
    a.invoiceId = r.requiredShared(1);
    a.path = r.text(2);
    a.note = r.text(3);
    a.createdAt = r.integer(4);
    a.updatedAt = r.integer(5);
    return a;
}

template <class S> LedgerEntry readLedger(Reader<S> &r)
{
    LedgerEntry e;
    e.id = r.required(0);
    e.buildingId = r.requiredShared(1);
    e.unitId = r.requiredShared(2);
    e.type = ledgerTypeFromName(r.text(3));
    e.amount = r.integer(4);
    e.title = r.text(5);
    e.description = r.text(6);
    e.date = r.integer(7);
    e.invoiceId = r.optionalShared(8);
    e.settled = r.flag(9, false);
    e.createdAt = r.integer(10);
    e.updatedAt = r.integer(11);
    return e;
}

template <class S> FundEntry readFund(Reader<S> &r)
{
    FundEntry f;
    f.id = r.required(0);
    f.buildingId = r.requiredShared(1);
    f.type = fundEntryTypeFromName(r.text(2));
    f.amount = r.integer(3);
    f.title = r.text(4);
    f.date = r.integer(5);
    f.createdAt = r.integer(6);
    f.updatedAt = r.integer(7);
    return f;
}

template <class S> BillIdEntry readBillId(Reader<S> &r)
{
    BillIdEntry b;
    b.id = r.required(0);
    b.buildingId = r.requiredShared(1);
    b.title = r.text(2);
    b.category = r.sharedText(3, QStringLiteral("other"));
    b.billId = r.text(4);
    b.payId = r.text(5);
    b.note = r.text(6);
    b.createdAt = r.integer(7);
    b.updatedAt = r.integer(8);
    return b;
}

template <class S> ServiceContact readContact(Reader<S> &r)
{
    ServiceContact c;
    c.id = r.required(0);
    c.name = r.text(1);
    c.job = r.text(2);
    c.phone = r.text(3);
    c.note = r.text(4);
    c.createdAt = r.integer(5);
    c.updatedAt = r.integer(6);
    return c;
}

template <class S> BankCard readCard(Reader<S> &r)
{
    BankCard c;
    c.id = r.required(0);
    c.holderName = r.text(1);
    c.bankName = r.text(2);
    c.cardNumber = r.text(3);
    c.isDefault = r.flag(4, false);
    c.createdAt = r.integer(5);
    c.updatedAt = r.integer(6);
    return c;
}

template <class S> CustomCategory readCategory(Reader<S> &r)
{
    CustomCategory c;
    c.id = r.required(0);
    c.label = r.text(1);
    c.icon = r.text(2, QStringLiteral("receipt"));
    c.color = r.integer(3, kDefaultCategoryColor);
    c.createdAt = r.integer(4);
    c.updatedAt = r.integer(5);
    return c;
}

QList<InvoiceItem> readTemplateItems(const Json &text)
{
    QList<InvoiceItem> out;
    if (!text || text->isEmpty())
        return out;
    const QJsonDocument doc = parseJson(*text);
    if (!doc.isArray())
        return out;
    for (const QJsonValue &e : doc.array()) {
        if (!e.isObject())
            continue;
        auto item = InvoiceItem::tryFromMap(e.toObject().toVariantMap());
        if (!item)
            break;
        out.append(std::move(*item));
    }
    return out;
}

template <class S> InvoiceTemplate readTemplate(Reader<S> &r)
{
    InvoiceTemplate t;
    t.id = r.required(0);
    t.buildingId = r.requiredShared(1);
    t.title = r.text(2);
    t.items = readTemplateItems(r.json(3));
    t.createdAt = r.integer(4);
    t.updatedAt = r.integer(5);
    return t;
}

template <class R, class F> R readFromMap(const QVariantMap &map, F read)
{
    MapSource src(map, R::columns());
    Reader<MapSource> r(src);
    return read(r);
}

template <class R, class F> R readFromRow(const SqlRow &row, F read)
{
    StatementSource src(row);
    Reader<StatementSource> r(src);
    return read(r);
}

} // namespace

QString StringPool::intern(int slot, const char *utf8, qsizetype size)
{
    Last &last = m_last[unsigned(slot) % 32];
    if (size == last.size && memcmp(utf8, last.data, size_t(size)) == 0)
        return m_strings.at(last.index);
    // Recent values by a cheap hash of the last eight bytes (ids differ most in
    // their last characters); room for the units of a few buildings.
    quint64 tail = quint64(size);
    std::memcpy(&tail, utf8 + std::max<qsizetype>(0, size - 8), size_t(std::min<qsizetype>(size, 8)));
    Last &recent = m_recent[(tail * 0x9e3779b97f4a7c15ULL) >> 54];
    if (size == recent.size && memcmp(utf8, recent.data, size_t(size)) == 0) {
        last = recent;
        return m_strings.at(last.index);
    }
    auto it = m_index.constFind(QByteArray::fromRawData(utf8, size));
    if (it == m_index.cend()) {
        checkId(utf8, size);
        it = m_index.insert(QByteArray(utf8, size), m_strings.size());
        m_strings.append(utf8Text(utf8, size));
    }
    last.data = it.key().constData();
    last.size = size;
    last.index = it.value();
    recent = last;
    return m_strings.at(last.index);
}

void StringPool::checkId(const char *utf8, qsizetype size)
{
    if (!isValidUtf8(utf8, size))
        m_invalidText = true;
}

QList<int> columnPositions(sqlite3_stmt *stmt, const QStringList &columns)
{
    QList<int> out(columns.size(), -1);
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        const qsizetype i = columns.indexOf(name);
        if (i >= 0 && out[i] < 0)
            out[i] = c;
    }
    return out;
}

#define RAVELTO_RECORD_IO(Type, reader, columnList)                                                          \
    const QStringList &Type::columns()                                                                       \
    {                                                                                                        \
        static const QStringList c = splitColumns(columnList);                                               \
        return c;                                                                                            \
    }                                                                                                        \
    Type Type::fromMap(const QVariantMap &map)                                                               \
    {                                                                                                        \
        return readFromMap<Type>(map, [](auto &r) { return reader(r); });                                    \
    }                                                                                                        \
    Type Type::fromRow(const SqlRow &row)                                                                    \
    {                                                                                                        \
        return readFromRow<Type>(row, [](auto &r) { return reader(r); });                                    \
    }                                                                                                        \
    QVariantMap Type::toMap() const                                                                          \
    {                                                                                                        \
        return zipMap(columns(), values());                                                                  \
    }

RAVELTO_RECORD_IO(Building, readBuilding, "id,name,address,note,monthlyCharge,createdAt,updatedAt")
RAVELTO_RECORD_IO(
    Unit, readUnit,
    "id,buildingId,name,phone,cardNumber,residents,unitNumber,floor,unitCount,isOwner,isManager,"
    "note,area,monthlyCharge,ownerName,ownerPhone,createdAt,updatedAt")
RAVELTO_RECORD_IO(UnitHistoryEntry, readHistoryEntry,
                  "id,unitId,name,phone,isOwner,fromDate,toDate,note,createdAt,updatedAt")
RAVELTO_RECORD_IO(Invoice, readInvoice,
                  "id,buildingId,title,date,status,active,sortOrder,note,createdAt,updatedAt")
RAVELTO_RECORD_IO(InvoiceItem, readItem,
                  "id,invoiceId,category,title,amount,splitMethod,payerUnitId,description,includedUnitIds,"
                  "unitSubsets,customWeights,responsible")
RAVELTO_RECORD_IO(ItemShare, readShare, "id,invoiceId,itemId,unitId,amount")
RAVELTO_RECORD_IO(UnitPayment, readPayment,
                  "id,invoiceId,unitId,paid,paidAt,paidAmount,history,creditSettled,updatedAt")
RAVELTO_RECORD_IO(Attachment, readAttachment, "id,invoiceId,path,note,createdAt,updatedAt")
RAVELTO_RECORD_IO(
    LedgerEntry, readLedger,
    "id,buildingId,unitId,type,amount,title,description,date,invoiceId,settled,createdAt,updatedAt")
RAVELTO_RECORD_IO(FundEntry, readFund, "id,buildingId,type,amount,title,date,createdAt,updatedAt")
RAVELTO_RECORD_IO(BillIdEntry, readBillId,
                  "id,buildingId,title,category,billId,payId,note,createdAt,updatedAt")
RAVELTO_RECORD_IO(ServiceContact, readContact, "id,name,job,phone,note,createdAt,updatedAt")
RAVELTO_RECORD_IO(BankCard, readCard, "id,holderName,bankName,cardNumber,isDefault,createdAt,updatedAt")
RAVELTO_RECORD_IO(CustomCategory, readCategory, "id,label,icon,color,createdAt,updatedAt")
RAVELTO_RECORD_IO(InvoiceTemplate, readTemplate, "id,buildingId,title,items,createdAt,updatedAt")

#undef RAVELTO_RECORD_IO

std::optional<InvoiceItem> InvoiceItem::tryFromMap(const QVariantMap &map)
{
    MapSource src(map, columns());
    Reader<MapSource> r(src);
    InvoiceItem item = readItem(r);
    if (r.bad)
        return std::nullopt;
    return item;
}

// ---- Writers (column values in table order) ----

QVariantList Building::values() const
{
    return {id, name, address, note, monthlyCharge, createdAt, updatedAt};
}

QVariantList Unit::values() const
{
    return {id,
            buildingId,
            name,
            phone,
            cardNumber,
            residents,
            unitNumber,
            floor,
            unitCount,
            qint64(isOwner ? 1 : 0),
            qint64(isManager ? 1 : 0),
            note,
            area,
            monthlyCharge,
            ownerName,
            ownerPhone,
            createdAt,
            updatedAt};
}

QVariantList UnitHistoryEntry::values() const
{
    return {id, unitId, name, phone, qint64(isOwner ? 1 : 0), fromDate, toDate, note, createdAt, updatedAt};
}

QVariantList Invoice::values() const
{
    return {id,        buildingId, title,     date,     enumName(status), qint64(active ? 1 : 0),
            sortOrder, note,       createdAt, updatedAt};
}

QVariantList InvoiceItem::values() const
{
    return {id,
            invoiceId,
            category,
            title,
            amount,
            enumName(splitMethod),
            optionalValue(payerUnitId),
            description,
            writeIdList(includedUnitIds),
            writeSubsets(unitSubsets),
            writeWeights(customWeights),
            enumName(responsible)};
}

QVariantList ItemShare::values() const
{
    return {id, invoiceId, itemId, unitId, amount};
}

QVariantList UnitPayment::values() const
{
    return {id,
            invoiceId,
            unitId,
            qint64(paid ? 1 : 0),
            optionalValue(paidAt),
            paidAmount,
            writeHistory(history),
            qint64(creditSettled ? 1 : 0),
            updatedAt};
}

QVariantList Attachment::values() const
{
    return {id, invoiceId, path, note, createdAt, updatedAt};
}

QVariantList LedgerEntry::values() const
{
    return {id,        buildingId,  unitId, enumName(type),           amount,
            title,     description, date,   optionalValue(invoiceId), qint64(settled ? 1 : 0),
            createdAt, updatedAt};
}

QVariantList FundEntry::values() const
{
    return {id, buildingId, enumName(type), amount, title, date, createdAt, updatedAt};
}

QVariantList BillIdEntry::values() const
{
    return {id, buildingId, title, category, billId, payId, note, createdAt, updatedAt};
}

QVariantList ServiceContact::values() const
{
    return {id, name, job, phone, note, createdAt, updatedAt};
}

QVariantList BankCard::values() const
{
    return {id, holderName, bankName, cardNumber, qint64(isDefault ? 1 : 0), createdAt, updatedAt};
}

QVariantList CustomCategory::values() const
{
    return {id, label, icon, color, createdAt, updatedAt};
}

QVariantList InvoiceTemplate::values() const
{
    JsonWriter w;
    w.beginArray();
    const QStringList &itemColumns = InvoiceItem::columns();
    for (const InvoiceItem &item : items) {
        const QVariantList v = item.values();
        w.beginObject();
        for (qsizetype i = 0; i < itemColumns.size(); ++i)
            w.key(itemColumns[i]).value(v[i]);
        w.endObject();
    }
    w.endArray();
    return {id, buildingId, title, w.text(), createdAt, updatedAt};
}

// ---- Operations ----

InvoiceItem copyInvoiceItem(const InvoiceItem &item, const std::optional<QString> &id,
                            const std::optional<QString> &invoiceId)
{
    InvoiceItem copy = item;
    if (id)
        copy.id = *id;
    if (invoiceId)
        copy.invoiceId = *invoiceId;
    return copy;
}

const QList<CategoryInfo> &builtinCategories()
{
    static const QList<CategoryInfo> list = {
        {QStringLiteral("water"), QStringLiteral("قبض آب"), QString(), std::nullopt},
        {QStringLiteral("electricity"), QStringLiteral("قبض برق"), QString(), std::nullopt},
        {QStringLiteral("gas"), QStringLiteral("قبض گاز"), QString(), std::nullopt},
        {QStringLiteral("cleaning"), QStringLiteral("نظافت"), QString(), std::nullopt},
        {QStringLiteral("repairs"), QStringLiteral("تعمیرات"), QString(), std::nullopt},
        {QStringLiteral("elevator"), QStringLiteral("آسانسور"), QString(), std::nullopt},
        {QStringLiteral("charge"), QStringLiteral("شارژ ساختمان"), QString(), std::nullopt},
        {QStringLiteral("insurance"), QStringLiteral("بیمه ساختمان"), QString(), std::nullopt},
        {QStringLiteral("other"), QStringLiteral("متفرقه"), QString(), std::nullopt},
    };
    return list;
}

namespace {
QList<CategoryInfo> &customRegistry()
{
    static QList<CategoryInfo> list;
    return list;
}
} // namespace

const QList<CategoryInfo> &customCategories()
{
    return customRegistry();
}

void publishCustomCategories(const QList<CustomCategory> &categories)
{
    QList<CategoryInfo> list;
    list.reserve(categories.size());
    for (const CustomCategory &c : categories)
        list.append(CategoryInfo{c.id, c.label, c.icon, c.color});
    customRegistry() = std::move(list);
}

QStringList unitNumbers(const Unit &unit)
{
    QStringList out;
    qsizetype start = 0;
    const QString &s = unit.unitNumber;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == QChar(0x060C) || s[i] == QLatin1Char(',')) {
            const QString part = s.mid(start, i - start).trimmed();
            if (!part.isEmpty())
                out.append(part);
            start = i + 1;
        }
    }
    return out;
}

bool hasSeparateOwner(const Unit &unit)
{
    return !unit.isOwner && !unit.ownerPhone.isEmpty();
}

int invoiceOrder(const Invoice &a, const Invoice &b)
{
    const qint64 ka = invoiceOrderKey(a);
    const qint64 kb = invoiceOrderKey(b);
    if (ka == kb)
        return 0;
    return ka > kb ? -1 : 1;
}

} // namespace ravelto
