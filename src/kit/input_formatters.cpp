#include "kit/input_formatters.h"

#include "core/format.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace ravelto::ui {
namespace {

// A digit of any of the three kinds a person may type.
bool isTypedDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= 0x06F0 && u <= 0x06F9) || (u >= 0x0660 && u <= 0x0669);
}

// The Persian digit of a digit of any kind.
QChar persianDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return QChar(char16_t(0x06F0 + (u - u'0')));
    if (u >= 0x0660 && u <= 0x0669)
        return QChar(char16_t(0x06F0 + (u - 0x0660)));
    return c;
}

int digitsBetween(const QString &text, qsizetype from, qsizetype to)
{
    int n = 0;
    for (qsizetype i = from; i < to; ++i)
        n += isTypedDigit(text[i]) ? 1 : 0;
    return n;
}

// Position right after the k-th digit from the left (0 when k is 0); the end when
// the text has fewer digits.
int afterDigitsFromLeft(const QString &text, int k)
{
    if (k <= 0)
        return 0;
    int seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isTypedDigit(text[i]) && ++seen == k)
            return int(i + 1);
    }
    return int(text.size());
}

// The leftmost position with exactly m digits to its right, so the caret sits right
// after the digit before them rather than after a separator; 0 when the text has m
// or fewer digits.
int beforeDigitsFromRight(const QString &text, int m)
{
    if (m <= 0)
        return int(text.size());
    int seen = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (isTypedDigit(text[i]) && ++seen == m) {
            qsizetype p = i;
            while (p > 0 && !isTypedDigit(text[p - 1]))
                --p;
            return int(p);
        }
    }
    return 0;
}

// Lets Backspace and Delete remove the digit behind a separator instead of the
// separator, which the formatter would only put back.
bool stepOverSeparator(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit || edit->hasSelectedText() || edit->isReadOnly())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    const QString text = edit->text();
    int pos = edit->cursorPosition();
    if (key->key() == Qt::Key_Backspace) {
        while (pos > 0 && !isTypedDigit(text[pos - 1]))
            --pos;
        if (pos > 0 && pos != edit->cursorPosition())
            edit->setCursorPosition(pos);
    } else if (key->key() == Qt::Key_Delete) {
        while (pos < text.size() && !isTypedDigit(text[pos]))
            ++pos;
        if (pos < text.size() && pos != edit->cursorPosition())
            edit->setCursorPosition(pos);
    }
    return false; // the edit still handles the key
}

} // namespace

AmountInputFormatter::AmountInputFormatter(QObject *parent) : QValidator(parent) {}

QValidator::State AmountInputFormatter::validate(QString &input, int &pos) const
{
    const QString shown = amountInputText(input);
    if (shown == input)
        return Acceptable;
    // Leading zeros disappear from the left, so the caret keeps its count of digits
    // to the right. A value that fell back to 0 puts the caret at the end.
    const bool fellBack = parseAmount(input) == 0;
    const int right = digitsBetween(input, qBound(0, pos, int(input.size())), input.size());
    input = shown;
    pos = fellBack ? int(shown.size()) : beforeDigitsFromRight(shown, right);
    return Acceptable;
}

void AmountInputFormatter::fixup(QString &input) const
{
    input = amountInputText(input);
}

bool AmountInputFormatter::eventFilter(QObject *watched, QEvent *event)
{
    stepOverSeparator(watched, event);
    return QValidator::eventFilter(watched, event);
}

CardNumberInputFormatter::CardNumberInputFormatter(QObject *parent) : QValidator(parent) {}

QValidator::State CardNumberInputFormatter::validate(QString &input, int &pos) const
{
    const QString shown = cardNumberInputText(input);
    if (shown == input)
        return Acceptable;
    // Digits beyond the sixteenth are cut from the right, so the caret keeps its
    // count of digits to the left.
    const int left = digitsBetween(input, 0, qBound(0, pos, int(input.size())));
    input = shown;
    pos = afterDigitsFromLeft(shown, left);
    return Acceptable;
}

void CardNumberInputFormatter::fixup(QString &input) const
{
    input = cardNumberInputText(input);
}

bool CardNumberInputFormatter::eventFilter(QObject *watched, QEvent *event)
{
    stepOverSeparator(watched, event);
    return QValidator::eventFilter(watched, event);
}

PersianDigitsInputFormatter::PersianDigitsInputFormatter(Others others, QObject *parent)
    : QValidator(parent), m_others(others)
{
}

QValidator::State PersianDigitsInputFormatter::validate(QString &input, int &pos) const
{
    QString shown;
    shown.reserve(input.size());
    int caret = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        if (isTypedDigit(c))
            shown.append(persianDigit(c));
        else if (m_others == Others::keep)
            shown.append(c);
        else
            continue;
        if (i < pos)
            ++caret;
    }
    if (shown != input) {
        input = shown;
        pos = caret;
    }
    return Acceptable;
}

void PersianDigitsInputFormatter::fixup(QString &input) const
{
    int pos = int(input.size());
    validate(input, pos);
}

namespace {
template <typename Formatter, typename... Args> Formatter *attach(QLineEdit *edit, Args... args)
{
    auto *formatter = new Formatter(args..., edit);
    edit->setValidator(formatter);
    edit->installEventFilter(formatter);
    edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhPreferNumbers);
    // setValidator does not touch the text already in the field.
    const QString text = edit->text();
    if (!text.isEmpty()) {
        QString shown = text;
        formatter->fixup(shown);
        if (shown != text)
            edit->setText(shown);
    }
    return formatter;
}
} // namespace

AmountInputFormatter *attachAmountFormatter(QLineEdit *edit)
{
    return attach<AmountInputFormatter>(edit);
}

CardNumberInputFormatter *attachCardNumberFormatter(QLineEdit *edit)
{
    return attach<CardNumberInputFormatter>(edit);
}

PersianDigitsInputFormatter *attachPersianDigitsFormatter(QLineEdit *edit,
                                                          PersianDigitsInputFormatter::Others others)
{
    return attach<PersianDigitsInputFormatter>(edit, others);
}

} // namespace ravelto::ui
