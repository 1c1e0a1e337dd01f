/*
 * Shows a searchable list of trades contacts and edits one contact at a time in a sheet. Typing
 * passes the text to the model, which queries the store again; the page then shows either the list
 * or the empty state, depending on the row count. The call and SMS icons are painted, not widgets,
 * so the delegate also supplies rectangles that the page registers as row buttons. Activating a
 * row, the floating button or the New shortcut opens the editor. The editor writes to the store
 * and never touches the list itself.
 */
#include "buildings/service_contacts.h"

#include "core/card_contact_forms.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/store.h"
#include "core/texts.h"
#include "kit/chip_flow.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/floating_button.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/input_formatters.h"
#include "kit/layout.h"
#include "kit/overlay.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"
#include "reports/message_links.h"
#include "reports/message_senders.h"

#include <QAction>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace ravelto::ui {
namespace {

const QColor kTrade(0xF9, 0x73, 0x16);
constexpr double kRowHeight = 76;
constexpr double kGap = 10;
constexpr double kButton = 40;
constexpr int kJobChipGap = 6; // between suggestions, along a line and between lines

} // namespace

QUrl contactCallLink(const QString &phone)
{
    return QUrl(QStringLiteral("tel:") + linkPhone(phone));
}

QUrl contactSmsLink(const QString &phone)
{
    return QUrl(QStringLiteral("sms:") + linkPhone(phone));
}

// ---- model and delegate ----

ContactListModel::ContactListModel(const AppStore &store, QObject *parent)
    : RecordListModel(
          store, [](const AppStore &s) { return s.serviceContacts(); }, parent)
{
}

void ContactListModel::setFilter(const QString &text)
{
    // The text is captured by value because the query outlives this call and runs again on the
    // store it is handed.
    setQuery([text](const AppStore &s) { return filterContacts(s.serviceContacts(), text); });
}

// Only the name is offered as display data. Job, phone and note reach the screen through the
// delegate, which reads the whole record.
QVariant ContactListModel::recordData(const ServiceContact &contact, int role) const
{
    return role == Qt::DisplayRole ? QVariant(contact.name) : QVariant();
}

// The click area of a painted icon. paintContent repeats this arithmetic on the card rectangle, so
// an inset, size or order changed in one place must change in the other, or clicks land beside the
// icon.
QRect ContactDelegate::buttonRect(const QRect &row, Part part, bool rtl)
{
    // The row rectangle includes the gap below the card, which is taken off before centring. With
    // a scaled gap of 10, a row 86 high has a card of 76, its centre at 38 and the button from 18
    // to 58.
    const double card = row.height() - currentTheme().scaled(kGap);
    const double cy = row.top() + card / 2;
    // The end side holds the call button, then the SMS button at the very end.
    const double smsX = rtl ? row.left() + 8 : row.right() - 8 - kButton;
    // For a row from x = 0 that is 400 wide, right() is 399: left to right, SMS starts at 351 and
    // call at 311; right to left, SMS starts at 8 and call at 48.
    const double callX = rtl ? smsX + kButton : smsX - kButton;
    const double x = part == Part::sms ? smsX : callX;
    // Rounds outwards: a centre on a half pixel makes the rectangle one pixel taller instead of
    // cutting into the icon.
    return QRectF(x, cy - kButton / 2, kButton, kButton).toAlignedRect();
}

double ContactDelegate::rowHeight() const
{
    return kRowHeight;
}

// The same constant that buttonRect takes off the row after scaling; a different value here would
// shift the click areas away from the card's middle.
double ContactDelegate::rowGap() const
{
    return kGap;
}

double ContactDelegate::contentInset() const
{
    return 0; // the row lays out its own insets, the buttons close to the card's edge
}

