#pragma once

// The units tab's search and the texts of a unit card, apart from the widgets.

#include "core/records.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace ravelto {

// A query as the match compares it: trimmed, Persian and Arabic-Indic digits as
// ASCII, lower-cased. Empty when the query is blank.
QString unitSearchKey(const QString &query);

// Whether the unit matches a key from unitSearchKey: an empty key matches every
// unit; else the key must occur in the lower-cased name (its digits as typed), in the
// unit-number text or in the mobile number (both with their digits as ASCII).
bool unitMatches(const Unit &unit, const QString &key);

// The units that match the query, in their order.
QList<Unit> filterUnits(const QList<Unit> &units, const QString &query);

// The figures line of a unit card: the unit count (when above 1), the residents, the
// area (when above 0) and the mobile number (kept left to right), joined by texts::kPartsSeparator.
// unitFigures are its parts in that order, the mobile number last.
QStringList unitFigures(const Unit &unit);
QString unitFiguresLine(const Unit &unit);

// The balance badge of a unit card: the amount owed or owed to it, or "تسویه".
struct BalanceBadge {
    QString text;
    QColor color;
};
BalanceBadge balanceBadge(qint64 balance);

} // namespace ravelto
