#pragma once

// What the invoice editor's share preview shows, computed with the very split
// the save uses (computeItemShares over the building's units), and the rules of
// the sub-unit selector of a record that stands for several apartments.

#include "core/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravelto::ui {

namespace preview_texts {
// The heading over the preview, on the editor page and in the cost-item sheet.
inline const QString kHeading = QStringLiteral("پیش‌نمایش سهم واحدها");
inline const QString kNoShares = QStringLiteral("هیچ واحدی سهمی ندارد.");
inline const QString kCreditPrefix = QStringLiteral("بستانکار ");
inline const QString kSumLabel = QStringLiteral("جمع سهم‌ها");
} // namespace preview_texts

struct SharePreviewRow {
    Unit unit;
    qint64 due = 0;    // its shares, leaving out items it paid itself
    qint64 credit = 0; // what the others owe it for the items it paid
};

struct SharePreview {
    QList<SharePreviewRow> rows; // units with a due or a credit of 1 or more, in unit order
    qint64 totalDue = 0;         // the sum of the dues (saturating)
    // Positions of the items that give nobody a share (no included unit, an
    // amount of 0, every weight 0): they count for nobody and credit no payer.
    QList<qsizetype> itemsWithoutShares;
};

SharePreview computeSharePreview(const QList<InvoiceItem> &items, const QList<Unit> &units);

// The line that names an item without shares.
QString itemWithoutSharesText(const InvoiceItem &item);

// ---- sub-unit selector ----

// The selector of one record (unitCount above 1) given its current selection
// (none: the whole record). Each change gives the new selection to store.
class SubsetSelection {
public:
    SubsetSelection(const Unit &unit, std::optional<QStringList> selection);

    // Fewer than two named numbers: only a count of apartments can be chosen.
    bool counterMode() const { return m_numbers.size() < 2; }
    const QStringList &numbers() const { return m_numbers; }
    // "همه <n> واحد", or "<k> از <n> واحد" with a selection.
    QString headerText() const;
    bool coversAll() const { return !m_selection.has_value(); }

    // ---- counter mode ----
    qint64 count() const;
    bool canDecrease() const { return count() >= 2; }
    bool canIncrease() const { return count() < m_unit.unitCount; }
    std::optional<QStringList> decreased() const;
    std::optional<QStringList> increased() const;

    // ---- chip mode ----
    bool isOn(const QString &number) const;
    // The selection after a chip was turned on or off; nothing (outer none)
    // when the last chip that is on was turned off.
    std::optional<std::optional<QStringList>> toggled(const QString &number, bool on) const;

private:
    Unit m_unit;
    QStringList m_numbers;
    std::optional<QStringList> m_selection;
};

} // namespace ravelto::ui
