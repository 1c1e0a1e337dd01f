#pragma once

// The block of one unit record that stands for several apartments in the
// cost-item sheet: which of its numbers an item covers (one chip per number),
// or only how many (a counter) when the numbers were not entered. It keeps no
// selection of its own: every change is reported, and the owner sets it back.

#include "invoices/share_preview.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QToolButton;

namespace ravelto::ui {

class ChoiceChip;
class TextLabel;

class UnitSubsetSelector : public QWidget {
    Q_OBJECT
    // What the sheet remembers of it to tell whether it changed: the numbers (or the
    // placeholders of a count) it covers, empty for all.
    Q_PROPERTY(QStringList covered READ covered USER true)
public:
    using Changed = std::function<void(const std::optional<QStringList> &)>;
    UnitSubsetSelector(const Unit &unit, const std::optional<QStringList> &selection, Changed onChanged,
                       QWidget *parent = nullptr);

    void setSelection(const std::optional<QStringList> &selection);
    const SubsetSelection &selection() const { return m_selection; }
    QStringList covered() const { return m_covered.value_or(QStringList()); }

    TextLabel *header() const { return m_count; }
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }
    TextLabel *countLabel() const { return m_countValue; }
    QList<ChoiceChip *> chips() const { return m_chips; }

private:
    void sync();

    Unit m_unit;
    SubsetSelection m_selection;
    std::optional<QStringList> m_covered;
    Changed m_onChanged;
    TextLabel *m_count = nullptr;
    QToolButton *m_minus = nullptr;
    QToolButton *m_plus = nullptr;
    TextLabel *m_countValue = nullptr;
    QList<ChoiceChip *> m_chips;
};

} // namespace ravelto::ui
