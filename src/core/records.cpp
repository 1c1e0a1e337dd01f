/*
 * Carries records between structs, document maps, SQLite rows and the JSON texts held in some
 * columns. One column list per record drives everything: a source (map or row) tells the kind of a
 * value, Reader turns it into a member or notes that it is off, and columnValue does the reverse
 * for writing. Map reads forgive what is off, tryFromMap refuses it, and row reads report the
 * first such column. StringPool shares texts that recur across rows, and firstInvalidValue runs
 * the row readers over whole tables. Small helpers for categories, unit numbers and invoice order
 * close the code.
 */
#include "core/records.h"

#include "core/json_writer.h"
#include "core/schema.h"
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
#include <tuple>
#include <type_traits>

namespace ravelto {

// ---- Enumerations ----

QString enumName(SplitMethod v)
{
    // There is no default label, so a compiler that checks switches can point out an enumerator
    // added later. perUnit leaves the switch and shares the final return, which also catches a
    // value outside the enumeration.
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
    // The match is exact, case included, so "PerArea" reads as perUnit. The fallback here has to
    // agree with the one in enumName, or a value would change on its way through the database.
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

// Missing means that the source has no such column at all, Null that the column is there and holds
// nothing. Reader keeps them apart because an absent column is not an off value, while a null one
// can be.
enum class Kind { Missing, Null, Integer, Real, Text, Other };

// Column values out of a QVariantMap.
class MapSource {
public:
    // A document may hold null for any column: it reads as the default.
    static constexpr bool kNullIsOff = false;

    // Both arguments are kept by reference and must outlive the source. The callers pass the
    // static list of a record's columns() and a map that stays in scope for the whole read.
    MapSource(const QVariantMap &map, const QStringList &columns) : m_map(map), m_columns(columns) {}

    void seek(int i) const
    {
        // The pointer goes straight into the map's stored value, so the typed read that follows
        // needs no second lookup. It holds only until the next seek, and only while the map is
        // unchanged.
        auto it = m_map.constFind(m_columns[i]);
        m_current = it == m_map.cend() ? nullptr : &it.value();
    }
    Kind kind(int i) const
    {
        seek(i);
        if (!m_current)
            return Kind::Missing;
        // A bool is not among the integer types, so it falls to Other: a document's true in a flag
        // column is off and leaves the default standing. Flags travel as the numbers 0 and 1.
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
        // An unsigned value above the signed maximum would turn negative in toLongLong(), so it is
        // not offered as an integer. 9223372036854775807 still passes; one more is Other.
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
    // Reads the string in place without a conversion, which is right only because kind() found
    // exactly a QString in the variant. On any other type this cast would misread memory.
    QString text(int) const { return *static_cast<const QString *>(m_current->constData()); }
    QString shared(int i) const { return text(i); }
    QString id(int i) const { return text(i); }
    QByteArray utf8(int i) const { return text(i).toUtf8(); }
    // Documents are read without a pool, so shared() and id() are plain text reads here and
    // readIdList skips its remembered lists.
    StringPool *pool() const { return nullptr; }

private:
    const QVariantMap &m_map;
    const QStringList &m_columns;
    mutable const QVariant *m_current = nullptr;
};

// Column values out of a statement row.
class StatementSource {
public:
    // Every column of ours but the optional ones is NOT NULL: none there is off.
    static constexpr bool kNullIsOff = true;

    // Statement, position array and pool are borrowed from the caller. They have to stay alive,
    // and the statement on the same row, until the record has been read.
    explicit StatementSource(const SqlRow &row) : m_stmt(row.stmt), m_pos(row.positions), m_pool(row.pool) {}

    Kind kind(int i) const
    {
        // A negative position is what columnPositions leaves for a column the statement does not
        // return.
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
        // The text is asked for before its size: sqlite3_value_text may convert the value to
        // UTF-8, and sqlite3_value_bytes then counts the bytes of that form. The same order holds
        // in the three reads below.
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(m_value));
        return utf8Text(data, sqlite3_value_bytes(m_value));
    }
    // A record's own id, checked by the pool when there is one.
    QString id(int) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(m_value));
        const int size = sqlite3_value_bytes(m_value);
        // The check only raises a flag in the pool; the text is returned either way. A record's
        // own id is not interned, since it is not expected to recur and would only fill the pool.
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
        // The statement's column number serves as the slot, so each column is first compared with
        // its own previous value. Rows that stand in groups, such as the items of one invoice,
        // then hit at the first comparison.
        return m_pool->intern(m_pos[i], data, sqlite3_value_bytes(m_value));
    }
    // The UTF-8 bytes without a copy; valid until the statement steps on.
    QByteArray utf8(int) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(m_value));
        // The array points into SQLite's memory. The JSON readers consume it while the row is
        // current, and whatever is to be kept must be copied out of it first.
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
// `firstOff` names the first value of a wrong kind, for the store's loader.
template <class S> class Reader {
public:
    // The source is held by reference. Every read below first asks kind(i) and then at most one
    // typed getter for the same column, since the getters take their value from what kind(i)
    // looked at last.
    explicit Reader(const S &source) : s(source) {}

private:
    // Whether a value of kind `k` that the field does not take is off: any kind
    // but a missing column, and none too where the source holds none for off
    // and the field is not `nullable`.
    static bool isOff(Kind k, bool nullable)
    {
        // A null in a plain text column is off in a database row but fine in a document, where
        // kNullIsOff is false. A null in an optional column is fine in both, and a missing column
        // is not off in either.
        return k != Kind::Missing && (k != Kind::Null || (S::kNullIsOff && !nullable));
    }

    // The text of column i (through the string pool when `shared`), or none.
    // Any other kind is off, and so is a missing or null column when `required`.
    std::optional<QString> textOf(int i, bool shared, bool required, bool nullable)
    {
        const Kind k = s.kind(i);
        // shared is tested before required, so a shared id goes through the pool, where intern()
        // checks it when it is new. Only an unshared id takes the s.id() path.
        if (k == Kind::Text)
            return shared ? s.shared(i) : required ? s.id(i) : s.text(i);
        // A missing required column sets bad without naming a column in firstOff: there is no
        // value to point at. The strict reader refuses such a record, while the table check does
        // not report it.
        if (k == Kind::Missing)
            bad = bad || required;
        else if (required || isOff(k, nullable))
            offValue(i);
        return std::nullopt;
    }

    // A value of another kind than the field's, or none where it takes none.
    void offValue(int i)
    {
        bad = true;
        // Columns are read in list order, so the first one kept here is also the first in
        // columns().
        if (firstOff < 0)
            firstOff = i;
    }

public:
    QString required(int i) { return textOf(i, false, true, false).value_or(QString()); }
    QString requiredShared(int i) { return textOf(i, true, true, false).value_or(QString()); }
    QString sharedText(int i, const QString &fallback)
    {
        return textOf(i, true, false, false).value_or(fallback);
    }
    std::optional<QString> optionalShared(int i) { return textOf(i, true, false, true); }
    QString text(int i, const QString &fallback = QString())
    {
        return textOf(i, false, false, false).value_or(fallback);
    }
    std::optional<QString> optionalText(int i) { return textOf(i, false, false, true); }
    std::optional<qint64> optionalInteger(int i, bool nullable = true)
    {
        // Null is accepted by default, for members that are optional. integer() and flag() pass
        // nullable as false, so that a null in a database row is recorded as off before their
        // fallback applies.
        const Kind k = s.kind(i);
        if (k == Kind::Integer)
            return s.integer(i);
        if (k == Kind::Real) {
            // A whole real (what a JSON writer may make of an integer) counts;
            // a fraction is not an integer.
            const double d = s.real(i);
            // The bounds are the doubles −2^63 and 2^63. The lower one fits a qint64 and is let
            // in, the upper one does not and is kept out, as casting it would be undefined. 5.0
            // reads as 5; 5.5 falls through and is recorded as off.
            if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2233720368547758e18 &&
                d < 9.2233720368547758e18)
                return qint64(d);
        }
        if (isOff(k, nullable))
            offValue(i);
        return std::nullopt;
    }
    qint64 integer(int i, qint64 fallback = 0) { return optionalInteger(i, false).value_or(fallback); }
    bool flag(int i, bool fallback)
    {
        // Only exactly 1 is true: 0 and 2 both read as false. The fallback is for a column that
        // gives no integer at all, not for an unexpected number.
        if (auto v = optionalInteger(i, false))
            return *v == 1;
        return fallback;
    }
    double real(int i, double fallback = 0.0)
    {
        // Both number kinds are taken, since a whole measure may be held as an integer: 80 reads
        // as 80.0. Other kinds give the fallback.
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
        if (isOff(k, false))
            offValue(i);
        return fallback;
    }
    // The UTF-8 text of a JSON column: none when missing or none, and bad when not a text.
    std::optional<QByteArray> json(int i)
    {
        // Only the kind is judged here. The text itself is parsed by the read functions below,
        // which decide for themselves what a wrong shape means.
        const Kind k = s.kind(i);
        if (k == Kind::Text)
            return s.utf8(i);
        if (isOff(k, false))
            offValue(i);
        return std::nullopt;
    }

    const S &s;
    bool bad = false;
    // The first column whose value was of another kind than its field's, or
    // none where the field takes none (a JSON text of the wrong shape, or a
    // real that is no measure, makes `bad` alone: that is the value, not its kind).
    int firstOff = -1;
};

