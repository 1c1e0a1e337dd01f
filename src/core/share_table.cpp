/*
 * Keeps item shares as compact rows: ids in the usual UUID form are stored as two integers, and
 * other texts as numbers handed out by an IdPool. Loader fills a Snapshot from SQLite rows,
 * restore() takes it over, and full ItemShare records are made from rows only when asked for.
 * Three things are derived from the rows: the runs and counts, the id index and the made records.
 * A change to the rows must update them, mark them stale or drop them. Tables and snapshots can
 * share one pool, which works because a number keeps its text for the pool's whole life.
 */
#include "core/share_table.h"

#include "core/sqlite_statement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlite3.h>
#include <unordered_set>

namespace ravelto {

namespace {

constexpr quint32 kFnvBasis = 2166136261u;
constexpr quint32 kFnvPrime = 16777619u;

// Going through unsigned char keeps a byte of 0x80 or more from turning into a huge value when
// plain char is signed.
inline unsigned codeOf(char c)
{
    return static_cast<unsigned char>(c);
}
inline unsigned codeOf(QChar c)
{
    return c.unicode();
}

// The value of a lower-case hex digit, 255 for anything else.
struct HexDigits {
    quint8 value[256];
    constexpr HexDigits() : value()
    {
        // 255 has its upper four bits set, which no digit value from 0 to 15 has; addDigits tests
        // exactly those bits.
        for (int c = 0; c < 256; ++c)
            value[c] = 255;
        for (int c = '0'; c <= '9'; ++c)
            value[c] = quint8(c - '0');
        for (int c = 'a'; c <= 'f'; ++c)
            value[c] = quint8(c - 'a' + 10);
    }
};
constexpr HexDigits kHexDigits;

// The 16 bytes of an id of the form this application writes: 32 lower-case hex
// digits with dashes after the 8th, 12th, 16th and 20th. False for any other text.
template <class C> inline void addDigits(const C *p, int from, int to, quint64 &value, unsigned &bad)
{
    // Each digit shifts the value by four bits, so "1f" appended to 0 gives 0x1F. Errors are
    // gathered in `bad` instead of ending the loop, and the value means nothing once `bad` is set.
    for (int i = from; i < to; ++i) {
        const unsigned c = codeOf(p[i]);
        // A UTF-16 unit above 255 lies outside the table and counts as no digit.
        const unsigned d = c < 256 ? kHexDigits.value[c] : 255;
        bad |= d & 0xF0;
        value = (value << 4) | (d & 15);
    }
}

// `out` is written only on success, so a caller's uuid keeps what it held when the text is
// refused. Upper-case digits are refused because formatUuid writes lower-case ones, and the id
// would come back changed.
template <class C> bool parseUuid(const C *p, qsizetype n, quint64 out[2])
{
    // Checking the length first keeps the fixed offsets below inside the text.
    if (n != 36)
        return false;
    unsigned bad = 0;
    // The XOR is zero only for a dash, so any other character leaves a bit in `bad`.
    for (int i : {8, 13, 18, 23})
        bad |= codeOf(p[i]) ^ unsigned('-');
    quint64 high = 0;
    quint64 low = 0;
    // The groups of 8, 4 and 4 digits fill the 64 bits of `high`; those of 4 and 12 fill `low`.
    addDigits(p, 0, 8, high, bad);
    addDigits(p, 9, 13, high, bad);
    addDigits(p, 14, 18, high, bad);
    addDigits(p, 19, 23, low, bad);
    addDigits(p, 24, 36, low, bad);
    if (bad != 0)
        return false;
    out[0] = high;
    out[1] = low;
    return true;
}

// Byte equality of two texts of one length, the last eight bytes first: ids that
// differ, differ most in their last characters.
inline bool sameBytes(const char *a, const char *b, qsizetype n)
{
    // The eight-byte load from the end needs at least eight bytes to exist.
    if (n < 8)
        return std::memcmp(a, b, size_t(n)) == 0;
    quint64 x, y;
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    if (x != y)
        return false;
    // The blocks may overlap the tail compared above, which spares a loop for the remainder. With
    // 36 bytes the tail covers 28 to 35 and the blocks at 0, 8, 16 and 24 cover 0 to 31.
    for (qsizetype i = 0; i + 8 < n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    return true;
}

// The inverse of parseUuid: an id that was parsed comes back character for character.
QString formatUuid(const quint64 v[2])
{
    static const char kHex[] = "0123456789abcdef";
    QString text(36, Qt::Uninitialized);
    QChar *out = text.data();
    int k = 0;
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            out[i] = QLatin1Char('-');
            continue;
        }
        // `k` counts digits without the dashes. Digit 0 is the top four bits of v[0] (shift 60),
        // digit 15 its lowest four, and digit 16 starts again at the top of v[1].
        const int shift = (15 - (k & 15)) * 4;
        out[i] = QLatin1Char(kHex[(v[k >> 4] >> shift) & 15]);
        ++k;
    }
    return text;
}

// The 64-bit finaliser of MurmurHash3, cut to its low 32 bits. The hash tables mask off low bits,
// so differences high up in an id have to be spread down to them.
inline quint32 mix(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return quint32(h);
}

// An integer column as the records read it: an integer, a whole real within
// range, else the default.
// An amount as ItemShare::fromRow reads it; `off` when it is not one.
qint64 integerOf(sqlite3_value *value, bool &off)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return sqlite3_value_int64(value);
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(value);
        // The range is checked before the cast because converting a double outside qint64 is
        // undefined; the upper bound, 2 to the 63rd, is itself excluded. 3.0 is read as 3, while
        // 3.5 sets `off` and gives 0.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18)
            return qint64(d);
        off = true;
        return 0;
    }
    default:
        off = true;
        return 0;
    }
}

} // namespace

