#include "kit/form_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace ravelto::ui {

namespace {

bool isSeveralLines(const QObject *widget)
{
    return qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget);
}

bool isPlainEnter(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Moves the focus on from a one-line field with a plain Enter.
class EnterMovesOn : public QObject {
public:
    EnterMovesOn(QWidget *field, QWidget *next) : QObject(field), m_next(next)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !isPlainEnter(static_cast<QKeyEvent *>(event)) || !m_next)
            return false;
        m_next->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QPointer<QWidget> m_next;
};

} // namespace

void chainEnterKeys(const QList<QWidget *> &fields)
{
    for (int i = 0; i + 1 < fields.size(); ++i) {
        QWidget::setTabOrder(fields[i], fields[i + 1]);
        if (!isSeveralLines(fields[i]))
            new EnterMovesOn(fields[i], fields[i + 1]);
    }
}

FormEnterKeys::FormEnterKeys(QWidget *form, QAbstractButton *button)
    : QObject(form), m_form(form), m_button(button)
{
    form->installEventFilter(this);
    for (QWidget *child : form->findChildren<QWidget *>())
        if (isSeveralLines(child))
            child->installEventFilter(this);
}

bool FormEnterKeys::press()
{
    if (!m_button || !m_button->isEnabled() || !m_button->isVisibleTo(m_form))
        return false;
    m_button->click();
    return true;
}

bool FormEnterKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::MetaModifier;
    if (watched != m_form) {
        // A field of several lines: plain Enter is its new line.
        if (!isSeveralLines(watched) || !(modifiers & (command | Qt::ShiftModifier)))
            return false;
        return press();
    }
    // What no widget inside took (a one-line field leaves Enter to its form).
    if (modifiers & ~command)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (auto *button = qobject_cast<QAbstractButton *>(focus); button && m_form->isAncestorOf(button)) {
        if (button->isEnabled())
            button->click();
        return true;
    }
    return press();
}

} // namespace ravelto::ui
