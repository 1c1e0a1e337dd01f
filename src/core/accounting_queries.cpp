// The accounting queries: units in unit order, what a unit owes and paid on an
// invoice, balances, debtors, fund totals and month collection.
#include "core/accounting.h"
#include "core/accounting_figures.h"
#include "core/clock.h"
#include "core/jalali.h"

#include <QDate>
#include <algorithm>
#include <functional>
#include <limits>

namespace ravelto {

using namespace accounting_detail;

namespace accounting_detail {

// Slot i is units[i], and callers index their own vectors by that rule. The ids are implicitly
// shared copies, which lets slotOf recognise an id by its data pointer; the hash stays empty until
// slotOf needs it.
UnitSlots::UnitSlots(const std::vector<const Unit *> &units) : m_count(int(units.size()))
{
    m_ids.reserve(m_count);
    for (int i = 0; i < m_count; ++i)
        m_ids.append(units[size_t(i)]->id);
}

namespace {

// Only an item without a payer that is no charge is an expense of the fund: a repair of 300
// without a payer adds 300, while the same repair paid by a unit, or a charge of 300, adds
// nothing.
void addToSummary(InvoiceShareTotals &totals, const InvoiceItem &item)
{
    const bool charge = item.category == QLatin1String("charge");
    totals.hasCharge = totals.hasCharge || charge;
    if (!item.payerUnitId && !charge)
        totals.fundExpenses += item.amount;
}

// The entries of one invoice's totals by unit, under the unit's number in the
// share table's pool (kAbsent for a payer no share names: found by its text).
// Shares usually come in the same unit order item after item: the entry after
// the last one is tried first.
class TotalsByUnit {
public:
    // Both arguments are kept as references and must outlive this object. `units` has to be empty
    // here, because m_numbers starts empty and must stay index for index beside it.
    TotalsByUnit(std::vector<InvoiceShareTotals::UnitTotals> &units, const IdPool &ids)
        : m_units(units), m_ids(ids)
    {
    }

