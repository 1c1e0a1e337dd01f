/*
 * Paints a bar whose top kShadowHeight pixels fade from clear to their darkest at the surface's
 * edge, stronger in a dark theme, with the plain surface below and a border line in high contrast.
 */
#include "kit/bottom_bar.h"

#include "kit/theme.h"

#include <QLinearGradient>
#include <QPainter>

namespace ravelto::ui {

void BottomBar::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    QLinearGradient shadow(0, 0, 0, kShadowHeight);
    shadow.setColorAt(0, QColor(0, 0, 0, 0));
    shadow.setColorAt(1, QColor(0, 0, 0, t.dark ? 70 : 28));
    p.fillRect(QRect(0, 0, width(), kShadowHeight), shadow);
    p.fillRect(QRect(0, kShadowHeight, width(), height() - kShadowHeight), t.surfaceColor);
    if (t.highContrast)
        p.fillRect(QRect(0, kShadowHeight, width(), 1), t.cardBorder);
}

} // namespace ravelto::ui
