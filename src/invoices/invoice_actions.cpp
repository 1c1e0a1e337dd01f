/*
 * Offers the actions for one invoice in a bottom sheet and carries out the copy, the template and
 * the delete with undo. An entry closes its sheet, then runs the closure it was given. Closures
 * outlive the function that made them, so they hold the invoice or its id by value, and the
 * calling widget, where they need one, through a pointer that turns null when it is destroyed.
 * Dialogs answer through a callback; what the user enters is kept in shared state that the fields
 * write and the callback reads. The store is captured by reference and must outlive the open
 * sheets and dialogs.
 */
#include "invoices/invoice_actions.h"

#include "core/accounting.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/jalali.h"
#include "core/store.h"
#include "invoices/invoice_copy.h"
#include "invoices/invoice_links.h"
#include "invoices/invoice_paint.h"
#include "kit/components.h"
#include "kit/date_picker.h"
#include "kit/dialog_builder.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_keys.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/overlay.h"
#include "kit/painters.h"
#include "kit/theme.h"
#include "reports/export_pages.h"
#include "reports/invoice_sms_sheet.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace ravelto::ui {

namespace {
constexpr double kEntryTitleSize = 14;
constexpr double kEntrySubtitleSize = 11.5;
constexpr double kEntryIconSize = 22;
constexpr double kHeaderTitleSize = 15;
const QColor kCopyColor(0x8B, 0x5C, 0xF6);

// Does nothing when the widget is not inside an overlay.
void closeOverlayOf(QWidget *inside)
{
    if (Overlay *overlay = Overlay::of(inside))
        overlay->finish();
}
} // namespace

// ---- SheetEntry ----

SheetEntry::SheetEntry(const QString &icon, std::optional<QColor> color, const QString &title,
                       const QString &subtitle, bool danger, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_color(std::move(color)), m_title(title), m_subtitle(subtitle),
      m_danger(danger)
{
    // The title is drawn from m_title in paintEvent; setting it as the button's text as well gives
    // screen readers a name for the entry.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The subtitle wraps, so a narrower entry can need more height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {

// Where an entry's texts start, and their width: the same for its height and its paint.
double entryTextStart()
{
    const Theme &t = currentTheme();
    // Left padding, icon box and gap: 20 + 26 + 16 = 62 at scale 1. The padding and the icon box
    // are repeated in paintEvent and have to change together with this sum.
    return t.scaled(20) + t.scaled(kEntryIconSize + 4) + t.scaled(16);
}

double entryTextWidth(double width)
{
    // The last 20 is the padding at the far end: an entry 320 wide leaves 320 - 62 - 20 = 238 for
    // its texts. A very narrow entry gives a negative width.
    return width - entryTextStart() - currentTheme().scaled(20);
}

} // namespace

// Adds up what paintEvent draws, title line, gap and wrapped subtitle, with the same fonts and
// text width. A change to one side needs the same change on the other, or the subtitle is cut or
// leaves a hole.
int SheetEntry::heightForWidth(int width) const
{
    const Theme &t = currentTheme();
    double h = QFontMetricsF(t.font(kEntryTitleSize, 500)).height();
    if (!m_subtitle.isEmpty()) {
        // The lines the paint draws (at most three).
        const QFont font = t.font(kEntrySubtitleSize);
        // At least 1 is passed as the width, since entryTextWidth can fall below zero before the
        // entry has its real size.
        const qsizetype lines = wrapLines(m_subtitle, font, qMax(1.0, entryTextWidth(width)), 3).size();
        // The 2 is the gap between title and subtitle that paintEvent leaves as well.
        h += QFontMetricsF(font).height() * qMax<qsizetype>(1, lines) + 2;
    }
    // The 20 is 10 above and 10 below the texts. Short entries are raised to 52, so a title alone
    // still gives a row of comfortable height.
    return qCeil(qMax(t.scaled(52), h + t.scaled(20)));
}

QSize SheetEntry::sizeHint() const
{
    // The height depends on the width, so 320 stands in while the entry has none.
    return QSize(320, heightForWidth(width() > 0 ? width() : 320));
}

void SheetEntry::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.38);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF r = rect();
    // Hovered: a faint fill; focused from the keyboard: the kit's ring (a sheet opened
    // with the mouse gives its first entry the focus and shows nothing for it).
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.onSurface(), 0.05));
        p.drawRoundedRect(r.adjusted(4, 0, -4, 0), t.listRowRadius, t.listRowRadius);
    }
    if (showsFocusRing(this))
        paintFocusRing(p, r.adjusted(4, 0, -4, 0), t.listRowRadius);
    // The danger flag wins over a given colour, for the icon here and for the title below.
    const QColor iconColor = m_danger ? t.scheme.error : m_color.value_or(t.scheme.onSurfaceVariant);
    const double pad = t.scaled(20);
    drawIcon(p, fromStart(r, pad, t.scaled(kEntryIconSize + 4), rtl), m_icon, iconColor,
             t.scaled(kEntryIconSize));
    const QRectF texts = fromStart(r, entryTextStart(), entryTextWidth(r.width()), rtl);
    const QFont titleFont = t.font(kEntryTitleSize, 500);
    const QColor titleColor = m_danger ? t.scheme.error : t.onSurface();
    // Without a subtitle the title gets the full height of the entry; otherwise both are placed
    // from the top.
    if (m_subtitle.isEmpty()) {
        paintLine(p, texts, m_title, titleFont, titleColor, TextAlign::start, rtl);
        return;
    }
    const QFontMetricsF tf(titleFont);
    const QFont subFont = t.font(kEntrySubtitleSize);
    const double top = texts.top() + t.scaled(10);
    paintLine(p, QRectF(texts.left(), top, texts.width(), tf.height()), m_title, titleFont, titleColor,
              TextAlign::start, rtl);
    // The limit of 3 lines must equal the one in heightForWidth, which reserved the room for them.
    paintWrapped(p, QRectF(texts.left(), top + tf.height() + 2, texts.width(), texts.height()), m_subtitle,
                 subFont, t.textColor(TextTone::muted), 3, rtl);
}

