/*
 * Shows the workspaces and invites of the signed-in account and runs what can be done with them:
 * create, invite, accept a code, sync now and choose the automatic sync. The constructor builds
 * the fixed parts once, while the invite and workspace cards are built again from m_invites and
 * m_workspaces whenever the state string in refresh() changes. Actions on the service go through
 * m_runner one at a time; those that change the lists load them again before they report done, so
 * the page stays busy until the new cards stand. Replies arrive later than the calls, so their
 * callbacks hold the page weakly and check it before they touch it. The service object is copied
 * into the callbacks, and texts are captured by value, because the caller's variables are gone by
 * then.
 */
#include "sync/cloud_sync_page.h"

#include "core/format.h"
#include "core/store.h"
#include "exchange/backup.h"
#include "exchange/cloud_service.h"
#include "exchange/support_tickets.h"
#include "exchange/workspace_sync.h"
#include "kit/clear_layout.h"
#include "kit/components.h"
#include "kit/dialog_builder.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/painters.h"
#include "kit/switch_row.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"
#include "sync/cloud_page_kit.h"
#include "sync/merge_progress.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace ravelto::ui {

namespace {
constexpr double kCodeSize = 24;
constexpr double kCodeSpacing = 4;

// A missing key gives an undefined JSON value, which goes through replyText like any other;
// callers test the result for emptiness and not the key for presence.
QString textOf(const QJsonObject &object, const char *key)
{
    return exchange::replyText(object.value(QLatin1String(key)));
}

// The code of a new invite: large, extra bold, indigo on a light indigo box.
class InviteCodeBox : public ThemedWidget {
public:
    // The code is isolated as left-to-right text, so the right-to-left sentences and layout around
    // it can't reorder its characters.
    InviteCodeBox(const QString &code, QWidget *parent) : ThemedWidget(parent), m_code(ltrIsolate(code))
    {
        setObjectName(QStringLiteral("inviteCode"));
        setMinimumHeight(currentTheme().scaledInt(72));
    }
    QSize sizeHint() const override { return QSize(240, currentTheme().scaledInt(72)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(withOpacity(kCloudIndigoColor, 0.4), 1));
        p.setBrush(withOpacity(kCloudIndigoColor, 0.08));
        p.drawRoundedRect(r, 14, 14);
        QFont font = currentTheme().font(kCodeSize, 800);
        font.setLetterSpacing(QFont::AbsoluteSpacing, kCodeSpacing);
        // On a dark surface the indigo is lifted so the code stays readable; a Latin
        // code, read left to right.
        paintTextLine(p, r, m_code, font,
                      currentTheme().dark ? kCloudIndigoColor.lighter(170) : kCloudIndigoColor,
                      Qt::AlignHCenter, false);
    }

private:
    QString m_code;
};
} // namespace