// Paints the trade icon at the start side, the two buttons at the end side and two or three text
// lines between them. Mirroring is done by hand from the row's direction, so each x position has a
// right-to-left twin.
void ContactDelegate::paintContent(QPainter &p, const QRectF &card, const QModelIndex &index,
                                   const RowState &state) const
{
    // The full record is read from the model itself, not through roles. With another model in
    // between, such as a proxy, the cast fails and the row's content stays unpainted.
    const auto *model = qobject_cast<const ContactListModel *>(index.model());
    if (!model)
        return;
    const ServiceContact &c = model->at(index.row());
    const Theme &t = currentTheme();
    const bool rtl = state.rtl;
    p.setRenderHint(QPainter::Antialiasing);
    const double square = 46;
    const QRectF icon(rtl ? card.right() - 14 - square : card.left() + 14, card.center().y() - square / 2,
                      square, square);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(kTrade, 0.13));
    p.drawRoundedRect(icon, 14, 14);
    drawIcon(p, icon, QStringLiteral("engineering"), kTrade, 24);

    // The call and SMS buttons at the end side.
    const double smsX = rtl ? card.left() + 8 : card.right() - 8 - kButton;
    const double callX = rtl ? smsX + kButton : smsX - kButton;
    drawIcon(p, QRectF(callX, card.center().y() - kButton / 2, kButton, kButton), QStringLiteral("call"),
             t.primary(), 21);
    drawIcon(p, QRectF(smsX, card.center().y() - kButton / 2, kButton, kButton), QStringLiteral("sms"),
             t.primary(), 21);

    // The start side takes 14 + 46 + 12 = 72 and the end side 8 + 80 + 8 = 96, so a card 400 wide
    // leaves 232 for the texts in either direction.
    const double textStart = 14 + square + 12;
    const double textEnd = 8 + 2 * kButton + 8;
    const QRectF texts =
        rtl ? QRectF(card.left() + textEnd, card.top(), card.width() - textStart - textEnd, card.height())
            : QRectF(card.left() + textStart, card.top(), card.width() - textStart - textEnd, card.height());
    struct Line {
        QString text;
        QFont font;
        QColor color;
    };
    QList<Line> lines;
    lines.append(
        {text_cache::elided(c.name, t.font(14.5, 700), texts.width()), t.font(14.5, 700), t.onSurface()});
    // The number is dialled: it stands whole, the job before it shortened.
    const QString phone = ltrIsolate(toPersianDigits(c.phone));
    const QFont jobFont = t.font(11.5);
    // Without a job the number stands alone, with no separator before it.
    lines.append({c.job.isEmpty() ? phone
                                  : text_cache::elidedBeforeLast({c.job, phone}, texts::kPartsSeparator,
                                                                 jobFont, texts.width()),
                  jobFont, withOpacity(t.onSurface(), 0.6)});
    if (!c.note.isEmpty())
        lines.append({text_cache::elided(c.note, t.font(11), texts.width()), t.font(11),
                      withOpacity(t.onSurface(), 0.45)});
    // The heights are summed before anything is drawn, so that two or three lines are centred
    // alike. Lines of 20 and 16 start 18 above the middle; a third line of 15 moves the start to
    // 25.5 above it.
    double total = 0;
    for (const Line &l : lines)
        total += QFontMetricsF(l.font).height();
    double y = card.center().y() - total / 2;
    for (const Line &l : lines) {
        const double h = QFontMetricsF(l.font).height();
        paintTextLine(p, QRectF(texts.left(), y, texts.width(), h), l.text, l.font, l.color, Qt::AlignLeading,
                      rtl);
        y += h;
    }
}

// ---- page ----