// ---- the sheet ----

Overlay *showInvoiceActionsSheet(QWidget *context, AppStore &store, const Invoice &invoice)
{
    // Read once, so the sheet keeps offering the choice that was right when it opened.
    const bool settled = invoice.status == InvoiceStatus::settled;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("invoiceActionsSheet"));
    auto *column = new QVBoxLayout(content);
    const Theme &t = currentTheme();
    column->setContentsMargins(0, 0, 0, t.spaceInt(Space::m));
    column->setSpacing(0);

    auto *header = new QWidget(content);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(t.spaceInt(Space::x2l), t.spaceInt(Space::xs), t.spaceInt(Space::x2l),
                                  t.spaceInt(Space::l));
    auto *title = new TextLabel(invoice.title, kHeaderTitleSize, 700, header);
    title->setObjectName(QStringLiteral("sheetTitle"));
    // An ignored width hint keeps a long title from widening the sheet; the title takes what the
    // amount leaves over.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(title, 1);
    headerRow->addWidget(new MoneyText(invoiceTotal(store, invoice.id), 14, std::nullopt, 700, header));
    column->addWidget(header);
    column->addWidget(makeDivider(content));

    // The sheet closes before an action runs, and the caller may be gone by then, so actions that
    // open something over it check this pointer first.
    QPointer<QWidget> caller(context);
    const QString id = invoice.id;
    // Appends one entry, so the order of the calls is the order in the sheet. Capturing by
    // reference is enough here because the lambda is used just while this function runs; the click
    // handler inside it takes its own copies.
    auto add = [&](const char *name, const QString &icon, std::optional<QColor> color, const QString &label,
                   const QString &subtitle, std::function<void()> action, bool danger = false,
                   bool enabled = true) {
        auto *entry = new SheetEntry(icon, color, label, subtitle, danger, content);
        entry->setObjectName(QString::fromLatin1(name));
        entry->setEnabled(enabled);
        // Closing comes first, so that the page or dialog of the action does not open under a
        // sheet that is still in use. An exception from the action reaches the guarded wrapper,
        // after the sheet was told to close.
        QObject::connect(entry, &QAbstractButton::clicked, content, guarded([entry, action] {
                             closeOverlayOf(entry);
                             action();
                         }));
        column->addWidget(entry);
    };

    add("openEntry", QStringLiteral("open_in_new"), std::nullopt, QStringLiteral("باز کردن فاکتور"), {},
        [&store, id] { pushInvoiceDetailPage(store, id); });
    // Both branches use the object name "settleEntry", so a lookup by name finds the entry in
    // either state. Every status other than settled gets the second branch.
    if (settled)
        add("settleEntry", QStringLiteral("lock_open"), status::kPartial, QStringLiteral("بازکردن تسویه"), {},
            [&store, id] { store.setInvoiceStatus(id, InvoiceStatus::open); });
    else
        add("settleEntry", QStringLiteral("check_circle"), status::kSettled,
            QStringLiteral("علامت «تسویه‌شده»"),
            QStringLiteral(
                "همه واحدها پرداخت‌شده در نظر گرفته می‌شوند"),
            [&store, id] { store.setInvoiceStatus(id, InvoiceStatus::settled); });
    add("quickPayEntry", QStringLiteral("checklist"), status::kSettled, QStringLiteral("تیک سریع پرداخت"),
        QStringLiteral("لیست فشرده برای روز جمع‌آوری شارژ"),
        [&store, id] { pushQuickPaymentPage(store, id); });
    // The whole invoice is captured by value, because the parameter is a reference that may end
    // before the click. What the SMS sheet receives is the invoice as it was when this sheet
    // opened.
    add("smsEntry", QStringLiteral("chat"), status::kAllPaid, QStringLiteral("پیامک سهم واحدها"), {},
        [&store, invoice, caller] {
            if (caller)
                showInvoiceSmsSheet(caller, store, invoice);
        });
    // Opens the copy dialog, so nothing is created by the click itself.
    add("copyEntry", QStringLiteral("content_copy"), kCopyColor, QStringLiteral("کپی فاکتور (ماه بعد)"),
        QStringLiteral(
            "اقلام، واحدهای مشمول و روش تقسیم حفظ می‌شود؛ فقط تاریخ و مبلغ را عوض کنید"),
        [&store, invoice, caller] {
            if (caller)
                duplicateInvoiceToNextMonth(caller, store, invoice);
        });
    add("templateEntry", QStringLiteral("bookmark_add"), std::nullopt,
        QStringLiteral("ذخیره به‌عنوان قالب"), {}, [&store, invoice, caller] {
            if (caller)
                saveAsTemplateAsked(caller, store, invoice);
        });
    // The id is enough here: this action opens no dialog over the caller and needs no check of it.
    add("imageEntry", QStringLiteral("image"), std::nullopt, QStringLiteral("خروجی عکس فاکتور"), {},
        [&store, id] { openInvoiceImageExport(store, id); });
    // As with the settled state, one object name serves both forms, and the closure sets a fixed
    // value instead of flipping the current one, so running it twice has the same result.
    if (invoice.active)
        add("activeEntry", QStringLiteral("pause_circle"), status::kPartial, QStringLiteral("غیرفعال کردن"),
            {}, [&store, id] { store.setInvoiceActive(id, false); });
    else
        add("activeEntry", QStringLiteral("play_circle"), status::kSettled, QStringLiteral("فعال کردن"), {},
            [&store, id] { store.setInvoiceActive(id, true); });
    // No colour is given; the final true is the danger flag, which paints icon and title in the
    // error colour. There is no question first, as the delete can be undone.
    add(
        "deleteEntry", QStringLiteral("delete_outline"), std::nullopt, QStringLiteral("حذف فاکتور"), {},
        [&store, invoice] { deleteInvoiceWithUndo(store, invoice); }, true);

    OverlayOptions options;
    options.kind = OverlayKind::sheet;
    return Overlay::open(content, context, {}, options);
}

