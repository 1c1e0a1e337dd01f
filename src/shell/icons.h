#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace ravelto::ui {

// Icons are glyphs of the "Material Icons Round" font, named as in the Material
// icon set: "water_drop", "edit", "chevron_right". A trailing "_rounded" is allowed
// and ignored ("edit_rounded" is "edit").

// The glyph of an icon as a one-character text, or the empty text for an unknown name.
QString iconGlyph(const QString &name);
bool hasIcon(const QString &name);

// Draws the icon centred in the rectangle at the given pixel size.
void drawIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
              double pixelSize);

// A square pixmap icon (for buttons and actions), sharp on high-density screens.
QIcon makeIcon(const QString &name, const QColor &color, double pixelSize, qreal devicePixelRatio = 0);

// A label that shows one icon glyph at a fixed size and colour.
class IconLabel : public QLabel {
    Q_OBJECT
public:
    explicit IconLabel(const QString &name, double pixelSize, const QColor &color, QWidget *parent = nullptr);
    void setIcon(const QString &name);
    void setColor(const QColor &color);
    void setPixelSize(double pixelSize);
    QString iconName() const { return m_name; }
    QColor color() const { return m_color; }

private:
    void restyle();
    QString m_name;
    double m_size;
    QColor m_color;
};

// Icon keys of custom categories (stored in their records), in the order the
// category editor offers them, and the icon each stands for.
const QStringList &categoryIconKeys();
// The icon of an icon key; "receipt_long" for a key outside the map.
QString iconForKey(const QString &key);

} // namespace ravelto::ui
