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

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ravelto {

namespace store_detail {

using Slot = qint64;

template <class T> class IndexBase {
public:
    virtual ~IndexBase() = default;
    virtual void clear() = 0;
    virtual void reserve(qsizetype n) = 0;
    // Adds a record's slot; `front` means the slot is smaller than every other.
    virtual void add(const T &record, Slot slot, bool front) = 0;
    virtual void remove(const T &record, Slot slot) = 0;
};

template <class T, class K> class KeyIndex final : public IndexBase<T> {
public:
    using KeyFn = K (*)(const T &);
    explicit KeyIndex(KeyFn fn) : m_key(fn) {}

    void clear() override { m_map.clear(); }
    void reserve(qsizetype) override {}
    void add(const T &record, Slot slot, bool front) override
    {
        K k = m_key(record);
        if (isNone(k))
            return;
        QList<Slot> &bucket = m_map[k];
        if (front)
            bucket.prepend(slot);
        else if (bucket.isEmpty() || bucket.back() < slot)
            bucket.append(slot);
        else
            bucket.insert(std::lower_bound(bucket.begin(), bucket.end(), slot) - bucket.begin(), slot);
    }
    void remove(const T &record, Slot slot) override
    {
        K k = m_key(record);
        if (isNone(k))
            return;
        auto it = m_map.find(k);
        if (it == m_map.end())
            return;
        QList<Slot> &bucket = it.value();
        auto pos = std::lower_bound(bucket.begin(), bucket.end(), slot);
        if (pos != bucket.end() && *pos == slot)
            bucket.erase(pos);
        if (bucket.isEmpty())
            m_map.erase(it);
    }
    const QList<Slot> *find(const K &key) const
    {
        auto it = m_map.constFind(key);
        return it == m_map.cend() ? nullptr : &it.value();
    }

private:
    static bool isNone(const QString &k) { return k.isNull(); }
    static bool isNone(const std::pair<QString, QString> &k) { return k.first.isNull() || k.second.isNull(); }

    KeyFn m_key;
    QHash<K, QList<Slot>> m_map;
};

} // namespace store_detail

template <class T> class RecordList {
public:
    using Slot = store_detail::Slot;
    using Key = QString;
    using PairKey = std::pair<QString, QString>;
    // A key function returns a null QString for "no key" (the record is not indexed).
    using KeyFn = QString (*)(const T &);
    using PairKeyFn = PairKey (*)(const T &);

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
    int addPairIndex(PairKeyFn fn)
    {
        m_indexes.push_back(std::make_unique<store_detail::KeyIndex<T, PairKey>>(fn));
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
        ensureIndexed();
        auto it = m_ids.constFind(id);
        return it == m_ids.cend() ? -1 : qsizetype(it.value() - m_front);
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
        return collect(pairIndex(index)->find(PairKey(a, b)));
    }
    const T *firstByPair(int index, const QString &a, const QString &b) const
    {
        const QList<Slot> *slots = pairIndex(index)->find(PairKey(a, b));
        return slots && !slots->isEmpty() ? &m_items.at(slots->front() - m_front) : nullptr;
    }
    qsizetype countByKey(int index, const QString &key) const
    {
        const QList<Slot> *slots = singleIndex(index)->find(key);
        return slots ? slots->size() : 0;
    }
    // Calls fn(const T &) for every record with that key, in list order.
    template <class F> void forEachByKey(int index, const QString &key, F &&fn) const
    {
        const QList<Slot> *slots = singleIndex(index)->find(key);
        if (!slots)
            return;
        for (Slot s : *slots)
            fn(m_items.at(s - m_front));
    }
    template <class F> void forEachByPair(int index, const QString &a, const QString &b, F &&fn) const
    {
        const QList<Slot> *slots = pairIndex(index)->find(PairKey(a, b));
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
    // Replaces the whole list (a load); keeps the first of repeated ids.
    void reset(QList<T> items)
    {
        m_items = std::move(items);
        m_stale = true;
        ensureIndexed();
    }
    void clear() { reset({}); }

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
            m_ids.remove(old.id);
            m_ids.insert(record.id, slot);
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
        QList<Slot> slots;
        if (const QList<Slot> *found = singleIndex(index)->find(key))
            slots = *found;
        // A new id that lives outside the replaced set would be repeated: drop it first.
        QSet<QString> oldIds;
        for (Slot s : slots)
            oldIds.insert(m_items.at(s - m_front).id);
        QSet<QString> clashes;
        for (const T &r : records) {
            if (!oldIds.contains(r.id) && m_ids.contains(r.id))
                clashes.insert(r.id);
        }
        if (!clashes.isEmpty()) {
            removeIds(clashes);
            ensureIndexed();
            slots.clear();
            if (const QList<Slot> *found = singleIndex(index)->find(key))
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
    // Moves the record with that id to where `before` wants it in an already
    // sorted list (after its equals). Cheaper than a sort for a single change.
    template <class Before> void resortOne(const QString &id, Before before)
    {
        const qsizetype i = indexOf(id);
        if (i < 0)
            return;
        const bool leftOk = i == 0 || !before(m_items.at(i), m_items.at(i - 1));
        const bool rightOk = i + 1 == m_items.size() || !before(m_items.at(i + 1), m_items.at(i));
        if (leftOk && rightOk)
            return;
        T record = m_items.takeAt(i);
        auto pos = std::upper_bound(m_items.begin(), m_items.end(), record, before);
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
        ensureIndexed();
        return static_cast<const store_detail::KeyIndex<T, Key> *>(m_indexes[m_single[index]].get());
    }
    const store_detail::KeyIndex<T, PairKey> *pairIndex(int index) const
    {
        ensureIndexed();
        return static_cast<const store_detail::KeyIndex<T, PairKey> *>(m_indexes[m_pair[index]].get());
    }
    QList<const T *> collect(const QList<Slot> *slots) const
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
        m_ids.insert(record.id, slot);
        for (auto &index : m_indexes)
            index->add(record, slot, front);
    }
    void replaceSlotKeepingIds(Slot slot, const T &record)
    {
        const qsizetype i = slot - m_front;
        T &old = m_items[i];
        if (old.id != record.id) {
            if (m_ids.value(old.id, -1) == slot)
                m_ids.remove(old.id);
            m_ids.insert(record.id, slot);
        }
        for (auto &index : m_indexes)
            index->remove(old, slot);
        old = record;
        for (auto &index : m_indexes)
            index->add(old, slot, false);
    }
    void ensureIndexed() const
    {
        if (!m_stale)
            return;
        auto *self = const_cast<RecordList *>(this);
        self->m_front = 0;
        self->m_ids.clear();
        self->m_ids.reserve(m_items.size());
        for (auto &index : self->m_indexes)
            index->clear();
        bool repeated = false;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const T &r = m_items.at(i);
            const qsizetype before = self->m_ids.size();
            Slot &slot = self->m_ids[r.id];
            if (self->m_ids.size() == before) {
                repeated = true;
                break;
            }
            slot = i;
            for (auto &index : self->m_indexes)
                index->add(r, i, false);
        }
        if (repeated) {
            // Only a load can bring a repeated id (rows without a primary key
            // value): keep the first and index again.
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
        self->m_stale = false;
    }

    QList<T> m_items;
    QHash<QString, Slot> m_ids;
    std::vector<std::unique_ptr<store_detail::IndexBase<T>>> m_indexes;
    std::vector<int> m_single;
    std::vector<int> m_pair;
    Slot m_front = 0;
    bool m_stale = false;
};

} // namespace ravelto
