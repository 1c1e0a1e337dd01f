/*
 * Lists the account's support tickets and offers a sheet for writing a new one. reloadTicketList
 * stores its result in m_tickets and m_error, and showState alone decides from these two what is
 * visible: skeleton, list, empty view or a notice above the list. Opening the page, the refresh
 * actions, a return to the application, a closed ticket and a created ticket all lead through that
 * same reload. A ticket sent from the sheet goes back to the page through showNewTicketSheet,
 * which waits for the overlay to close before it reports.
 */
#include "sync/support_tickets_page.h"

#include "core/clock.h"
#include "core/store.h"
#include "exchange/cloud_service.h"
#include "exchange/support_tickets.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_keys.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/painters.h"
#include "kit/record_list_model.h"
#include "kit/record_list_view.h"
#include "kit/resume_tracker.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "sync/cloud_page_kit.h"
#include "sync/ticket_detail_page.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr double kRowHeight = 96;
constexpr double kStripeWidth = 4;
constexpr double kIconBox = 42;
constexpr double kIconBoxRadius = 13;
constexpr double kSubjectSize = 14;
constexpr double kDetailsSize = 11.5;
constexpr double kUnreadDot = 9;
// The subject limit is set on the line edit, the message limit is enforced by a textChanged
// handler, and the minimum is checked on sending, after trimming.
constexpr int kSubjectMax = 150;
constexpr int kMessageMax = 5000;
constexpr int kMinMessage = 5;
const QColor kUnreadRed(0xEF, 0x44, 0x44);

// Paints one ticket as a card: status stripe, category icon, subject with an unread dot, and a
// details line with the status badge. Everything except the stripe changes sides with state.rtl.
class TicketRowDelegate : public CardRowDelegate {
public:
    using CardRowDelegate::CardRowDelegate;

protected:
    double rowHeight() const override { return kRowHeight; }
    double rowGap() const override { return 10; }

