#pragma once

// RecordList<T>: one of the store's in-memory tables. The QList is the source
// of truth; beside it the list keeps an index by id and any number of indexes
// by a key (a parent id, or a pair of ids), so that lookups of a record or of
// a parent's children cost a hash lookup instead of a scan.
//
// Every mutation goes through the list, which keeps the indexes right:
//   - prepend / append / in-place replace update them in O(1) (plus the size
//     of the touched key's bucket);
//   - removals and re-sorts move elements, so they only mark the indexes
//     stale; the next lookup rebuilds them in one pass.
// A list never holds an id twice: adding a record whose id is already there
// replaces that element instead.
//
// Indexes hold "slots": position + front offset, so that a prepend (the usual
// place of a new ledger entry, building or fund entry) does not shift them.

#include "core/share_table.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVarLengthArray>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace ravelto {

namespace store_detail {

using Slot = qint64;
// Most keys have a handful of records (a unit's payment on one invoice: one).
using Bucket = QVarLengthArray<Slot, 2>;

// The id index: open addressing over (hash, slot) pairs, the ids themselves
// read from the list. Far cheaper to build than a QHash<QString, …> of a
// hundred thousand ids, which allocates and chases pointers per entry.
class IdTable {
public:
    static quint32 hashOf(const QString &id) { return quint32(qHash(id, 0x9e3779b9u)); }

    void clear()
    {
        m_entries.clear();
        m_count = 0;
    }
    void reserve(qsizetype n)
    {
        qsizetype cap = 16;
        while (cap < n * 2)
            cap *= 2;
        if (cap > qsizetype(m_entries.size()))
            rehash(cap);
    }
    qsizetype size() const { return m_count; }

    // The slot stored for the id, or none. `idAt(slot)` gives the id of the record in a slot.
    template <class IdAt> std::optional<Slot> find(const QString &id, IdAt idAt) const
    {
        if (m_entries.empty())
            return std::nullopt;
        const Entry &e = m_entries[probe(id, hashOf(id), idAt)];
        return e.used ? std::optional<Slot>(e.slot) : std::nullopt;
    }
    // Sets the slot of the id (adding it when absent).
    template <class IdAt> void assign(const QString &id, Slot slot, IdAt idAt)
    {
        if (!insertIfAbsent(id, slot, idAt))
            m_entries[probe(id, hashOf(id), idAt)].slot = slot;
    }
    // Adds the id unless it is there; false when it was.
    template <class IdAt> bool insertIfAbsent(const QString &id, Slot slot, IdAt idAt)
    {
        roomForOneMore();
        const quint32 h = hashOf(id);
        Entry &e = m_entries[probe(id, h, idAt)];
        if (e.used)
            return false;
        e = Entry{h, true, slot};
        ++m_count;
        return true;
    }
    // Adds an id known to be absent (no comparison).
    void insertNew(quint32 h, Slot slot)
    {
        roomForOneMore();
        const size_t mask = m_entries.size() - 1;
        size_t i = h & mask;
        while (m_entries[i].used)
            i = (i + 1) & mask;
        m_entries[i] = Entry{h, true, slot};
        ++m_count;
    }
    template <class IdAt> void erase(const QString &id, IdAt idAt)
    {
        if (m_entries.empty())
            return;
        const size_t i = probe(id, hashOf(id), idAt);
        if (!m_entries[i].used)
            return;
        const size_t mask = m_entries.size() - 1;
        // Backward-shift deletion keeps every probe sequence unbroken.
        size_t hole = i;
        for (size_t j = (i + 1) & mask; m_entries[j].used; j = (j + 1) & mask) {
            const size_t home = m_entries[j].hash & mask;
            const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (movable) {
                m_entries[hole] = m_entries[j];
                hole = j;
            }
        }
        m_entries[hole].used = false;
        --m_count;
    }

private:
    struct Entry {
        quint32 hash = 0;
        bool used = false;
        Slot slot = 0;
    };
    // The position of the entry that holds the id, or of the free entry where
    // it would go. The table must not be empty.
    template <class IdAt> size_t probe(const QString &id, quint32 h, IdAt idAt) const
    {
        const size_t mask = m_entries.size() - 1;
        size_t i = h & mask;
        while (m_entries[i].used && !(m_entries[i].hash == h && idAt(m_entries[i].slot) == id))
            i = (i + 1) & mask;
        return i;
    }
    void roomForOneMore()
    {
        if (qsizetype(m_entries.size()) < (m_count + 1) * 2)
            rehash(m_entries.empty() ? 16 : qsizetype(m_entries.size()) * 2);
    }
    void rehash(qsizetype capacity)
    {
        std::vector<Entry> old;
        old.swap(m_entries);
        m_entries.assign(size_t(capacity), Entry{});
        m_count = 0;
        for (const Entry &e : old) {
            if (e.used)
                insertNew(e.hash, e.slot);
        }
    }

