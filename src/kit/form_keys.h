#pragma once

// Enter in a form whose one main action is obvious (an editor sheet, a dialog, an
// editor page): in a one-line field, or on the form itself, Enter presses the
// form's button while it is enabled; in a field of several lines Enter is a new
// line and Ctrl+Enter (Command+Enter) or Shift+Enter presses it. A button that has
// the focus takes Enter for itself, as Space does. Fields chained with
// chainEnterKeys pass the focus on with a plain Enter instead, all but the last.

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace ravelto::ui {

class FormEnterKeys : public QObject {
public:
    // Watches `form` (what its one-line fields leave Enter to) and the fields of
    // several lines inside it now; lives as long as the form.
    FormEnterKeys(QWidget *form, QAbstractButton *button);
    // Presses the button when it is there, enabled and shown; false otherwise.
    bool press();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_form;
    QPointer<QAbstractButton> m_button;
};

// A plain Enter in each one-line field of `fields` but the last moves the focus to
// the next one (the keyboard's "next" of a form); the last field, and Ctrl+Enter
// anywhere, leave Enter to the form and so to its button. Also sets the Tab order.
void chainEnterKeys(const QList<QWidget *> &fields);

} // namespace ravelto::ui
