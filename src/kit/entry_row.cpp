/*
 * Builds a clickable row out of child widgets: a painted icon box, a title and, when its text is
 * not empty, a subtitle. The constructor lays them out, and the setters afterwards adjust or
 * replace a child in place. A left release inside the row and an unmodified Enter or Space end in
 * the same stored callback. The row itself paints nothing but its focus ring.
 */
#include "kit/entry_row.h"

#include "kit/components.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/painters.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ravelto::ui {

// A 40 × 40 box in the row's colour holding its icon (at 20 unless set).
class EntryIcon : public ThemedWidget {
public:
    // The colour arrives as a function and is called in every paint, so a repaint is enough to
    // pick up a changed colour.
    EntryIcon(const QString &icon, std::function<QColor()> color, double fill, QWidget *parent)
        : ThemedWidget(parent), m_icon(icon), m_color(std::move(color)), m_fill(fill)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = m_color();
        p.setPen(Qt::NoPen);
        // One colour serves twice: thinned to the fill opacity for the box, then as it is for the
        // icon over it.
        p.setBrush(withOpacity(c, m_fill));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        drawIcon(p, QRectF(rect()), m_icon, c, m_size);
    }

public:
    const QString &name() const { return m_icon; }
    double size() const { return m_size; }
    void setSize(double size)
    {
        m_size = size;
        update();
    }

private:
    double m_size = 20;
    QString m_icon;
    std::function<QColor()> m_color;
    double m_fill;
};

EntryRow::EntryRow(const QString &icon, std::function<QColor()> color, double fill, const QString &title,
                   const QString &subtitle, std::function<void()> onClick, QWidget *parent)
    : QWidget(parent), m_onClick(std::move(onClick))
{
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; Enter or Space runs it as a click does.
    setFocusPolicy(Qt::TabFocus);
    // A screen reader gets both texts as one name, joined by a Persian comma; without a subtitle
    // the name is the title alone.
    setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral("، ") + subtitle);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    m_icon = new EntryIcon(icon, std::move(color), fill, this);
    row->addWidget(m_icon);
    m_texts = new QVBoxLayout;
    m_texts->setSpacing(2);
    m_title = new TextLabel(title, 14, 600, this);
    m_texts->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        m_subtitle = new TextLabel(subtitle, 11.5, 400, this);
        m_subtitle->setOpacity(0.6);
        m_subtitle->setAlignment(startAlignment()); // a Latin e-mail address too
        m_subtitle->setWordWrap(true);
        m_texts->addWidget(m_subtitle);
    }
    // The stretch gives the texts all the spare width, so a widget appended through row() ends up
    // at the far end.
    row->addLayout(m_texts, 1);
}

QHBoxLayout *EntryRow::row() const
{
    // The cast holds because the constructor installs a QHBoxLayout on the row; another kind of
    // layout there would break it.
    return static_cast<QHBoxLayout *>(layout());
}

void EntryRow::setIconSize(double size)
{
    m_icon->setSize(size);
}

double EntryRow::iconSize() const
{
    return m_icon->size();
}

QString EntryRow::iconName() const
{
    return m_icon->name();
}

void EntryRow::setSubtitleSize(double size)
{
    if (!m_subtitle)
        return;
    // The label is replaced, not resized. Opacity and word wrap repeat the constructor's values,
    // so a change there belongs here too. A pointer taken from subtitle() before this call is
    // dangling afterwards.
    auto *sized = new TextLabel(m_subtitle->plainText(), size, m_subtitle->weight(), this);
    sized->setOpacity(0.6);
    sized->setAlignment(m_subtitle->alignment());
    sized->setWordWrap(true);
    // replaceWidget hands back the old layout item, which the caller owns; deleting the item
    // leaves its widget alive, hence the second delete.
    delete m_texts->replaceWidget(m_subtitle, sized);
    delete m_subtitle;
    m_subtitle = sized;
}

void EntryRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the row and released outside does nothing. The callback is
    // tested because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
        m_onClick();
}

void EntryRow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Enter on the numeric keypad carries KeypadModifier, so that one is ignored. With Ctrl, Shift
    // or another modifier the key goes to the base class, which leaves it for the parent.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !(event->modifiers() & ~Qt::KeypadModifier) && m_onClick) {
        event->accept();
        m_onClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EntryRow::paintEvent(QPaintEvent *)
{
    // The row's ring with the focus (its icon and texts are widgets of their own).
    if (!showsFocusRing(this))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFocusRing(p, QRectF(rect()), currentTheme().scaled(12));
}

QWidget *makeEntryRow(const QString &icon, std::function<QColor()> color, const QString &title,
                      const QString &subtitle, std::function<void()> onClick)
{
    return new EntryRow(icon, std::move(color), 0.12, title, subtitle, std::move(onClick), nullptr);
}

} // namespace ravelto::ui
