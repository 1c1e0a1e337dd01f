#pragma once

// The keys of every form (a dialog, an editor sheet, an editor page), one rule for all:
// - Enter in a one-line field, or on the form itself, presses the form's primary button
//   (the filled one) while it is enabled; in a field of several lines Enter is a new line.
// - Ctrl+Enter (Command+Enter), or Shift+Enter, presses it from anywhere in the form: a
//   field of several lines, a chip, a focused button of another kind.
// - A plain Enter on a focused action button presses that button, as Space does: its
//   focus ring shows which. A choice piece (a chip: Space or a click picks it) leaves
//   Enter to the form, so Enter still submits what the form holds.
// - Fields chained with chainEnterKeys pass the focus on with a plain Enter instead, all
//   but the last (a form filled field by field); Ctrl+Enter still saves from any of them.
// The overlay and the page install it; a dialog or sheet finds its primary button by
// itself (primaryButton), so no form of the kit is without it.

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace ravelto::ui {

class FormEnterKeys : public QObject {
public:
    // Watches `form` (what its one-line fields leave Enter to) and the fields of several
    // lines inside it now; lives as long as the form. Without a button, Enter presses the
    // form's primary button as it is at the moment of the key (primaryButton).
    FormEnterKeys(QWidget *form, QAbstractButton *button = nullptr);
    // The button Enter presses now, or nullptr.
    QAbstractButton *button() const;
    // Names the button (nullptr: the form's primary button, as it is at each key).
    void setButton(QAbstractButton *button);
    // Presses the button when it is there, enabled and shown; false otherwise.
    bool press();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_form;
    QPointer<QAbstractButton> m_button;
    bool m_fixed = false;
};

// The primary button of a form: its filled button that is shown (the last one, when a
// form has several), or nullptr when it has none (a list of actions, a notice).
QAbstractButton *primaryButton(const QWidget *form);

// The form keys that watch `form`, or nullptr.
FormEnterKeys *formEnterKeysOf(const QWidget *form);

// A plain Enter in each one-line field of `fields` but the last moves the focus to
// the next one (the keyboard's "next" of a form); the last field, and Ctrl+Enter
// anywhere, leave Enter to the form and so to its button. Also sets the Tab order.
void chainEnterKeys(const QList<QWidget *> &fields);
// A plain Enter in the one-line `field` moves the focus to `next`, the Tab order left as it is.
void enterMovesOn(QWidget *field, QWidget *next);

// A choice piece (a chip): Space or a click picks it, and Enter on it goes to its form.
void markChoiceButton(QAbstractButton *button);
bool isChoiceButton(const QAbstractButton *button);

// A button whose label is the value it holds (the date it picks): a change of its label
// is an edit of its form, which then asks before a close throws it away.
void markValueButton(QAbstractButton *button);
bool isValueButton(const QAbstractButton *button);

} // namespace ravelto::ui