// ---- IdPool ----

IdPool::IdPool()
{
    // The null text takes place 0, so the numbers handed out by add() start at 1.
    m_texts.append(QString());
    // The size has to stay a power of two, as `hash & mask` picks the slot; grow() keeps it so by
    // doubling.
    m_table.assign(16, Entry{});
}

// FNV-1a taken over whole UTF-16 code units, not bytes. internUtf8 computes the same hash from
// ASCII bytes, so the two must change together.
quint32 IdPool::hashOf(QStringView text)
{
    quint32 h = kFnvBasis;
    for (QChar c : text)
        h = (h ^ c.unicode()) * kFnvPrime;
    return h;
}

IdPool::Number IdPool::find(QStringView text) const
{
    const quint32 h = hashOf(text);
    const size_t mask = m_table.size() - 1;
    // Linear probing that ends at a free entry, marked by kNull. add() keeps at least half of the
    // table free, so the loop comes to an end.
    for (size_t i = h & mask; m_table[i].number != kNull; i = (i + 1) & mask) {
        const Entry &e = m_table[i];
        if (e.hash == h && QStringView(m_texts.at(e.number)) == text)
            return e.number;
    }
    return kAbsent;
}

IdPool::Number IdPool::intern(const QString &text)
{
    // Null is sorted out before the lookup because the view comparison in find() treats a null
    // text and an empty one as equal.
    if (text.isNull())
        return kNull;
    const Number found = find(text);
    return found != kAbsent ? found : add(text, hashOf(text));
}

IdPool::Number IdPool::internUtf8(const char *utf8, qsizetype size, StringPool *strings, int slot)
{
    // A text of ASCII only hashes as its UTF-16 form would, byte for code unit.
    quint32 h = kFnvBasis;
    // Collects the bits of all bytes; the top bit ends up set if any byte is outside ASCII.
    unsigned any = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned c = static_cast<unsigned char>(utf8[i]);
        any |= c;
        h = (h ^ c) * kFnvPrime;
    }
    // Outside ASCII the bytes and the UTF-16 units differ, and so would the hash; the text is
    // converted first and hashed again by intern().
    if (any >= 0x80)
        return intern(strings ? strings->intern(slot, utf8, size) : utf8Text(utf8, size));
    const QLatin1StringView latin(utf8, size);
    const size_t mask = m_table.size() - 1;
    // The same probe as in find(), but against the raw bytes, so a text that is already known
    // costs no QString.
    for (size_t i = h & mask; m_table[i].number != kNull; i = (i + 1) & mask) {
        const Entry &e = m_table[i];
        if (e.hash == h && QStringView(m_texts.at(e.number)) == latin)
            return e.number;
    }
    return add(strings ? strings->intern(slot, utf8, size) : utf8Text(utf8, size), h);
}

// The caller must have found the text missing: nothing here looks for a duplicate. The number is
// the text's index in m_texts.
IdPool::Number IdPool::add(const QString &text, quint32 hash)
{
    const auto number = Number(m_texts.size());
    m_texts.append(text);
    // Growing comes before the slot is chosen, as the slot depends on the table's size. The null
    // text counts too: the eighth text added makes 9 in m_texts, 18 exceeds 16, and the table goes
    // to 32.
    if (size_t(m_texts.size()) * 2 > m_table.size())
        grow();
    const size_t mask = m_table.size() - 1;
    size_t i = hash & mask;
    while (m_table[i].number != kNull)
        i = (i + 1) & mask;
    m_table[i] = Entry{hash, number};
    return number;
}

