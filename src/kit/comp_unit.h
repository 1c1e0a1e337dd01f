#pragma once

// How a unit is drawn in lists: its avatar colour and text, and its role tags.

#include "core/records.h"
#include "kit/components.h"

#include <QColor>
#include <QList>
#include <QString>

class QHBoxLayout;

namespace ravelto::ui {

// The ten avatar colours.
const QList<QColor> &unitPalette();

// A stable palette colour of an id: h = h × 31 + c over the UTF-16 units, only the
// low 31 bits kept, then the entry h mod 10.
int unitColorIndex(const QString &unitId);
QColor unitColor(const Unit &unit);
QColor unitColorOfId(const QString &unitId);

// The first unit number in Persian digits; else the first letter of the trimmed
// resident name; else "؟".
QString unitAvatarText(const Unit &unit);

// A circle of radius size in the unit colour at 16 % with the avatar text.
class UnitAvatar : public ThemedWidget {
    Q_OBJECT
public:
    UnitAvatar(const Unit &unit, double size, QWidget *parent = nullptr);
    void setUnit(const Unit &unit);
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QColor m_color;
    double m_size;
};

// A role tag of a unit: "مالک" or "مستاجر", then "مدیر" for the manager's unit.
struct RoleTag {
    QString label;
    QString icon;
    QColor color;
    bool operator==(const RoleTag &) const = default;
};
QList<RoleTag> unitRoleTags(const Unit &unit);

// The tags as MiniTags in a row (a 4 gap before "مدیر"), for the caller's layout.
void addUnitRoleTags(QHBoxLayout *row, const Unit &unit);

} // namespace ravelto::ui
