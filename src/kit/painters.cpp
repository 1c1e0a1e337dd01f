#include "kit/painters.h"

#include "core/format.h"
#include "core/texts.h"
#include "kit/category_style.h"
#include "kit/components.h"
#include "kit/icons.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>
#include <cmath>

namespace ravelto::ui {

namespace {

// Paddings and gaps of the small pieces, as their descriptions give them.
constexpr double kBadgePadH = 10;
constexpr double kBadgePadV = 5;
constexpr double kBadgeDot = 7;
constexpr double kBadgeIcon = 13;
constexpr double kBadgeGap = 6;
constexpr double kTagPadH = 7;
constexpr double kTagPadV = 3;
constexpr double kTagIcon = 12;
constexpr double kTagGap = 3;
constexpr double kTagRadius = 8;
constexpr double kCurrencyScale = 0.72;

// The side a row alignment stands on, as an absolute alignment that the painter's
// own direction does not turn around.
Qt::Alignment absoluteAlignment(Qt::Alignment align, bool rtl)
{
    if (align & Qt::AlignHCenter)
        return Qt::AlignHCenter;
    const bool right = (align & Qt::AlignTrailing) ? !rtl : rtl;
    return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

// Paddings of the rows painted as one card, and the sizes of their pieces.
constexpr double kRowPaddingH = 16;
constexpr double kLeadingBox = 40;
constexpr double kLeadingIcon = 20;
constexpr double kTextGap = 12;
constexpr double kTitleSize = 14;
constexpr double kSubtitleSize = 12;
constexpr double kAmountSize = 15;

QFont amountFont(const MoneyStyle &style)
{
    return atPixelSize(currentTheme().font(style.size, style.weight.value_or(400)), style.pixelSize);
}

QFont currencyFont(const MoneyStyle &style)
{
    const QFont design = currentTheme().font(kCurrencyScale * style.size, style.weight.value_or(400));
    if (style.pixelSize <= 0)
        return design;
    // Fitted with the amount, but no smaller than the floor, nor than its design where that is.
    const double designed = fontPixels(design);
    const int pixels = qMax(qRound(kCurrencyScale * style.pixelSize),
                            int(std::ceil(qMin(designed, double(legibleFloorPixels())))));
    return pixels < designed ? atPixelSize(design, pixels) : design;
}

// ---- shapes kept as images ----
// Rasterising a small antialiased path costs more than the rest of a badge (Qt
// even hands the spans of a path to other threads): the rounded shapes of rows,
// cards and badges are drawn once into an image per size, place within the pixel,
// corners and colours, and copied after that.

struct ShapeKey {
    int width, height; // the rectangle in quarter pixels
    int dx, dy;        // its place within the device pixel, in quarter pixels
    int radius;        // quarter pixels
    QRgb fill, stroke;
    int strokeWidth; // quarter pixels; 0 for none
    int ratio;       // the device pixel ratio in hundredths
    bool operator==(const ShapeKey &o) const = default;
};

size_t qHash(const ShapeKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.width, k.height, k.dx, k.dy, k.radius, k.fill, k.stroke, k.strokeWidth,
                      k.ratio);
}

int quarters(double value)
{
    return qRound(value * 4);
}

// Images, not pixmaps, and one store per thread: a report may be drawn away from
// the window's thread.
QCache<ShapeKey, QImage> &keptShapes()
{
    thread_local QCache<ShapeKey, QImage> shapes(16 * 1024); // kilobytes
    return shapes;
}

void drawShape(QPainter &p, const QRectF &rect, double radius, const QColor &fill, const QPen &pen)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(rect, radius, radius);
}

// The kept image of a shape `width` × `height` at (`fx`, `fy`) within the pixel and
// `margin` clear around it; null where the store has no room for it.
const QImage *keptShape(double width, double height, double fx, double fy, double margin, double radius,
                        const QColor &fill, const QPen &pen, double strokeWidth, double ratio)
{
    const ShapeKey key{quarters(width),
                       quarters(height),
                       quarters(fx),
                       quarters(fy),
                       quarters(radius),
                       fill.rgba(),
                       pen.style() == Qt::NoPen ? 0u : pen.color().rgba(),
                       quarters(strokeWidth),
                       qRound(ratio * 100)};
    if (const QImage *kept = keptShapes().object(key))
        return kept;
    const QSizeF logical(width + fx + 2 * margin, height + fy + 2 * margin);
    auto *made = new QImage((logical * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    made->setDevicePixelRatio(ratio);
    made->fill(Qt::transparent);
    {
        QPainter p(made);
        drawShape(p, QRectF(margin + fx, margin + fy, width, height), radius, fill, pen);
    }
    const qint64 kilobytes = qMax<qint64>(1, made->sizeInBytes() / 1024);
    if (!keptShapes().insert(key, made, kilobytes))
        return nullptr;
    return keptShapes().object(key);
}

// Set by the tests: every shape kept whole, as a small one is.
bool &shapesKeptWhole()
{
    static bool whole = false;
    return whole;
}

// Where a shape is long along an axis, the pixels between its corners are alike along
// it: `cut` of them are left out of the kept image, and the one pixel left between the
// corners stands in for them, drawn `cut` + 1 long. `start` and `end` are the shape's
// edges on that axis within the image and `reach` how far a corner reaches in from one,
// in device pixels.
struct Cut {
    int at = 0;  // the first pixel between the corners in the kept image
    int cut = 0; // the pixels left out after it
};

Cut cutBetweenCorners(double start, double end, double reach)
{
    // Shorter than this between its corners, a shape is kept whole: the saving would not
    // pay for the extra draws.
    constexpr int kLeastCut = 16;
    const int first = int(std::ceil(start + reach));
    const int last = int(std::floor(end - reach)) - 1; // the last pixel the corners leave alone
    const int cut = last - first;
    return cut >= kLeastCut && !shapesKeptWhole() ? Cut{first, cut} : Cut{};
}

// drawRoundedRect(rect, radius, radius) with the fill and the pen (NoPen for
// none), from a kept image while the painter only moves (no scaling). Of a large
// shape (a card) only its corners and one pixel between them are kept, so that a
// card of any width costs the same small image, made once (a new width, a new
// window size, no new image), drawn in nine pieces, its middle filled.
void paintRoundedShape(QPainter &painter, const QRectF &rect, double radius, const QColor &fill,
                       const QPen &pen)
{
    const QTransform &transform = painter.transform();
    if (transform.type() > QTransform::TxTranslate || rect.isEmpty() || !painter.device()) {
        painter.save();
        drawShape(painter, rect, radius, fill, pen);
        painter.restore();
        return;
    }
    const double ratio = painter.device()->devicePixelRatioF();
    // Where the rectangle falls within the device's pixel: the image is drawn at
    // a whole pixel and holds the shape at that offset.
    const auto fraction = [](double v) { return qRound((v - std::floor(v)) * 4) / 4.0; };
    const double fx = fraction((rect.x() + transform.dx()) * ratio) / ratio;
    const double fy = fraction((rect.y() + transform.dy()) * ratio) / ratio;
    const double strokeWidth = pen.style() == Qt::NoPen ? 0.0 : qMax(1.0, pen.widthF());
    const double margin = std::ceil(strokeWidth / 2) + 1;
    // A corner's curve, its stroke and its smoothing, from the edges in.
    const double reach = (qMax(0.0, radius) + strokeWidth + 1) * ratio;
    // A shape smaller than this (in device pixels) is drawn faster from one image than in
    // pieces (a row, a button, a badge); a larger one (a card) from its corners.
    constexpr double kLeastPiecedArea = 128 * 1024;
    const bool pieced = rect.width() * rect.height() * ratio * ratio >= kLeastPiecedArea;
    const Cut across =
        pieced ? cutBetweenCorners((margin + fx) * ratio, (margin + fx + rect.width()) * ratio, reach)
               : Cut{};
    const Cut down =
        pieced ? cutBetweenCorners((margin + fy) * ratio, (margin + fy + rect.height()) * ratio, reach)
               : Cut{};
    const QImage *kept = keptShape(rect.width() - across.cut / ratio, rect.height() - down.cut / ratio, fx,
                                   fy, margin, radius, fill, pen, strokeWidth, ratio);
    if (!kept) {
        painter.save();
        drawShape(painter, rect, radius, fill, pen);
        painter.restore();
        return;
    }
    // At a whole device pixel (which the offset within the pixel was taken for), so that
    // the pieces meet exactly.
    const auto snapped = [ratio](double at, double moved) {
        return qRound((at + moved) * ratio) / ratio - moved;
    };
    const QPointF origin(snapped(rect.x() - fx - margin, transform.dx()),
                         snapped(rect.y() - fy - margin, transform.dy()));
    if (across.cut == 0 && down.cut == 0) {
        painter.drawImage(origin, *kept);
        return;
    }
    // Each axis in three: up to the pixel between the corners, that pixel drawn cut + 1
    // long, the rest; in the image's pixels and in the painter's.
    struct Span {
        int from, length, to, drawn;
    };
    const auto spans = [](const Cut &c, int size) {
        if (c.cut == 0)
            return QList<Span>{{0, size, 0, size}};
        return QList<Span>{{0, c.at, 0, c.at},
                           {c.at, 1, c.at, c.cut + 1},
                           {c.at + 1, size - c.at - 1, c.at + c.cut + 1, size - c.at - 1}};
    };
    const QList<Span> columns = spans(across, kept->width());
    const QList<Span> rows = spans(down, kept->height());
    for (const Span &row : rows) {
        for (const Span &column : columns) {
            if (row.length <= 0 || column.length <= 0)
                continue;
            const QRectF target(origin.x() + column.to / ratio, origin.y() + row.to / ratio,
                                column.drawn / ratio, row.drawn / ratio);
            const bool middle = column.length == 1 && row.length == 1 && column.drawn > 1 && row.drawn > 1;
            const QRgb inside = middle ? kept->pixel(column.from, row.from) : 0;
            if (middle && qAlpha(inside) == 255 &&
                painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
                painter.fillRect(target, QColor::fromRgb(inside));
                continue;
            }
            painter.drawImage(target, *kept, QRectF(column.from, row.from, column.length, row.length));
        }
    }
}

} // namespace

QStringList wrapLines(const QString &text, const QFont &font, double width, int maxLines)
{
    if (maxLines <= 0)
        return {};
    return text_cache::wrapped(text, font, width, maxLines).lines;
}

void keepShapesWholeForTesting(bool whole)
{
    shapesKeptWhole() = whole;
    keptShapes().clear();
}

void forgetPaintCaches()
{
    text_cache::clear();
    keptShapes().clear();
}

// ---- text ----

void paintTextLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                   const QColor &color, Qt::Alignment align, bool rtl)
{
    if (text.isEmpty())
        return;
    // Laid out once and kept (text_cache.h); placed as drawText would place it.
    const text_cache::Line line = text_cache::line(text, font, rtl);
    const Qt::Alignment side = absoluteAlignment(align, rtl);
    const double x = (side & Qt::AlignHCenter) ? rect.left() + (rect.width() - line.width) / 2
                     : (side & Qt::AlignRight) ? rect.right() - line.width
                                               : rect.left();
    const double height = line.leading + std::ceil(line.ascent + line.descent);
    const double y = rect.top() + (rect.height() - height) / 2;
    painter.save();
    painter.setPen(color);
    if (line.width > rect.width() + 0.5)
        painter.setClipRect(rect, Qt::IntersectClip);
    text_cache::draw(painter, QPointF(x, y), line, font);
    painter.restore();
}

// ---- focus ----

QColor focusRingColor()
{
    return currentTheme().scheme.primary;
}

double focusRingWidth()
{
    return currentTheme().highContrast ? 3 : 2;
}

double focusRingInset()
{
    return focusRingWidth() + 2;
}

bool showsFocusRing(const QWidget *widget)
{
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &painter, const QRectF &rect, double radius)
{
    paintFocusRing(painter, rect, radius, focusRingColor());
}

void paintFocusRing(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    const double w = focusRingWidth();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, w));
    painter.setBrush(Qt::NoBrush);
    const double r = qMax(0.0, qMin(radius, qMin(rect.width(), rect.height()) / 2) - w / 2);
    painter.drawRoundedRect(rect.adjusted(w / 2, w / 2, -w / 2, -w / 2), r, r);
    painter.restore();
}

