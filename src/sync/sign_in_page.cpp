/*
 * Runs sign-in, account creation and password reset on one set of widgets. m_mode and m_codeSent
 * together select the current form, and applyMode turns them into visible fields and labels, so
 * each change of either is followed by applyMode. submit checks the fields for the current mode
 * and hands one request, or a chain of two for a new account, to the shared runner. Leaving the
 * page after sign-in is not done by submit: refresh notices the stored session and calls the
 * opener's callback once.
 */
#include "sync/sign_in_page.h"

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

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr double kLogoSize = 84;
constexpr double kLogoRadius = 24;
constexpr double kProductSize = 12.5;
constexpr int kContentWidth = 420;
constexpr int kFieldGap = 14;
constexpr int kCodeLength = 6;
constexpr int kMinPassword = 8;

// Changes the visible caption and the accessible name together, so a screen reader doesn't
// announce the old one. The search covers direct children only, to avoid labels nested deeper in
// the field, and a field without such a label still gets the accessible name.
void setFieldLabel(FormField *field, const QString &label)
{
    if (auto *text = field->findChild<TextLabel *>(QString(), Qt::FindDirectChildrenOnly))
        text->setPlainText(label);
    field->input()->setAccessibleName(label);
}
} // namespace

SignInPage::SignInPage(AppStore &store, QWidget *parent) : Page(store, parent)
{
    setObjectName(QStringLiteral("signInPage"));
    m_runner = new CloudActionRunner(this);
    QVBoxLayout *outer = scrollColumn();

    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("بازگشت"));
    back->setAutoRaise(true);
    setThemedIcon(back, QStringLiteral("arrow_back"), TextTone::normal, 24);
    connect(back, &QToolButton::clicked, this, guarded([this] {
                if (Navigator *nav = Navigator::instance())
                    nav->remove(this);
            }));
    outer->addWidget(back, 0, Qt::AlignLeading);
    // Escape does the same as the back button; without a navigator both do nothing.
    addShortcut(QKeySequence(Qt::Key_Escape), [this] {
        if (Navigator *nav = Navigator::instance())
            nav->remove(this);
    });

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addCentredColumn(outer, content, kContentWidth);

    column->addWidget(
        new GradientBadge(kLogoSize, kLogoRadius, QStringLiteral("apartment"), {}, 40, true, content), 0,
        Qt::AlignHCenter);
    column->addSpacing(16);
    m_title = new TextLabel(QString(), TextRole::headline, content);
    m_title->setObjectName(QStringLiteral("signInTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_product = new TextLabel(QStringLiteral("Ravelto"), kProductSize, 400, content);
    m_product->setTone(TextTone::muted);
    m_product->setAlignment(Qt::AlignCenter);
    column->addWidget(m_product);
    column->addSpacing(20);

    QWidget *card = makeCard(content);
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(kFieldGap);
    m_name = new FormField(QStringLiteral("نام و نام خانوادگی"), QStringLiteral("person"), 1, card);
    m_email = new FormField(QStringLiteral("ایمیل"), QStringLiteral("alternate_email"), 1, card);
    m_email->setLeftToRight();
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_phone = new FormField(QStringLiteral("موبایل (اختیاری)"), QStringLiteral("phone"), 1, card);
    m_phone->setLeftToRight();
    m_phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_code =
        new FormField(QStringLiteral("کد ۶ رقمی ایمیل‌شده"), QStringLiteral("pin"), 1, card);
    m_code->setLeftToRight();
    // The limit applies to typed spaces too: "12345 " fills all 6 places, but submit trims it to 5
    // characters and refuses it.
    m_code->lineEdit()->setMaxLength(kCodeLength);
    m_code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_password = new FormField(QStringLiteral("رمز عبور"), QStringLiteral("lock"), 1, card);
    m_password->setLeftToRight();
    m_password->lineEdit()->setEchoMode(QLineEdit::Password);
    // This order is the order on screen. Each mode shows a subset of the same fields, so text
    // typed in one mode, such as the e-mail, is still there in the next.
    for (FormField *field : {m_name, m_email, m_phone, m_code, m_password})
        form->addWidget(field);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_email->setObjectName(QStringLiteral("emailField"));
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_code->setObjectName(QStringLiteral("codeField"));
    m_password->setObjectName(QStringLiteral("passwordField"));
    // Enter moves on; in the password field it submits.
    for (FormField *field : {m_name, m_email, m_phone, m_code}) {
        // focusNextChild passes over hidden widgets, so one handler suits all modes: when signing
        // in, Enter in the e-mail field leads past the hidden phone and code fields to the
        // password.
        connect(field->lineEdit(), &QLineEdit::returnPressed, this, guarded([this, field] {
                    focusNextChild();
                    Q_UNUSED(field);
                }));
    }
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, guarded([this] { submit(); }));

    // Adds 6 px to the layout's spacing of 14, which makes the gap above the button 20 px.
    form->addSpacing(20 - kFieldGap);
    m_submit = new QPushButton(card);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    setButtonVariant(m_submit, ButtonVariant::filled);
    m_submit->setMinimumHeight(50);
    connect(m_submit, &QPushButton::clicked, this, guarded([this] { submit(); }));
    form->addWidget(m_submit);
    column->addWidget(card);
    column->addSpacing(8);

    m_link1 = new QPushButton(content);
    m_link1->setObjectName(QStringLiteral("firstLink"));
    m_link2 = new QPushButton(QStringLiteral("رمز عبور را فراموش کرده‌ام"), content);
    m_link2->setObjectName(QStringLiteral("secondLink"));
    for (QPushButton *link : {m_link1, m_link2}) {
        setButtonVariant(link, ButtonVariant::text);
        column->addWidget(link, 0, Qt::AlignHCenter);
    }
    // The first link leads from login to signUp, and from either other mode back to login.
    connect(m_link1, &QPushButton::clicked, this,
            guarded([this] { setMode(m_mode == AuthMode::login ? AuthMode::signUp : AuthMode::login); }));
    connect(m_link2, &QPushButton::clicked, this, guarded([this] { setMode(AuthMode::forgot); }));

    // The links are locked along with the button, so the mode can't be switched by a click while a
    // request runs.
    for (QWidget *control : std::initializer_list<QWidget *>{m_submit, m_link1, m_link2})
        m_runner->addControl(control);
    connect(m_runner, &CloudActionRunner::busyChanged, m_submit,
            [this](bool busy) { setButtonBusy(m_submit, busy, true); });
    // Gives the title, the button and the first link their first texts, so it has to follow the
    // creation of every widget it touches.
    applyMode();
}