ServiceContactsPage::ServiceContactsPage(AppStore &store, QWidget *parent) : Page(store, parent)
{
    setObjectName(QStringLiteral("serviceContactsPage"));
    setTitle(QStringLiteral("شماره سرویس‌کارها"));

    m_content = new QWidget(this);
    auto *body = new QVBoxLayout(m_content);
    body->setSpacing(0);
    m_search = new QLineEdit(m_content);
    m_search->setObjectName(QStringLiteral("contactSearch"));
    m_search->setPlaceholderText(QStringLiteral("جستجو بر اساس نام، تخصص یا شماره…"));
    setThemedIcon(m_search->addAction(QIcon(), QLineEdit::LeadingPosition), m_search,
                  QStringLiteral("search"), [] { return withOpacity(currentTheme().onSurface(), 0.6); });
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    body->addWidget(m_search);
    body->addSpacing(14);
    m_model = new ContactListModel(store, this);
    m_list = new RecordListView(m_content);
    m_list->setObjectName(QStringLiteral("contactList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ContactDelegate(m_list));
    // The call and SMS buttons of each row: their tooltips, a click, or the keyboard.
    m_list->setRowButtons([this](const QModelIndex &, const QRect &row) -> QList<RowButton> {
        // Asked again at each call instead of captured, so that the click areas follow a change of
        // layout direction as the painted icons do.
        const bool rtl = isRightToLeft();
        return {{QStringLiteral("call"), ContactDelegate::buttonRect(row, ContactDelegate::Part::call, rtl),
                 QStringLiteral("تماس")},
                {QStringLiteral("sms"), ContactDelegate::buttonRect(row, ContactDelegate::Part::sms, rtl),
                 QStringLiteral("پیامک")}};
    });
    connect(m_list, &RecordListView::rowButtonPressed, this,
            guarded([this](const QString &id, const QString &button) {
                // The record is looked up at the moment of the press, and a press on one the model
                // no longer has does nothing. Any button id other than "call" opens an SMS, so a
                // third row button would need its own branch.
                if (const ServiceContact *contact = m_model->byId(id))
                    button == QStringLiteral("call") ? callNumber(this, contact->phone)
                                                     : openSmsTo(this, contact->phone);
            }));
    // A click or Enter on a row edits it.
    connect(m_list, &RecordListView::recordActivated, this, [this](const QString &id) {
        // The dereferenced contact is copied into the optional, so the open sheet does not depend
        // on the model keeping its record.
        if (const ServiceContact *contact = m_model->byId(id))
            showServiceContactEditor(this->store(), *contact);
    });
    body->addWidget(m_list, 1);
    m_empty = new EmptyState(
        QStringLiteral("engineering"), QStringLiteral("هنوز سرویس‌کاری ثبت نشده"),
        QStringLiteral(
            "شماره لوله‌کش، برق‌کار، سرویس‌کار آسانسور و…\nرا ذخیره کنید تا همیشه در "
            "دسترس باشد."),
        {}, {}, {}, m_content);
    // The list and the empty state both stretch over the free height; applyFilter keeps exactly
    // one of them visible.
    body->addWidget(m_empty, 1);
    setBody(m_content);

    m_new = new FloatingButton(QStringLiteral("person_add_alt_1"),
                               QStringLiteral("سرویس‌کار جدید"), this);
    m_new->setObjectName(QStringLiteral("newContactButton"));
    connect(m_new, &QAbstractButton::clicked, this,
            guarded([this] { showServiceContactEditor(this->store()); }));
    addShortcut(QKeySequence::New, [this] { showServiceContactEditor(this->store()); });
    // Comes last because refresh uses the search field, the model, the list and the empty state,
    // which must all exist by then.
    refreshNow();
}

void ServiceContactsPage::applyFilter()
{
    // setFilter refreshes the model at once, so the row count read next already belongs to the new
    // text.
    m_model->setFilter(m_search->text());
    const bool none = m_model->rowCount() == 0;
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    if (none) {
        // Trimmed, so that a field holding only blanks gets the wording for an empty list and not
        // the one for a failed search.
        const bool searching = !m_search->text().trimmed().isEmpty();
        m_empty->titleLabel()->setPlainText(
            searching ? QStringLiteral("نتیجه‌ای پیدا نشد")
                      : QStringLiteral("هنوز سرویس‌کاری ثبت نشده"));
        // The advice to save numbers would mislead while contacts exist and merely do not match,
        // so a search hides it.
        if (m_empty->messageLabel())
            m_empty->messageLabel()->setVisible(!searching);
    }
}

void ServiceContactsPage::refresh()
{
    placeBody();
    // The field's text filters even while the field is hidden.
    m_search->setVisible(store().serviceContacts().size() >= kContactSearchFrom);
    // Needed even when the text is unchanged: a saved or deleted contact can change the number of
    // matches, and with it whether the list or the empty state shows.
    applyFilter();
}

void ServiceContactsPage::placeBody()
{
    const QMargins pad = padding(14, 0);
    // No bottom margin, so that the list runs down to the page's edge; the free room below the
    // last row is padding inside the list.
    m_content->layout()->setContentsMargins(pad.left(), pad.top(), pad.right(), 0);
    // The last row scrolls up above the floating button.
    m_list->setContentPadding(QMargins(0, 0, 0, 100));
}

void ServiceContactsPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    placeBody();
}

// ---- editor ----

Overlay *showServiceContactEditor(AppStore &store, const std::optional<ServiceContact> &contact)
{
    // A missing contact means a new record: it sets the title and the button text, puts the focus
    // on the name and leaves the sheet without a delete action.
    const bool isNew = !contact.has_value();
    auto *sheet = new FormSheet(isNew ? QStringLiteral("سرویس‌کار جدید")
                                      : QStringLiteral("ویرایش سرویس‌کار"));
    sheet->setObjectName(QStringLiteral("contactEditor"));
    FormField *name = sheet->addField(QStringLiteral("نام *"), QStringLiteral("person"));
    FormField *job = sheet->addField(QStringLiteral("تخصص"), QStringLiteral("handyman"));
    name->setObjectName(QStringLiteral("nameField"));
    job->setObjectName(QStringLiteral("jobField"));
    job->setHint(QStringLiteral("مثلاً: لوله‌کش"));
    auto *chipsBox = new QWidget;
    chipsBox->setObjectName(QStringLiteral("jobChips"));
    auto *chips = new ChipFlow(chipsBox, kJobChipGap, kJobChipGap);
    const QStringList &jobs = serviceJobSuggestions();
    for (int i = 0; i < jobs.size(); ++i) {
        auto *chip = new ChoiceChip(jobs[i], chipsBox);
        chip->setObjectName(QStringLiteral("job%1").arg(i));
        // The chip is also the context object, so the connection ends with it. A click replaces
        // whatever was typed as the job.
        QObject::connect(chip, &ChoiceChip::clicked, chip, [job, text = jobs[i]] { job->setText(text); });
        chips->addWidget(chip);
    }
    sheet->addRow(chipsBox);
    FormField *phone = sheet->addField(QStringLiteral("شماره تماس *"), QStringLiteral("phone"));
    phone->setObjectName(QStringLiteral("phoneField"));
    phone->setLeftToRight();
    // Only a hint to on-screen keyboards; it does not restrict what can be entered, so the number
    // is still validated on saving.
    phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    attachPersianDigitsFormatter(phone->lineEdit());
    FormField *note =
        sheet->addField(QStringLiteral("یادداشت (مثلاً: کارش تمیزه، قیمت مناسب)"), QStringLiteral("notes"), 3);
    note->setObjectName(QStringLiteral("noteField"));
    sheet->chainFocus({name, job, phone, note});
    if (contact) {
        name->setText(contact->name);
        job->setText(contact->job);
        phone->setText(toPersianDigits(contact->phone));
        note->setText(contact->note);
    }
    // The sheet may already be gone when a callback asks to close it, for example after a late
    // answer to the delete question; the guarded pointer then makes closing do nothing.
    QPointer<FormSheet> guard(sheet);
    auto close = [guard] {
        if (guard)
            if (Overlay *o = Overlay::of(guard))
                o->finish();
    };
    auto save = [&store, contact, isNew, name, job, phone, note, close] {
        // Both fields are checked before returning, so that both errors show together, and an
        // empty result clears the error of an earlier attempt.
        const QString nameError = validateContactName(name->text());
        const QString phoneError = validateContactPhone(phone->text());
        name->setError(nameError);
        phone->setError(phoneError);
        if (!nameError.isEmpty() || !phoneError.isEmpty())
            return;
        store.saveServiceContact(
            serviceContactFromFields({name->text(), job->text(), phone->text(), note->text()},
                                     contact ? &*contact : nullptr, nowMillis()),
            isNew);
        // Reached only after the store call has returned; if that call throws, the sheet is not
        // closed here and the typed text is kept.
        close();
    };
    std::function<void()> remove;
    // For a new contact the function stays empty, so the sheet is given no delete action to run.
    if (contact) {
        remove = [&store, contact, close] {
            // The answer may come after this function has returned, so the id is copied into the
            // callback. A refusal leaves both the record and the editor as they are.
            confirmDialog(QStringLiteral("«") + contact->name + QStringLiteral("» حذف شود؟"),
                          QStringLiteral("حذف سرویس‌کار"),
                          [&store, id = contact->id, close](bool yes) {
                              if (!yes)
                                  return;
                              store.deleteServiceContact(id);
                              close();
                          });
        };
    }
    sheet->setButtons(isNew ? QStringLiteral("ثبت") : QStringLiteral("ذخیره"), save, remove);
    Overlay *overlay = Overlay::open(sheet, {}, sheet->overlayOptions());
    if (isNew)
        name->lineEdit()->setFocus();
    return overlay;
}

} // namespace ravelto::ui