QColor overSurface(const QColor &tint)
{
    const QColor surface = currentTheme().surfaceColor;
    const double a = tint.alphaF();
    return QColor::fromRgbF(float(surface.redF() + (tint.redF() - surface.redF()) * a),
                            float(surface.greenF() + (tint.greenF() - surface.greenF()) * a),
                            float(surface.blueF() + (tint.blueF() - surface.blueF()) * a));
}

// ---- cards ----

void paintCard(QPainter &painter, const QRectF &rect, double radius)
{
    const Theme &t = currentTheme();
    const double r = radius >= 0 ? radius : t.cardRadius;
    if (t.highContrast) {
        const double w = qMax(1.0, t.cardBorderWidth);
        paintRoundedShape(painter, rect.adjusted(w / 2, w / 2, -w / 2, -w / 2), r, t.surfaceColor,
                          QPen(t.cardBorder, w));
    } else {
        paintRoundedShape(painter, rect, r, t.surfaceColor, Qt::NoPen);
    }
}

void paintCardState(QPainter &painter, const QRectF &rect, bool hovered, bool pressed, bool selected,
                    double radius)
{
    const Theme &t = currentTheme();
    double opacity = 0;
    if (selected)
        opacity = 0.10;
    if (pressed)
        opacity = qMax(opacity, 0.12);
    else if (hovered)
        opacity = qMax(opacity, 0.05);
    if (opacity <= 0)
        return;
    const double r = radius >= 0 ? radius : t.cardRadius;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(selected ? t.scheme.primary : t.scheme.onSurface, opacity));
    painter.drawRoundedRect(rect, r, r);
    painter.restore();
}

