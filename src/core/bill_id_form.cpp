/*
 * Checks the fields of a bill identifier form, turns them into an entry and fills them from a
 * scanned barcode. The fields may hold Persian digits: the identifier check and billIdFromFields
 * both go through digitsOnly, so a text that passes the check gives a non-empty identifier. A scan
 * changes a copy of the fields and reaches an entry only through billIdFromFields.
 */
#include "core/bill_id_form.h"

#include "core/clock.h"
#include "core/format.h"

namespace ravelto {

QString validateBillTitle(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("عنوان الزامی است") : QString();
}

QString validateBillIdentifier(const QString &text)
{
    return digitsOnly(text).isEmpty() ? QStringLiteral("شناسه قبض الزامی است") : QString();
}

BillIdEntry billIdFromFields(const BillIdFields &fields, const QString &buildingId, const BillIdEntry *edited,
                             qint64 now)
{
    BillIdEntry e;
    // An edit keeps the id and creation time of the entry it replaces; a new entry gets fresh
    // ones.
    e.id = edited ? edited->id : newId();
    e.buildingId = buildingId;
    e.title = fields.title.trimmed();
    e.category = fields.category;
    e.billId = digitsOnly(fields.billId);
    e.payId = digitsOnly(fields.payId);
    e.note = fields.note.trimmed();
    e.createdAt = edited ? edited->createdAt : now;
    e.updatedAt = 0;
    return e;
}

BillIdFields applyBillScan(const BillIdFields &fields, const BillBarcode &scan, const QString &categoryLabel)
{
    BillIdFields out = fields;
    out.billId = toPersianDigits(scan.billId);
    out.payId = toPersianDigits(scan.payId);
    // A title already typed wins over the category label.
    if (out.title.trimmed().isEmpty())
        out.title = categoryLabel;
    if (scan.amount) {
        // The amount goes below an existing note, so a second scan adds a second line.
        const QString line = QStringLiteral("مبلغ قبض: ") + formatToman(*scan.amount);
        const QString note = out.note.trimmed();
        out.note = note.isEmpty() ? line : note + QLatin1Char('\n') + line;
    }
    return out;
}

QString billScanMessage(const BillBarcode &scan)
{
    if (!scan.amount)
        return QStringLiteral("شناسه قبض و پرداخت از بارکد خوانده شد.");
    return QStringLiteral("خوانده شد — مبلغ قبض: ") + formatToman(*scan.amount);
}

QString billScanRefusedMessage()
{
    return QStringLiteral("بارکد قبض شناخته نشد (باید ۲۶ رقم باشد).");
}

} // namespace ravelto
