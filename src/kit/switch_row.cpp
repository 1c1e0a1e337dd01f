/*
 * Draws a checkable switch and builds the settings-like row around it: an optional icon, the
 * texts, then the switch. The on or off state lives in the SwitchButton alone; the row around it
 * passes a click on to the button, so a listener needs to connect only to the switch handed out
 * through switchOut.
 */
#include "kit/switch_row.h"

#include "kit/components.h"
#include "kit/icons.h"
#include "kit/painters.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ravelto::ui {

SwitchButton::SwitchButton(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled (its page busy with a request): faded, so it does not look as if it answered.
    if (!isEnabled())
        p.setOpacity(0.38);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool on = isChecked();
    p.setPen(on ? Qt::NoPen : QPen(t.scheme.outline, 2));
    p.setBrush(on ? t.primary() : t.scheme.surfaceContainerHighest);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob grows when on: at the hinted height of 32 the track is 30 high, so the knob is 22
    // across when on and 16 when off.
    const double knob = on ? track.height() - 8 : track.height() - 14;
    // On sits at the end of the row: the left in a right-to-left layout.
    const bool atLeft = on == isRightToLeft();
    const double cx = atLeft ? track.left() + track.height() / 2 : track.right() - track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? t.onPrimary() : t.scheme.outline);
    p.drawEllipse(QPointF(cx, track.center().y()), knob / 2, knob / 2);
    if (showsFocusRing(this)) {
        p.setOpacity(1.0);
        paintFocusRing(p, QRectF(rect()), height() / 2.0);
    }
}

namespace {

class SwitchRow : public QWidget {
public:
    SwitchRow(SwitchButton *sw, QWidget *parent) : QWidget(parent), m_switch(sw)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // click() toggles and signals just as a press on the switch itself does, and does nothing
        // while the switch is disabled. Letting go outside the row cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_switch->click();
    }

private:
    SwitchButton *m_switch;
};

} // namespace

QWidget *makeSwitchRow(const QString &title, const QString &subtitle, SwitchButton **switchOut,
                       QWidget *parent, const QString &icon)
{
    auto *sw = new SwitchButton;
    auto *row = new SwitchRow(sw, parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    if (!icon.isEmpty())
        line->addWidget(themedIconLabel(
            icon, 20, [] { return withOpacity(currentTheme().onSurface(), 0.7); }, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A title longer than the room beside the switch breaks over lines.
    auto *heading = new TextLabel(title, 14, 400, row);
    heading->setWordWrap(true);
    texts->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto *sub = new TextLabel(subtitle, 12, 400, row);
        sub->setOpacity(0.6);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    // The stretch gives the texts all the spare width, which keeps the switch at the row's end.
    line->addLayout(texts, 1);
    // The row's constructor needs the switch, so the switch is made first and gets its parent only
    // here. From now on it is deleted with the row, and the caller's pointer lasts no longer than
    // that.
    sw->setParent(row);
    line->addWidget(sw);
    if (switchOut)
        *switchOut = sw;
    return row;
}

} // namespace ravelto::ui