// ---- status badge ----

QSizeF statusBadgeSize(const QString &label, const QString &icon)
{
    const Theme &t = currentTheme();
    const text_cache::Line line = text_cache::line(label, t.font(TextRole::badge), label.isRightToLeft());
    const double lead = icon.isEmpty() ? kBadgeDot : t.scaled(kBadgeIcon);
    return QSizeF(kBadgePadH + lead + kBadgeGap + line.width + kBadgePadH,
                  kBadgePadV + qMax(line.ascent + line.descent, lead) + kBadgePadV);
}

QColor statusBadgeFill(const QColor &color)
{
    return withOpacity(color, highContrastActive() ? 0.20 : 0.13);
}

QColor statusBadgeBorder(const QColor &color)
{
    return highContrastActive() ? color : QColor(Qt::transparent);
}

double statusBadgeBorderWidth()
{
    return highContrastActive() ? 1.2 : 0.0;
}

void paintStatusBadge(QPainter &painter, const QRectF &rect, const QString &label, const QColor &color,
                      const QString &icon, bool rtl)
{
    const Theme &t = currentTheme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const QRectF pill = rect.adjusted(0.6, 0.6, -0.6, -0.6);
    const double radius = pill.height() / 2;
    const double border = statusBadgeBorderWidth();
    paintRoundedShape(painter, pill, radius, statusBadgeFill(color),
                      border > 0 ? QPen(statusBadgeBorder(color), border) : QPen(Qt::NoPen));
    // The label reads against the tint it stands on.
    const QColor ink = readableTextColor(color, t, overSurface(statusBadgeFill(color)));

    const QRectF row = rect.adjusted(kBadgePadH, kBadgePadV, -kBadgePadH, -kBadgePadV);
    double offset = 0;
    if (icon.isEmpty()) {
        const QRectF slot = leadingSpan(row, 0, kBadgeDot, rtl);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(slot.left(), slot.center().y() - kBadgeDot / 2, kBadgeDot, kBadgeDot));
        offset = kBadgeDot;
    } else {
        const double size = t.scaled(kBadgeIcon);
        drawIcon(painter, leadingSpan(row, 0, size, rtl), icon, ink, size);
        offset = size;
    }
    offset += kBadgeGap;
    paintTextLine(painter, leadingSpan(row, offset, row.width() - offset, rtl), label,
                  t.font(TextRole::badge), ink, Qt::AlignLeading, rtl);
    painter.restore();
}