// ---- JSON columns ----

QJsonDocument parseJson(const QByteArray &text)
{
    // Text that does not parse gives a null document, for which isArray() and isObject() are both
    // false, so the callers need no separate error check.
    return QJsonDocument::fromJson(text);
}

using Json = std::optional<QByteArray>;

// The compact array of plain texts that we write ("[\"a\",\"b\"]"), read without a
// JSON document; false (and nothing added) for any other form, escapes included.
bool fastIdList(const QByteArray &text, StringPool *pool, QStringList &out)
{
    // p walks the text and e marks its end; each read of *p is preceded by a test against e. The
    // match is strict on purpose: a space between elements already gives false and leaves the text
    // to the full parser.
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
            // A backslash needs decoding and a raw control character is not valid inside a JSON
            // string, so both go to the full parser. Bytes of 0x80 and above are UTF-8 and pass
            // unchanged; the cast keeps a signed char from making them look small.
            if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20)
                return false;
            ++p;
        }
        if (p == e)
            return false;
        // Slot 31 is used for list elements. Sharing it with a column of the same number would
        // cost only speed, because intern() compares the bytes before it trusts a slot.
        out.append(pool ? pool->intern(31, q, p - q) : utf8Text(q, p - q));
        ++p;
        // After a comma the loop demands another quote, so ["a",] is refused. Otherwise the
        // bracket must be the very last byte, which also refuses anything trailing it.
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
    // Eighteen digits reach at most 999999999999999999, which fits a qint64, so the loop needs no
    // overflow test. A nineteenth digit makes the result false, and the full parser takes such
    // numbers. On failure p may already have moved; callers then give up the whole text.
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
    // The text must match byte for byte, with "a" before "t" as writeHistory puts them:
    // [{"a":1500,"t":7}] gives one installment of amount 1500 and time 7. Entries added before a
    // mismatch stay in out, so the caller clears it.
    const char *p = text.constData();
    const char *e = p + text.size();
    // Steps p past the literal only when all of it is there; the length test comes first so that
    // memcmp cannot run over the end.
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
    // In this form each entry has exactly one opening brace, so the count is the number of entries
    // and the list is allocated once.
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
    // Qt keeps a whole number that fits as an integer, and the variant hands it over unrounded:
    // 9007199254740993 stays exact, where a double would lose its last digit. Only fractions and
    // very large numbers take the path below.
    const QVariant var = v.toVariant();
    if (var.typeId() == QMetaType::LongLong || var.typeId() == QMetaType::Int)
        return var.toLongLong();
    // 2.9 gives 2 and −2.9 gives −2. The range is tested after truncation and before the cast,
    // because casting a double outside the range is undefined.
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
    // The cheapest way comes first: a text the pool has remembered returns its list without being
    // read. Then the compact form is tried, and only then a JSON document is built.
    if (pool) {
        if (const QStringList *same = pool->sameList(*text))
            return *same;
    }
    // Only lists read the fast way are remembered, as their elements are the pool's shared
    // strings. Those from the full parser below are strings of their own.
    if (fastIdList(*text, pool, out)) {
        if (pool)
            pool->rememberList(*text, out);
        return out;
    }
    // The fast reader may have added elements before it met something it does not take; without
    // this they would stand twice.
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
            // One element of another kind drops the whole list, unlike the map and history
            // readers, which skip the entry. A list with some ids silently gone would spread a
            // cost over the wrong units.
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
    // Walks the top level only: read a key, skip its value, repeat. {"b":1,"a":[2,3]} gives b, a.
    // If the text breaks off, the keys found so far are returned, but the callers have already had
    // Qt accept it as an object.
    QStringList keys;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    // Moves past a string that starts at i (its opening quote); false when it never closes.
    auto skipString = [&] {
        // i starts on the opening quote and ends just past the closing one. A backslash skips the
        // character after it, so an escaped quote does not end the string.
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
        // On success the bytes from start to i are the key with both quotes. Put between brackets
        // they form a one-element array, a document that Qt can decode.
        if (!skipString())
            return keys;
        // The key's text decoded by Qt's reader, escapes and all.
        const QJsonDocument key = QJsonDocument::fromJson('[' + text.mid(start, i - start) + ']');
        const QString name = key.array().at(0).toString();
        // A repeated key keeps its first place and is listed once, so callers look it up once in
        // the parsed object.
        if (!keys.contains(name))
            keys.append(name);
        // Past the value: up to the comma or brace that closes it at this depth.
        int depth = 0;
        // For "a":[2,3] the bracket raises depth to 1, the inner comma is passed over, and the
        // closing bracket lowers it to 0; the next comma ends the value. Strings are skipped
        // whole, so brackets and commas inside them do not count. A closing brace at depth 0 ends
        // the object.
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
    // The empty object is answered without building a document, which saves a parse for each item
    // that has no choices.
    if (!text || text->isEmpty() || *text == "{}")
        return out;
    const QJsonDocument doc = parseJson(*text);
    if (!doc.isObject())
        return out;
    const QJsonObject obj = doc.object();
    // Values come from the parsed object, their order from the text. Iterating over obj itself
    // would give sorted keys, and writing the record back would then change the stored text.
    for (const QString &key : objectKeysInTextOrder(*text)) {
        const QJsonValue value = obj.value(key);
        // An entry that is no array is left out and the rest is kept. The reader has no bad flag
        // to set, so such a value does not make a record invalid.
        if (!value.isArray())
            continue;
        QStringList numbers;
        for (const QJsonValue &e : value.toArray()) {
            if (e.isString()) {
                // Apartment numbers are texts, but a document may hold them as numbers: 12 becomes
                // "12" and 12.5 becomes "12.5". The integer branch keeps large whole numbers out
                // of exponent notation.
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
    // A weight that is not a number, or lies beyond 64 bits, is dropped with its key; a fraction
    // is cut, so 2.7 reads as 2. Keys keep the order of the text, as in readSubsets.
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
    // Given [{"a":5,"t":7},{"t":8,"a":1}], the fast reader adds the first entry and then stops at
    // the swapped keys. Clearing keeps that entry from being counted twice.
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
        // An installment needs both numbers. One without an amount or a time is skipped, and the
        // others stay in their order.
        if (a && t)
            out.append(PaymentInstallment{*a, *t});
    }
    return out;
}

QString writeIdList(const QStringList &ids)
{
    // An indent of 0 gives the compact form that fastIdList takes. An id that needs escaping is
    // still written correctly but is read back through the full parser.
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
    // The map iterates in insertion order and the writer keeps it, so a text read by readSubsets
    // comes out with its keys in the same order.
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
    // The order "a" then "t" and the lack of spaces are what fastHistory matches. Changing either
    // would still read correctly, but through the slower parser.
    for (const PaymentInstallment &p : history)
        w.beginObject().key(u"a").value(p.amount).key(u"t").value(p.time).endObject();
    w.endArray();
    return w.text();
}

QVariant optionalValue(const std::optional<QString> &v)
{
    // An absent value becomes an invalid QVariant, which JsonWriter writes as null and
    // MapSource::kind() reads back as Null. An empty but present text stays a text.
    return v ? QVariant(*v) : QVariant();
}

QVariant optionalValue(const std::optional<qint64> &v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariantMap zipMap(const QStringList &columns, const QVariantList &values)
{
    // The lists must run in parallel, with a value for each column. That holds for columns() and
    // values() of one record, which are both made from the same column list.
    QVariantMap map;
    for (qsizetype i = 0; i < columns.size(); ++i)
        map.insert(columns[i], values[i]);
    return map;
}

// ---- One description per record ----

// How a text column reads: as stored, shared through the string pool (texts
// that recur across rows), as the record's own id, or as a shared id. An id is
// required: a missing one, or one of another kind, is off.
enum class Text { plain, shared, id, sharedId };

// Ties a column name to a member through a member pointer, so the code that reads or writes a
// record can reach the member and its type at compile time. text matters only for QString members.
template <class R, class T> struct Column {
    const char *name;
    T R::*member;
    Text text;
};

// Lets the record and member types be deduced, so that an entry below names only the column and
// the member.
template <class R, class T>
constexpr Column<R, T> column(const char *name, T R::*member, Text text = Text::plain)
{
    return {name, member, text};
}

// Each record's columns in table order: the column's name, the member it fills
// and, for a text, how it reads. The names (`columns()`), both readers and
// `values()` walk this one list. A column that is missing or of the wrong kind
// reads as the member's default.
template <class R> constexpr auto kColumns = std::tuple<>{};

// An entry's place in this list is the column index i used throughout: in columns(), in the
// positions of a statement, in firstOff and in values(). Entries moved here move in all of them
// together.
template <>
constexpr auto kColumns<Building> = std::tuple{
    column("id", &Building::id, Text::id),
    column("name", &Building::name),
    column("address", &Building::address),
    column("note", &Building::note),
    column("monthlyCharge", &Building::monthlyCharge),
    column("createdAt", &Building::createdAt),
    column("updatedAt", &Building::updatedAt),
};

template <>
constexpr auto kColumns<Unit> = std::tuple{
    // Shared with the unit ids of the tables read after it: comparisons of the
    // same id then meet the same characters.
    column("id", &Unit::id, Text::sharedId),
    column("buildingId", &Unit::buildingId, Text::sharedId),
    column("name", &Unit::name),
    column("phone", &Unit::phone),
    column("cardNumber", &Unit::cardNumber),
    column("residents", &Unit::residents),
    column("unitNumber", &Unit::unitNumber),
    column("floor", &Unit::floor),
    column("unitCount", &Unit::unitCount),
    column("isOwner", &Unit::isOwner),
    column("isManager", &Unit::isManager),
    column("note", &Unit::note),
    column("area", &Unit::area),
    column("monthlyCharge", &Unit::monthlyCharge),
    column("ownerName", &Unit::ownerName),
    column("ownerPhone", &Unit::ownerPhone),
    column("createdAt", &Unit::createdAt),
    column("updatedAt", &Unit::updatedAt),
};

template <>
constexpr auto kColumns<UnitHistoryEntry> = std::tuple{
    column("id", &UnitHistoryEntry::id, Text::id),
    column("unitId", &UnitHistoryEntry::unitId, Text::sharedId),
    column("name", &UnitHistoryEntry::name),
    column("phone", &UnitHistoryEntry::phone),
    column("isOwner", &UnitHistoryEntry::isOwner),
    column("fromDate", &UnitHistoryEntry::fromDate),
    column("toDate", &UnitHistoryEntry::toDate),
    column("note", &UnitHistoryEntry::note),
    column("createdAt", &UnitHistoryEntry::createdAt),
    column("updatedAt", &UnitHistoryEntry::updatedAt),
};

template <>
constexpr auto kColumns<Invoice> = std::tuple{
    column("id", &Invoice::id, Text::sharedId), // shared like a unit's id
    column("buildingId", &Invoice::buildingId, Text::sharedId),
    column("title", &Invoice::title),
    column("date", &Invoice::date),
    column("status", &Invoice::status),
    column("active", &Invoice::active),
    column("sortOrder", &Invoice::sortOrder),
    column("note", &Invoice::note),
    column("createdAt", &Invoice::createdAt),
    column("updatedAt", &Invoice::updatedAt),
};

// id and invoiceId are the required columns, so tryFromMap refuses an item without them.
// payerUnitId is given no id role, and an item that lacks it still reads. The two maps and the id
// list are held as JSON text inside their columns.
template <>
constexpr auto kColumns<InvoiceItem> = std::tuple{
    column("id", &InvoiceItem::id, Text::id),
    column("invoiceId", &InvoiceItem::invoiceId, Text::sharedId),
    column("category", &InvoiceItem::category, Text::shared),
    column("title", &InvoiceItem::title),
    column("amount", &InvoiceItem::amount),
    column("splitMethod", &InvoiceItem::splitMethod),
    column("payerUnitId", &InvoiceItem::payerUnitId),
    column("description", &InvoiceItem::description),
    column("includedUnitIds", &InvoiceItem::includedUnitIds),
    column("unitSubsets", &InvoiceItem::unitSubsets),
    column("customWeights", &InvoiceItem::customWeights),
    column("responsible", &InvoiceItem::responsible),
};

// The three ids that point at other records are pooled because they recur from row to row; the
// share's own id is only checked.
template <>
constexpr auto kColumns<ItemShare> = std::tuple{
    column("id", &ItemShare::id, Text::id),
    column("invoiceId", &ItemShare::invoiceId, Text::sharedId),
    column("itemId", &ItemShare::itemId, Text::sharedId),
    column("unitId", &ItemShare::unitId, Text::sharedId),
    column("amount", &ItemShare::amount),
};

template <>
constexpr auto kColumns<UnitPayment> = std::tuple{
    column("id", &UnitPayment::id, Text::id),
    column("invoiceId", &UnitPayment::invoiceId, Text::sharedId),
    column("unitId", &UnitPayment::unitId, Text::sharedId),
    column("paid", &UnitPayment::paid),
    column("paidAt", &UnitPayment::paidAt),
    column("paidAmount", &UnitPayment::paidAmount),
    column("history", &UnitPayment::history),
    column("creditSettled", &UnitPayment::creditSettled),
    column("updatedAt", &UnitPayment::updatedAt),
};

template <>
constexpr auto kColumns<Attachment> = std::tuple{
    column("id", &Attachment::id, Text::id),     column("invoiceId", &Attachment::invoiceId, Text::sharedId),
    column("path", &Attachment::path),           column("note", &Attachment::note),
    column("createdAt", &Attachment::createdAt), column("updatedAt", &Attachment::updatedAt),
};

// invoiceId has no id role here, unlike buildingId and unitId, so an entry without one is still
// accepted.
template <>
constexpr auto kColumns<LedgerEntry> = std::tuple{
    column("id", &LedgerEntry::id, Text::id),
    column("buildingId", &LedgerEntry::buildingId, Text::sharedId),
    column("unitId", &LedgerEntry::unitId, Text::sharedId),
    column("type", &LedgerEntry::type),
    column("amount", &LedgerEntry::amount),
    column("title", &LedgerEntry::title),
    column("description", &LedgerEntry::description),
    column("date", &LedgerEntry::date),
    column("invoiceId", &LedgerEntry::invoiceId),
    column("settled", &LedgerEntry::settled),
    column("createdAt", &LedgerEntry::createdAt),
    column("updatedAt", &LedgerEntry::updatedAt),
};

template <>
constexpr auto kColumns<FundEntry> = std::tuple{
    column("id", &FundEntry::id, Text::id),     column("buildingId", &FundEntry::buildingId, Text::sharedId),
    column("type", &FundEntry::type),           column("amount", &FundEntry::amount),
    column("title", &FundEntry::title),         column("date", &FundEntry::date),
    column("createdAt", &FundEntry::createdAt), column("updatedAt", &FundEntry::updatedAt),
};

template <>
constexpr auto kColumns<BillIdEntry> = std::tuple{
    column("id", &BillIdEntry::id, Text::id),
    column("buildingId", &BillIdEntry::buildingId, Text::sharedId),
    column("title", &BillIdEntry::title),
    column("category", &BillIdEntry::category, Text::shared),
    column("billId", &BillIdEntry::billId),
    column("payId", &BillIdEntry::payId),
    column("note", &BillIdEntry::note),
    column("createdAt", &BillIdEntry::createdAt),
    column("updatedAt", &BillIdEntry::updatedAt),
};

template <>
constexpr auto kColumns<ServiceContact> = std::tuple{
    column("id", &ServiceContact::id, Text::id),
    column("name", &ServiceContact::name),
    column("job", &ServiceContact::job),
    column("phone", &ServiceContact::phone),
    column("note", &ServiceContact::note),
    column("createdAt", &ServiceContact::createdAt),
    column("updatedAt", &ServiceContact::updatedAt),
};

template <>
constexpr auto kColumns<BankCard> = std::tuple{
    column("id", &BankCard::id, Text::id),     column("holderName", &BankCard::holderName),
    column("bankName", &BankCard::bankName),   column("cardNumber", &BankCard::cardNumber),
    column("isDefault", &BankCard::isDefault), column("createdAt", &BankCard::createdAt),
    column("updatedAt", &BankCard::updatedAt),
};

template <>
constexpr auto kColumns<CustomCategory> = std::tuple{
    column("id", &CustomCategory::id, Text::id),     column("label", &CustomCategory::label),
    column("icon", &CustomCategory::icon),           column("color", &CustomCategory::color),
    column("createdAt", &CustomCategory::createdAt), column("updatedAt", &CustomCategory::updatedAt),
};

// items holds a JSON array of whole invoice items, each read and written through the InvoiceItem
// list above. InvoiceItem has no such member itself, so the nesting ends there.
template <>
constexpr auto kColumns<InvoiceTemplate> = std::tuple{
    column("id", &InvoiceTemplate::id, Text::id),
    column("buildingId", &InvoiceTemplate::buildingId, Text::sharedId),
    column("title", &InvoiceTemplate::title),
    column("items", &InvoiceTemplate::items),
    column("createdAt", &InvoiceTemplate::createdAt),
    column("updatedAt", &InvoiceTemplate::updatedAt),
};

// An enumeration by its name (the default for any other text).
SplitMethod fromName(QStringView name, SplitMethod)
{
    // The unnamed second parameter only selects the overload by its type, which lets readColumn
    // make the same call for every enumeration.
    return splitMethodFromName(name);
}
ItemResponsible fromName(QStringView name, ItemResponsible)
{
    return itemResponsibleFromName(name);
}
InvoiceStatus fromName(QStringView name, InvoiceStatus)
{
    return invoiceStatusFromName(name);
}
FundEntryType fromName(QStringView name, FundEntryType)
{
    return fundEntryTypeFromName(name);
}
LedgerType fromName(QStringView name, LedgerType)
{
    return ledgerTypeFromName(name);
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
        // The item goes through the strict reader, with the map's integers, reals and texts as its
        // columns. Its list and map columns must be texts holding JSON, as writeTemplateItems
        // makes them; a real array in their place is of the wrong kind.
        auto item = InvoiceItem::tryFromMap(e.toObject().toVariantMap());
        // The first item that does not read ends the list: of three items with a faulty second,
        // only the first is kept. An entry that is no object is passed over instead.
        if (!item)
            break;
        out.append(std::move(*item));
    }
    return out;
}

QString writeTemplateItems(const QList<InvoiceItem> &items)
{
    JsonWriter w;
    w.beginArray();
    const QStringList &itemColumns = InvoiceItem::columns();
    for (const InvoiceItem &item : items) {
        // values() walks the same list as columns(), so index i fits both. A member such as
        // includedUnitIds is already JSON text here and is written as a string, its quotes
        // escaped, which is the form the strict reader expects back.
        const QVariantList v = item.values();
        w.beginObject();
        for (qsizetype i = 0; i < itemColumns.size(); ++i)
            w.key(itemColumns[i]).value(v[i]);
        w.endObject();
    }
    w.endArray();
    return w.text();
}

// Column i into its member; the member's own value (its default) stands for a
// column that does not read.
template <class S, class R, class T> void readColumn(Reader<S> &r, int i, R &record, const Column<R, T> &c)
{
    // v still holds the default from the record's construction. Passing it as the fallback keeps
    // each default in one place, the struct itself.
    T &v = record.*c.member;
    if constexpr (std::is_same_v<T, QString>) {
        switch (c.text) {
        case Text::plain:
            v = r.text(i, v);
            break;
        case Text::shared:
            v = r.sharedText(i, v);
            break;
        case Text::id:
            // An id that cannot be read becomes empty instead of keeping a default; the reader has
            // by then set bad.
            v = r.required(i);
            break;
        case Text::sharedId:
            v = r.requiredShared(i);
            break;
        }
    } else if constexpr (std::is_same_v<T, qint64>) {
        v = r.integer(i, v);
    } else if constexpr (std::is_same_v<T, bool>) {
        v = r.flag(i, v);
    } else if constexpr (std::is_same_v<T, double>) {
        v = r.real(i, v);
    } else if constexpr (std::is_enum_v<T>) {
        // An unread column gives an empty text, so the default comes from the name function and
        // not from the member. v is passed only for its type.
        v = fromName(r.text(i), v);
    } else if constexpr (std::is_same_v<T, std::optional<QString>>) {
        // Optional texts go through the pool whatever role the column list gives them, and a null
        // is accepted as none.
        v = r.optionalShared(i);
    } else if constexpr (std::is_same_v<T, std::optional<qint64>>) {
        v = r.optionalInteger(i);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        // Only the id list reports a wrong shape through bad and shares its elements through the
        // pool. The branches below take just the column text and keep whatever entries they can
        // read.
        v = readIdList(r.json(i), r.bad, r.s.pool());
    } else if constexpr (std::is_same_v<T, OrderedMap<QStringList>>) {
        v = readSubsets(r.json(i));
    } else if constexpr (std::is_same_v<T, OrderedMap<qint64>>) {
        v = readWeights(r.json(i));
    } else if constexpr (std::is_same_v<T, QList<PaymentInstallment>>) {
        v = readHistory(r.json(i));
    } else {
        // A member of a type that no branch handles stops the build here, so it cannot be read in
        // a wrong way unnoticed.
        static_assert(std::is_same_v<T, QList<InvoiceItem>>);
        v = readTemplateItems(r.json(i));
    }
}

// A member as the column holds it: a flag as 0 or 1, an enumeration by its
// name, none for an absent optional, lists and maps as JSON text.
template <class T> QVariant columnValue(const T &v)
{
    // The number form is needed for reading back: MapSource sees a bool as Other, and flag() looks
    // for an integer 1. The branches mirror those of readColumn, and a new member type needs one
    // in both.
    if constexpr (std::is_same_v<T, bool>)
        return qint64(v ? 1 : 0);
    else if constexpr (std::is_enum_v<T>)
        return enumName(v);
    else if constexpr (std::is_same_v<T, std::optional<QString>> || std::is_same_v<T, std::optional<qint64>>)
        return optionalValue(v);
    else if constexpr (std::is_same_v<T, QStringList>)
        return writeIdList(v);
    else if constexpr (std::is_same_v<T, OrderedMap<QStringList>>)
        return writeSubsets(v);
    else if constexpr (std::is_same_v<T, OrderedMap<qint64>>)
        return writeWeights(v);
    else if constexpr (std::is_same_v<T, QList<PaymentInstallment>>)
        return writeHistory(v);
    else if constexpr (std::is_same_v<T, QList<InvoiceItem>>)
        return writeTemplateItems(v);
    else
        return QVariant(v); // a text, an integer or a real as it is
}

template <class R, class S> R readRecord(Reader<S> &r)
{
    R record;
    std::apply(
        [&](const auto &...c) {
            // The fold over the comma operator runs from left to right, so i is 0 for the first
            // entry and rises with the list. An order that was not fixed would pair columns with
            // the wrong members.
            int i = 0;
            (readColumn(r, i++, record, c), ...);
        },
        kColumns<R>);
    return record;
}

template <class R> R readFromMap(const QVariantMap &map)
{
    // Whatever the reader marks as bad is ignored here: fromMap returns a record in any case, with
    // defaults where a column did not read. tryFromMap is the strict counterpart.
    MapSource src(map, R::columns());
    Reader<MapSource> r(src);
    return readRecord<R>(r);
}

template <class R> R readFromRow(const SqlRow &row)
{
    StatementSource src(row);
    Reader<StatementSource> r(src);
    R record = readRecord<R>(r);
    // Written only while still negative, so a caller that passes the same variable for many rows
    // keeps the first off column. The caller has to start it at −1. The record is returned even
    // when a column was off.
    if (row.offColumn && *row.offColumn < 0)
        *row.offColumn = r.firstOff;
    return record;
}

template <class R> QStringList columnNames()
{
    // The list of columns is unpacked into one braced list, which keeps its order.
    return std::apply([](const auto &...c) { return QStringList{QString::fromLatin1(c.name)...}; },
                      kColumns<R>);
}

template <class R> QVariantList columnValues(const R &record)
{
    // A braced list is evaluated from left to right, so value i belongs to columns()[i]; zipMap
    // and writeTemplateItems rely on that.
    return std::apply([&](const auto &...c) { return QVariantList{columnValue(record.*c.member)...}; },
                      kColumns<R>);
}

} // namespace

QString StringPool::intern(int slot, const char *utf8, qsizetype size)
{
    // Three steps, each dearer than the one before: the slot's last value, a table of recent
    // values, then the full index. The modulo keeps any slot number inside the array, so columns
    // 32 apart share an entry.
    Last &last = m_last[unsigned(slot) % 32];
    // The sizes are compared first, so memcmp reads no further than either text reaches. A hit
    // returns the string already held, which shares its characters with the earlier copies.
    if (size == last.size && memcmp(utf8, last.data, size_t(size)) == 0)
        return m_strings.at(last.index);
    // Recent values by a cheap hash of the last eight bytes (ids differ most in
    // their last characters); room for the units of a few buildings.
    quint64 tail = quint64(size);
    // A text of 20 bytes gives its bytes 12 to 19. One of 3 bytes overwrites only three bytes of
    // tail and leaves the rest from the size, so the copy does not reach outside the text.
    std::memcpy(&tail, utf8 + std::max<qsizetype>(0, size - 8), size_t(std::min<qsizetype>(size, 8)));
    // Shifting right by 54 leaves the top 10 bits, an index from 0 to 1023, so m_recent must have
    // 1024 entries. Two texts that meet in one entry just replace each other, since the bytes are
    // compared before use.
    Last &recent = m_recent[(tail * 0x9e3779b97f4a7c15ULL) >> 54];
    if (size == recent.size && memcmp(utf8, recent.data, size_t(size)) == 0) {
        last = recent;
        return m_strings.at(last.index);
    }
    // The lookup wraps the bytes without copying them. The insertion below makes a real copy,
    // because the caller's bytes may go away with the statement's row.
    auto it = m_index.constFind(QByteArray::fromRawData(utf8, size));
    if (it == m_index.cend()) {
        // Validity is checked only when a text is new to the index, so one that recurs in
        // thousands of rows is checked once.
        checkId(utf8, size);
        // The index is the size before the append, which is where the new string lands. The two
        // lines must stay in this order.
        it = m_index.insert(QByteArray(utf8, size), m_strings.size());
        m_strings.append(utf8Text(utf8, size));
    }
    // Points at the characters of the key held by the index, not at the caller's bytes. They live
    // in the key's own allocation and do not move when the index grows, so the pointer stays good
    // as long as the key does.
    last.data = it.key().constData();
    last.size = size;
    last.index = it.value();
    recent = last;
    return m_strings.at(last.index);
}

void StringPool::checkId(const char *utf8, qsizetype size)
{
    // The flag is only ever set here, so one invalid text among many rows is still known after the
    // last of them.
    if (!isValidUtf8(utf8, size))
        m_invalidText = true;
}

QList<int> columnPositions(sqlite3_stmt *stmt, const QStringList &columns)
{
    // For columns id, name and a statement returning name, x, id the result is 2, 0. A column the
    // statement lacks keeps −1, which StatementSource reports as Missing.
    QList<int> out(columns.size(), -1);
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        const qsizetype i = columns.indexOf(name);
        // Statement columns the record does not know are ignored, and when a name occurs twice the
        // first occurrence is used.
        if (i >= 0 && out[i] < 0)
            out[i] = c;
    }
    return out;
}