    // Finds the unit's entry or appends a zeroed one. The returned reference holds only until the
    // next call, since an append may move the vector's storage.
    InvoiceShareTotals::UnitTotals &of(IdPool::Number unit, const QString &text)
    {
        const size_t n = m_units.size();
        if (n > 0) {
            const size_t guess = m_last + 1 < n ? m_last + 1 : 0;
            // Payers that no share names all have the number kAbsent, so for them the number
            // proves nothing and the text decides.
            if (m_numbers[guess] == unit && (unit != IdPool::kAbsent || sameId(m_units[guess].unitId, text)))
                return m_units[m_last = guess];
            // The hash is complete only once there are more than kLinear entries; at exactly 48
            // the scan below still does the work. kAbsent payers are scanned for at any size,
            // since the hash never holds them.
            if (unit != IdPool::kAbsent && n > kLinear) {
                const auto it = m_index.constFind(unit);
                if (it != m_index.cend())
                    return m_units[m_last = it.value()];
            } else {
                for (size_t i = 0; i < n; ++i) {
                    if (m_numbers[i] == unit && (unit != IdPool::kAbsent || sameId(m_units[i].unitId, text)))
                        return m_units[m_last = i];
                }
            }
        }
        if (n == kLinear) {
            // From here on a hash finds the entries.
            for (size_t i = 0; i < n; ++i) {
                // kAbsent entries stay out: they would overwrite one another under the one key.
                if (m_numbers[i] != IdPool::kAbsent)
                    m_index.insert(m_numbers[i], i);
            }
        }
        // The new entry's index is n, the size before the append. With 48 entries present, the
        // loop above has just indexed 0 to 47 and this line adds 48; later appends add only
        // themselves.
        if (unit != IdPool::kAbsent && n >= kLinear)
            m_index.insert(unit, n);
        m_numbers.push_back(unit);
        m_units.push_back({text});
        return m_units[m_last = n];
    }
    InvoiceShareTotals::UnitTotals &of(IdPool::Number unit) { return of(unit, m_ids.text(unit)); }

private:
    std::vector<InvoiceShareTotals::UnitTotals> &m_units;
    const IdPool &m_ids;
    std::vector<IdPool::Number> m_numbers; // beside m_units
    // Beyond a few dozen units the entries are found by a hash.
    static constexpr size_t kLinear = 48;
    QHash<IdPool::Number, size_t> m_index;
    // Adding 1 to this start value wraps to 0, so the first guess is the first entry.
    size_t m_last = size_t(-1);
};

} // namespace

// Works in three steps: collect the items, spread the share rows over the units, then credit the
// payers. For an item of 100 paid by A with shares A 25 and B 75, A ends with credit −25 + 100 =
// 75 and B with share 75. Without a payer, A has share 25 and B 75, and the same amounts as
// fundShare. figuresOfUnit applies the same rules to a single unit, so a change here belongs there
// too.
InvoiceShareTotals shareTotalsOf(const AppStore &store, const QString &invoiceId)
{
    InvoiceShareTotals totals;
    const ShareTable &shares = store.itemShareList();
    const IdPool &ids = shares.ids();
    struct ItemInfo {
        const InvoiceItem *item;
        IdPool::Number number; // of its id
        IdPool::Number payer;  // of its payer's id (kAbsent for none)
        bool hasShares;
    };
    // Up to 16 items are held without a heap allocation; longer invoices spill to the heap.
    QVarLengthArray<ItemInfo, 16> items;
    store.invoiceItemList().forEachByKey(idx::itemsByInvoice, invoiceId, [&](const InvoiceItem &item) {
        items.append({&item, ids.find(item.id),
                      item.payerUnitId ? ids.find(*item.payerUnitId) : IdPool::kAbsent, false});
        addToSummary(totals, item);
    });
    // The share pass reads items[lastItem] before any search, so it needs at least one item.
    if (items.isEmpty())
        return totals;

    TotalsByUnit byUnit(totals.units, ids);
    qsizetype lastItem = 0;
    shares.forEachOfInvoice(invoiceId, [&](const ShareTable::Row &share) {
        // Shares come item by item: look at the last item found first.
        qsizetype k = lastItem;
        if (items[k].number != share.item) {
            k = -1;
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (items[i].number == share.item) {
                    k = i;
                    break;
                }
            }
            if (k < 0)
                return; // shares of items that no longer exist count nothing
            lastItem = k;
        }
        ItemInfo &info = items[k];
        // Set for any share row, even one with amount 0: what counts for the payer's credit is
        // that the item was divided at all.
        info.hasShares = true;
        InvoiceShareTotals::UnitTotals &u = byUnit.of(share.unit);
        // The optional is tested first because `payer` is kAbsent both for an item without a payer
        // and for a payer that no share names.
        if (info.item->payerUnitId && info.payer == share.unit) {
            // a unit never owes itself its share of what it paid
            u.credit = saturatingSub(u.credit, share.amount);
        } else {
            u.share = saturatingAdd(u.share, share.amount);
            // A charge without a payer counts here as well, although addToSummary leaves it out of
            // the fund's expenses: what units pay for it flows into the fund.
            if (!info.item->payerUnitId)
                u.fundShare = saturatingAdd(u.fundShare, share.amount);
        }
    });
    // An item that yields no shares gives its payer no credit: nobody owes it.
    for (const ItemInfo &info : std::as_const(items)) {
        if (info.hasShares && info.item->payerUnitId) {
            // The payer may have no entry yet. If C paid an item of 100 shared by A and B at 50
            // each, this call creates C's entry, found by text, and its credit becomes the full
            // 100.
            InvoiceShareTotals::UnitTotals &u = byUnit.of(info.payer, *info.item->payerUnitId);
            u.credit = saturatingAdd(u.credit, info.item->amount);
        }
    }
    return totals;
}

// Copies the kept totals into slot order and then attaches the payment records. The payment
// pointers lead into the store's list, so the figures must not be used after a write.
void invoiceFigures(const AppStore &store, const QString &invoiceId, const UnitSlots &slots,
                    std::vector<UnitFigures> &out)
{
    // Cleared before the early return below, so a reused vector never carries over figures of the
    // previous invoice.
    out.assign(size_t(slots.count()), UnitFigures{});
    const InvoiceShareTotals &totals = store.invoiceShareTotals(invoiceId);
    if (slots.count() == 0)
        return;
    for (const InvoiceShareTotals::UnitTotals &u : totals.units) {
        const int slot = slots.slotOf(u.unitId);
        // Totals can name a unit that has no slot, such as one pending deletion; its amounts are
        // left out of every slot-based figure.
        if (slot < 0)
            continue;
        UnitFigures &f = out[size_t(slot)];
        f.share = u.share;
        f.credit = u.credit;
        f.fundShare = u.fundShare;
    }
    store.unitPaymentList().forEachByKey(idx::paymentsByInvoice, invoiceId, [&](const UnitPayment &payment) {
        const int slot = slots.slotOf(payment.unitId);
        // Only an empty slot takes a record: with several records for one unit, the first one met
        // counts and later ones are ignored.
        if (slot >= 0 && !out[size_t(slot)].payment)
            out[size_t(slot)].payment = &payment;
    });
}

} // namespace accounting_detail

namespace {

// A flat 24 hours: day counts are differences of instants, not of calendar dates.
constexpr qint64 kDayMillis = 86'400'000;

} // namespace

