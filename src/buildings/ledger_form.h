#pragma once

// What the manual ledger entry editor types, checks and writes, apart from its
// widgets: the amount check every amount field shares, the values a sheet opens
// with, and the record a save builds.

#include "core/records.h"

#include <QString>
#include <optional>

namespace ravelto::ui {

// The check of a required amount: none when parseAmount of the text is above 0,
// else "مبلغ الزامی است" (empty, 0, no digits, or beyond the 64-bit range).
std::optional<QString> requiredAmountValidator(const QString &text);

// The fields of the ledger entry editor.
struct LedgerForm {
    QString title;
    QString amount; // as the field shows it: Persian digits, grouped
    QString description;
    LedgerType type = LedgerType::debit;
    bool settled = false;
    qint64 date = 0;

    // The entry's own values, or those of a new entry: a debit, not settled, dated now.
    static LedgerForm of(const std::optional<LedgerEntry> &entry, qint64 now);

    std::optional<QString> amountError() const { return requiredAmountValidator(amount); }

    // The record a save writes: title and description trimmed, the amount through
    // parseAmount. An edited entry keeps its id, createdAt and invoiceId; a new one
    // takes the given id and time and no invoice. updatedAt 0 (the store stamps it).
    LedgerEntry toEntry(const Unit &unit, const std::optional<LedgerEntry> &existing, const QString &newId,
                        qint64 now) const;
};

// "ثبت بدهکاری / بستانکاری" for a new entry, "ویرایش ثبت" for an existing one.
QString ledgerEditorHeading(bool isNew);
// "برای " + the unit's label.
QString ledgerEditorUnitLine(const Unit &unit);
// "ثبت" for a new record, "ذخیره" for an existing one (the ledger and fund editors).
QString entrySaveLabel(bool isNew);
// The undo snackbar's text when a ledger entry is deleted.
extern const QString kLedgerEntryDeletedMessage;

} // namespace ravelto::ui
