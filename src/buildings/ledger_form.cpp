/*
 * Carries a ledger entry into editable text fields and back into a record, and supplies the
 * sheet's wording. LedgerForm::of fills the fields, amountError tells whether the amount can be
 * saved, and toEntry builds the record without repeating that check, so the check has to come
 * first.
 */
#include "buildings/ledger_form.h"

#include "core/format.h"
#include "core/labels.h"

namespace ravelto::ui {

const QString kLedgerEntryDeletedMessage = QStringLiteral("ثبت مالی حذف شد.");

std::optional<QString> requiredAmountValidator(const QString &text)
{
    if (parseAmount(text) > 0)
        return std::nullopt;
    return QStringLiteral("مبلغ الزامی است");
}

LedgerForm LedgerForm::of(const std::optional<LedgerEntry> &entry, qint64 now)
{
    LedgerForm form;
    if (!entry) {
        form.date = now;
        return form;
    }
    form.title = entry->title;
    // The field holds text, so the stored number is formatted here and parsed back in toEntry.
    form.amount = formatAmount(entry->amount);
    form.description = entry->description;
    form.type = entry->type;
    form.settled = entry->settled;
    form.date = entry->date;
    return form;
}

LedgerEntry LedgerForm::toEntry(const Unit &unit, const std::optional<LedgerEntry> &existing,
                                const QString &newId, qint64 now) const
{
    LedgerEntry entry;
    entry.id = existing ? existing->id : newId;
    // Building and unit come from the unit passed in, even for an edited entry, so the caller must
    // pass the entry's own unit to keep it in place.
    entry.buildingId = unit.buildingId;
    entry.unitId = unit.id;
    entry.type = type;
    entry.amount = parseAmount(amount);
    entry.title = title.trimmed();
    entry.description = description.trimmed();
    entry.date = date;
    entry.invoiceId = existing ? existing->invoiceId : std::nullopt;
    entry.settled = settled;
    entry.createdAt = existing ? existing->createdAt : now;
    entry.updatedAt = 0;
    return entry;
}

QString ledgerEditorHeading(bool isNew)
{
    return isNew ? QStringLiteral("ثبت بدهکاری / بستانکاری") : QStringLiteral("ویرایش ثبت");
}

QString ledgerEditorUnitLine(const Unit &unit)
{
    return QStringLiteral("برای ") + toPersianDigits(unitLabel(unit));
}

QString entrySaveLabel(bool isNew)
{
    return isNew ? QStringLiteral("ثبت") : QStringLiteral("ذخیره");
}

} // namespace ravelto::ui