namespace accounting_detail {

// Reads the items and share rows directly instead of the kept totals, and must give the same
// result as invoiceFigures does for this unit. The whole amount of each item it paid is credited
// first, then its own shares of those items are taken off again.
UnitFigures figuresOfUnit(const AppStore &store, const QString &invoiceId, const QString &unitId)
{
    UnitFigures f;
    const ShareTable &shares = store.itemShareList();
    struct ItemInfo {
        const InvoiceItem *item;
        IdPool::Number number; // of its id
        bool paidByUnit;
    };
    QVarLengthArray<ItemInfo, 16> items;
    store.invoiceItemList().forEachByKey(idx::itemsByInvoice, invoiceId, [&](const InvoiceItem &item) {
        const bool paidByUnit = item.payerUnitId && sameId(*item.payerUnitId, unitId);
        // An item that yields no shares gives its payer no credit: nobody owes it.
        if (paidByUnit && shares.hasSharesOfItem(item.id))
            f.credit = saturatingAdd(f.credit, item.amount);
        items.append({&item, shares.numberOf(item.id), paidByUnit});
    });
    const IdPool::Number unit = shares.numberOf(unitId);
    // Without a number in the share table the unit has no shares to look for, but the credit
    // gathered above still stands: a payer need not share in the item it paid.
    if (!items.isEmpty() && unit != IdPool::kAbsent && unit != IdPool::kNull) {
        // Only this unit's shares of the invoice.
        shares.forEachOfInvoice(invoiceId, [&](const ShareTable::Row &share) {
            if (share.unit != unit)
                return;
            // A row whose item is not among the invoice's items matches nothing here and so adds
            // nothing, as in shareTotalsOf.
            for (const ItemInfo &info : items) {
                if (info.number != share.item)
                    continue;
                if (info.paidByUnit) {
                    f.credit = saturatingSub(f.credit, share.amount);
                } else {
                    f.share = saturatingAdd(f.share, share.amount);
                    if (!info.item->payerUnitId)
                        f.fundShare = saturatingAdd(f.fundShare, share.amount);
                }
                return;
            }
        });
    }
    f.payment = store.paymentByInvoiceUnit(invoiceId, unitId);
    return f;
}

} // namespace accounting_detail

namespace {

// Balance and oldest open debt of every unit of a building, in one pass over
// its invoices and the units' ledger entries.
struct BuildingBalances {
    // All three vectors run in parallel: index i is the same unit in each, and also its slot in
    // buildingBalances.
    std::vector<const Unit *> units;
    std::vector<MoneyTotal> balance;
    std::vector<qint64> oldest; // min date of an open debt; max() when none
};

// The largest value, so that std::min replaces it with the first real date.
constexpr qint64 kNoDate = std::numeric_limits<qint64>::max();

void addLedgerOf(const AppStore &store, const QString &unitId, MoneyTotal &balance, qint64 &oldest);

// Negative balances are debts. A share of 100 with 40 paid gives −60; an open credit of 30 on
// another invoice lifts it to −30; an unsettled ledger debit of 10 brings it to −40. unitBalance
// follows the same rules for one unit, so change both together.
BuildingBalances buildingBalances(const AppStore &store, const QString &buildingId)
{
    BuildingBalances b;
    b.units = sortedUnitsOfBuilding(store, buildingId);
    const size_t n = b.units.size();
    b.balance.assign(n, MoneyTotal());
    b.oldest.assign(n, kNoDate);
    if (n == 0)
        return b;

    const UnitSlots slots(b.units);
    std::vector<UnitFigures> figs;
    forEachInvoiceOfBuilding(store, buildingId, [&](const Invoice &invoice) {
        if (!invoice.active)
            return;
        invoiceFigures(store, invoice.id, slots, figs);
        const bool settled = invoice.status == InvoiceStatus::settled;
        for (size_t i = 0; i < n; ++i) {
            const UnitFigures &f = figs[i];
            if (f.share > 0 && !isPaid(f)) {
                b.balance[i] += paidOf(f) - f.share; // within [−share, 0]
                // A part payment does not move the date: the debt stays as old as its invoice
                // until the share is marked paid.
                b.oldest[i] = std::min(b.oldest[i], invoice.date);
            }
            // A credit counts until either the invoice is settled or the unit's own record marks
            // it as settled.
            if (f.credit > 0 && !settled && !creditSettled(f))
                b.balance[i] += f.credit;
        }
    });
    for (size_t i = 0; i < n; ++i)
        addLedgerOf(store, b.units[i]->id, b.balance[i], b.oldest[i]);
    return b;
}

// Instants whose local date lies in one Jalali month. Two integer comparisons
// per invoice instead of a calendar conversion; instants within a few hours of
// either end (where a clock change may move local midnight) are converted.
class MonthRange {
public:
    // The key is year × 100 + month: 140307 splits into year 1403 and month 7. The range ends
    // where the next month starts, so for 140312 the end comes from the first day of 1404.
    explicit MonthRange(int monthKey) : m_key(monthKey)
    {
        const int year = monthKey / 100;
        const int month = monthKey % 100;
        const QDate first = fromJalali(year, month, 1);
        const QDate next = month >= 12 ? fromJalali(year + 1, 1, 1) : fromJalali(year, month + 1, 1);
        // m_valid stays false, and `contains` then converts every instant instead of comparing it
        // with a range that was never set.
        if (!first.isValid() || !next.isValid())
            return;
        // Both ends are local midnights, so the range depends on the time zone in force when it is
        // built.
        m_start = first.startOfDay().toMSecsSinceEpoch();
        m_end = next.startOfDay().toMSecsSinceEpoch();
        m_valid = true;
    }
    bool contains(qint64 millis) const
    {
        if (!m_valid)
            return jalaliMonthKey(millis) == m_key;
        // Four hours, 14,400,000 ms, on each side of a boundary. An instant exactly that far away
        // is already compared directly, as nearBoundary excludes both of its ends.
        constexpr qint64 margin = 4 * 3'600'000;
        if (nearBoundary(millis, m_start, margin) || nearBoundary(millis, m_end, margin))
            return jalaliMonthKey(millis) == m_key;
        return millis >= m_start && millis < m_end;
    }

private:
    static bool nearBoundary(qint64 millis, qint64 boundary, qint64 margin)
    {
        return millis > boundary - margin && millis < boundary + margin;
    }
    int m_key;
    qint64 m_start = 0;
    qint64 m_end = 0;
    bool m_valid = false;
};

} // namespace

