#pragma once

// A small map from unit ids that keeps its keys in the order they were first
// given. A cost item's manual amounts and sub-unit choices are written as JSON
// text into the database and into backup and sync documents; with this map the
// text keeps the order the editor gave instead of sorted key order, and reads
// back in the same order. Items have a few dozen units at most, so a list with
// linear lookups is the fastest form.
//
// The interface is the part of QMap the code uses: insert (a known key keeps
// its place), operator[], value, contains, constFind, remove, erase, iteration with key()
// and the value through * and ->.

#include <QList>
#include <QString>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

namespace ravelto {

template <class V> class OrderedMap {
    using Entries = QList<std::pair<QString, V>>;

public:
    template <class It, class Ref> class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = V;
        using difference_type = qsizetype;
        using pointer = std::remove_reference_t<Ref> *;
        using reference = Ref;

        Iterator() = default;
        explicit Iterator(It it) : m_it(it) {}
        const QString &key() const { return m_it->first; }
        Ref value() const { return m_it->second; }
        Ref operator*() const { return m_it->second; }
        auto operator->() const { return &m_it->second; }
        Iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_it;
            return before;
        }
        friend bool operator==(const Iterator &a, const Iterator &b) { return a.m_it == b.m_it; }
        It base() const { return m_it; }

    private:
        It m_it{};
    };
    using iterator = Iterator<typename Entries::iterator, V &>;
    using const_iterator = Iterator<typename Entries::const_iterator, const V &>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<std::pair<QString, V>> entries)
    {
        for (const auto &[key, value] : entries)
            insert(key, value);
    }

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void clear() { m_entries.clear(); }

    // A new key goes at the end; a known one keeps its place and takes the value.
    void insert(const QString &key, const V &value)
    {
        const qsizetype at = indexOf(key);
        if (at < 0)
            m_entries.append({key, value});
        else
            m_entries[at].second = value;
    }
    // The value of the key, added at the end with V() when missing.
    V &operator[](const QString &key)
    {
        qsizetype at = indexOf(key);
        if (at < 0) {
            m_entries.append({key, V()});
            at = m_entries.size() - 1;
        }
        return m_entries[at].second;
    }
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    V value(const QString &key, const V &fallback = V()) const
    {
        const qsizetype at = indexOf(key);
        return at < 0 ? fallback : m_entries.at(at).second;
    }
    qsizetype remove(const QString &key)
    {
        const qsizetype at = indexOf(key);
        if (at < 0)
            return 0;
        m_entries.remove(at);
        return 1;
    }
    QList<QString> keys() const
    {
        QList<QString> out;
        out.reserve(m_entries.size());
        for (const auto &entry : m_entries)
            out.append(entry.first);
        return out;
    }

    iterator begin() { return iterator(m_entries.begin()); }
    iterator end() { return iterator(m_entries.end()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator cbegin() const { return const_iterator(m_entries.cbegin()); }
    const_iterator cend() const { return const_iterator(m_entries.cend()); }
    const_iterator constFind(const QString &key) const
    {
        const qsizetype at = indexOf(key);
        return at < 0 ? cend() : const_iterator(m_entries.cbegin() + at);
    }
    iterator erase(iterator it) { return iterator(m_entries.erase(it.base())); }

    // Equal when they hold the same keys in the same order with equal values:
    // the order is part of the JSON text they are written as.
    friend bool operator==(const OrderedMap &a, const OrderedMap &b) { return a.m_entries == b.m_entries; }

private:
    qsizetype indexOf(const QString &key) const
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (m_entries.at(i).first == key)
                return i;
        return -1;
    }

    Entries m_entries;
};

} // namespace ravelto
