#pragma once

#include "kit/theme.h"

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QPainter;

namespace ravelto::ui {

// Icons are glyphs of the "Material Icons Round" font, named as in the Material
// icon set: "water_drop", "edit", "chevron_right". A trailing "_rounded" is allowed
// and ignored ("edit_rounded" is "edit").

// The glyph of an icon as a one-character text, or the empty text for an unknown name.
QString iconGlyph(const QString &name);
bool hasIcon(const QString &name);
// Every icon name the table knows.
QStringList iconNames();

// The font drawIcon draws an icon of `pixelSize` with.
QFont drawnIconFont(double pixelSize);

// Draws the icon centred in the rectangle at the given pixel size. Icons that
// point a way (arrow_back, first_page, logout, …) are mirrored in right-to-left
// (the application's direction unless given); chevrons are drawn as named.
void drawIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
              double pixelSize, std::optional<Qt::LayoutDirection> direction = std::nullopt);
bool isMirroredInRightToLeft(const QString &name);

// A square pixmap icon (for buttons and actions), sharp on high-density screens.
// The colour is baked in: for a button use setThemedIcon, which makes it again
// when the theme changes.
QIcon makeIcon(const QString &name, const QColor &color, double pixelSize, qreal devicePixelRatio = 0);
// The button's icon in a tone of the current theme, at a base size (scaled),
// made again whenever the look changes.
void setThemedIcon(QAbstractButton *button, const QString &name, TextTone tone, double pixelSize);

// One icon glyph at a fixed size, in a tone of the theme (resolved when it
// paints) or in a colour of its own.
class IconLabel : public QWidget {
    Q_OBJECT
public:
    IconLabel(const QString &name, double pixelSize, TextTone tone, QWidget *parent = nullptr);
    IconLabel(const QString &name, double pixelSize, const QColor &color, QWidget *parent = nullptr);
    void setIcon(const QString &name);
    void setColor(const QColor &color);
    void setTone(TextTone tone);
    void setPixelSize(double pixelSize);
    QString iconName() const { return m_name; }
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    void resize();
    QString m_name;
    double m_size;
    QColor m_color; // invalid: the tone's colour
    TextTone m_tone = TextTone::normal;
};

// Icon keys of custom categories (stored in their records), in the order the
// category editor offers them, and the icon each stands for.
const QStringList &categoryIconKeys();
// The icon of an icon key; "receipt_long" for a key outside the map.
QString iconForKey(const QString &key);

} // namespace ravelto::ui