namespace {

// The first column of R's table holding what R's reader takes as off, or empty.
template <class R> QString invalidValueIn(sqlite3 *db)
{
    const QString table = QLatin1String(R::kTable);
    // A table that has no columns is not there, and preparing a SELECT on it would fail; it has
    // nothing to report.
    if (tableColumns(db, table).isEmpty())
        return {};
    Statement st(db, QStringLiteral("SELECT * FROM ") + quoteIdentifier(table));
    const QList<int> positions = columnPositions(st.raw(), R::columns());
    int off = -1;
    // No pool is passed, since the records are thrown away and only off matters. The positions
    // list must stay alive beside the row, which holds a bare pointer into it.
    const SqlRow row{st.raw(), positions.constData(), nullptr, &off};
    // The real row reader does the judging, so this check cannot drift from what loading takes as
    // off. The loop ends at the first such row; in a table without one, every row is read.
    while (off < 0 && st.step())
        R::fromRow(row);
    // The result has the form table.column. A JSON text of the wrong shape is not reported, as it
    // leaves firstOff alone.
    return off < 0 ? QString() : table + QLatin1Char('.') + R::columns().at(off);
}

QString invalidSettingValue(sqlite3 *db)
{
    // Settings have no record type with a column list, so SQLite's typeof does the test and at
    // most one row comes back.
    const QStringList columns = tableColumns(db, QStringLiteral("settings"));
    if (!columns.contains(QLatin1String("key")))
        return {};
    const bool hasValue = columns.contains(QLatin1String("value"));
    Statement st(
        db, hasValue
                ? QStringLiteral("SELECT typeof(key), typeof(value) FROM settings "
                                 "WHERE typeof(key) <> 'text' OR typeof(value) <> 'text' LIMIT 1")
                : QStringLiteral("SELECT typeof(key) FROM settings WHERE typeof(key) <> 'text' LIMIT 1"));
    if (!st.step())
        return {};
    // The row was selected because at least one of the two is no text, so when the key is one, the
    // value must be at fault. Without a value column the key is the only candidate.
    return st.text(0) != QLatin1String("text") ? QStringLiteral("settings.key")
                                               : QStringLiteral("settings.value");
}

} // namespace

