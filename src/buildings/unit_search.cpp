/*
 * Turns a typed query into a key, filters units by it, and builds the figures and balance texts of
 * a unit card. The functions keep no state; filterUnits forms the key once and compares it with
 * each unit in turn.
 */
#include "buildings/unit_search.h"

#include "core/format.h"
#include "core/texts.h"
#include "kit/theme.h"

#include <limits>

namespace ravelto {

QString unitSearchKey(const QString &query)
{
    return normalizeDigits(query.trimmed()).toLower();
}

bool unitMatches(const Unit &unit, const QString &key)
{
    if (key.isEmpty())
        return true;
    return unit.name.toLower().contains(key) || normalizeDigits(unit.unitNumber).contains(key) ||
           normalizeDigits(unit.phone).contains(key);
}

QList<Unit> filterUnits(const QList<Unit> &units, const QString &query)
{
    const QString key = unitSearchKey(query);
    if (key.isEmpty())
        return units;
    QList<Unit> out;
    for (const Unit &u : units) {
        if (unitMatches(u, key))
            out.append(u);
    }
    return out;
}

QStringList unitFigures(const Unit &unit)
{
    QStringList parts;
    // Without this part the residents move from index 1 to 0, which matters to callers that
    // address parts by position.
    if (unit.unitCount > 1)
        parts << toPersianDigits(QString::number(unit.unitCount)) + QStringLiteral(" واحد");
    parts << toPersianDigits(QString::number(unit.residents)) + QStringLiteral(" نفر");
    if (unit.area > 0)
        parts << formatArea(unit.area);
    parts << ltrIsolate(toPersianDigits(unit.phone));
    return parts;
}

QString unitFiguresLine(const Unit &unit)
{
    return unitFigures(unit).join(texts::kPartsSeparator);
}

BalanceBadge balanceBadge(qint64 balance)
{
    // The lowest qint64 has no positive counterpart and negating it would overflow, so the highest
    // value stands in, one short of the real debt.
    if (balance < 0)
        return {formatAmount(balance == std::numeric_limits<qint64>::min()
                                 ? std::numeric_limits<qint64>::max()
                                 : -balance) +
                    QStringLiteral(" بدهکار"),
                ui::status::kDebt};
    if (balance > 0)
        return {formatAmount(balance) + QStringLiteral(" بستانکار"), ui::status::kAllPaid};
    return {QStringLiteral("تسویه"), ui::status::kSettled};
}

} // namespace ravelto
