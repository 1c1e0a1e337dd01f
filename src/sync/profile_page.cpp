/*
 * Builds a page of two independent cards, one for the account's name and one for its password, and
 * sends each through its own CloudActionRunner. The constructor creates all widgets before it
 * calls setPasswordsShown and refreshNow, which need them. Enter or a button leads to
 * saveProfileName or submitPasswordChange; these check the input, put errors on the fields and
 * start a request only when the checks pass. Reply handlers hold the page through a QPointer and
 * pass the result to done even if the page is gone.
 */
#include "sync/profile_page.h"

#include "core/format.h"
#include "core/store.h"
#include "exchange/cloud_service.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"
#include "sync/cloud_page_kit.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr double kNoteSize = 11.5;
constexpr double kNoteOpacity = 0.55;
// Both minimums are compared with QString::size(), which counts UTF-16 units. The name is trimmed
// before the check, the passwords are not.
constexpr int kMinName = 2;
constexpr int kMinPassword = 8;
const QString kErrorPrefix = QStringLiteral("خطا: ");

// Returns the card and hands its layout back through column, so one call gives both. The layout is
// installed on the card, which lets the caller reach the card again through parentWidget().
QWidget *formCard(QWidget *parent, QVBoxLayout **column)
{
    QWidget *card = makeCard(parent);
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(16, 16, 16, 16);
    (*column)->setSpacing(14);
    return card;
}

TextLabel *note(const QString &text, QWidget *parent)
{
    auto *label = new TextLabel(text, kNoteSize, 400, parent);
    label->setOpacity(kNoteOpacity);
    label->setWordWrap(true);
    return label;
}

QPushButton *filledButton(const QString &label, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    setButtonVariant(button, ButtonVariant::filled);
    setThemedIcon(button, icon, TextTone::onPrimary, 18);
    button->setMinimumHeight(48);
    return button;
}
} // namespace

