/*
 * Turns a unit record into what lists show of it: avatar text, avatar colour and role tags. The
 * colour is a hash of the id, so it does not depend on the unit's place in a list or on its name.
 * UnitAvatar takes text and colour out of the record in setUnit() and paints from these copies, so
 * a changed record has to be set again.
 */
#include "kit/comp_unit.h"

#include "core/format.h"
#include "kit/painters.h"
#include "kit/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace ravelto::ui {

const QList<QColor> &unitPalette()
{
    static const QList<QColor> palette = {
        QColor::fromRgb(0x6366F1), QColor::fromRgb(0x0EA5E9), QColor::fromRgb(0x10B981),
        QColor::fromRgb(0xF59E0B), QColor::fromRgb(0xEC4899), QColor::fromRgb(0x8B5CF6),
        QColor::fromRgb(0x14B8A6), QColor::fromRgb(0xF97316), QColor::fromRgb(0x84CC16),
        QColor::fromRgb(0x06B6D4),
    };
    return palette;
}

int unitColorIndex(const QString &unitId)
{
    // 64-bit arithmetic: h stays below 2^31, so h × 31 + c never overflows before the mask.
    quint64 h = 0;
    for (const QChar c : unitId)
        h = (h * 31 + c.unicode()) & 0x7FFFFFFFu;
    // For the id "ab": 97 × 31 + 98 = 3105, so entry 5. The 10 must match the size of
    // unitPalette(), or at() could run past its end.
    return int(h % 10);
}

QColor unitColorOfId(const QString &unitId)
{
    return unitPalette().at(unitColorIndex(unitId));
}

QColor unitColor(const Unit &unit)
{
    return unitColorOfId(unit.id);
}

QString unitAvatarText(const Unit &unit)
{
    const QStringList numbers = unitNumbers(unit);
    if (!numbers.isEmpty())
        return toPersianDigits(numbers.first());
    const QString name = unit.name.trimmed();
    if (!name.isEmpty()) {
        // A character outside the basic plane takes two UTF-16 units; cutting it after one would
        // leave half a pair.
        const int length = (name.size() > 1 && name[0].isHighSurrogate() && name[1].isLowSurrogate()) ? 2 : 1;
        return name.left(length);
    }
    return QStringLiteral("؟");
}

UnitAvatar::UnitAvatar(const Unit &unit, double size, QWidget *parent) : ThemedWidget(parent), m_size(size)
{
    setUnit(unit);
    setFixedSize(sizeHint());
}

void UnitAvatar::setUnit(const Unit &unit)
{
    m_text = unitAvatarText(unit);
    m_color = unitColor(unit);
    update();
}

QSize UnitAvatar::sizeHint() const
{
    // m_size is the radius, so the side is twice that, rounded up.
    const int side = qCeil(2 * m_size);
    return QSize(side, side);
}

void UnitAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintUnitAvatar(p, QPointF(0, 0), m_size, m_text, m_color);
}

QList<RoleTag> unitRoleTags(const Unit &unit)
{
    QList<RoleTag> tags;
    if (unit.isOwner)
        tags.append({QStringLiteral("مالک"), QStringLiteral("key"), QColor::fromRgb(0x10B981)});
    else
        tags.append({QStringLiteral("مستاجر"), QStringLiteral("vpn_key_off"), QColor::fromRgb(0xF59E0B)});
    if (unit.isManager)
        tags.append(
            {QStringLiteral("مدیر"), QStringLiteral("admin_panel_settings"), QColor::fromRgb(0x6366F1)});
    return tags;
}

void addUnitRoleTags(QHBoxLayout *row, const Unit &unit)
{
    bool first = true;
    for (const RoleTag &tag : unitRoleTags(unit)) {
        // The gap goes between tags, so a single tag adds no space.
        if (!first)
            row->addSpacing(4);
        row->addWidget(new MiniTag(tag.label, tag.icon, tag.color));
        first = false;
    }
}

} // namespace ravelto::ui
