/*
 * Turns the store's records of one invoice into plain values that a page can show without further
 * lookups. invoiceDetailFigures collects the rows, sums, status and bottom action in one call and
 * leaves nothing to update later, so it has to be called again after a change.
 * partialPaymentFigures does the same for one unit's share, and the methods of its result derive
 * amounts, checks and messages from those fixed numbers alone.
 */
#include "invoices/invoice_figures.h"

#include "core/accounting.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/money.h"
#include "core/store.h"
#include "kit/theme.h"

namespace ravelto::ui {

namespace {

QColor colorOfRatio(double ratio)
{
    // A ratio of 1.0 or more is fully paid, 0.4 is partial, and 0 or less is debt.
    if (ratio >= 1.0)
        return status::kAllPaid;
    if (ratio > 0.0)
        return status::kPartial;
    return status::kDebt;
}

} // namespace

QString InvoiceDetailFigures::paidLine() const
{
    return QStringLiteral("پرداخت ") + toPersianDigits(QString::number(paidCount)) + QStringLiteral(" از ") +
           toPersianDigits(QString::number(units.size())) + QStringLiteral(" واحد");
}

std::optional<Invoice> shownInvoice(const AppStore &store, const QString &invoiceId)
{
    // This check has to come first, because the lookup below also finds invoices pending deletion.
    if (store.isPendingDelete(invoiceId))
        return std::nullopt;
    if (const Invoice *invoice = store.invoiceIncludingPending(invoiceId))
        return *invoice;
    return std::nullopt;
}

std::optional<InvoiceDetailFigures> invoiceDetailFigures(const AppStore &store, const QString &invoiceId)
{
    const std::optional<Invoice> invoice = shownInvoice(store, invoiceId);
    if (!invoice)
        return std::nullopt;
    InvoiceDetailFigures f;
    f.invoice = *invoice;
    f.building = store.buildingById(invoice->buildingId);
    f.items = itemsOfInvoice(store, invoiceId);
    f.total = invoiceTotal(store, invoiceId);
    f.ratio = invoiceCollectionRatio(store, *invoice);
    f.settled = invoice->status == InvoiceStatus::settled;

    for (const Unit &unit : unitsOfInvoice(store, *invoice)) {
        UnitShareFigures u;
        u.unit = unit;
        u.label = toPersianDigits(unitLabelForInvoice(store, invoiceId, unit));
        u.share = unitShare(store, invoiceId, unit.id);
        u.paidAmount = unitPaidAmount(store, invoiceId, unit.id);
        u.paid = isUnitPaid(store, invoiceId, unit.id);
        u.partial = isPartiallyPaid(store, invoiceId, unit.id);
        if (const UnitPayment *payment = store.paymentByInvoiceUnit(invoiceId, unit.id))
            u.paidAt = payment->paidAt;
        // A unit's whole share goes to one side. With shares of 300 (paid) and 200 (50 received so
        // far), paidSum is 300 and openSum 200; the 50 appears only in that unit's paidAmount.
        if (u.paid) {
            ++f.paidCount;
            f.paidSum = saturatingAdd(f.paidSum, u.share);
        } else {
            // allPaid starts true and one unpaid unit clears it, so an invoice without unit rows
            // keeps it true.
            f.allPaid = false;
            f.openSum = saturatingAdd(f.openSum, u.share);
        }
        f.units.append(std::move(u));
    }
    // Goes over the building's units rather than the rows above, so credit of a unit without a
    // share is listed too.
    for (const Unit &unit : unitsOfBuilding(store, invoice->buildingId)) {
        const qint64 credit = unitCredit(store, invoiceId, unit.id);
        if (credit > 0)
            f.creditors.append({unit, credit});
    }
    f.attachments = store.attachmentsOfInvoice(invoiceId);

    // Inactive outranks settled in the label and colour.
    if (!invoice->active) {
        f.statusColor = status::kInactive;
        f.statusLabel = QStringLiteral("غیرفعال");
    } else if (f.settled) {
        f.statusColor = status::kSettled;
        f.statusLabel = QStringLiteral("تسویه شده");
    } else {
        f.statusColor = colorOfRatio(f.ratio);
        // The colour follows the ratio, the label follows allPaid: at a ratio of 0.5 with units
        // still open, the partial colour stands beside the in-progress text.
        f.statusLabel = f.allPaid ? QStringLiteral("آماده تسویه") : QStringLiteral("در جریان");
    }
    // The active flag plays no part here, so an inactive settled invoice is labelled inactive and
    // still offers reopening.
    f.bottom = f.settled   ? InvoiceDetailFigures::BottomAction::reopen
               : f.allPaid ? InvoiceDetailFigures::BottomAction::settle
                           : InvoiceDetailFigures::BottomAction::waiting;
    return f;
}

QColor quickPaymentColor(const Invoice &invoice, double ratio)
{
    // Unlike the detail page's status, this ignores whether the invoice is active.
    if (invoice.status == InvoiceStatus::settled)
        return status::kSettled;
    return colorOfRatio(ratio);
}

// ---- the partial-payment dialog ----

QList<qint64> PartialPaymentFigures::quickAmounts() const
{
    QList<qint64> amounts;
    // A remainder of 1001 offers 500 and 1001. A remainder of 1 offers only 1, as its half rounds
    // down to 0, and 0 or less offers nothing.
    for (const qint64 a : {remaining / 2, remaining}) {
        if (a > 0)
            amounts.append(a);
    }
    return amounts;
}

QString PartialPaymentFigures::quickAmountLabel(qint64 amount) const
{
    return amount == remaining ? QStringLiteral("کل مانده") : formatAmount(amount);
}

QStringList PartialPaymentFigures::historyLines() const
{
    QStringList lines;
    // The history is oldest first, so the walk starts at its end: of seven installments it takes
    // indexes 6 down to 2. An empty history starts at -1 and gives no lines.
    for (qsizetype i = history.size() - 1; i >= 0 && lines.size() < 5; --i) {
        const PaymentInstallment &p = history[i];
        lines << formatJalaliDate(p.time) + QStringLiteral("  —  ") + formatAmount(p.amount) +
                     QStringLiteral(" تومان");
    }
    return lines;
}

std::optional<QString> PartialPaymentFigures::amountError(const QString &typed) const
{
    const qint64 amount = parseAmount(typed);
    // Zero and negative results get the same message as a missing amount. With 500 remaining, 500
    // passes and 501 is refused below.
    if (amount < 1)
        return payment_texts::kAmountMissing;
    if (amount > remaining)
        return payment_texts::kAboveRemaining;
    return std::nullopt;
}

QString PartialPaymentFigures::successMessage(qint64 amount) const
{
    // remaining is the value from before this payment. With 500 remaining, recording 200 names the
    // amount, and recording 500 reports full payment.
    if (amount < remaining)
        return QStringLiteral("پرداخت ") + formatToman(amount) + QStringLiteral(" ثبت شد.");
    return QStringLiteral("پرداخت کامل شد.");
}

PartialPaymentFigures partialPaymentFigures(const AppStore &store, const QString &invoiceId,
                                            const QString &unitId)
{
    PartialPaymentFigures f;
    f.share = unitShare(store, invoiceId, unitId);
    f.paid = unitPaidAmount(store, invoiceId, unitId);
    // This goes negative when more was paid than the share, for example 500 - 600 = -100.
    // quickAmounts is then empty and amountError refuses every amount.
    f.remaining = f.share - f.paid;
    if (const UnitPayment *payment = store.paymentByInvoiceUnit(invoiceId, unitId))
        f.history = payment->history;
    return f;
}

} // namespace ravelto::ui