bool SignInPage::isBusy() const
{
    return m_runner->isBusy();
}

QString SignInPage::titleText() const
{
    return m_title->plainText();
}

// Ignored while a request runs, because the reply handlers of the reset write m_mode and
// m_codeSent themselves and would otherwise act on a form the user has left. Typed text is not
// cleared.
void SignInPage::setMode(AuthMode mode)
{
    if (m_runner->isBusy())
        return;
    m_mode = mode;
    // Entering or leaving the reset always starts again at the send-code step.
    m_codeSent = false;
    applyMode();
}

// Derives the whole form from m_mode and m_codeSent and keeps no state of its own, so it can be
// called repeatedly. The e-mail field is never hidden, as all modes need it.
void SignInPage::applyMode()
{
    const bool login = m_mode == AuthMode::login;
    const bool signUp = m_mode == AuthMode::signUp;
    const bool forgot = m_mode == AuthMode::forgot;
    m_title->setPlainText(login    ? QStringLiteral("ورود به حساب")
                          : signUp ? QStringLiteral("ساخت حساب جدید")
                                   : QStringLiteral("بازیابی رمز عبور"));
    m_product->setVisible(!signUp);
    m_name->setVisible(signUp);
    m_phone->setVisible(signUp);
    m_code->setVisible(forgot && m_codeSent);
    // The password is hidden in one case only: a reset whose code has not been sent yet. Once
    // m_codeSent is true, the code and the new password appear together.
    m_password->setVisible(!(forgot && !m_codeSent));
    setFieldLabel(m_password, forgot ? QStringLiteral("رمز عبور جدید") : QStringLiteral("رمز عبور"));
    QString label;
    if (login)
        label = QStringLiteral("ورود");
    else if (signUp)
        label = QStringLiteral("ثبت‌نام و ورود");
    else
        label = m_codeSent ? QStringLiteral("تغییر رمز عبور") : QStringLiteral("ارسال کد بازیابی");
    // Reply handlers call applyMode before done, so the runner can still be busy here. The label
    // then goes into the idleText property and the text on the busy button is left alone.
    if (m_runner->isBusy())
        m_submit->setProperty("idleText", label);
    else
        m_submit->setText(label);
    m_link1->setText(login ? QStringLiteral("حساب ندارید؟ ثبت‌نام کنید")
                           : QStringLiteral("بازگشت به ورود"));
    m_link2->setVisible(login);
}

