/*
 * Builds the body of an editor sheet as a column of labelled fields and other rows, closed by a
 * row of buttons. A field holds either a one-line or a several-line edit, chosen once in its
 * constructor, and the methods that touch the text branch on which pointer is set. Rows stand in
 * the order of the calls, so setButtons() comes after the fields, and before overlayOptions(),
 * which hands the main button to the overlay.
 */
#include "kit/form_sheet.h"

#include "kit/components.h"
#include "kit/form_keys.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

namespace ravelto::ui {

// Exactly one of m_line and m_multi is set here and stays set; input(), text(), setText() and
// setHint() rely on that. The icon goes only to the one-line edit.
FormField::FormField(const QString &label, const QString &icon, int lines, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new TextLabel(label, 12.5, 600, this);
    m_label->setOpacity(0.7);
    column->addWidget(m_label);
    if (lines > 1) {
        m_mostLines = lines;
        m_multi = new QPlainTextEdit(this);
        // Tab then leaves the field instead of typing a tab character, so the focus can walk on
        // through the sheet.
        m_multi->setTabChangesFocus(true);
        // fitLines() alone decides the height; the layout may stretch only the width.
        m_multi->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_multi->setAccessibleName(label);
        connect(m_multi, &QPlainTextEdit::textChanged, this, &FormField::textEdited);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] { recheck(); });
        // The lines follow the text as it wraps, and the font and padding that the kit's
        // style gives once the field is polished (or the theme's text size changes).
        connect(m_multi->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                this, [this] { fitLines(); });
        // The edit's own events do not reach this widget's handlers, so the filter is how a change
        // of font or style gets to fitLines().
        m_multi->installEventFilter(this);
        column->addWidget(m_multi);
        fitLines();
    } else {
        m_line = new QLineEdit(this);
        m_line->setAccessibleName(label);
        m_line->setClearButtonEnabled(false);
        if (!icon.isEmpty())
            setThemedIcon(m_line->addAction(QIcon(), QLineEdit::LeadingPosition), m_line, icon,
                          [] { return withOpacity(currentTheme().onSurface(), 0.55); });
        connect(m_line, &QLineEdit::textEdited, this, &FormField::textEdited);
        // Listens to textChanged, not textEdited, so a value put in by setText() runs the check
        // again too.
        connect(m_line, &QLineEdit::textChanged, this, [this] { recheck(); });
        column->addWidget(m_line);
    }
    m_error = new TextLabel(QString(), 12, 400, this);
    m_error->setWordWrap(true);
    followTheme(m_error, [this] { m_error->setColor(currentTheme().scheme.error); });
    m_error->hide();
    column->addWidget(m_error);
}

// Arguments out of order are put right: (0, 0) becomes 1 and 1, (4, 2) becomes 4 and 4. The
// std::clamp in fitLines() needs this, as its low bound must not exceed its high one.
void FormField::setLineRange(int least, int most)
{
    m_leastLines = std::max(1, least);
    m_mostLines = std::max(m_leastLines, most);
    fitLines();
}

bool FormField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_multi) {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
        case QEvent::Show:
            fitLines();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FormField::fitLines()
{
    if (!m_multi)
        return;
    // A plain text document counts its height in lines, wrapped lines included.
    const int lines = qCeil(m_multi->document()->size().height());
    // With a range of 1 to 4, text of 2 lines shows 2 without a bar, and text of 6 lines shows 4
    // with one.
    const int shown = std::clamp(lines, m_leastLines, m_mostLines);
    // A scroll bar only once the text is taller than the lines shown.
    const Qt::ScrollBarPolicy bar = lines > m_mostLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    // A change of policy can alter the width left for the text and so its wrapping, which leads
    // back here through documentSizeChanged; setting it only on a difference lets that settle.
    if (m_multi->verticalScrollBarPolicy() != bar)
        m_multi->setVerticalScrollBarPolicy(bar);
    const int line = m_multi->fontMetrics().lineSpacing();
    // The frame and padding the style draws lie outside the contents rectangle.
    const int chrome = m_multi->height() - m_multi->contentsRect().height();
    const int margin = qCeil(2 * m_multi->document()->documentMargin());
    // For example 2 lines of 20, a margin of 8 and a chrome of 10 give 58.
    const int height = shown * line + margin + chrome;
    // The minimum is compared too, since a layout may have given the right height without it being
    // fixed yet.
    if (m_multi->height() != height || m_multi->minimumHeight() != height)
        m_multi->setFixedHeight(height);
}

QWidget *FormField::input() const
{
    return m_line ? static_cast<QWidget *>(m_line) : m_multi;
}

QString FormField::text() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void FormField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setPlainText(text);
}

