/*
 * Resolves a category key to its record and to the icon and colour it is drawn with.
 * categoryByKey() looks through the built-in records before the custom ones, and categoryStyle()
 * then picks its source by whether the found record has a colour of its own. The badge widget
 * keeps the key alone and hands it to the painter on each paint.
 */
#include "kit/category_style.h"

#include "kit/icons.h"
#include "kit/painters.h"
#include "kit/theme.h"

#include <QPainter>

namespace ravelto::ui {

namespace {

struct BuiltinStyle {
    const char *key;
    const char *icon;
    QRgb color;
};

// The first eight built-in categories; every other key draws as "other".
const BuiltinStyle kBuiltinStyles[] = {
    {"water", "water_drop", 0x0EA5E9},
    {"electricity", "bolt", 0xF59E0B},
    {"gas", "local_fire_department", 0xF97316},
    {"cleaning", "cleaning_services", 0x14B8A6},
    {"repairs", "build", 0x8B5CF6},
    {"elevator", "elevator", 0x6366F1},
    {"charge", "account_balance_wallet", 0x10B981},
    {"insurance", "shield", 0x64748B},
};

const CategoryStyle &otherStyle()
{
    static const CategoryStyle style{QStringLiteral("receipt_long"), QColor::fromRgb(0xEC4899)};
    return style;
}

CategoryStyle builtinStyle(const QString &key)
{
    for (const BuiltinStyle &s : kBuiltinStyles) {
        if (key == QLatin1String(s.key))
            return {QString::fromLatin1(s.icon), QColor::fromRgb(s.color)};
    }
    return otherStyle();
}

const CategoryInfo &builtinOther()
{
    // The fallback is the last built-in record, so the order of that list matters: a record put
    // after it would become the fallback.
    return builtinCategories().last();
}

} // namespace

CategoryInfo categoryByKey(const QString &key)
{
    for (const CategoryInfo &c : builtinCategories()) {
        if (c.key == key)
            return c;
    }
    for (const CategoryInfo &c : customCategories()) {
        if (c.key == key)
            return c;
    }
    return builtinOther();
}

CategoryStyle categoryStyle(const QString &key)
{
    const CategoryInfo info = categoryByKey(key);
    // Looked up by the found record's key, not the asked one: an unknown key has become the
    // fallback's by now.
    if (!info.color)
        return builtinStyle(info.key);
    return {iconForKey(info.icon), colorFromArgb(*info.color)};
}

QList<CategoryInfo> pickerCategories()
{
    const QList<CategoryInfo> &builtin = builtinCategories();
    QList<CategoryInfo> list;
    list.reserve(builtin.size() + customCategories().size());
    for (const CategoryInfo &c : builtin) {
        // Held back here, since it goes in after the custom categories.
        if (c.key != builtinOther().key)
            list.append(c);
    }
    list.append(customCategories());
    list.append(builtinOther());
    return list;
}

QColor colorFromArgb(qint64 argb)
{
    // Only the low 32 bits count: 0xFF0EA5E9 gives alpha 255, red 14, green 165, blue 233.
    return QColor::fromRgba(QRgb(quint32(argb & 0xFFFFFFFF)));
}

qint64 argbFromColor(const QColor &color)
{
    // Widened from unsigned 32 bits, so an opaque colour stays a positive number.
    return qint64(quint32(color.rgba()));
}

CategoryIcon::CategoryIcon(const QString &categoryKey, double size, QWidget *parent)
    : ThemedWidget(parent), m_key(categoryKey), m_size(size)
{
    setFixedSize(sizeHint());
}

void CategoryIcon::setCategory(const QString &categoryKey)
{
    m_key = categoryKey;
    update();
}

QSize CategoryIcon::sizeHint() const
{
    const int side = qCeil(m_size);
    return QSize(side, side);
}

void CategoryIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintCategoryIcon(p, QRectF(0, 0, m_size, m_size), m_key);
}

} // namespace ravelto::ui
