/*
 * Builds the names shown for units and buildings out of stored texts, changing and caching
 * nothing. For an invoice, the apartment numbers its items name are gathered with
 * unitSubsetLabels, put in the record's order and passed to unitLabelWithNumbers; wherever there
 * is nothing to narrow down, unitLabel gives the answer.
 */
#include "core/labels.h"

#include "core/store.h"

namespace ravelto {

namespace {
const QString kUnitWord = QStringLiteral("واحد ");
const QString kDash = QStringLiteral(" — ");
const QString kBuildingWord = QStringLiteral("ساختمان");
} // namespace

QString buildingWithWord(const QString &name)
{
    // Trimmed for the test only: both results carry the name as it was given.
    const QString bare = name.trimmed();
    const qsizetype n = kBuildingWord.size();
    // The word itself, not the start of a longer one («ساختمانی»): what follows it
    // is nothing, a space, a non-joiner or a sign.
    if (bare.startsWith(kBuildingWord) && (bare.size() == n || !bare.at(n).isLetterOrNumber()))
        return name;
    return kBuildingWord + QLatin1Char(' ') + name;
}

QString unitLabel(const Unit &unit)
{
    if (unit.unitNumber.isEmpty())
        return unit.name;
    return kUnitWord + unit.unitNumber + kDash + unit.name;
}

QString unitLabelWithNumbers(const Unit &unit, const std::optional<QStringList> &numbers)
{
    if (!numbers)
        return unitLabel(unit);
    if (numbers->isEmpty())
        return unit.name;
    return kUnitWord + numbers->join(QChar(0x060C)) + kDash + unit.name;
}

std::optional<QStringList> unitSubsetLabels(const InvoiceItem &item, const Unit &unit)
{
    auto it = item.unitSubsets.constFind(unit.id);
    if (it == item.unitSubsets.cend() || it->isEmpty())
        return std::nullopt;
    // An entry of "#", "12" gives "12"; one of "#" alone leaves nothing and so reads as no choice
    // at all.
    QStringList named;
    for (const QString &n : *it) {
        if (n != QLatin1String("#"))
            named.append(n);
    }
    if (named.isEmpty())
        return std::nullopt;
    return named;
}

QString unitLabelForInvoice(const AppStore &store, const QString &invoiceId, const Unit &unit)
{
    if (unit.unitCount <= 1)
        return unitLabel(unit);
    QStringList gathered; // first appearance keeps its place
    bool found = false;
    for (const InvoiceItem *item : store.itemsByInvoice(invoiceId)) {
        if (!item->includedUnitIds.contains(unit.id))
            continue;
        const auto named = unitSubsetLabels(*item, unit);
        if (!named)
            return unitLabel(unit); // one item covers the whole record
        for (const QString &n : *named) {
            if (!gathered.contains(n))
                gathered.append(n);
        }
        found = true;
    }
    if (!found || gathered.isEmpty())
        return unitLabel(unit);
    // The record's own order wins over the order of the items: with unitNumber "1,2,3" and
    // gathered 3, 1 the label names 1, 3. Numbers the record does not list drop out, unless none
    // match; then the gathered ones are used.
    QStringList ordered;
    for (const QString &n : unitNumbers(unit)) {
        if (gathered.contains(n) && !ordered.contains(n))
            ordered.append(n);
    }
    return unitLabelWithNumbers(unit, ordered.isEmpty() ? gathered : ordered);
}

} // namespace ravelto
