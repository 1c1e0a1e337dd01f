// The accounting writes: invoice save and copy, the monthly charge invoice and
// the payment writes. Each runs through the store's write primitive: one
// transaction, the lists patched after the commit, one notification. A failure
// leaves the database and the lists as they were.
#include "core/accounting.h"
#include "core/accounting_figures.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/jalali.h"

#include <QHash>
#include <limits>

namespace ravelto {

using namespace accounting_detail;

namespace {

UnitPayment newPayment(const QString &invoiceId, const QString &unitId)
{
    UnitPayment payment;
    payment.id = newId();
    payment.invoiceId = invoiceId;
    payment.unitId = unitId;
    return payment;
}

// A new open, active invoice without a manual place; the save stamps updatedAt.
Invoice newInvoice(const QString &buildingId, const QString &title, qint64 date)
{
    Invoice invoice;
    invoice.id = newId();
    invoice.buildingId = buildingId;
    invoice.title = title;
    invoice.date = date;
    invoice.status = InvoiceStatus::open;
    invoice.active = true;
    invoice.sortOrder = 0;
    invoice.createdAt = nowMillis();
    invoice.updatedAt = 0;
    return invoice;
}

bool invoiceBefore(const Invoice &a, const Invoice &b)
{
    return invoiceOrder(a, b) < 0;
}

// Whether every unit with a share on the invoice is paid, reading `override`
// in place of the stored record of its unit.
bool allUnitsPaidWith(const AppStore &store, const Invoice &invoice, const UnitPayment &override)
{
    // The units and the figures are matched by index: figs[i] belongs to units[i] because the
    // slots are built from this same list.
    const std::vector<const Unit *> units = sortedUnitsOfBuilding(store, invoice.buildingId);
    std::vector<UnitFigures> figs;
    invoiceFigures(store, invoice.id, UnitSlots(units), figs);
    for (size_t i = 0; i < units.size(); ++i) {
        // A unit with no share cannot hold an invoice back, so an invoice without any shares
        // counts as fully paid.
        if (figs[i].share <= 0)
            continue;
        // The store still holds the record from before the write, so the unit being toggled has to
        // be read from `override`.
        const bool paid = units[i]->id == override.unitId ? override.paid : isPaid(figs[i]);
        if (!paid)
            return false;
    }
    return true;
}

} // namespace

// ---- invoice save ----

void saveInvoice(AppStore &store, Invoice &invoice, const QList<InvoiceItem> &items, bool isNew)
{
    invoice.updatedAt = nowMillis();
    for (const InvoiceItem &item : items) {
        // An item with another invoice's id would be written into that invoice.
        if (item.invoiceId != invoice.id) {
            store.writeNothing();
            throw Error(QStringLiteral("قلم هزینه «%1» به این فاکتور تعلق ندارد.").arg(item.title));
        }
    }

    // A unit hidden by a running undo gets no share.
    const QList<Unit> units = unitsOfBuilding(store, invoice.buildingId);
    // Shares are computed per item, so a unit can have several rows on one invoice. An item that
    // yields no shares, such as one with amount 0, is still saved.
    QList<ItemShare> shares;
    for (const InvoiceItem &item : items) {
        for (const auto &[unitId, amount] : computeItemShares(item, units)) {
            ItemShare share;
            share.id = newId();
            share.invoiceId = invoice.id;
            share.itemId = item.id;
            share.unitId = unitId;
            share.amount = amount;
            shares.append(share);
        }
    }

    // The payment state carries over unchanged; when a unit has several records the last one wins.
    QHash<QString, const UnitPayment *> old;
    // The map holds addresses of the store's records, not copies. They are copied into `payments`
    // before store.write replaces those records in the list.
    store.unitPaymentList().forEachByKey(idx::paymentsByInvoice, invoice.id, [&](const UnitPayment &payment) {
        old.insert(payment.unitId, &payment);
    });
    // One record per unit, however many items it shares in. A unit that no longer has a share gets
    // none here, so its old record goes with the delete below.
    QList<UnitPayment> payments;
    QSet<QString> seen;
    for (const ItemShare &share : std::as_const(shares)) {
        if (seen.contains(share.unitId))
            continue;
        seen.insert(share.unitId);
        UnitPayment payment;
        if (const UnitPayment *previous = old.value(share.unitId)) {
            // paidAmount is not adjusted to a changed share, so it can exceed one that has shrunk;
            // toggleUnitPaid and settleUnitAccount clamp it before they work out what is missing.
            payment = *previous;
            payment.invoiceId = invoice.id;
            payment.unitId = share.unitId;
        } else {
            payment = newPayment(invoice.id, share.unitId);
        }
        payments.append(payment);
    }

    const Invoice stored = invoice;
    store.write(
        [&](StoreWriter &w) {
            w.save(stored);
            // The deletes must come before the inserts: they match by invoiceId, so run afterwards
            // they would also remove the rows just written.
            w.deleteWhere(InvoiceItem::kTable, "invoiceId", stored.id);
            w.deleteWhere(ItemShare::kTable, "invoiceId", stored.id);
            w.deleteWhere(UnitPayment::kTable, "invoiceId", stored.id);
            for (const InvoiceItem &item : items)
                w.insert(item);
            for (const ItemShare &share : std::as_const(shares))
                w.insert(share);
            for (const UnitPayment &payment : std::as_const(payments))
                w.insert(payment);
        },
        [&](StoreLists &lists) {
            if (isNew)
                lists.invoices.prepend(stored);
            else
                lists.invoices.replace(stored); // no change when the list no longer holds it
            lists.invoiceItems.replaceByKey(idx::itemsByInvoice, stored.id, items);
            lists.itemShares.replaceInvoice(stored.id, shares);
            lists.unitPayments.replaceByKey(idx::paymentsByInvoice, stored.id, payments);
            // A new invoice was put first whatever its date, so its place by invoiceBefore is
            // found only now, once the list holds the saved version.
            lists.invoices.resortOne(stored.id, invoiceBefore);
        });
}

// Copies the note and the items under fresh ids; shares and payments are not copied. saveInvoice
// computes the shares from the building's present units, so they can differ from the source's, and
// it finds no payment record under the new id, so each unit with a share starts with a new one.
Invoice duplicateInvoice(AppStore &store, const QString &sourceId, qint64 date,
                         const std::optional<QString> &title)
{
    // `source` points into the store, so everything needed from it is read before saveInvoice
    // changes the invoice list.
    const Invoice *source = store.invoiceIncludingPending(sourceId);
    if (!source)
        throw Error(QStringLiteral("فاکتور مبدأ پیدا نشد."));

    Invoice copy =
        newInvoice(source->buildingId, title ? *title : replaceMonthInTitle(source->title, date), date);
    copy.note = source->note;

    QList<InvoiceItem> items;
    store.invoiceItemList().forEachByKey(idx::itemsByInvoice, sourceId, [&](const InvoiceItem &item) {
        items.append(copyInvoiceItem(item, newId(), copy.id));
    });
    saveInvoice(store, copy, items, true);
    return copy;
}

// ---- monthly charge ----

Invoice createMonthlyChargeInvoice(AppStore &store, const QString &buildingId)
{
    const qint64 now = nowMillis();
    const QList<ChargeLine> lines = monthlyChargeLines(store, buildingId);
    if (lines.isEmpty())
        throw Error(QStringLiteral("مبلغ شارژ ماهانه برای ساختمان یا واحدها تعیین نشده است."));

    // Each line's amount serves as the unit's weight and the total as the item's amount, so the
    // split gives each unit back its own charge. With 300,000 and 500,000 the total is 800,000,
    // and the first share is 800,000 × 300,000 / 800,000 = 300,000, with nothing left to hand out.
    InvoiceItem item;
    qint64 total = 0;
    for (const ChargeLine &line : lines) {
        if (__builtin_add_overflow(total, line.amount, &total))
            throw Error(QStringLiteral("جمع شارژ ماهانه واحدها بیش از حد بزرگ است."));
        item.includedUnitIds.append(line.unit.id);
        item.customWeights.insert(line.unit.id, line.amount);
    }

    Invoice invoice = newInvoice(buildingId, monthlyChargeTitle(now), now);

    item.id = newId();
    item.invoiceId = invoice.id;
    item.category = QStringLiteral("charge");
    item.title = QStringLiteral("شارژ ماهانه");
    item.amount = total;
    item.splitMethod = SplitMethod::custom;
    item.responsible = ItemResponsible::resident;

    saveInvoice(store, invoice, {item}, true);
    return invoice;
}

// ---- payment writes ----

void toggleUnitPaid(AppStore &store, const QString &invoiceId, const QString &unitId)
{
    const qint64 share = unitShare(store, invoiceId, unitId);
    const qint64 now = nowMillis();
    const UnitPayment *existing = store.paymentByInvoiceUnit(invoiceId, unitId);

    UnitPayment payment;
    if (!existing) {
        payment = newPayment(invoiceId, unitId);
        payment.paid = true;
        payment.paidAt = now;
        payment.paidAmount = share;
        payment.history.append({share, now});
    } else {
        payment = *existing;
        payment.paid = !payment.paid;
        if (payment.paid) {
            payment.paidAt = now;
            // Only what was still missing goes into the history: with a share of 500,000 and
            // 200,000 paid, the entry is 300,000. A paidAmount at or above the share adds no
            // entry. The inner max keeps the upper bound from falling below 0, which std::clamp
            // does not allow.
            const qint64 before = std::clamp<qint64>(payment.paidAmount, 0, std::max<qint64>(share, 0));
            if (share - before > 0)
                payment.history.append({share - before, now});
            payment.paidAmount = share;
        } else {
            // Taking the mark back drops earlier installments as well, so toggling twice does not
            // restore them: the history then holds one entry for the full share, if that is
            // positive.
            payment.paidAt = std::nullopt;
            payment.paidAmount = 0;
            payment.history.clear();
        }
    }
    payment.updatedAt = now;

    // A settled invoice whose units are no longer all paid opens again.
    std::optional<Invoice> reopened;
    // Checked in both directions of the toggle and worked out before the write, so that the
    // payment and the reopened invoice go into one transaction. Nothing here sets an invoice to
    // settled when the last unit pays.
    if (const Invoice *invoice = store.invoiceIncludingPending(invoiceId)) {
        if (invoice->status == InvoiceStatus::settled && !allUnitsPaidWith(store, *invoice, payment)) {
            reopened = *invoice;
            reopened->status = InvoiceStatus::open;
            reopened->updatedAt = now;
        }
    }

    store.write(
        [&](StoreWriter &w) {
            w.save(payment);
            if (reopened)
                w.save(*reopened);
        },
        [&](StoreLists &lists) {
            lists.unitPayments.append(payment); // an existing record is replaced where it stands
            if (reopened)
                lists.invoices.replace(*reopened);
        });
}

void addPartialPayment(AppStore &store, const QString &invoiceId, const QString &unitId, qint64 amount)
{
    if (amount <= 0) {
        store.writeNothing();
        return;
    }
    const qint64 share = unitShare(store, invoiceId, unitId);
    const UnitPayment *existing = store.paymentByInvoiceUnit(invoiceId, unitId);
    UnitPayment payment = existing ? *existing : newPayment(invoiceId, unitId);

    const qint64 t = nowMillis();
    // A record marked paid counts as the whole share, whatever its paidAmount says.
    payment.paidAmount = saturatingAdd(amount, payment.paid ? share : payment.paidAmount);
    // The installment keeps its full amount even when it is more than what remained.
    payment.history.append({amount, t});
    // With a share of 500,000, 450,000 paid and an installment of 100,000, the sum of 550,000 is
    // cut to 500,000, while the history entry stays 100,000. A unit that was already paid lands
    // here too, and its paidAt moves to now.
    if (payment.paidAmount >= share) {
        payment.paidAmount = share;
        payment.paid = true;
        payment.paidAt = t;
    }
    payment.updatedAt = t;

    store.write([&](StoreWriter &w) { w.save(payment); },
                [&](StoreLists &lists) { lists.unitPayments.append(payment); }); // replaces an existing one
}

// Settles what is open for one unit across the building's active invoices and the unit's ledger.
// The result counts settlements, not records: an invoice where both the share and the credit are
// settled counts 2.
int settleUnitAccount(AppStore &store, const QString &unitId)
{
    const Unit *unit = store.unitIncludingPending(unitId);
    if (!unit) {
        store.writeNothing();
        return 0;
    }
    const qint64 now = nowMillis();
    int count = 0;

    QList<UnitPayment> payments;
    // The changed copies are collected first and written after the walk, since the write patches
    // the lists being walked here.
    forEachInvoiceOfBuilding(store, unit->buildingId, [&](const Invoice &invoice) {
        if (!invoice.active)
            return;
        const UnitFigures f = figuresOfUnit(store, invoice.id, unitId);
        // The two sides are judged apart. On a settled invoice an unpaid share is still paid, but
        // a credit is left as it is.
        const bool payShare = f.share >= 1 && !isPaid(f);
        const bool takeCredit =
            f.credit >= 1 && invoice.status != InvoiceStatus::settled && !creditSettled(f);
        if (!payShare && !takeCredit)
            return;
        UnitPayment p = f.payment ? *f.payment : newPayment(invoice.id, unitId);
        if (payShare) {
            // payShare means the share is at least 1, so the clamp bounds are in order. When
            // paidAmount already covers the share, only the paid state changes and the history
            // gets no entry.
            const qint64 before = std::clamp<qint64>(p.paidAmount, 0, f.share);
            if (f.share - before > 0)
                p.history.append({f.share - before, now});
            p.paidAmount = f.share;
            p.paid = true;
            p.paidAt = now;
            ++count;
        }
        if (takeCredit) {
            p.creditSettled = true;
            ++count;
        }
        p.updatedAt = now;
        payments.append(p);
    });

    QList<LedgerEntry> ledger;
    forEachLedgerOfUnit(store, unitId, [&](const LedgerEntry &entry) {
        if (entry.settled)
            return;
        LedgerEntry settled = entry;
        settled.settled = true;
        settled.updatedAt = now;
        ledger.append(settled);
        ++count;
    });

    if (count == 0) {
        store.writeNothing();
        return 0;
    }
    // Everything in one transaction, so that a failure leaves nothing half settled.
    store.write(
        [&](StoreWriter &w) {
            for (const UnitPayment &p : std::as_const(payments))
                w.save(p);
            for (const LedgerEntry &entry : std::as_const(ledger))
                w.save(entry);
        },
        [&](StoreLists &lists) {
            for (const UnitPayment &p : std::as_const(payments))
                lists.unitPayments.append(p); // an existing record is replaced where it stands
            for (const LedgerEntry &entry : std::as_const(ledger))
                lists.ledger.replace(entry);
        });
    return count;
}

} // namespace ravelto