// ---- units ----

qint64 unitNumberKey(const QString &unitNumber)
{
    // The key is the first run of ASCII digits: "A-12b3" gives 12. Text without such digits, or
    // with a number too large for 64 bits, gets 9999 and so sorts after units 1 to 9998 but before
    // unit 10000.
    constexpr qint64 kNone = 9999;
    qsizetype i = 0;
    const qsizetype n = unitNumber.size();
    while (i < n && !(unitNumber[i] >= u'0' && unitNumber[i] <= u'9'))
        ++i;
    if (i == n)
        return kNone;
    qint64 value = 0;
    for (; i < n && unitNumber[i] >= u'0' && unitNumber[i] <= u'9'; ++i) {
        const int digit = unitNumber[i].unicode() - u'0';
        // Tested before multiplying, since signed overflow is undefined. The limit ends in
        // ...5807: after 922337203685477580 a digit 7 still fits, while for 8 the bound drops to
        // ...579 and the function returns kNone.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return kNone;
        value = value * 10 + digit;
    }
    return value;
}

namespace accounting_detail {

std::vector<const Unit *> sortedUnitsOfBuilding(const AppStore &store, const QString &buildingId)
{
    // The key is parsed once per unit here rather than again in each comparison of the sort.
    struct Keyed {
        qint64 key;
        const Unit *unit;
    };
    std::vector<Keyed> keyed;
    const QSet<QString> &pending = store.pendingDeleteIds();
    store.unitList().forEachByKey(idx::unitsByBuilding, buildingId, [&](const Unit &unit) {
        if (pending.isEmpty() || !pending.contains(unit.id))
            keyed.push_back({unitNumberKey(unit.unitNumber), &unit});
    });
    // Equal keys are common, since "12" and "12b" both give 12. A stable sort keeps them in list
    // order, so slots and listings do not change from call to call.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    std::vector<const Unit *> units;
    units.reserve(keyed.size());
    for (const Keyed &k : keyed)
        units.push_back(k.unit);
    return units;
}

} // namespace accounting_detail

// Returns copies, which remain usable after a write to the store, unlike the pointers of
// sortedUnitsOfBuilding.
QList<Unit> unitsOfBuilding(const AppStore &store, const QString &buildingId)
{
    QList<Unit> units;
    for (const Unit *unit : sortedUnitsOfBuilding(store, buildingId))
        units.append(*unit);
    return units;
}

std::optional<Unit> unitById(const AppStore &store, const std::optional<QString> &unitId)
{
    if (!unitId)
        return std::nullopt;
    if (const Unit *unit = store.unitIncludingPending(*unitId))
        return *unit;
    return std::nullopt;
}

// ---- one invoice ----

QList<InvoiceItem> itemsOfInvoice(const AppStore &store, const QString &invoiceId)
{
    QList<InvoiceItem> items;
    store.invoiceItemList().forEachByKey(idx::itemsByInvoice, invoiceId,
                                         [&](const InvoiceItem &item) { items.append(item); });
    return items;
}

QList<ItemShare> sharesOfInvoice(const AppStore &store, const QString &invoiceId)
{
    return store.itemShareList().copiesOfInvoice(invoiceId);
}

QList<UnitPayment> paymentsOfInvoice(const AppStore &store, const QString &invoiceId)
{
    QList<UnitPayment> payments;
    store.unitPaymentList().forEachByKey(idx::paymentsByInvoice, invoiceId,
                                         [&](const UnitPayment &payment) { payments.append(payment); });
    return payments;
}

std::optional<UnitPayment> paymentOf(const AppStore &store, const QString &invoiceId, const QString &unitId)
{
    if (const UnitPayment *payment = store.paymentByInvoiceUnit(invoiceId, unitId))
        return *payment;
    return std::nullopt;
}

