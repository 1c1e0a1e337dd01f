#pragma once

// Input formatters of amount, card-number and other number fields. Each is a QValidator that
// rewrites the field's text on every change (typing, pasting, setText) to what the
// field shows, and keeps the caret beside the digits it stood next to. Persian,
// Arabic-Indic and ASCII digits may be typed; the screens read an amount back with
// parseAmount and a card number with digitsOnly.

#include <QValidator>

class QLineEdit;

namespace ravelto::ui {

// Amount fields show formatAmount of what was typed: "۱۲،۳۴۵"; a blank text stays
// empty; a text with no digit, or one beyond the 64-bit range, shows "۰".
class AmountInputFormatter : public QValidator {
    Q_OBJECT
public:
    explicit AmountInputFormatter(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

protected:
    // Backspace and Delete step over a separator, so they remove the digit behind it.
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Card-number fields keep at most 16 digits, in ASCII, in groups of four joined by
// "-": "1234-5678-9012-3456".
class CardNumberInputFormatter : public QValidator {
    Q_OBJECT
public:
    explicit CardNumberInputFormatter(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Fields of numbers that are no amount (a phone, unit numbers, a floor, an area) show
// every digit as the Persian digit as it is typed: "۰۹۱۲ ۳۴۵". What is no digit stays
// as typed (the separators of unit numbers, an area's decimal point, the blanks of a
// phone), or, for a field of digits alone (the floor), is left out, so a letter typed
// is refused and a pasted "طبقه ۳" leaves "۳". The screens read the digits back with
// digitsOnly or normalizeDigits.
class PersianDigitsInputFormatter : public QValidator {
    Q_OBJECT
public:
    enum class Others { keep, leaveOut };
    explicit PersianDigitsInputFormatter(Others others = Others::keep, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    Others m_others;
};

// Install a formatter on a line edit (owned by the edit) and ask for a numeric
// keyboard. The edit's current text is reformatted at once.
AmountInputFormatter *attachAmountFormatter(QLineEdit *edit);
CardNumberInputFormatter *attachCardNumberFormatter(QLineEdit *edit);
PersianDigitsInputFormatter *attachPersianDigitsFormatter(
    QLineEdit *edit, PersianDigitsInputFormatter::Others others = PersianDigitsInputFormatter::Others::keep);

} // namespace ravelto::ui
