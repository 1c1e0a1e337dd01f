#pragma once

// Internal to the accounting files: one pass over an invoice's items, shares and
// payment records that gives every unit its share, credit, fund part and payment
// record at once. The queries of a whole building run this pass once per
// invoice instead of once per invoice and unit.

#include "core/money.h"
#include "core/records.h"
#include "core/store.h"
#include "core/store_lists.h"

#include <QHash>
#include <QString>
#include <QVarLengthArray>
#include <cstring>
#include <vector>

namespace ravelto::accounting_detail {

// Id equality as a size test and a memcmp. Ids are long and, in generated data,
// share most of their characters, where QString's general comparison is slow;
// this is the innermost test of every pass.
inline bool sameId(const QString &a, const QString &b)
{
    const qsizetype n = a.size();
    return n == b.size() &&
           (a.constData() == b.constData() || std::memcmp(a.constData(), b.constData(), size_t(n) * 2) == 0);
}

// What one unit has on one invoice. The pass adds the amounts held at the ends
// of the 64-bit range (money.h), never wrapping.
struct UnitFigures {
    qint64 share = 0;                     // its shares, leaving out items it paid itself
    qint64 credit = 0;                    // amount − own share of each item it paid
    qint64 fundShare = 0;                 // its shares of items the fund paid
    const UnitPayment *payment = nullptr; // first record, or none
};

// The units a pass fills, each under a slot number 0 … n−1.
class UnitSlots {
public:
    UnitSlots() = default;
    explicit UnitSlots(const std::vector<const Unit *> &units);

    int count() const { return m_count; }
    // The slot of the unit with that id, or -1.
    int slotOf(const QString &unitId) const
    {
        // Shares usually come in the same unit order item after item: try the
        // slot after the last one first; then the slot whose id is the very same
        // string (a load shares a unit's id with every record that names it),
        // and only then the hash, made on first need.
        if (m_count == 0)
            return -1;
        const int guess = m_last + 1 < m_count ? m_last + 1 : 0;
        if (sameId(m_ids[guess], unitId))
            return m_last = guess;
        for (int i = 0; i < m_count; ++i) {
            if (m_ids[i].constData() == unitId.constData() && m_ids[i].size() == unitId.size())
                return m_last = i;
        }
        if (!m_indexed) {
            m_index.reserve(m_count);
            for (int i = 0; i < m_count; ++i)
                m_index.insert(m_ids[i], i);
            m_indexed = true;
        }
        const auto it = m_index.constFind(unitId);
        if (it == m_index.cend())
            return -1;
        return m_last = it.value();
    }

private:
    int m_count = 0;
    QList<QString> m_ids;
    mutable QHash<QString, int> m_index;
    mutable bool m_indexed = false;
    mutable int m_last = -1;
};

// The building's units without those pending deletion, in unit-number order
// (stable); pointers into the store's list, valid until the next write.
std::vector<const Unit *> sortedUnitsOfBuilding(const AppStore &store, const QString &buildingId);

// The invoice's share totals computed from its items and shares (the store keeps
// them: read them through AppStore::invoiceShareTotals).
InvoiceShareTotals shareTotalsOf(const AppStore &store, const QString &invoiceId);

// Fills `out` (resized to the slot count, zeroed) with the figures of the invoice.
void invoiceFigures(const AppStore &store, const QString &invoiceId, const UnitSlots &slots,
                    std::vector<UnitFigures> &out);

// The figures of one unit on one invoice, through the (invoice, unit) indexes.
UnitFigures figuresOfUnit(const AppStore &store, const QString &invoiceId, const QString &unitId);

// What a unit has paid of a share a: 0 without a record, a when marked paid,
// else paidAmount clamped to [0, a].
inline qint64 paidOf(const UnitFigures &f)
{
    if (!f.payment)
        return 0;
    if (f.payment->paid)
        return f.share;
    const qint64 p = f.payment->paidAmount;
    return p < 0 ? 0 : (p > f.share ? f.share : p);
}

inline bool isPaid(const UnitFigures &f)
{
    return f.payment && f.payment->paid;
}
inline bool creditSettled(const UnitFigures &f)
{
    return f.payment && f.payment->creditSettled;
}

// Calls fn(const Invoice &) for the building's invoices not pending deletion, in store order.
template <class F> void forEachInvoiceOfBuilding(const AppStore &store, const QString &buildingId, F &&fn)
{
    const QSet<QString> &pending = store.pendingDeleteIds();
    store.invoiceList().forEachByKey(idx::invoicesByBuilding, buildingId, [&](const Invoice &invoice) {
        if (pending.isEmpty() || !pending.contains(invoice.id))
            fn(invoice);
    });
}

// Calls fn(const LedgerEntry &) for the unit's ledger entries not pending deletion, in store order.
template <class F> void forEachLedgerOfUnit(const AppStore &store, const QString &unitId, F &&fn)
{
    const QSet<QString> &pending = store.pendingDeleteIds();
    store.ledgerList().forEachByKey(idx::ledgerByUnit, unitId, [&](const LedgerEntry &entry) {
        if (pending.isEmpty() || !pending.contains(entry.id))
            fn(entry);
    });
}

} // namespace ravelto::accounting_detail
