// mergeBackupDocument: folds an incoming interchange document into the database.
//
// The document comes from outside (a file, another device, the cloud), so
// every value is checked against the kind of its column as the local schema
// declares it and against what the column may hold (an enumeration's names, a
// flag's 0 and 1, a JSON column's shape, texts and times within their bounds),
// and a row that does not fit is skipped rather than written. An invoice's
// items and shares are written only with their own invoice, and a deleted
// attachment takes only the file named after its own id.
// Everything happens in one transaction: a failure, or the process dying half
// way, leaves the database exactly as it was.

#include "core/database.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/records.h"
#include "core/store.h"
#include "core/text_limits.h"
#include "core/texts.h"
#include "exchange/interchange.h"
#include "exchange/json_reader.h"
#include "exchange/merge_job.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <sqlite3.h>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ravelto::exchange {

namespace {

std::function<void(qint64)> &rowHook()
{
    static std::function<void(qint64)> hook;
    return hook;
}

inline QByteArray rawBytes(std::string_view v)
{
    return QByteArray::fromRawData(v.data(), qsizetype(v.size()));
}

inline QString toQString(std::string_view v)
{
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

// The last non-empty component of a path, "/" and "\" both taken as separators.
QString baseName(const QString &path)
{
    qsizetype end = path.size();
    while (end > 0 && (path[end - 1] == QLatin1Char('/') || path[end - 1] == QLatin1Char('\\')))
        --end;
    qsizetype start = end;
    while (start > 0 && path[start - 1] != QLatin1Char('/') && path[start - 1] != QLatin1Char('\\'))
        --start;
    const QString name = path.mid(start, end - start);
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

// ---- what a column may hold ----

// Dates and stamps before 1900 or after the year 3000 (UTC) are refused: no
// form writes them, and a stamp far ahead would win every later merge.
constexpr qint64 kEarliestTime = -2208988800000; // 1900-01-01
constexpr qint64 kEndOfTimes = 32535216000000;   // 3001-01-01, itself refused

inline bool isTimeInBounds(qint64 t)
{
    return t >= kEarliestTime && t < kEndOfTimes;
}

enum class Domain : quint8 {
    any,           // what the column's type allows (a text within kMaxTextBytes)
    names,         // one of the names of an enumeration
    flag,          // 0 or 1
    time,          // milliseconds since the epoch within the bounds above
    colour,        // an ARGB value
    idList,        // JSON text: an array of texts
    subsets,       // JSON text: an object of arrays of texts or numbers
    weights,       // JSON text: an object of numbers
    history,       // JSON text: an array of objects with the numbers "a" and "t" (a time)
    templateItems, // JSON text: an array of invoice item rows
};

// The enumerations, by the names their records store.
constexpr std::string_view kStatusNames[] = {"open", "settled"};
constexpr std::string_view kSplitNames[] = {"perUnit", "perResidents", "perArea", "custom"};
constexpr std::string_view kResponsibleNames[] = {"resident", "owner"};
constexpr std::string_view kLedgerTypeNames[] = {"debit", "credit"};
constexpr std::string_view kFundTypeNames[] = {"deposit", "withdraw"};

struct DomainRule {
    std::string_view table;
    std::string_view column;
    Domain domain;
    std::span<const std::string_view> names = {};
};

constexpr DomainRule kDomainRules[] = {
    {"units", "isOwner", Domain::flag},
    {"units", "isManager", Domain::flag},
    {"unit_history", "isOwner", Domain::flag},
    {"invoices", "status", Domain::names, kStatusNames},
    {"invoices", "active", Domain::flag},
    {"invoice_items", "splitMethod", Domain::names, kSplitNames},
    {"invoice_items", "responsible", Domain::names, kResponsibleNames},
    {"invoice_items", "includedUnitIds", Domain::idList},
    {"invoice_items", "unitSubsets", Domain::subsets},
    {"invoice_items", "customWeights", Domain::weights},
    {"unit_payments", "paid", Domain::flag},
    {"unit_payments", "creditSettled", Domain::flag},
    {"unit_payments", "history", Domain::history},
    {"ledger", "type", Domain::names, kLedgerTypeNames},
    {"ledger", "settled", Domain::flag},
    {"fund_entries", "type", Domain::names, kFundTypeNames},
    {"bank_cards", "isDefault", Domain::flag},
    {"categories", "color", Domain::colour},
    {"invoice_templates", "items", Domain::templateItems},
};

// Columns that hold a time in every table.
constexpr std::string_view kTimeColumns[] = {"createdAt", "updatedAt", "date",     "paidAt",
                                             "fromDate",  "toDate",    "deletedAt"};

const DomainRule *domainRule(std::string_view table, std::string_view column)
{
    for (const DomainRule &rule : kDomainRules) {
        if (rule.table == table && rule.column == column)
            return &rule;
    }
    return nullptr;
}

// A number as an integer column takes it: an integer within 64 bits, exactly
// as written. A fraction, or a number beyond the range that the application
// itself writes (a signed 64-bit integer), is none: 99.99 is no amount, and the
// nearest double of a number just below the range is the range's minimum.
std::optional<qint64> columnIntegerOf(const json::Value &v)
{
    if (v.kind != json::Kind::Number || !v.isInteger)
        return std::nullopt;
    return v.integer;
}

// A number inside a JSON column (a weight, an installment) as the record
// readers take it, its fraction dropped; none when it is no number or lies
// beyond 64 bits (a double at the minimum stood for a number below it).
std::optional<qint64> integerOf(const json::Value &v)
{
    if (v.kind != json::Kind::Number)
        return std::nullopt;
    if (v.isInteger)
        return v.integer;
    const double t = std::trunc(v.real);
    if (!std::isfinite(t) || t <= -9.2233720368547758e18 || t >= 9.2233720368547758e18)
        return std::nullopt;
    return qint64(t);
}

// Whether `walk`, given the position of the text's one value and the end,
// takes the whole JSON text held in a column. An empty text stands for the
// empty list or map, as the record readers take it. The walks below look at a
// fixed depth and refuse a container wherever their shape has none, so no
// nesting reaches further than the shape.
template <class Walk> bool isWholeJson(std::string_view text, Walk walk)
{
    if (text.empty())
        return true;
    const char *e = text.data() + text.size();
    const char *p = json::skipWhiteSpace(text.data(), e);
    if (p == e)
        return false;
    p = walk(p, e);
    return p && json::skipWhiteSpace(p, e) == e;
}

// The scalar value at p: its position after it, or nullptr when it is not JSON there.
const char *scalarAt(const char *p, const char *e, json::Value &value, std::string &scratch)
{
    if (*p == '[' || *p == '{')
        return nullptr;
    const char *end = json::skipValue(p, e);
    if (!end)
        return nullptr;
    scratch.clear();
    value = json::readValue(json::Span{p, end}, scratch);
    return end;
}

bool isIdList(std::string_view text)
{
    return isWholeJson(text, [](const char *p, const char *e) {
        return json::walkArray(p, e, [e](const char *element) -> const char * {
            return *element == '"' ? json::skipValue(element, e) : nullptr;
        });
    });
}

bool isSubsets(std::string_view text)
{
    return isWholeJson(text, [](const char *p, const char *e) {
        return json::walkObject(p, e, [e](std::string_view, const char *value) -> const char * {
            if (*value != '[')
                return nullptr;
            return json::walkArray(value, e, [e](const char *number) -> const char * {
                const bool scalar = *number == '"' || *number == '-' || (*number >= '0' && *number <= '9');
                return scalar ? json::skipValue(number, e) : nullptr;
            });
        });
    });
}

bool isWeights(std::string_view text)
{
    std::string scratch;
    return isWholeJson(text, [&](const char *p, const char *e) {
        return json::walkObject(p, e, [&](std::string_view, const char *value) -> const char * {
            json::Value v;
            const char *end = scalarAt(value, e, v, scratch);
            return end && integerOf(v) ? end : nullptr;
        });
    });
}

// The compact form this application writes, [{"a":1,"t":2},…], read straight:
// whether its times lie within the bounds, or none when the text has another
// form (which the general walk below then reads).
std::optional<bool> compactHistory(std::string_view text)
{
    const char *p = text.data();
    const char *e = p + text.size();
    const auto literal = [&](std::string_view word) {
        if (size_t(e - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
            return false;
        p += word.size();
        return true;
    };
    // A JSON integer of at most 18 digits.
    const auto integer = [&](qint64 &value) {
        const bool negative = p < e && *p == '-';
        if (negative)
            ++p;
        const char *digits = p;
        qint64 v = 0;
        while (p < e && *p >= '0' && *p <= '9' && p - digits < 18)
            v = v * 10 + (*p++ - '0');
        if (p == digits || (p < e && *p >= '0' && *p <= '9') || (*digits == '0' && p - digits > 1))
            return false;
        value = negative ? -v : v;
        return true;
    };
    if (!literal("["))
        return std::nullopt;
    if (literal("]"))
        return p == e ? std::optional<bool>(true) : std::nullopt;
    bool inBounds = true;
    for (;;) {
        qint64 amount = 0;
        qint64 time = 0;
        if (!literal(R"({"a":)") || !integer(amount) || !literal(R"(,"t":)") || !integer(time) ||
            !literal("}"))
            return std::nullopt;
        inBounds = inBounds && isTimeInBounds(time);
        if (literal(","))
            continue;
        if (literal("]") && p == e)
            return inBounds;
        return std::nullopt;
    }
}

bool isHistory(std::string_view text)
{
    if (const std::optional<bool> compact = compactHistory(text))
        return *compact;
    std::string scratch;
    return isWholeJson(text, [&](const char *p, const char *e) {
        return json::walkArray(p, e, [&](const char *element) -> const char * {
            if (*element != '{')
                return nullptr;
            bool amount = false;
            bool time = false;
            const char *end =
                json::walkObject(element, e, [&](std::string_view key, const char *value) -> const char * {
                    json::Value v;
                    const char *end = scalarAt(value, e, v, scratch);
                    if (!end)
                        return nullptr;
                    const std::optional<qint64> n = integerOf(v);
                    if (key == "a") {
                        if (!n)
                            return nullptr;
                        amount = true;
                    } else if (key == "t") {
                        if (!n || !isTimeInBounds(*n))
                            return nullptr;
                        time = true;
                    }
                    return end;
                });
            return end && amount && time ? end : nullptr;
        });
    });
}

enum class ColumnType : quint8 { Text, Integer, Real, Any };

struct Column {
    QByteArray name;
    ColumnType type = ColumnType::Any;
    bool notNull = false;
    bool hasDefault = false;
    bool primaryKey = false;
    Domain domain = Domain::any;
    std::span<const std::string_view> names;
};

// One incoming value, checked against its column.
struct Cell {
    enum State : quint8 { Absent, Null, Integer, Real, Text };
    State state = Absent;
    qint64 integer = 0;
    double real = 0.0;
    std::string_view text;
};

// A local table as the database describes it, with the insert statements of
// one merge (one per set of columns present and conflict rule).
class Table {
public:
    static constexpr int kMaxColumns = 64;

    Table(AppDatabase &db, const char *name) : m_db(db), m_name(name)
    {
        // Column names and kinds come from the database's own answer.
        Statement st = db.prepare(QStringLiteral("PRAGMA table_info(") +
                                  quoteIdentifier(QLatin1String(name)) + QLatin1Char(')'));
        while (st.step() && m_columns.size() < size_t(kMaxColumns)) {
            Column c;
            c.name = st.text(1).toUtf8();
            const QByteArray type = st.text(2).toUpper().toUtf8();
            if (type.contains("INT"))
                c.type = ColumnType::Integer;
            else if (type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT"))
                c.type = ColumnType::Text;
            else if (type.contains("REAL") || type.contains("FLOA") || type.contains("DOUB"))
                c.type = ColumnType::Real;
            c.notNull = st.int64(3) != 0;
            c.hasDefault = !st.isNull(4);
            c.primaryKey = st.int64(5) != 0;
            const std::string_view column(c.name.constData(), size_t(c.name.size()));
            if (const DomainRule *rule = domainRule(name, column)) {
                c.domain = rule->domain;
                c.names = rule->names;
            } else if (c.type == ColumnType::Integer) {
                for (std::string_view time : kTimeColumns) {
                    if (column == time)
                        c.domain = Domain::time;
                }
            }
            m_columns.push_back(c);
        }
        m_id = indexOf("id");
        m_updatedAt = indexOf("updatedAt");
        m_invoiceId = indexOf("invoiceId");
        m_path = indexOf("path");
        m_cells.resize(m_columns.size());
    }

    const char *name() const { return m_name; }
    int indexOf(std::string_view column) const
    {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i].name == rawBytes(column))
                return int(i);
        }
        return -1;
    }
    int idColumn() const { return m_id; }
    int updatedAtColumn() const { return m_updatedAt; }
    int invoiceIdColumn() const { return m_invoiceId; }
    int pathColumn() const { return m_path; }
    bool exists() const { return !m_columns.empty() && m_id >= 0; }

    // The table whose row check the items of a template go through.
    void checkTemplateItemsWith(Table *items) { m_items = items; }

    // Fills the cells from one incoming row. False when the row does not fit
    // the table: a value of another kind than its column's or outside what the
    // column may hold, no id, or a required column (NOT NULL without a default)
    // missing. Keys that are no column of the table are dropped.
    bool check(const json::RowReader &row)
    {
        for (Cell &c : m_cells)
            c = Cell();
        m_nullForDefault = false;
        int hint = -1;
        for (const json::RowReader::Member &m : row) {
            int i = -1;
            if (hint + 1 < int(m_columns.size()) && m_columns[size_t(hint + 1)].name == rawBytes(m.key))
                i = hint + 1;
            else
                i = indexOf(m.key);
            if (i < 0)
                continue;
            hint = i;
            if (!fill(m_columns[size_t(i)], m.value, m_cells[size_t(i)]))
                return false;
        }
        if (m_id < 0 || m_cells[size_t(m_id)].state != Cell::Text || m_cells[size_t(m_id)].text.empty())
            return false;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const Column &c = m_columns[i];
            if (c.notNull && !c.hasDefault && !c.primaryKey && m_cells[i].state == Cell::Absent)
                return false;
        }
        return true;
    }

    // Whether the last checked row held a null where its column takes none, so
    // that the column's default stands in: fine for a new row, but such a row
    // must not replace a local one and wipe the value it holds.
    bool hasNullForDefault() const { return m_nullForDefault; }

    Cell &cell(int column) { return m_cells[size_t(column)]; }
    std::string_view id() const { return m_cells[size_t(m_id)].text; }
    std::string_view text(int column) const
    {
        return column >= 0 && m_cells[size_t(column)].state == Cell::Text ? m_cells[size_t(column)].text
                                                                          : std::string_view();
    }
    // The incoming updatedAt; 0 when missing or null.
    qint64 updatedAt() const
    {
        return m_updatedAt >= 0 && m_cells[size_t(m_updatedAt)].state == Cell::Integer
                   ? m_cells[size_t(m_updatedAt)].integer
                   : 0;
    }

    // Writes the checked cells; the number of rows the database changed.
    qint64 write(bool replace)
    {
        quint64 mask = 0;
        for (size_t i = 0; i < m_cells.size(); ++i) {
            if (m_cells[i].state != Cell::Absent)
                mask |= quint64(1) << i;
        }
        auto &cache = replace ? m_replace : m_ignore;
        auto it = cache.find(mask);
        if (it == cache.end())
            it = cache.emplace(mask, m_db.prepare(insertSql(mask, replace))).first;
        sqlite3_stmt *st = it->second.raw();
        int k = 0;
        for (size_t i = 0; i < m_cells.size(); ++i) {
            const Cell &c = m_cells[i];
            switch (c.state) {
            case Cell::Absent:
                continue;
            case Cell::Null:
                sqlite3_bind_null(st, ++k);
                break;
            case Cell::Integer:
                sqlite3_bind_int64(st, ++k, c.integer);
                break;
            case Cell::Real:
                sqlite3_bind_double(st, ++k, c.real);
                break;
            case Cell::Text:
                sqlite3_bind_text(st, ++k, c.text.data(), int(c.text.size()), SQLITE_STATIC);
                break;
            }
        }
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            throwSqliteError(m_db.handle());
        const qint64 changed = sqlite3_changes64(m_db.handle());
        if (auto &hook = rowHook())
            hook(++rowsWritten());
        return changed;
    }

    static qint64 &rowsWritten()
    {
        thread_local qint64 n = 0;
        return n;
    }

private:
    bool fill(const Column &column, const json::Value &v, Cell &cell)
    {
        switch (v.kind) {
        case json::Kind::Null:
            if (column.primaryKey)
                return false;
            if (!column.notNull) {
                cell.state = Cell::Null;
            } else if (column.hasDefault) {
                cell.state = Cell::Absent; // the column's default
                m_nullForDefault = true;
            } else {
                return false;
            }
            return true;
        case json::Kind::String:
            if (column.type != ColumnType::Text && column.type != ColumnType::Any)
                return false;
            cell.state = Cell::Text;
            cell.text = v.text;
            return fitsText(column, v.text);
        case json::Kind::Number:
            if (column.type == ColumnType::Text)
                return false;
            if (column.type == ColumnType::Real || (column.type == ColumnType::Any && !v.isInteger)) {
                if (!std::isfinite(v.real))
                    return false;
                cell.state = Cell::Real;
                cell.real = v.real;
            } else if (const std::optional<qint64> n = columnIntegerOf(v)) {
                cell.state = Cell::Integer;
                cell.integer = *n;
            } else {
                return false;
            }
            return fitsNumber(column, v, cell);
        default:
            // true, false, arrays and objects fit no column of ours.
            return false;
        }
    }

    bool fitsText(const Column &column, std::string_view text)
    {
        switch (column.domain) {
        case Domain::any:
            return text.size() <= kMaxTextBytes;
        case Domain::names:
            for (std::string_view name : column.names) {
                if (text == name)
                    return true;
            }
            return false;
        case Domain::idList:
            return text.size() <= kMaxJsonBytes && isIdList(text);
        case Domain::subsets:
            return text.size() <= kMaxJsonBytes && isSubsets(text);
        case Domain::weights:
            return text.size() <= kMaxJsonBytes && isWeights(text);
        case Domain::history:
            return text.size() <= kMaxJsonBytes && isHistory(text);
        case Domain::templateItems:
            return text.size() <= kMaxJsonBytes && isTemplateItems(text);
        default:
            return false; // a text where a number belongs
        }
    }

    static bool fitsNumber(const Column &column, const json::Value &v, const Cell &cell)
    {
        switch (column.domain) {
        case Domain::any:
            return true;
        case Domain::flag:
            return cell.state == Cell::Integer && v.isInteger && (cell.integer == 0 || cell.integer == 1);
        case Domain::time:
            return cell.state == Cell::Integer && isTimeInBounds(cell.integer);
        case Domain::colour:
            return cell.state == Cell::Integer && cell.integer >= 0 && cell.integer <= 0xFFFFFFFFll;
        default:
            return false; // a number where a name or a JSON text belongs
        }
    }

    // A template's items: an array of rows that the invoice items table takes.
    bool isTemplateItems(std::string_view text)
    {
        if (!m_items)
            return false;
        return isWholeJson(text, [this](const char *p, const char *e) {
            return json::walkArray(p, e, [this, e](const char *element) -> const char * {
                const char *end = json::skipValue(element, e);
                if (!end || *element != '{' || !m_nested.read(json::Span{element, end}) ||
                    !m_items->check(m_nested))
                    return nullptr;
                return end;
            });
        });
    }

    QString insertSql(quint64 mask, bool replace) const
    {
        QString names;
        QString marks;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (!(mask & (quint64(1) << i)))
                continue;
            if (!names.isEmpty()) {
                names += QLatin1Char(',');
                marks += QLatin1Char(',');
            }
            names += quoteIdentifier(QString::fromUtf8(m_columns[i].name));
            marks += QLatin1Char('?');
        }
        return (replace ? QStringLiteral("INSERT OR REPLACE INTO ")
                        : QStringLiteral("INSERT OR IGNORE INTO ")) +
               quoteIdentifier(QLatin1String(m_name)) + QStringLiteral(" (") + names +
               QStringLiteral(") VALUES (") + marks + QLatin1Char(')');
    }

    AppDatabase &m_db;
    const char *m_name;
    std::vector<Column> m_columns;
    std::vector<Cell> m_cells;
    int m_id = -1;
    int m_updatedAt = -1;
    int m_invoiceId = -1;
    int m_path = -1;
    bool m_nullForDefault = false;
    Table *m_items = nullptr;
    json::RowReader m_nested; // a template's item being checked
    std::unordered_map<quint64, Statement> m_ignore;
    std::unordered_map<quint64, Statement> m_replace;
};

// The sixteen members of "data", in document order.
constexpr std::array<const char *, 16> kMembers = {
    "buildings",    "units",        "invoices",          "invoice_items", "item_shares",      "unit_payments",
    "attachments",  "ledger",       "bank_cards",        "bill_ids",      "service_contacts", "categories",
    "unit_history", "fund_entries", "invoice_templates", "tombstones"};

// Tables whose local rows a tombstone can delete, in the order they are looked at.
constexpr std::array<const char *, 12> kTombstoneTables = {
    "buildings",   "units",        "invoices",     "ledger",
    "attachments", "bank_cards",   "bill_ids",     "service_contacts",
    "categories",  "unit_history", "fund_entries", "invoice_templates"};

// Tables upserted row by row, in this order.
constexpr std::array<const char *, 13> kUpsertTables = {
    "buildings",    "units",        "invoices",         "unit_payments",    "attachments",
    "ledger",       "bank_cards",   "bill_ids",         "service_contacts", "categories",
    "unit_history", "fund_entries", "invoice_templates"};

using IdMap = QHash<QByteArray, qint64>;
using Groups = QHash<QByteArray, std::vector<json::Span>>;

// What the one pass over the text found: the members of "data", and the rows
// of invoice_items and item_shares by the id of their invoice (as spans into
// the text, read when their invoice is written).
struct Incoming {
    std::unordered_map<std::string, json::Span> members;
    Groups items;
    Groups shares;
};

class Merge {
public:
    Merge(AppStore &store, const Incoming &incoming, const MergeWatch *watch, qsizetype documentSize)
        : m_store(store), m_db(store.database()), m_members(incoming.members), m_items(incoming.items),
          m_shares(incoming.shares), m_watch(watch),
          m_bytesPerStep(std::max<qsizetype>(1, documentSize / 1000))
    {
    }