// ---- delete with undo ----

void deleteInvoiceWithUndo(AppStore &store, const Invoice &invoice)
{
    // The title goes into the message now, while the delete is handed over as a closure to run
    // later; it therefore copies the id and does not keep the invoice reference.
    deleteWithUndo(store, invoice.id,
                   QStringLiteral("فاکتور «") + invoice.title + QStringLiteral("» حذف شد."),
                   [&store, id = invoice.id] { store.deleteInvoice(id); });
}

// ---- copy to the next month ----

Overlay *duplicateInvoiceToNextMonth(QWidget *context, AppStore &store, const Invoice &invoice)
{
    // The answers of the copy dialog. The title field, the date picker and the final callback
    // share one instance, which lives until the last of them is gone.
    struct CopyState {
        // Milliseconds since the epoch, the unit the date picker's result is converted to.
        qint64 date = 0;
        QString title;
    };
    auto state = std::make_shared<CopyState>();
    state->date = nextMonthDate(invoice.date, nowMillis());
    // Built from the date just computed, so the date has to be set first. A date picked later
    // leaves the title as it stands.
    state->title = nextMonthTitle(invoice.title, state->date);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *field = new FormField(QStringLiteral("عنوان فاکتور جدید"), QStringLiteral("receipt_long"), 1, body);
    field->setObjectName(QStringLiteral("copyTitleField"));
    field->setText(state->title);
    // The state already holds the initial title, so an untouched field still gives the right one.
    QObject::connect(field->lineEdit(), &QLineEdit::textChanged, body,
                     [state](const QString &text) { state->title = text; });
    column->addWidget(field);
    auto *dateButton = new QPushButton(formatJalaliLong(state->date), body);
    dateButton->setObjectName(QStringLiteral("copyDateButton"));
    // The date it shows is the copy's: a change asks before Escape drops it.
    markValueButton(dateButton);
    setButtonVariant(dateButton, ButtonVariant::outlined);
    setThemedIcon(dateButton, QStringLiteral("calendar_month"), TextTone::primary, 18);
    // The picker can answer after the dialog has closed. The shared state is still there then, but
    // the button may not be.
    QPointer<QPushButton> dateGuard(dateButton);
    QObject::connect(dateButton, &QPushButton::clicked, body, guarded([state, dateGuard] {
                         pickJalaliDate(QDateTime::fromMSecsSinceEpoch(state->date),
                                        [state, dateGuard](std::optional<QDateTime> picked) {
                                            // Leaving the picker without a choice keeps the date
                                            // and the button's text.
                                            if (!picked)
                                                return;
                                            // The state is set first, since the button's text is
                                            // formatted from it.
                                            state->date = picked->toMSecsSinceEpoch();
                                            if (dateGuard)
                                                dateGuard->setText(formatJalaliLong(state->date));
                                        });
                     }));
    column->addWidget(dateButton);

    QPointer<QWidget> caller(context);
    return DialogBuilder()
        .objectName(QStringLiteral("copyInvoiceDialog"))
        .title(QStringLiteral("کپی فاکتور"))
        .body(body)
        .cancelButton()
        .confirmButton(QStringLiteral("ایجاد کپی"), std::nullopt, QStringLiteral("content_copy"))
        .preferredWidth(380)
        .ask(context, [&store, state, caller, sourceId = invoice.id](bool yes) {
            // Nothing is created without the caller, even after a yes.
            if (!yes || !caller)
                return;
            // Covers creating the copy and opening its page, and turns a failure of either into a
            // red message. If the page fails to open, the copy exists all the same.
            try {
                const Invoice copy = copyInvoiceToDate(store, sourceId, state->date, state->title);
                showSnack(QStringLiteral("کپی فاکتور ساخته شد؛ مبالغ را بازبینی کنید."), kSuccessColor);
                pushInvoiceDetailPage(store, copy.id);
            } catch (const std::exception &e) {
                showSnack(texts::kErrorPrefix + errorText(e), kDangerColor);
            }
        });
}

