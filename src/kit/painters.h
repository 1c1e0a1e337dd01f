#pragma once

// The painters of the shared components. Each draws one piece with a QPainter
// from the current theme, so that the widget (StatusBadge, MoneyText, UnitAvatar,
// CategoryIcon, MiniTag, a card) and a list delegate that paints the same piece
// in a row of a model look alike, and a row costs no widget at all.
//
// Sizes are logical pixels at the theme's text scale where the piece has text;
// `rtl` is the direction of the row the piece stands in (start = right in
// right-to-left).

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace ravelto::ui {

// ---- cards ----
// The look of a card: the surface colour, rounded corners (the theme's card
// radius unless given) and, in high contrast, the card border.
void paintCard(QPainter &painter, const QRectF &rect, double radius = -1);
// The veil over a card row that shows hover, press or selection (nothing when
// all three are false).
void paintCardState(QPainter &painter, const QRectF &rect, bool hovered, bool pressed, bool selected,
                    double radius = -1);

// ---- status badge: a pill with a dot or an icon and a label in one colour ----
QSizeF statusBadgeSize(const QString &label, const QString &icon = {});
// The fill and border a badge of this colour has now (the border is transparent
// and 0 wide unless high contrast).
QColor statusBadgeFill(const QColor &color);
QColor statusBadgeBorder(const QColor &color);
double statusBadgeBorderWidth();
void paintStatusBadge(QPainter &painter, const QRectF &rect, const QString &label, const QColor &color,
                      const QString &icon, bool rtl);

// ---- mini tag: icon, a 3 gap and a label on the colour at 12 % ----
QSizeF miniTagSize(const QString &label);
void paintMiniTag(QPainter &painter, const QRectF &rect, const QString &label, const QString &icon,
                  const QColor &color, bool rtl);

// ---- money: formatAmount in tabular figures, then " تومان" smaller and fainter ----
struct MoneyStyle {
    double size = 14;            // of the amount; the currency word is 0.72 of it
    std::optional<QColor> color; // none: on surface
    std::optional<int> weight;   // none: regular
};
QSizeF moneyTextSize(qint64 amount, const MoneyStyle &style);
QColor moneyAmountColor(const MoneyStyle &style);
QColor moneyCurrencyColor(const MoneyStyle &style);
// Draws on one line, vertically centred, placed in the rectangle by `align`
// (Qt::AlignLeading, AlignTrailing or AlignHCenter, read in the row's direction).
void paintMoneyText(QPainter &painter, const QRectF &rect, qint64 amount, const MoneyStyle &style,
                    Qt::Alignment align, bool rtl);

// ---- unit avatar: a circle of radius `size` in the unit colour at 16 % with its text ----
void paintUnitAvatar(QPainter &painter, const QPointF &topLeft, double size, const QString &text,
                     const QColor &color);

// ---- category badge: a rounded square in the category colour at 14 % with its icon ----
void paintCategoryIcon(QPainter &painter, const QRectF &box, const QString &categoryKey);

} // namespace ravelto::ui
