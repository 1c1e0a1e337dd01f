/*
 * Draws an icon-and-label button and keeps it in the bottom corner on the end side of its host, or
 * of a chosen area inside it. The place method computes the geometry by hand; theme changes, a new
 * label, and the host and area events seen in eventFilter lead back to it. The widget is larger
 * than its visible body by a rim for the shadow, which the margins, the snackbar test and the
 * painting have to allow for. The Tab position is kept separately, by a walk over the window's
 * focus chain.
 */
#include "kit/floating_button.h"

#include "kit/icons.h"
#include "kit/messenger.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace ravelto::ui {

namespace {
constexpr double kHeight = 56;
constexpr double kSidePadding = 16;
constexpr double kIconSize = 24;
constexpr double kIconGap = 8;
constexpr double kLabelSize = 14;
constexpr double kMargin = 16;
constexpr double kShadow = 6;    // room kept around the button for its shadow
constexpr double kFootGap = 8;   // between the button and what stands above it
constexpr double kSnackGap = 12; // between the button and a snackbar under it
} // namespace

FloatingButton::FloatingButton(const QString &icon, const QString &label, QWidget *host)
    : QAbstractButton(host), m_icon(icon), m_label(label)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    // A child gets no event of its own when its parent is resized, so the host's events are
    // watched.
    host->installEventFilter(this);
    onThemeChanged(this, [this] {
        updateGeometry();
        place();
        update();
    });
    place();
    raise();
}

void FloatingButton::setAction(const QString &icon, const QString &label)
{
    m_icon = icon;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    place();
    update();
}

QSize FloatingButton::sizeHint() const
{
    const Theme &t = currentTheme();
    // The shadow rim is not scaled. At a scale of 1 a label 60 wide gives 32 + 24 + 8 + 60 + 12 =
    // 136, and the height is 56 + 12 = 68.
    const double width = 2 * t.scaled(kSidePadding) + t.scaled(kIconSize) + t.scaled(kIconGap) +
                         text_cache::advance(m_label, t.font(kLabelSize, 600)) + 2 * kShadow;
    return QSize(qCeil(width), qCeil(t.scaled(kHeight) + 2 * kShadow));
}

void FloatingButton::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    const QSize size = sizeHint();
    // Taking the rim off puts the visible body, not the widget's edge, at the margin: the widget
    // stands 10 from the edge and its body 16.
    const int margin = currentTheme().scaledInt(kMargin) - int(kShadow);
    const bool rtl = host->layoutDirection() == Qt::RightToLeft;
    QRect within = host->rect();
    // isVisibleTo also answers rightly while the host itself is not shown yet. mapTo needs the
    // host to be an ancestor of the area.
    if (m_area && m_area->isVisibleTo(host) && host->isAncestorOf(m_area))
        within = QRect(m_area->mapTo(host, QPoint(0, 0)), m_area->size());
    // QRect::right() is one less than the true edge, hence the + 1. In a host 400 wide with margin
    // 10 and a button 136 wide, x is 254 and the button ends at 390.
    const int x = rtl ? within.left() + margin : within.right() + 1 - margin - size.width();
    int y = within.bottom() + 1 - margin - size.height();
    // Above the snackbar that shows under it, as far as the margin keeps them apart.
    const Messenger *messenger = Messenger::instance();
    const QWidget *snack = messenger ? messenger->currentWidget() : nullptr;
    if (snack && snack->isVisible() && snack->window() == window()) {
        const QRect under(host->mapFromGlobal(snack->mapToGlobal(QPoint(0, 0))), snack->size());
        const QRect body =
            QRect(x, y, size.width(), size.height()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
        const int gap = currentTheme().scaledInt(kSnackGap);
        // Moves only when the two overlap sideways and the gap is not kept. With a body 56 high,
        // its bottom at 500, and a snackbar top at 505, y becomes 505 - 12 - 56 - 6 = 431; the
        // body then covers 437 to 492, with 12 rows free below it.
        if (under.left() <= body.right() && under.right() >= body.left() &&
            body.bottom() + gap >= under.top())
            y = under.top() - gap - body.height() - int(kShadow);
    }
    setGeometry(x, y, size.width(), size.height());
    raise();
}

