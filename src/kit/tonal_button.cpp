/*
 * Measures and paints a button in one of two shapes, chosen by whether m_diameter is above 0: a
 * circle around an icon, or a rounded box with a label and optional icon. sizeHint and paintEvent
 * read the same constants and the current theme, so a change to padding, gap or font must reach
 * both. A theme change triggers a new measurement and a repaint.
 */
#include "kit/tonal_button.h"

#include "kit/icons.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace ravelto::ui {

namespace {
constexpr double kHeight = 34;
constexpr double kLabelSize = 11.5;
constexpr double kSidePadding = 12;
constexpr double kIconGap = 6;
constexpr double kRadius = 12;
} // namespace

TonalButton::TonalButton(const QString &label, const QString &icon, QWidget *parent)
    : QAbstractButton(parent), m_label(label), m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    setText(label);
    onThemeChanged(this, [this] {
        updateGeometry();
        update();
    });
}

TonalButton *TonalButton::iconOnly(const QString &icon, const QString &tooltip, double iconSize,
                                   double diameter, QWidget *parent)
{
    // The label is empty here, so the tooltip also serves as the accessible name.
    auto *button = new TonalButton(QString(), icon, parent);
    button->m_iconSize = iconSize;
    button->m_diameter = diameter;
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

QSize TonalButton::sizeHint() const
{
    const Theme &t = currentTheme();
    if (m_diameter > 0) {
        const int d = t.scaledInt(m_diameter);
        return QSize(d, d);
    }
    // The layout asks every button of a page this over and over: measured once per label and font.
    double width = 2 * t.scaled(kSidePadding) + text_cache::advance(m_label, t.font(kLabelSize, 700));
    // At text scale 1 the default icon adds 18 + 6 = 24 to the label and its two paddings of 12.
    if (!m_icon.isEmpty())
        width += t.scaled(m_iconSize) + t.scaled(kIconGap);
    return QSize(qCeil(width), t.scaledInt(kHeight));
}

bool TonalButton::event(QEvent *event)
{
    // paintEvent reads underMouse(), so entering and leaving each need a repaint.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update();
    return QAbstractButton::event(event);
}

void TonalButton::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps a one-pixel outline inside the widget and on whole
    // pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    const double radius = m_diameter > 0 ? r.height() / 2 : t.scaled(kRadius);
    // With the focus ring the fill stands in from the ring.
    const bool ring = showsFocusRing(this);
    const double inset = ring ? focusRingInset() : 0;
    // The radius shrinks by the same inset, so the fill's corners stay concentric with the ring;
    // qMax keeps it from going negative.
    shape.addRoundedRect(r.adjusted(inset, inset, -inset, -inset), qMax(0.0, radius - inset),
                         qMax(0.0, radius - inset));
    const bool enabled = isEnabled();
    p.fillPath(shape, enabled ? t.scheme.secondaryContainer : withOpacity(t.onSurface(), 0.12));
    if (ring)
        paintFocusRing(p, r, radius);
    // Pressed wins over hovered, and a disabled button shows neither.
    if (enabled && (isDown() || underMouse()))
        p.fillPath(shape, withOpacity(t.scheme.onSecondaryContainer, isDown() ? 0.12 : 0.08));
    if (t.highContrast) {
        p.setPen(QPen(t.cardBorder, qMax(1.0, t.cardBorderWidth)));
        p.drawPath(shape);
    }
    const QColor ink = enabled ? t.scheme.onSecondaryContainer : withOpacity(t.onSurface(), 0.38);
    const double icon = t.scaled(m_iconSize);
    if (m_diameter > 0) {
        drawIcon(p, QRectF(r.center().x() - icon / 2, r.center().y() - icon / 2, icon, icon), m_icon, ink,
                 icon);
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double pad = t.scaled(kSidePadding);
    // The padding is the same on both sides, so only the icon makes the label's room depend on
    // direction.
    QRectF text = r.adjusted(pad, 0, -pad, 0);
    if (!m_icon.isEmpty()) {
        const QRectF iconRect(rtl ? text.right() - icon : text.left(), r.center().y() - icon / 2, icon, icon);
        drawIcon(p, iconRect, m_icon, ink, icon);
        const double used = icon + t.scaled(kIconGap);
        // The label gives up room on the icon's side only. Left to right at scale 1, the icon
        // spans 12.5 to 30.5 and the label's room starts at 36.5.
        text = rtl ? text.adjusted(0, 0, -used, 0) : text.adjusted(used, 0, 0, 0);
    }
    paintTextLine(p, text, m_label, t.font(kLabelSize, 700), ink, Qt::AlignCenter, rtl);
}

} // namespace ravelto::ui
