#pragma once

// ShareTable: the store's table of unit shares, by far its largest (every cost
// item of every invoice, once for each unit it is split over). A share is held
// as a row of 40 bytes instead of an ItemShare with four texts of its own:
//   - the ids of its invoice, item and unit as numbers in the table's IdPool,
//     which holds each such id once however many shares name it;
//   - its own id as the 16 bytes of a UUID in the form this application writes
//     (lower-case hex with dashes); an id of any other form goes into the pool
//     as a text, and reads back exactly as it was;
//   - its amount.
// Beside the rows the table keeps where each invoice's rows lie (as runs of
// consecutive positions: the rows of one invoice are written together, so an
// invoice has one run or a few), how many rows name each item, and, from its
// first use on, an index by share id.
//
// ItemShare records are made from the rows when someone asks for them (the
// whole table through items(), an invoice's shares through madeOfInvoice) and
// kept until the table next changes or the store next writes, so that the
// references and pointers handed out stay valid as long as the store promises.
// Core's own queries read the rows themselves.
//
// Like RecordList, the table never holds an id twice: a share whose id is
// already there replaces that row where it stands.

#include "core/records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVarLengthArray>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ravelto {

// Texts interned once, each under a number that stays while the pool lives.
// Number 0 is the null text (no id); the empty text has a number of its own.
class IdPool {
public:
    using Number = quint32;
    static constexpr Number kNull = 0;
    static constexpr Number kAbsent = 0xFFFFFFFFu; // what find gives for a text never interned

    IdPool();

    qsizetype size() const { return m_texts.size(); }
    const QString &text(Number n) const { return m_texts.at(n); }
    // The number of the text (the null text and the empty one alike when the
    // empty one is there: they are the same id), or kAbsent.
    Number find(QStringView text) const;
    // The number of the text, interned now when new; kNull for a null text.
    Number intern(const QString &text);
    // The same for a text as SQLite hands it over (UTF-8, not null-terminated),
    // made into a QString only when it is new: by `strings` when given (which
    // shares it with the other tables' copies) under that column slot.
    Number internUtf8(const char *utf8, qsizetype size, StringPool *strings = nullptr, int slot = 0);

private:
    struct Entry {
        quint32 hash = 0;
        Number number = kNull; // kNull: free
    };
    static quint32 hashOf(QStringView text);
    Number add(const QString &text, quint32 hash);
    void grow();

    QList<QString> m_texts;
    std::vector<Entry> m_table; // power-of-two size, at most half used
};

class ShareTable {
public:
    using Number = IdPool::Number;
    // In place of a pool number: the share's id is its uuid.
    static constexpr quint32 kUuidId = 0xFFFFFFFFu;

    struct Row {
        qint64 amount = 0;
        Number invoice = IdPool::kNull;
        Number item = IdPool::kNull;
        Number unit = IdPool::kNull;
        quint32 idText = kUuidId; // kUuidId, or the pool number of the id's text
        quint64 uuid[2] = {0, 0};
    };

private:
    struct Run {
        quint32 start;
        quint32 count;
    };
    using Runs = QVarLengthArray<Run, 1>;

public:
    // The rows and their pool as they stood: what a batch puts back, and what a
    // load fills before it takes the table's place.
    class Snapshot {
    public:
        Snapshot();
        qsizetype size() const { return m_rows.size(); }

    private:
        friend class ShareTable;
        QList<Row> m_rows;
        std::shared_ptr<IdPool> m_ids;
        // A load's snapshot comes with the invoices' runs and the items' counts.
        bool m_indexed = false;
        std::vector<Runs> m_runs;
        std::vector<quint32> m_itemCounts;
    };

    // Reads the rows of a statement over the item_shares table into a snapshot.
    class Loader {
    public:
        // `strings` (optional) makes the invoice and unit ids new to the pool,
        // shared with the other tables' copies of them.
        explicit Loader(StringPool *strings = nullptr) : m_strings(strings) {}
        void reserve(qsizetype n) { m_out.m_rows.reserve(n); }
        // Adds the statement's current row; `positions` holds the statement
        // columns of ItemShare::columns() (-1 = absent). The values read as
        // ItemShare::fromRow reads them, and a row whose id is not a text or is
        // empty is left out, as the store's loader leaves out such records.
        void add(sqlite3_stmt *stmt, const int *positions);
        // The first column (its place in ItemShare::columns()) where a row held a
        // value that ItemShare::fromRow reports as off (core/records.h), or -1.
        int offColumn() const { return m_offColumn; }
        Snapshot take()
        {
            m_out.m_indexed = true;
            return std::move(m_out);
        }

    private:
        Number key(int column, const char *utf8, qsizetype size);

        // The last value of each key column as read, the units of the item
        // before in their order, and a few recent units: the rows of an
        // invoice come together, item by item, each over the same units.
        struct Recent {
            char bytes[48];
            qsizetype size = -1;
            Number number = IdPool::kNull;
        };
        Snapshot m_out;
        StringPool *m_strings = nullptr;
        Recent m_last[3];
        std::vector<Recent> m_itemUnits[2]; // the item before, this item
        size_t m_unitIndex = 0;             // of this item's next row
        Number m_item = IdPool::kNull;
        Recent m_units[256];
        int m_offColumn = -1;
    };

    ShareTable();
    ~ShareTable();
    ShareTable(const ShareTable &) = delete;
    ShareTable &operator=(const ShareTable &) = delete;