// Each path either shows a warning and returns or starts a request through the runner. Captured
// values are copies, so edits made while the request runs don't change what is sent.
void SignInPage::submit()
{
    if (m_runner->isBusy())
        return;
    const QString email = m_email->text().trimmed();
    // Unlike the e-mail, the password is not trimmed, since spaces may belong to it.
    const QString password = m_password->lineEdit()->text();
    const exchange::CloudService cloud(store());
    QPointer<SignInPage> self(this);
    switch (m_mode) {
    case AuthMode::login:
        // Only emptiness is checked at sign-in; the minimum length applies where a password is
        // being chosen.
        if (email.isEmpty() || password.isEmpty())
            return showSnack(QStringLiteral("ایمیل و رمز عبور را وارد کنید."), kCloudWarnColor);
        // No success handler is needed: done takes the result directly, and refresh reacts to the
        // stored session.
        m_runner->run(
            [cloud, email, password](exchange::ApiDone done) { cloud.signIn(email, password, done); });
        return;
    case AuthMode::signUp: {
        const QString name = m_name->text().trimmed();
        if (name.isEmpty() || email.isEmpty() || password.size() < kMinPassword)
            return showSnack(QStringLiteral("نام، ایمیل و رمز عبور (حداقل ۸ کاراکتر) را وارد کنید."),
                             kCloudWarnColor);
        const QString phone = m_phone->text().trimmed();
        // Two requests run as one action: the account is created, then signed in with the same
        // e-mail and password. done is called at the end of the chain, so the runner covers both
        // steps.
        m_runner->run([cloud, self, name, email, password, phone](exchange::ApiDone done) {
            // The phone is optional: an empty field is passed as no value, not as an empty string.
            cloud.registerAccount(
                name, email, password, phone.isEmpty() ? std::nullopt : std::optional<QString>(phone),
                [cloud, self, email, password, done](exchange::ApiResult<exchange::Nothing> r) {
                    // A failed registration ends the chain with its own error, and no sign-in is
                    // tried.
                    if (!r.succeeded())
                        return done(r);
                    cloud.signIn(email, password, [self, done](exchange::ApiResult<exchange::Nothing> signedIn) {
                        if (signedIn.succeeded() && self)
                            showSnack(
                                QStringLiteral(
                                    "ثبت‌نام انجام شد! کد تایید به ایمیل شما ارسال شد؛ از "
                                    "بخش «حساب کاربری» آن را وارد کنید."),
                                kSuccessColor);
                        // Passes on the result of the sign-in, not that of the registration. If
                        // the account was created but the sign-in failed, the user sees that
                        // failure and no success message.
                        done(signedIn);
                    });
                });
        });
        return;
    }
    case AuthMode::forgot:
        // The first step of the reset asks for the code and needs only the e-mail.
        if (!m_codeSent) {
            if (email.isEmpty())
                return showSnack(QStringLiteral("ایمیل حساب را وارد کنید."), kCloudWarnColor);
            m_runner->run([cloud, self, email](exchange::ApiDone done) {
                cloud.requestPasswordReset(email, [self, done](exchange::ApiResult<exchange::Nothing> r) {
                    if (r.succeeded() && self) {
                        // The step advances only after a successful reply; on failure the form
                        // stays as it was and the request can be repeated. The flag is set before
                        // applyMode, which reads it.
                        self->m_codeSent = true;
                        self->applyMode();
                        showSnack(QStringLiteral("اگر حسابی با این ایمیل باشد، کد بازیابی ارسال شد."),
                                  kCloudNoticeColor);
                    }
                    done(r);
                });
            });
            return;
        }
        {
            const QString code = m_code->text().trimmed();
            // Checks the length of the code, not that it consists of digits; the input hint on the
            // field restricts nothing by itself.
            if (code.size() != kCodeLength || password.size() < kMinPassword)
                return showSnack(QStringLiteral("کد ۶ رقمی و رمز جدید (حداقل ۸ کاراکتر) را وارد کنید."),
                                 kCloudWarnColor);
            // The e-mail is read again from its field, which stays visible in this step, and sent
            // with the code.
            m_runner->run([cloud, self, email, code, password](exchange::ApiDone done) {
                cloud.resetPassword(
                    email, code, password, [self, done](exchange::ApiResult<exchange::Nothing> r) {
                        if (r.succeeded() && self) {
                            showSnack(QStringLiteral("رمز عبور عوض شد؛ حالا با رمز جدید وارد شوید."),
                                      kSuccessColor);
                            // A finished reset returns to login without signing in. The code and
                            // password are emptied while the e-mail stays, so only the new
                            // password has to be typed.
                            self->m_mode = AuthMode::login;
                            self->m_codeSent = false;
                            self->m_code->setText(QString());
                            self->m_password->setText(QString());
                            self->applyMode();
                        }
                        done(r);
                    });
            });
        }
        return;
    }
}

// Does nothing until a callback is set and a session is stored. A call before setOnSignedIn leaves
// m_signedInReported false, so a later one can still report.
void SignInPage::refresh()
{
    if (m_signedInReported || !m_onSignedIn || !exchange::CloudService(store()).isSignedIn())
        return;
    // Set before the timer is queued, so that another refresh in the meantime can't queue a second
    // call. The callback may remove this page, so it runs from the event loop and not inside
    // refresh; with this as context, the timer is dropped if the page dies first.
    m_signedInReported = true;
    QTimer::singleShot(0, this, guarded([this] { m_onSignedIn(); }));
}

} // namespace ravelto::ui
