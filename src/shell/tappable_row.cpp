/*
 * Makes a row clickable and paints a faint rounded highlight under the mouse. Hover events only
 * request a repaint; paintEvent decides by underMouse() whether to draw.
 */
#include "shell/tappable_row.h"

#include "shell/error_guard.h"
#include "shell/theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace ravelto::ui {

TappableRow::TappableRow(std::function<void()> onTap, double hoverOpacity, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_hoverOpacity(hoverOpacity)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TappableRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the row cancels the tap. It runs from the event loop after this handler
    // returns, so it may delete the row, and it is dropped if the row goes first.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        QTimer::singleShot(0, this, guarded(m_onTap));
    QWidget::mouseReleaseEvent(event);
}

void TappableRow::paintEvent(QPaintEvent *)
{
    if (!underMouse())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(currentTheme().onSurface(), m_hoverOpacity));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

bool TappableRow::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(event);
}

} // namespace ravelto::ui