    void run()
    {
        Table::rowsWritten() = 0;
        readTombstones();
        applyIncomingTombstones();
        deleteSuperseded();
        for (const char *table : kUpsertTables)
            upsert(table);
    }

    const MergeResult &result() const { return m_result; }
    // The attachments whose rows a tombstone removed and that no incoming row
    // brought back: their own files go once the merge has committed.
    const QSet<QByteArray> &deletedAttachments() const { return m_deletedAttachments; }

private:
    json::Span member(const char *name) const
    {
        auto it = m_members.find(name);
        return it == m_members.end() ? json::Span() : it->second;
    }

    Table &table(const char *name)
    {
        auto it = m_tables.find(name);
        if (it != m_tables.end())
            return *it->second;
        Table *made = m_tables.emplace(name, std::make_unique<Table>(m_db, name)).first->second.get();
        if (qstrcmp(name, InvoiceTemplate::kTable) == 0)
            made->checkTemplateItemsWith(&table(InvoiceItem::kTable));
        return *made;
    }

    void forEachRow(const char *name, const std::function<void(json::Span)> &visit)
    {
        const json::Span span = member(name);
        if (!span.begin || json::kindOf(span) != json::Kind::Array)
            return; // missing or null: no rows
        json::forEachElement(span, [&](json::Span element) {
            visit(element);
            advance(element);
            return true;
        });
    }

