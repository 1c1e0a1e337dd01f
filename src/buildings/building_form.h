#pragma once

// What the building editor types and checks, apart from its widgets: the field
// texts a building opens with, the name check every name field shares, and the
// record a save writes.

#include "core/records.h"

#include <QString>
#include <optional>

namespace ravelto {

// "نام الزامی است" when the name, trimmed at both ends, is empty (a null text
// counts as empty); none otherwise.
std::optional<QString> requireName(const QString &name);

// The four fields of the building editor.
struct BuildingForm {
    QString name;
    QString address;
    QString note;
    QString monthlyCharge; // as the amount field shows it: grouped Persian digits, or empty

    // The texts the editor opens with: the building's own (the charge only when it is
    // at least 1), or every field empty for a new building.
    static BuildingForm of(const std::optional<Building> &building);

    // The record a save writes: the edited building's id and createdAt, or the given
    // new id and time; the texts trimmed; the charge read with parseAmount (0 when it
    // holds no digit); updatedAt 0 (the store stamps it).
    Building toBuilding(const std::optional<Building> &existing, const QString &newId, qint64 now) const;
};

// The question asked before a building goes, naming it as stored.
QString buildingDeleteMessage(const Building &building);

} // namespace ravelto
