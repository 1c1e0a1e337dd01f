#include "kit/painters.h"

#include "core/format.h"
#include "core/texts.h"
#include "kit/category_style.h"
#include "kit/components.h"
#include "kit/icons.h"
#include "kit/theme.h"

#include <QFontMetricsF>
#include <QPainter>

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

// A rectangle of the given width at the start of the row, `offset` in from it.
QRectF startRect(const QRectF &row, double offset, double width, bool rtl)
{
    if (rtl)
        return QRectF(row.right() - offset - width, row.top(), width, row.height());
    return QRectF(row.left() + offset, row.top(), width, row.height());
}

void drawLine(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
              bool rtl)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter) | Qt::TextSingleLine,
               text);
}

QFont amountFont(const MoneyStyle &style)
{
    return currentTheme().font(style.size, style.weight.value_or(400));
}

QFont currencyFont(const MoneyStyle &style)
{
    return currentTheme().font(kCurrencyScale * style.size, style.weight.value_or(400));
}

} // namespace

// ---- cards ----

void paintCard(QPainter &painter, const QRectF &rect, double radius)
{
    const Theme &t = currentTheme();
    const double r = radius >= 0 ? radius : t.cardRadius;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (t.highContrast) {
        const double w = qMax(1.0, t.cardBorderWidth);
        painter.setPen(QPen(t.cardBorder, w));
        painter.setBrush(t.surfaceColor);
        const QRectF inner = rect.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        painter.drawRoundedRect(inner, r, r);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.surfaceColor);
        painter.drawRoundedRect(rect, r, r);
    }
    painter.restore();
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
    const QFontMetricsF fm(t.font(TextRole::badge));
    const double lead = icon.isEmpty() ? kBadgeDot : t.scaled(kBadgeIcon);
    return QSizeF(kBadgePadH + lead + kBadgeGap + fm.horizontalAdvance(label) + kBadgePadH,
                  kBadgePadV + qMax(fm.height(), lead) + kBadgePadV);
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
    painter.setPen(border > 0 ? QPen(statusBadgeBorder(color), border) : Qt::NoPen);
    painter.setBrush(statusBadgeFill(color));
    painter.drawRoundedRect(pill, radius, radius);

    const QRectF row = rect.adjusted(kBadgePadH, kBadgePadV, -kBadgePadH, -kBadgePadV);
    double offset = 0;
    if (icon.isEmpty()) {
        const QRectF slot = startRect(row, 0, kBadgeDot, rtl);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(slot.left(), slot.center().y() - kBadgeDot / 2, kBadgeDot, kBadgeDot));
        offset = kBadgeDot;
    } else {
        const double size = t.scaled(kBadgeIcon);
        drawIcon(painter, startRect(row, 0, size, rtl), icon, color, size);
        offset = size;
    }
    offset += kBadgeGap;
    drawLine(painter, startRect(row, offset, row.width() - offset, rtl), label, t.font(TextRole::badge),
             color, rtl);
    painter.restore();
}

// ---- mini tag ----

QSizeF miniTagSize(const QString &label)
{
    const Theme &t = currentTheme();
    const QFontMetricsF fm(t.font(TextRole::tag));
    const double icon = t.scaled(kTagIcon);
    return QSizeF(kTagPadH + icon + kTagGap + fm.horizontalAdvance(label) + kTagPadH,
                  kTagPadV + qMax(fm.height(), icon) + kTagPadV);
}

void paintMiniTag(QPainter &painter, const QRectF &rect, const QString &label, const QString &icon,
                  const QColor &color, bool rtl)
{
    const Theme &t = currentTheme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, 0.12));
    painter.drawRoundedRect(rect, kTagRadius, kTagRadius);
    const QRectF row = rect.adjusted(kTagPadH, kTagPadV, -kTagPadH, -kTagPadV);
    const double iconSize = t.scaled(kTagIcon);
    drawIcon(painter, startRect(row, 0, iconSize, rtl), icon, color, iconSize);
    drawLine(painter, startRect(row, iconSize + kTagGap, row.width() - iconSize - kTagGap, rtl), label,
             t.font(TextRole::tag), color, rtl);
    painter.restore();
}

// ---- money ----

QSizeF moneyTextSize(qint64 amount, const MoneyStyle &style)
{
    const QFont af = amountFont(style);
    const QFont cf = currencyFont(style);
    const QFontMetricsF a(af);
    const QFontMetricsF c(cf);
    return QSizeF(tabularNumberWidth(formatAmount(amount), af) + c.horizontalAdvance(texts::kToman) + 1,
                  qMax(a.ascent(), c.ascent()) + qMax(a.descent(), c.descent()));
}

QColor moneyAmountColor(const MoneyStyle &style)
{
    return style.color.value_or(currentTheme().scheme.onSurface);
}

QColor moneyCurrencyColor(const MoneyStyle &style)
{
    const QColor base = moneyAmountColor(style);
    return withOpacity(base, base.alphaF() * 0.6);
}

void paintMoneyText(QPainter &painter, const QRectF &rect, qint64 amount, const MoneyStyle &style,
                    Qt::Alignment align, bool rtl)
{
    const QFont af = amountFont(style);
    const QFont cf = currencyFont(style);
    const QFontMetricsF a(af);
    const QFontMetricsF c(cf);
    const QString text = formatAmount(amount);
    const QString &currency = texts::kToman;
    const double aw = tabularNumberWidth(text, af);
    const double cw = c.horizontalAdvance(currency);
    const double ascent = qMax(a.ascent(), c.ascent());
    const double descent = qMax(a.descent(), c.descent());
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
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.setFont(cf);
    painter.setPen(moneyCurrencyColor(style));
    painter.drawText(QRectF(currencyX, baseline - c.ascent(), cw + 1, c.height()),
                     Qt::AlignCenter | Qt::TextSingleLine, currency);
    painter.restore();
}

// ---- unit avatar ----

void paintUnitAvatar(QPainter &painter, const QPointF &topLeft, double size, const QString &text,
                     const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, 0.16));
    const QRectF circle(topLeft, QSizeF(2 * size, 2 * size));
    painter.drawEllipse(circle);
    QFont font = currentTheme().font(0.72 * size, 800);
    // A long unit number shrinks to stay inside the circle.
    const double room = 2 * size * 0.84;
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (width > room)
        font.setPointSizeF(font.pointSizeF() * room / width);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(circle, Qt::AlignCenter, text);
    painter.restore();
}

// ---- category badge ----

void paintCategoryIcon(QPainter &painter, const QRectF &box, const QString &categoryKey)
{
    const CategoryStyle s = categoryStyle(categoryKey);
    const double side = qMin(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(s.color, 0.14));
    painter.drawRoundedRect(box, 0.32 * side, 0.32 * side);
    drawIcon(painter, box, s.icon, s.color, 0.52 * side);
    painter.restore();
}

} // namespace ravelto::ui
