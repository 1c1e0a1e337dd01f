/*
 * Builds the modal form that records one installment for a unit on an invoice. The amounts owed
 * and paid are computed once, before any widget exists, and copies of them feed the summary, the
 * quick amounts, the history, the check and the success message. A quick amount only fills the
 * field, so typed and chosen amounts take the same way out: check, parse, close the overlay, write
 * to the store, then report on the calling page if it still exists.
 */
#include "invoices/payment_dialogs.h"

#include "core/accounting.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/store.h"
#include "invoices/invoice_figures.h"
#include "kit/components.h"
#include "kit/dialog_builder.h"
#include "kit/dialogs.h"
#include "kit/form_keys.h"
#include "kit/form_sheet.h"
#include "kit/input_formatters.h"
#include "kit/overlay.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr double kTitleSize = 15;
constexpr double kSummarySize = 12.5;
constexpr double kHistorySize = 12;
} // namespace

Overlay *showPartialPaymentDialog(QWidget *context, AppStore &store, const Invoice &invoice, const Unit &unit)
{
    const PartialPaymentFigures figures = partialPaymentFigures(store, invoice.id, unit.id);
    // Decided before any widget is built, so there is nothing to clean up on this path. Callers
    // must expect the nullptr.
    if (figures.remaining <= 0) {
        showSnack(payment_texts::kFullyPaid);
        return nullptr;
    }

    // Created without a parent, because Overlay::open receives it below. The labels, field, chips
    // and buttons all descend from it, so they share its lifetime.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("partialPaymentDialog"));
    auto *column = new QVBoxLayout(content);
    const Theme &t = currentTheme();
    column->setContentsMargins(t.spaceInt(Space::x3l), t.spaceInt(Space::x3l), t.spaceInt(Space::x3l),
                               t.spaceInt(Space::xl));
    column->setSpacing(t.spaceInt(Space::l));

    auto *title = new TextLabel(QStringLiteral("پرداخت جزئی — ") + toPersianDigits(unitLabel(unit)),
                                kTitleSize, 700, content);
    title->setWordWrap(true);
    column->addWidget(title);
    auto *summary =
        new TextLabel(QStringLiteral("سهم: ") + formatToman(figures.share) + QLatin1Char('\n') +
                          QStringLiteral("پرداخت‌شده: ") + formatToman(figures.paid) +
                          QLatin1Char('\n') + QStringLiteral("مانده: ") + formatToman(figures.remaining),
                      kSummarySize, 400, content);
    summary->setLineHeight(1.8);
    summary->setObjectName(QStringLiteral("paymentSummary"));
    column->addWidget(summary);

    auto *field =
        new FormField(QStringLiteral("مبلغ این پرداخت (تومان)"), QStringLiteral("payments"), 1, content);
    field->setObjectName(QStringLiteral("amountField"));
    field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    attachAmountFormatter(field->lineEdit());
    // Judged on submit; once its message shows it follows the amount (a quick amount
    // clears it at once).
    field->setCheck([figures](const QString &text) { return figures.amountError(text); });
    column->addWidget(field);

    auto *chips = new QWidget(content);
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    // Each chip writes its amount through formatAmount, the form that parseAmount reads back on
    // submit. The amount is captured by value because the loop variable is gone when the chip is
    // clicked.
    for (const qint64 amount : figures.quickAmounts()) {
        auto *chip = new QPushButton(figures.quickAmountLabel(amount), chips);
        chip->setObjectName(QStringLiteral("quickAmount"));
        setButtonVariant(chip, ButtonVariant::tonal);
        // A choice: Space or a click puts the amount in, Enter submits the dialog.
        markChoiceButton(chip);
        QObject::connect(chip, &QPushButton::clicked, field,
                         [field, amount] { field->setText(formatAmount(amount)); });
        chipRow->addWidget(chip);
    }
    // Takes up the spare width, so the chips keep their own size at the row's start.
    chipRow->addStretch(1);
    column->addWidget(chips);

    const QStringList history = figures.historyLines();
    // The caption is added only along with at least one line, so a first installment shows no
    // empty history heading.
    if (!history.isEmpty()) {
        auto *caption = new TextLabel(QStringLiteral("تاریخچه پرداخت"), kHistorySize, 700, content);
        caption->setTone(TextTone::muted);
        column->addWidget(caption);
        for (const QString &line : history) {
            auto *row = new TextLabel(line, kHistorySize, 400, content);
            row->setObjectName(QStringLiteral("historyLine"));
            column->addWidget(row);
        }
    }

    auto *actions = new ActionRow(content);
    auto *cancel = new QPushButton(texts::kCancel, actions);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    setButtonVariant(cancel, ButtonVariant::text);
    auto *submit = new QPushButton(QStringLiteral("ثبت پرداخت"), actions);
    submit->setObjectName(QStringLiteral("submitButton"));
    setButtonVariant(submit, ButtonVariant::filled);
    actions->addButton(cancel);
    actions->addButton(submit);
    column->addWidget(actions);

    OverlayOptions options;
    options.maxWidth = 420;
    Overlay *overlay = Overlay::open(content, context, {}, options);
    // The handlers below can run after the overlay or the calling page has been destroyed. A
    // QPointer turns null then, where a plain pointer would dangle.
    QPointer<Overlay> open(overlay);
    QPointer<QWidget> caller(context);
    QObject::connect(cancel, &QPushButton::clicked, content, [open] {
        if (open)
            open->finish();
    });
    // Enter (from the field or a quick amount) and Ctrl+Enter press "ثبت پرداخت", the
    // dialog's filled button.
    auto doSubmit = [open, caller, field, figures, &store, invoiceId = invoice.id, unitId = unit.id] {
        // A failed check leaves the dialog open with nothing written. It measures the amount
        // against the figures captured at opening, not against the store's present state.
        if (!field->check())
            return;
        // Read before finish(), since the field belongs to the content being closed.
        const qint64 amount = parseAmount(field->text());
        if (open)
            open->finish();
        // Works from copied ids, as the invoice and unit references given to the function may have
        // ended by now. The store is captured by reference and must outlive the dialog. The
        // payment is written even when the calling page is gone; only the message depends on it.
        addPartialPayment(store, invoiceId, unitId, amount);
        if (caller)
            showSnack(figures.successMessage(amount), kSuccessColor);
    };
    QObject::connect(submit, &QPushButton::clicked, content, doSubmit);
    field->lineEdit()->setFocus();
    return overlay;
}

} // namespace ravelto::ui