QString invalidTombstoneValue(sqlite3 *db)
{
    const QStringList columns = tableColumns(db, QStringLiteral("tombstones"));
    // The columns to look at, each with the storage class that typeof must give. A null has the
    // type 'null' and therefore fails either test.
    const char *const kinds[][2] = {{"id", "text"}, {"entity", "text"}, {"deletedAt", "integer"}};
    QStringList tests;
    QStringList present;
    for (const auto &[column, kind] : kinds) {
        // A column the table lacks is left out of the query, which would otherwise not prepare.
        // With none of the three present there is nothing to ask.
        if (columns.contains(QLatin1String(column))) {
            tests << QStringLiteral("typeof(%1) <> '%2'").arg(QLatin1String(column), QLatin1String(kind));
            present << QLatin1String(column);
        }
    }
    if (tests.isEmpty())
        return {};
    QStringList types;
    // The types are selected in the order of present, so result column i belongs to present[i] in
    // the loop below.
    for (const QString &column : std::as_const(present))
        types << QStringLiteral("typeof(%1)").arg(column);
    Statement st(db, QStringLiteral("SELECT ") + types.join(QStringLiteral(", ")) +
                         QStringLiteral(" FROM tombstones WHERE ") + tests.join(QStringLiteral(" OR ")) +
                         QStringLiteral(" LIMIT 1"));
    if (!st.step())
        return {};
    // The row fails at least one test, but not which one; the selected types tell. If several are
    // wrong, the first in the order of kinds is named.
    for (qsizetype i = 0; i < present.size(); ++i) {
        const bool integer = present[i] == QLatin1String("deletedAt");
        if (st.text(int(i)) != (integer ? QLatin1String("integer") : QLatin1String("text")))
            return QStringLiteral("tombstones.") + present[i];
    }
    return {};
}

