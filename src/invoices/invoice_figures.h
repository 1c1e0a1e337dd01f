#pragma once

// The figures of one invoice as its detail page, the quick payment page and the
// partial-payment dialog show them, all read afresh from the store.

#include "core/records.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// One unit's row under "سهم واحدها".
struct UnitShareFigures {
    Unit unit;
    QString label;         // unitLabelForInvoice
    qint64 share = 0;      // unitShare
    qint64 paidAmount = 0; // unitPaidAmount (installments count)
    bool paid = false;
    bool partial = false;
    std::optional<qint64> paidAt;
};

struct CreditorFigures {
    Unit unit;
    qint64 credit = 0;
};

struct InvoiceDetailFigures {
    enum class BottomAction {
        reopen,  // settled: "بازگشایی فاکتور"
        settle,  // every unit paid: "تسویه نهایی فاکتور"
        waiting, // "در انتظار پرداخت همه واحدها": says why it cannot settle
    };

    Invoice invoice;
    std::optional<Building> building;
    QList<InvoiceItem> items;
    qint64 total = 0;
    double ratio = 1.0; // counts installments
    bool settled = false;
    QList<UnitShareFigures> units; // units with a share, in unit order
    bool allPaid = true;
    int paidCount = 0;
    qint64 paidSum = 0; // whole shares of units marked paid
    qint64 openSum = 0; // whole shares of the others (installments not deducted)
    QList<CreditorFigures> creditors;
    QList<Attachment> attachments;

    QColor statusColor;
    QString statusLabel;
    BottomAction bottom = BottomAction::waiting;

    // "پرداخت <n> از <m> واحد"
    QString paidLine() const;
};

// The invoice with that id, or none when it is missing or pending deletion.
std::optional<Invoice> shownInvoice(const AppStore &store, const QString &invoiceId);

std::optional<InvoiceDetailFigures> invoiceDetailFigures(const AppStore &store, const QString &invoiceId);

// The colour of the quick payment page: settled, then by the collection ratio.
QColor quickPaymentColor(const Invoice &invoice, double ratio);

// ---- the partial-payment dialog ----

namespace payment_texts {
inline const QString kFullyPaid = QStringLiteral("این واحد پرداخت کامل کرده است.");
inline const QString kAmountMissing = QStringLiteral("مبلغ الزامی است");
inline const QString kAboveRemaining = QStringLiteral("بیشتر از مانده است");
inline const QString kSettleBlocked = QStringLiteral("برای تسویه، همه واحدها باید پرداخت کرده باشند.");
} // namespace payment_texts

// What the dialog shows, fixed when it opens.
struct PartialPaymentFigures {
    qint64 share = 0;
    qint64 paid = 0;
    qint64 remaining = 0;
    QList<PaymentInstallment> history; // oldest first

    // The quick amounts: remaining ÷ 2 and remaining, those above 0.
    QList<qint64> quickAmounts() const;
    // "کل مانده" for the remaining amount, else the amount grouped in Persian digits.
    QString quickAmountLabel(qint64 amount) const;
    // The five most recent installments, newest first, as "<date>  —  <amount> تومان".
    QStringList historyLines() const;
    // The check of a typed amount, or none when it can be recorded.
    std::optional<QString> amountError(const QString &typed) const;
    // The success message after `amount` was recorded.
    QString successMessage(qint64 amount) const;
};
PartialPaymentFigures partialPaymentFigures(const AppStore &store, const QString &invoiceId,
                                            const QString &unitId);

} // namespace ravelto::ui