void FloatingButton::takeLastTabPlace()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // The chain is a ring through the whole window; the host's controls need not stand
    // together in it (the one made last stands last).
    QWidget *const start = window();
    QWidget *last = nullptr;
    QWidget *w = start;
    // One round of the ring, starting at the window; the last match is the control to follow. The
    // button skips itself, since it cannot be placed after itself.
    do {
        if (w != this && (w->focusPolicy() & Qt::TabFocus) && host->isAncestorOf(w))
            last = w;
        w = w->nextInFocusChain();
    } while (w && w != start);
    if (last)
        QWidget::setTabOrder(last, this);
}

void FloatingButton::keepLastInTabOrder(QWidget *window)
{
    if (!window)
        return;
    for (FloatingButton *button : window->findChildren<FloatingButton *>())
        if (button->isVisible())
            button->takeLastTabPlace();
}

int FloatingButton::footRoom() const
{
    const Theme &t = currentTheme();
    // At a scale of 1 this is 16 - 6 + 68 + 8 = 86.
    return t.scaledInt(kMargin) - int(kShadow) + sizeHint().height() + t.scaledInt(kFootGap);
}

int FloatingButton::sideRoom() const
{
    const Theme &t = currentTheme();
    return t.scaledInt(kMargin) - int(kShadow) + sizeHint().width() + t.scaledInt(kFootGap);
}

void FloatingButton::setArea(QWidget *area)
{
    if (area == m_area)
        return;
    // The area is held in a QPointer, so one that was destroyed reads as null here and there is no
    // filter to remove.
    if (m_area)
        m_area->removeEventFilter(this);
    m_area = area;
    if (area)
        area->installEventFilter(this);
    place();
}

bool FloatingButton::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A widget added to the host later is stacked above the button; place() raises the button over
    // it again.
    if (watched == parentWidget() &&
        (type == QEvent::Resize || type == QEvent::LayoutDirectionChange || type == QEvent::ChildAdded))
        place();
    else if (watched == m_area &&
             (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show || type == QEvent::Hide))
        place();
    return QAbstractButton::eventFilter(watched, event);
}

bool FloatingButton::event(QEvent *event)
{
    // The paint depends on underMouse(), so entering and leaving need a repaint.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update();
    return QAbstractButton::event(event);
}

void FloatingButton::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The body sits 2 above the middle, which leaves 4 above it and 8 below for the shadow that
    // falls downwards.
    const QRectF body = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
    const double radius = t.fabRadius;
    // A soft shadow: a few widening veils below the button.
    for (int i = 3; i >= 1; --i) {
        // The veils overlap, so the shade is darkest next to the body. The widest reaches 3 + 2.5
        // = 5.5 below it, within the 8 kept there.
        QPainterPath shade;
        shade.addRoundedRect(body.adjusted(-i, -i + 2.5, i, i + 2.5), radius + i, radius + i);
        p.fillPath(shade, QColor(0, 0, 0, t.dark ? 34 : 20));
    }
    // With the focus ring the fill stands in from the ring.
    const bool ring = showsFocusRing(this);
    const double inset = ring ? focusRingInset() : 0;
    QPainterPath shape;
    // The radius shrinks with the inset, so the corners stay concentric with the ring.
    shape.addRoundedRect(body.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    p.fillPath(shape, t.scheme.primaryContainer);
    if (ring)
        paintFocusRing(p, body, radius);
    if (isDown() || underMouse())
        p.fillPath(shape, withOpacity(t.scheme.onPrimaryContainer, isDown() ? 0.12 : 0.08));
    if (t.highContrast) {
        p.setPen(QPen(t.cardBorder, qMax(1.0, t.cardBorderWidth)));
        p.drawPath(shape);
    }

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double icon = t.scaled(kIconSize);
    const double pad = t.scaled(kSidePadding);
    const QRectF iconRect(rtl ? body.right() - pad - icon : body.left() + pad, body.center().y() - icon / 2,
                          icon, icon);
    drawIcon(p, iconRect, m_icon, t.scheme.onPrimaryContainer, icon);
    const double gap = t.scaled(kIconGap);
    // The label gets what the icon, the gap and both paddings leave, mirrored in right-to-left.
    const QRectF labelRect =
        rtl ? QRectF(body.left() + pad, body.top(), iconRect.left() - gap - body.left() - pad, body.height())
            : QRectF(iconRect.right() + gap, body.top(), body.right() - pad - iconRect.right() - gap,
                     body.height());
    paintTextLine(p, labelRect, m_label, t.font(kLabelSize, 600), t.scheme.onPrimaryContainer,
                  Qt::AlignHCenter, rtl);
}

} // namespace ravelto::ui
