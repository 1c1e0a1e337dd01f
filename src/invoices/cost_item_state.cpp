/*
 * Holds the choices of one cost item while it is edited and turns them into an InvoiceItem. The
 * constructor loads an existing item or starts with every unit included. Setters then change
 * included ids, weights and subsets independently, so leaving a unit out keeps its weight and
 * subset for when it returns. Sums, warnings and labels are worked out from these on each call,
 * with nothing cached. Entries of units left out are dropped only in draft, which build returns
 * once its checks pass.
 */
#include "invoices/cost_item_state.h"

#include "core/format.h"
#include "core/money.h"
#include "kit/category_style.h"

namespace ravelto::ui {

// Apart from the id, draft takes nothing from m_existing, so a field of the item survives an edit
// only if it is loaded here and written back there.
CostItemState::CostItemState(QList<Unit> units, QString invoiceId, const std::optional<InvoiceItem> &existing)
    : m_units(std::move(units)), m_invoiceId(std::move(invoiceId)), m_existing(existing)
{
    if (existing) {
        category = existing->category;
        title = existing->title;
        // The amount is kept only as text and parsed again by each amount() call, so parseAmount
        // must be able to read what formatAmount writes.
        amountText = formatAmount(existing->amount);
        description = existing->description;
        splitMethod = existing->splitMethod;
        responsible = existing->responsible;
        payerUnitId = existing->payerUnitId;
        // An id twice in a stored list counts once here.
        for (const QString &id : existing->includedUnitIds) {
            if (!m_included.contains(id))
                m_included.append(id);
        }
        m_weights = existing->customWeights;
        m_subsets = existing->unitSubsets;
    } else {
        // Reads m_units because the parameter has already been moved from.
        for (const Unit &unit : std::as_const(m_units))
            m_included.append(unit.id);
    }
}

qint64 CostItemState::amount() const
{
    return parseAmount(amountText);
}

QString CostItemState::amountInWords() const
{
    return tomanInWords(amount());
}

QString CostItemState::titleHint() const
{
    return categoryByKey(category).label;
}

void CostItemState::setIncluded(const QString &unitId, bool on)
{
    if (on) {
        if (!m_included.contains(unitId))
            m_included.append(unitId);
    } else {
        // A unit put back later goes to the end: with A, B, C, removing and adding A leaves B, C,
        // A, and draft stores that order.
        m_included.removeAll(unitId);
    }
}

QString CostItemState::toggleAllLabel() const
{
    return m_included.size() == m_units.size() ? QStringLiteral("هیچ‌کدام") : QStringLiteral("همه");
}

void CostItemState::toggleAll()
{
    const bool all = m_included.size() == m_units.size();
    m_included.clear();
    if (!all) {
        for (const Unit &unit : std::as_const(m_units))
            m_included.append(unit.id);
    }
}

QList<Unit> CostItemState::includedUnits() const
{
    QList<Unit> result;
    // Walking the building's units gives unit order whatever the order of ticking, and skips an
    // included id that has no unit here.
    for (const Unit &unit : m_units) {
        if (m_included.contains(unit.id))
            result.append(unit);
    }
    return result;
}

QString CostItemState::weightText(const QString &unitId) const
{
    const qint64 weight = weightOf(unitId);
    return weight >= 1 ? formatAmount(weight) : QString();
}

void CostItemState::setWeight(const QString &unitId, qint64 weight)
{
    m_weights.insert(unitId, weight);
}

void CostItemState::setWeightFromText(const QString &unitId, const QString &text)
{
    setWeight(unitId, parseAmount(text));
}

bool CostItemState::fillEqually()
{
    const qint64 total = amount();
    const QList<Unit> included = includedUnits();
    if (total <= 0 || included.isEmpty())
        return false;
    // Integer division: 100 over 3 units gives 33 each, a sum of 99, so weightSumMatches stays
    // false until a weight is raised by hand.
    const qint64 each = total / included.size();
    for (const Unit &unit : included)
        m_weights.insert(unit.id, each);
    return true;
}

qint64 CostItemState::weightSum() const
{
    qint64 sum = 0;
    for (const Unit &unit : m_units) {
        // A negative weight counts as 0, so it cannot offset another unit's share.
        if (m_included.contains(unit.id))
            sum = saturatingAdd(sum, qMax<qint64>(0, weightOf(unit.id)));
    }
    return sum;
}

QString CostItemState::weightSumText() const
{
    QString text = QStringLiteral("جمع: ") + formatAmount(weightSum());
    if (amount() >= 1)
        text += QStringLiteral(" / ") + formatAmount(amount());
    return text;
}

bool CostItemState::weightSumMatches() const
{
    // Without the first test, no amount and no weights would match as 0 and 0.
    return amount() > 0 && weightSum() == amount();
}

std::optional<QStringList> CostItemState::subsetOf(const QString &unitId) const
{
    const auto it = m_subsets.constFind(unitId);
    if (it == m_subsets.cend())
        return std::nullopt;
    // An empty list can be returned here and differs from none, though draft leaves both out of
    // the item.
    return *it;
}

void CostItemState::setSubset(const QString &unitId, const std::optional<QStringList> &selection)
{
    if (selection)
        m_subsets.insert(unitId, *selection);
    else
        m_subsets.remove(unitId);
}

bool CostItemState::showsAreaWarning() const
{
    if (splitMethod != SplitMethod::perArea)
        return false;
    for (const Unit &unit : m_units) {
        // Written as a negation so that a NaN area also raises the warning, along with zero and
        // negative ones.
        if (m_included.contains(unit.id) && !(unit.area > 0.0))
            return true;
    }
    return false;
}

bool CostItemState::showsResponsible() const
{
    for (const Unit &unit : m_units) {
        if (hasSeparateOwner(unit))
            return true;
    }
    return false;
}

QList<Unit> CostItemState::subsetUnits() const
{
    QList<Unit> result;
    if (splitMethod != SplitMethod::perUnit)
        return result;
    for (const Unit &unit : m_units) {
        if (unit.unitCount > 1 && m_included.contains(unit.id))
            result.append(unit);
    }
    return result;
}

std::optional<QString> CostItemState::amountError() const
{
    if (amount() <= 0)
        return cost_item_texts::kAmountMissing;
    return std::nullopt;
}

std::variant<InvoiceItem, CostItemRefusal> CostItemState::build(const QString &newItemId) const
{
    // The first failed check decides the refusal, so a missing amount is reported before missing
    // units or weights.
    if (const auto error = amountError())
        return CostItemRefusal{CostItemRefusal::amount, *error};
    if (m_included.isEmpty())
        return CostItemRefusal{CostItemRefusal::noUnit, cost_item_texts::kNoUnit};
    if (splitMethod == SplitMethod::custom) {
        // One positive weight is enough, and the sum need not equal the amount: weights 1 and 2
        // pass for an amount of 300.
        bool any = false;
        for (const QString &id : m_included)
            any = any || weightOf(id) > 0;
        if (!any)
            return CostItemRefusal{CostItemRefusal::weights, cost_item_texts::kCustomAllZero};
    }
    return draft(newItemId);
}

InvoiceItem CostItemState::draft(const QString &newItemId) const
{
    InvoiceItem item;
    item.id = m_existing ? m_existing->id : newItemId;
    item.invoiceId = m_invoiceId;
    item.category = category;
    const QString trimmed = title.trimmed();
    // A title of spaces alone also falls back to the category's label.
    item.title = trimmed.isEmpty() ? categoryByKey(category).label : trimmed;
    item.amount = amount();
    item.splitMethod = splitMethod;
    item.responsible = responsible;
    item.payerUnitId = payerUnitId;
    item.description = description.trimmed();
    item.includedUnitIds = m_included;
    // Subsets are written under every split method, unlike the weights below, which reach the item
    // only for the custom one.
    for (auto it = m_subsets.cbegin(); it != m_subsets.cend(); ++it) {
        if (!it->isEmpty() && m_included.contains(it.key()))
            item.unitSubsets.insert(it.key(), *it);
    }
    if (splitMethod == SplitMethod::custom) {
        for (auto it = m_weights.cbegin(); it != m_weights.cend(); ++it) {
            if (*it > 0 && m_included.contains(it.key()))
                item.customWeights.insert(it.key(), *it);
        }
    }
    return item;
}

} // namespace ravelto::ui