// ---- save as template ----

Overlay *askTemplateName(QWidget *context, const QString &initial,
                         std::function<void(std::optional<QString>)> onName)
{
    // Seeded with the suggestion, so saving without typing returns it. The answer is read from
    // here and not from the field, which may no longer exist when the callback runs.
    auto text = std::make_shared<QString>(initial);
    auto *field = new QLineEdit(initial);
    field->setObjectName(QStringLiteral("templateNameField"));
    QObject::connect(field, &QLineEdit::textChanged, field, [text](const QString &t) { *text = t; });
    // Enter in the field presses "ذخیره", the dialog's filled button.
    Overlay *overlay = DialogBuilder()
                           .objectName(QStringLiteral("templateNameDialog"))
                           .title(QStringLiteral("نام قالب"))
                           .body(field)
                           .cancelButton()
                           .confirmButton(texts::kSave)
                           .ask(context, [text, onName = std::move(onName)](bool yes) {
                               // None means cancelled, while an emptied field that was saved
                               // arrives as an empty string; the caller can tell them apart and
                               // has to handle both.
                               onName(yes ? std::optional<QString>(*text) : std::nullopt);
                           });
    // Done after ask, when the field is part of the dialog. With the suggestion selected, the
    // first key typed replaces it.
    field->setFocus();
    field->selectAll();
    return overlay;
}

void saveAsTemplateAsked(QWidget *context, AppStore &store, const Invoice &invoice)
{
    QPointer<QWidget> caller(context);
    askTemplateName(context, invoice.title, [&store, caller, id = invoice.id](std::optional<QString> name) {
        // Cancelling and a name of nothing but spaces end the same way: no template and no
        // message.
        if (!name || name->trimmed().isEmpty())
            return;
        // Saving needs just the store and the copied id, so it happens even if the caller is gone;
        // the message alone depends on the caller.
        store.saveInvoiceAsTemplate(id, name->trimmed());
        if (caller)
            showSnack(QStringLiteral("قالب «") + *name + QStringLiteral("» ذخیره شد."), kSuccessColor);
    });
}

} // namespace ravelto::ui
