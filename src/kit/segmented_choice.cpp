#include "kit/segmented_choice.h"

#include "kit/icons.h"
#include "kit/theme.h"

#include <QEvent>
#include <QPushButton>

namespace ravelto::ui {

SegmentedChoice::SegmentedChoice(const QList<Segment> &segments, bool checkMark, QWidget *parent)
    : ButtonRow(parent, 0), m_segments(segments), m_checkMark(checkMark)
{
    setStacks(false);
    for (int i = 0; i < segments.size(); ++i) {
        // A push button: its label and icon are centred together (a tool button puts
        // them at the start side in right to left).
        auto *b = new QPushButton(segments[i].label, this);
        b->setCheckable(true);
        b->setIconSize(QSize(18, 18));
        b->setCursor(Qt::PointingHandCursor);
        b->setObjectName(QStringLiteral("segment%1").arg(i));
        // The kit's style draws it as a part of the row: the outer corners rounded,
        // one line between neighbours, the selected one filled.
        const int count = int(segments.size());
        b->setProperty("segment", count == 1       ? QStringLiteral("only")
                                  : i == 0         ? QStringLiteral("first")
                                  : i == count - 1 ? QStringLiteral("last")
                                                   : QStringLiteral("middle"));
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (i == m_selected) {
                buttons()[i]->setChecked(true); // the selected segment cannot be chosen again
                return;
            }
            setSelected(i);
            Q_EMIT chosen(i);
        });
        addButton(b);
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
    ButtonRow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void SegmentedChoice::restyle()
{
    // The icons carry their colour: made again for a new theme.
    const Theme &t = currentTheme();
    const QList<QPushButton *> segments = buttons();
    for (int i = 0; i < int(segments.size()); ++i) {
        QPushButton *b = segments[i];
        const bool on = i == m_selected;
        const QString icon = on && m_checkMark ? QStringLiteral("check") : m_segments[i].icon;
        b->setIcon(icon.isEmpty() ? QIcon()
                                  : makeIcon(icon, on ? t.scheme.onSecondaryContainer : t.onSurface(), 18));
        b->setChecked(on);
    }
    // A check mark comes and goes with the choice: the labels are measured again.
    labelsChanged();
}

} // namespace ravelto::ui