    std::vector<Entry> m_entries; // size is a power of two, at most half used
    qsizetype m_count = 0;
};

// A bucket keeps its slots ascending, which is list order.
inline void insertSlot(Bucket &bucket, Slot slot, bool front)
{
    if (front)
        bucket.insert(bucket.cbegin(), slot);
    else if (bucket.isEmpty() || bucket.back() < slot)
        bucket.append(slot);
    else
        bucket.insert(std::lower_bound(bucket.begin(), bucket.end(), slot), slot);
}
inline void eraseSlot(Bucket &bucket, Slot slot)
{
    auto pos = std::lower_bound(bucket.begin(), bucket.end(), slot);
    if (pos != bucket.end() && *pos == slot)
        bucket.erase(pos);
}

template <class T> class IndexBase {
public:
    virtual ~IndexBase() = default;
    virtual void clear() = 0;
    virtual void reserve(qsizetype n) = 0;
    // Adds a record's slot; `front` means the slot is smaller than every other.
    virtual void add(const T &record, Slot slot, bool front) = 0;
    virtual void remove(const T &record, Slot slot) = 0;
    // After the index moved to another list (RecordList::swapContents): the list it reads.
    virtual void rebind(const QList<T> *, const Slot *) {}
};

template <class T, class K> class KeyIndex final : public IndexBase<T> {
public:
    // A single key is returned by reference (no copy per record); a pair by value.
    using KeyFn = const QString &(*)(const T &);
    explicit KeyIndex(KeyFn fn) : m_key(fn) {}

    void clear() override
    {
        m_map.clear();
        m_last = nullptr;
    }
    void reserve(qsizetype n) override { m_map.reserve(n); }
    void add(const T &record, Slot slot, bool front) override
    {
        decltype(auto) k = m_key(record);
        if (isNone(k))
            return;
        // Records of one key often come in a run (the shares of an invoice):
        // the bucket of the last key is reused without hashing. Only an
        // insertion moves buckets, and it resets the cache.
        Bucket *bucket = m_last;
        if (!bucket || !(k == m_lastKey)) {
            bucket = &m_map[k];
            m_last = bucket;
            m_lastKey = k;
        }
        insertSlot(*bucket, slot, front);
    }
    void remove(const T &record, Slot slot) override
    {
        decltype(auto) k = m_key(record);
        if (isNone(k))
            return;
        auto it = m_map.find(k);
        if (it == m_map.end())
            return;
        Bucket &bucket = it.value();
        eraseSlot(bucket, slot);
        if (bucket.isEmpty()) {
            m_map.erase(it);
            m_last = nullptr;
        }
    }
    const Bucket *find(const K &key) const
    {
        auto it = m_map.constFind(key);
        return it == m_map.cend() ? nullptr : &it.value();
    }

private:
    static bool isNone(const QString &k) { return k.isNull(); }
    static bool isNone(const std::pair<QString, QString> &k) { return k.first.isNull() || k.second.isNull(); }

    KeyFn m_key;
    QHash<K, Bucket> m_map;
    Bucket *m_last = nullptr;
    K m_lastKey;
};

// An index by two keys (an invoice and a unit). It keeps the slots of each
// first key, as the single-key index does, and builds the split by the second
// key for one first key only when that key is first asked for: building it
// for every first key at load would cost more than the rest of the indexes.
template <class T> class PairIndex final : public IndexBase<T> {
public:
    using KeyFn = const QString &(*)(const T &);
    PairIndex(KeyFn first, KeyFn second, const QList<T> *items, const Slot *front)
        : m_first(first), m_second(second), m_items(items), m_front(front)
    {
    }

    void clear() override
    {
        m_map.clear();
        m_last = nullptr;
    }
    void reserve(qsizetype n) override { m_map.reserve(n); }
    void rebind(const QList<T> *items, const Slot *front) override
    {
        m_items = items;
        m_front = front;
    }
    void add(const T &record, Slot slot, bool front) override
    {
        const QString &a = m_first(record);
        if (a.isNull() || m_second(record).isNull())
            return;
        Group *group = m_last;
        if (!group || !(a == m_lastKey)) {
            group = &m_map[a];
            m_last = group;
            m_lastKey = a;
        }
        insertSlot(group->slots, slot, front);
        if (group->bySecond)
            insertSlot((*group->bySecond)[m_second(record)], slot, front);
    }
    void remove(const T &record, Slot slot) override
    {
        auto it = m_map.find(m_first(record));
        if (it == m_map.end())
            return;
        Group &group = it.value();
        eraseSlot(group.slots, slot);
        if (group.bySecond) {
            auto inner = group.bySecond->find(m_second(record));
            if (inner != group.bySecond->end()) {
                eraseSlot(inner.value(), slot);
                if (inner->isEmpty())
                    group.bySecond->erase(inner);
            }
        }
        if (group.slots.isEmpty()) {
            m_map.erase(it);
            m_last = nullptr;
        }
    }
    const Bucket *find(const QString &a, const QString &b) const
    {
        auto it = m_map.constFind(a);
        if (it == m_map.cend())
            return nullptr;
        const Group &group = it.value();
        if (!group.bySecond) {
            group.bySecond = std::make_shared<QHash<QString, Bucket>>();
            for (Slot s : group.slots)
                (*group.bySecond)[m_second(m_items->at(s - *m_front))].append(s);
        }
        auto inner = group.bySecond->constFind(b);
        return inner == group.bySecond->cend() ? nullptr : &inner.value();
    }

private:
    struct Group {
        Bucket slots;
        // Built on first use. Shared only in form: the index is never copied.
        mutable std::shared_ptr<QHash<QString, Bucket>> bySecond;
    };
    KeyFn m_first;
    KeyFn m_second;
    const QList<T> *m_items;
    const Slot *m_front;
    QHash<QString, Group> m_map;
    Group *m_last = nullptr;
    QString m_lastKey;
};

} // namespace store_detail

