/*
 * Composes the Persian message texts from the store's records, without sending or changing
 * anything. The invoice message filters the invoice's items by party, leaves out those the unit
 * paid itself, and splits the rest between the building's fund and the units that paid in advance,
 * so each gets its own payment request. The statement walks the building's invoices and then the
 * unit's ledger, gathers debts and credits, and closes with a sentence chosen by their difference.
 * Both collect lines in a list joined at the end, where an empty string becomes a blank line. Sums
 * use saturatingAdd.
 */
#include "reports/message_texts.h"

#include "core/accounting.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/money.h"
#include "core/store.h"

#include <algorithm>
#include <limits>

namespace ravelto::ui {
namespace {

const QString kNewLine = QStringLiteral("\n");
const QString kBullet = QStringLiteral("• ");
// Starts with a space, so it follows an amount directly.
const QString kToman = QStringLiteral(" تومان");
// beforeDash cuts labels at exactly this text, spaces included; a hyphen or a dash without spaces
// does not count.
const QString kLabelDash = QStringLiteral(" — ");
const QString kClosing = QStringLiteral("با سپاس؛ مدیریت ساختمان");
const QString kPayToCard = QStringLiteral("لطفاً به کارت زیر واریز کنید:");

// "<card number> (<bank>) به نام <holder>", the bank left out when it is empty.
QString bankCardLine(const BankCard &card)
{
    QString line = formatCardNumber(card.cardNumber);
    if (!card.bankName.isEmpty())
        line += QStringLiteral(" (") + card.bankName + QLatin1Char(')');
    return line + QStringLiteral(" به نام ") + card.holderName;
}

bool selects(Party party, const InvoiceItem &item)
{
    // The empty party must be tested first, because reading the value of an empty optional is
    // undefined.
    return !party || item.responsible == *party;
}

bool paidBy(const InvoiceItem &item, const Unit &unit)
{
    // An item without a payer unit gives false: it is owed to the fund, even by this unit.
    return item.payerUnitId && *item.payerUnitId == unit.id;
}

// The unit's share record on the item; the last one found counts.
const ItemShare *shareOn(const QList<const ItemShare *> &unitShares, const InvoiceItem &item)
{
    const ItemShare *found = nullptr;
    for (const ItemShare *share : unitShares) {
        if (share->itemId == item.id)
            found = share;
    }
    return found;
}

// " [واحد 3]" or " [واحدهای 3،4]" for the apartments the item covers; empty when
// it names none.
QString subUnitTag(const InvoiceItem &item, const Unit &unit)
{
    const auto labels = unitSubsetLabels(item, unit);
    if (!labels)
        return QString();
    // Singular for exactly one label, plural otherwise; the labels are joined with the Arabic
    // comma, U+060C.
    const QString word = labels->size() == 1 ? QStringLiteral("واحد") : QStringLiteral("واحدهای");
    return QStringLiteral(" [") + word + QLatin1Char(' ') + labels->join(QChar(0x060C)) + QLatin1Char(']');
}

// The part of a unit label before its first " — " (the whole label without one).
QString beforeDash(const QString &label)
{
    const qsizetype at = label.indexOf(kLabelDash);
    return at < 0 ? label : label.left(at);
}

} // namespace

QString ownerContactPhone(const Unit &unit)
{
    return !unit.isOwner && !unit.ownerPhone.isEmpty() ? unit.ownerPhone : unit.phone;
}

QString ownerDisplayName(const Unit &unit)
{
    return hasSeparateOwner(unit) && !unit.ownerName.isEmpty() ? unit.ownerName : unit.name;
}

bool owesForParty(const AppStore &store, const Invoice &invoice, const Unit &unit, Party party)
{
    // Fetched once for the whole invoice and matched to the items by itemId below, rather than
    // asked for again per item.
    const QList<const ItemShare *> unitShares = store.sharesByInvoiceUnit(invoice.id, unit.id);
    for (const InvoiceItem *item : store.itemsByInvoice(invoice.id)) {
        if (!selects(party, *item) || paidBy(*item, unit))
            continue;
        for (const ItemShare *share : unitShares) {
            // A zero or negative share is no debt, so a unit listed on an item with 0 does not get
            // a message for it.
            if (share->itemId == item->id && share->amount > 0)
                return true;
        }
    }
    return false;
}

QList<Party> owingParties(const AppStore &store, const Invoice &invoice, const Unit &unit)
{
    // A list holding one empty party, not an empty list: a caller looping over the result still
    // gets one message to send. The fallback below does the same when neither party owes.
    if (!hasSeparateOwner(unit))
        return {Party()};
    QList<Party> parties;
    if (owesForParty(store, invoice, unit, ItemResponsible::resident))
        parties.append(ItemResponsible::resident);
    if (owesForParty(store, invoice, unit, ItemResponsible::owner))
        parties.append(ItemResponsible::owner);
    if (parties.isEmpty())
        parties.append(Party());
    return parties;
}

QString invoiceShareSmsText(const AppStore &store, const Invoice &invoice, const Unit &unit, Party party)
{
    // False for an empty party too, which then greets the resident by unit.name.
    const bool forOwner = party == ItemResponsible::owner;
    QStringList lines;
    lines.append((forOwner ? ownerDisplayName(unit) : unit.name) + QStringLiteral(" عزیز؛"));
    lines.append(QStringLiteral("فاکتور «") + invoice.title + QStringLiteral("» — ") +
                 formatJalaliLong(invoice.date));
    if (forOwner)
        lines.append(QStringLiteral("(هزینه‌های به عهده مالک ") + unitLabel(unit) +
                     QLatin1Char(')'));
    else if (party == ItemResponsible::resident && hasSeparateOwner(unit))
        lines.append(QStringLiteral(
            "(هزینه‌های به عهده ساکن؛ هزینه‌های مالک جداگانه "
            "ارسال "
            "می‌شود)"));
    // A record of several apartments may be charged for some of them. The note appears when the
    // invoice's label differs from the full one, and names just the part before the dash.
    if (unit.unitCount > 1) {
        const QString label = unitLabelForInvoice(store, invoice.id, unit);
        if (label != unitLabel(unit) && !unitNumbers(unit).isEmpty())
            lines.append(QStringLiteral("(سهم زیر فقط برای ") + beforeDash(label) +
                         QStringLiteral(" محاسبه شده است)"));
    }
    lines.append(QString());

    // What the unit owes the fund, and each unit that paid items for the others
    // (in the order the payers are first met).
    struct PayerPart {
        QString unitId;
        QStringList lines;
        qint64 owed = 0;
    };
    // Kept apart from the payers' sums because the two go to different cards: the fund's to the
    // building's, a payer's to that unit's own.
    qint64 fundDue = 0;
    QStringList fundLines;
    QList<PayerPart> payers;
    const QList<const ItemShare *> unitShares = store.sharesByInvoiceUnit(invoice.id, unit.id);
    for (const InvoiceItem *item : store.itemsByInvoice(invoice.id)) {
        // The same filter as in owesForParty; keep the two in step, or a party could be chosen for
        // a message that lists nothing.
        if (!selects(party, *item) || paidBy(*item, unit))
            continue;
        const ItemShare *share = shareOn(unitShares, *item);
        if (!share || share->amount <= 0)
            continue;
        const QString line = kBullet + item->title + subUnitTag(*item, unit) + QStringLiteral(" (کل: ") +
                             formatAmount(item->amount) + QStringLiteral("): سهم شما ") +
                             formatAmount(share->amount) + kToman;
        // No payer unit means the fund paid, so the share is due on the building's card.
        if (!item->payerUnitId) {
            fundLines.append(line);
            fundDue = saturatingAdd(fundDue, share->amount);
            continue;
        }
        // A linear search in a list keeps the payers in the order they were met, which a hash
        // would not.
        auto it = std::find_if(payers.begin(), payers.end(),
                               [&](const PayerPart &p) { return p.unitId == *item->payerUnitId; });
        // The iterator is taken anew from insert, since the insertion may move the list's storage
        // and leave the old one invalid.
        if (it == payers.end())
            it = payers.insert(payers.end(), PayerPart{*item->payerUnitId, {}, 0});
        it->lines.append(line);
        it->owed = saturatingAdd(it->owed, share->amount);
    }
    lines.append(fundLines);
    // What the unit owes altogether. With 300 due to the fund, 200 to one payer and 50 to another,
    // this ends at 550, while the fund's request below asks for 300.
    qint64 yours = fundDue;
    for (const PayerPart &payer : payers) {
        lines.append(payer.lines);
        yours = saturatingAdd(yours, payer.owed);
    }

    lines.append(QString());
    // The total is asked for the invoice as a whole, without party or unit, so it can exceed the
    // sum of the items listed above.
    lines.append(QStringLiteral("جمع کل فاکتور: ") + formatToman(invoiceTotal(store, invoice.id)));
    lines.append(QStringLiteral("جمع سهم شما: ") + formatToman(yours));
    // Nothing due to the fund means no building card, even if payers are owed. When there are
    // payers, the request names the fund's amount, as the total above also includes theirs.
    if (fundDue > 0) {
        lines.append(QString());
        lines.append(payers.isEmpty() ? kPayToCard
                                      : QStringLiteral("لطفاً مبلغ ") + formatToman(fundDue) +
                                            QStringLiteral(" را به کارت زیر واریز کنید:"));
        const auto card = store.defaultBankCard();
        lines.append(card ? bankCardLine(*card) : QStringLiteral("(شماره کارت در تنظیمات ثبت نشده است)"));
    }
    for (const PayerPart &payer : payers) {
        const Unit *payerUnit = store.unitIncludingPending(payer.unitId);
        // Without the unit's record there is no label, name or card to print, so this payment
        // request is left out; the payer's item lines stay above.
        if (!payerUnit)
            continue;
        lines.append(QString());
        lines.append(QStringLiteral("مبلغ ") + formatAmount(payer.owed) + kToman + QStringLiteral(" توسط ") +
                     unitLabel(*payerUnit) + QStringLiteral(" پرداخت شده؛ لطفاً به کارت ایشان واریز کنید:"));
        lines.append(payerUnit->cardNumber.isEmpty()
                         ? QStringLiteral("(شماره کارت ") + payerUnit->name + QStringLiteral(" ثبت نشده است)")
                         : formatCardNumber(payerUnit->cardNumber) + QStringLiteral(" به نام ") +
                               payerUnit->name);
    }
    lines.append(QString());
    lines.append(kClosing);
    return lines.join(kNewLine);
}

QString coveredUnitsSuffix(const AppStore &store, const Invoice &invoice, const Unit &unit)
{
    if (unit.unitCount <= 1)
        return QString();
    const QString label = unitLabelForInvoice(store, invoice.id, unit);
    // Equal labels mean the invoice is not limited to some of the apartments, so there is nothing
    // to add.
    if (label == unitLabel(unit))
        return QString();
    QString suffix = beforeDash(label);
    // The trailing space belongs to the search: the plural "واحدهای " does not match and is not
    // changed twice. Only the first match is replaced, turning "واحد 3،4" into "واحدهای 3،4".
    const QString word = QStringLiteral("واحد ");
    const qsizetype at = suffix.indexOf(word);
    if (at >= 0)
        suffix.replace(at, word.size(), QStringLiteral("واحدهای "));
    return suffix;
}

QString statementSmsText(const AppStore &store, const Unit &unit)
{
    const auto building = store.buildingById(unit.buildingId);
    QStringList lines;
    lines.append(unit.name + QStringLiteral(" عزیز؛"));
    lines.append(QStringLiteral("صورت‌وضعیت مالی شما در ") +
                 buildingWithWord(building ? building->name : QString()) + QLatin1Char(':'));

    QStringList debts;
    QStringList credits;
    qint64 debtTotal = 0;
    qint64 creditTotal = 0;
    for (const Invoice &invoice : store.invoicesOfBuilding(unit.buildingId)) {
        // Inactive invoices count neither as debt nor as credit.
        if (!invoice.active)
            continue;
        const qint64 share = unitShare(store, invoice.id, unit.id);
        if (share > 0 && !isUnitPaid(store, invoice.id, unit.id)) {
            const QString cover = coveredUnitsSuffix(store, invoice, unit);
            debts.append(QStringLiteral("• «") + invoice.title + QStringLiteral("»") +
                         (cover.isEmpty() ? QString() : QStringLiteral(" (") + cover + QLatin1Char(')')) +
                         QStringLiteral(" (") + formatJalaliDate(invoice.date) + QStringLiteral("): ") +
                         formatAmount(share) + kToman);
            debtTotal = saturatingAdd(debtTotal, share);
        }
        // Stands after the debt part on purpose: a settled invoice can still list an unpaid share,
        // but adds no credit. Moved up, it would drop those debts.
        if (invoice.status == InvoiceStatus::settled)
            continue;
        // What the unit is owed for costs it paid itself. One invoice can add both a debt and a
        // credit; they are listed separately and offset only in the net.
        const qint64 credit = unitCredit(store, invoice.id, unit.id);
        if (credit > 0 && !isCreditSettled(store, invoice.id, unit.id)) {
            credits.append(QStringLiteral("• «") + invoice.title + QStringLiteral("»: ") +
                           formatAmount(credit) + kToman +
                           QStringLiteral(" (هزینه‌ای که شما پرداخت کردید)"));
            creditTotal = saturatingAdd(creditTotal, credit);
        }
    }
    for (const LedgerEntry &entry : store.ledgerOfUnit(unit.id)) {
        if (entry.settled)
            continue;
        const bool credit = entry.type == LedgerType::credit;
        // An entry without a title is named by its type, so its line does not start with a bare
        // colon.
        const QString label = !entry.title.isEmpty() ? entry.title
                              : credit               ? QStringLiteral("بستانکاری")
                                                     : QStringLiteral("بدهکاری");
        (credit ? credits : debts)
            .append(kBullet + label + QStringLiteral(": ") + formatAmount(entry.amount) + kToman);
        // A reference to the total that matches the list just appended to, so that lines and sums
        // agree.
        qint64 &total = credit ? creditTotal : debtTotal;
        total = saturatingAdd(total, entry.amount);
    }

    if (!debts.isEmpty()) {
        lines.append(QString());
        lines.append(QStringLiteral("بدهی‌های شما:"));
        lines.append(debts);
    }
    if (!credits.isEmpty()) {
        lines.append(QString());
        lines.append(QStringLiteral("طلب (بستانکاری) شما:"));
        lines.append(credits);
    }
    lines.append(QString());
    if (debtTotal > 0)
        lines.append(QStringLiteral("جمع بدهی: ") + formatToman(debtTotal));
    if (creditTotal > 0)
        lines.append(QStringLiteral("جمع بستانکاری: ") + formatToman(creditTotal));
    lines.append(QString());

    qint64 net = 0;
    // On overflow the net is held at the limit on the side of the larger total. The lower limit is
    // -max rather than min, because the net is negated below and -min does not fit in a qint64.
    if (__builtin_sub_overflow(debtTotal, creditTotal, &net))
        net = debtTotal > creditTotal ? std::numeric_limits<qint64>::max()
                                      : -std::numeric_limits<qint64>::max();
    // Debts of 500 against credits of 700 give -200, and the sentence names 200 as owed to the
    // unit.
    if (net < 0) {
        lines.append(QStringLiteral("پس از کسر بدهی‌ها، مبلغ ") + formatToman(-net) +
                     QStringLiteral(" از ساختمان طلبکار هستید و به حساب شما واریز خواهد شد."));
    } else if (net == 0) {
        // Also reached when both totals are 0, for a unit without open debts or credits.
        lines.append(QStringLiteral("بدهی و طلب شما برابر است و مبلغی برای پرداخت باقی "
                                    "نمی‌ماند."));
    } else {
        lines.append(QStringLiteral("مبلغ نهایی قابل پرداخت شما (پس از کسر طلبتان): ") + formatToman(net));
        // Without a default card the request to pay is left out along with it, unlike the invoice
        // message, which prints a note in its place.
        if (const auto card = store.defaultBankCard()) {
            lines.append(kPayToCard);
            lines.append(bankCardLine(*card));
        }
    }
    lines.append(QString());
    lines.append(kClosing);
    return lines.join(kNewLine);
}

} // namespace ravelto::ui