// ---- mini tag ----

QSizeF miniTagSize(const QString &label)
{
    const Theme &t = currentTheme();
    const text_cache::Line line = text_cache::line(label, t.font(TextRole::tag), label.isRightToLeft());
    const double icon = t.scaled(kTagIcon);
    return QSizeF(kTagPadH + icon + kTagGap + line.width + kTagPadH,
                  kTagPadV + qMax(line.ascent + line.descent, icon) + kTagPadV);
}

void paintMiniTag(QPainter &painter, const QRectF &rect, const QString &label, const QString &icon,
                  const QColor &color, bool rtl)
{
    const Theme &t = currentTheme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedShape(painter, rect, kTagRadius, withOpacity(color, 0.12), Qt::NoPen);
    const QColor ink = readableTextColor(color, t, overSurface(withOpacity(color, 0.12)));
    const QRectF row = rect.adjusted(kTagPadH, kTagPadV, -kTagPadH, -kTagPadV);
    const double iconSize = t.scaled(kTagIcon);
    drawIcon(painter, leadingSpan(row, 0, iconSize, rtl), icon, ink, iconSize);
    paintTextLine(painter, leadingSpan(row, iconSize + kTagGap, row.width() - iconSize - kTagGap, rtl), label,
                  t.font(TextRole::tag), ink, Qt::AlignLeading, rtl);
    painter.restore();
}

// ---- money ----

