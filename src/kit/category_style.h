#pragma once

// Expense categories as screens draw them: the label, icon and colour of a
// category key, built-in or the user's own, and the square category badge.

#include "core/records.h"
#include "kit/components.h"

#include <QColor>
#include <QList>
#include <QString>

namespace ravelto::ui {

struct CategoryStyle {
    QString icon; // a glyph name of the icon font
    QColor color;
    bool operator==(const CategoryStyle &) const = default;
};

// The built-in category of the key; else the first custom category with that id;
// else the built-in "other".
CategoryInfo categoryByKey(const QString &key);

// Icon and colour of a category key. Built-in ones (and the "other" fallback) take
// the table of their key; custom ones the icon of their icon key and their ARGB colour.
CategoryStyle categoryStyle(const QString &key);

// The eight built-in categories before "other", then the custom ones, then "other".
QList<CategoryInfo> pickerCategories();

// The colour stored in a custom category: bits 24–31 alpha, 16–23 red, 8–15 green, 0–7 blue.
QColor colorFromArgb(qint64 argb);
qint64 argbFromColor(const QColor &color);

// A rounded square in the category colour at 14 % with the category icon in it.
class CategoryIcon : public ThemedWidget {
    Q_OBJECT
public:
    CategoryIcon(const QString &categoryKey, double size, QWidget *parent = nullptr);
    void setCategory(const QString &categoryKey);
    QString categoryKey() const { return m_key; }
    CategoryStyle style() const { return categoryStyle(m_key); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_key;
    double m_size;
};

} // namespace ravelto::ui
