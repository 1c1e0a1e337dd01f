#pragma once

// The choices of the category editor while it is open, and the category it saves.

#include "core/records.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace ravelto::ui {

namespace category_texts {
inline const QString kNameMissing = QStringLiteral("نام الزامی است");
} // namespace category_texts

// The twelve swatches in the order the editor shows them (ARGB, fully opaque).
const QList<qint64> &categorySwatches();

class CategoryEditorState {
public:
    explicit CategoryEditorState(const std::optional<CustomCategory> &existing = std::nullopt);

    bool isNew() const { return !m_existing.has_value(); }
    const std::optional<CustomCategory> &existing() const { return m_existing; }

    QString name;
    QString iconKey = QStringLiteral("receipt");
    qint64 color = kDefaultCategoryColor;

    // The position of the chosen icon key among the offered ones, -1 when it is none of them.
    qsizetype chosenIconIndex() const;
    // The position of the chosen colour among the swatches, -1 when it is none of them.
    qsizetype chosenSwatchIndex() const;

    std::optional<QString> nameError() const;
    // The category to save (none when the name is missing): the existing id and
    // createdAt, or "cat_" + a new id and `now`.
    std::optional<CustomCategory> build(qint64 now) const;

private:
    std::optional<CustomCategory> m_existing;
};

} // namespace ravelto::ui