QSizeF moneyTextSize(qint64 amount, const MoneyStyle &style)
{
    const QFont af = amountFont(style);
    const QFont cf = currencyFont(style);
    const text_cache::Line a = text_cache::line(QStringLiteral("0"), af, false);
    const text_cache::Line c = text_cache::line(texts::kToman, cf, true);
    return QSizeF(tabularNumberWidth(formatAmount(amount), af) + c.width + 1,
                  qMax(a.ascent, c.ascent) + qMax(a.descent, c.descent));
}

MoneyStyle fitMoneyStyle(qint64 amount, const MoneyStyle &style, double width, bool *fits)
{
    MoneyStyle fitted = style;
    fitted.pixelSize = 0;
    const double needed = moneyTextSize(amount, fitted).width();
    const auto done = [&](bool fit) {
        if (fits)
            *fits = fit;
        return fitted;
    };
    if (needed <= width)
        return done(true);
    const double natural = fontPixels(amountFont(fitted));
    const int floor = legibleFloorPixels();
    if (natural <= floor || width <= 0)
        return done(false);
    const int largest = qMax(floor, int(std::ceil(natural)) - 1);
    const auto fitsAt = [&](int pixels) {
        MoneyStyle at = fitted;
        at.pixelSize = pixels;
        return moneyTextSize(amount, at).width() <= width;
    };
    // From the size the ratio asks, down while it is too wide, up while one more still fits.
    int pixels = qBound(floor, int(std::floor(natural * width / needed)), largest);
    while (pixels > floor && !fitsAt(pixels))
        --pixels;
    while (pixels < largest && fitsAt(pixels + 1))
        ++pixels;
    fitted.pixelSize = pixels;
    return done(fitsAt(pixels));
}

QColor moneyAmountColor(const MoneyStyle &style)
{
    const Theme &t = currentTheme();
    return readableTextColor(style.color.value_or(t.scheme.onSurface), t);
}

QColor moneyCurrencyColor(const MoneyStyle &style)
{
    // Fainter than the amount, but in high contrast as dark as it: the word is small already.
    const QColor base = moneyAmountColor(style);
    return withOpacity(base, base.alphaF() * (currentTheme().highContrast ? 1.0 : 0.6));
}

void paintMoneyText(QPainter &painter, const QRectF &rect, qint64 amount, const MoneyStyle &style,
                    Qt::Alignment align, bool rtl)
{
    const QFont af = amountFont(style);
    const QFont cf = currencyFont(style);
    // The font's metrics come with the kept lines (text_cache.h).
    const text_cache::Line a = text_cache::line(QStringLiteral("0"), af, false);
    const text_cache::Line c = text_cache::line(texts::kToman, cf, true);
    const QString text = formatAmount(amount);
    const QString &currency = texts::kToman;
    const double aw = tabularNumberWidth(text, af);
    const double cw = c.width;
    const double ascent = qMax(a.ascent, c.ascent);
    const double descent = qMax(a.descent, c.descent);
    const double baseline = rect.top() + (rect.height() - (ascent + descent)) / 2 + ascent;
    const double total = aw + cw;
    // Where the run starts in reading order (its right edge in right-to-left).
    double start;
    if (align & Qt::AlignHCenter)
        start = rtl ? rect.right() - (rect.width() - total) / 2 : rect.left() + (rect.width() - total) / 2;
    else if (align & Qt::AlignTrailing)
        start = rtl ? rect.left() + total : rect.right() - total;
    else
        start = rtl ? rect.right() : rect.left();
    // The amount stands first in reading order, the currency word after it.
    const double amountX = rtl ? start - aw : start;
    const double currencyX = rtl ? start - aw - cw : start + aw;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(moneyAmountColor(style));
    drawTabularNumber(painter, QPointF(amountX, baseline), text, af);
    paintTextLine(painter, QRectF(currencyX, baseline - c.ascent, cw + 1, c.ascent + c.descent), currency, cf,
                  moneyCurrencyColor(style), Qt::AlignHCenter, true);
    painter.restore();
}

// ---- unit avatar ----

void paintUnitAvatar(QPainter &painter, const QPointF &topLeft, double size, const QString &text,
                     const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(topLeft, QSizeF(2 * size, 2 * size));
    paintRoundedShape(painter, circle, size, withOpacity(color, 0.16), Qt::NoPen);
    QFont font = currentTheme().font(0.72 * size, 800);
    // A long unit number shrinks to stay inside the circle.
    const double room = 2 * size * 0.84;
    const double width = text_cache::line(text, font, false).width;
    if (width > room)
        font.setPointSizeF(font.pointSizeF() * room / width);
    paintTextLine(painter, circle, text, font, color, Qt::AlignHCenter, text.isRightToLeft());
    painter.restore();
}