// Works out all figures of the unit to return one of them. Code that needs share, credit and
// payment together should call figuresOfUnit once.
qint64 unitShare(const AppStore &store, const QString &invoiceId, const QString &unitId)
{
    return figuresOfUnit(store, invoiceId, unitId).share;
}

// The credit as it arose from the items: neither a settled invoice nor a settled mark on the
// record lowers it. unitBalance tests both itself before counting it.
qint64 unitCredit(const AppStore &store, const QString &invoiceId, const QString &unitId)
{
    return figuresOfUnit(store, invoiceId, unitId).credit;
}

bool isUnitPaid(const AppStore &store, const QString &invoiceId, const QString &unitId)
{
    const UnitPayment *payment = store.paymentByInvoiceUnit(invoiceId, unitId);
    return payment && payment->paid;
}

bool isCreditSettled(const AppStore &store, const QString &invoiceId, const QString &unitId)
{
    const UnitPayment *payment = store.paymentByInvoiceUnit(invoiceId, unitId);
    return payment && payment->creditSettled;
}

// Looks at the recorded amount without comparing it to the share: a record of 100 on a share of
// 100 is still partial as long as it is not marked paid.
bool isPartiallyPaid(const AppStore &store, const QString &invoiceId, const QString &unitId)
{
    const UnitPayment *payment = store.paymentByInvoiceUnit(invoiceId, unitId);
    return payment && !payment->paid && payment->paidAmount >= 1;
}

// The result lies between 0 and the share: on a share of 100, a record of 130 counts as 100, one
// of −5 as 0, and one marked paid as 100 whatever its amount.
qint64 unitPaidAmount(const AppStore &store, const QString &invoiceId, const QString &unitId)
{
    return paidOf(figuresOfUnit(store, invoiceId, unitId));
}

qint64 invoiceTotal(const AppStore &store, const QString &invoiceId)
{
    MoneyTotal total;
    store.invoiceItemList().forEachByKey(idx::itemsByInvoice, invoiceId,
                                         [&](const InvoiceItem &item) { total += item.amount; });
    return total.value();
}

namespace {

// The units of the invoice's building with their figures; `units` and `figs` run in parallel.
void invoiceUnitFigures(const AppStore &store, const Invoice &invoice, std::vector<const Unit *> &units,
                        std::vector<UnitFigures> &figs)
{
    // The units come first because their order fixes the slots; figs[i] then belongs to units[i].
    // The temporary UnitSlots lives until the call returns, which is enough, as nothing in `figs`
    // points into it.
    units = sortedUnitsOfBuilding(store, invoice.buildingId);
    invoiceFigures(store, invoice.id, UnitSlots(units), figs);
}

} // namespace

QList<Unit> unitsOfInvoice(const AppStore &store, const Invoice &invoice)
{
    std::vector<const Unit *> units;
    std::vector<UnitFigures> figs;
    invoiceUnitFigures(store, invoice, units, figs);
    QList<Unit> result;
    for (size_t i = 0; i < units.size(); ++i) {
        // A unit whose only shares are of items it paid itself has share 0 and is not listed.
        if (figs[i].share > 0)
            result.append(*units[i]);
    }
    return result;
}

// The pair is (paid, due). Both halves have the same type, so the compiler will not notice if a
// caller swaps them.
std::pair<qint64, qint64> invoiceCollection(const AppStore &store, const Invoice &invoice)
{
    std::vector<const Unit *> units;
    std::vector<UnitFigures> figs;
    invoiceUnitFigures(store, invoice, units, figs);
    MoneyTotal paid;
    MoneyTotal due;
    for (const UnitFigures &f : figs) {
        if (f.share > 0) {
            paid += paidOf(f);
            due += f.share;
        }
    }
    return {paid.value(), due.value()};
}

double invoiceCollectionRatio(const AppStore &store, const Invoice &invoice)
{
    const auto [paid, due] = invoiceCollection(store, invoice);
    // With nothing due the invoice counts as collected; this also prevents a division by zero.
    if (due < 1)
        return 1.0;
    const double ratio = double(paid) / double(due);
    return std::clamp(ratio, 0.0, 1.0);
}

// True as well when no unit has a share. sharesAllPaid differs in that case, so the two cannot
// stand in for each other.
bool allUnitsPaid(const AppStore &store, const Invoice &invoice)
{
    std::vector<const Unit *> units;
    std::vector<UnitFigures> figs;
    invoiceUnitFigures(store, invoice, units, figs);
    return std::all_of(figs.begin(), figs.end(),
                       [](const UnitFigures &f) { return f.share <= 0 || isPaid(f); });
}

namespace {

// Some unit has a share on the invoice and every unit with a share is paid.
bool sharesAllPaid(const std::vector<UnitFigures> &figs)
{
    bool any = false;
    for (const UnitFigures &f : figs) {
        if (f.share <= 0)
            continue;
        if (!isPaid(f))
            return false;
        any = true;
    }
    return any;
}

} // namespace