ProfilePage::ProfilePage(AppStore &store, QWidget *parent) : Page(store, parent)
{
    setObjectName(QStringLiteral("profilePage"));
    setTitle(QStringLiteral("ویرایش پروفایل"));
    // The runners come before the forms, because each form registers its button and a busyChanged
    // handler with one of them.
    m_nameRunner = new CloudActionRunner(this, kErrorPrefix);
    m_passwordRunner = new CloudActionRunner(this, kErrorPrefix);
    QVBoxLayout *column = scrollColumn();
    column->setSpacing(12);

    // The name form.
    column->addWidget(new SectionHeader(QStringLiteral("اطلاعات حساب"), nullptr, this));
    QVBoxLayout *nameForm = nullptr;
    // formCard sets nameForm during this call, so the pointer may be used only after it. The
    // fields below then take the card as their parent.
    column->addWidget(formCard(this, &nameForm));
    QWidget *nameCard = nameForm->parentWidget();
    m_name = new FormField(QStringLiteral("نام و نام خانوادگی *"), QStringLiteral("person"), 1, nameCard);
    m_name->setObjectName(QStringLiteral("nameField"));
    // Filled once: later changes of the stored user do not overwrite what is typed.
    m_name->setText(
        exchange::replyText(exchange::CloudService(store).cloudUser().value(QStringLiteral("name"))));
    connect(m_name->lineEdit(), &QLineEdit::returnPressed, this, guarded([this] { saveProfileName(); }));
    nameForm->addWidget(m_name);
    m_email = new FormField(QStringLiteral("ایمیل (غیرقابل تغییر)"), QStringLiteral("alternate_email"), 1,
                            nameCard);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setLeftToRight();
    // Read-only blocks typing and the disabled state also keeps keyboard focus away; setText in
    // refresh still works on such a field.
    m_email->lineEdit()->setReadOnly(true);
    m_email->lineEdit()->setEnabled(false);
    setThemedIcon(m_email->lineEdit()->addAction(QIcon(), QLineEdit::TrailingPosition), m_email->lineEdit(),
                  QStringLiteral("lock"), [] { return withOpacity(currentTheme().onSurface(), 0.4); });
    nameForm->addWidget(m_email);
    nameForm->addWidget(note(
        QStringLiteral(
            "ایمیل شناسه حساب شماست و برای ورود و بازیابی رمز استفاده می‌شود؛ قابل "
            "تغییر نیست."),
        nameCard));
    m_saveName = filledButton(QStringLiteral("ذخیره نام"), QStringLiteral("check"), nameCard);
    m_saveName->setObjectName(QStringLiteral("saveNameButton"));
    connect(m_saveName, &QPushButton::clicked, this, guarded([this] { saveProfileName(); }));
    nameForm->addWidget(m_saveName);
    m_nameRunner->addControl(m_saveName);
    connect(m_nameRunner, &CloudActionRunner::busyChanged, m_saveName,
            [this](bool busy) { setButtonBusy(m_saveName, busy); });

    // The password form.
    column->addWidget(new SectionHeader(QStringLiteral("تغییر رمز عبور"), nullptr, this));
    QVBoxLayout *passwordForm = nullptr;
    column->addWidget(formCard(this, &passwordForm));
    QWidget *passwordCard = passwordForm->parentWidget();
    m_current = new FormField(QStringLiteral("رمز عبور فعلی *"), QStringLiteral("lock"), 1, passwordCard);
    m_current->setObjectName(QStringLiteral("currentPasswordField"));
    m_new = new FormField(QStringLiteral("رمز عبور جدید *"), QStringLiteral("lock_reset"), 1, passwordCard);
    m_new->setObjectName(QStringLiteral("newPasswordField"));
    m_new->setHint(QStringLiteral("حداقل ۸ کاراکتر"));
    m_repeat =
        new FormField(QStringLiteral("تکرار رمز عبور جدید *"), QStringLiteral("lock_reset"), 1, passwordCard);
    m_repeat->setObjectName(QStringLiteral("repeatPasswordField"));
    for (FormField *field : {m_current, m_new, m_repeat}) {
        field->setLeftToRight();
        field->lineEdit()->setEchoMode(QLineEdit::Password);
        passwordForm->addWidget(field);
    }
    // The action sits in the current-password field but switches all three fields. It starts with
    // an empty icon and no text; setPasswordsShown fills these in at the end of the constructor.
    m_reveal = m_current->lineEdit()->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_reveal->setObjectName(QStringLiteral("revealPasswords"));
    connect(m_reveal, &QAction::triggered, this, guarded([this] { setPasswordsShown(!m_showPasswords); }));
    // Enter walks from the current to the new to the repeated password, and only the last field
    // submits.
    connect(m_current->lineEdit(), &QLineEdit::returnPressed, m_new->lineEdit(),
            [this] { m_new->lineEdit()->setFocus(); });
    connect(m_new->lineEdit(), &QLineEdit::returnPressed, m_repeat->lineEdit(),
            [this] { m_repeat->lineEdit()->setFocus(); });
    connect(m_repeat->lineEdit(), &QLineEdit::returnPressed, this,
            guarded([this] { submitPasswordChange(); }));
    m_change = filledButton(QStringLiteral("تغییر رمز عبور"), QStringLiteral("key"), passwordCard);
    m_change->setObjectName(QStringLiteral("changePasswordButton"));
    connect(m_change, &QPushButton::clicked, this, guarded([this] { submitPasswordChange(); }));
    passwordForm->addWidget(m_change);
    m_passwordRunner->addControl(m_change);
    connect(m_passwordRunner, &CloudActionRunner::busyChanged, m_change,
            [this](bool busy) { setButtonBusy(m_change, busy); });
    // Starts empty, because its text contains the account's address, which refresh looks up.
    m_note = note(QString(), passwordCard);
    m_note->setObjectName(QStringLiteral("passwordNote"));
    passwordForm->addWidget(m_note);
    column->addStretch(1);

    // The icon is made with a colour and size worked out at the time of the call, so it has to be
    // made again when either changes.
    onThemeChanged(m_current, [this] { applyRevealIcon(); }); // a new look or text size
    // Must come after the three fields and m_reveal exist, since it dereferences all of them. The
    // echo mode is already Password; what this adds is the icon, tooltip and text of the action.
    setPasswordsShown(false);
    refreshNow();
}

QString ProfilePage::passwordNote() const
{
    return m_note->plainText();
}

bool ProfilePage::savingName() const
{
    return m_nameRunner->isBusy();
}

bool ProfilePage::changingPassword() const
{
    return m_passwordRunner->isBusy();
}

// One flag drives all three fields, so they can't get out of step. The tooltip names what the next
// click does, not the present state, and is reused as the action's text.
void ProfilePage::setPasswordsShown(bool shown)
{
    m_showPasswords = shown;
    for (FormField *field : {m_current, m_new, m_repeat})
        field->lineEdit()->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    m_reveal->setToolTip(shown ? QStringLiteral("پنهان کردن") : QStringLiteral("نمایش"));
    m_reveal->setText(m_reveal->toolTip());
    applyRevealIcon();
}

