/*
 * Decides what Enter does in a form by means of event filters. EnterMovesOn sits on a one-line
 * field and moves the focus on before the field sees the key. FormEnterKeys sits on the form,
 * where it gets the keys its widgets left alone, and on the fields of several lines, which would
 * otherwise take Enter for themselves. Buttons are told apart by dynamic properties, so any
 * QAbstractButton can be marked.
 */
#include "kit/form_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace ravelto::ui {

namespace {

const char *const kChoiceProperty = "formChoice";
const char *const kValueProperty = "formValue";
const char *const kKeysProperty = "formEnterKeys";

bool isSeveralLines(const QObject *widget)
{
    return qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget);
}

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// The keys that press the form's button from anywhere: Ctrl (Command on macOS), Qt's
// META (Control on macOS) and Shift.
constexpr Qt::KeyboardModifiers kFromAnywhere = Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier;

Qt::KeyboardModifiers modifiersOf(const QKeyEvent *key)
{
    // Enter on the numeric keypad carries KeypadModifier; without dropping it that key would never
    // count as plain.
    return key->modifiers() & ~Qt::KeypadModifier;
}

bool isPlainEnter(const QKeyEvent *key)
{
    return isEnter(key) && modifiersOf(key) == Qt::NoModifier;
}

// Moves the focus on from a one-line field with a plain Enter.
class EnterMovesOn : public QObject {
public:
    // The field owns the filter, so both go together. Once the next widget is destroyed, the
    // QPointer is null and Enter passes through.
    EnterMovesOn(QWidget *field, QWidget *next) : QObject(field), m_next(next)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !isPlainEnter(static_cast<QKeyEvent *>(event)) || !m_next)
            return false;
        // The focus arrives as if by Tab, on which a QLineEdit selects its text.
        m_next->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QPointer<QWidget> m_next;
};

} // namespace

void chainEnterKeys(const QList<QWidget *> &fields)
{
    // Of fields A, B and C, A leads to B and B to C. C gets no filter here, so its Enter can go on
    // to the form. An empty list or a single field changes nothing.
    for (int i = 0; i + 1 < fields.size(); ++i) {
        QWidget::setTabOrder(fields[i], fields[i + 1]);
        enterMovesOn(fields[i], fields[i + 1]);
    }
}

void enterMovesOn(QWidget *field, QWidget *next)
{
    if (!isSeveralLines(field))
        new EnterMovesOn(field, next);
}

void markChoiceButton(QAbstractButton *button)
{
    button->setProperty(kChoiceProperty, true);
}

bool isChoiceButton(const QAbstractButton *button)
{
    return button && button->property(kChoiceProperty).toBool();
}

void markValueButton(QAbstractButton *button)
{
    button->setProperty(kValueProperty, true);
}

bool isValueButton(const QAbstractButton *button)
{
    return button && button->property(kValueProperty).toBool();
}

QAbstractButton *primaryButton(const QWidget *form)
{
    if (!form)
        return nullptr;
    QAbstractButton *found = nullptr;
    // The last match wins when several filled buttons are visible; those on a hidden page are
    // passed over.
    for (QAbstractButton *button : form->findChildren<QAbstractButton *>())
        if (button->property("variant").toString() == QLatin1String("filled") && button->isVisibleTo(form))
            found = button;
    return found;
}

FormEnterKeys *formEnterKeysOf(const QWidget *form)
{
    // The cast relies on the constructor storing a FormEnterKeys under this property. The object
    // is a child of the form, so normally it lives as long as the property does.
    return form ? static_cast<FormEnterKeys *>(form->property(kKeysProperty).value<QObject *>()) : nullptr;
}

FormEnterKeys::FormEnterKeys(QWidget *form, QAbstractButton *button)
    : QObject(form), m_form(form), m_button(button), m_fixed(button != nullptr)
{
    form->setProperty(kKeysProperty, QVariant::fromValue<QObject *>(this));
    form->installEventFilter(this);
    // Covers the fields that exist at this moment, so build the form's fields before making this
    // object.
    for (QWidget *child : form->findChildren<QWidget *>())
        if (isSeveralLines(child))
            child->installEventFilter(this);
}

QAbstractButton *FormEnterKeys::button() const
{
    // With a fixed button that has since been destroyed this gives null and does not fall back to
    // the filled one.
    return m_fixed ? m_button.data() : primaryButton(m_form);
}

void FormEnterKeys::setButton(QAbstractButton *button)
{
    m_button = button;
    m_fixed = button != nullptr;
}

bool FormEnterKeys::press()
{
    QAbstractButton *target = button();
    // A form that is closing (its overlay hid it) presses nothing more.
    if (!target || !m_form->isVisible() || !target->isEnabled() || !target->isVisibleTo(m_form))
        return false;
    target->click();
    return true;
}

bool FormEnterKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isEnter(key))
        return false;
    const Qt::KeyboardModifiers modifiers = modifiersOf(key);
    // Enter with Alt, for example, is left to whoever else wants it.
    if (modifiers & ~kFromAnywhere)
        return false;
    if (watched != m_form) {
        // A field of several lines: plain Enter is its new line.
        if (!isSeveralLines(watched) || modifiers == Qt::NoModifier)
            return false;
        // The key is taken even when press() finds nothing to press, so the field never gets it as
        // text input.
        press();
        return true;
    }
    // What no widget inside took (a one-line field leaves Enter to its form).
    QWidget *focus = QApplication::focusWidget();
    auto *focused = qobject_cast<QAbstractButton *>(focus);
    // A choice button with the focus falls through to the form's button, and so does any button
    // when Ctrl, Meta or Shift is held. A disabled action button swallows the key, so Enter does
    // not press the form's button in its place.
    if (modifiers == Qt::NoModifier && focused && m_form->isAncestorOf(focused) && !isChoiceButton(focused)) {
        // An action button with the focus (its ring shows it) takes Enter for itself.
        if (focused->isEnabled())
            focused->click();
        return true;
    }
    return press();
}

} // namespace ravelto::ui
