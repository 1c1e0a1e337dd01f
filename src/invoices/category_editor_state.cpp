/*
 * Holds the editor's choices apart from its widgets and turns them into the category to save. The
 * constructor copies an existing record over the defaults, and build() starts from that record's
 * id and times again.
 */
#include "invoices/category_editor_state.h"

#include "core/clock.h"
#include "kit/icons.h"

namespace ravelto::ui {

const QList<qint64> &categorySwatches()
{
    static const QList<qint64> swatches{0xFFEC4899, 0xFF0EA5E9, 0xFFF59E0B, 0xFFF97316,
                                        0xFF14B8A6, 0xFF8B5CF6, 0xFF6366F1, 0xFF10B981,
                                        0xFF64748B, 0xFFEF4444, 0xFF84CC16, 0xFF06B6D4};
    return swatches;
}

// An icon or colour that is not among the offered ones is kept as it is and saved unchanged unless
// another is picked.
CategoryEditorState::CategoryEditorState(const std::optional<CustomCategory> &existing) : m_existing(existing)
{
    if (existing) {
        name = existing->label;
        iconKey = existing->icon;
        color = existing->color;
    }
}

qsizetype CategoryEditorState::chosenIconIndex() const
{
    return categoryIconKeys().indexOf(iconKey);
}

qsizetype CategoryEditorState::chosenSwatchIndex() const
{
    return categorySwatches().indexOf(color);
}

std::optional<QString> CategoryEditorState::nameError() const
{
    if (name.trimmed().isEmpty())
        return category_texts::kNameMissing;
    return std::nullopt;
}

std::optional<CustomCategory> CategoryEditorState::build(qint64 now) const
{
    if (nameError())
        return std::nullopt;
    CustomCategory c;
    c.id = m_existing ? m_existing->id : QStringLiteral("cat_") + newId();
    c.label = name.trimmed();
    c.icon = iconKey;
    c.color = color;
    c.createdAt = m_existing ? m_existing->createdAt : now;
    // A new category starts at 0; an existing one keeps its time, which is not advanced here.
    c.updatedAt = m_existing ? m_existing->updatedAt : 0;
    return c;
}

} // namespace ravelto::ui