template <class T> class RecordList {
public:
    using Slot = store_detail::Slot;
    using Key = QString;
    // A key function returns a null QString for "no key" (the record is not indexed).
    using KeyFn = const QString &(*)(const T &);

    RecordList() = default;
    RecordList(const RecordList &) = delete;
    RecordList &operator=(const RecordList &) = delete;

    // Index setup, once, before the list is filled. Returns the index number.
    int addIndex(KeyFn fn)
    {
        m_indexes.push_back(std::make_unique<store_detail::KeyIndex<T, Key>>(fn));
        m_single.push_back(int(m_indexes.size()) - 1);
        return int(m_single.size()) - 1;
    }
    int addPairIndex(KeyFn first, KeyFn second)
    {
        m_indexes.push_back(std::make_unique<store_detail::PairIndex<T>>(first, second, &m_items, &m_front));
        m_pair.push_back(int(m_indexes.size()) - 1);
        return int(m_pair.size()) - 1;
    }

    // ---- reading ----
    const QList<T> &items() const { return m_items; }
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const T &at(qsizetype i) const { return m_items.at(i); }

    // Position of the record with that id, or -1.
    qsizetype indexOf(const QString &id) const
    {
        ensureIds();
        const auto slot = m_ids.find(id, idAt());
        return slot ? qsizetype(*slot - m_front) : -1;
    }
    bool contains(const QString &id) const { return indexOf(id) >= 0; }
    // The record with that id or nullptr; valid until the next mutation.
    const T *find(const QString &id) const
    {
        const qsizetype i = indexOf(id);
        return i < 0 ? nullptr : &m_items.at(i);
    }

    // Every record with that key, in list order; valid until the next mutation.
    QList<const T *> byKey(int index, const QString &key) const
    {
        return collect(singleIndex(index)->find(key));
    }
    QList<const T *> byPair(int index, const QString &a, const QString &b) const
    {
        return collect(pairIndex(index)->find(a, b));
    }
    const T *firstByPair(int index, const QString &a, const QString &b) const
    {
        const store_detail::Bucket *slots = pairIndex(index)->find(a, b);
        return slots && !slots->isEmpty() ? &m_items.at(slots->front() - m_front) : nullptr;
    }
    qsizetype countByKey(int index, const QString &key) const
    {
        const store_detail::Bucket *slots = singleIndex(index)->find(key);
        return slots ? slots->size() : 0;
    }
    // Calls fn(const T &) for every record with that key, in list order.
    template <class F> void forEachByKey(int index, const QString &key, F &&fn) const
    {
        const store_detail::Bucket *slots = singleIndex(index)->find(key);
        if (!slots)
            return;
        for (Slot s : *slots)
            fn(m_items.at(s - m_front));
    }
    template <class F> void forEachByPair(int index, const QString &a, const QString &b, F &&fn) const
    {
        const store_detail::Bucket *slots = pairIndex(index)->find(a, b);
        if (!slots)
            return;
        for (Slot s : *slots)
            fn(m_items.at(s - m_front));
    }
    // Ids of the records with that key, in list order.
    QStringList idsByKey(int index, const QString &key) const
    {
        QStringList out;
        forEachByKey(index, key, [&](const T &r) { out.append(r.id); });
        return out;
    }

    // ---- mutating ----
    // Replaces the whole list; keeps the first of repeated ids.
    void reset(QList<T> items)
    {
        m_items = std::move(items);
        m_stale = true;
        ensureIndexed();
    }
    // Replaces the whole list with the rows of a table whose ids are its
    // primary key, so unique but for rows without one (read as ""), of which
    // the first is kept. The key indexes are built now, the id index on its
    // first use (most large lists are never looked up by id).
    void resetFromTable(QList<T> items)
    {
        bool seenEmpty = false;
        bool repeatedEmpty = false;
        for (const T &r : std::as_const(items)) {
            if (r.id.isEmpty()) {
                repeatedEmpty = seenEmpty;
                seenEmpty = true;
                if (repeatedEmpty)
                    break;
            }
        }
        if (repeatedEmpty) {
            bool first = true;
            items.removeIf([&](const T &r) {
                if (!r.id.isEmpty())
                    return false;
                const bool drop = !first;
                first = false;
                return drop;
            });
        }
        m_items = std::move(items);
        m_stale = true;
        ensureKeys();
    }
    void clear() { reset({}); }
    // Exchanges records and indexes with a list of the same index setup (one
    // filled on another thread): a few pointers change hands, nothing is copied.
    void swapContents(RecordList &other)
    {
        Q_ASSERT(m_indexes.size() == other.m_indexes.size());
        m_items.swap(other.m_items);
        std::swap(m_ids, other.m_ids);
        m_indexes.swap(other.m_indexes);
        std::swap(m_front, other.m_front);
        std::swap(m_stale, other.m_stale);
        std::swap(m_idsStale, other.m_idsStale);
        for (auto &index : m_indexes)
            index->rebind(&m_items, &m_front);
        for (auto &index : other.m_indexes)
            index->rebind(&other.m_items, &other.m_front);
    }
    // Puts back a list taken from items() earlier (a batch that is undone); the
    // indexes are rebuilt on their next use.
    void restore(QList<T> items)
    {
        m_items = std::move(items);
        m_stale = true;
    }

    // Puts a new record first / last. A record whose id is already in the list
    // replaces that element where it stands instead.
    void prepend(T record)
    {
        if (replace(record))
            return;
        ensureIndexed();
        --m_front;
        m_items.prepend(std::move(record));
        addToIndexes(m_items.front(), m_front, true);
    }
    void append(T record)
    {
        if (replace(record))
            return;
        ensureIndexed();
        const Slot slot = m_front + m_items.size();
        m_items.append(std::move(record));
        addToIndexes(m_items.back(), slot, false);
    }
    // Replaces the element with the record's id; false (and no change) when there is none.
    bool replace(const T &record)
    {
        const qsizetype i = indexOf(record.id);
        if (i < 0)
            return false;
        replaceAt(i, record);
        return true;
    }
    void replaceAt(qsizetype i, const T &record)
    {
        ensureIndexed();
        const Slot slot = m_front + i;
        T &old = m_items[i];
        if (old.id != record.id) {
            const qsizetype other = indexOf(record.id);
            if (other >= 0 && other != i) {
                // The id lives elsewhere already: drop that element first.
                removeAt(other);
                replaceAt(other < i ? i - 1 : i, record);
                return;
            }
            m_ids.erase(old.id, idAt());
            m_ids.insertNew(store_detail::IdTable::hashOf(record.id), slot);
        }
        for (auto &index : m_indexes)
            index->remove(old, slot);
        old = record;
        for (auto &index : m_indexes)
            index->add(old, slot, false);
    }
    // Save semantics: a new record goes first or last, an edited one replaces
    // the element with its id (and the list stays as it is when there is none).
    void save(const T &record, bool isNew, bool atFront)
    {
        if (!isNew)
            replace(record);
        else if (atFront)
            prepend(record);
        else
            append(record);
    }

    qsizetype removeAt(qsizetype i)
    {
        m_items.removeAt(i);
        m_stale = true;
        return 1;
    }
    qsizetype removeId(const QString &id)
    {
        const qsizetype i = indexOf(id);
        return i < 0 ? 0 : removeAt(i);
    }
    template <class Pred> qsizetype removeIf(Pred pred)
    {
        const qsizetype n = m_items.removeIf(pred);
        if (n > 0)
            m_stale = true;
        return n;
    }
    qsizetype removeIds(const QSet<QString> &ids)
    {
        if (ids.isEmpty())
            return 0;
        return removeIf([&](const T &r) { return ids.contains(r.id); });
    }
    qsizetype removeByKey(int index, const QString &key)
    {
        const QStringList ids = idsByKey(index, key);
        if (ids.isEmpty())
            return 0;
        return removeIds(QSet<QString>(ids.begin(), ids.end()));
    }

    // Replaces every record with that key by `records`: the new records take the
    // old ones' positions in turn (no shifting when the count is the same), the
    // surplus is appended, and old records left over are removed.
    void replaceByKey(int index, const QString &key, const QList<T> &given)
    {
        // An id given twice is taken once (the first).
        QList<T> records;
        {
            QSet<QString> seen;
            records.reserve(given.size());
            for (const T &r : given) {
                if (!seen.contains(r.id)) {
                    seen.insert(r.id);
                    records.append(r);
                }
            }
        }
        ensureIndexed();
        store_detail::Bucket slots;
        if (const store_detail::Bucket *found = singleIndex(index)->find(key))
            slots = *found;
        // A new id that lives outside the replaced set would be repeated: drop it first.
        QSet<QString> oldIds;
        for (Slot s : slots)
            oldIds.insert(m_items.at(s - m_front).id);
        QSet<QString> clashes;
        for (const T &r : records) {
            if (!oldIds.contains(r.id) && m_ids.find(r.id, idAt()))
                clashes.insert(r.id);
        }
        if (!clashes.isEmpty()) {
            removeIds(clashes);
            ensureIndexed();
            slots.clear();
            if (const store_detail::Bucket *found = singleIndex(index)->find(key))
                slots = *found;
        }
        const qsizetype common = std::min(slots.size(), records.size());
        QSet<QString> leftover;
        for (qsizetype k = common; k < slots.size(); ++k)
            leftover.insert(m_items.at(slots[k] - m_front).id);
        for (qsizetype k = 0; k < common; ++k)
            replaceSlotKeepingIds(slots[k], records[k]);
        for (qsizetype k = common; k < records.size(); ++k)
            append(records[k]);
        if (!leftover.isEmpty()) {
            // Ids were re-used in place; only remove the old leftovers by slot identity.
            QList<qsizetype> positions;
            for (qsizetype k = common; k < slots.size(); ++k)
                positions.append(slots[k] - m_front);
            std::sort(positions.begin(), positions.end(), std::greater<>());
            for (qsizetype p : positions)
                m_items.removeAt(p);
            m_stale = true;
        }
    }

    // Stable sort; `before(a, b)` is true when a must come before b.
    template <class Before> void sort(Before before)
    {
        std::stable_sort(m_items.begin(), m_items.end(), before);
        m_stale = true;
    }
    // Moves the record with that id to where a stable sort would put it in a
    // list sorted but for that record: after the equals that stood before it,
    // before the equals that stood after it (so a new record put first stays
    // first among its equals). Cheaper than a sort for a single change.
    template <class Before> void resortOne(const QString &id, Before before)
    {
        const qsizetype i = indexOf(id);
        if (i < 0)
            return;
        const bool left = i > 0 && before(m_items.at(i), m_items.at(i - 1));
        const bool right = !left && i + 1 < m_items.size() && before(m_items.at(i + 1), m_items.at(i));
        if (!left && !right)
            return;
        T record = m_items.takeAt(i);
        const auto pos = left ? std::upper_bound(m_items.begin(), m_items.begin() + i, record, before)
                              : std::lower_bound(m_items.begin() + i, m_items.end(), record, before);
        m_items.insert(pos - m_items.begin(), std::move(record));
        m_stale = true;
    }

    // Direct access for a change that keeps the id and every indexed key
    // (the caller promises it); e.g. a flag or an amount.
    template <class F> void modifyAt(qsizetype i, F &&fn)
    {
        T copy = m_items.at(i);
        fn(copy);
        replaceAt(i, copy);
    }

private:
    const store_detail::KeyIndex<T, Key> *singleIndex(int index) const
    {
        ensureKeys();
        return static_cast<const store_detail::KeyIndex<T, Key> *>(m_indexes[m_single[index]].get());
    }
    const store_detail::PairIndex<T> *pairIndex(int index) const
    {
        ensureKeys();
        return static_cast<const store_detail::PairIndex<T> *>(m_indexes[m_pair[index]].get());
    }
    QList<const T *> collect(const store_detail::Bucket *slots) const
    {
        QList<const T *> out;
        if (!slots)
            return out;
        out.reserve(slots->size());
        for (Slot s : *slots)
            out.append(&m_items.at(s - m_front));
        return out;
    }
    void addToIndexes(const T &record, Slot slot, bool front)
    {
        m_ids.insertNew(store_detail::IdTable::hashOf(record.id), slot);
        for (auto &index : m_indexes)
            index->add(record, slot, front);
    }
    void replaceSlotKeepingIds(Slot slot, const T &record)
    {
        const qsizetype i = slot - m_front;
        T &old = m_items[i];
        for (auto &index : m_indexes)
            index->remove(old, slot);
        if (old.id != record.id) {
            if (m_ids.find(old.id, idAt()) == slot)
                m_ids.erase(old.id, idAt());
            // Assigned once the element holds its new id, so that the probe's
            // comparisons see what the slots really hold.
            old = record;
            m_ids.assign(record.id, slot, idAt());
        } else {
            old = record;
        }
        for (auto &index : m_indexes)
            index->add(old, slot, false);
    }
    auto idAt() const
    {
        return [this](Slot s) -> const QString & { return m_items.at(s - m_front).id; };
    }
    void ensureIndexed() const
    {
        ensureKeys();
        ensureIds();
    }
    // The key indexes; a rebuild starts the slots at 0 again, so the id index
    // follows (lazily).
    void ensureKeys() const
    {
        if (!m_stale)
            return;
        auto *self = const_cast<RecordList *>(this);
        self->m_front = 0;
        for (auto &index : self->m_indexes)
            index->clear();
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const T &r = m_items.at(i);
            for (auto &index : self->m_indexes)
                index->add(r, i, false);
        }
        self->m_stale = false;
        self->m_idsStale = true;
    }
    void ensureIds() const
    {
        ensureKeys();
        if (!m_idsStale)
            return;
        auto *self = const_cast<RecordList *>(this);
        self->m_ids.clear();
        self->m_ids.reserve(m_items.size());
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (!self->m_ids.insertIfAbsent(m_items.at(i).id, i + m_front, idAt())) {
                // A repeated id can only come with a load of rows without a
                // primary key value: keep the first and index again.
                QSet<QString> seen;
                self->m_items.removeIf([&](const T &r) {
                    if (seen.contains(r.id))
                        return true;
                    seen.insert(r.id);
                    return false;
                });
                self->m_stale = true;
                ensureIndexed();
                return;
            }
        }
        self->m_idsStale = false;
    }

    QList<T> m_items;
    store_detail::IdTable m_ids;
    std::vector<std::unique_ptr<store_detail::IndexBase<T>>> m_indexes;
    std::vector<int> m_single;
    std::vector<int> m_pair;
    Slot m_front = 0;
    bool m_stale = false;    // the key indexes (and so the ids) need a rebuild
    bool m_idsStale = false; // the id index needs a rebuild
};

// Index numbers of the lists' key indexes (for RecordList::byKey and friends).
namespace idx {
enum Single : int {
    unitsByBuilding = 0,
    invoicesByBuilding = 0,
    itemsByInvoice = 0,
    paymentsByInvoice = 0,
    attachmentsByInvoice = 0,
    ledgerByUnit = 0,
    ledgerByBuilding = 1,
    ledgerByInvoice = 2,
    billIdsByBuilding = 0,
    historyByUnit = 0,
    fundByBuilding = 0,
    templatesByBuilding = 0,
};
} // namespace idx

} // namespace ravelto