// An invoice without any share is never ready, even though allUnitsPaid is true for it: there has
// to be at least one share, and every one must be marked paid. A recorded amount that covers the
// share is not enough without the mark.
bool isReadyToSettle(const AppStore &store, const Invoice &invoice)
{
    if (!invoice.active || invoice.status != InvoiceStatus::open)
        return false;
    std::vector<const Unit *> units;
    std::vector<UnitFigures> figs;
    invoiceUnitFigures(store, invoice, units, figs);
    return sharesAllPaid(figs);
}

QList<Invoice> invoicesReadyToSettle(const AppStore &store, const QString &buildingId)
{
    QList<Invoice> ready;
    std::optional<UnitSlots> slots;
    std::vector<UnitFigures> figs;
    forEachInvoiceOfBuilding(store, buildingId, [&](const Invoice &invoice) {
        if (!invoice.active || invoice.status != InvoiceStatus::open)
            return;
        // Made at the first open invoice and then reused, so a building without open invoices
        // never has its units sorted.
        if (!slots)
            slots.emplace(sortedUnitsOfBuilding(store, buildingId));
        invoiceFigures(store, invoice.id, *slots, figs);
        if (sharesAllPaid(figs))
            ready.append(invoice);
    });
    return ready;
}

// ---- balances and debtors ----

qint64 unitBalance(const AppStore &store, const QString &unitId)
{
    // The unit is needed for its building, whose invoices are then walked; an unknown id gives 0.
    // Only this unit's figures are computed per invoice, where buildingBalances fills those of all
    // units.
    const Unit *unit = store.unitIncludingPending(unitId);
    if (!unit)
        return 0;
    MoneyTotal balance;
    forEachInvoiceOfBuilding(store, unit->buildingId, [&](const Invoice &invoice) {
        if (!invoice.active)
            return;
        const UnitFigures f = figuresOfUnit(store, invoice.id, unitId);
        if (f.share > 0 && !isPaid(f))
            balance += paidOf(f) - f.share;
        if (f.credit > 0 && invoice.status != InvoiceStatus::settled && !creditSettled(f))
            balance += f.credit;
    });
    forEachLedgerOfUnit(store, unitId, [&](const LedgerEntry &entry) {
        if (entry.settled)
            return;
        // Any type other than credit lowers the balance, as in addLedgerOf.
        if (entry.type == LedgerType::credit)
            balance += entry.amount;
        else
            balance -= entry.amount;
    });
    return balance.value();
}

namespace {

// The debtors among the balances, largest debt first (equal debts in unit order).
QList<DebtorEntry> debtorsFrom(const std::vector<const Unit *> &units, const std::vector<MoneyTotal> &balance,
                               const std::vector<qint64> &oldest, qint64 now, int minDays)
{
    QList<DebtorEntry> debtors;
    for (size_t i = 0; i < balance.size(); ++i) {
        if (balance[i].sign() >= 0)
            continue;
        const bool hasOldest = oldest[i] != kNoDate;
        // Truncated toward zero: a debt dated more than a day ahead has negative days.
        const qint64 days = hasOldest ? saturatingSub(now, oldest[i]) / kDayMillis : 0;
        // With minDays 0 this still drops a debt dated a day and a half ahead (−1 days), but keeps
        // one dated half a day ahead, which truncates to 0.
        if (days < minDays)
            continue;
        // The sum is negated before it is narrowed to 64 bits, because the lowest qint64 has no
        // positive counterpart. A debtor without a dated debt gets `now` as its date, which makes
        // its age 0 days.
        debtors.append(DebtorEntry{saturated(-balance[i].exact()), hasOldest ? oldest[i] : now, *units[i]});
    }
    std::stable_sort(debtors.begin(), debtors.end(),
                     [](const DebtorEntry &x, const DebtorEntry &y) { return x.debt > y.debt; });
    return debtors;
}

// The building's manual fund entries, but those whose delete waits behind an undo.
void addFundEntriesOf(const AppStore &store, const QString &buildingId, MoneyTotal &deposits,
                      MoneyTotal &withdrawals)
{
    const QSet<QString> &pending = store.pendingDeleteIds();
    store.fundEntryList().forEachByKey(idx::fundByBuilding, buildingId, [&](const FundEntry &entry) {
        if (!pending.isEmpty() && pending.contains(entry.id))
            return;
        if (entry.type == FundEntryType::deposit)
            deposits += entry.amount;
        else
            withdrawals += entry.amount;
    });
}

// Adds to what the caller passes in and resets neither value, so invoice and ledger amounts build
// up in the same balance. Credits leave `oldest` alone; only debits can make the debt older.
void addLedgerOf(const AppStore &store, const QString &unitId, MoneyTotal &balance, qint64 &oldest)
{
    forEachLedgerOfUnit(store, unitId, [&](const LedgerEntry &entry) {
        if (entry.settled)
            return;
        if (entry.type == LedgerType::credit) {
            balance += entry.amount;
        } else {
            balance -= entry.amount;
            oldest = std::min(oldest, entry.date);
        }
    });
}

} // namespace