    // Counts the bytes of a row gone through, for the progress, and stops the
    // merge when asked to.
    void advance(const json::Span &row)
    {
        if (!m_watch)
            return;
        m_done += row.end - row.begin;
        if (m_done < m_nextStep)
            return;
        m_nextStep = m_done + m_bytesPerStep;
        if (m_watch->stop && m_watch->stop->load(std::memory_order_relaxed))
            throw Error(QStringLiteral("ادغام متوقف شد."));
        if (m_watch->rowBytes)
            m_watch->rowBytes->store(m_done, std::memory_order_relaxed);
    }

    // The tombstone of an id: its deletedAt, or -1 when there is none.
    qint64 tombstoneOf(const QByteArray &id) const { return m_tombstones.value(id, -1); }

    void readTombstones()
    {
        Statement st = m_db.prepare(QStringLiteral("SELECT id, deletedAt FROM tombstones"));
        while (st.step()) {
            const auto *id = reinterpret_cast<const char *>(sqlite3_column_text(st.raw(), 0));
            m_tombstones.insert(QByteArray(id ? id : "", sqlite3_column_bytes(st.raw(), 0)),
                                sqlite3_column_int64(st.raw(), 1));
        }
    }

    void applyIncomingTombstones()
    {
        Statement st = m_db.prepare(
            QStringLiteral("INSERT OR REPLACE INTO tombstones (id, entity, deletedAt) VALUES (?, ?, ?)"));
        json::RowReader row;
        forEachRow("tombstones", [&](json::Span element) {
            if (!row.read(element))
                return;
            std::string_view id;
            std::string_view entity;
            qint64 deletedAt = 0;
            bool ok = true;
            for (const auto &m : row) {
                if (m.key == "id") {
                    id = m.value.kind == json::Kind::String ? m.value.text : std::string_view();
                    ok = ok && m.value.kind == json::Kind::String && id.size() <= kMaxTextBytes;
                } else if (m.key == "entity") {
                    if (m.value.kind == json::Kind::String)
                        entity = m.value.text;
                    else
                        ok = ok && m.value.kind == json::Kind::Null;
                    ok = ok && entity.size() <= kMaxTextBytes;
                } else if (m.key == "deletedAt") {
                    if (m.value.kind == json::Kind::Number) {
                        const std::optional<qint64> t = columnIntegerOf(m.value);
                        ok = ok && t && isTimeInBounds(*t);
                        deletedAt = t.value_or(0);
                    } else {
                        ok = ok && m.value.kind == json::Kind::Null;
                    }
                }
            }
            if (!ok || id.empty()) {
                ++m_result.skipped;
                return;
            }
            const QByteArray key(id.data(), qsizetype(id.size()));
            if (deletedAt <= tombstoneOf(key))
                return; // an equal or older deletion changes nothing
            sqlite3_stmt *s = st.raw();
            sqlite3_bind_text(s, 1, id.data(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 2, entity.data() ? entity.data() : "", int(entity.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 3, deletedAt);
            const int rc = sqlite3_step(s);
            sqlite3_reset(s);
            if (rc != SQLITE_DONE)
                throwSqliteError(m_db.handle());
            if (!m_localTombstones.contains(key))
                m_localTombstones.insert(key, tombstoneOf(key));
            m_tombstones.insert(key, deletedAt);
        });
    }

    IdMap readLocal(const char *name, QHash<QByteArray, QString> *paths = nullptr)
    {
        IdMap map;
        Table &t = table(name);
        if (!t.exists())
            return map;
        const bool withPath = paths && t.pathColumn() >= 0;
        Statement st =
            m_db.prepare(QStringLiteral("SELECT id, ") +
                         (t.updatedAtColumn() >= 0 ? QStringLiteral("updatedAt") : QStringLiteral("0")) +
                         (withPath ? QStringLiteral(", path") : QString()) + QStringLiteral(" FROM ") +
                         quoteIdentifier(QLatin1String(name)));
        while (st.step()) {
            const auto *id = reinterpret_cast<const char *>(sqlite3_column_text(st.raw(), 0));
            const QByteArray key(id ? id : "", sqlite3_column_bytes(st.raw(), 0));
            map.insert(key, sqlite3_column_int64(st.raw(), 1));
            if (withPath)
                paths->insert(key, st.isNull(2) ? QString() : st.text(2));
        }
        return map;
    }

    qint64 deleteWhere(const char *name, const char *column, const QByteArray &value)
    {
        // One statement per table and column for the whole merge (an invoice's
        // children are deleted for every incoming invoice).
        std::string key = std::string(name) + '.' + column;
        auto it = m_deletes.find(key);
        if (it == m_deletes.end()) {
            it = m_deletes
                     .emplace(std::move(key),
                              m_db.prepare(QStringLiteral("DELETE FROM ") +
                                           quoteIdentifier(QLatin1String(name)) + QStringLiteral(" WHERE ") +
                                           QLatin1String(column) + QStringLiteral(" = ?")))
                     .first;
        }
        sqlite3_stmt *st = it->second.raw();
        sqlite3_bind_text(st, 1, value.constData(), int(value.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            throwSqliteError(m_db.handle());
        return sqlite3_changes64(m_db.handle());
    }

    // Local rows that a tombstone at least as new as their updatedAt supersedes.
    void deleteSuperseded()
    {
        for (const char *name : kTombstoneTables) {
            const bool isAttachments = qstrcmp(name, Attachment::kTable) == 0;
            // Attachments come after invoices: the rows of deleted invoices are gone already.
            QHash<QByteArray, QString> &paths = m_attachmentPaths;
            IdMap local = readLocal(name, isAttachments ? &paths : nullptr);
            QList<QByteArray> gone;
            for (auto it = local.cbegin(); it != local.cend(); ++it) {
                if (tombstoneOf(it.key()) >= it.value())
                    gone.append(it.key());
            }
            for (const QByteArray &id : gone) {
                if (qstrcmp(name, Invoice::kTable) == 0) {
                    // The rows that live only with their invoice; their photo files stay.
                    deleteWhere(InvoiceItem::kTable, "invoiceId", id);
                    deleteWhere(ItemShare::kTable, "invoiceId", id);
                    deleteWhere(UnitPayment::kTable, "invoiceId", id);
                    deleteWhere(Attachment::kTable, "invoiceId", id);
                }
                const qint64 n = deleteWhere(name, "id", id);
                m_result.deleted += n;
                if (isAttachments && n > 0) {
                    // Only the file named after the row's own id is the row's:
                    // its stored path may name another row's photo.
                    m_deletedAttachments.insert(id);
                    paths.remove(id);
                }
                local.remove(id);
            }
            m_local[name] = std::move(local);
        }
    }

    // The invoice id of a local item or share; empty when there is no such row.
    QByteArray invoiceOf(const char *name, std::string_view id)
    {
        auto it = m_owners.find(name);
        if (it == m_owners.end()) {
            it = m_owners
                     .emplace(name, m_db.prepare(QStringLiteral("SELECT invoiceId FROM ") +
                                                 quoteIdentifier(QLatin1String(name)) +
                                                 QStringLiteral(" WHERE id = ?")))
                     .first;
        }
        sqlite3_stmt *st = it->second.raw();
        sqlite3_bind_text(st, 1, id.data(), int(id.size()), SQLITE_STATIC);
        QByteArray owner;
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            owner = QByteArray(text ? text : "", sqlite3_column_bytes(st, 0));
        }
        sqlite3_reset(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throwSqliteError(m_db.handle());
        return owner;
    }

    // An invoice's local items and shares replaced by the incoming ones. An
    // incoming item or share whose id another invoice's row holds is skipped:
    // it would take that row away from its own invoice.
    void replaceChildren(const QByteArray &invoiceId)
    {
        deleteWhere(InvoiceItem::kTable, "invoiceId", invoiceId);
        deleteWhere(ItemShare::kTable, "invoiceId", invoiceId);
        json::RowReader row;
        const auto write = [&](const char *name, const Groups &groups) {
            auto it = groups.constFind(invoiceId);
            if (it == groups.cend())
                return;
            Table &t = table(name);
            for (const json::Span &element : it.value()) {
                advance(element);
                if (!row.read(element) || !t.check(row) ||
                    rawBytes(t.text(t.invoiceIdColumn())) != invoiceId) {
                    ++m_result.skipped;
                    continue;
                }
                if (t.write(false) > 0)
                    continue;
                // The invoice's own rows are gone: an id still taken belongs to
                // another invoice, or came earlier in this invoice's own list,
                // where the later copy wins.
                if (invoiceOf(name, t.id()) == invoiceId)
                    t.write(true);
                else
                    ++m_result.skipped;
            }
        };
        write(InvoiceItem::kTable, m_items);
        write(ItemShare::kTable, m_shares);
    }

    // Where an incoming attachment's photo is here: a file in the attachments
    // folder found from the local row's path, else from the incoming path's
    // file name; else the incoming path as it came.
    QString attachmentPath(const QString &id, const QString *localPath, const QString &incoming)
    {
        Attachment a;
        a.id = id;
        if (localPath) {
            a.path = *localPath;
            if (auto found = m_store.findAttachmentFile(a))
                return *found;
        }
        const QString name = baseName(incoming);
        a.path = name.isEmpty() ? QString() : QDir(attachmentsFolder()).filePath(name);
        if (auto found = m_store.findAttachmentFile(a))
            return *found;
        return incoming;
    }

    QString attachmentsFolder()
    {
        if (m_folder.isEmpty()) {
            if (m_store.attachmentsPath())
                m_folder = *m_store.attachmentsPath();
            else
                m_folder = QDir(m_db.dataFolder()).filePath(QStringLiteral("attachments"));
        }
        return m_folder;
    }

    void upsert(const char *name)
    {
        Table &t = table(name);
        if (!t.exists())
            return;
        const bool isPayments = qstrcmp(name, UnitPayment::kTable) == 0;
        const bool isInvoices = qstrcmp(name, Invoice::kTable) == 0;
        const bool isAttachments = qstrcmp(name, Attachment::kTable) == 0;
        auto localIt = m_local.find(name);
        if (localIt == m_local.end()) // a table that no tombstone reaches
            localIt = m_local.emplace(name, readLocal(name)).first;
        IdMap &local = localIt->second;
        const IdMap *invoices = nullptr;
        if (isPayments) {
            auto it = m_local.find(Invoice::kTable);
            invoices = it != m_local.end() ? &it->second : nullptr;
        }

        json::RowReader row;
        QByteArray pathBytes; // keeps a fixed-up path alive until the row is written
        forEachRow(name, [&](json::Span element) {
            if (!row.read(element))
                return; // not an object
            if (!t.check(row)) {
                ++m_result.skipped;
                return;
            }
            const QByteArray id = rawBytes(t.id());
            const qint64 incoming = t.updatedAt();
            if (isAttachments && !hasOwnIdShape(toQString(t.id()))) {
                ++m_result.skipped; // an id that could name a path elsewhere
                return;
            }
            if (isPayments) {
                const std::string_view invoiceId = t.text(t.invoiceIdColumn());
                if (!invoices || !invoices->contains(rawBytes(invoiceId))) {
                    ++m_result.unchanged; // its invoice is not here
                    return;
                }
            } else if (tombstoneOf(id) >= incoming) {
                ++m_result.unchanged; // deleted at least as late
                if (m_localTombstones.value(id, tombstoneOf(id)) >= incoming)
                    ++m_result.deletedHere;
                return;
            }
            auto found = local.constFind(id);
            const bool exists = found != local.cend();
            if (exists && found.value() >= incoming) {
                ++m_result.unchanged;
                if (found.value() > incoming)
                    ++m_result.older;
                return;
            }
            if (exists && t.hasNullForDefault()) {
                ++m_result.skipped; // it would wipe a value the local row holds
                return;
            }
            if (isAttachments && t.pathColumn() >= 0) {
                auto p = m_attachmentPaths.constFind(id);
                const QString path =
                    attachmentPath(toQString(t.id()), p != m_attachmentPaths.cend() ? &p.value() : nullptr,
                                   toQString(t.text(t.pathColumn())));
                pathBytes = path.toUtf8();
                Cell &c = t.cell(t.pathColumn());
                c.state = Cell::Text;
                c.text = std::string_view(pathBytes.constData(), size_t(pathBytes.size()));
            }
            const QByteArray key(id.constData(), id.size()); // owned: the row's bytes move on
            if (!exists) {
                if (t.write(false) == 0) {
                    ++m_result.unchanged;
                    return;
                }
                ++m_result.added;
            } else {
                m_result.updated += t.write(true);
            }
            local.insert(key, incoming);
            if (isAttachments) {
                m_attachmentPaths.insert(key, QString::fromUtf8(pathBytes));
                m_deletedAttachments.remove(key); // back again: its file is its own still
            }
            if (isInvoices)
                replaceChildren(key);
        });
    }

    AppStore &m_store;
    AppDatabase &m_db;
    const std::unordered_map<std::string, json::Span> &m_members;
    std::unordered_map<std::string, std::unique_ptr<Table>> m_tables;
    std::unordered_map<std::string, Statement> m_deletes; // by "table.column"
    std::unordered_map<std::string, Statement> m_owners;  // the invoice of an item or share, by table
    IdMap m_tombstones;
    // The local deletedAt (-1: none) of the ids whose tombstone the document replaced.
    IdMap m_localTombstones;
    std::unordered_map<std::string, IdMap> m_local;
    QHash<QByteArray, QString> m_attachmentPaths; // local attachment id -> its stored path
    const Groups &m_items;
    const Groups &m_shares;
    QSet<QByteArray> m_deletedAttachments;
    QString m_folder;
    MergeResult m_result;
    const MergeWatch *m_watch = nullptr;
    qsizetype m_bytesPerStep = 1;
    qsizetype m_done = 0;
    qsizetype m_nextStep = 0;
};

// A member of "data" that holds no list of rows.
QString memberNotListText(const char *member)
{
    return QStringLiteral(
               "بخش «%1» سند فهرستی از ردیف‌ها نیست — هیچ داده‌ای تغییر نکرد.")
        .arg(ltrIsolate(QString::fromLatin1(member)));
}

// One pass over the text: checks that it is JSON and a document of ours
// (else FormatError), finds the members of "data" and groups the invoice
// children by their invoice.
Incoming readIncoming(QByteArrayView utf8)
{
    const char *begin = utf8.data();
    const char *e = begin + utf8.size();
    Incoming in;
    json::Span app;
    bool haveData = false;
    bool dataIsObject = false;
    std::string scratch;
    const auto children = [&](Groups &into, const char *p) {
        return json::walkArray(p, e, [&](const char *element) {
            const char *end = json::skipValue(element, e);
            if (end && *element == '{') {
                const json::Span row{element, end};
                if (const auto invoiceId = json::findStringMember(row, "invoiceId", scratch))
                    into[QByteArray(invoiceId->data(), qsizetype(invoiceId->size()))].push_back(row);
            }
            return end;
        });
    };
    const char *p = json::skipWhiteSpace(begin, e);
    p = json::walkObject(p, e, [&](std::string_view key, const char *value) -> const char * {
        if (key == "app") {
            const char *end = json::skipValue(value, e);
            app = json::Span{value, end};
            return end;
        }
        if (key != "data")
            return json::skipValue(value, e);
        // A repeated "data" member: the last one counts.
        haveData = true;
        in = Incoming();
        dataIsObject = *value == '{';
        if (!dataIsObject)
            return json::skipValue(value, e);
        return json::walkObject(value, e, [&](std::string_view name, const char *v) -> const char * {
            const char *known = nullptr;
            for (const char *member : kMembers) {
                if (name == member)
                    known = member;
            }
            Groups *groups = nullptr;
            if (known && qstrcmp(known, InvoiceItem::kTable) == 0)
                groups = &in.items;
            else if (known && qstrcmp(known, ItemShare::kTable) == 0)
                groups = &in.shares;
            if (groups)
                groups->clear(); // a repeated member: the last one counts
            const char *end = groups && *v == '[' ? children(*groups, v) : json::skipValue(v, e);
            if (end && known)
                in.members[known] = json::Span{v, end};
            return end;
        });
    });
    if (!p || json::skipWhiteSpace(p, e) != e || !haveData || !dataIsObject || !app.begin)
        throw FormatError();
    const json::Value appValue = json::readValue(app, scratch);
    if (appValue.kind != json::Kind::String || appValue.text != kDocumentApp)
        throw FormatError();
    // A document of ours with a table that holds no list of rows: broken, not
    // someone else's file. Refused as a whole, before anything is written.
    for (const char *name : kMembers) {
        auto it = in.members.find(name);
        if (it == in.members.end())
            continue;
        const json::Kind k = json::kindOf(it->second);
        if (k != json::Kind::Array && k != json::Kind::Null)
            throw Error(memberNotListText(name));
    }
    return in;
}

} // namespace

FormatError::FormatError() : Error(formatErrorText()) {}

QString formatErrorText()
{
    return QStringLiteral("فایل انتخاب‌شده یک پشتیبان معتبر نیست.");
}

void setMergeRowHookForTesting(std::function<void(qint64)> hook)
{
    rowHook() = std::move(hook);
}

MergeResult mergeIntoDatabase(AppStore &store, QByteArrayView utf8, const MergeWatch *watch)
{
    const Incoming incoming = readIncoming(utf8);

    AppDatabase &db = store.database();
    // While the incoming document is held in memory, the database is read
    // through SQLite's page cache rather than a mapping of the whole file: the
    // reload after the merge would otherwise put every page of the file into the
    // process's resident set next to the document.
    struct MappingOff {
        AppDatabase &db;
        qint64 size = 0;
        explicit MappingOff(AppDatabase &d) : db(d)
        {
            const auto rows = db.select(QStringLiteral("PRAGMA mmap_size"));
            size = rows.isEmpty() ? 0 : rows[0].value(QStringLiteral("mmap_size")).toLongLong();
            if (size > 0)
                db.exec(QStringLiteral("PRAGMA mmap_size = 0"));
        }
        ~MappingOff()
        {
            if (size > 0) {
                try {
                    db.exec(QStringLiteral("PRAGMA mmap_size = ") + QString::number(size));
                } catch (...) {
                }
            }
        }
    } mappingOff(db);
    Merge merge(store, incoming, watch, utf8.size());
    try {
        Transaction tx(db);
        merge.run();
        tx.commit();
    } catch (const std::exception &e) {
        if (isDiskFull(e))
            throw; // its sentence says already that nothing was lost
        throw Error(errorText(e) + QStringLiteral(" — هیچ داده‌ای تغییر نکرد."));
    }
    // Photo files of deleted attachment rows go only now that the rows are gone
    // for good, and only each row's own file inside the attachments folder.
    for (const QByteArray &id : merge.deletedAttachments()) {
        Attachment a;
        a.id = QString::fromUtf8(id);
        if (const std::optional<QString> file = store.ownAttachmentFile(a))
            QFile::remove(*file);
    }
    return merge.result();
}

MergeResult mergeBackupDocument(AppStore &store, QByteArrayView utf8)
{
    store.writeNothing();
    if (store.workerMergeRunning())
        throw Error(texts::kMergeRunning);
    const MergeResult result = mergeIntoDatabase(store, utf8, nullptr);
    store.loadAll();
    return result;
}

MergeResult mergeBackupDocument(AppStore &store, const QString &text)
{
    return mergeBackupDocument(store, QByteArrayView(text.toUtf8()));
}

} // namespace ravelto::exchange