QString firstInvalidValue(sqlite3 *db)
{
    QString off;
    // Once something is found, the remaining checks return without touching their tables, so the
    // order of the calls decides which finding is reported.
    const auto check = [&](auto find) {
        if (off.isEmpty())
            off = find(db);
    };
    check(invalidValueIn<Building>);
    check(invalidValueIn<Unit>);
    check(invalidValueIn<Invoice>);
    check(invalidValueIn<InvoiceItem>);
    check(invalidValueIn<ItemShare>);
    check(invalidValueIn<UnitPayment>);
    check(invalidValueIn<Attachment>);
    check(invalidValueIn<LedgerEntry>);
    check(invalidValueIn<BankCard>);
    check(invalidValueIn<BillIdEntry>);
    check(invalidValueIn<ServiceContact>);
    check(invalidValueIn<CustomCategory>);
    check(invalidValueIn<UnitHistoryEntry>);
    check(invalidValueIn<FundEntry>);
    check(invalidValueIn<InvoiceTemplate>);
    check(invalidSettingValue);
    check(invalidTombstoneValue);
    return off;
}

// Defines the common members of a record type from its column list. columns() returns a static
// list built at the first call, so references to it, such as the one MapSource keeps, stay valid,
// and indexes into it mean the same everywhere.
#define RAVELTO_RECORD_IO(Type)                                                                              \
    const QStringList &Type::columns()                                                                       \
    {                                                                                                        \
        static const QStringList c = columnNames<Type>();                                                    \
        return c;                                                                                            \
    }                                                                                                        \
    Type Type::fromMap(const QVariantMap &map)                                                               \
    {                                                                                                        \
        return readFromMap<Type>(map);                                                                       \
    }                                                                                                        \
    Type Type::fromRow(const SqlRow &row)                                                                    \
    {                                                                                                        \
        return readFromRow<Type>(row);                                                                       \
    }                                                                                                        \
    QVariantMap Type::toMap() const                                                                          \
    {                                                                                                        \
        return zipMap(columns(), values());                                                                  \
    }                                                                                                        \
    QVariantList Type::values() const                                                                        \
    {                                                                                                        \
        return columnValues(*this);                                                                          \
    }