    void paintContent(QPainter &p, const QRectF &r, const QModelIndex &index,
                      const RowState &state) const override
    {
        // The cast is unchecked, so this delegate may only be used on a view whose model is a
        // TicketListModel itself; a proxy model in between would break it.
        const auto *model = static_cast<const TicketListModel *>(index.model());
        const QJsonObject &t = model->at(index.row());
        const Theme &theme = currentTheme();
        const QColor status =
            QColor::fromRgba(exchange::ticketStatusColor(t.value(QStringLiteral("status")).toString()));
        const double inset = contentInset();
        // The stripe along the card's right edge.
        const QRectF stripe(r.right() + inset - theme.scaled(kStripeWidth), r.top() - inset + 6,
                            theme.scaled(kStripeWidth), r.height() + 2 * inset - 12);
        p.setPen(Qt::NoPen);
        p.setBrush(status);
        p.drawRoundedRect(stripe, 2, 2);

        const double box = theme.scaled(kIconBox);
        const bool rtl = state.rtl;
        // In right to left the icon box moves 4 px inwards, because it then lies on the side of
        // the stripe.
        const QRectF iconBox(rtl ? r.right() - box - 4 : r.left(), r.top() + (r.height() - box) / 2, box,
                             box);
        p.setBrush(withOpacity(status, 0.12));
        p.drawRoundedRect(iconBox, kIconBoxRadius, kIconBoxRadius);
        const exchange::TicketCategory &category =
            exchange::ticketCategoryOf(t.value(QStringLiteral("category")).toString());
        drawIcon(p, iconBox, category.icon, status, theme.scaled(22));

        const double chevron = theme.scaled(22);
        const QRectF chevronBox(rtl ? r.left() : r.right() - chevron, r.top() + (r.height() - chevron) / 2,
                                chevron, chevron);
        drawIcon(p, chevronBox, rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                 withOpacity(theme.onSurface(), 0.45), chevron);

        const double gap = theme.scaled(12);
        // Leaves what is between icon and chevron. At scale 1 that takes 42 + 12 = 54 px on the
        // left and 22 + 12 = 34 on the right; in right to left it is 34 on the left and 58 on the
        // right, which includes the 4 px shift of the icon box.
        QRectF text =
            r.adjusted(rtl ? chevron + gap : box + gap, 0, rtl ? -(box + gap + 4) : -(chevron + gap), 0);
        const bool unread = t.value(QStringLiteral("unread")).toBool();
        const QFont subjectFont = theme.font(kSubjectSize, unread ? 800 : 600);
        const QString subject = exchange::replyText(t.value(QStringLiteral("subject")));
        // The dot's room is taken off before wrapping, so an unread subject wraps 9 + 6 = 15 px
        // earlier at scale 1 than a read one.
        const double dotRoom = unread ? theme.scaled(kUnreadDot) + 6 : 0;
        // At most two lines, the second cut with an ellipsis.
        const double subjectWidth = std::max(0.0, text.width() - dotRoom);
        const text_cache::Wrapped lines = text_cache::wrapped(subject, subjectFont, subjectWidth, 2);
        for (qsizetype i = 0; i < lines.lines.size(); ++i)
            paintTextLine(p,
                          QRectF(text.left(), text.top() + lines.lineTop(i), subjectWidth, lines.lineHeight),
                          lines.lines[i], subjectFont, theme.onSurface(), Qt::AlignLeading, rtl);
        // The dot follows the end of the text, not of the column, so the area really used by the
        // widest line is worked out here. The limit keeps that area within the width given for
        // wrapping.
        const double widest = std::min(subjectWidth, lines.widest());
        const QRectF used(rtl ? text.left() + subjectWidth - widest : text.left(), text.top(), widest,
                          lines.height());
        if (unread) {
            const double d = theme.scaled(kUnreadDot);
            const double x = rtl ? used.left() - 6 - d : used.right() + 6;
            p.setPen(Qt::NoPen);
            p.setBrush(kUnreadRed);
            // Centred on the first line, also when the subject has two.
            p.drawEllipse(QRectF(x, used.top() + lines.lineTop(0) + (lines.lineHeight - d) / 2, d, d));
        }
        // The details line under the subject, the status badge at its far end.
        const QFont detailsFont = theme.font(kDetailsSize);
        const QString label = exchange::replyText(t.value(QStringLiteral("status_label")));
        // A default QSizeF measures -1 by -1, so without a label the max below picks the font's
        // line spacing. badgeRoom needs its own check for the same reason.
        const QSizeF badge = label.isEmpty() ? QSizeF() : statusBadgeSize(label);
        const double lineHeight = std::max(QFontMetricsF(detailsFont).lineSpacing(), badge.height());
        const double lineTop = std::min(used.bottom() + 6, r.bottom() - lineHeight);
        const double badgeRoom = label.isEmpty() ? 0 : badge.width() + gap;
        // The badge's width and a gap are taken off before the text is elided, so a long details
        // line ends ahead of the badge.
        const QRectF details(rtl ? text.left() + badgeRoom : text.left(), lineTop, text.width() - badgeRoom,
                             lineHeight);
        paintTextLine(p, details,
                      text_cache::elided(exchange::ticketDetailsLine(t), detailsFont, details.width()),
                      detailsFont, theme.textColor(TextTone::muted), Qt::AlignLeading, rtl);
        if (!label.isEmpty()) {
            const QRectF badgeRect(rtl ? text.left() : text.right() - badge.width(),
                                   lineTop + (lineHeight - badge.height()) / 2, badge.width(),
                                   badge.height());
            paintStatusBadge(p, badgeRect, label, status, {}, rtl);
        }
    }
};

QPushButton *fabButton(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    setButtonVariant(button, ButtonVariant::filled);
    setThemedIcon(button, QStringLiteral("add_comment"), TextTone::onPrimary, 20);
    button->setMinimumHeight(52);
    return button;
}
} // namespace

// ---- model ----

void TicketListModel::setTickets(const QList<QJsonObject> &tickets)
{
    // The whole list is replaced, with no comparison of old and new rows. The assignment has to
    // stay between the two reset calls, so that views don't read rows by outdated indexes.
    beginResetModel();
    m_tickets = tickets;
    endResetModel();
}

int TicketListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_tickets.size());
}

QVariant TicketListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tickets.size())
        return {};
    const QJsonObject &t = m_tickets.at(index.row());
    // The page hands the activated record's id to openTicket, which expects a uuid, so this role
    // must return the uuid and not the row.
    if (role == recordIdRole)
        return exchange::replyText(t.value(QStringLiteral("uuid")));
    // The delegate reads the ticket itself through at(); these roles give the subject to other
    // readers, such as accessibility tools.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return exchange::replyText(t.value(QStringLiteral("subject")));
    return {};
}

// ---- the list page ----

SupportTicketsPage::SupportTicketsPage(AppStore &store, QWidget *parent) : Page(store, parent)
{
    setObjectName(QStringLiteral("supportTicketsPage"));
    setTitle(QStringLiteral("پشتیبانی"));
    addAppBarAction(QStringLiteral("refresh"), QStringLiteral("به‌روزرسانی"), [this] {
        reloadTicketList();
    })->setObjectName(QStringLiteral("refreshAction"));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { startNewTicket(); });
    addShortcut(QKeySequence(QKeySequence::Refresh), [this] { reloadTicketList(); });

    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_notice = new QWidget(body);
    m_notice->setObjectName(QStringLiteral("ticketNotice"));
    auto *noticeBox = new QVBoxLayout(m_notice);
    auto *noticeCard = new TintedCard([] { return withOpacity(kCloudWarnColor, 0.12); }, m_notice);
    noticeBox->addWidget(noticeCard);
    auto *noticeRow = new QHBoxLayout(noticeCard);
    noticeRow->setContentsMargins(14, 12, 14, 12);
    noticeRow->setSpacing(10);
    auto *noticeIcon = new QLabel(noticeCard);
    noticeIcon->setPixmap(makeIcon(QStringLiteral("wifi_off"), kCloudWarnColor, 20).pixmap(20, 20));
    noticeRow->addWidget(noticeIcon, 0, Qt::AlignTop);
    m_noticeText = new TextLabel(QString(), 12, 400, noticeCard);
    m_noticeText->setLineHeight(1.6);
    m_noticeText->setWordWrap(true);
    noticeRow->addWidget(m_noticeText, 1);
    column->addWidget(m_notice);
    m_notice->hide();

    m_stack = new QStackedWidget(body);
    m_skeleton = new SkeletonList(4, 84, m_stack);
    m_stack->addWidget(m_skeleton);
    m_emptyHost = new QWidget(m_stack);
    (new QVBoxLayout(m_emptyHost))->addStretch(1);
    m_stack->addWidget(m_emptyHost);
    m_model = new TicketListModel(this);
    m_view = new RecordListView(m_stack);
    m_view->setObjectName(QStringLiteral("ticketList"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new TicketRowDelegate(m_view));
    connect(m_view, &RecordListView::recordActivated, this,
            guarded([this](const QString &id) { openTicket(id); }));
    m_stack->addWidget(m_view);
    column->addWidget(m_stack, 1);
    setBody(body);

    // The button is a child of the page and not part of a layout, so it floats over the list.
    // placeFab has to position it after each change of size.
    m_fab = fabButton(QStringLiteral("تیکت جدید"), this);
    m_fab->setObjectName(QStringLiteral("newTicketFab"));
    m_fab->setToolTip(QStringLiteral("Ctrl+N"));
    connect(m_fab, &QPushButton::clicked, this, guarded([this] { startNewTicket(); }));
    m_fab->raise();

    // The tracker is owned by the handler that captures it and lives as long as the connection. It
    // is told of every state change, and the list is reloaded only when it answers true.
    auto resume = std::make_shared<ResumeTracker>();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            guarded([this, resume](Qt::ApplicationState state) {
                if (resume->onStateChanged(state, nowMillis()))
                    reloadTicketList();
            }));
    // Called before the first request, while m_tickets is still unset, so the skeleton shows until
    // the reply arrives.
    showState();
    reloadTicketList();
}

void SupportTicketsPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    placeFab();
    sizeEmptyState();
}

