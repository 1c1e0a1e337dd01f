/*
 * Shows one support ticket as a conversation and lets the user answer it, close it or start
 * another. An answer from the service, whether to a load, a sent reply or a close, replaces
 * m_ticket whole, and showTicket rebuilds the strip, the bubbles and the bottom controls from it.
 * Loads start in the constructor, from the refresh action and the retry button, and silently from
 * a timer and when the application is resumed. Answers arrive later, so their callbacks hold the
 * page through a QPointer and stop once it has gone.
 */
#include "sync/ticket_detail_page.h"

#include "core/clock.h"
#include "core/format.h"
#include "core/store.h"
#include "exchange/cloud_service.h"
#include "exchange/support_tickets.h"
#include "kit/clear_layout.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "kit/resume_tracker.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "sync/cloud_page_kit.h"
#include "sync/support_tickets_page.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ravelto::ui {

namespace {
constexpr double kBubbleWidthShare = 0.82;
constexpr double kBubbleRadius = 18;
constexpr double kBubbleTail = 4;
constexpr double kSenderSize = 11;
constexpr double kBodySize = 13.5;
constexpr double kTimeSize = 10.5;
constexpr double kStripSize = 11.5;
// The shortest reply sent, counted after trimming: a single letter or a run of spaces goes
// nowhere.
constexpr int kMinReply = 2;

// Anything but "admin", a missing sender included, counts as the user's own message.
bool isStaff(const QJsonObject &message)
{
    return message.value(QStringLiteral("from")).toString() == QStringLiteral("admin");
}

// One message: the staff's on the neutral surface at the end side, the user's on
// primary at the start side; the bottom corner on the bubble's own side is sharp.
class MessageBubble : public QWidget {
public:
    // The side is settled once here; m_staff then picks the icon, the name and the tone, and later
    // the fill and the sharp corner in paintEvent.
    MessageBubble(const QJsonObject &message, QWidget *parent) : QWidget(parent), m_staff(isStaff(message))
    {
        setObjectName(QStringLiteral("messageBubble"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 10, 14, 8);
        column->setSpacing(4);
        const TextTone tone = m_staff ? TextTone::normal : TextTone::onPrimary;
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(new IconLabel(m_staff ? QStringLiteral("support_agent") : QStringLiteral("person"),
                                      14, tone, this));
        QString author = exchange::replyText(message.value(QStringLiteral("author")));
        // The service's author name is used for staff only, with a general word when it is empty;
        // the user's own messages are headed the same way whatever the author says.
        auto *sender = new TextLabel(m_staff ? (author.isEmpty() ? QStringLiteral("پشتیبانی") : author)
                                             : QStringLiteral("شما"),
                                     kSenderSize, 700, this);
        sender->setTone(tone);
        head->addWidget(sender);
        head->addStretch(1);
        column->addLayout(head);
        m_body =
            new TextLabel(exchange::replyText(message.value(QStringLiteral("body"))), kBodySize, 400, this);
        m_body->setObjectName(QStringLiteral("messageBody"));
        m_body->setTone(tone);
        m_body->setLineHeight(1.8);
        m_body->setWordWrap(true);
        m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(m_body);
        // A time that can't be read leaves the label empty but still in the column, so the message
        // itself is shown regardless.
        const std::optional<qint64> at =
            exchange::serviceTimeMillis(message.value(QStringLiteral("created_at")));
        auto *time = new TextLabel(at ? exchange::messageTimeText(*at) : QString(), kTimeSize, 400, this);
        time->setTone(tone);
        time->setOpacity(0.75);
        time->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        column->addWidget(time);
    }
    bool isStaffMessage() const { return m_staff; }
    QString bodyText() const { return m_body->plainText(); }

    // As wide as its longest line needs, at most `most`: a wrapping label alone
    // would settle on a narrow guess and break even a short message.
    void fitWidth(int most)
    {
        // Each line is measured alone, since a line break in the message ends a line whatever the
        // width; two pixels are added to the rounded-up advance as slack.
        int natural = 0;
        for (const QString &line : bodyText().split(QLatin1Char('\n')))
            natural = std::max(natural, qCeil(text_cache::advance(line, m_body->font())) + 2);
        const QMargins margins = layout()->contentsMargins();
        // The size hint takes in the head and time rows, which can be wider than a short message.
        // With side margins of 14 each, a longest line of 100 pixels asks for 100 + 2 + 28 = 130,
        // unless the hint is larger.
        const int wanted = std::max(natural + margins.left() + margins.right(), sizeHint().width());
        setMaximumWidth(most);
        // The minimum is what holds the bubble open against the label's narrow guess. It is
        // capped, so a line of 900 pixels under a limit of 828 gives 828 and wraps.
        setMinimumWidth(std::min(wanted, most));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Theme &theme = currentTheme();
        const QColor fill =
            m_staff ? withOpacity(theme.scheme.surfaceContainerHighest, 0.6) : theme.primary();
        // Half a pixel in on each side, so that a one-pixel outline falls inside the widget
        // instead of being cut at its edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The bubble's own side: the end side (left in right to left) for the staff, the start side for the
        // user.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Equal flags mean left: staff in right to left (true, true) and the user in left to right
        // (false, false). The two mixed cases give the right side.
        const bool ownSideLeft = m_staff == rtl;
        const double big = kBubbleRadius;
        const double bl = ownSideLeft ? kBubbleTail : big;
        const double br = ownSideLeft ? big : kBubbleTail;
        QPainterPath path;
        // Clockwise from the top left; each quadTo uses the rectangle's real corner as its control
        // point, so a smaller radius gives a sharper corner. Only the bottom two differ, through
        // bl and br.
        path.moveTo(r.left() + big, r.top());
        path.lineTo(r.right() - big, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + big);
        path.lineTo(r.right(), r.bottom() - br);
        path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
        path.lineTo(r.left() + bl, r.bottom());
        path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
        path.lineTo(r.left(), r.top() + big);
        path.quadTo(r.left(), r.top(), r.left() + big, r.top());
        // The outline is drawn in high contrast only, where the fill alone may not set the bubble
        // apart.
        p.setPen(theme.highContrast ? QPen(theme.cardBorder, theme.cardBorderWidth) : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawPath(path);
    }

private:
    bool m_staff;
    TextLabel *m_body;
};

// The reply field: Enter makes a new line, Ctrl+Enter sends.
class ReplyEdit : public QPlainTextEdit {
public:
    // Knows nothing of the page: sending is the callback it is given, and the checks on the text
    // are left to that callback.
    ReplyEdit(std::function<void()> send, QWidget *parent) : QPlainTextEdit(parent), m_send(std::move(send))
    {
        setObjectName(QStringLiteral("replyField"));
        setPlaceholderText(QStringLiteral("پاسخ خود را بنویسید…"));
        setAccessibleName(placeholderText());
        // Tab moves on to the send button instead of putting a tab into the reply, so the keyboard
        // can leave the field.
        setTabChangesFocus(true);
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fitLines(); });
        fitLines();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Both the main and the keypad Enter count. On macOS Qt reports Command as Control and the
        // Control key as Meta, so either one sends there.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            // Returning without the base handler keeps the shortcut from also adding a new line to
            // the text.
            runGuarded(m_send);
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    // The kit's style gives the field its padding once polished, the theme its font.
    void changeEvent(QEvent *event) override
    {
        QPlainTextEdit::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fitLines();
    }
    void showEvent(QShowEvent *event) override
    {
        QPlainTextEdit::showEvent(event);
        fitLines();
    }

private:
    // From one line up to five as the text grows, with the frame and padding around them.
    void fitLines()
    {
        // Runs on each text change and again when the font, the style or the visibility changes,
        // because line height and padding are only right once those are applied.
        const int line = fontMetrics().lineSpacing();
        // A plain text document reports its height in lines, not pixels, wrapped lines included.
        // An empty field gives 1, and seven lines are held at 5.
        const int lines = std::clamp(int(document()->size().height()), 1, 5);
        // A scroll bar only once the text is taller than the five lines shown.
        setVerticalScrollBarPolicy(document()->size().height() > 5 ? Qt::ScrollBarAsNeeded
                                                                   : Qt::ScrollBarAlwaysOff);
        // What the frame and padding take is read from the widget itself, as the difference
        // between its height and its viewport's.
        const int chrome =
            viewport() && height() > viewport()->height() ? height() - viewport()->height() : 0;
        // With a line spacing of 20, three lines, a document margin of 4 and a chrome of 18 the
        // height is 60 + 8 + 18 = 86. The floor of 12 serves when the measured chrome is smaller
        // or not yet known.
        setFixedHeight(line * lines + int(2 * document()->documentMargin()) + std::max(chrome, 12));
    }
    std::function<void()> m_send;
};
} // namespace

// Builds every widget once, with those that need a ticket hidden, then starts the timer and the
// first load. Later changes go through showTicket, which refills these widgets and doesn't replace
// them.
TicketDetailPage::TicketDetailPage(AppStore &store, QString uuid, QWidget *parent)
    : Page(store, parent), m_uuid(std::move(uuid))
{
    setObjectName(QStringLiteral("ticketDetailPage"));
    setTitle(QStringLiteral("تیکت"));
    m_closeAction =
        addAppBarAction(QStringLiteral("task_alt"), QStringLiteral("بستن تیکت"), [this] { confirmClose(); });
    m_closeAction->setObjectName(QStringLiteral("closeTicketAction"));
    // Stays hidden until showTicket has an open ticket, so closing can't be asked for before the
    // status is known.
    m_closeAction->hide();
    addAppBarAction(QStringLiteral("refresh"), QStringLiteral("به‌روزرسانی"), [this] {
        reloadTicketDetail();
    })->setObjectName(QStringLiteral("refreshAction"));

    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The tint is worked out from m_ticket when the card asks for it, not stored; showTicket
    // therefore calls update() on the strip after a change.
    m_strip = new TintedCard(
        [this] {
            const QString status =
                m_ticket ? m_ticket->value(QStringLiteral("status")).toString() : QString();
            return withOpacity(QColor::fromRgba(exchange::ticketStatusColor(status)), 0.10);
        },
        body);
    m_strip->setObjectName(QStringLiteral("ticketStrip"));
    auto *stripRow = new QHBoxLayout(m_strip);
    stripRow->setContentsMargins(16, 8, 16, 8);
    stripRow->setSpacing(10);
    m_stripBadge = new StatusBadge(QString(), Qt::gray, {}, m_strip);
    stripRow->addWidget(m_stripBadge);
    m_stripText = new TextLabel(QString(), kStripSize, 400, m_strip);
    m_stripText->setTone(TextTone::muted);
    stripRow->addWidget(m_stripText, 1);
    m_strip->hide();
    column->addWidget(m_strip);

    auto *stack = new QStackedWidget(body);
    stack->setObjectName(QStringLiteral("ticketStack"));
    // The first page added to a QStackedWidget becomes the current one, so the skeleton shows
    // while the first load is under way.
    m_skeleton = new SkeletonList(3, 90, stack);
    stack->addWidget(m_skeleton);
    m_errorHost = new QWidget(stack);
    // The layout belongs to the host from here on; showTicket fetches it back through layout() and
    // casts it to QVBoxLayout, so the type must stay the same.
    new QVBoxLayout(m_errorHost);
    stack->addWidget(m_errorHost);
    m_scroll = new QScrollArea(stack);
    m_scroll->setObjectName(QStringLiteral("messageScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(m_scroll);
    auto *messages = new QWidget;
    messages->setObjectName(QStringLiteral("messages"));
    // Holds one row widget per message, then perhaps the closed line, then a stretch. showTicket
    // empties and refills it, and shownTexts reads it back.
    m_messages = new QVBoxLayout(messages);
    m_messages->setContentsMargins(besideScrollBar(QMargins(16, 12, 16, 16), m_scroll));
    m_messages->setSpacing(10);
    m_scroll->setWidget(messages);
    stack->addWidget(m_scroll);
    column->addWidget(stack, 1);

    m_replyBar = makeCard(body);
    m_replyBar->setObjectName(QStringLiteral("replyBar"));
    auto *bar = new QHBoxLayout(m_replyBar);
    bar->setContentsMargins(12, 10, 12, 10);
    bar->setSpacing(10);
    // The shortcut and the button both end in sendReply, which does the checking for both.
    m_reply = new ReplyEdit([this] { sendReply(); }, m_replyBar);
    bar->addWidget(m_reply, 1);
    m_send = new QPushButton(m_replyBar);
    m_send->setObjectName(QStringLiteral("sendReplyButton"));
    m_send->setToolTip(QStringLiteral("ارسال (Ctrl+Enter)"));
    m_send->setAccessibleName(m_send->toolTip());
    setButtonVariant(m_send, ButtonVariant::filled);
    m_send->setProperty("iconOnly", true);
    setThemedIcon(m_send, QStringLiteral("send"), TextTone::onPrimary, 20);
    m_send->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_send, &QPushButton::clicked, this, guarded([this] { sendReply(); }));
    bar->addWidget(m_send, 0, Qt::AlignBottom);
    m_replyBar->hide();
    column->addWidget(m_replyBar);

    m_newTicket = new QPushButton(QStringLiteral("تیکت جدید"), body);
    m_newTicket->setObjectName(QStringLiteral("newTicketButton"));
    setButtonVariant(m_newTicket, ButtonVariant::tonal);
    setThemedIcon(m_newTicket, QStringLiteral("add_comment"), TextTone::primary, 18);
    connect(m_newTicket, &QPushButton::clicked, this, guarded([this] { startNewTicket(); }));
    m_newTicket->hide();
    column->addWidget(m_newTicket, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    setBody(body);

    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTicketReloadMs);
    // Silent, so a failed poll while offline neither raises an error nor disturbs what is being
    // read.
    connect(&m_timer, &QTimer::timeout, this, guarded([this] { reloadTicketDetail(true); }));
    m_timer.start();
    // Shared because the tracker has to remember earlier states between calls; the lambda owns it,
    // so it goes when the connection does.
    auto resume = std::make_shared<ResumeTracker>();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            guarded([this, resume](Qt::ApplicationState state) {
                if (resume->onStateChanged(state, nowMillis()))
                    reloadTicketDetail(true);
            }));
    // Comes last, as the answer is drawn through showTicket, which touches all the widgets built
    // above.
    reloadTicketDetail();
}

// False also while no ticket has been loaded, so a false result alone doesn't mean the ticket is
// open.
bool TicketDetailPage::isClosed() const
{
    return m_ticket && m_ticket->value(QStringLiteral("status")).toString() == QStringLiteral("closed");
}

QStringList TicketDetailPage::shownTexts() const
{
    QStringList out;
    for (int i = 0; i < m_messages->count(); ++i) {
        // The closing stretch is a layout item without a widget, hence the null check.
        QWidget *w = m_messages->itemAt(i)->widget();
        if (!w)
            continue;
        if (auto *bubble = w->findChild<MessageBubble *>())
            out << bubble->bodyText();
        else if (auto *label = qobject_cast<TextLabel *>(w))
            out << label->plainText();
    }
    return out;
}

// Draws the page from m_ticket and m_error. A loaded ticket wins over an error; without one the
// error is shown, and without either the skeleton. scrollToEnd chooses between gliding to the
// newest message and keeping the reader's place.
void TicketDetailPage::showTicket(bool scrollToEnd)
{
    // Relies on the scroll area being a direct page of the stack; wrapping it in another widget
    // would make this cast wrong.
    auto *stack = static_cast<QStackedWidget *>(m_scroll->parentWidget());
    if (!m_ticket) {
        m_strip->hide();
        m_replyBar->hide();
        m_newTicket->hide();
        m_closeAction->hide();
        if (!m_error) {
            stack->setCurrentWidget(m_skeleton);
            return;
        }
        // The error view is built anew each time, so the earlier one has to go first or they would
        // pile up after repeated retries.
        clearLayout(m_errorHost->layout());
        auto *box = static_cast<QVBoxLayout *>(m_errorHost->layout());
        auto *empty =
            new EmptyState(QStringLiteral("wifi_off"), *m_error, {}, QStringLiteral("تلاش دوباره"),
                           guarded([this] { reloadTicketDetail(); }), QStringLiteral("refresh"), m_errorHost);
        empty->setObjectName(QStringLiteral("ticketError"));
        box->addWidget(empty);
        box->addStretch(1);
        stack->setCurrentWidget(m_errorHost);
        return;
    }
    const QJsonObject &t = *m_ticket;
    const QString subject = exchange::replyText(t.value(QStringLiteral("subject")));
    setTitle(subject.isEmpty() ? QStringLiteral("تیکت") : subject);
    const QString status = t.value(QStringLiteral("status")).toString();
    const QColor statusColor = QColor::fromRgba(exchange::ticketStatusColor(status));
    m_stripBadge->set(exchange::replyText(t.value(QStringLiteral("status_label"))), statusColor);
    // Without a label from the service the badge would be an empty coloured patch, so it is
    // hidden.
    m_stripBadge->setVisible(!m_stripBadge->label().isEmpty());
    // A category that is missing or isn't a string is looked up as "other".
    const QString key = t.value(QStringLiteral("category")).toString(QStringLiteral("other"));
    QString line;
    for (const exchange::TicketCategory &c : exchange::ticketCategories()) {
        if (c.key == key)
            line = c.label;
    }
    if (const std::optional<qint64> at = exchange::serviceTimeMillis(t.value(QStringLiteral("created_at"))))
        line += QStringLiteral("  •  ") + formatJalaliLong(*at);
    m_stripText->setPlainText(line);
    m_strip->show();
    m_strip->update();

    // Read before the rows are cleared, since the emptied content shrinks the bar's range and its
    // value with it.
    const int kept = m_scroll->verticalScrollBar()->value();
    clearLayout(m_messages);
    QWidget *host = m_scroll->widget();
    // Taken from the window, not from the scroll area. A window 1010 pixels wide gives 828.2, cut
    // to 828.
    const int maxBubble = int(windowWidthOf(this) * kBubbleWidthShare);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const QJsonValue &value : t.value(QStringLiteral("messages")).toArray()) {
        // Entries that aren't objects are skipped one by one, so one odd entry doesn't cost the
        // whole conversation.
        if (!value.isObject())
            continue;
        const QJsonObject message = value.toObject();
        auto *row = new QWidget(host);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *bubble = new MessageBubble(message, row);
        bubble->fitWidth(maxBubble);
        // The user's messages at the start side, the staff's at the end side.
        const bool atStart = !bubble->isStaffMessage();
        Q_UNUSED(rtl);
        // A stretch before the bubble pushes it to the end side, one after it holds it at the
        // start. The layout mirrors itself in right to left, so no direction is checked here.
        if (!atStart)
            rowLayout->addStretch(1);
        rowLayout->addWidget(bubble);
        if (atStart)
            rowLayout->addStretch(1);
        m_messages->addWidget(row);
    }
    if (isClosed()) {
        auto *closed = new TextLabel(QStringLiteral("این تیکت بسته شده است."), 12, 400, host);
        closed->setObjectName(QStringLiteral("closedLine"));
        closed->setTone(TextTone::muted);
        closed->setAlignment(Qt::AlignCenter);
        m_messages->addWidget(closed);
    }
    // Takes up the spare height, so a short conversation sits at the top instead of being spread
    // over the view.
    m_messages->addStretch(1);
    stack->setCurrentWidget(m_scroll);
    // The reply bar and the new-ticket button trade places: an open ticket offers the first, a
    // closed one the second.
    m_replyBar->setVisible(!isClosed());
    m_newTicket->setVisible(isClosed());
    m_closeAction->setVisible(!isClosed());

