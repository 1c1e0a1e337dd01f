/*
 * Keeps icon colours current by running a callback at once and again when its widget's palette
 * changes. The hook is an event filter on the widget, and the label and button helpers hand it
 * lambdas that ask for the colour afresh each time. The action helper listens through
 * onThemeChanged instead.
 */
#include "kit/theme_follow.h"

#include "kit/kit_style.h"

#include <QEvent>
#include <QWidget>

namespace ravelto::ui {
namespace {

class ThemeHook : public QObject {
public:
    ThemeHook(QWidget *widget, std::function<void()> apply) : QObject(widget), m_apply(std::move(apply))
    {
        widget->installEventFilter(this);
        m_apply();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // What apply() changes may itself send a palette change: not again from inside.
        if (event->type() == QEvent::PaletteChange && !m_applying) {
            m_applying = true;
            m_apply();
            m_applying = false;
        }
        // Not consumed, so the widget still handles its own palette change.
        return false;
    }

private:
    std::function<void()> m_apply;
    bool m_applying = false;
};

} // namespace

void followTheme(QWidget *widget, std::function<void()> apply)
{
    // The widget is the hook's QObject parent and deletes it.
    new ThemeHook(widget, std::move(apply));
}

} // namespace ravelto::ui

#include "kit/icons.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QAction>

namespace ravelto::ui {

IconLabel *themedIconLabel(const QString &name, double size, ColorFn color, QWidget *parent)
{
    auto *label = new IconLabel(name, size, color(), parent);
    followTheme(label, [label, color] { label->setColor(color()); });
    return label;
}

void setThemedIcon(QAbstractButton *button, const QString &name, ColorFn color, double size)
{
    followTheme(button, [button, name, color, size] { button->setIcon(makeIcon(name, color(), size)); });
}

void setThemedIcon(QAction *action, QWidget *owner, const QString &name, ColorFn color)
{
    // Made again for a new look or a new text size.
    const auto apply = [action, name, color] { action->setIcon(makeIcon(name, color(), fieldIconSize())); };
    // onThemeChanged calls back only on later changes, so the first icon is set here.
    apply();
    // The hook lives with the owner and holds a bare action pointer, so the action must last as
    // long as the owner.
    onThemeChanged(owner, apply);
}

} // namespace ravelto::ui