// Called after each resize and each time an empty view is built, because the minimum height is a
// plain number that doesn't follow the window. A window 800 high gives 560.
void SupportTicketsPage::sizeEmptyState()
{
    // The empty view takes 70% of the window's height, its words in the middle of it.
    if (m_empty)
        m_empty->setMinimumHeight(qRound(window()->height() * 0.7));
}

void SupportTicketsPage::layoutChanged(bool)
{
    // All views share the same side and top padding, so their content doesn't jump when the stack
    // switches. Only the list gets the bottom padding as well.
    const QMargins pad = padding(12, 96);
    m_view->setContentPadding(pad);
    m_skeleton->setContentsMargins(pad.left(), pad.top(), pad.right(), 0);
    m_emptyHost->layout()->setContentsMargins(pad.left(), pad.top(), pad.right(), 0);
    m_notice->layout()->setContentsMargins(pad.left(), pad.top(), pad.right(), 0);
    placeFab();
}

// Works from the size hint plus 24 px of width. On a page of 400 by 800, a hint of 152 by 52 gives
// a button 176 wide at y = 728, with x = 20 in right to left and x = 204 otherwise.
void SupportTicketsPage::placeFab()
{
    m_fab->adjustSize();
    const QSize s(m_fab->sizeHint().width() + 24, m_fab->sizeHint().height());
    m_fab->resize(s);
    const int margin = 20;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // At the end side of the bottom: left in right to left.
    m_fab->move(rtl ? margin : width() - s.width() - margin, height() - s.height() - margin);
    // Raised again so that the body, a sibling, can't cover it.
    m_fab->raise();
}

// Turns m_tickets and m_error into one of four views. No list yet means the skeleton; a filled
// list is shown even after a failed reload, with the notice above it; an empty list gives either
// the error with a retry button or the invitation to write a first ticket.
void SupportTicketsPage::showState()
{
    // The notice is only for a filled list. With an empty one the error is the text of the empty
    // view, and showing it twice is avoided.
    m_notice->setVisible(m_error && m_tickets && !m_tickets->isEmpty());
    if (m_error)
        m_noticeText->setPlainText(*m_error);
    if (!m_tickets) {
        m_stack->setCurrentWidget(m_skeleton);
        return;
    }
    if (!m_tickets->isEmpty()) {
        m_model->setTickets(*m_tickets);
        m_stack->setCurrentWidget(m_view);
        return;
    }
    // The empty view is built anew each time, since its text and button depend on whether there is
    // an error. Both branches below assign m_empty at once, so the deleted pointer is not used
    // again.
    delete m_empty;
    if (m_error)
        m_empty = new EmptyState(
            QStringLiteral("wifi_off"), *m_error,
            QStringLiteral("برای مشاهده تیکت‌ها به اینترنت وصل شوید."),
            QStringLiteral("تلاش دوباره"), guarded([this] { reloadTicketList(); }), QStringLiteral("refresh"),
            m_emptyHost);
    else
        m_empty = new EmptyState(
            QStringLiteral("support_agent"), QStringLiteral("هنوز تیکتی ثبت نکرده‌اید"),
            QStringLiteral(
                "سوال، مشکل یا پیشنهادی دارید؟ برای ما بنویسید؛ پاسخ از طریق همین‌جا و "
                "ایمیل به شما می‌رسد."),
            QStringLiteral("تیکت جدید"), guarded([this] { startNewTicket(); }), QStringLiteral("add_comment"),
            m_emptyHost);
    m_empty->setObjectName(QStringLiteral("ticketsEmpty"));
    static_cast<QVBoxLayout *>(m_emptyHost->layout())->insertWidget(0, m_empty);
    sizeEmptyState();
    m_stack->setCurrentWidget(m_emptyHost);
}