    QScrollBar *bar = m_scroll->verticalScrollBar();
    QPointer<QScrollBar> barPtr(bar);
    if (!scrollToEnd) {
        // Nothing new: the reader stays where they were.
        QTimer::singleShot(0, bar, [barPtr, kept] {
            if (barPtr)
                barPtr->setValue(kept);
        });
        return;
    }
    // The bar's maximum still belongs to the old rows at this point; a zero timer lets the event
    // loop lay out the new ones before it is read.
    QTimer::singleShot(0, bar, [barPtr] {
        if (!barPtr)
            return;
        // No start value is set, so the glide begins wherever the bar stands. The bar is its
        // parent, and it deletes itself when done.
        auto *animation = new QPropertyAnimation(barPtr, "value", barPtr);
        animation->setDuration(animationMs(300));
        animation->setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
        animation->setEndValue(barPtr->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Fetches the ticket and redraws it. silent concerns failures only: a silent load that succeeds
// updates the page like any other, and can replace the error view with the ticket.
void TicketDetailPage::reloadTicketDetail(bool silent)
{
    QPointer<TicketDetailPage> self(this);
    exchange::getTicket(
        exchange::CloudService(store()), m_uuid, guarded([self, silent](exchange::ApiResult<QJsonObject> r) {
            if (!self)
                return;
            try {
                const QJsonObject reply = r.get();
                // No ticket and a ticket without messages must differ, hence the optional: the
                // first load compares nothing with 0 and still counts as changed.
                const auto count = [](const std::optional<QJsonObject> &t) -> std::optional<qsizetype> {
                    if (!t)
                        return std::nullopt;
                    return t->value(QStringLiteral("messages")).toArray().size();
                };
                // Compared before m_ticket is overwritten. Going from 4 messages to 5 scrolls to
                // the end; 4 and 4 redraws everything, a new status included, but keeps the scroll
                // position.
                const bool changed = count(self->m_ticket) != count(reply);
                self->m_ticket = reply;
                self->m_error.reset();
                self->showTicket(changed);
            } catch (const exchange::ApiException &e) {
                // Leaves m_error untouched too, so a background failure during the first load
                // keeps the skeleton up.
                if (silent)
                    return;
                self->m_error = exchange::apiErrorMessage(e);
                // Shown only while no ticket has been loaded.
                if (!self->m_ticket)
                    self->showTicket(false);
            } catch (...) {
                // Dropped: the page stays as it was.
            }
        }));
}

// Posts the trimmed text and shows the ticket that comes back. The field is emptied only on
// success, so a failed send leaves the text there to try again.
void TicketDetailPage::sendReply()
{
    const QString text = m_reply->toPlainText().trimmed();
    // m_sending is needed beside the disabled button, because Ctrl+Enter reaches this method
    // without passing through the button.
    if (text.size() < kMinReply || m_sending)
        return;
    m_sending = true;
    m_send->setEnabled(false);
    setButtonBusy(m_send, true, true);
    QPointer<TicketDetailPage> self(this);
    auto settle = [self] {
        if (!self)
            return;
        self->m_sending = false;
        self->m_send->setEnabled(true);
        setButtonBusy(self->m_send, false, true);
    };
    exchange::postTicketMessage(exchange::CloudService(store()), m_uuid, text,
                                guarded([self, settle](exchange::ApiResult<QJsonObject> r) {
                                    if (!self)
                                        return;
                                    // Before r.get(), which throws on failure: the button and the
                                    // flag have to be released in both cases, or no further reply
                                    // could be sent.
                                    settle();
                                    try {
                                        // The answer becomes the whole ticket, not one message
                                        // added to it, so the new bubble comes from the service's
                                        // list.
                                        self->m_ticket = r.get();
                                        self->m_reply->clear();
                                        self->showTicket(true);
                                    } catch (const exchange::ApiException &e) {
                                        showSnack(exchange::apiErrorMessage(e), kDangerColor);
                                    }
                                }));
}

// Asks first, then closes on yes. The page changes only when the service has answered; a failure
// shows a message and leaves the ticket open on screen.
void TicketDetailPage::confirmClose()
{
    confirmDialog(
        QStringLiteral(
            "این تیکت بسته می‌شود. اگر بعدا مشکلی داشتید تیکت جدید بسازید."),
        QStringLiteral("بستن تیکت"), guarded([this](bool yes) {
            if (!yes)
                return;
            QPointer<TicketDetailPage> self(this);
            exchange::closeTicket(exchange::CloudService(store()), m_uuid,
                                  guarded([self](exchange::ApiResult<QJsonObject> r) {
                                      if (!self)
                                          return;
                                      try {
                                          self->m_ticket = r.get();
                                          // No scroll to the end: closing isn't treated as a new
                                          // message, and the reader keeps their place while the
                                          // reply bar gives way to the closed line.
                                          self->showTicket(false);
                                      } catch (const exchange::ApiException &e) {
                                          showSnack(exchange::apiErrorMessage(e), kDangerColor);
                                      }
                                  }));
        }),
        kCloudWarnColor, QStringLiteral("بستن تیکت"), this);
}

// Opens the sheet over this page; if it is dismissed, the callback isn't called and the old ticket
// stays.
void TicketDetailPage::startNewTicket()
{
    QPointer<TicketDetailPage> self(this);
    showNewTicketSheet(store(), this, [self](const QJsonObject &ticket) {
        if (!self)
            return;
        // This page gives its place to the new ticket's.
        Navigator *nav = Navigator::instance();
        if (!nav)
            return;
        // Taken while the page is still there: after remove() nothing may be read through self,
        // and the new page needs the store.
        AppStore &store = self->store();
        // Removing first means that going back from the new ticket doesn't lead to this one.
        nav->remove(self);
        nav->push(new TicketDetailPage(store, exchange::replyText(ticket.value(QStringLiteral("uuid")))));
    });
}

} // namespace ravelto::ui
