/*
 * Turns a plain widget into a row with one tap action, started by a left click released inside it
 * or by Enter or Space. Both ways queue the action instead of calling it, and the painting adds a
 * tint under the mouse or with focus, plus a ring for focus.
 */
#include "kit/tappable_row.h"

#include "kit/error_guard.h"
#include "kit/theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace ravelto::ui {

TappableRow::TappableRow(std::function<void()> onTap, double hoverOpacity, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_hoverOpacity(hoverOpacity)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Reached with Tab; Enter or Space answers as a tap does.
    setFocusPolicy(Qt::TabFocus);
}

void TappableRow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad's Enter carries KeypadModifier, so that one is let through; with Ctrl, Shift or
    // Alt the key goes on to QWidget.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Runs after this handler has returned, so a tap that deletes the row does not pull it
        // from under its own event. With the row as context, the call is dropped if the row is
        // gone by then.
        QTimer::singleShot(0, this, guarded(m_onTap));
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

void TappableRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        QTimer::singleShot(0, this, guarded(m_onTap));
    QWidget::mouseReleaseEvent(event);
}

void TappableRow::paintEvent(QPaintEvent *)
{
    if (!underMouse() && !hasFocus())
        return;
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.onSurface(), m_hoverOpacity));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withOpacity(t.primary(), 0.6), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    }
}

bool TappableRow::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(event);
}

} // namespace ravelto::ui
