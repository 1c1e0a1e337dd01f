/*
 * Gathers the figures behind the report pictures by reading the store and adding up: one unit's
 * statement, a card for each unit of a building, and a single invoice. Both statements walk the
 * building's active invoices within the period and then the unit's ledger entries, and only
 * unpaid, unreceived or unsettled amounts move a balance. The breakdown functions split a share or
 * credit into item lines for the one-unit statement. Running money totals go through
 * saturatingAdd, so they stop at the limits of qint64 instead of wrapping, and the status
 * functions turn a finished total into words and colours.
 */
#include "reports/statement_figures.h"

#include "core/accounting.h"
#include "core/format.h"
#include "core/jalali.h"
#include "core/labels.h"
#include "core/money.h"
#include "core/store.h"
#include "reports/message_texts.h"
#include "reports/report_frame.h"

#include <QHash>

namespace ravelto::ui {

using namespace report;

bool inPeriod(qint64 date, const ReportPeriod &period)
{
    // A missing bound short-circuits its half of the test: with from 100 and no to, 99 fails while
    // 100 and every later date pass.
    return (!period.from || date >= *period.from) && (!period.to || date <= *period.to);
}

namespace {

QString ledgerTitle(const LedgerEntry &entry)
{
    // The entry's own title wins; the type word stands in only for an empty one, so an untitled
    // entry still shows which way it counts.
    if (!entry.title.isEmpty())
        return entry.title;
    return entry.type == LedgerType::credit ? QStringLiteral("بستانکاری") : QStringLiteral("بدهکاری");
}

// The credit of a unit on an invoice counts as received on a settled invoice.
bool creditReceived(const AppStore &store, const Invoice &invoice, const QString &unitId)
{
    // The invoice status is tested first, so the unit's own credit mark matters only while the
    // invoice is not settled.
    return invoice.status == InvoiceStatus::settled || isCreditSettled(store, invoice.id, unitId);
}

} // namespace

// ---- One unit ----

QList<StatementDetail> shareBreakdown(const AppStore &store, const Invoice &invoice, const Unit &unit)
{
    // Indexed by id so that each share finds its item with one lookup. The pointers are borrowed
    // from the store's answer and used only within this call.
    QHash<QString, const InvoiceItem *> items;
    for (const InvoiceItem *item : store.itemsByInvoice(invoice.id))
        items.insert(item->id, item);
    QList<StatementDetail> details;
    for (const ItemShare *share : store.sharesByInvoiceUnit(invoice.id, unit.id)) {
        const InvoiceItem *item = items.value(share->itemId);
        // An id without an item gives a null pointer here, so it is tested before payerUnitId is
        // read. Items the unit paid itself are left out because creditBreakdown deducts the unit's
        // share of them instead.
        if (share->amount <= 0 || !item || item->payerUnitId == unit.id)
            continue;
        // Without labels the item's title stands alone. Labels 3 and 4 are joined first and then
        // converted, giving the title followed by (واحد ۳،۴).
        const std::optional<QStringList> labels = unitSubsetLabels(*item, unit);
        QString label = item->title;
        if (labels)
            label += QStringLiteral(" (واحد ") + toPersianDigits(labels->join(QStringLiteral("،"))) +
                     QStringLiteral(")");
        details.append({label, share->amount});
    }
    return details;
}

QList<StatementDetail> creditBreakdown(const AppStore &store, const Invoice &invoice, const Unit &unit)
{
    QList<StatementDetail> details;
    const QList<const ItemShare *> own = store.sharesByInvoiceUnit(invoice.id, unit.id);
    for (const InvoiceItem *item : store.itemsByInvoice(invoice.id)) {
        if (item->payerUnitId != unit.id)
            continue;
        // Every matching share record is added, not just the first: own shares of 100 and 200 on
        // an item of 900 leave a credit of 600.
        qint64 ownShare = 0;
        for (const ItemShare *share : own)
            if (share->itemId == item->id)
                ownShare = saturatingAdd(ownShare, share->amount);
        const qint64 credit = item->amount - ownShare;
        // An item the unit both paid and bears in full leaves 0 and gets no line.
        if (credit > 0)
            details.append({item->title, credit});
    }
    return details;
}

UnitStatementFigures unitStatementFigures(const AppStore &store, const Unit &unit, const ReportPeriod &period)
{
    UnitStatementFigures f;
    f.building = store.buildingById(unit.buildingId);
    for (const Invoice &invoice : store.invoicesOfBuilding(unit.buildingId)) {
        if (!invoice.active || !inPeriod(invoice.date, period))
            continue;
        const qint64 share = unitShare(store, invoice.id, unit.id);
        // Share and credit are tested separately, so a unit that owes a share of an invoice and
        // also paid one of its items can appear in both lists for that invoice.
        if (share > 0) {
            const bool paid = isUnitPaid(store, invoice.id, unit.id);
            f.shares.append({invoice, share, paid, shareBreakdown(store, invoice, unit)});
            if (!paid)
                f.openDebt = saturatingAdd(f.openDebt, share);
        }
        const qint64 credit = unitCredit(store, invoice.id, unit.id);
        if (credit > 0) {
            const bool received = creditReceived(store, invoice, unit.id);
            f.credits.append({invoice, credit, received, creditBreakdown(store, invoice, unit)});
            if (!received)
                f.openCredit = saturatingAdd(f.openCredit, credit);
        }
    }
    // With an open credit of 200 and an open debt of 500 the balance starts at -300, and an
    // unsettled ledger credit of 100 lifts it to -200. Negating openDebt cannot overflow, because
    // it starts at 0 and only positive shares are added to it.
    f.balance = saturatingAdd(f.openCredit, -f.openDebt);
    for (const LedgerEntry &entry : store.ledgerOfUnit(unit.id)) {
        if (!inPeriod(entry.date, period))
            continue;
        // Settled entries are listed too; they just leave the balance alone.
        f.ledger.append(entry);
        if (!entry.settled)
            f.balance =
                saturatingAdd(f.balance, entry.type == LedgerType::credit ? entry.amount : -entry.amount);
    }
    return f;
}

StatementStatus unitStatementStatus(qint64 balance)
{
    if (balance < 0)
        return {QStringLiteral("بدهکار به ساختمان"), kRed, kRose, kOrange};
    if (balance > 0)
        return {QStringLiteral("بستانکار از ساختمان"), kBlue, kSky, kIndigo};
    return {QStringLiteral("تسویه کامل"), kGreen, kSky, kIndigo};
}

// ---- Every unit ----

UnitsStatementFigures unitsStatementFigures(const AppStore &store, const QString &buildingId,
                                            const ReportPeriod &period)
{
    UnitsStatementFigures f;
    QList<Invoice> invoices;
    for (const Invoice &invoice : store.invoicesOfBuilding(buildingId))
        if (invoice.active && inPeriod(invoice.date, period))
            invoices.append(invoice);
    // Each date is formatted once here instead of once per unit. dates[i] belongs to invoices[i],
    // so both lists must keep the same order and length.
    QList<QString> dates;
    dates.reserve(invoices.size());
    for (const Invoice &invoice : invoices)
        dates.append(formatJalaliDate(invoice.date));

    for (const Unit &unit : unitsOfBuilding(store, buildingId)) {
        UnitsStatementCard card;
        card.unit = unit;
        for (qsizetype i = 0; i < invoices.size(); ++i) {
            const Invoice &invoice = invoices[i];
            const qint64 share = unitShare(store, invoice.id, unit.id);
            if (share > 0) {
                const bool paid = isUnitPaid(store, invoice.id, unit.id);
                const QString suffix = coveredUnitsSuffix(store, invoice, unit);
                QString title = invoice.title;
                if (!suffix.isEmpty())
                    title += QStringLiteral(" (") + toPersianDigits(suffix) + QStringLiteral(")");
                card.lines.append({title, dates[i], share, false, paid});
                // A paid share goes to the building-wide paidTotal and leaves the card's total
                // alone; an unpaid one only pulls the card's total down.
                if (paid)
                    f.paidTotal = saturatingAdd(f.paidTotal, share);
                else
                    card.total = saturatingAdd(card.total, -share);
            }
            const qint64 credit = unitCredit(store, invoice.id, unit.id);
            if (credit > 0) {
                const bool received = creditReceived(store, invoice, unit.id);
                card.lines.append({invoice.title + QStringLiteral(" (پرداخت هزینه توسط این واحد)"), dates[i],
                                   credit, true, received});
                if (!received)
                    card.total = saturatingAdd(card.total, credit);
            }
        }
        for (const LedgerEntry &entry : store.ledgerOfUnit(unit.id)) {
            if (!inPeriod(entry.date, period))
                continue;
            const bool isCredit = entry.type == LedgerType::credit;
            card.lines.append(
                {ledgerTitle(entry), formatJalaliDate(entry.date), entry.amount, isCredit, entry.settled});
            if (!entry.settled)
                card.total = saturatingAdd(card.total, isCredit ? entry.amount : -entry.amount);
        }
        // Each card is netted before it is counted, so it feeds at most one of the two totals: a
        // unit with 500 unpaid and 200 of open credit adds 300 to openDebtTotal and nothing to
        // openCreditTotal. The smallest qint64 has no positive counterpart, so it is replaced by
        // the largest value instead of being negated.
        if (card.total >= 1)
            f.openCreditTotal = saturatingAdd(f.openCreditTotal, card.total);
        else if (card.total < 0)
            f.openDebtTotal = saturatingAdd(f.openDebtTotal, card.total == std::numeric_limits<qint64>::min()
                                                                 ? std::numeric_limits<qint64>::max()
                                                                 : -card.total);
        // The card is moved away here, so its total has to be read before this point.
        f.cards.append(std::move(card));
    }
    return f;
}

std::pair<QString, QColor> unitCardStatus(qint64 total)
{
    // The word gives the direction, so the amount is shown without a sign. A saturated total can
    // be the smallest qint64, whose negation would overflow.
    if (total < 0)
        return {QStringLiteral("بدهکار ") + formatAmount(total == std::numeric_limits<qint64>::min()
                                                             ? std::numeric_limits<qint64>::max()
                                                             : -total),
                kRed};
    if (total > 0)
        return {QStringLiteral("بستانکار ") + formatAmount(total), kBlue};
    return {QStringLiteral("تسویه"), kGreen};
}

// ---- One invoice ----

InvoiceImageFigures invoiceImageFigures(const AppStore &store, const Invoice &invoice)
{
    InvoiceImageFigures f;
    f.building = store.buildingById(invoice.buildingId);
    for (const InvoiceItem &item : itemsOfInvoice(store, invoice.id)) {
        InvoiceImageItem row{item, std::nullopt};
        // payerLine stays unset for an item without a paying unit, which keeps it distinct from an
        // empty text.
        if (item.payerUnitId) {
            const std::optional<Unit> payer = unitById(store, item.payerUnitId);
            row.payerLine =
                QStringLiteral("پرداخت توسط ") + (payer ? toPersianDigits(unitLabel(*payer)) : QString());
        }
        f.items.append(row);
    }
    for (const Unit &unit : unitsOfInvoice(store, invoice)) {
        InvoiceImageRow row{unit, toPersianDigits(unitLabelForInvoice(store, invoice.id, unit)),
                            unitShare(store, invoice.id, unit.id), isUnitPaid(store, invoice.id, unit.id)};
        if (row.paid) {
            ++f.paidCount;
            f.paidSum = saturatingAdd(f.paidSum, row.share);
        } else {
            f.remainingSum = saturatingAdd(f.remainingSum, row.share);
        }
        f.rows.append(row);
    }
    // Creditors are sought among all units of the building, so one with a credit is listed whether
    // or not it has a row above.
    for (const Unit &unit : unitsOfBuilding(store, invoice.buildingId)) {
        const qint64 credit = unitCredit(store, invoice.id, unit.id);
        if (credit > 0)
            f.creditors.append({unit, credit});
    }
    f.total = invoiceTotal(store, invoice.id);

    const int count = int(f.rows.size());
    const QString counted = QStringLiteral("پرداخت ") + toPersianDigits(QString::number(f.paidCount)) +
                            QStringLiteral(" از ") + toPersianDigits(QString::number(count)) +
                            QStringLiteral(" واحد");
    // The settled status wins over the count of paid units.
    if (invoice.status == InvoiceStatus::settled) {
        f.statusWords = QStringLiteral("تسویه شده");
        f.statusColor = kGreen;
    } else if (f.paidCount == count) {
        // Also an invoice in which no unit takes part: nothing is left to collect.
        f.statusWords = QStringLiteral("آماده تسویه");
        f.statusColor = kBlue;
    } else {
        f.statusWords = counted;
        // With 5 rows, 3 of them paid, the words are "پرداخت ۳ از ۵ واحد" in amber; with none paid
        // the count reads ۰ and turns red.
        f.statusColor = f.paidCount == 0 ? kRed : kAmber;
    }
    return f;
}

} // namespace ravelto::ui