void FormField::setHint(const QString &hint)
{
    if (m_line)
        m_line->setPlaceholderText(hint);
    else
        m_multi->setPlaceholderText(hint);
}

void FormField::setLeftToRight()
{
    if (!m_line)
        return;
    m_line->setLayoutDirection(Qt::LeftToRight);
    // AlignAbsolute keeps right meaning the right edge, whatever the layout direction.
    m_line->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void FormField::setError(const QString &message)
{
    m_error->setColor(currentTheme().scheme.error);
    m_error->setPlainText(message);
    m_error->setVisible(!message.isEmpty());
}

QString FormField::error() const
{
    return m_error->isVisible() ? m_error->plainText() : QString();
}

void FormField::setCheck(Check check)
{
    m_check = std::move(check);
}

// A field without a check is valid, and its message is cleared. The result rests on whether the
// check returned a message at all, not on the text of it.
bool FormField::check()
{
    const std::optional<QString> message = m_check ? m_check(text()) : std::nullopt;
    setError(message.value_or(QString()));
    return !message;
}

// isHidden() asks about the label itself, so a message set before the sheet is on screen counts as
// showing.
void FormField::recheck()
{
    // Only a message that shows follows the text: a field is not judged while it is typed.
    if (m_check && !m_error->isHidden())
        check();
}

FormSheet::FormSheet(const QString &heading, QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 8, 20, 20);
    m_column->setSpacing(12);
    m_heading = new TextLabel(heading, 17, 700, this);
    m_column->addWidget(m_heading);
}

FormField *FormSheet::addField(const QString &label, const QString &icon, int lines)
{
    auto *field = new FormField(label, icon, lines, this);
    m_column->addWidget(field);
    return field;
}

// The sheet becomes the row's parent and so deletes it with itself.
void FormSheet::addRow(QWidget *row)
{
    row->setParent(this);
    m_column->addWidget(row);
}

void FormSheet::addSpacing(int space)
{
    m_column->addSpacing(space);
}

void FormSheet::setButtons(const QString &mainLabel, std::function<void()> onMain,
                           std::function<void()> onDelete)
{
    auto *row = new QWidget(this);
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->setSpacing(10);
    // Without onDelete no button is made, and deleteButton() stays nullptr.
    if (onDelete) {
        m_delete = new QPushButton(QStringLiteral("حذف"), row);
        m_delete->setObjectName(QStringLiteral("deleteButton"));
        QPushButton *del = m_delete;
        setThemedIcon(
            del, QStringLiteral("delete_outline"), [] { return currentTheme().scheme.error; }, 20);
        // An outlined button whose words take the error colour, as its icon does.
        del->setProperty("tone", QStringLiteral("error"));
        connect(m_delete, &QPushButton::clicked, this, std::move(onDelete));
        buttons->addWidget(m_delete);
    }
    m_main = new QPushButton(mainLabel, row);
    m_main->setObjectName(QStringLiteral("mainButton"));
    m_main->setDefault(true);
    // The filled variant is also what primaryButton() looks for in a form.
    setButtonVariant(m_main, ButtonVariant::filled);
    connect(m_main, &QPushButton::clicked, this, std::move(onMain));
    // The stretch gives the main button all the width that the delete button leaves.
    buttons->addWidget(m_main, 1);
    m_column->addWidget(row);
}

void FormSheet::chainFocus(const QList<FormField *> &fields)
{
    QList<QWidget *> inputs;
    for (FormField *field : fields)
        inputs.append(field->input());
    chainEnterKeys(inputs);
}

// Before setButtons() has run, m_main is nullptr and the options name no button for Enter.
OverlayOptions FormSheet::overlayOptions() const
{
    OverlayOptions options;
    options.kind = OverlayKind::sheet;
    options.enterButton = m_main;
    return options;
}

} // namespace ravelto::ui