void IdPool::grow()
{
    std::vector<Entry> old(m_table.size() * 2, Entry{});
    // After the swap m_table is the empty, doubled table and `old` holds the entries to move. They
    // carry their hash and number along, so no text is hashed again and the numbers held by rows
    // stay valid.
    old.swap(m_table);
    const size_t mask = m_table.size() - 1;
    for (const Entry &e : old) {
        if (e.number == kNull)
            continue;
        size_t i = e.hash & mask;
        while (m_table[i].number != kNull)
            i = (i + 1) & mask;
        m_table[i] = e;
    }
}

// ---- loading ----

ShareTable::Snapshot::Snapshot() : m_ids(std::make_shared<IdPool>()) {}

// Finds the pool number of a text by the cheapest way first: the column's last value, then for
// units the two guesses below, and the pool's hash table at the end. Each guess is confirmed byte
// by byte, so a wrong one costs time but cannot give a wrong number.
ShareTable::Number ShareTable::Loader::key(int column, const char *utf8, qsizetype size)
{
    Recent &last = m_last[column];
    if (size == last.size && sameBytes(utf8, last.bytes, size))
        return last.number;
    Recent *recent = nullptr;
    if (column == 2) {
        // The unit the item before had in this place.
        const std::vector<Recent> &before = m_itemUnits[0];
        if (m_unitIndex < before.size()) {
            const Recent &guess = before[m_unitIndex];
            if (size == guess.size && sameBytes(utf8, guess.bytes, size)) {
                // The last value is updated on a guess as well, because add() records m_last[2] as
                // the unit of the current item.
                last = guess;
                return last.number;
            }
        }
        // Else a unit seen lately; units differ most in their last characters.
        quint64 tail = quint64(size);
        std::memcpy(&tail, utf8 + std::max<qsizetype>(0, size - 8), size_t(std::min<qsizetype>(size, 8)));
        // The top eight bits of the product give an index from 0 to 255. Units that fall on the
        // same entry simply replace each other.
        recent = &m_units[(tail * 0x9e3779b97f4a7c15ULL) >> 56];
        if (size == recent->size && sameBytes(utf8, recent->bytes, size)) {
            last = *recent;
            return last.number;
        }
    }
    // Items' ids are the table's own; invoices' and units' recur in other tables
    // (their pool checks them as it interns them).
    if (column == 1 && m_strings)
        m_strings->checkId(utf8, size);
    const Number number = m_out.m_ids->internUtf8(utf8, size, column == 1 ? nullptr : m_strings, 29 + column);
    // Only a text that fits the buffer is remembered. For a longer one the size becomes -1, which
    // equals no real size, so the old bytes cannot be paired with a new text.
    if (size <= qsizetype(sizeof last.bytes)) {
        std::memcpy(last.bytes, utf8, size_t(size));
        last.size = size;
        last.number = number;
        if (recent)
            *recent = last;
    } else {
        last.size = -1;
    }
    return number;
}