// Asks for the list and updates the page when the reply comes. The current content stays visible
// meanwhile, and a reply that arrives after the page is gone is dropped.
void SupportTicketsPage::reloadTicketList()
{
    QPointer<SupportTicketsPage> self(this);
    exchange::listTickets(exchange::CloudService(store()),
                          guarded([self](exchange::ApiResult<QList<QJsonObject>> r) {
                              if (!self)
                                  return;
                              try {
                                  // get() throws if the request failed, so m_tickets keeps its old
                                  // value and the error is cleared only after a success.
                                  self->m_tickets = r.get();
                                  self->m_error.reset();
                              } catch (const exchange::ApiException &e) {
                                  // A first load that fails stores an empty list, because
                                  // showState would otherwise stay on the skeleton forever. A list
                                  // loaded earlier is kept and remains readable.
                                  if (!self->m_tickets)
                                      self->m_tickets = QList<QJsonObject>();
                                  self->m_error = exchange::apiErrorMessage(e);
                              } catch (...) {
                                  if (!self->m_tickets)
                                      self->m_tickets = QList<QJsonObject>();
                              }
                              self->showState();
                          }));
}

// The navigator is checked before the detail page is created, so no page is left without an owner.
// The list is reloaded when the detail page closes, as the ticket may have changed there.
void SupportTicketsPage::openTicket(const QString &uuid)
{
    Navigator *nav = Navigator::instance();
    if (!nav)
        return;
    QPointer<SupportTicketsPage> self(this);
    nav->push(new TicketDetailPage(store(), uuid), [self](const QVariant &) {
        if (self)
            self->reloadTicketList();
    });
}

void SupportTicketsPage::startNewTicket()
{
    QPointer<SupportTicketsPage> self(this);
    showNewTicketSheet(store(), this, [self](const QJsonObject &ticket) {
        if (!self)
            return;
        // The new ticket is fetched into the list behind while its detail page opens on top;
        // closing that page reloads once more.
        self->reloadTicketList();
        self->openTicket(exchange::replyText(ticket.value(QStringLiteral("uuid"))));
    });
}

// ---- the new-ticket sheet ----

