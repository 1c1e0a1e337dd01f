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

class QFont;
class QPainter;
class QWidget;

namespace ravelto::ui {

// ---- text ----
// One line of text in the rectangle, vertically centred and placed by `align` as
// the row reads: Qt::AlignLeading (the start: the right in right to left),
// Qt::AlignTrailing or Qt::AlignHCenter. The line is laid out in the row's
// direction whatever the painter's own, and its place never depends on it.
void paintTextLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                   const QColor &color, Qt::Alignment align, bool rtl);

// ---- focus ----
// Every control the keyboard reaches shows one ring when it has the focus: along
// the inside of its edge, rounded like the control, in the theme's focus colour
// (2 wide, 3 in high contrast). A control filled with a colour of its own draws
// its fill focusRingInset() in from its edge while the ring shows, so that the
// ring stands apart from it.
QColor focusRingColor();
double focusRingWidth();
double focusRingInset();
// Whether the widget shows its ring now: it has the focus, and its window is
// worked from the keyboard (the focus was moved in it with Tab or a shortcut); a
// window used with the mouse alone shows no ring where a click put the focus.
bool showsFocusRing(const QWidget *widget);
void paintFocusRing(QPainter &painter, const QRectF &rect, double radius);
void paintFocusRing(QPainter &painter, const QRectF &rect, double radius, const QColor &color);

// ---- text ----
// The lines `text` wraps onto in `font` within `width` (at word boundaries, or
// anywhere in a word longer than the line), at most `maxLines`, the last cut with
// an ellipsis when the text goes on; a text that fits is its one line. What a
// row is measured with and painted from, so both break it alike.
QStringList wrapLines(const QString &text, const QFont &font, double width, int maxLines);

// ---- what the painters keep ----
// The painters keep the lines of text they lay out and the rounded shapes they
// rasterise, and draw them again from what they kept (a few megabytes at the
// most). This forgets all of it; it is made again as it is next painted.
void forgetPaintCaches();
// Test seam: with `whole`, a large rounded shape is drawn from one image of its full size
// too, as a small one is (it is otherwise kept as its corners; see painters.cpp).
void keepShapesWholeForTesting(bool whole);

// A tint (a colour at an opacity) as it shows over the card surface, opaque: what a
// text written on the tint stands against (readableTextColor).
QColor overSurface(const QColor &tint);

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
    int pixelSize = 0;           // the amount fitted to a width (fitMoneyStyle); 0: at `size`
};
QSizeF moneyTextSize(qint64 amount, const MoneyStyle &style);
// The style at the largest whole pixel size at which the amount and its currency
// word fit the width, never below the legible floor (the currency word neither,
// nor below its design where that is smaller); the style itself where it fits.
// `fits` tells whether it fits at all.
MoneyStyle fitMoneyStyle(qint64 amount, const MoneyStyle &style, double width, bool *fits = nullptr);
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

// ---- rows of a list painted as one card ----
// The leading part of a row is its icon at the start (the right in right to
// left); the title and subtitle follow it on the same side; the trailing part
// (an amount, badges) stands at the end.
//
// The slice of the card a row covers: only the first rounds the top corners,
// only the last the bottom ones.
void paintCardSlice(QPainter &painter, const QRectF &rect, bool first, bool last);
// The rectangle of a row's content (the row without its sides), and a span of
// it measured from the leading edge.
QRectF rowContentRect(const QRectF &row);
QRectF leadingSpan(const QRectF &content, double fromLeading, double width, bool rtl);
// The 40 square at the leading edge, tinted with the colour at 12 %, and the icon
// in it. Returns its width.
double paintLeadingIcon(QPainter &painter, const QRectF &content, const QString &icon, const QColor &color,
                        bool rtl);
// The title (at most two lines) above the subtitle, from the leading part
// towards the trailing one, centred in the row's height.
void paintRowTexts(QPainter &painter, const QRectF &content, double leadingWidth, double trailingWidth,
                   const QString &title, const QString &subtitle, bool rtl);
// A bold amount text at the trailing edge in the colour; returns its width.
double paintTrailingAmount(QPainter &painter, const QRectF &content, const QString &text, const QColor &color,
                           bool rtl);
// The divider under a row, from the start of the texts to the trailing edge.
void paintRowDivider(QPainter &painter, const QRectF &row, double leadingWidth, bool rtl);
// The height of a row with a leading icon and two lines of text, at text scale 1.
constexpr double kEventRowHeight = 68;

} // namespace ravelto::ui