// Takes one result row. `positions` gives the statement's columns for id, invoice, item, unit and
// amount in that order, and a negative entry means the column is absent.
void ShareTable::Loader::add(sqlite3_stmt *stmt, const int *positions)
{
    // The first column holding what a share never holds (core/records.h).
    const auto off = [this](int column) {
        if (m_offColumn < 0)
            m_offColumn = column;
    };
    if (positions[0] < 0)
        return;
    sqlite3_value *id = sqlite3_column_value(stmt, positions[0]);
    // A row whose id is not text is left out and reported as column 0; a row with an empty id,
    // below, is left out without a report.
    if (sqlite3_value_type(id) != SQLITE_TEXT) {
        off(0);
        return;
    }
    // The text is fetched before its length, so that the length is that of the UTF-8 form.
    const auto *idText = reinterpret_cast<const char *>(sqlite3_value_text(id));
    const qsizetype idSize = sqlite3_value_bytes(id);
    if (idSize == 0)
        return;
    Row row;
    // Ids in the usual form need no pool entry. Other ids are interned, and the number in idText
    // tells idOf() to read the text from there.
    if (!parseUuid(idText, idSize, row.uuid)) {
        if (m_strings)
            m_strings->checkId(idText, idSize);
        row.idText = m_out.m_ids->internUtf8(idText, idSize);
    }
    Number *keys[3] = {&row.invoice, &row.item, &row.unit};
    // The item has to be read before the unit, as a change of item decides which list the unit is
    // guessed from.
    for (int k = 0; k < 3; ++k) {
        if (k == 2 && row.item != m_item) {
            // A new item: its units are guessed from those of the item before.
            m_item = row.item;
            // The finished item's units become the ones to guess from, and the older list is
            // emptied for the new item.
            m_itemUnits[0].swap(m_itemUnits[1]);
            m_itemUnits[1].clear();
            m_unitIndex = 0;
        }
        const int p = positions[k + 1];
        if (p < 0)
            continue;
        sqlite3_value *v = sqlite3_column_value(stmt, p);
        if (sqlite3_value_type(v) != SQLITE_TEXT) {
            off(k + 1);
            continue;
        }
        *keys[k] = key(k, reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
    if (positions[3] >= 0) {
        // An entry is added even when the unit was not text, so that later places stay in step
        // with the item before. The stale value it then holds is only a guess that key() checks.
        m_itemUnits[1].push_back(m_last[2]);
        ++m_unitIndex;
    }
    if (positions[4] >= 0) {
        bool offAmount = false;
        // An amount that cannot be read is reported, but the row stays, with 0.
        row.amount = integerOf(sqlite3_column_value(stmt, positions[4]), offAmount);
        if (offAmount)
            off(4);
    }
    // The runs and counts as the table would make them, while the row is at hand.
    const auto position = quint32(m_out.m_rows.size());
    const auto room = [&](auto &byNumber, Number n) {
        // Growing at least twofold avoids a resize for each new number. The pool's size is part of
        // the maximum because `n` comes from that pool and must fit afterwards.
        if (n >= byNumber.size())
            byNumber.resize(std::max(size_t(m_out.m_ids->size()), byNumber.size() * 2));
    };
    if (row.item != IdPool::kNull) {
        room(m_out.m_itemCounts, row.item);
        ++m_out.m_itemCounts[row.item];
    }
    if (row.invoice != IdPool::kNull) {
        room(m_out.m_runs, row.invoice);
        Runs &runs = m_out.m_runs[row.invoice];
        // Consecutive rows of one invoice share a run: rows 4, 5 and 6 make {4, 3}, and a later
        // row 9 starts {9, 1}.
        if (!runs.isEmpty() && runs.back().start + runs.back().count == position)
            ++runs.back().count;
        else
            runs.append(Run{position, 1});
    }
    m_out.m_rows.append(row);
}

// ---- ShareTable ----

ShareTable::ShareTable() : m_ids(std::make_shared<IdPool>()) {}

ShareTable::~ShareTable() = default;

QString ShareTable::idOf(const Row &row, const IdPool &ids)
{
    return row.idText == kUuidId ? formatUuid(row.uuid) : ids.text(row.idText);
}

ItemShare ShareTable::record(const Row &row) const
{
    return ItemShare{idOf(row), m_ids->text(row.invoice), m_ids->text(row.item), m_ids->text(row.unit),
                     row.amount};
}

const QList<ItemShare> &ShareTable::items() const
{
    // The whole list is made on the first call and kept. The reference returned is good until the
    // next change of the table, when dropMade() discards the list.
    if (!m_all) {
        QList<ItemShare> all;
        all.reserve(m_rows.size());
        for (const Row &row : m_rows)
            all.append(record(row));
        m_all = std::move(all);
    }
    return *m_all;
}

qsizetype ShareTable::countOfInvoice(const QString &invoiceId) const
{
    qsizetype n = 0;
    forEachOfInvoice(invoiceId, [&](const Row &) { ++n; });
    return n;
}

bool ShareTable::hasSharesOfItem(const QString &itemId) const
{
    const Number item = numberOf(itemId);
    // An id the pool does not know cannot stand in any row, so the counts need not be built to
    // answer.
    if (item == IdPool::kNull || item == IdPool::kAbsent)
        return false;
    ensureRuns();
    // The pool may have grown since the counts were sized; a number beyond their end has no
    // shares.
    return item < m_itemCounts.size() && m_itemCounts[item] > 0;
}

// Makes an invoice's records once and keeps them in m_made. madeOfInvoice and madeOfInvoiceUnit
// hand out pointers into that vector, so those pointers end with dropMade().
const std::vector<ItemShare> *ShareTable::madeFor(Number invoice) const
{
    if (invoice == IdPool::kNull || invoice == IdPool::kAbsent)
        return nullptr;
    auto it = m_made.find(invoice);
    if (it == m_made.end()) {
        std::vector<ItemShare> made;
        forEachOfInvoice(invoice, [&](const Row &row) { made.push_back(record(row)); });
        // An invoice without shares is not remembered, which keeps m_made free of empty entries.
        if (made.empty())
            return nullptr;
        it = m_made.emplace(invoice, std::move(made)).first;
    }
    return &it->second;
}

QList<const ItemShare *> ShareTable::madeOfInvoice(const QString &invoiceId) const
{
    QList<const ItemShare *> out;
    if (const std::vector<ItemShare> *made = madeFor(numberOf(invoiceId))) {
        out.reserve(qsizetype(made->size()));
        for (const ItemShare &share : *made)
            out.append(&share);
    }
    return out;
}

QList<const ItemShare *> ShareTable::madeOfInvoiceUnit(const QString &invoiceId, const QString &unitId) const
{
    QList<const ItemShare *> out;
    const Number invoice = numberOf(invoiceId);
    const Number unit = numberOf(unitId);
    if (unit == IdPool::kNull || unit == IdPool::kAbsent)
        return out;
    const std::vector<ItemShare> *made = madeFor(invoice);
    if (!made)
        return out;
    // The made records stand in the order of the invoice's rows.
    size_t k = 0;
    forEachOfInvoice(invoice, [&](const Row &row) {
        if (row.unit == unit)
            out.append(&(*made)[k]);
        // Counted for rows of other units too, since `k` is the place among all of the invoice's
        // records.
        ++k;
    });
    return out;
}

QList<ItemShare> ShareTable::copiesOfInvoice(const QString &invoiceId) const
{
    // These are values of their own, so unlike the pointers above they outlast a change of the
    // table.
    QList<ItemShare> out;
    forEachOfInvoice(invoiceId, [&](const Row &row) { out.append(record(row)); });
    return out;
}

void ShareTable::dropMade() const
{
    m_all.reset();
    m_made.clear();
}

// Has to be called whenever rows change, or items() and the made records would go on showing the
// old values.
void ShareTable::changed() const
{
    dropMade();
}

// ---- snapshots ----

ShareTable::Snapshot ShareTable::snapshot() const
{
    // Cheap whatever the number of rows: QList shares its storage until one side writes, and the
    // pool is shared by pointer. The table may go on interning, since that adds texts without
    // renumbering those the snapshot's rows use.
    Snapshot s;
    s.m_rows = m_rows;
    s.m_ids = m_ids;
    return s;
}

bool ShareTable::isSharedWith(const Snapshot &snapshot) const
{
    // Compares storage, not contents: after a write has detached the rows this is false even if
    // the values are equal again.
    return m_ids == snapshot.m_ids && m_rows.isSharedWith(snapshot.m_rows);
}

void ShareTable::restore(Snapshot snapshot)
{
    changed();
    m_rows = std::move(snapshot.m_rows);
    // Rows and pool must be taken together, as the numbers in a row mean nothing in another pool.
    m_ids = snapshot.m_ids ? std::move(snapshot.m_ids) : std::make_shared<IdPool>();
    markStale();
    // A snapshot may bring the runs and counts made along with its rows. The flag is cleared after
    // markStale(), so that they are used and not built again; otherwise ensureRuns() makes them on
    // demand.
    if (snapshot.m_indexed) {
        m_runs = std::move(snapshot.m_runs);
        m_itemCounts = std::move(snapshot.m_itemCounts);
        m_runsStale = false;
    }
}

void ShareTable::swapContents(ShareTable &other)
{
    // Everything derived from the rows moves with them, stale flags included; leaving one field
    // behind would pair it with another table's rows or pool.
    m_rows.swap(other.m_rows);
    std::swap(m_ids, other.m_ids);
    std::swap(m_runs, other.m_runs);
    std::swap(m_itemCounts, other.m_itemCounts);
    std::swap(m_runsStale, other.m_runsStale);
    std::swap(m_idIndex, other.m_idIndex);
    std::swap(m_idCount, other.m_idCount);
    std::swap(m_idsStale, other.m_idsStale);
    std::swap(m_all, other.m_all);
    std::swap(m_made, other.m_made);
}

void ShareTable::clear()
{
    // The empty snapshot has a new pool, so the old texts are freed once no snapshot holds the old
    // one.
    restore(Snapshot());
}

void ShareTable::resetFromTable(const QList<ItemShare> &shares)
{
    Snapshot fresh;
    restore(fresh);
    m_rows.reserve(shares.size());
    for (const ItemShare &share : shares)
        m_rows.append(rowOf(share));
    // The rows were appended directly, past the upkeep that append() does, so the runs and the
    // index know nothing of them.
    markStale();
    ensureIdIndex(); // drops repeated ids now
}

// ---- ids ----

ShareTable::Row ShareTable::rowOf(const ItemShare &share)
{
    Row row;
    row.amount = share.amount;
    row.invoice = m_ids->intern(share.invoiceId);
    row.item = m_ids->intern(share.itemId);
    row.unit = m_ids->intern(share.unitId);
    // A null id is handled here as well: its size is 0, so parseUuid returns before it reads the
    // pointer.
    if (!parseUuid(share.id.constData(), share.id.size(), row.uuid)) {
        // A null id and an empty one are the same id.
        row.idText = m_ids->intern(share.id.isNull() ? QStringLiteral("") : share.id);
    }
    return row;
}

ShareTable::IdKey ShareTable::keyOf(QStringView id) const
{
    IdKey key;
    if (parseUuid(id.data(), id.size(), key.uuid))
        return key;
    // Only looks the text up; asking for an unknown id does not add to the pool.
    key.idText = m_ids->find(id);
    key.absent = key.idText == IdPool::kAbsent;
    return key;
}

quint32 ShareTable::idHash(const Row &row)
{
    return row.idText == kUuidId ? mix(row.uuid[0] ^ (row.uuid[1] * 0x9e3779b97f4a7c15ULL))
                                 : mix(quint64(row.idText) * 0xc2b2ae3d27d4eb4fULL + 1);
}

quint32 ShareTable::idHash(const IdKey &key)
{
    // Going through a Row makes a key hash exactly as the row it looks for, which the probe in
    // positionOf depends on.
    Row row;
    row.idText = key.idText;
    row.uuid[0] = key.uuid[0];
    row.uuid[1] = key.uuid[1];
    return idHash(row);
}

qsizetype ShareTable::positionOf(const IdKey &key) const
{
    if (key.absent)
        return -1;
    ensureIdIndex();
    const size_t mask = m_idIndex.size() - 1;
    // An index slot holds a row's position plus one, so that 0 can mean free.
    for (size_t i = idHash(key) & mask; m_idIndex[i] != 0; i = (i + 1) & mask) {
        const quint32 position = m_idIndex[i] - 1;
        if (sameId(m_rows.at(position), key))
            return position;
    }
    return -1;
}

void ShareTable::ensureIdIndex() const
{
    if (!m_idsStale)
        return;
    // At least half of the slots stay free, so probes are short and end: 100 rows get 256 slots,
    // because 128 is fewer than 200.
    size_t capacity = 16;
    while (capacity < size_t(m_rows.size()) * 2)
        capacity *= 2;
    m_idIndex.assign(capacity, 0);
    const size_t mask = capacity - 1;
    std::vector<bool> repeated;
    const Row *rows = m_rows.constData();
    for (qsizetype p = 0; p < m_rows.size(); ++p) {
        const Row &row = rows[p];
        size_t i = idHash(row) & mask;
        bool seen = false;
        for (; m_idIndex[i] != 0; i = (i + 1) & mask) {
            const Row &other = rows[m_idIndex[i] - 1];
            if (other.idText == row.idText && other.uuid[0] == row.uuid[0] && other.uuid[1] == row.uuid[1]) {
                seen = true;
                break;
            }
        }
        if (seen) {
            // The flags are allocated only at the first repeat, so `repeated` being empty means
            // that all ids differ.
            repeated.resize(size_t(m_rows.size()), false);
            repeated[size_t(p)] = true;
            continue;
        }
        m_idIndex[i] = quint32(p) + 1;
    }
    m_idCount = m_rows.size();
    m_idsStale = false;
    if (!repeated.empty()) {
        // Only rows read from a table without its key can repeat an id: keep the first.
        auto *self = const_cast<ShareTable *>(this);
        self->removeFlagged(repeated);
        // Removing rows shifted the positions and made the index stale. The second build meets no
        // repeats, so the recursion stops there.
        ensureIdIndex();
    }
}

void ShareTable::idInsert(quint32 position)
{
    if (m_idsStale)
        return;
    // With 16 slots the ninth id would need 18, so the index is given up here.
    if (size_t(m_idCount + 1) * 2 > m_idIndex.size()) {
        m_idsStale = true; // made again, larger, when next asked
        return;
    }
    const size_t mask = m_idIndex.size() - 1;
    // The row must already stand at its position, since its id is read from there, and the id must
    // not be indexed yet, as nothing here checks.
    size_t i = idHash(m_rows.at(position)) & mask;
    while (m_idIndex[i] != 0)
        i = (i + 1) & mask;
    m_idIndex[i] = position + 1;
    ++m_idCount;
}

void ShareTable::idErase(quint32 position)
{
    if (m_idsStale)
        return;
    const size_t mask = m_idIndex.size() - 1;
    // Has to run before the row is overwritten: the probe starts from the hash of the id still
    // stored there.
    size_t i = idHash(m_rows.at(position)) & mask;
    // Matches the position and not the id, because replaceInvoice can have one id in two rows for
    // a moment.
    while (m_idIndex[i] != 0 && m_idIndex[i] != position + 1)
        i = (i + 1) & mask;
    if (m_idIndex[i] == 0)
        return;
    // Backward-shift deletion keeps every probe sequence unbroken.
    size_t hole = i;
    for (size_t j = (i + 1) & mask; m_idIndex[j] != 0; j = (j + 1) & mask) {
        const size_t home = idHash(m_rows.at(m_idIndex[j] - 1)) & mask;
        // An entry may fill the hole unless its home lies after the hole and up to `j`, going
        // round the end. With the hole at 3 and j at 5, home 3 moves and home 4 stays. With 16
        // slots, the hole at 15 and j at 1, home 15 moves and home 0 stays.
        const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (movable) {
            m_idIndex[hole] = m_idIndex[j];
            hole = j;
        }
    }
    m_idIndex[hole] = 0;
    --m_idCount;
}

// ---- the invoices' runs and the items' counts ----

void ShareTable::ensureRuns() const
{
    if (!m_runsStale)
        return;
    m_runs.clear();
    // Sized to the pool, so any number found in a row is a valid index.
    m_runs.resize(size_t(m_ids->size()));
    m_itemCounts.assign(size_t(m_ids->size()), 0);
    auto *self = const_cast<ShareTable *>(this);
    const Row *rows = m_rows.constData();
    // Going in ascending order lets addToRuns extend the last run of an invoice, and keeps its
    // runs sorted by position.
    for (qsizetype p = 0; p < m_rows.size(); ++p)
        self->addToRuns(rows[p], quint32(p));
    m_runsStale = false;
}

void ShareTable::addToRuns(const Row &row, quint32 position)
{
    // The item is counted even when the row has no invoice and so belongs to no run.
    countItem(row.item, 1);
    if (row.invoice == IdPool::kNull)
        return;
    // rowOf() may have interned a new invoice since the runs were sized.
    if (row.invoice >= m_runs.size())
        m_runs.resize(size_t(m_ids->size()));
    Runs &runs = m_runs[row.invoice];
    if (!runs.isEmpty() && runs.back().start + runs.back().count == position)
        ++runs.back().count;
    else
        runs.append(Run{position, 1});
}

void ShareTable::countItem(Number item, int delta)
{
    if (item == IdPool::kNull)
        return;
    if (item >= m_itemCounts.size())
        m_itemCounts.resize(size_t(m_ids->size()), 0);
    // The sum is taken in qint64 so that a delta of -1 works on the unsigned count. Take away only
    // what was counted before, or the count wraps.
    m_itemCounts[item] = quint32(qint64(m_itemCounts[item]) + delta);
}

// ---- mutating ----

void ShareTable::setRow(quint32 position, const Row &row)
{
    const Row &old = m_rows.at(position);
    if (!m_runsStale) {
        // Another invoice could split a run in the middle, so the runs are left to be rebuilt.
        // Within the same invoice only the item counts move.
        if (old.invoice != row.invoice) {
            m_runsStale = true;
        } else {
            countItem(old.item, -1);
            countItem(row.item, 1);
        }
    }
    const bool newId = old.idText != row.idText || old.uuid[0] != row.uuid[0] || old.uuid[1] != row.uuid[1];
    // The order matters: the old id is taken out while the row still holds it, and the new one
    // goes in once the row is written. `old` refers into m_rows and shows the new values after the
    // assignment.
    if (newId)
        idErase(position);
    m_rows[position] = row;
    if (newId)
        idInsert(position);
}

// Closes the gaps in one pass, keeps the order of the remaining rows and returns how many went.
// Flags may be fewer than rows; a row without a flag stays.
qsizetype ShareTable::removeFlagged(const std::vector<bool> &flagged)
{
    // Returning here leaves rows shared with a snapshot untouched, as the data() call below would
    // copy them.
    if (std::find(flagged.begin(), flagged.end(), true) == flagged.end())
        return 0;
    qsizetype kept = 0;
    const qsizetype n = m_rows.size();
    Row *rows = m_rows.data();
    for (qsizetype p = 0; p < n; ++p) {
        if (size_t(p) < flagged.size() && flagged[size_t(p)])
            continue;
        if (kept != p)
            rows[kept] = rows[p];
        ++kept;
    }
    if (kept == n)
        return 0;
    m_rows.resize(kept);
    changed();
    // Rows after the first gap have moved, so both the runs and the id index hold wrong positions.
    markStale();
    return n - kept;
}

void ShareTable::append(const ItemShare &share)
{
    changed();
    const Row row = rowOf(share);
    IdKey key;
    key.idText = row.idText;
    key.uuid[0] = row.uuid[0];
    key.uuid[1] = row.uuid[1];
    const qsizetype at = positionOf(key);
    // A share whose id is already present overwrites that row in place, so ids stay unique and the
    // row keeps its position.
    if (at >= 0) {
        setRow(quint32(at), row);
        return;
    }
    const auto position = quint32(m_rows.size());
    m_rows.append(row);
    if (!m_runsStale)
        addToRuns(row, position);
    idInsert(position);
}

bool ShareTable::replace(const ItemShare &share)
{
    // A null id is looked up as the empty one, matching what rowOf() stores. A miss returns before
    // changed(), and nothing is interned for it.
    const qsizetype at = positionOf(keyOf(share.id.isNull() ? QStringView(u"") : QStringView(share.id)));
    if (at < 0)
        return false;
    changed();
    setRow(quint32(at), rowOf(share));
    return true;
}

namespace {
// The parts that make two row ids equal, as in ensureIdIndex; they have to stay the same three.
struct KeyOfRow {
    quint32 idText;
    quint64 a;
    quint64 b;
    bool operator==(const KeyOfRow &) const = default;
};
struct KeyOfRowHash {
    size_t operator()(const KeyOfRow &k) const { return mix(k.a ^ (k.b * 0x9e3779b97f4a7c15ULL) ^ k.idText); }
};
} // namespace

// Puts the given shares in place of the invoice's rows: existing positions are reused in order,
// extra shares go to the end and surplus rows are removed.
void ShareTable::replaceInvoice(const QString &invoiceId, const QList<ItemShare> &given)
{
    changed();
    // An id given twice is taken once (the first).
    std::vector<Row> rows;
    rows.reserve(size_t(given.size()));
    {
        std::unordered_set<KeyOfRow, KeyOfRowHash> seen;
        for (const ItemShare &share : given) {
            const Row row = rowOf(share);
            if (seen.insert(KeyOfRow{row.idText, row.uuid[0], row.uuid[1]}).second)
                rows.push_back(row);
        }
    }
    const Number invoice = m_ids->intern(invoiceId);
    // A given id that lives in a row of another invoice would be repeated: that row goes first.
    {
        std::vector<bool> clashes;
        for (const Row &row : rows) {
            IdKey key;
            key.idText = row.idText;
            key.uuid[0] = row.uuid[0];
            key.uuid[1] = row.uuid[1];
            const qsizetype at = positionOf(key);
            // A clash within this invoice needs no removal, as the steps below overwrite or remove
            // that row.
            if (at >= 0 && (m_rows.at(at).invoice != invoice || invoice == IdPool::kNull)) {
                clashes.resize(size_t(m_rows.size()), false);
                clashes[size_t(at)] = true;
            }
        }
        if (!clashes.empty())
            removeFlagged(clashes);
    }
    std::vector<quint32> positions;
    // Collected after the clashes are gone, because their removal shifts rows, and before any
    // write, because setRow() and the appends can change the runs being walked.
    forEachOfInvoice(invoice,
                     [&](const Row &row) { positions.push_back(quint32(&row - m_rows.constData())); });
    // With 3 rows present and 5 given, 3 are overwritten and 2 appended; with 5 present and 3
    // given, the last 2 are removed.
    const size_t common = std::min(positions.size(), rows.size());
    // An id can briefly stand in two rows: turning A, B into B, A has B twice after the first
    // step. The second step then erases by position, so the new entry for B survives.
    for (size_t k = 0; k < common; ++k)
        setRow(positions[k], rows[k]);
    for (size_t k = common; k < rows.size(); ++k) {
        const auto position = quint32(m_rows.size());
        m_rows.append(rows[k]);
        if (!m_runsStale)
            addToRuns(rows[k], position);
        idInsert(position);
    }
    if (positions.size() > common) {
        std::vector<bool> leftover(size_t(m_rows.size()), false);
        for (size_t k = common; k < positions.size(); ++k)
            leftover[positions[k]] = true;
        removeFlagged(leftover);
    }
}

qsizetype ShareTable::removeInvoices(const QSet<QString> &invoiceIds)
{
    // Marks invoices by pool number, so the pass over the rows compares no texts.
    std::vector<bool> gone(size_t(m_ids->size()), false);
    bool any = false;
    for (const QString &id : invoiceIds) {
        const Number n = numberOf(id);
        if (n != IdPool::kAbsent && n != IdPool::kNull) {
            gone[n] = true;
            any = true;
        }
    }
    if (!any)
        return 0;
    std::vector<bool> flagged(size_t(m_rows.size()), false);
    const Row *rows = m_rows.constData();
    // Rows without an invoice are kept whatever ids were given.
    for (qsizetype p = 0; p < m_rows.size(); ++p)
        flagged[size_t(p)] = rows[p].invoice != IdPool::kNull && gone[rows[p].invoice];
    return removeFlagged(flagged);
}

} // namespace ravelto