// Builds the page from top to bottom in the order it is read. The runner is made first, since the
// buttons register with it and the busy handler and refresh() use it. The hosts for invites and
// workspaces start empty and are filled by rebuildLists().
CloudSyncPage::CloudSyncPage(AppStore &store, QWidget *parent) : Page(store, parent)
{
    setObjectName(QStringLiteral("cloudSyncPage"));
    setTitle(QStringLiteral("همگام‌سازی ابری"));
    m_runner = new CloudActionRunner(this);
    QToolButton *refreshAction =
        addAppBarAction(QStringLiteral("refresh"), QStringLiteral("به‌روزرسانی فهرست"),
                        [this] { reloadWorkspaces(); });
    refreshAction->setObjectName(QStringLiteral("refreshAction"));
    addShortcut(QKeySequence(QKeySequence::Refresh), [this] { reloadWorkspaces(); });
    QVBoxLayout *column = scrollColumn();
    column->setSpacing(12);

    // Unverified address: a notice that disables nothing (the service refuses what needs it).
    m_notice = new TintedCard([] { return currentTheme().scheme.tertiaryContainer; }, this);
    m_notice->setObjectName(QStringLiteral("verifyNotice"));
    auto *noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(16, 14, 16, 14);
    noticeRow->setSpacing(12);
    auto *noticeIcon = new QLabel(m_notice);
    // A pixmap has its colour and size fixed when it is made, so it is drawn again on each theme
    // change; otherwise the icon would keep the old theme's colour on the new background.
    followTheme(noticeIcon, [noticeIcon] {
        const Theme &t = currentTheme();
        noticeIcon->setPixmap(makeIcon(QStringLiteral("mark_email_unread"), t.scheme.onTertiaryContainer, 24)
                                  .pixmap(t.scaledInt(24), t.scaledInt(24)));
    });
    noticeRow->addWidget(noticeIcon, 0, Qt::AlignTop);
    auto *noticeText = new TextLabel(
        QStringLiteral(
            "برای استفاده از همگام‌سازی ابری ابتدا ایمیل خود را در بخش «حساب "
            "کاربری» تایید کنید."),
        TextRole::bodySmall, m_notice);
    noticeText->setWordWrap(true);
    noticeRow->addWidget(noticeText, 1);
    followTheme(noticeText,
                [noticeText] { noticeText->setColor(currentTheme().scheme.onTertiaryContainer); });
    column->addWidget(m_notice);

    // What a workspace is.
    QWidget *explain = makeCard(this);
    auto *explainColumn = new QVBoxLayout(explain);
    explainColumn->setContentsMargins(16, 14, 16, 14);
    explainColumn->setSpacing(8);
    for (
        const QString &paragraph :
        {QStringLiteral(
             "داده‌های اپ در «فضای کاری» روی سرور نگهداری می‌شود. هر دستگاه یا کاربری که عضو یک فضای "
             "کاری باشد با زدن «همگام‌سازی» به آخرین نسخه می‌رسد؛ تغییرات دو طرف به‌صورت امن ادغام "
             "می‌شود: نسخه تازه‌تر هر مورد می‌ماند و حذف‌هایی که جای دیگر انجام شده اینجا هم اعمال "
             "می‌شود."),
         QStringLiteral(
             "نکته: عکس مدارک از این مسیر منتقل نمی‌شود؛ برای عکس‌ها از «همگام‌سازی بین دستگاه‌ها» "
             "(وای‌فای) استفاده کنید.")}) {
        auto *label = new TextLabel(paragraph, TextRole::bodySmall, explain);
        label->setTone(TextTone::muted);
        label->setWordWrap(true);
        label->setLineHeight(1.7);
        explainColumn->addWidget(label);
    }
    column->addWidget(explain);

    // The cards get a host widget of their own, so the whole section can be hidden when there are
    // no invites and emptied without touching the rest of the column.
    auto *invitesHost = new QWidget(this);
    m_invitesBox = new QVBoxLayout(invitesHost);
    m_invitesBox->setContentsMargins(0, 0, 0, 0);
    m_invitesBox->setSpacing(10);
    column->addWidget(invitesHost);

    m_newButton = new QPushButton(QStringLiteral("جدید"), this);
    m_newButton->setObjectName(QStringLiteral("newWorkspaceButton"));
    setButtonVariant(m_newButton, ButtonVariant::text);
    setThemedIcon(m_newButton, QStringLiteral("add"), TextTone::primary, 18);
    connect(m_newButton, &QPushButton::clicked, this, guarded([this] { promptNewWorkspace(); }));
    // How far the merge of the workspace's copy is (a sync of this page or the automatic one).
    column->addWidget(new MergeProgress(store, this));
    column->addWidget(new SectionHeader(QStringLiteral("فضاهای کاری"), m_newButton, this));

    auto *workspacesHost = new QWidget(this);
    m_workspacesBox = new QVBoxLayout(workspacesHost);
    m_workspacesBox->setContentsMargins(0, 0, 0, 0);
    m_workspacesBox->setSpacing(12);
    column->addWidget(workspacesHost);

    m_codeButton = new QPushButton(QStringLiteral("کد دعوت دارم"), this);
    m_codeButton->setObjectName(QStringLiteral("inviteCodeButton"));
    setButtonVariant(m_codeButton, ButtonVariant::text);
    setThemedIcon(m_codeButton, QStringLiteral("key"), TextTone::primary, 18);
    connect(m_codeButton, &QPushButton::clicked, this, guarded([this] { promptInviteCode(); }));
    column->addWidget(m_codeButton, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Only the two buttons that live as long as the page are given to the runner. The cards'
    // buttons are replaced on each rebuild and are kept in m_listControls instead; in the runner
    // they would pile up as dead pointers.
    m_runner->addControl(m_newButton);
    m_runner->addControl(m_codeButton);
    // Does for the cards' controls what the runner does for its own. At the end of an action it
    // also forgets which workspace was syncing, and showSyncProgress() then takes the ring off
    // that button; this is the one place where m_syncing is cleared, whether the sync worked or
    // failed.
    connect(m_runner, &CloudActionRunner::busyChanged, this, [this](bool busy) {
        for (const QPointer<QWidget> &control : std::as_const(m_listControls)) {
            if (control)
                control->setEnabled(!busy);
        }
        if (!busy) {
            m_syncing.clear();
            showSyncProgress();
        }
    });
    // The first call shows what is known without the network, with a skeleton while no list has
    // been loaded; the second then asks the service.
    refreshNow();
    reloadWorkspaces();
}

bool CloudSyncPage::isBusy() const
{
    return m_runner->isBusy();
}

// The fixed buttons come first, then the cards' controls that still exist. The result changes with
// each rebuild, so it shouldn't be kept.
QList<QWidget *> CloudSyncPage::actionControls() const
{
    QList<QWidget *> out{m_newButton, m_codeButton};
    for (const QPointer<QWidget> &control : m_listControls) {
        if (control)
            out << control;
    }
    return out;
}

// Puts the chosen workspace, the automatic sync switch, the time of the last sync and the number
// of workspaces in one string and compares it with the one last shown. For example "u1|1|-1|2"
// means u1 chosen, switch on, no sync yet, two workspaces; a last part of -1 means not loaded,
// while 0 means loaded and empty. Names and invites aren't part of it, so code that replaces the
// lists must clear m_shownState to get a rebuild.
void CloudSyncPage::refresh()
{
    const exchange::CloudService cloud(store());
    m_notice->setVisible(!cloud.isEmailVerified());
    // The lists are built again only when what they show has changed.
    QString state = exchange::chosenWorkspaceUuid(cloud) + QLatin1Char('|') +
                    (exchange::isAutoSyncEnabled(cloud) ? QLatin1Char('1') : QLatin1Char('0')) +
                    QLatin1Char('|') + QString::number(exchange::lastAutoSyncTime(cloud).value_or(-1)) +
                    QLatin1Char('|') + QString::number(m_workspaces ? m_workspaces->size() : -1);
    if (state != m_shownState) {
        m_shownState = state;
        rebuildLists();
    }
}

// Throws the old cards away and builds new ones from the stored lists, without asking the service.
// m_workspaces has three cases: unset shows the skeleton, empty shows the hint card, anything else
// shows one card each. The list of controls is emptied first, since the card builders append to
// it.
void CloudSyncPage::rebuildLists()
{
    m_listControls.clear();
    clearLayout(m_invitesBox);
    clearLayout(m_workspacesBox);
    QWidget *invitesHost = m_invitesBox->parentWidget();
    if (!m_invites.isEmpty()) {
        m_invitesBox->addWidget(new SectionHeader(
            QStringLiteral("دعوت‌های در انتظار شما"), nullptr, invitesHost));
        for (const QJsonObject &invite : std::as_const(m_invites))
            m_invitesBox->addWidget(inviteCard(invite));
    }
    // The host is hidden when empty, so the column's spacing doesn't leave a gap for it.
    invitesHost->setVisible(!m_invites.isEmpty());

    QWidget *host = m_workspacesBox->parentWidget();
    if (!m_workspaces) {
        m_workspacesBox->addWidget(new SkeletonList(2, 130, host));
    } else if (m_workspaces->isEmpty()) {
        QWidget *card = makeCard(host);
        card->setObjectName(QStringLiteral("noWorkspaces"));
        auto *col = new QVBoxLayout(card);
        col->setContentsMargins(20, 24, 20, 24);
        col->setSpacing(6);
        auto *first = new TextLabel(QStringLiteral("هنوز فضای کاری ندارید."), TextRole::bodyStrong, card);
        first->setAlignment(Qt::AlignCenter);
        auto *second = new TextLabel(
            QStringLiteral(
                "با «جدید» یکی بسازید تا داده‌هایتان روی سرور پشتیبان‌گیری و بین "
                "دستگاه‌ها همگام شود."),
            TextRole::bodySmall, card);
        second->setTone(TextTone::muted);
        second->setAlignment(Qt::AlignCenter);
        second->setWordWrap(true);
        col->addWidget(first);
        col->addWidget(second);
        m_workspacesBox->addWidget(card);
    } else {
        for (const QJsonObject &workspace : std::as_const(*m_workspaces))
            m_workspacesBox->addWidget(workspaceCard(workspace));
    }
    // New widgets start enabled, yet a rebuild often happens in the middle of an action, because
    // the lists are loaded again before done is called. Without this step the new buttons could be
    // pressed while the runner is still busy.
    const bool busy = m_runner->isBusy();
    for (const QPointer<QWidget> &control : std::as_const(m_listControls))
        control->setEnabled(!busy);
    // The rebuilt sync buttons know nothing of a sync under way; this gives the right one its ring
    // and label back.
    showSyncProgress();
}

// Brings each sync button in line with m_syncing, which holds the uuid being synced or is empty. A
// button belongs to the workspace whose uuid its parent card carries as a property. The button's
// own "syncing" property remembers what it shows, so calling this again changes nothing; a new
// button has no such property, which reads as false.
void CloudSyncPage::showSyncProgress()
{
    for (QPushButton *button :
         m_workspacesBox->parentWidget()->findChildren<QPushButton *>(QStringLiteral("syncButton"))) {
        const bool syncing =
            !m_syncing.isEmpty() && button->parentWidget()->property("uuid").toString() == m_syncing;
        if (syncing == button->property("syncing").toBool())
            continue;
        button->setProperty("syncing", syncing);
        // The ring goes first, so the icon it hid comes back before the label changes.
        setButtonBusy(button, false);
        button->setText(syncing ? QStringLiteral("در حال همگام‌سازی…")
                                : QStringLiteral("همگام‌سازی"));
        setButtonBusy(button, syncing);
    }
}

// The sender is shown by name, by e-mail address when the name is empty, and as a dash when both
// are. The button opens the same prompt as the page's own code button: nothing of this invite is
// handed over, as the code typed there is what the service is given.
QWidget *CloudSyncPage::inviteCard(const QJsonObject &invite)
{
    QWidget *card = makeCard(m_invitesBox->parentWidget());
    card->setObjectName(QStringLiteral("inviteCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto *icon = new QLabel(card);
    icon->setPixmap(makeIcon(QStringLiteral("mail"), kCloudWarnColor, 24).pixmap(24, 24));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new TextLabel(textOf(invite, "workspace_name"), TextRole::title, card);
    name->setWordWrap(true);
    QString sender = textOf(invite, "sender_name");
    if (sender.isEmpty())
        sender = textOf(invite, "sender_email");
    auto *from = new TextLabel(QStringLiteral("از طرف ") +
                                   (sender.isEmpty() ? QStringLiteral("—") : ltrIsolate(sender)),
                               TextRole::caption, card);
    from->setTone(TextTone::muted);
    from->setWordWrap(true);
    texts->addWidget(name);
    texts->addWidget(from);
    row->addLayout(texts, 1);
    auto *enter = new QPushButton(QStringLiteral("وارد کردن کد"), card);
    enter->setObjectName(QStringLiteral("enterCodeButton"));
    setButtonVariant(enter, ButtonVariant::tonal);
    connect(enter, &QPushButton::clicked, this, guarded([this] { promptInviteCode(); }));
    row->addWidget(enter);
    m_listControls << enter;
    return card;
}

// Builds one card from the service's reply and the stored sync settings. A role other than "owner"
// is treated as a guest, who sees the owner's address and gets no invite button. The buttons
// capture the uuid by value, as the workspace reference doesn't outlive this call.
QWidget *CloudSyncPage::workspaceCard(const QJsonObject &workspace)
{
    const exchange::CloudService cloud(store());
    const QString uuid = textOf(workspace, "uuid");
    const bool owner = textOf(workspace, "role") == QStringLiteral("owner");
    QWidget *card = makeCard(m_workspacesBox->parentWidget());
    card->setObjectName(QStringLiteral("workspaceCard"));
    // showSyncProgress() reads this from the sync button's parent, so that button must stay a
    // direct child of the card.
    card->setProperty("uuid", uuid);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *icon = new QLabel(card);
    icon->setPixmap(
        makeIcon(owner ? QStringLiteral("cloud") : QStringLiteral("cloud_download"), kCloudVioletColor, 24)
            .pixmap(24, 24));
    head->addWidget(icon);
    auto *name = new TextLabel(textOf(workspace, "name"), TextRole::title, card);
    name->setObjectName(QStringLiteral("workspaceName"));
    name->setWordWrap(true);
    head->addWidget(name, 1);
    head->addWidget(new StatusBadge(owner ? QStringLiteral("مالک") : QStringLiteral("مهمان"),
                                    owner ? kCloudIndigoColor : kCloudNoticeColor, {}, card));
    col->addLayout(head);

    const std::optional<qint64> updated =
        exchange::serviceTimeMillis(workspace.value(QStringLiteral("data_updated_at")));
    // A missing time and a time of 0 both mean that nothing has been uploaded yet; without the
    // test for 0 the card would show the date of the epoch.
    auto *server = new TextLabel(updated && *updated != 0
                                     ? QStringLiteral("آخرین به‌روزرسانی سرور: ") +
                                           formatJalaliLong(*updated)
                                     : QStringLiteral("هنوز داده‌ای روی سرور نیست"),
                                 TextRole::caption, card);
    server->setObjectName(QStringLiteral("serverState"));
    server->setTone(TextTone::muted);
    server->setWordWrap(true);
    col->addWidget(server);
    const QString ownerEmail = textOf(workspace, "owner_email");
    if (!owner && !ownerEmail.isEmpty()) {
        auto *ownerLine =
            new TextLabel(QStringLiteral("مالک: ") + ltrIsolate(ownerEmail), TextRole::caption, card);
        ownerLine->setObjectName(QStringLiteral("ownerLine"));
        ownerLine->setTone(TextTone::muted);
        col->addWidget(ownerLine);
    }

    // Both conditions are needed: automatic sync serves one chosen workspace, so with u1 chosen
    // the card of u2 shows its switch off although automatic sync is on.
    const bool on = exchange::isAutoSyncEnabled(cloud) && exchange::chosenWorkspaceUuid(cloud) == uuid;
    QString subtitle =
        on ? QStringLiteral(
                 "بعد از هر تغییر و هر بار باز شدن اپ، خودکار با سرور همگام می‌شود")
           : QStringLiteral("فقط با زدن دکمه همگام‌سازی");
    if (on) {
        if (const std::optional<qint64> last = exchange::lastAutoSyncTime(cloud))
            subtitle += QStringLiteral(" — آخرین: ") + formatJalaliLong(*last);
    }
    SwitchButton *toggle = nullptr;
    QWidget *switchRow =
        makeSwitchRow(QStringLiteral("همگام‌سازی خودکار"), subtitle, &toggle, card);
    toggle->setObjectName(QStringLiteral("autoSyncSwitch"));
    // Set before the signal is connected. The other way round, each rebuild of the chosen
    // workspace's card would call setAutoSync() as if the user had pressed the switch.
    toggle->setChecked(on);
    connect(toggle, &SwitchButton::toggled, this,
            guarded([this, uuid](bool checked) { setAutoSync(uuid, checked); }));
    col->addWidget(switchRow);
    m_listControls << toggle;

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *sync = new QPushButton(QStringLiteral("همگام‌سازی"), card);
    sync->setObjectName(QStringLiteral("syncButton"));
    setButtonVariant(sync, ButtonVariant::filled);
    setThemedIcon(sync, QStringLiteral("sync"), TextTone::onPrimary, 18);
    connect(sync, &QPushButton::clicked, this, guarded([this, uuid] { syncWorkspaceNow(uuid); }));
    buttons->addWidget(sync, 1);
    // Whatever control a card gets must be added to this list, or it stays usable while an action
    // runs.
    m_listControls << sync;
    if (owner) {
        auto *invite = new QPushButton(QStringLiteral("دعوت"), card);
        invite->setObjectName(QStringLiteral("inviteButton"));
        setThemedIcon(invite, QStringLiteral("person_add"), TextTone::primary, 18);
        connect(invite, &QPushButton::clicked, this, guarded([this, uuid] { promptInviteMember(uuid); }));
        buttons->addWidget(invite, 1);
        m_listControls << invite;
    }
    col->addLayout(buttons);
    return card;
}

// Loads the workspaces, then the invites, and replaces both lists together once both replies are
// in, so the page doesn't show new workspaces beside old invites. The optional then runs after the
// page has been redrawn, and after a failure as well; actions rely on that to call their done. If
// the page has gone, nothing more happens and then isn't called.
void CloudSyncPage::reloadWorkspaces(std::function<void()> then)
{
    const exchange::CloudService cloud(store());
    QPointer<CloudSyncPage> self(this);
    exchange::listWorkspaces(
        cloud, guarded([self, cloud, then](exchange::ApiResult<QList<QJsonObject>> workspaces) {
            if (!self)
                return;
            // Shared by both requests. The workspaces become an empty list and not an unset one,
            // so the skeleton doesn't stay for good; the invites keep their last value.
            auto failed = [self, then](std::exception_ptr error) {
                self->m_workspaces = QList<QJsonObject>();
                self->m_shownState.clear();
                // An ApiException is shown as its sentence; other errors pass without a message,
                // and the page is redrawn in both cases.
                try {
                    std::rethrow_exception(error);
                } catch (const exchange::ApiException &e) {
                    showSnack(exchange::apiErrorMessage(e), kDangerColor);
                } catch (...) {
                }
                self->refreshNow();
                if (then)
                    then();
            };
            if (!workspaces.succeeded())
                return failed(workspaces.error());
            // Asked for only after the workspaces have arrived, so one failed load gives one
            // message and not two.
            exchange::listInvites(cloud, guarded([self, workspaces, failed,
                                                  then](exchange::ApiResult<QList<QJsonObject>> invites) {
                                      if (!self)
                                          return;
                                      if (!invites.succeeded())
                                          return failed(invites.error());
                                      self->m_workspaces = workspaces.get();
                                      self->m_invites = invites.get();
                                      // Two workspaces before and two after would give the same
                                      // state string even if one was renamed, so it is cleared to
                                      // force the rebuild.
                                      self->m_shownState.clear();
                                      self->refreshNow();
                                      if (then)
                                          then();
                                  }));
        }));
}

// Asks for one line of text and passes it on trimmed. onText is called only after a confirmation
// with something typed: " ab " arrives as "ab", while blanks alone count as nothing. No prompt
// opens while an action runs, since its answer couldn't be carried out.
void CloudSyncPage::promptText(const QString &title, const QString &message, const QString &label,
                               const QString &initial, const QString &confirm, bool leftToRight,
                               std::function<void(const QString &)> onText)
{
    if (m_runner->isBusy())
        return;
    auto *field = new FormField(label, {}, 1);
    field->setObjectName(QStringLiteral("promptField"));
    field->setText(initial);
    if (leftToRight)
        field->setLeftToRight();
    // The text is copied out of the field on each change and shared with the answer's callback,
    // which therefore doesn't depend on the field still existing when the dialog closes. It starts
    // with the initial text, because confirming without typing sends no change.
    auto typed = std::make_shared<QString>(initial);
    connect(field->lineEdit(), &QLineEdit::textChanged, field,
            [typed](const QString &text) { *typed = text; });
    DialogBuilder builder;
    builder.objectName(QStringLiteral("promptDialog")).title(title);
    if (!message.isEmpty())
        builder.message(message);
    builder.body(field).cancelButton().confirmButton(confirm, std::nullopt);
    // Enter in the field presses the confirm button, the dialog's filled one.
    builder.ask(this, guarded([typed, onText](bool yes) {
                    const QString text = typed->trimmed();
                    if (yes && !text.isEmpty())
                        onText(text);
                }));
    // Done after the dialog has been opened, with the whole text selected, so typing replaces the
    // suggested text at once.
    field->lineEdit()->setFocus();
    field->lineEdit()->selectAll();
}

// Creates the workspace, loads the lists again and only then reports success, so the new card is
// already there when the message tells the user to press its sync button.
void CloudSyncPage::promptNewWorkspace()
{
    promptText(
        QStringLiteral("فضای کاری جدید"), {}, QStringLiteral("نام فضای کاری"), QStringLiteral("ساختمان من"),
        QStringLiteral("ساخت"), false, [this](const QString &name) {
            const exchange::CloudService cloud(store());
            QPointer<CloudSyncPage> self(this);
            m_runner->run([cloud, name, self](exchange::ApiDone done) {
                exchange::createWorkspace(cloud, name, [self, done](exchange::ApiResult<QString> r) {
                    // Two cases end here: a failed request hands its error to the runner, which
                    // shows it, and a page closed meanwhile ends without a reload or a message.
                    if (!r.succeeded() || !self)
                        return done(r.succeeded()
                                        ? exchange::ApiResult<exchange::Nothing>::ok({})
                                        : exchange::ApiResult<exchange::Nothing>::failed(r.error()));
                    // This callback runs after a failed reload too, so done is still called and
                    // the page doesn't stay busy; the workspace itself exists by then either way.
                    self->reloadWorkspaces([self, done] {
                        if (self)
                            showSnack(
                                QStringLiteral(
                                    "فضای کاری ساخته شد؛ حالا «همگام‌سازی» را بزنید."),
                                kSuccessColor);
                        done(exchange::ApiResult<exchange::Nothing>::ok({}));
                    });
                });
            });
        });
}

// The lists aren't loaded again here, as an invite sent to someone else changes nothing this page
// shows. The address is typed left to right in the otherwise right-to-left form.
void CloudSyncPage::promptInviteMember(const QString &uuid)
{
    promptText(
        QStringLiteral("دعوت کاربر دیگر"),
        QStringLiteral(
            "ایمیل کاربری که می‌خواهید به این فضای کاری دسترسی داشته باشد را وارد کنید (مثلا مدیر "
            "بعدی ساختمان). او باید در اپ حساب داشته باشد."),
        QStringLiteral("ایمیل کاربر"), {}, QStringLiteral("ساخت کد دعوت"), true,
        [this, uuid](const QString &email) {
            const exchange::CloudService cloud(store());
            QPointer<CloudSyncPage> self(this);
            m_runner->run([cloud, uuid, email, self](exchange::ApiDone done) {
                exchange::createInvite(cloud, uuid, email, [self, done](exchange::ApiResult<QString> r) {
                    if (!r.succeeded() || !self)
                        return done(r.succeeded()
                                        ? exchange::ApiResult<exchange::Nothing>::ok({})
                                        : exchange::ApiResult<exchange::Nothing>::failed(r.error()));
                    // The page stays busy until the code has been seen.
                    DialogBuilder()
                        .objectName(QStringLiteral("inviteCodeDialog"))
                        .title(QStringLiteral("کد دعوت ساخته شد"))
                        .message(
                            QStringLiteral("این کد را به کاربر بدهید تا در همین صفحه واردش کند (تا ۷ روز "
                                           "معتبر است):"))
                        .body(new InviteCodeBox(r.get(), nullptr))
                        .button(QStringLiteral("باشه"), true, ButtonVariant::filled, std::nullopt,
                                QStringLiteral("confirmButton"))
                        .open(self, [done](const QVariant &) {
                            done(exchange::ApiResult<exchange::Nothing>::ok({}));
                        });
                });
            });
        });
}

// Reached from the page's own button and from each invite card. After joining, the lists are
// loaded again, so the new workspace appears with its guest badge or whatever role the service
// gives, and the invites are brought up to date with it.
void CloudSyncPage::promptInviteCode()
{
    promptText(
        QStringLiteral("وارد کردن کد دعوت"), {}, QStringLiteral("کد دعوت (۸ کاراکتری)"), {},
        QStringLiteral("پذیرش"), true, [this](const QString &code) {
            const exchange::CloudService cloud(store());
            QPointer<CloudSyncPage> self(this);
            m_runner->run([cloud, code, self](exchange::ApiDone done) {
                exchange::acceptInvite(
                    cloud, code, [self, done](exchange::ApiResult<exchange::JoinedWorkspace> r) {
                        if (!r.succeeded() || !self)
                            return done(r.succeeded()
                                            ? exchange::ApiResult<exchange::Nothing>::ok({})
                                            : exchange::ApiResult<exchange::Nothing>::failed(r.error()));
                        // Copied out now, because the reply r is gone by the time the reload has
                        // finished and the message needs the name.
                        const QString name = r.get().name;
                        self->reloadWorkspaces([self, done, name] {
                            if (self)
                                showSnack(
                                    QStringLiteral("به فضای کاری «") + name +
                                        QStringLiteral(
                                            "» اضافه شدید؛ حالا همگام‌سازی کنید."),
                                    kSuccessColor);
                            done(exchange::ApiResult<exchange::Nothing>::ok({}));
                        });
                    });
            });
        });
}

// Syncs one workspace on demand, whether or not it is the one chosen for automatic sync. The steps
// are: mark the button, run the sync, load the lists again for the new server time, then report
// the counts.
void CloudSyncPage::syncWorkspaceNow(const QString &uuid)
{
    const exchange::CloudService cloud(store());
    QPointer<CloudSyncPage> self(this);
    m_runner->run([cloud, uuid, self](exchange::ApiDone done) {
        if (self) {
            // Set inside the action and not before run(), so a press that the runner turns down
            // can't move the ring to another card. The busy handler in the constructor clears it
            // when done is called.
            self->m_syncing = uuid;
            self->showSyncProgress();
        }
        exchange::syncWorkspaceByHand(
            cloud, uuid, [cloud, self, done](exchange::ApiResult<exchange::WorkspaceSync> r) {
                if (!r.succeeded() || !self)
                    return done(r.succeeded() ? exchange::ApiResult<exchange::Nothing>::ok({})
                                              : exchange::ApiResult<exchange::Nothing>::failed(r.error()));
                // The merges took their lists over already: no second load of every list here.
                const exchange::MergeResult merged = r.get().merged;
                self->reloadWorkspaces([self, done, merged] {
                    if (self) {
                        auto n = [](qint64 v) { return toPersianDigits(QString::number(v)); };
                        // The reasons are empty for a plain merge. When there are some, they are
                        // added to the end of the message, which then stays up for the longer time
                        // so it can be read.
                        const QString reasons = exchange::mergeReasonsText(merged, QStringLiteral("سرور"));
                        showSnack(QStringLiteral("همگام‌سازی انجام شد — ") +
                                      n(merged.added) + QStringLiteral(" مورد جدید، ") + n(merged.updated) +
                                      QStringLiteral(" به‌روزرسانی، ") + n(merged.deleted) +
                                      QStringLiteral(" حذف.") + reasons,
                                  kSuccessColor, reasons.isEmpty() ? kSnackMs : kLongReportSnackMs);
                    }
                    done(exchange::ApiResult<exchange::Nothing>::ok({}));
                });
            });
    });
}

// Stores this workspace as the one for automatic sync, or none when switched off. As there is one
// choice for the whole app, switching on u2 while u1 was chosen moves the automatic sync to u2.
// The change doesn't go through the runner, but it is held back while an action runs, so the
// choice can't change in the middle of a sync.
void CloudSyncPage::setAutoSync(const QString &uuid, bool on)
{
    if (m_runner->isBusy())
        return;
    exchange::setAutoSyncWorkspace(exchange::CloudService(store()),
                                   on ? std::optional<QString>(uuid) : std::nullopt);
}

} // namespace ravelto::ui
