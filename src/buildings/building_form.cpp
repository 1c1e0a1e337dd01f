/*
 * Carries a building between its stored record and the editor's four texts, in both directions,
 * with the name check that comes before a save.
 */
#include "buildings/building_form.h"

#include "core/format.h"

namespace ravelto {

std::optional<QString> requireName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("نام الزامی است");
    return std::nullopt;
}

BuildingForm BuildingForm::of(const std::optional<Building> &building)
{
    BuildingForm form;
    if (!building)
        return form;
    form.name = building->name;
    form.address = building->address;
    form.note = building->note;
    // A charge below 1 opens as an empty field, which toBuilding reads back as 0; a stored -5
    // would thus be saved as 0.
    if (building->monthlyCharge >= 1)
        form.monthlyCharge = formatAmount(building->monthlyCharge);
    return form;
}

Building BuildingForm::toBuilding(const std::optional<Building> &existing, const QString &newId,
                                  qint64 now) const
{
    // Starts from a fresh record, not a copy: of an existing building only the id and createdAt
    // carry over.
    Building b;
    b.id = existing ? existing->id : newId;
    b.name = name.trimmed();
    b.address = address.trimmed();
    b.note = note.trimmed();
    b.monthlyCharge = parseAmount(monthlyCharge);
    b.createdAt = existing ? existing->createdAt : now;
    b.updatedAt = 0;
    return b;
}

QString buildingDeleteMessage(const Building &building)
{
    return QStringLiteral("همه واحدها، فاکتورها و سوابق «") + building.name +
           QStringLiteral("» برای همیشه حذف می‌شود. ادامه می‌دهید؟");
}

} // namespace ravelto