// Each type needs its own kColumns list above. The general one is empty, so a type without a list
// would still compile but read and write no columns.
RAVELTO_RECORD_IO(Building)
RAVELTO_RECORD_IO(Unit)
RAVELTO_RECORD_IO(UnitHistoryEntry)
RAVELTO_RECORD_IO(Invoice)
RAVELTO_RECORD_IO(InvoiceItem)
RAVELTO_RECORD_IO(ItemShare)
RAVELTO_RECORD_IO(UnitPayment)
RAVELTO_RECORD_IO(Attachment)
RAVELTO_RECORD_IO(LedgerEntry)
RAVELTO_RECORD_IO(FundEntry)
RAVELTO_RECORD_IO(BillIdEntry)
RAVELTO_RECORD_IO(ServiceContact)
RAVELTO_RECORD_IO(BankCard)
RAVELTO_RECORD_IO(CustomCategory)
RAVELTO_RECORD_IO(InvoiceTemplate)

#undef RAVELTO_RECORD_IO

std::optional<InvoiceItem> InvoiceItem::tryFromMap(const QVariantMap &map)
{
    // Reads like fromMap but gives none when anything was off: a missing id or invoiceId, an
    // amount held as text, or an includedUnitIds that is not an array of texts. A missing amount
    // is no fault and takes its default.
    MapSource src(map, columns());
    Reader<MapSource> r(src);
    InvoiceItem item = readRecord<InvoiceItem>(r);
    if (r.bad)
        return std::nullopt;
    return item;
}

