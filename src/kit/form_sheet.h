#pragma once

// The body of an editor sheet: a bold heading, labelled fields with an icon
// and a message under each that fails, any other rows, and a row of buttons
// (an optional red delete first, the main button across the rest). The
// editors of buildings, ledger and fund entries, bank cards, bill identifiers
// and service contacts are built from it and open with overlayOptions().

#include "kit/overlay.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace ravelto::ui {

class TextLabel;

// One labelled text field: the label above, the field with its icon, the
// validator's message under it (hidden while there is none).
class FormField : public QWidget {
    Q_OBJECT
public:
    // lines > 1: a field of one to that many lines (a note): it is as tall as its text,
    // from one line up to `lines`, and scrolls beyond.
    FormField(const QString &label, const QString &icon, int lines = 1, QWidget *parent = nullptr);
    // A multi-line field's least and most lines shown.
    void setLineRange(int least, int most);
    QString text() const;
    void setText(const QString &text);
    void setHint(const QString &hint);
    // Left to right and aligned to the right (numbers, phones).
    void setLeftToRight();
    void setError(const QString &message);
    QString error() const;
    // The field's check: the message its value gets, or nothing when it is valid. Once a
    // message shows (check() or setError), every change of the text (typed, pasted or
    // put there by a button) runs the check again, so the message goes the moment the
    // value is valid, and follows it while it is not.
    using Check = std::function<std::optional<QString>(const QString &text)>;
    void setCheck(Check check);
    // Runs the check and shows its message; true when the value is valid.
    bool check();
    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *textEdit() const { return m_multi; }
    QWidget *input() const;

Q_SIGNALS:
    void textEdited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Gives a multi-line field the height of its lines in the font and padding it has now.
    void fitLines();
    void recheck();
    TextLabel *m_label;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    TextLabel *m_error;
    Check m_check;
    int m_leastLines = 1;
    int m_mostLines = 1;
};

class FormSheet : public QWidget {
    Q_OBJECT
public:
    explicit FormSheet(const QString &heading, QWidget *parent = nullptr);
    FormField *addField(const QString &label, const QString &icon, int lines = 1);
    void addRow(QWidget *row);
    void addSpacing(int space);
    // The buttons: delete (when onDelete is given) and the main one.
    void setButtons(const QString &mainLabel, std::function<void()> onMain,
                    std::function<void()> onDelete = {});
    QPushButton *mainButton() const { return m_main; }
    QPushButton *deleteButton() const { return m_delete; }
    TextLabel *heading() const { return m_heading; }
    // Tab and Enter pass the focus on from field to field, in the order they are
    // given; Enter in the last one, or Ctrl+Enter in any, saves (see overlayOptions).
    void chainFocus(const QList<FormField *> &fields);
    // How the editor opens: a bottom sheet whose main button Enter presses (Ctrl+Enter
    // or Shift+Enter in a field of several lines), and which asks before a close
    // throws its edits away.
    OverlayOptions overlayOptions() const;

private:
    QVBoxLayout *m_column;
    TextLabel *m_heading;
    QPushButton *m_main = nullptr;
    QPushButton *m_delete = nullptr;
};

} // namespace ravelto::ui
