/*
 * Shows the cloud account: a card with name, address and verification state, a card for entering
 * the e-mail code, and links to the profile, sync and support pages and to sign-out. The
 * constructor builds the widgets once, mostly without account data; refresh then fills them from
 * the user data that CloudService takes from the store, and shows the code part only when it is
 * needed. Verifying, resending and signing out all go through one CloudActionRunner and hand their
 * result back through done, so isBusy can answer for the three of them.
 */
#include "sync/account_page.h"

#include "core/format.h"
#include "core/store.h"
#include "exchange/cloud_service.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "sync/cloud_page_kit.h"
#include "sync/cloud_sync_page.h"
#include "sync/profile_page.h"
#include "sync/support_tickets_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr double kAvatarSize = 52;
constexpr double kAvatarRadius = 16;
constexpr double kAvatarLetter = 22;
constexpr double kNameSize = 15;
constexpr double kEmailSize = 12;
const QColor kSupportGreen(0x10, 0xB9, 0x81);
const QColor kSignOutRed(0xEF, 0x44, 0x44);
} // namespace

AccountPage::AccountPage(AppStore &store, QWidget *parent) : Page(store, parent)
{
    setObjectName(QStringLiteral("accountPage"));
    setTitle(QStringLiteral("حساب کاربری"));
    // Created before the controls that use it: the three cloud actions and isBusy call it without
    // a null check.
    m_runner = new CloudActionRunner(this);
    QVBoxLayout *column = scrollColumn();
    column->setSpacing(12);
    // One handler serves both the edit button and the profile tile. The call is written
    // this->store() because the constructor's parameter store hides the method of that name.
    auto openProfile = guarded([this] { pushPage(new ProfilePage(this->store())); });

    // The profile card.
    QWidget *profile = makeCard(this);
    profile->setObjectName(QStringLiteral("profileCard"));
    auto *profileRow = new QHBoxLayout(profile);
    profileRow->setContentsMargins(16, 16, 16, 16);
    profileRow->setSpacing(14);
    // The question mark is a placeholder until refresh puts the first character of the name here.
    m_avatar =
        new GradientBadge(kAvatarSize, kAvatarRadius, {}, QStringLiteral("؟"), kAvatarLetter, false, profile);
    profileRow->addWidget(m_avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Name, address and badge start with empty texts, which are filled in by refresh.
    m_name = new TextLabel(QString(), kNameSize, 700, profile);
    m_name->setObjectName(QStringLiteral("accountName"));
    m_name->setWordWrap(true);
    m_email = new TextLabel(QString(), kEmailSize, 400, profile);
    m_email->setObjectName(QStringLiteral("accountEmail"));
    m_email->setTone(TextTone::muted);
    m_email->setWordWrap(true);
    // The address is isolated left to right, which would set the whole line so: it stays
    // under the name, at the start (the right) of the column.
    m_email->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_badge = new StatusBadge(QString(), kCloudWarnColor, {}, profile);
    texts->addWidget(m_name);
    texts->addWidget(m_email);
    texts->addWidget(m_badge, 0, Qt::AlignLeading);
    profileRow->addLayout(texts, 1);
    auto *edit = new QToolButton(profile);
    edit->setObjectName(QStringLiteral("editProfileButton"));
    edit->setToolTip(QStringLiteral("ویرایش پروفایل و رمز عبور"));
    edit->setAutoRaise(true);
    setThemedIcon(edit, QStringLiteral("edit"), TextTone::primary, 22);
    connect(edit, &QToolButton::clicked, this, openProfile);
    profileRow->addWidget(edit, 0, Qt::AlignTop);
    column->addWidget(profile);

    // Profile and password.
    QWidget *profileLinks = makeCard(this);
    auto *profileLinksColumn = new QVBoxLayout(profileLinks);
    profileLinksColumn->setContentsMargins(0, 4, 0, 4);
    auto *profileTile =
        new CloudListTile(QStringLiteral("manage_accounts"), kCloudNoticeColor,
                          QStringLiteral("ویرایش پروفایل و تغییر رمز عبور"),
                          QStringLiteral("نام نمایشی و رمز عبور حساب"), openProfile, profileLinks);
    profileTile->setObjectName(QStringLiteral("profileTile"));
    profileLinksColumn->addWidget(profileTile);
    column->addWidget(profileLinks);

    // E-mail verification.
    m_verifyHeader = new SectionHeader(QStringLiteral("تایید ایمیل"), nullptr, this);
    column->addWidget(m_verifyHeader);
    m_verifyCard = makeCard(this);
    m_verifyCard->setObjectName(QStringLiteral("verifyCard"));
    auto *verifyColumn = new QVBoxLayout(m_verifyCard);
    verifyColumn->setContentsMargins(16, 16, 16, 12);
    verifyColumn->setSpacing(12);
    auto *explain = new TextLabel(
        QStringLiteral(
            "کد ۶ رقمی ارسال‌شده به ایمیلتان را وارد کنید. تایید ایمیل برای "
            "همگام‌سازی ابری لازم است."),
        TextRole::bodySmall, m_verifyCard);
    explain->setWordWrap(true);
    verifyColumn->addWidget(explain);
    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(10);
    // The label stays above the field once a digit is typed (a hint would go).
    auto *codeField = new FormField(QStringLiteral("کد تایید"), QStringLiteral("pin"), 1, m_verifyCard);
    codeField->setObjectName(QStringLiteral("verifyCode"));
    m_code = codeField->lineEdit();
    m_code->setObjectName(QStringLiteral("verifyCodeField"));
    m_code->setAccessibleName(QStringLiteral("کد تایید"));
    // This limits the length only, and the digits hint below merely steers on-screen keyboards:
    // other characters can still be typed, and verify passes on what is there, trimmed.
    m_code->setMaxLength(6);
    codeField->setLeftToRight();
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    // Enter in the field takes the same path as the button.
    connect(m_code, &QLineEdit::returnPressed, this, guarded([this] { verify(); }));
    codeRow->addWidget(codeField, 1, Qt::AlignBottom);
    m_verify = new QPushButton(QStringLiteral("تایید"), m_verifyCard);
    m_verify->setObjectName(QStringLiteral("verifyButton"));
    setButtonVariant(m_verify, ButtonVariant::filled);
    connect(m_verify, &QPushButton::clicked, this, guarded([this] { verify(); }));
    codeRow->addWidget(m_verify, 0, Qt::AlignBottom);
    verifyColumn->addLayout(codeRow);
    m_resend = new QPushButton(QStringLiteral("ارسال دوباره کد"), m_verifyCard);
    m_resend->setObjectName(QStringLiteral("resendButton"));
    setButtonVariant(m_resend, ButtonVariant::text);
    connect(m_resend, &QPushButton::clicked, this, guarded([this] { resend(); }));
    verifyColumn->addWidget(m_resend, 0, Qt::AlignLeading);
    column->addWidget(m_verifyCard);

    // The account's links and sign-out.
    column->addWidget(new SectionHeader(QStringLiteral("حساب"), nullptr, this));
    QWidget *links = makeCard(this);
    auto *linksColumn = new QVBoxLayout(links);
    linksColumn->setContentsMargins(0, 4, 0, 4);
    linksColumn->setSpacing(0);
    auto *syncTile =
        new CloudListTile(QStringLiteral("cloud_sync"), kCloudVioletColor,
                          QStringLiteral("همگام‌سازی ابری و اشتراک‌گذاری"), {},
                          guarded([this] { pushPage(new CloudSyncPage(this->store())); }), links);
    syncTile->setObjectName(QStringLiteral("cloudSyncTile"));
    auto *supportTile =
        new CloudListTile(QStringLiteral("support_agent"), kSupportGreen, QStringLiteral("پشتیبانی و تیکت"),
                          {}, guarded([this] { pushPage(new SupportTicketsPage(this->store())); }), links);
    supportTile->setObjectName(QStringLiteral("supportTile"));
    m_signOut = new CloudListTile(QStringLiteral("logout"), kSignOutRed, QStringLiteral("خروج از حساب"), {},
                                  guarded([this] { confirmSignOut(); }), links);
    m_signOut->setObjectName(QStringLiteral("signOutTile"));
    linksColumn->addWidget(syncTile);
    linksColumn->addWidget(makeDivider(links));
    linksColumn->addWidget(supportTile);
    linksColumn->addWidget(makeDivider(links));
    linksColumn->addWidget(m_signOut);
    column->addWidget(links);
    column->addStretch(1);

    // The list type is spelled out because the elements have different pointer types, buttons and
    // a tile, from which it could not be deduced. The tiles that only open pages are not
    // registered.
    for (QWidget *control : std::initializer_list<QWidget *>{m_verify, m_resend, m_signOut})
        m_runner->addControl(control);
    // Comes last, since refresh uses the labels, the badge and the verification card built above.
    refreshNow();
}

bool AccountPage::isBusy() const
{
    return m_runner->isBusy();
}

QString AccountPage::avatarText() const
{
    return m_avatar->text();
}

QString AccountPage::nameText() const
{
    return m_name->plainText();
}

QString AccountPage::emailText() const
{
    return m_email->plainText();
}

bool AccountPage::verificationShown() const
{
    // isHidden reports the card's own state as set in refresh; isVisible would also be false
    // whenever the page itself is not on screen.
    return !m_verifyCard->isHidden();
}

void AccountPage::refresh()
{
    const exchange::CloudService cloud(store());
    const QJsonObject user = cloud.cloudUser();
    const QJsonValue name = user.value(QStringLiteral("name"));
    const QString nameText = exchange::replyText(name);
    // The avatar falls back to a question mark whenever the text is empty, while the name label
    // shows a dash only for a missing or null name. For "Sara" the avatar is "S".
    m_avatar->setText(nameText.isEmpty() ? QStringLiteral("؟") : QString(nameText.front()));
    m_name->setPlainText(name.isUndefined() || name.isNull() ? QStringLiteral("—") : nameText);
    const QJsonValue email = user.value(QStringLiteral("email"));
    // Only an address is isolated; the dash for a missing one is set as it is.
    m_email->setPlainText(email.isUndefined() || email.isNull() ? QStringLiteral("—")
                                                                : ltrIsolate(exchange::replyText(email)));
    const bool verified = cloud.isEmailVerified();
    m_badge->set(verified ? QStringLiteral("ایمیل تایید شده") : QStringLiteral("ایمیل تایید نشده"),
                 verified ? kCloudNoticeColor : kCloudWarnColor);
    // A code is asked for only with a token and an unverified address. Without a token the card
    // stays hidden, even though the badge still says that the address is not verified.
    const bool needsCode = !cloud.cloudToken().isEmpty() && !verified;
    m_verifyHeader->setVisible(needsCode);
    m_verifyCard->setVisible(needsCode);
}

void AccountPage::verify()
{
    // A local object, so the lambda below takes its own copy and does not depend on this call
    // still being active when it runs.
    const exchange::CloudService cloud(store());
    const QString code = m_code->text().trimmed();
    // The reply can arrive after the page is destroyed; the pointer is then null, and clearing the
    // field and showing the snackbar are skipped.
    QPointer<AccountPage> self(this);
    m_runner->run([cloud, code, self](exchange::ApiDone done) {
        cloud.confirmEmail(code, [self, done](exchange::ApiResult<exchange::Nothing> r) {
            if (r.succeeded() && self) {
                self->m_code->clear();
                showSnack(QStringLiteral("ایمیل شما تایید شد. ✅"), kSuccessColor);
            }
            // Called for success and failure alike, and also with the page gone, so that the
            // runner learns the outcome in each case.
            done(r);
        });
    });
}

void AccountPage::resend()
{
    const exchange::CloudService cloud(store());
    QPointer<AccountPage> self(this);
    // Same pattern as verify, but with nothing to read from the form: the code field keeps its
    // text, and the snackbar appears only on success with the page still there.
    m_runner->run([cloud, self](exchange::ApiDone done) {
        cloud.sendVerificationCode([self, done](exchange::ApiResult<exchange::Nothing> r) {
            if (r.succeeded() && self)
                showSnack(QStringLiteral("کد جدید به ایمیل شما ارسال شد."), kCloudNoticeColor);
            done(r);
        });
    });
}

void AccountPage::confirmSignOut()
{
    // No question is asked while another action runs, as a yes would start a second one on the
    // same runner.
    if (m_runner->isBusy())
        return;
    confirmDialog(
        QStringLiteral(
            "داده‌های محلی شما حفظ می‌شود؛ فقط از حساب خارج می‌شوید. ادامه می‌دهید؟"),
        QStringLiteral("خروج از حساب"), guarded([this](bool yes) {
            if (!yes)
                return;
            const exchange::CloudService cloud(store());
            // No guarded page pointer is needed here, because the reply uses only done and the
            // navigator and not the page's own members.
            m_runner->run([cloud](exchange::ApiDone done) {
                cloud.signOut([done](exchange::ApiResult<exchange::Nothing> r) {
                    // Comes before popToRoot, so the runner has the result before this page, which
                    // created it, is closed.
                    done(r);
                    // Back on the home screen with every page above it closed; local data stays.
                    if (Navigator *nav = Navigator::instance())
                        nav->popToRoot();
                });
            });
        }),
        kDangerColor, QStringLiteral("خروج"), this);
}

} // namespace ravelto::ui
