#pragma once

// The barcode printed at the foot of a utility bill: 26 digits or more, the
// first 13 the bill identifier, the next 13 the payment identifier, which also
// carries the amount.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace ravelto {

struct BillBarcode {
    QString billId;               // ASCII digits without leading zeros ("0" when all zeros)
    QString payId;                // the same
    std::optional<qint64> amount; // whole Toman, none when the payment part gives none
    bool operator==(const BillBarcode &) const = default;
};

// digitsOnly of the text (Persian and Arabic-Indic digits read as ASCII, every
// other character dropped); none when fewer than 26 digits remain. Digits after
// the 26th are ignored.
std::optional<BillBarcode> parseBillBarcode(const QString &text);

// The amount a payment identifier carries: without its leading zeros, every
// digit but the last five read as a number, times 100 (Toman). None when five
// digits or fewer remain or the number is 0.
std::optional<qint64> billAmountFromPayId(const QString &payId);

// Whether a scanned code's text qualifies as a bill barcode (26 digits or more
// after normalisation).
bool looksLikeBillBarcode(const QString &text);

} // namespace ravelto
