// The collection figures of invoices as lists show them, for one invoice or for
// every invoice of a building at once.
#include "core/accounting.h"
#include "core/accounting_figures.h"

#include <algorithm>

namespace ravelto {

using namespace accounting_detail;

namespace {

// `figs` is scratch space: invoiceFigures resizes and refills it on each call, so one vector can
// serve invoice after invoice. `slots` has to hold the units of this invoice's building, as units
// without a slot are left out.
InvoiceProgress progressOf(const AppStore &store, const Invoice &invoice, const UnitSlots &slots,
                           std::vector<UnitFigures> &figs)
{
    InvoiceProgress p;
    MoneyTotal due, paid;
    invoiceFigures(store, invoice.id, slots, figs);
    for (const UnitFigures &f : figs) {
        if (f.share <= 0)
            continue;
        ++p.units;
        due += f.share;
        paid += paidOf(f);
        if (isPaid(f))
            ++p.paidUnits;
        else if (f.payment && f.payment->paidAmount >= 1)
            ++p.partialUnits;
    }
    p.due = due.value();
    p.paid = paid.value();
    // Taken from the items, so it can exceed `due`: an item of 100 paid by a unit whose own share
    // is 25 gives due 75 but total 100.
    p.total = invoiceTotal(store, invoice.id);
    return p;
}

} // namespace

double InvoiceProgress::ratio() const
{
    // An invoice on which nobody owes anything counts as fully collected, which also keeps the
    // division below from a zero divisor.
    if (due < 1)
        return 1.0;
    return std::clamp(double(paid) / double(due), 0.0, 1.0);
}

InvoiceProgress invoiceProgress(const AppStore &store, const Invoice &invoice)
{
    std::vector<UnitFigures> figs;
    return progressOf(store, invoice, UnitSlots(sortedUnitsOfBuilding(store, invoice.buildingId)), figs);
}

QHash<QString, InvoiceProgress> invoiceProgressOfBuilding(const AppStore &store, const QString &buildingId)
{
    QHash<QString, InvoiceProgress> result;
    const UnitSlots slots(sortedUnitsOfBuilding(store, buildingId));
    std::vector<UnitFigures> figs;
    forEachInvoiceOfBuilding(store, buildingId, [&](const Invoice &invoice) {
        result.insert(invoice.id, progressOf(store, invoice, slots, figs));
    });
    return result;
}

} // namespace ravelto