NewTicketSheet::NewTicketSheet(AppStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("newTicketSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *heading = new TextLabel(QStringLiteral("تیکت جدید"), 17, 700, this);
    column->addWidget(heading);
    auto *hint = new TextLabel(
        QStringLiteral(
            "پاسخ پشتیبانی هم در همین بخش و هم با ایمیل به شما اطلاع داده می‌شود."),
        TextRole::bodySmall, this);
    hint->setTone(TextTone::muted);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const exchange::TicketCategory &category : exchange::ticketCategories()) {
        auto *chip = new ChoiceChip(category.label, this);
        // The object name carries the category's key, and setCategory finds the selected chip by
        // it. Both places must build the name the same way.
        chip->setObjectName(QStringLiteral("category_") + category.key);
        chip->setChipIcon(category.icon, 16);
        // The key is copied into the handler, because the loop's reference is not meant to be kept
        // until a click.
        connect(chip, &ChoiceChip::clicked, this, guarded([this, key = category.key] { setCategory(key); }));
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    column->addLayout(chips);
    m_subject = new FormField(QStringLiteral("موضوع"), QStringLiteral("title"), 1, this);
    m_subject->setObjectName(QStringLiteral("subjectField"));
    m_subject->lineEdit()->setMaxLength(kSubjectMax);
    column->addWidget(m_subject);
    m_message = new FormField(QStringLiteral("شرح مشکل یا پیام"), {}, 10, this);
    m_message->setObjectName(QStringLiteral("messageField"));
    m_message->setLineRange(4, 10);
    connect(m_message->textEdit(), &QPlainTextEdit::textChanged, this, [this] {
        QPlainTextEdit *edit = m_message->textEdit();
        // A plain text edit has no maximum length, so longer text is cut here. setPlainText emits
        // textChanged again, but the nested call sees exactly 5000 characters and stops: pasting
        // up to 5003 drops the last 3. The cursor is then put at the end, since replacing the text
        // resets it.
        if (edit->toPlainText().size() > kMessageMax) {
            QTextCursor cursor = edit->textCursor();
            edit->setPlainText(edit->toPlainText().left(kMessageMax));
            cursor.movePosition(QTextCursor::End);
            edit->setTextCursor(cursor);
        }
    });
    // Enter in the subject moves on to the message; Ctrl+Enter in either sends.
    chainEnterKeys({m_subject->input(), m_message->input()});
    column->addWidget(m_message);
    m_send = new QPushButton(QStringLiteral("ارسال تیکت"), this);
    m_send->setObjectName(QStringLiteral("sendTicketButton"));
    setButtonVariant(m_send, ButtonVariant::filled);
    setThemedIcon(m_send, QStringLiteral("send"), TextTone::onPrimary, 18);
    m_send->setMinimumHeight(50);
    connect(m_send, &QPushButton::clicked, this, guarded([this] { submit(); }));
    column->addWidget(m_send);
    // Marks the chip of the initial category, so it has to wait until the chips exist.
    setCategory(m_category);
}

void NewTicketSheet::setCategory(const QString &key)
{
    // Stored for submit, which sends the key. Exactly the chips whose name matches are selected
    // and the others are cleared, so the choice stays single.
    m_category = key;
    for (ChoiceChip *chip : std::as_const(m_chips))
        chip->setSelected(chip->objectName() == QStringLiteral("category_") + key);
}

// Sends the ticket once: m_sending turns away further calls until the reply, whichever way they
// come. A rejected or failed attempt leaves the typed text in place.
void NewTicketSheet::submit()
{
    if (m_sending)
        return;
    const QString subject = m_subject->text().trimmed();
    const QString message = m_message->text().trimmed();
    // Both texts are trimmed first, so five spaces don't pass as a message, and "abcd " counts as
    // 4 and is refused too.
    if (subject.isEmpty() || message.size() < kMinMessage)
        return showSnack(QStringLiteral("موضوع و متن پیام را کامل بنویسید."), kCloudWarnColor);
    m_sending = true;
    m_send->setEnabled(false);
    setButtonBusy(m_send, true);
    QPointer<NewTicketSheet> self(this);
    exchange::createTicket(exchange::CloudService(m_store), subject, m_category, message,
                           guarded([self](exchange::ApiResult<QJsonObject> r) {
                               if (!self)
                                   return;
                               // The form is released before the result is looked at, so it is
                               // usable again even when get() throws.
                               self->m_sending = false;
                               self->m_send->setEnabled(true);
                               setButtonBusy(self->m_send, false);
                               try {
                                   const QJsonObject ticket = r.get();
                                   // The sheet doesn't close itself; whoever opened it reacts to
                                   // this signal.
                                   Q_EMIT self->created(ticket);
                               } catch (const exchange::ApiException &e) {
                                   showSnack(exchange::apiErrorMessage(e), kDangerColor);
                               }
                               // Any other failure reaches the error guard.
                           }));
}

// Opens the sheet in an overlay and calls onCreated after it has closed, and only if a ticket was
// created. Dismissing the sheet leaves the shared slot empty, so the caller hears nothing.
void showNewTicketSheet(AppStore &store, QObject *context,
                        std::function<void(const QJsonObject &ticket)> onCreated)
{
    auto *sheet = new NewTicketSheet(store);
    // Shared by the close handler and the signal handler, because both run after this function has
    // returned.
    auto created = std::make_shared<std::optional<QJsonObject>>();
    OverlayOptions options;
    options.kind = OverlayKind::sheet;
    // The overlay's own result is ignored; the filled slot is what tells a created ticket from a
    // dismissed sheet.
    Overlay *overlay = Overlay::open(sheet, context, guarded([created, onCreated](const QVariant &) {
                                         if (*created && onCreated)
                                             onCreated(**created);
                                     }),
                                     options);
    // The ticket must be stored before finish, as the close handler reads it. With the overlay as
    // context, the connection ends when the overlay is destroyed.
    QObject::connect(sheet, &NewTicketSheet::created, overlay, [overlay, created](const QJsonObject &ticket) {
        *created = ticket;
        overlay->finish(true);
    });
    // Done after opening, so that the user can type the subject straight away.
    sheet->subjectField()->lineEdit()->setFocus();
}

} // namespace ravelto::ui