// ---- Operations ----

InvoiceItem copyInvoiceItem(const InvoiceItem &item, const std::optional<QString> &id,
                            const std::optional<QString> &invoiceId)
{
    // None leaves the original's id in place, whereas an empty but present text replaces it. A
    // copy that is to stand beside the original therefore needs a new id passed in.
    InvoiceItem copy = item;
    if (id)
        copy.id = *id;
    if (invoiceId)
        copy.invoiceId = *invoiceId;
    return copy;
}

const QList<CategoryInfo> &builtinCategories()
{
    // Built at the first call and unchanged afterwards, so references to the entries can be kept.
    // The icon is empty and the colour none here; custom categories bring their own.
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
    // A static inside the function exists from its first use on, whatever order other static
    // objects are built in. Reading before anything was published gives an empty list.
    static QList<CategoryInfo> list;
    return list;
}
} // namespace

const QList<CategoryInfo> &customCategories()
{
    // The reference is to the live list: the next publish replaces its contents, so pointers to
    // entries must not be kept across one. Nothing here locks the list.
    return customRegistry();
}

void publishCustomCategories(const QList<CustomCategory> &categories)
{
    // The new list is completed aside and moved in as a whole, so it replaces the earlier
    // categories instead of adding to them. An empty argument clears them.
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
    // The loop runs one step past the last character so that the end of the text closes the final
    // part like a separator does. "12, 14,,15" gives 12, 14, 15: blanks are trimmed and the empty
    // part is dropped. Repeated numbers are kept.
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
    // The owner's phone decides, not the name: a unit with an ownerName but no ownerPhone counts
    // as having no separate owner, and so does one whose isOwner is set.
    return !unit.isOwner && !unit.ownerPhone.isEmpty();
}

int invoiceOrder(const Invoice &a, const Invoice &b)
{
    // The larger key comes first: keys 9 and 4 give −1, which puts a before b. The keys are
    // compared and not subtracted, since a difference could overflow. Equal keys give 0, so only a
    // stable sort keeps such invoices in their given order.
    const qint64 ka = invoiceOrderKey(a);
    const qint64 kb = invoiceOrderKey(b);
    if (ka == kb)
        return 0;
    return ka > kb ? -1 : 1;
}

} // namespace ravelto