// ---- category badge ----

void paintCategoryIcon(QPainter &painter, const QRectF &box, const QString &categoryKey)
{
    const CategoryStyle s = categoryStyle(categoryKey);
    const double side = qMin(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedShape(painter, box, 0.32 * side, withOpacity(s.color, 0.14), Qt::NoPen);
    drawIcon(painter, box, s.icon, s.color, 0.52 * side);
    painter.restore();
}

// ---- rows of a list painted as one card ----

void paintCardSlice(QPainter &p, const QRectF &rect, bool first, bool last)
{
    const double radius = currentTheme().cardRadius;
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    paintCard(p, rect.adjusted(0, first ? 0 : -2 * radius, 0, last ? 0 : 2 * radius));
    p.restore();
}

QRectF rowContentRect(const QRectF &row)
{
    const double pad = currentTheme().scaled(kRowPaddingH);
    return row.adjusted(pad, 0, -pad, 0);
}

QRectF leadingSpan(const QRectF &content, double fromLeading, double width, bool rtl)
{
    if (rtl)
        return QRectF(content.right() - fromLeading - width, content.top(), width, content.height());
    return QRectF(content.left() + fromLeading, content.top(), width, content.height());
}

double paintLeadingIcon(QPainter &p, const QRectF &content, const QString &icon, const QColor &color,
                        bool rtl)
{
    const Theme &t = currentTheme();
    const double box = t.scaled(kLeadingBox);
    const QRectF span = leadingSpan(content, 0, box, rtl);
    const QRectF boxRect(span.left(), content.center().y() - box / 2, box, box);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundedShape(p, boxRect, t.scaled(12), withOpacity(color, 0.12), Qt::NoPen);
    drawIcon(p, boxRect, icon, color, t.scaled(kLeadingIcon), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    p.restore();
    return box;
}

void paintRowTexts(QPainter &p, const QRectF &content, double leadingWidth, double trailingWidth,
                   const QString &title, const QString &subtitle, bool rtl)
{
    const Theme &t = currentTheme();
    const double start = leadingWidth + t.scaled(kTextGap);
    const double width = qMax(10.0, content.width() - start - trailingWidth - t.scaled(kTextGap));
    const QFont titleFont = t.font(kTitleSize, 600);
    const QFont subFont = t.font(kSubtitleSize);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subMetrics(subFont);
    const QStringList lines = wrapLines(title, titleFont, width, 2);
    const double lineHeight = titleMetrics.height();
    const double gap = t.scaled(2);
    const double total = lineHeight * lines.size() + (subtitle.isEmpty() ? 0 : gap + subMetrics.height());
    const QRectF span = leadingSpan(content, start, width, rtl);
    double y = content.center().y() - total / 2;
    for (const QString &line : lines) {
        paintTextLine(p, QRectF(span.left(), y, width, lineHeight), line, titleFont, t.onSurface(),
                      Qt::AlignLeading, rtl);
        y += lineHeight;
    }
    if (!subtitle.isEmpty())
        paintTextLine(p, QRectF(span.left(), y + gap, width, subMetrics.height()),
                      text_cache::elided(subtitle, subFont, width), subFont, t.textColor(TextTone::muted),
                      Qt::AlignLeading, rtl);
}

double paintTrailingAmount(QPainter &p, const QRectF &content, const QString &text, const QColor &color,
                           bool rtl)
{
    const QFont font = currentTheme().font(kAmountSize, 700);
    const double width = text_cache::line(text, font, rtl).width + 1;
    const QRectF span = leadingSpan(content, content.width() - width, width, rtl);
    paintTextLine(p, span, text, font, color, Qt::AlignHCenter, rtl);
    return width;
}

void paintRowDivider(QPainter &p, const QRectF &row, double leadingWidth, bool rtl)
{
    const Theme &t = currentTheme();
    const QRectF content = rowContentRect(row);
    const double start = leadingWidth + t.scaled(kTextGap);
    const QRectF span = leadingSpan(content, start, content.width() - start, rtl);
    // Inside the row's own foot: the next row paints its card over everything below it.
    p.fillRect(QRectF(span.left(), row.bottom() - t.dividerThickness, span.width(), t.dividerThickness),
               t.divider);
}

} // namespace ravelto::ui
