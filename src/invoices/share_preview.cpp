/*
 * Works out what each unit would owe or be owed for a list of cost items, and keeps the selection
 * rules for records that cover several apartments. Dues and credits are gathered per unit id
 * across the items, then read out in the order of the units. The selector never changes itself:
 * each step returns a new selection, where an empty optional stands for the whole record.
 */
#include "invoices/share_preview.h"

#include "core/accounting.h"
#include "core/format.h"
#include "core/money.h"
#include "kit/category_style.h"

#include <QHash>

namespace ravelto::ui {

SharePreview computeSharePreview(const QList<InvoiceItem> &items, const QList<Unit> &units)
{
    SharePreview preview;
    QHash<QString, qint64> due;
    QHash<QString, qint64> credit;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const InvoiceItem &item = items[i];
        const std::vector<UnitShareEntry> shares = computeItemShares(item, units);
        if (shares.empty()) {
            // Nobody owes anything for it, so nobody owes its payer either.
            preview.itemsWithoutShares.append(i);
            continue;
        }
        // A payer's own share is kept out of its dues and taken off its credit. If A pays 300
        // split evenly among A, B and C, then B and C owe 100 each and A is credited 300 - 100 =
        // 200. A payer without a share keeps own at 0 and is credited the full amount.
        qint64 own = 0;
        for (const auto &[unitId, share] : shares) {
            if (item.payerUnitId && unitId == *item.payerUnitId)
                own = share;
            else
                due[unitId] = saturatingAdd(due.value(unitId), share);
        }
        if (item.payerUnitId)
            credit[*item.payerUnitId] = saturatingAdd(credit.value(*item.payerUnitId), item.amount - own);
    }
    // Walking the units, not the hashes, gives a stable order. Ids that aren't in `units` get no
    // row and don't count in the total.
    for (const Unit &unit : units) {
        const qint64 d = due.value(unit.id);
        const qint64 c = credit.value(unit.id);
        if (d >= 1 || c >= 1) {
            preview.rows.append({unit, d, c});
            preview.totalDue = saturatingAdd(preview.totalDue, d);
        }
    }
    return preview;
}

QString itemWithoutSharesText(const InvoiceItem &item)
{
    const QString name = item.title.isEmpty() ? categoryByKey(item.category).label : item.title;
    return QStringLiteral("«") + name + QStringLiteral("»: ") + preview_texts::kNoShares;
}

// ---- sub-unit selector ----

SubsetSelection::SubsetSelection(const Unit &unit, std::optional<QStringList> selection)
    : m_unit(unit), m_numbers(unitNumbers(unit)), m_selection(std::move(selection))
{
}

QString SubsetSelection::headerText() const
{
    const QString of = toPersianDigits(QString::number(m_unit.unitCount));
    if (!m_selection)
        return QStringLiteral("همه ") + of + QStringLiteral(" واحد");
    return toPersianDigits(QString::number(m_selection->size())) + QStringLiteral(" از ") + of +
           QStringLiteral(" واحد");
}

qint64 SubsetSelection::count() const
{
    return m_selection ? m_selection->size() : m_unit.unitCount;
}

// Only the list's length matters in counter mode, so the entries are placeholders. From the whole
// of 4 apartments this gives three of them.
std::optional<QStringList> SubsetSelection::decreased() const
{
    const qint64 n = count() - 1;
    return QStringList(qsizetype(qMax<qint64>(n, 0)), QStringLiteral("#"));
}

// Reaching the full count returns no selection, not a full list: with 4 apartments, 2 becomes
// three placeholders and 3 becomes the whole record.
std::optional<QStringList> SubsetSelection::increased() const
{
    const qint64 n = count() + 1;
    if (n >= m_unit.unitCount)
        return std::nullopt;
    return QStringList(qsizetype(n), QStringLiteral("#"));
}

bool SubsetSelection::isOn(const QString &number) const
{
    return !m_selection || m_selection->contains(number);
}

std::optional<std::optional<QStringList>> SubsetSelection::toggled(const QString &number, bool on) const
{
    // Without a selection every chip is on, so the change starts from all the numbers. With 1, 2
    // and 3, turning 2 off gives 1 and 3.
    QStringList result = m_selection ? *m_selection : m_numbers;
    if (on) {
        if (!result.contains(number))
            result.append(number);
    } else {
        result.removeAll(number);
    }
    if (result.isEmpty())
        return std::nullopt;
    // Rebuilt in the record's own order, so the order of clicks leaves no trace in the result.
    QStringList ordered;
    for (const QString &n : m_numbers) {
        if (result.contains(n))
            ordered.append(n);
    }
    // An outer value holding an empty inner one: the change is accepted and means the whole
    // record, unlike the refusal above.
    if (ordered.size() == m_numbers.size())
        return std::optional<QStringList>();
    return std::optional<QStringList>(ordered);
}

} // namespace ravelto::ui