QList<DebtorEntry> debtorsOfBuilding(const AppStore &store, const QString &buildingId, int minDays)
{
    const qint64 now = nowMillis();
    const BuildingBalances b = buildingBalances(store, buildingId);
    return debtorsFrom(b.units, b.balance, b.oldest, now, minDays);
}

// Debts only: a unit in credit does not offset another's debt. Balances of −60, +50 and −10 give
// 70.
qint64 totalOverdue(const AppStore &store, const QString &buildingId)
{
    const BuildingBalances b = buildingBalances(store, buildingId);
    MoneyTotal total;
    for (const MoneyTotal &balance : b.balance) {
        if (balance.sign() < 0)
            total -= balance;
    }
    return total.value();
}

qint64 totalOverdueAllBuildings(const AppStore &store)
{
    MoneyTotal total;
    for (const Building &building : store.buildings())
        total += totalOverdue(store, building.id);
    return total.value();
}

// ---- fund, month collection, charge ----

FundTotals fundTotals(const AppStore &store, const QString &buildingId)
{
    MoneyTotal collected, deposits, fundExpenses, withdrawals;
    const UnitSlots slots(sortedUnitsOfBuilding(store, buildingId));
    std::vector<UnitFigures> figs;
    forEachInvoiceOfBuilding(store, buildingId, [&](const Invoice &invoice) {
        if (!invoice.active)
            return;
        invoiceFigures(store, invoice.id, slots, figs);
        // Added per invoice and independent of the units' figures, so an expense counts in full
        // even if no unit has paid towards it.
        fundExpenses += store.invoiceShareTotals(invoice.id).fundExpenses;
        const bool settled = invoice.status == InvoiceStatus::settled;
        for (const UnitFigures &f : figs) {
            // Also guards the division below against a zero share.
            if (f.share <= 0 || f.fundShare <= 0)
                continue;
            // Settling an invoice counts every share on it as paid in full, whatever the payment
            // records say.
            const qint64 paid = settled ? f.share : paidOf(f);
            // The fund's part of the payment, formed in 128 bits before the division.
            collected += qint64(static_cast<__int128>(paid) * f.fundShare / f.share);
        }
    });
    addFundEntriesOf(store, buildingId, deposits, withdrawals);
    return FundTotals{collected.value(), deposits.value(), fundExpenses.value(), withdrawals.value()};
}

MonthCollection monthCollection(const AppStore &store, const QString &buildingId, int monthKey)
{
    MoneyTotal collected, expected;
    const MonthRange month(monthKey);
    std::optional<UnitSlots> slots;
    std::vector<UnitFigures> figs;
    forEachInvoiceOfBuilding(store, buildingId, [&](const Invoice &invoice) {
        if (!invoice.active || !month.contains(invoice.date))
            return;
        // Units are sorted only once an active invoice of the month turns up; a month without one
        // returns zeros without that work.
        if (!slots) {
            slots.emplace(sortedUnitsOfBuilding(store, buildingId));
        }
        invoiceFigures(store, invoice.id, *slots, figs);
        const bool settled = invoice.status == InvoiceStatus::settled;
        for (const UnitFigures &f : figs) {
            if (f.share <= 0)
                continue;
            expected += f.share;
            collected += settled ? f.share : paidOf(f);
        }
    });
    return MonthCollection{collected.value(), expected.value()};
}

// Inactive invoices count too, unlike in monthCollection: a charge item on any invoice dated in
// the month makes it issued.
bool isMonthlyChargeIssued(const AppStore &store, const QString &buildingId, int monthKey)
{
    const MonthRange month(monthKey);
    bool issued = false;
    forEachInvoiceOfBuilding(store, buildingId, [&](const Invoice &invoice) {
        // Once a charge is found, the remaining invoices are passed over without reading their
        // items.
        if (issued || !month.contains(invoice.date))
            return;
        store.invoiceItemList().forEachByKey(idx::itemsByInvoice, invoice.id, [&](const InvoiceItem &item) {
            if (item.category == QLatin1String("charge"))
                issued = true;
        });
    });
    return issued;
}

