/*
 * Shows how much of a unit is covered, either as one chip for each number or as a counter with
 * minus and plus. The constructor asks counterMode() once and builds only that set of controls, so
 * the other's pointers stay null or its chip list empty. A click only works out the next selection
 * and passes it to m_onChanged; the display changes when setSelection is called, which stores the
 * value and ends in sync().
 */
#include "invoices/unit_subset_selector.h"

#include "core/format.h"
#include "kit/chip_flow.h"
#include "kit/components.h"
#include "kit/icons.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr double kNameSize = 12.5;
constexpr double kCountSize = 11.5;
constexpr double kCounterSize = 13;
constexpr double kChipSize = 11.5;

QToolButton *stepButton(const QString &icon, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(32, 32);
    setThemedIcon(button, icon, TextTone::primary, 20);
    return button;
}
} // namespace

// The click handlers call onChanged without testing it, so it must not be empty: calling an empty
// std::function throws.
UnitSubsetSelector::UnitSubsetSelector(const Unit &unit, const std::optional<QStringList> &selection,
                                       Changed onChanged, QWidget *parent)
    : QWidget(parent), m_unit(unit), m_selection(unit, selection), m_covered(selection),
      m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("unitSubsetSelector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *name = new TextLabel(unit.name, kNameSize, 600, this);
    name->setWordWrap(true);
    // Lets a long name wrap within the room left instead of pushing the count out of the row.
    name->setMinimumWidth(1);
    head->addWidget(name, 1);
    m_count = new TextLabel(QString(), kCountSize, 600, this);
    m_count->setObjectName(QStringLiteral("subsetCount"));
    head->addWidget(m_count);
    column->addLayout(head);

    if (m_selection.counterMode()) {
        auto *hint =
            new TextLabel(QStringLiteral("شماره واحدها ثبت نشده؛ فقط تعداد:"), kCountSize, 400, this);
        hint->setTone(TextTone::muted);
        hint->setWordWrap(true);
        column->addWidget(hint);
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        m_minus = stepButton(QStringLiteral("remove"), QStringLiteral("subsetMinus"), this);
        m_countValue = new TextLabel(QString(), kCounterSize, 700, this);
        m_countValue->setAlignment(Qt::AlignCenter);
        m_countValue->setMinimumWidth(28);
        m_plus = stepButton(QStringLiteral("add"), QStringLiteral("subsetPlus"), this);
        row->addWidget(m_minus);
        row->addWidget(m_countValue);
        row->addWidget(m_plus);
        row->addStretch(1);
        column->addLayout(row);
        connect(m_minus, &QToolButton::clicked, this, [this] {
            if (m_selection.canDecrease())
                m_onChanged(m_selection.decreased());
        });
        connect(m_plus, &QToolButton::clicked, this, [this] {
            if (m_selection.canIncrease())
                m_onChanged(m_selection.increased());
        });
    } else {
        auto *chips = new QWidget(this);
        auto *flow = new ChipFlow(chips, 6, 6);
        // sync() matches chips to numbers by index, so they have to be added in the order of
        // numbers().
        for (const QString &number : m_selection.numbers()) {
            auto *chip = new ChoiceChip(QStringLiteral("واحد ") + toPersianDigits(number), chips);
            chip->setLabelFont(kChipSize, 600);
            // A checkable chip would flip by itself on a click, before the owner has accepted the
            // change. Its look comes from setSelected in sync().
            chip->setCheckable(false);
            flow->addWidget(chip);
            m_chips.append(chip);
            connect(chip, &ChoiceChip::clicked, this, [this, number] {
                // Asks for the opposite of the present state. An empty result means there is no
                // change to report, and the chip stays as it is.
                const auto next = m_selection.toggled(number, !m_selection.isOn(number));
                if (next)
                    m_onChanged(*next);
            });
        }
        column->addWidget(chips);
    }
    // The count labels were made with empty text, so this gives them their first values.
    sync();
}

void UnitSubsetSelector::setSelection(const std::optional<QStringList> &selection)
{
    // Does not call m_onChanged, so the owner can call this from inside its handler without a
    // loop. The controls are not rebuilt; only their state follows.
    m_selection = SubsetSelection(m_unit, selection);
    m_covered = selection;
    sync();
}

void UnitSubsetSelector::sync()
{
    m_count->setPlainText(m_selection.headerText());
    if (m_selection.coversAll()) {
        m_count->setTone(TextTone::normal);
        m_count->setOpacity(0.5);
    } else {
        m_count->setTone(TextTone::primary);
        m_count->setOpacity(1.0);
    }
    // Null in chip mode, and then so are both buttons, as the three are made together.
    if (m_countValue) {
        m_countValue->setPlainText(toPersianDigits(QString::number(m_selection.count())));
        m_minus->setEnabled(m_selection.canDecrease());
        m_plus->setEnabled(m_selection.canIncrease());
    }
    // Chip i stands for number i. In counter mode the list is empty and the loop does nothing.
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(m_selection.isOn(m_selection.numbers()[i]));
}

} // namespace ravelto::ui
