/*
 * Turns a unit's stored records into values ready for display: the balance band, the info rows,
 * the account history and the residents' rows. The store is only read, and texts, colours and icon
 * names are already chosen in the results, so a view need not know the accounting rules. For the
 * history, two builders bring invoices and ledger entries into one row shape; the rows are then
 * sorted by time and divided by month headers.
 */
#include "buildings/unit_account.h"

#include "core/accounting.h"
#include "core/format.h"
#include "core/store.h"
#include "kit/theme.h"
#include "reports/message_texts.h"

#include <algorithm>
#include <limits>

namespace ravelto::ui {

namespace {

const QString kToman = QStringLiteral(" تومان");
const QString kBullet = QStringLiteral("  •  ");
// The Unicode minus sign, not the ASCII hyphen, so comparing a row's amount text with '-' does not
// match.
const QChar kMinus(0x2212);

// The magnitude of an amount, the most negative one held at the largest.
qint64 magnitude(qint64 value)
{
    // Negating the lowest qint64 would overflow, which is undefined behaviour:
    // -9223372036854775808 has no positive twin and becomes 9223372036854775807.
    if (value == std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::max();
    return value < 0 ? -value : value;
}

QString persian(qint64 value)
{
    return toPersianDigits(QString::number(value));
}

// accountHistory calls this only when the share or the credit is at least 1. The amounts go into
// badges, and amountText stays unset, unlike in a ledger row. An inactive invoice with both a
// share and a credit gets three badges.
AccountRow invoiceRow(const AppStore &store, const Invoice &invoice, const Unit &unit, qint64 share,
                      qint64 credit)
{
    const bool paid = isUnitPaid(store, invoice.id, unit.id);
    AccountRow row;
    row.id = invoice.id;
    row.kind = AccountRowKind::invoice;
    row.time = invoice.date;
    row.monthKey = jalaliMonthKey(invoice.date);
    row.title = invoice.title;
    const QString covered = coveredUnitsSuffix(store, invoice, unit);
    if (!covered.isEmpty())
        row.title += QStringLiteral(" (") + covered + QLatin1Char(')');
    row.subtitle = formatJalaliLong(invoice.date);
    row.icon = QStringLiteral("receipt_long_rounded");
    // Red also for an invoice on which the unit has only a credit.
    row.color = paid ? status::kSettled : status::kDebt;

    if (!invoice.active)
        row.badges.append({QStringLiteral("غیرفعال"), status::kInactive, QString()});
    // A share gives exactly one badge, and full payment is tested first. With 200 paid of 500, the
    // partial badge names both amounts; the last branch shows only the share.
    if (share > 0) {
        if (paid) {
            row.badges.append({QStringLiteral("پرداخت شد ") + formatAmount(share), status::kSettled,
                               QStringLiteral("check_circle_rounded")});
        } else if (isPartiallyPaid(store, invoice.id, unit.id)) {
            row.badges.append({QStringLiteral("ناقص ") +
                                   formatAmount(unitPaidAmount(store, invoice.id, unit.id)) +
                                   QStringLiteral(" از ") + formatAmount(share),
                               status::kPartial, QStringLiteral("timelapse_rounded")});
        } else {
            row.badges.append({QStringLiteral("سهم: ") + formatAmount(share), status::kDebt,
                               QStringLiteral("error_outline_rounded")});
        }
    }
    // Not an alternative to the share: a unit can have both on one invoice, and then both badges
    // show.
    if (credit > 0) {
        // A settled invoice counts the credit as received even if the unit's own credit is not
        // marked as settled.
        if (invoice.status == InvoiceStatus::settled || isCreditSettled(store, invoice.id, unit.id))
            row.badges.append(
                {QStringLiteral("دریافت شد ") + formatAmount(credit), status::kSettled, QString()});
        else
            row.badges.append(
                {QStringLiteral("بستانکار: ") + formatAmount(credit), status::kAllPaid, QString()});
    }
    return row;
}

AccountRow ledgerRow(const LedgerEntry &entry)
{
    const bool isCredit = entry.type == LedgerType::credit;
    AccountRow row;
    row.id = entry.id;
    row.kind = AccountRowKind::ledger;
    row.time = entry.date;
    row.monthKey = jalaliMonthKey(entry.date);
    row.title = ledgerEntryTitle(entry);
    row.subtitle = formatJalaliLong(entry.date);
    if (entry.settled)
        row.subtitle += kBullet + QStringLiteral("تسویه شده");
    row.icon = isCredit ? QStringLiteral("arrow_downward_rounded") : QStringLiteral("arrow_upward_rounded");
    // Settled is tested before the type, so a closed debt loses the debt colour.
    row.color = entry.settled ? status::kSettled : isCredit ? status::kAllPaid : status::kDebt;
    // The sign comes from the type and not from the amount, which is therefore expected to be
    // positive: 500 reads "+ 500" as a credit and "− 500" as a debt.
    row.amountText = (isCredit ? QString(QLatin1Char('+')) : QString(kMinus)) + QLatin1Char(' ') +
                     formatAmount(entry.amount);
    return row;
}

} // namespace

const QString kEmptyAccountHistoryText = QStringLiteral(
    "این واحد هنوز در فاکتوری سهم نداشته و ثبت دستی هم ندارد. طلب یا بدهی خارج از فاکتورها را با «ثبت دستی» "
    "اضافه کنید.");

// A negative balance means that the unit owes the building, a positive one that the building owes
// the unit. For -500 the band shows the debt wording, the amount 500 without a sign, and offers
// settlement. Zero shares its gradient with a credit but offers no settlement.
BalanceBand unitBalanceBand(qint64 balance)
{
    BalanceBand band;
    band.balance = balance;
    band.amountText = formatAmount(magnitude(balance)) + kToman;
    band.offersSettlement = balance != 0;
    if (balance < 0) {
        band.wording = QStringLiteral("بدهکار به ساختمان");
        band.icon = QStringLiteral("trending_down_rounded");
        band.gradientFrom = QColor(0xF4, 0x3F, 0x5E);
        band.gradientTo = QColor(0xF9, 0x73, 0x16);
    } else {
        band.wording = balance > 0 ? QStringLiteral("بستانکار از ساختمان") : QStringLiteral("تسویه کامل");
        band.icon = balance > 0 ? QStringLiteral("trending_up_rounded") : QStringLiteral("verified_rounded");
        band.gradientFrom = QColor(0x0E, 0xA5, 0xE9);
        band.gradientTo = QColor(0x63, 0x66, 0xF1);
    }
    return band;
}

// The phone, residents and occupancy rows are present for every unit, even with an empty phone;
// the others depend on their values. Positions therefore shift from unit to unit, and a row must
// not be found by a fixed index.
QList<UnitInfoRow> unitInfoRows(const AppStore &store, const Unit &unit)
{
    QList<UnitInfoRow> rows;
    rows.append({QStringLiteral("phone_iphone_rounded"), QStringLiteral("موبایل"),
                 ltrIsolate(toPersianDigits(unit.phone))});
    if (!unit.cardNumber.isEmpty())
        rows.append({QStringLiteral("credit_card_rounded"), QStringLiteral("شماره کارت"),
                     ltrIsolate(formatCardNumber(unit.cardNumber))});
    if (unit.unitCount > 1)
        rows.append({QStringLiteral("meeting_room_rounded"), QStringLiteral("تعداد واحد"),
                     persian(unit.unitCount) + QStringLiteral(" واحد")});
    rows.append({QStringLiteral("groups_rounded"), QStringLiteral("ساکنین"),
                 persian(unit.residents) + QStringLiteral(" نفر")});
    rows.append({QStringLiteral("key_rounded"), QStringLiteral("نوع سکونت"),
                 unit.isOwner ? QStringLiteral("مالک") : QStringLiteral("مستاجر")});
    if (hasSeparateOwner(unit)) {
        // Stays empty when the owner has no name, so that the phone stands without a leading dash.
        QString owner;
        if (!unit.ownerName.isEmpty())
            owner = unit.ownerName + QStringLiteral(" — ");
        rows.append({QStringLiteral("person_outline_rounded"), QStringLiteral("مالک"),
                     owner + ltrIsolate(toPersianDigits(unit.ownerPhone))});
    }
    if (unit.area > 0)
        rows.append({QStringLiteral("square_foot_rounded"), QStringLiteral("متراژ"), formatArea(unit.area)});
    // Worked out from the store and the unit together; a charge of zero or less leaves the row
    // out.
    const qint64 charge = unitMonthlyCharge(store, unit);
    if (charge > 0)
        rows.append({QStringLiteral("account_balance_wallet_rounded"), QStringLiteral("شارژ ماهانه"),
                     formatToman(charge)});
    if (!unit.floor.isEmpty())
        rows.append({QStringLiteral("stairs_rounded"), QStringLiteral("طبقه"), toPersianDigits(unit.floor)});
    if (!unit.note.isEmpty())
        rows.append({QStringLiteral("notes_rounded"), QStringLiteral("یادداشت"), unit.note});
    return rows;
}

QString ledgerEntryTitle(const LedgerEntry &entry)
{
    if (!entry.title.isEmpty())
        return entry.title;
    return entry.type == LedgerType::credit ? QStringLiteral("بستانکاری") : QStringLiteral("بدهکاری");
}

QList<AccountRow> accountHistory(const AppStore &store, const Unit &unit)
{
    QList<AccountRow> events;
    for (const Invoice &invoice : store.invoicesOfBuilding(unit.buildingId)) {
        const qint64 share = unitShare(store, invoice.id, unit.id);
        const qint64 credit = unitCredit(store, invoice.id, unit.id);
        // An invoice on which the unit has neither a share nor a credit is left out of its
        // history.
        if (share >= 1 || credit >= 1)
            events.append(invoiceRow(store, invoice, unit, share, credit));
    }
    for (const LedgerEntry &entry : store.ledgerOfUnit(unit.id))
        events.append(ledgerRow(entry));
    // Newest first. The sort is stable, so at equal times invoices stay ahead of ledger entries
    // and each kind keeps the store's order.
    std::stable_sort(events.begin(), events.end(),
                     [](const AccountRow &a, const AccountRow &b) { return a.time > b.time; });

    QList<AccountRow> rows;
    // Room for about one header per four events: 8 events reserve 8 + 2 + 1 = 11. A low guess
    // costs only a reallocation.
    rows.reserve(events.size() + events.size() / 4 + 1);
    int month = 0;
    for (AccountRow &event : events) {
        // Relies on the sort, which puts the events of a month side by side; otherwise a month
        // could get several headers. Two events in one month and one in an earlier month give five
        // rows. The isEmpty test gives the first event a header whatever its key is.
        if (rows.isEmpty() || event.monthKey != month) {
            month = event.monthKey;
            AccountRow header;
            // The prefix keeps header ids apart from record ids, and the same month gets the same
            // id at each rebuild.
            header.id = QStringLiteral("month:") + QString::number(month);
            header.kind = AccountRowKind::month;
            header.time = event.time;
            header.monthKey = month;
            header.title = jalaliMonthKeyLabel(month);
            rows.append(std::move(header));
        }
        // The event is emptied by the move, so its month and time must be read for the header
        // before this.
        rows.append(std::move(event));
    }
    return rows;
}

QList<ResidentRow> residentRows(const AppStore &store, const QString &unitId)
{
    QList<ResidentRow> rows;
    for (const UnitHistoryEntry &entry : store.historyOfUnit(unitId)) {
        QString subtitle = entry.isOwner ? QStringLiteral("مالک") : QStringLiteral("مستاجر");
        subtitle += kBullet;
        // A start date below 1 counts as unknown; the subtitle then gives only the end date.
        if (entry.fromDate >= 1)
            subtitle += QStringLiteral("از ") + formatJalaliDate(entry.fromDate) + QLatin1Char(' ');
        subtitle += QStringLiteral("تا ") + formatJalaliDate(entry.toDate);
        if (!entry.phone.isEmpty())
            subtitle += kBullet + ltrIsolate(toPersianDigits(entry.phone));
        // The whole entry travels with the row, so its name is still at hand for
        // residentDeletedMessage.
        rows.append({entry.id, entry, entry.name, subtitle});
    }
    return rows;
}

QString residentDeletedMessage(const UnitHistoryEntry &entry)
{
    return QStringLiteral("سابقه «") + entry.name + QStringLiteral("» حذف شد.");
}

} // namespace ravelto::ui
