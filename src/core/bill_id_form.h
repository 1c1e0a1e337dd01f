#pragma once

// What the bill-identifier editor checks, stores and fills in from a scanned
// barcode, apart from its widgets.

#include "core/bill_barcode.h"
#include "core/records.h"

#include <QString>
#include <optional>

namespace ravelto {

struct BillIdFields {
    QString title;
    QString billId; // as typed or filled in (Persian digits)
    QString payId;
    QString note;
    QString category = QStringLiteral("water");
};

// "عنوان الزامی است" for a blank title, else empty.
QString validateBillTitle(const QString &text);
// "شناسه قبض الزامی است" when the field holds no digit, else empty.
QString validateBillIdentifier(const QString &text);

// The entry as saved: identifiers as their ASCII digits (leading zeros typed by
// hand stay), title and note trimmed, the edited entry's id and createdAt (a
// new one: a fresh id and now), updatedAt 0.
BillIdEntry billIdFromFields(const BillIdFields &fields, const QString &buildingId, const BillIdEntry *edited,
                             qint64 now);

// The fields after a scan: both identifiers replaced (Persian digits); an empty
// title takes the selected category's label; with an amount, the note gains the
// line "مبلغ قبض: <amount> تومان" (the note alone when it was empty).
BillIdFields applyBillScan(const BillIdFields &fields, const BillBarcode &scan, const QString &categoryLabel);

// The snackbar after a scan: green, with the amount when there is one.
QString billScanMessage(const BillBarcode &scan);
// The message when a scanned text is not a bill barcode.
QString billScanRefusedMessage();

} // namespace ravelto
