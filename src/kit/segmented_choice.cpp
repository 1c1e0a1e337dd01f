#include "kit/segmented_choice.h"

#include "kit/icons.h"
#include "kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

namespace ravelto::ui {

SegmentedChoice::SegmentedChoice(const QList<Segment> &segments, bool checkMark, QWidget *parent)
    : QWidget(parent), m_segments(segments), m_checkMark(checkMark)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        // A push button: its label and icon are centred together (a tool button puts
        // them at the start side in right to left).
        auto *b = new QPushButton(segments[i].label, this);
        b->setCheckable(true);
        b->setIconSize(QSize(18, 18));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(42);
        b->setCursor(Qt::PointingHandCursor);
        b->setObjectName(QStringLiteral("segment%1").arg(i));
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (i == m_selected) {
                m_buttons[i]->setChecked(true); // the selected segment cannot be chosen again
                return;
            }
            setSelected(i);
            Q_EMIT chosen(i);
        });
        row->addWidget(b, 1);
        m_buttons.append(b);
    }
    restyle();
}

void SegmentedChoice::setSelected(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    restyle();
}

void SegmentedChoice::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        restyle();
}

void SegmentedChoice::restyle()
{
    const Theme &t = currentTheme();
    const int n = int(m_buttons.size());
    for (int i = 0; i < n; ++i) {
        QAbstractButton *b = m_buttons[i];
        const bool on = i == m_selected;
        const QString icon = on && m_checkMark ? QStringLiteral("check") : m_segments[i].icon;
        b->setIcon(icon.isEmpty() ? QIcon()
                                  : makeIcon(icon, on ? t.scheme.onSecondaryContainer : t.onSurface(), 18));
        // Connected segments: the outer corners rounded, one shared border between neighbours.
        const bool first = i == 0;
        const bool last = i == n - 1;
        const bool rtl = isRightToLeft();
        const bool roundLeft = rtl ? last : first;
        const bool roundRight = rtl ? first : last;
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; %2 background: %3; color: %4;"
                                        " text-align: center; min-width: 0px; min-height: 28px;"
                                        " border-top-left-radius: %5px; border-bottom-left-radius: %5px;"
                                        " border-top-right-radius: %6px; border-bottom-right-radius: %6px;"
                                        " padding: 6px 10px; font-size: %7px; font-weight: 600; }")
                             .arg(t.scheme.outline.name())
                             .arg(first ? QString()
                                        : (rtl ? QStringLiteral("border-right: none;")
                                               : QStringLiteral("border-left: none;")))
                             .arg(on ? t.scheme.secondaryContainer.name() : QStringLiteral("transparent"))
                             .arg(on ? t.scheme.onSecondaryContainer.name() : t.onSurface().name())
                             .arg(roundLeft ? 21 : 0)
                             .arg(roundRight ? 21 : 0)
                             .arg(t.scaled(13), 0, 'f', 1));
        b->setChecked(on);
    }
}

} // namespace ravelto::ui
