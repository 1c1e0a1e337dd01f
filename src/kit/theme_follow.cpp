#include "kit/theme_follow.h"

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
        return false;
    }

private:
    std::function<void()> m_apply;
    bool m_applying = false;
};

} // namespace

void followTheme(QWidget *widget, std::function<void()> apply)
{
    new ThemeHook(widget, std::move(apply));
}

} // namespace ravelto::ui

#include "kit/icons.h"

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

void setThemedIcon(QAction *action, QWidget *owner, const QString &name, ColorFn color, double size)
{
    followTheme(owner, [action, name, color, size] { action->setIcon(makeIcon(name, color(), size)); });
}

} // namespace ravelto::ui
