#pragma once

// The state of the cost-item sheet while it is open: every choice of one cost
// item, what the sheet shows for them, and the item it builds on confirm.
// Values chosen for a section that is later hidden (manual weights, sub-unit
// selections, the responsible party) stay here while the sheet is open; only
// what the item keeps reaches it.

#include "core/records.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace ravelto::ui {

namespace cost_item_texts {
inline const QString kAmountMissing = QStringLiteral("مبلغ الزامی است");
inline const QString kNoUnit = QStringLiteral("حداقل یک واحد باید مشمول هزینه باشد.");
inline const QString kCustomAllZero =
    QStringLiteral("در سهم دستی، مبلغ/وزن حداقل یک واحد باید بیشتر از صفر باشد.");
} // namespace cost_item_texts

// Why a confirm was refused.
struct CostItemRefusal {
    enum Kind {
        amount,  // shown under the amount field
        noUnit,  // shown in a snackbar
        weights, // shown in a snackbar
    };
    Kind kind;
    QString message;
};

class CostItemState {
public:
    // `units` are the building's units in unit-number order; every list of the
    // sheet follows it. `existing` is the item being changed, none for a new one.
    CostItemState(QList<Unit> units, QString invoiceId,
                  const std::optional<InvoiceItem> &existing = std::nullopt);

    bool isNew() const { return !m_existing.has_value(); }
    const QList<Unit> &units() const { return m_units; }

    QString category = QStringLiteral("water");
    QString title;
    QString amountText; // as the amount field shows it
    QString description;
    SplitMethod splitMethod = SplitMethod::perUnit;
    ItemResponsible responsible = ItemResponsible::resident;
    std::optional<QString> payerUnitId; // none: the building fund pays

    // parseAmount of the amount field.
    qint64 amount() const;
    // The amount in words, or the empty text for 0.
    QString amountInWords() const;
    // The title field's hint: the chosen category's label.
    QString titleHint() const;

    // ---- included units (insertion order) ----
    const QStringList &includedUnitIds() const { return m_included; }
    bool isIncluded(const QString &unitId) const { return m_included.contains(unitId); }
    void setIncluded(const QString &unitId, bool on);
    // "هیچ‌کدام" when every unit is included, else "همه".
    QString toggleAllLabel() const;
    void toggleAll();
    // The included units among the building's, in unit order.
    QList<Unit> includedUnits() const;

    // ---- manual amounts or weights ----
    qint64 weightOf(const QString &unitId) const { return m_weights.value(unitId, 0); }
    // What the unit's weight field shows: formatAmount of a weight of 1 or more, else empty.
    QString weightText(const QString &unitId) const;
    void setWeight(const QString &unitId, qint64 weight);
    void setWeightFromText(const QString &unitId, const QString &text);
    // Every included unit gets amount ÷ included count (the rest is not handed
    // out). False, and nothing changes, when the amount is 0 or nobody is included.
    bool fillEqually();
    // The sum of the included units' weights.
    qint64 weightSum() const;
    // "جمع: <sum>" and, when there is an amount, " / <amount>".
    QString weightSumText() const;
    // The sum line is green: an amount above 0 that the weights add up to.
    bool weightSumMatches() const;

    // ---- sub-unit selections ----
    std::optional<QStringList> subsetOf(const QString &unitId) const;
    // none: the item covers the whole record.
    void setSubset(const QString &unitId, const std::optional<QStringList> &selection);

    // ---- which sections show ----
    // Per area, with an included unit whose area is not above 0.
    bool showsAreaWarning() const;
    // Some unit of the building has an owner living elsewhere with a phone.
    bool showsResponsible() const;
    // The included units with unitCount above 1 (per unit only; else empty).
    QList<Unit> subsetUnits() const;

    // ---- confirm ----
    // The amount check alone (the message under the field), or none.
    std::optional<QString> amountError() const;
    // The item as the choices stand, checked or not: what the live preview
    // counts. The id is the existing item's or `newItemId` for a new one.
    InvoiceItem draft(const QString &newItemId) const;
    // The draft once the checks pass, or why not.
    std::variant<InvoiceItem, CostItemRefusal> build(const QString &newItemId) const;

private:
    QList<Unit> m_units;
    QString m_invoiceId;
    std::optional<InvoiceItem> m_existing;
    QStringList m_included;
    OrderedMap<qint64> m_weights;
    OrderedMap<QStringList> m_subsets;
};

} // namespace ravelto::ui
