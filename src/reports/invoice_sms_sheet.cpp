/*
 * Builds a scrolling list of message rows for one invoice and keeps its marks in step with what
 * has been sent. The constructor lays out the fixed parts once, then rebuild fills the row area
 * from the store and the set of sent keys. A press on a row's button goes to the message sender,
 * whose completion calls markSent, which records the key and rebuilds all the rows. The sent keys
 * live only in the widget, so a newly opened sheet starts with none marked.
 */
#include "reports/invoice_sms_sheet.h"

#include "kit/clear_layout.h"
#include "kit/components.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/overlay.h"
#include "kit/theme.h"
#include "reports/message_senders.h"
#include "reports/sheet_rows.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
const QString kSheetTitle = QStringLiteral("ارسال پیامک سهم واحدها");
const QString kSheetHint = QStringLiteral(
    "برای هر واحد، اپ پیامک با متن آماده باز می‌شود؛ کافیست دکمه ارسال را بزنید. واحد مدیر و واحدهایی که "
    "پرداخت کرده‌اند در لیست نیستند.");
const QString kNothingLeft = QStringLiteral(
    "واحدی برای ارسال پیامک باقی نمانده؛ همه واحدها پرداخت کرده‌اند.");
// Shares of the window's height: the sheet opens at the first and drags between the others.
constexpr double kSheetOpenHeight = 0.7;
// In a window 800 pixels tall the sheet opens at 560 pixels and can be dragged between 200 and
// 736.
constexpr double kSheetMinHeight = 0.25;
constexpr double kSheetMaxHeight = 0.92;
} // namespace

// The invoice is copied, but the store is held by reference and must outlive the sheet.
InvoiceSmsSheet::InvoiceSmsSheet(const AppStore &store, const Invoice &invoice, QWidget *parent)
    : QWidget(parent), m_store(store), m_invoice(invoice)
{
    setObjectName(QStringLiteral("invoiceSmsSheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(besideScrollBar(QMargins(20, 4, 20, 32), scroll));
    column->setSpacing(8);
    column->addWidget(new TextLabel(kSheetTitle, TextRole::dialogTitle));
    auto *hint = new TextLabel(kSheetHint, TextRole::caption);
    hint->setTone(TextTone::muted);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(4);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Has to come after m_rows is created, because rebuild clears and fills that layout.
    rebuild();
}

// Repeating a key leaves the set unchanged, so sending again is harmless; the rows are still
// rebuilt.
void InvoiceSmsSheet::markSent(const QString &key)
{
    m_sent.insert(key);
    rebuild();
}

void InvoiceSmsSheet::rebuild()
{
    clearLayout(m_rows);
    // These pointers belong to the rows just cleared, so both go together; callers of sendButtons
    // must fetch the list again after a rebuild.
    m_buttons.clear();
    const QList<InvoiceSmsRow> rows = invoiceSmsRows(m_store, m_invoice);
    if (rows.isEmpty()) {
        auto *done = new QWidget;
        auto *column = new QVBoxLayout(done);
        column->setContentsMargins(0, 24, 0, 24);
        column->setSpacing(10);
        column->addWidget(new IconLabel(QStringLiteral("check_circle_rounded"), 48, status::kSettled), 0,
                          Qt::AlignHCenter);
        auto *text = new TextLabel(kNothingLeft, TextRole::body);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        m_rows->addWidget(done);
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const InvoiceSmsRow &row = rows[i];
        // The mark changes only the icon and the button's label; a sent row can still be sent
        // again. Keys must stay the same between rebuilds for the mark to find its row.
        const bool sent = m_sent.contains(row.key);
        if (i > 0)
            m_rows->addWidget(makeDivider());
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 10, 0, 10);
        h->setSpacing(12);
        if (sent)
            h->addWidget(new IconLabel(QStringLiteral("mark_email_read"), 24, status::kSettled));
        else
            h->addWidget(new IconLabel(QStringLiteral("mail"), 24, TextTone::primary));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new TextLabel(row.title, TextRole::bodyStrong);
        title->setWordWrap(true);
        texts->addWidget(title);
        auto *subtitle = new TextLabel(row.subtitle, TextRole::caption);
        subtitle->setTone(TextTone::muted);
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
        // The stretch gives the texts the width left by the icon and button, so long titles wrap.
        h->addLayout(texts, 1);
        auto *send = new QPushButton(sent ? QStringLiteral("ارسال مجدد") : QStringLiteral("ارسال"));
        send->setObjectName(QStringLiteral("send:") + row.key);
        setButtonVariant(send, ButtonVariant::tonal);
        send->setCursor(Qt::PointingHandCursor);
        // Unit, party and key are captured by value because row refers to a list that ends with
        // this call, while the click comes later.
        connect(send, &QPushButton::clicked, this,
                [this, unit = row.unit, party = row.party, key = row.key, line] {
                    // The sender reports its own failures; the row counts as sent once the
                    // message reached an application or the manager copied its text.
                    QPointer<InvoiceSmsSheet> self(this);
                    // The completion holds a guarded pointer, so one that arrives after the sheet
                    // is destroyed does nothing.
                    sendInvoiceShareSms(line, m_store, m_invoice, unit, party, [self, key] {
                        if (self)
                            self->markSent(key);
                    });
                });
        h->addWidget(send, 0, Qt::AlignVCenter);
        m_buttons.append(send);
        m_rows->addWidget(line);
    }
}

Overlay *showInvoiceSmsSheet(QWidget *context, const AppStore &store, const Invoice &invoice)
{
    auto *sheet = new InvoiceSmsSheet(store, invoice);
    return Overlay::open(sheet, context, {},
                         OverlayOptions::draggableSheet(kSheetOpenHeight, kSheetMinHeight, kSheetMaxHeight));
}

} // namespace ravelto::ui