qint64 unitMonthlyCharge(const AppStore &store, const Unit &unit)
{
    qint64 charge = unit.monthlyCharge;
    // A unit without a charge of its own takes the building's, or 0 if the building is not found.
    // With a building charge of 500 and unitCount 2 the result is 1000.
    if (charge < 1) {
        const Building *building = store.buildingIncludingPending(unit.buildingId);
        charge = building ? building->monthlyCharge : 0;
    }
    const qint64 count = unit.unitCount < 1 ? 1 : unit.unitCount;
    qint64 result = 0;
    // count is at least 1, so the sign of the charge alone tells at which end of the range an
    // overflow is held.
    if (__builtin_mul_overflow(charge, count, &result))
        return charge > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

QList<ChargeLine> monthlyChargeLines(const AppStore &store, const QString &buildingId)
{
    QList<ChargeLine> lines;
    for (const Unit &unit : unitsOfBuilding(store, buildingId)) {
        const qint64 charge = unitMonthlyCharge(store, unit);
        // Units with nothing to charge get no line, so the list can be shorter than the building's
        // unit list.
        if (charge >= 1)
            lines.append(ChargeLine{unit, charge});
    }
    return lines;
}

QString monthlyChargeTitle(qint64 millis)
{
    return QStringLiteral("شارژ ") + jalaliMonthName(millis) + QLatin1Char(' ') + jalaliYearText(millis);
}

// ---- every figure of a building ----

QList<DebtorEntry> BuildingOverview::debtorsOlderThan(int minDays) const
{
    QList<DebtorEntry> out;
    for (const DebtorEntry &d : debtors) {
        // Measures against the overview's stored `now`, not the current time, so ages agree with
        // the other figures however late this is called. `debtors` was already filtered at 0 days,
        // so a negative minDays brings nothing back.
        if (saturatingSub(now, d.oldestDueAt) / kDayMillis >= minDays)
            out.append(d);
    }
    return out;
}

// Gathers in a single walk over the invoices what the separate queries above compute one by one:
// balances, debtors, month collection, fund totals and invoices ready to settle. The rules are
// repeated here, so a change to one of those queries has to be made here as well.
BuildingOverview buildingOverview(const AppStore &store, const QString &buildingId, int monthKey)
{
    BuildingOverview o;
    o.now = nowMillis();
    const std::vector<const Unit *> units = sortedUnitsOfBuilding(store, buildingId);
    const size_t n = units.size();
    std::vector<MoneyTotal> balance(n);
    std::vector<qint64> oldest(n, kNoDate);
    const UnitSlots slots(units);
    const MonthRange month(monthKey);
    std::vector<UnitFigures> figs;
    MoneyTotal monthExpected, monthCollected, fundCollected, fundExpenses, deposits, withdrawals, overdue;

    forEachInvoiceOfBuilding(store, buildingId, [&](const Invoice &invoice) {
        // The counts and the charge flag are taken before the test for active, so inactive
        // invoices are included in them; the money figures after that test leave them out.
        ++o.invoiceCount;
        const bool settled = invoice.status == InvoiceStatus::settled;
        if (!settled)
            ++o.openInvoiceCount;
        const bool inMonth = month.contains(invoice.date);
        if (inMonth)
            ++o.invoicesInMonth;
        const InvoiceShareTotals &items = store.invoiceShareTotals(invoice.id);
        if (inMonth && items.hasCharge)
            o.monthlyChargeIssued = true;
        if (!invoice.active)
            return;
        invoiceFigures(store, invoice.id, slots, figs);
        fundExpenses += items.fundExpenses;

        // Together these replace sharesAllPaid: allPaid alone would stay true on an invoice
        // without shares.
        bool anyShare = false;
        bool allPaid = true;
        for (size_t i = 0; i < n; ++i) {
            const UnitFigures &f = figs[i];
            if (f.share > 0) {
                anyShare = true;
                const qint64 paid = paidOf(f);
                if (!isPaid(f)) {
                    allPaid = false;
                    balance[i] += paid - f.share;
                    oldest[i] = std::min(oldest[i], invoice.date);
                }
                if (inMonth) {
                    monthExpected += f.share;
                    // A settled invoice counts as fully collected for the month and the fund,
                    // while the balance above goes by the payment record alone.
                    monthCollected += settled ? f.share : paid;
                }
                if (f.fundShare > 0) {
                    const qint64 counted = settled ? f.share : paid;
                    fundCollected += qint64(static_cast<__int128>(counted) * f.fundShare / f.share);
                }
            }
            if (f.credit > 0 && !settled && !creditSettled(f))
                balance[i] += f.credit;
        }
        if (!settled && anyShare && allPaid)
            o.readyToSettle.append(invoice);
    });

    for (size_t i = 0; i < n; ++i) {
        addLedgerOf(store, units[i]->id, balance[i], oldest[i]);
        // Tested only after the ledger is added, since that can turn the sign: −60 from invoices
        // and an unsettled credit of 80 give +20, which is not overdue.
        if (balance[i].sign() < 0)
            overdue -= balance[i];
    }
    o.totalOverdue = overdue.value();
    // The limit of 0 days leaves out debts dated more than a day ahead, though totalOverdue
    // includes them, so the listed debts can add up to less than that total.
    o.debtors = debtorsFrom(units, balance, oldest, o.now, 0);

    addFundEntriesOf(store, buildingId, deposits, withdrawals);
    o.month = MonthCollection{monthCollected.value(), monthExpected.value()};
    o.fund = FundTotals{fundCollected.value(), deposits.value(), fundExpenses.value(), withdrawals.value()};
    return o;
}

} // namespace ravelto