// Like the tooltip, the icon stands for the next click: the crossed-out eye appears while the
// passwords are readable. It reads m_showPasswords, so the flag must be set before the call.
void ProfilePage::applyRevealIcon()
{
    m_reveal->setIcon(
        makeIcon(m_showPasswords ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                 withOpacity(currentTheme().onSurface(), 0.6), fieldIconSize()));
}

// Rewrites only what comes from the stored user and can't be edited here. The name field is left
// out on purpose of keeping typed text, so a call at any time loses no input.
void ProfilePage::refresh()
{
    const QJsonObject user = exchange::CloudService(store()).cloudUser();
    const QString email = exchange::replyText(user.value(QStringLiteral("email")));
    m_email->setText(email);
    // Without a stored address the sentence uses a general phrase instead. ltrIsolate keeps a
    // Latin address in its own order inside the right-to-left sentence.
    m_note->setPlainText(
        QStringLiteral(
            "اگر رمز فعلی را فراموش کرده‌اید، از صفحه ورود گزینه «فراموشی رمز» را بزنید تا کد بازیابی به ") +
        ltrIsolate(email.isEmpty() ? QStringLiteral("ایمیل شما") : email) + QStringLiteral(" ارسال شود."));
}

void ProfilePage::saveProfileName()
{
    // Trimming comes before the length check, so " A " counts as 1 and is refused. The trimmed
    // text is also what gets sent.
    const QString name = m_name->text().trimmed();
    if (name.size() < kMinName) {
        m_name->setError(QStringLiteral("نام باید حداقل ۲ حرف باشد"));
        return;
    }
    // Clears the message of an earlier failed attempt before the request starts.
    m_name->setError(QString());
    const exchange::CloudService cloud(store());
    QPointer<ProfilePage> self(this);
    // The service object is captured by copy, because the local one is gone by the time a late
    // reply arrives.
    m_nameRunner->run([cloud, name, self](exchange::ApiDone done) {
        cloud.updateProfile(name, [self, done](exchange::ApiResult<exchange::Nothing> r) {
            // A closed page only suppresses the success message; done still runs, so the runner
            // learns the result.
            if (r.succeeded() && self)
                showSnack(QStringLiteral("نام شما به‌روز شد."), kSuccessColor);
            done(r);
        });
    });
}

void ProfilePage::submitPasswordChange()
{
    // Passwords are taken exactly as typed: leading and trailing spaces count and are sent.
    const QString current = m_current->lineEdit()->text();
    const QString fresh = m_new->lineEdit()->text();
    const QString repeat = m_repeat->lineEdit()->text();
    // Every field of the form is checked at once, each with its own message.
    m_current->setError(current.isEmpty() ? QStringLiteral("رمز عبور فعلی را وارد کنید") : QString());
    // Length is tested before equality, so a 7-character password equal to the current one gets
    // the length message. With all fields empty, the current and new fields show errors but the
    // repeat does not, since two empty texts match.
    if (fresh.size() < kMinPassword)
        m_new->setError(QStringLiteral("رمز عبور باید حداقل ۸ کاراکتر باشد"));
    else if (fresh == current)
        m_new->setError(QStringLiteral("رمز جدید باید با رمز فعلی متفاوت باشد"));
    else
        m_new->setError(QString());
    m_repeat->setError(repeat != fresh ? QStringLiteral("تکرار رمز با رمز جدید یکسان نیست") : QString());
    // The fields' own error texts serve as the result of the checks; one that isn't empty stops
    // the request.
    if (!m_current->error().isEmpty() || !m_new->error().isEmpty() || !m_repeat->error().isEmpty())
        return;
    const exchange::CloudService cloud(store());
    QPointer<ProfilePage> self(this);
    m_passwordRunner->run([cloud, current, fresh, self](exchange::ApiDone done) {
        cloud.changePassword(current, fresh, [self, done](exchange::ApiResult<exchange::Nothing> r) {
            // The fields are emptied only on success, so after a failure the user can correct the
            // entry without typing it all again.
            if (r.succeeded() && self) {
                for (FormField *field : {self->m_current, self->m_new, self->m_repeat})
                    field->setText(QString());
                showSnack(QStringLiteral("رمز عبور تغییر کرد."), kSuccessColor);
            }
            done(r);
        });
    });
}

} // namespace ravelto::ui