    // ---- reading ----
    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const IdPool &ids() const { return *m_ids; }
    const Row &row(qsizetype i) const { return m_rows.at(i); }
    // The pool number of an id, or kAbsent when no row can name it.
    Number numberOf(QStringView id) const { return m_ids->find(id); }
    // The share of a row as a record.
    ItemShare record(const Row &row) const;
    QString idOf(const Row &row) const { return idOf(row, *m_ids); }
    // The id of a row of this table or of a copy of its rows, with (a copy of) its pool.
    static QString idOf(const Row &row, const IdPool &ids);
    // Every row, in table order (shared until the table next changes: a copy
    // taken here may be read on another thread, with a copy of ids()).
    const QList<Row> &rows() const { return m_rows; }

    // Every share as a record, in table order; made on first use after a change,
    // valid until the next change or dropMade.
    const QList<ItemShare> &items() const;

    // Calls fn(const Row &) for every row of the invoice, in table order.
    template <class F> void forEachOfInvoice(Number invoice, F &&fn) const
    {
        if (invoice == IdPool::kNull || invoice == IdPool::kAbsent)
            return;
        ensureRuns();
        if (invoice >= m_runs.size())
            return;
        for (const Run &run : m_runs[invoice]) {
            const Row *r = m_rows.constData() + run.start;
            for (const Row *end = r + run.count; r != end; ++r)
                fn(*r);
        }
    }
    template <class F> void forEachOfInvoice(const QString &invoiceId, F &&fn) const
    {
        forEachOfInvoice(numberOf(invoiceId), std::forward<F>(fn));
    }
    qsizetype countOfInvoice(const QString &invoiceId) const;
    // Whether any row names the item.
    bool hasSharesOfItem(const QString &itemId) const;
    // The invoice's shares as records, in table order (the whole invoice, or
    // those of one unit); valid until the next change or dropMade.
    QList<const ItemShare *> madeOfInvoice(const QString &invoiceId) const;
    QList<const ItemShare *> madeOfInvoiceUnit(const QString &invoiceId, const QString &unitId) const;
    // Copies of the invoice's shares, in table order.
    QList<ItemShare> copiesOfInvoice(const QString &invoiceId) const;

    // Lets go of the records made from the rows (the store calls it after every
    // write: what it handed out was valid until then).
    void dropMade() const;

    // ---- mutating ----
    Snapshot snapshot() const;
    bool isSharedWith(const Snapshot &snapshot) const;
    // Takes the rows and pool of a snapshot (a load, a batch undone).
    void restore(Snapshot snapshot);
    void clear();
    // Exchanges everything with another table (one filled on another thread).
    void swapContents(ShareTable &other);
    // Replaces the whole table by these records; of repeated ids the first stays.
    void resetFromTable(const QList<ItemShare> &shares);
    // Puts the share last, or in place of the row with its id.
    void append(const ItemShare &share);
    // Replaces the row with the share's id; false (and no change) when there is none.
    bool replace(const ItemShare &share);
    // Replaces the invoice's rows by `shares` (an id given twice is taken once):
    // they take the old rows' positions in turn, the surplus goes last and old
    // rows left over are removed. A given id that another row holds moves here.
    void replaceInvoice(const QString &invoiceId, const QList<ItemShare> &shares);
    // Removes every row of those invoices; returns how many went.
    qsizetype removeInvoices(const QSet<QString> &invoiceIds);

private:
    struct IdKey {
        quint32 idText = kUuidId;
        quint64 uuid[2] = {0, 0};
        bool absent = false; // a text no row can hold
    };

    IdKey keyOf(QStringView id) const;
    Row rowOf(const ItemShare &share);
    static bool sameId(const Row &row, const IdKey &key)
    {
        return row.idText == key.idText &&
               (key.idText != kUuidId || (row.uuid[0] == key.uuid[0] && row.uuid[1] == key.uuid[1]));
    }
    static quint32 idHash(const Row &row);
    static quint32 idHash(const IdKey &key);
    // The position of the row with that id, or -1.
    qsizetype positionOf(const IdKey &key) const;
    // The invoice's made records (made now when they are not), or null when it has no row.
    const std::vector<ItemShare> *madeFor(Number invoice) const;

    // Changes that keep positions update the indexes; the others mark them stale.
    void changed() const;
    void markStale()
    {
        m_runsStale = true;
        m_idsStale = true;
    }
    void ensureRuns() const;
    void ensureIdIndex() const;
    void addToRuns(const Row &row, quint32 position);
    void countItem(Number item, int delta);
    void idInsert(quint32 position);
    void idErase(quint32 position);
    // Sets the row at a position, keeping every index right.
    void setRow(quint32 position, const Row &row);
    // Removes the rows whose positions are flagged (one pass), then marks the indexes stale.
    qsizetype removeFlagged(const std::vector<bool> &flagged);

    QList<Row> m_rows;
    std::shared_ptr<IdPool> m_ids;

    mutable std::vector<Runs> m_runs;          // by invoice number
    mutable std::vector<quint32> m_itemCounts; // by item number
    mutable bool m_runsStale = false;
    // Open addressing over positions + 1 (0 = free), hashed by share id.
    mutable std::vector<quint32> m_idIndex;
    mutable qsizetype m_idCount = 0;
    mutable bool m_idsStale = true;

    mutable std::optional<QList<ItemShare>> m_all;
    mutable std::unordered_map<Number, std::vector<ItemShare>> m_made; // by invoice number
};

} // namespace ravelto
