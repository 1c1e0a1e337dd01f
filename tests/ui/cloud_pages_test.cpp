/*
 * Runs the cloud pages, the update check and automatic sync in a main window against the fixture's
 * test server, comparing what the user is shown with the requests that were sent. A page is pushed
 * on the navigator, driven through its own methods or by clicks, and its answer awaited with
 * waitFor, since replies arrive through the event loop. Snackbars are collected by a recorder, so
 * a test can read the last one after it has gone. Session, chosen workspace and sync results live
 * in the store's settings, which link the pages, the status tile and the sync client.
 */
#include "../exchange/cloud_fixture.h"
#include "app/app_gate.h"
#include "app/main_window.h"
#include "app/settings_page.h"
#include "app/update_check.h"
#include "buildings/bank_cards.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/records.h"
#include "exchange/support_tickets.h"
#include "exchange/workspace_sync.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/form_sheet.h"
#include "kit/record_list_view.h"
#include "kit/switch_row.h"
#include "platform/url_launcher.h"
#include "shell_test_support.h"
#include "sync/account_page.h"
#include "sync/cloud_entries.h"
#include "sync/cloud_page_kit.h"
#include "sync/cloud_sync_page.h"
#include "sync/profile_page.h"
#include "sync/sign_in_page.h"
#include "sync/support_tickets_page.h"
#include "sync/ticket_detail_page.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <algorithm>

using namespace ravelto;
using namespace ravelto::ui;
using namespace ravelto::exchange;

namespace {

// Copied out of the messenger's own entry, because that one goes away when the snackbar is hidden.
// The colour is kept too, as it tells a refused form from a failed request.
struct Snack {
    QString text;
    std::optional<QColor> color;
};

// Every snackbar the messenger shows, in order; each is put away at once so the next follows.
class SnackRecorder : public QObject {
public:
    explicit SnackRecorder(Messenger *messenger) : m_messenger(messenger)
    {
        connect(messenger, &Messenger::shown, this, [this] {
            if (const SnackSpec *s = m_messenger->current())
                snacks.append({s->message, s->background});
            // Hiding waits for the next turn of the event loop, so the messenger is not changed
            // while it is still sending its signal. The messenger is both context and capture: the
            // timer is dropped if it dies, and the recorder is not touched.
            QTimer::singleShot(0, m_messenger, [m = m_messenger] { m->hideCurrent(); });
        });
    }
    // A null string before the first snackbar, so a comparison fails instead of reading an empty
    // list.
    QString last() const { return snacks.isEmpty() ? QString() : snacks.last().text; }
    QList<Snack> snacks;

private:
    Messenger *m_messenger;
};

using shell_test::waitFor;

// Handling one event can queue another, so a few rounds are run. This does not wait for time to
// pass: a reply from the server needs waitFor.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A widget of the topmost open dialog. A closed dialog is only hidden until its
// deferred deletion, which these event loops do not run: looking it up in the
// window would find it again.
template <class T = QWidget> T *inOpenDialog(const char *name)
{
    // Null both when no dialog is open and when the open one lacks the name, so a test can use the
    // result to wait for a dialog to appear.
    Overlay *top = Overlay::top();
    return top ? top->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

// Adds a window and a snackbar recorder to the cloud fixture. The base is set up first and torn
// down last, because pages use its store and server. An empty root page is put in place, so the
// first page pushed stands at depth 2.
class CloudPagesTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        setAnimationsInstantForTesting(true);
        window = shell_test::makeWindow();
        window->navigator().setRoot(new QWidget);
        recorder = std::make_unique<SnackRecorder>(Messenger::instance());
    }
    void TearDown() override
    {
        // closeTop returns false once nothing is left, so the loop needs no body.
        while (Overlay::closeTop(window->contentHost())) {
        }
        window->navigator().popToRoot();
        settle();
        // The recorder goes while the window still exists, as it listens to the messenger.
        recorder.reset();
        window.reset();
        CloudTest::TearDown();
    }
    // Pushes the page and hands the same pointer back, typed, so a test can make and show it in
    // one line. The events run here may start the page's loading but need not finish it.
    template <class P> P *open(P *page)
    {
        window->navigator().push(page);
        settle();
        return page;
    }
    // The requests whose path ends with the suffix, counted.
    int hits(const QString &suffix) const { return int(server.requestsTo(suffix).size()); }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SnackRecorder> recorder;
};

// ---- sign-in ----

TEST_F(CloudPagesTest, SignInValidationSendsNothing)
{
    auto *page = open(new SignInPage(*store));
    struct Case {
        SignInPage::AuthMode mode;
        bool codeSent;
        QString name, email, password, code;
        QString message;
    };
    const Case cases[] = {
        {SignInPage::AuthMode::login,
         false,
         {},
         QStringLiteral("   "),
         QStringLiteral("x"),
         {},
         QStringLiteral("ایمیل و رمز عبور را وارد کنید.")},
        {SignInPage::AuthMode::signUp,
         false,
         QStringLiteral("مینا"),
         QStringLiteral("a@b.c"),
         QStringLiteral("1234567"),
         {},
         QStringLiteral("نام، ایمیل و رمز عبور (حداقل ۸ کاراکتر) را وارد کنید.")},
        {SignInPage::AuthMode::signUp,
         false,
         QStringLiteral("  "),
         QStringLiteral("a@b.c"),
         QStringLiteral("12345678"),
         {},
         QStringLiteral("نام، ایمیل و رمز عبور (حداقل ۸ کاراکتر) را وارد کنید.")},
        {SignInPage::AuthMode::forgot,
         false,
         {},
         QStringLiteral(" "),
         {},
         {},
         QStringLiteral("ایمیل حساب را وارد کنید.")},
    };
    for (const Case &c : cases) {
        // The page is shared by the cases, so each one sets the fields again, empty ones included,
        // and leaves no value from the case before.
        page->setMode(c.mode);
        page->nameField()->setText(c.name);
        page->emailField()->setText(c.email);
        page->passwordField()->setText(c.password);
        page->submit();
        settle();
        EXPECT_EQ(recorder->last(), c.message);
        ASSERT_TRUE(recorder->snacks.last().color);
        EXPECT_EQ(*recorder->snacks.last().color, kCloudWarnColor);
    }
    // Four refused forms and no request: the rules are checked on the page, before the server is
    // asked.
    EXPECT_TRUE(server.requests().isEmpty());
    // A seven-character password is enough to try a sign-in.
    server.addUser(QStringLiteral("a@b.c"), QStringLiteral("1234567"));
    page->setMode(SignInPage::AuthMode::login);
    // The address differs from the account's in spaces and capitals, and the sign-in still has to
    // succeed.
    page->emailField()->setText(QStringLiteral(" A@B.c "));
    page->passwordField()->setText(QStringLiteral("1234567"));
    page->submit();
    // Looked at right after submit(), before events run: the page must be busy at once, or a
    // second press could slip in.
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(page->submitButton()->isEnabled());
    EXPECT_FALSE(page->firstLink()->isEnabled());
    page->submit(); // ignored while the first runs
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    // One request for two calls shows that the second submit() was dropped.
    EXPECT_EQ(hits(QStringLiteral("/auth/login")), 1);
    EXPECT_TRUE(cloud->isSignedIn());
}

// Starts signed out, where openAccount leads to the sign-in page. Registration then takes two
// requests, one to register and one to sign in, after which the account page replaces the form.
TEST_F(CloudPagesTest, RegisterSignsInAndTheOpenerShowsTheAccount)
{
    openAccount(*store);
    settle();
    auto *page = qobject_cast<SignInPage *>(window->navigator().top());
    ASSERT_TRUE(page);
    page->firstLink()->click();
    EXPECT_EQ(page->mode(), SignInPage::AuthMode::signUp);
    EXPECT_EQ(page->titleText(), QStringLiteral("ساخت حساب جدید"));
    page->nameField()->setText(QStringLiteral(" مینا "));
    page->emailField()->setText(QStringLiteral("Mina@Example.com"));
    page->phoneField()->setText(QStringLiteral("   "));
    page->passwordField()->setText(QStringLiteral("password123"));
    page->submit();
    ASSERT_TRUE(waitFor([&] { return qobject_cast<AccountPage *>(window->navigator().top()) != nullptr; }));
    const auto reg = server.requestsTo(QStringLiteral("/auth/register"));
    ASSERT_EQ(reg.size(), 1);
    // isNull() is true for a JSON null but not for a missing key, so the blank phone has to be
    // sent, as null.
    EXPECT_TRUE(reg[0].json().value(QStringLiteral("phone")).isNull());
    EXPECT_EQ(hits(QStringLiteral("/auth/login")), 1);
    EXPECT_EQ(
        recorder->last(),
        QStringLiteral(
            "ثبت‌نام انجام شد! کد تایید به ایمیل شما ارسال شد؛ از بخش «حساب "
            "کاربری» آن را وارد کنید."));
    EXPECT_EQ(window->navigator().depth(), 2) << "the sign-in page gave its place to the account page";
}

// One form works in two stages behind the same submit(): the first asks for a code by e-mail, the
// second sends the code and the new password. codeSent() tells which stage is on, and success
// returns the page to sign-in mode.
TEST_F(CloudPagesTest, ForgottenPasswordWithTheMailedCode)
{
    server.addUser(QStringLiteral("mina@example.com"), QStringLiteral("password123"));
    auto *page = open(new SignInPage(*store));
    page->secondLink()->click();
    EXPECT_EQ(page->mode(), SignInPage::AuthMode::forgot);
    EXPECT_TRUE(page->codeField()->isHidden());
    EXPECT_TRUE(page->passwordField()->isHidden());
    page->emailField()->setText(QStringLiteral("mina@example.com"));
    page->submit();
    ASSERT_TRUE(waitFor([&] { return page->codeSent(); }));
    EXPECT_EQ(recorder->last(), QStringLiteral("اگر حسابی با این ایمیل باشد، کد بازیابی ارسال شد."));
    EXPECT_FALSE(page->codeField()->isHidden());
    EXPECT_EQ(page->submitButton()->text(), QStringLiteral("تغییر رمز عبور"));

    // Five characters are refused without a request; six Persian digits pass.
    server.clearRequests();
    page->codeField()->setText(QStringLiteral("12345"));
    page->passwordField()->setText(QStringLiteral("newpassword"));
    page->submit();
    settle();
    EXPECT_EQ(recorder->last(), QStringLiteral("کد ۶ رقمی و رمز جدید (حداقل ۸ کاراکتر) را وارد کنید."));
    EXPECT_TRUE(server.requests().isEmpty());
    // The service forgets the code once it has been used: keep it for the comparison.
    const QString mailed = server.lastMailedCode(QStringLiteral("mina@example.com"));
    // Without this check an empty code would make the comparison below meaningless.
    ASSERT_EQ(mailed.size(), 6);
    // Typed in Persian digits, while the request has to carry the ASCII digits that were mailed.
    page->codeField()->setText(toPersianDigits(mailed));
    page->submit();
    ASSERT_TRUE(waitFor([&] { return page->mode() == SignInPage::AuthMode::login; }));
    EXPECT_EQ(recorder->last(), QStringLiteral("رمز عبور عوض شد؛ حالا با رمز جدید وارد شوید."));
    // value(0) gives an empty request when none was sent, so the check fails instead of crashing.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/password/reset"))
                  .value(0)
                  .json()
                  .value(QStringLiteral("code"))
                  .toString(),
              mailed);
    EXPECT_EQ(server.passwordOf(QStringLiteral("mina@example.com")), QStringLiteral("newpassword"));
    // The address stays for the sign-in that follows; the password is emptied and the code field
    // hidden, so nothing of the reset is left.
    EXPECT_EQ(page->emailField()->text(), QStringLiteral("mina@example.com"));
    EXPECT_TRUE(page->passwordField()->text().isEmpty());
    EXPECT_TRUE(page->codeField()->isHidden());
}

TEST_F(CloudPagesTest, SignInFailureShowsItsSentence)
{
    auto *page = open(new SignInPage(*store));
    page->emailField()->setText(QStringLiteral("who@example.com"));
    page->passwordField()->setText(QStringLiteral("whatever"));
    page->submit();
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_EQ(recorder->last(), QStringLiteral("ایمیل یا رمز عبور اشتباه است."));
    // A refusal by the server has the danger colour; the page's own checks use the warning colour.
    EXPECT_EQ(*recorder->snacks.last().color, kDangerColor);
    EXPECT_FALSE(cloud->isSignedIn());
}

// ---- account and profile ----

TEST_F(CloudPagesTest, AccountShowsTheSessionAndVerifiesWithTheCode)
{
    // What the account page must show for a stored user: whether the verification block appears,
    // the letter in the avatar and the name. Of these values only a JSON true counts as verified,
    // so 1 and the text "true" still show the block. An empty name is shown empty, a missing one
    // as a dash, and both give a question mark in the avatar. Signed out, the block stays hidden
    // even for an unverified user.
    struct Case {
        bool signedIn;
        const char *user;
        bool block;
        QString avatar;
        QString name;
    };
    const Case cases[] = {
        {true, R"({"name":"مینا","email":"m@x.io","email_verified":false})", true, QStringLiteral("م"),
         QStringLiteral("مینا")},
        {true, R"({"name":"مینا","email_verified":true})", false, QStringLiteral("م"),
         QStringLiteral("مینا")},
        {true, R"({"name":"","email_verified":1})", true, QStringLiteral("؟"), QString()},
        {true, R"({"email_verified":"true"})", true, QStringLiteral("؟"), QStringLiteral("—")},
        {false, R"({"name":"x","email_verified":false})", false, QStringLiteral("x"), QStringLiteral("x")},
    };
    for (const Case &c : cases) {
        setSessionToken(*store, c.signedIn ? QStringLiteral("tok") : QString());
        store->setSetting(kCloudUserKey, QString::fromUtf8(c.user));
        AccountPage page(*store);
        page.refreshNow();
        EXPECT_EQ(page.verificationShown(), c.block) << c.user;
        EXPECT_EQ(page.avatarText(), c.avatar) << c.user;
        EXPECT_EQ(page.nameText(), c.name) << c.user;
        // The badge is compared with the client's own answer, so page and client cannot disagree
        // about the same stored user.
        const bool verified = cloud->isEmailVerified();
        EXPECT_EQ(page.verifiedBadge()->label(),
                  verified ? QStringLiteral("ایمیل تایید شده") : QStringLiteral("ایمیل تایید نشده"));
    }
    store->setSetting(kCloudUserKey, QString());
    clearSessionToken(*store);

    signInAs(QStringLiteral("mina@example.com"), false);
    auto *page = open(new AccountPage(*store));
    ASSERT_TRUE(page->verificationShown());
    EXPECT_EQ(page->emailText(), ltrIsolate(QStringLiteral("mina@example.com")));
    {
        // The isolated address is drawn at the start of the column (under the name), not
        // at its far end beside the edit button.
        auto *email = page->findChild<TextLabel *>(QStringLiteral("accountEmail"));
        ASSERT_TRUE(email);
        const QImage drawn = email->grab().toImage();
        const QRgb blank = drawn.pixel(0, 0);
        // Starts at the width, meaning no ink found. The leftmost ink must then lie in the right
        // half, as the start is on the right: in a label 400 wide it has to be beyond 200. Being
        // below the width proves that something was drawn at all.
        int firstInk = drawn.width();
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (drawn.pixel(x, y) != blank)
                    firstInk = std::min(firstInk, x);
            }
        }
        // A label as narrow as its text would have ink on both sides, so the label must be wide
        // for the position to mean something.
        EXPECT_GT(email->width(), 300);
        EXPECT_GT(firstInk, drawn.width() / 2);
        EXPECT_LT(firstInk, drawn.width());
    }
    {
        // The code field keeps its label above it while a code is typed.
        auto *field = page->findChild<FormField *>(QStringLiteral("verifyCode"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->lineEdit(), page->codeField());
        QStringList labels;
        for (const TextLabel *label : field->findChildren<TextLabel *>())
            if (label->isVisibleTo(field))
                labels << label->plainText();
        EXPECT_EQ(labels, QStringList{QStringLiteral("کد تایید")});
    }
    page->codeField()->setText(QStringLiteral("000000"));
    page->verify();
    // Checked before events run: one request at a time, so the other actions of the page are
    // locked with it.
    EXPECT_FALSE(page->verifyButton()->isEnabled());
    EXPECT_FALSE(page->resendButton()->isEnabled());
    EXPECT_FALSE(page->signOutTile()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_EQ(recorder->last(), QStringLiteral("کد واردشده درست نیست یا منقضی شده."));
    EXPECT_EQ(page->codeField()->text(), QStringLiteral("000000"));

    page->resend();
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_EQ(recorder->last(), QStringLiteral("کد جدید به ایمیل شما ارسال شد."));
    // Read after the resend, since the latest mailed code is the one to enter.
    page->codeField()->setText(server.lastMailedCode(QStringLiteral("mina@example.com")));
    page->verify();
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    settle();
    EXPECT_EQ(recorder->last(), QStringLiteral("ایمیل شما تایید شد. ✅"));
    EXPECT_TRUE(page->codeField()->text().isEmpty());
    EXPECT_FALSE(page->verificationShown());
    EXPECT_EQ(page->verifiedBadge()->color(), kCloudNoticeColor);
}

// Two pages stand over the root here, so depth 1 at the end means both were closed. Cancelling the
// question must leave the session alone; confirming ends it on the server and here, but removes no
// building.
TEST_F(CloudPagesTest, SignOutAsksThenLandsOnTheHomeWithLocalDataKept)
{
    signInAs(QStringLiteral("mina@example.com"));
    Building b;
    b.id = newId();
    b.name = QStringLiteral("برج");
    store->saveBuilding(b, true);
    open(new SettingsPage(*store));
    auto *page = open(new AccountPage(*store));
    page->confirmSignOut();
    settle();
    shell_test::overlayButton("cancelButton")->click();
    settle();
    EXPECT_TRUE(cloud->isSignedIn());
    page->confirmSignOut();
    settle();
    shell_test::overlayButton("confirmButton")->click();
    ASSERT_TRUE(waitFor([&] { return window->navigator().depth() == 1; }));
    EXPECT_FALSE(cloud->isSignedIn());
    // The fallback x would come back if the key were missing, so the user must be stored as empty
    // rather than left out.
    EXPECT_EQ(store->setting(kCloudUserKey, QStringLiteral("x")), QString());
    EXPECT_EQ(store->buildings().size(), 1);
    EXPECT_EQ(hits(QStringLiteral("/auth/logout")), 1);
}

// The name form and the password form share a page but have separate checks, busy states and
// buttons. Refused input puts an error under its field and sends nothing; a request follows only
// when a form passes its own checks.
TEST_F(CloudPagesTest, ProfileFormsValidateAloneAndSendTrimmedNames)
{
    signInAs(QStringLiteral("mina@example.com"));
    auto *page = open(new ProfilePage(*store));
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("مینا"));
    EXPECT_EQ(page->emailField()->text(), QStringLiteral("mina@example.com"));
    // One letter is left after trimming, below the two required, so the spaces do not count.
    page->nameField()->setText(QStringLiteral(" م "));
    page->saveProfileName();
    EXPECT_EQ(page->nameField()->error(), QStringLiteral("نام باید حداقل ۲ حرف باشد"));
    EXPECT_TRUE(page->currentPasswordField()->error().isEmpty()) << "each form is validated alone";

    // The errors expected under the three fields. The first case fails in each field, showing that
    // the checks do not stop at the first error. The second is both too short and equal to the
    // current password, and the length is reported; equality is reported once the length is
    // enough, as in the third.
    struct Case {
        QString current, fresh, repeat;
        QString currentError, newError, repeatError;
    };
    const Case cases[] = {
        {{},
         QStringLiteral("1234567"),
         QStringLiteral("x"),
         QStringLiteral("رمز عبور فعلی را وارد کنید"),
         QStringLiteral("رمز عبور باید حداقل ۸ کاراکتر باشد"),
         QStringLiteral("تکرار رمز با رمز جدید یکسان نیست")},
        {QStringLiteral("1234567"),
         QStringLiteral("1234567"),
         QStringLiteral("1234567"),
         {},
         QStringLiteral("رمز عبور باید حداقل ۸ کاراکتر باشد"),
         {}},
        {QStringLiteral("password123"),
         QStringLiteral("password123"),
         QStringLiteral("password123"),
         {},
         QStringLiteral("رمز جدید باید با رمز فعلی متفاوت باشد"),
         {}},
    };
    for (const Case &c : cases) {
        page->currentPasswordField()->setText(c.current);
        page->newPasswordField()->setText(c.fresh);
        page->repeatPasswordField()->setText(c.repeat);
        page->submitPasswordChange();
        EXPECT_EQ(page->currentPasswordField()->error(), c.currentError);
        EXPECT_EQ(page->newPasswordField()->error(), c.newError);
        EXPECT_EQ(page->repeatPasswordField()->error(), c.repeatError);
    }
    // Covers the refused name as well as the three password cases, and needs signInAs to have left
    // the request list empty.
    EXPECT_TRUE(server.requests().isEmpty());

    EXPECT_EQ(page->currentPasswordField()->lineEdit()->echoMode(), QLineEdit::Password);
    page->revealAction()->trigger();
    for (FormField *f : {page->currentPasswordField(), page->newPasswordField(), page->repeatPasswordField()})
        EXPECT_EQ(f->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(page->revealAction()->toolTip(), QStringLiteral("پنهان کردن"));

    // A wrong current password keeps the fields; the right one empties them.
    page->currentPasswordField()->setText(QStringLiteral("wrong-one"));
    page->newPasswordField()->setText(QStringLiteral("password456"));
    page->repeatPasswordField()->setText(QStringLiteral("password456"));
    page->submitPasswordChange();
    EXPECT_FALSE(page->changePasswordButton()->isEnabled());
    EXPECT_TRUE(page->saveNameButton()->isEnabled()) << "the two forms run apart";
    ASSERT_TRUE(waitFor([&] { return !page->changingPassword(); }));
    EXPECT_EQ(recorder->last(), QStringLiteral("رمز عبور فعلی اشتباه است."));
    EXPECT_EQ(page->currentPasswordField()->text(), QStringLiteral("wrong-one"));
    // Only this field is set again: the failure kept the other two, which still hold password456.
    page->currentPasswordField()->setText(QStringLiteral("password123"));
    page->submitPasswordChange();
    ASSERT_TRUE(waitFor([&] { return !page->changingPassword(); }));
    EXPECT_EQ(recorder->last(), QStringLiteral("رمز عبور تغییر کرد."));
    EXPECT_TRUE(page->newPasswordField()->text().isEmpty());
    // last(), because the attempt with the wrong password is in the list as well.
    const auto sent = server.requestsTo(QStringLiteral("/password/change")).last().json();
    EXPECT_EQ(sent.value(QStringLiteral("password_confirmation")).toString(), QStringLiteral("password456"));

    page->nameField()->setText(QStringLiteral("  مینا رضایی "));
    page->saveProfileName();
    ASSERT_TRUE(waitFor([&] { return !page->savingName(); }));
    EXPECT_EQ(recorder->last(), QStringLiteral("نام شما به‌روز شد."));
    EXPECT_EQ(cloud->cloudUser().value(QStringLiteral("name")).toString(), QStringLiteral("مینا رضایی"));

    // No stored e-mail: the note names "ایمیل شما".
    store->setSetting(kCloudUserKey, QStringLiteral("{}"));
    page->refreshNow();
    EXPECT_TRUE(page->passwordNote().contains(ltrIsolate(QStringLiteral("ایمیل شما"))));
}

// ---- cloud sync ----

TEST_F(CloudPagesTest, CloudSyncListsCreatesInvitesJoinsAndSyncs)
{
    server.addUser(QStringLiteral("ali@example.com"), QStringLiteral("password123"), QStringLiteral("علی"));
    signInAs(QStringLiteral("mina@example.com"));
    auto *page = open(new CloudSyncPage(*store));
    // The list has no value until the first load has been answered, which tells loading from an
    // empty list.
    ASSERT_TRUE(waitFor([&] { return page->workspaces().has_value(); }));
    EXPECT_TRUE(page->workspaces()->isEmpty());
    ASSERT_TRUE(page->findChild<QWidget *>(QStringLiteral("noWorkspaces")));

    // A blank name sends nothing; the prefilled one makes a workspace.
    page->promptNewWorkspace();
    settle();
    auto *field = inOpenDialog<FormField>("promptField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("ساختمان من"));
    field->lineEdit()->setText(QStringLiteral("   "));
    shell_test::overlayButton("confirmButton")->click();
    settle();
    EXPECT_FALSE(page->isBusy());
    // Listing and creating use the same path, so the single hit is the load at the start and the
    // blank name added none.
    EXPECT_EQ(hits(QStringLiteral("/workspaces")), 1);
    page->promptNewWorkspace();
    settle();
    shell_test::overlayButton("confirmButton")->click();
    // The new list can arrive before the page is free again, so both are awaited.
    ASSERT_TRUE(waitFor([&] { return page->workspaces() && page->workspaces()->size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_EQ(recorder->last(),
              QStringLiteral(
                  "فضای کاری ساخته شد؛ حالا «همگام‌سازی» را بزنید."));
    const QString uuid = page->workspaces()->first().value(QStringLiteral("uuid")).toString();
    EXPECT_FALSE(isAutoSyncEnabled(*cloud)) << "a new workspace is not chosen by itself";

    // Invite: the code dialog keeps the page busy until it is closed.
    page->promptInviteMember(uuid);
    settle();
    inOpenDialog<FormField>("promptField")->lineEdit()->setText(QStringLiteral(" Ali@Example.COM "));
    shell_test::overlayButton("confirmButton")->click();
    ASSERT_TRUE(waitFor([&] { return inOpenDialog("inviteCode") != nullptr; }));
    EXPECT_TRUE(page->isBusy());
    for (QWidget *control : page->actionControls())
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(
        server.requestsTo(QStringLiteral("/invites")).last().json().value(QStringLiteral("email")).toString(),
        QStringLiteral("ali@example.com"));
    shell_test::overlayButton("confirmButton")->click();
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));

    // Sync by hand: while it runs the card's button says so beside a progress ring; nothing
    // new, all three counts zero.
    server.delayNext(300, QStringLiteral("/blob"));
    page->syncWorkspaceNow(uuid);
    // The delayed reply leaves time to see the running state: the page names the workspace being
    // synced, and that name is empty again at the end.
    EXPECT_EQ(page->syncingWorkspace(), uuid);
    // Looks the button up on each call, so a card rebuilt during the sync is found with its new
    // button.
    auto syncButton = [&] { return page->findChild<QPushButton *>(QStringLiteral("syncButton")); };
    ASSERT_NE(syncButton(), nullptr);
    EXPECT_EQ(syncButton()->text(), QStringLiteral("در حال همگام‌سازی…"));
    EXPECT_NE(syncButton()->findChild<QWidget *>(QStringLiteral("busyRing")), nullptr);
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_TRUE(page->syncingWorkspace().isEmpty());
    EXPECT_EQ(syncButton()->text(), QStringLiteral("همگام‌سازی"));
    EXPECT_EQ(syncButton()->findChild<QWidget *>(QStringLiteral("busyRing")), nullptr);
    EXPECT_EQ(
        recorder->last(),
        QStringLiteral(
            "همگام‌سازی انجام شد — ۰ مورد جدید، ۰ به‌روزرسانی، ۰ حذف."));
    EXPECT_TRUE(store->setting(kLastAutoSyncAtKey).isEmpty()) << "a sync by hand is no automatic run";

    // The auto-sync switch moves between workspaces.
    const QString second = server.addWorkspace(QStringLiteral("mina@example.com"), QStringLiteral("دوم"));
    page->reloadWorkspaces();
    ASSERT_TRUE(waitFor([&] { return page->workspaces()->size() == 2; }));
    page->setAutoSync(uuid, true);
    // One setting holds the chosen workspace, so switching the second on switches the first off.
    page->setAutoSync(second, true);
    EXPECT_EQ(chosenWorkspaceUuid(*cloud), second);
    settle();
    int on = 0;
    for (auto *toggle : page->findChildren<SwitchButton *>(QStringLiteral("autoSyncSwitch")))
        on += toggle->isChecked();
    EXPECT_EQ(on, 1);
    page->setAutoSync(second, false);
    EXPECT_EQ(store->setting(kCloudWorkspaceKey), QString());
    EXPECT_EQ(store->setting(kCloudAutoSyncKey), QStringLiteral("0"));

    // A code with Persian digits in lower case goes in upper case with ASCII digits; a wrong one shows its
    // sentence.
    page->promptInviteCode();
    settle();
    inOpenDialog<FormField>("promptField")->lineEdit()->setText(QStringLiteral(" ab۱۲cd۳۴ "));
    shell_test::overlayButton("confirmButton")->click();
    ASSERT_TRUE(waitFor([&] { return !page->isBusy() && !recorder->snacks.isEmpty(); }));
    settle();
    EXPECT_EQ(server.requestsTo(QStringLiteral("/invites/accept"))
                  .last()
                  .json()
                  .value(QStringLiteral("code"))
                  .toString(),
              QStringLiteral("AB12CD34"));
    EXPECT_EQ(recorder->last(), QStringLiteral("کد دعوت نامعتبر یا منقضی است."));
}

// Feeds the page a scripted list with one owned and one shared workspace, and compares the cards
// in that order: the owner can invite and sees no owner line, the member sees whose it is and
// cannot invite.
TEST_F(CloudPagesTest, CloudSyncCardsOfOwnerAndGuest)
{
    signInAs(QStringLiteral("mina@example.com"));
    server.addUser(QStringLiteral("owner@example.com"), QStringLiteral("password123"),
                   QStringLiteral("مالک"));
    const QString mine = server.addWorkspace(QStringLiteral("mina@example.com"), QStringLiteral("برج من"));
    // A guest's workspace: the server lists it with the owner's e-mail.
    server.failNext(
        200,
        QJsonDocument(
            QJsonObject{
                {QStringLiteral("workspaces"),
                 QJsonArray{QJsonObject{{QStringLiteral("uuid"), mine},
                                        {QStringLiteral("name"), QStringLiteral("برج من")},
                                        {QStringLiteral("role"), QStringLiteral("owner")},
                                        {QStringLiteral("data_updated_at"), 0}},
                            QJsonObject{{QStringLiteral("uuid"), QStringLiteral("g-1")},
                                        {QStringLiteral("name"), QStringLiteral("برج دوست")},
                                        {QStringLiteral("role"), QStringLiteral("member")},
                                        {QStringLiteral("owner_email"), QStringLiteral("owner@example.com")},
                                        {QStringLiteral("data_updated_at"), 1700000000}}}}})
            .toJson(),
        QStringLiteral("/workspaces"));
    // Opened after the reply was queued, because the page asks for the list by itself once it is
    // open. With status 200 the scripted reply counts as a normal answer, not a failure.
    auto *page = open(new CloudSyncPage(*store));
    ASSERT_TRUE(waitFor([&] { return page->workspaces() && page->workspaces()->size() == 2; }));
    settle();
    const auto cards = page->findChildren<QWidget *>(QStringLiteral("workspaceCard"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(cards[0]->findChild<QPushButton *>(QStringLiteral("inviteButton")));
    EXPECT_FALSE(cards[0]->findChild<TextLabel *>(QStringLiteral("ownerLine")));
    // A server time of 0 means that nothing has been uploaded yet.
    EXPECT_EQ(cards[0]->findChild<TextLabel *>(QStringLiteral("serverState"))->plainText(),
              QStringLiteral("هنوز داده‌ای روی سرور نیست"));
    EXPECT_FALSE(cards[1]->findChild<QPushButton *>(QStringLiteral("inviteButton")));
    EXPECT_EQ(cards[1]->findChild<TextLabel *>(QStringLiteral("ownerLine"))->plainText(),
              QStringLiteral("مالک: ") + ltrIsolate(QStringLiteral("owner@example.com")));
    // The server gives seconds and the formatter takes milliseconds: 1700000000 becomes
    // 1700000000000.
    EXPECT_EQ(cards[1]->findChild<TextLabel *>(QStringLiteral("serverState"))->plainText(),
              QStringLiteral("آخرین به‌روزرسانی سرور: ") +
                  formatJalaliLong(1700000000000));
}

// The held request gets no answer, so the timeout has to end the load, and the timeouts are
// shortened beforehand. The result is an empty list, not a missing one, so the page does not stay
// in its loading state.
TEST_F(CloudPagesTest, FailedListLoadLeavesAnEmptyListAndTheMessage)
{
    setCloudTimeoutsForTesting(CloudTimeouts{1500, 300});
    server.holdNext(QStringLiteral("/workspaces"));
    auto *page = open(new CloudSyncPage(*store));
    ASSERT_TRUE(waitFor([&] { return page->workspaces().has_value(); }));
    settle();
    EXPECT_TRUE(page->workspaces()->isEmpty());
    EXPECT_EQ(recorder->last(), QStringLiteral("سرور پاسخ نداد؛ دوباره امتحان کنید."));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("verifyNotice"))->isHidden());
}

// ---- support tickets ----

TEST_F(CloudPagesTest, TicketsListOpensCreatesAndReplies)
{
    signInAs(QStringLiteral("mina@example.com"));
    auto *list = open(new SupportTicketsPage(*store));
    ASSERT_TRUE(waitFor([&] { return list->tickets().has_value(); }));
    settle();
    ASSERT_TRUE(list->emptyState());
    EXPECT_EQ(list->emptyState()->titleLabel()->plainText(),
              QStringLiteral("هنوز تیکتی ثبت نکرده‌اید"));
    // The empty view takes 70% of the window's height, and a reload that finds the list
    // still empty leaves the view's column as it was.
    EXPECT_GE(list->emptyState()->height(), qRound(window->height() * 0.7));
    // If a reload left a spacer behind, this count would grow with each one.
    const int emptyColumn = list->emptyState()->parentWidget()->layout()->count();
    QPointer<EmptyState> firstEmpty = list->emptyState();
    list->reloadTicketList();
    // The guarded pointer turns null when the first view is deleted. Without this wait the old
    // column could be compared with itself.
    ASSERT_TRUE(waitFor([&] { return firstEmpty.isNull(); }));
    settle();
    EXPECT_EQ(list->emptyState()->parentWidget()->layout()->count(), emptyColumn);
    // Loading and creating use the same path, so the loads are cleared away before requests are
    // counted.
    server.clearRequests();

    list->startNewTicket();
    settle();
    auto *sheet = window->findChild<NewTicketSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->category(), QStringLiteral("technical"));
    sheet->setCategory(QStringLiteral("suggestion"));
    sheet->subjectField()->setText(QStringLiteral(" صدای آسانسور "));
    // Four characters are left after trimming, one too few; the five sent below are accepted.
    sheet->messageField()->setText(QStringLiteral(" ۱۲۳۴ "));
    sheet->submit();
    settle();
    EXPECT_EQ(recorder->last(), QStringLiteral("موضوع و متن پیام را کامل بنویسید."));
    EXPECT_EQ(hits(QStringLiteral("/tickets")), 0);
    sheet->messageField()->setText(QStringLiteral("۱۲۳۴۵"));
    sheet->submit();
    EXPECT_TRUE(sheet->isSending());
    // A created ticket opens by itself, so the new page on top is the sign that the request
    // succeeded.
    ASSERT_TRUE(
        waitFor([&] { return qobject_cast<TicketDetailPage *>(window->navigator().top()) != nullptr; }));
    auto *detail = qobject_cast<TicketDetailPage *>(window->navigator().top());
    // The first request since the list was cleared is the creation; a reload of the list may come
    // after it.
    const auto created = server.requestsTo(QStringLiteral("/tickets")).value(0).json();
    EXPECT_EQ(created.value(QStringLiteral("category")).toString(), QStringLiteral("suggestion"));
    EXPECT_EQ(created.value(QStringLiteral("subject")).toString(), QStringLiteral("صدای آسانسور"));
    ASSERT_TRUE(waitFor([&] { return detail->ticket().has_value(); }));
    EXPECT_EQ(detail->refreshTimer().interval(), 45000);
    // Qt lets a coarse timer be up to 5 percent off, which at 45 seconds would be more than 2
    // seconds.
    EXPECT_EQ(detail->refreshTimer().timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(detail->refreshTimer().isActive());
    EXPECT_FALSE(detail->replyBar()->isHidden());

    // One character after trimming is not sent; two are, and Ctrl+Enter sends.
    const int before = hits(QStringLiteral("/messages"));
    // Counts are compared with the one taken above, not with zero, so earlier requests to this
    // path do no harm.
    detail->replyField()->setPlainText(QStringLiteral(" ب "));
    detail->sendReply();
    settle();
    EXPECT_EQ(hits(QStringLiteral("/messages")), before);
    detail->replyField()->setPlainText(QStringLiteral("بله"));
    detail->replyField()->setFocus();
    QTest::keyClick(detail->replyField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(
        waitFor([&] { return !detail->isSending() && detail->replyField()->toPlainText().isEmpty(); }));
    EXPECT_EQ(hits(QStringLiteral("/messages")), before + 1);
    EXPECT_TRUE(detail->shownTexts().contains(QStringLiteral("بله")));

    // A silent reload that fails changes nothing; the staff's answer arrives with the next one.
    const QStringList shown = detail->shownTexts();
    // Queued before the reload it has to hit. The reload is a silent one, so its failure may
    // neither remove nor change a shown text.
    server.failNext(500, "{}", QStringLiteral("/tickets/"));
    detail->reloadTicketDetail(true);
    settle();
    waitFor([&] { return server.requestsTo(QStringLiteral("/tickets/")).size() > 0; });
    settle();
    EXPECT_EQ(detail->shownTexts(), shown);
    const QString answer = QStringLiteral(
        "سلام؛ پیشنهاد شما ثبت شد و در نسخه بعدی بررسی می‌شود.");
    server.answerTicket(server.ticketUuids().first(), answer);
    detail->reloadTicketDetail(true);
    ASSERT_TRUE(waitFor([&] { return detail->shownTexts().contains(answer); }));
    // A message that fits the bubble's room stands on one line.
    settle();
    // Counted so that the width check is known to have run, and to show that reloading did not add
    // the message twice.
    int answers = 0;
    for (TextLabel *body : detail->findChildren<TextLabel *>(QStringLiteral("messageBody"))) {
        if (body->plainText() != answer)
            continue;
        ++answers;
        // At least as wide as the whole text on one line, so it was not wrapped.
        EXPECT_GE(body->width(), QFontMetrics(body->font()).horizontalAdvance(answer));
    }
    EXPECT_EQ(answers, 1);

    // Close, pressed where the bar draws it (the title beside it leaves it its room): the
    // bar goes, "تیکت جدید" comes, the list ends with the closed line.
    QToolButton *close = detail->closeAction();
    ASSERT_FALSE(close->isHidden());
    // Asks the window which widget lies at the button's centre. A title stretched over the button
    // would be returned instead, though a click sent straight to the button would still seem to
    // work.
    QWidget *pressed = window->childAt(close->mapTo(window.get(), close->rect().center()));
    ASSERT_EQ(pressed, close);
    QTest::mouseClick(pressed, Qt::LeftButton);
    settle();
    shell_test::overlayButton("confirmButton")->click();
    ASSERT_TRUE(waitFor([&] { return detail->replyBar()->isHidden(); }));
    EXPECT_FALSE(detail->newTicketButton()->isHidden());
    EXPECT_TRUE(detail->closeAction()->isHidden());
    EXPECT_EQ(detail->shownTexts().last(), QStringLiteral("این تیکت بسته شده است."));
    EXPECT_EQ(server.ticketStatus(server.ticketUuids().first()), QStringLiteral("closed"));

    // Back on the list: it loads again and shows the ticket.
    window->navigator().pop();
    // The list was empty when the new ticket was started, so the one ticket in it comes from a
    // later load.
    ASSERT_TRUE(waitFor([&] { return list->tickets() && list->tickets()->size() == 1; }));
    // Walks the model and reports a breach of the model rules as a test failure.
    QAbstractItemModelTester tester(list->model());
    EXPECT_EQ(ticketDetailsLine(list->tickets()->first()).section(QStringLiteral("  •  "), 0, 0),
              QStringLiteral("پیشنهاد"));

    // Right to left, the row's subject (the only text in the dark ink) stands beside the
    // category's box at the start (the right), not at the far end by the chevron.
    const Qt::LayoutDirection direction = QApplication::layoutDirection();
    // The direction belongs to the whole application, so it is saved above and put back once the
    // picture has been taken.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    window->setLayoutDirection(Qt::RightToLeft);
    settle();
    const QRect row = list->view()->visualRect(list->model()->index(0, 0));
    const QImage drawn = list->view()->viewport()->grab(row).toImage();
    int darkStart = 0;
    int darkEnd = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb px = drawn.pixel(x, y);
            // Dark means opaque and a grey value below 60 of 255. In a row 360 wide, x from 180 up
            // counts for the start and the rest for the end, so a subject drawn on the wrong side
            // shows up in darkEnd.
            if (qAlpha(px) == 255 && qGray(px) < 60)
                ++(x >= drawn.width() / 2 ? darkStart : darkEnd);
        }
    }
    QApplication::setLayoutDirection(direction);
    EXPECT_GT(darkStart, 0);
    EXPECT_EQ(darkEnd, 0);
}

// A failed load is shown in the page and leaves what it had. With nothing loaded yet the error
// becomes the title of the empty view; with tickets on screen they stay and the notice card
// appears; a single ticket has an error view of its own.
TEST_F(CloudPagesTest, TicketLoadFailures)
{
    signInAs(QStringLiteral("mina@example.com"));
    // A failed first load: the empty view with the error as its title.
    server.failNext(503, "{}", QStringLiteral("/tickets"));
    auto *list = open(new SupportTicketsPage(*store));
    ASSERT_TRUE(waitFor([&] { return list->tickets().has_value(); }));
    settle();
    EXPECT_EQ(list->emptyState()->titleLabel()->plainText(),
              QStringLiteral("خطای سرور؛ کمی بعد دوباره امتحان کنید."));
    // A failed reload with tickets shown keeps them and puts the notice first.
    awaitResult<QJsonObject>([&](auto done) {
        // Created through the client and not the page, so the list knows nothing of it until it
        // reloads.
        createTicket(*cloud, QStringLiteral("موضوع"), QStringLiteral("other"), QStringLiteral("متن پیام"),
                     done);
    });
    list->reloadTicketList();
    ASSERT_TRUE(waitFor([&] { return list->tickets()->size() == 1; }));
    server.failNext(503, "{}", QStringLiteral("/tickets"));
    list->reloadTicketList();
    ASSERT_TRUE(waitFor([&] { return list->error().has_value(); }));
    settle();
    EXPECT_EQ(list->tickets()->size(), 1);
    EXPECT_FALSE(list->noticeCard()->isHidden());

    // A ticket that is not there: the error view (not a snackbar); an empty id never leaves.
    auto *detail = open(new TicketDetailPage(*store, QStringLiteral("missing")));
    ASSERT_TRUE(waitFor([&] { return detail->error().has_value(); }));
    EXPECT_EQ(*detail->error(), QStringLiteral("مورد درخواستی پیدا نشد."));
    server.clearRequests();
    auto *empty = open(new TicketDetailPage(*store, QString()));
    ASSERT_TRUE(waitFor([&] { return empty->error().has_value(); }));
    EXPECT_TRUE(server.requests().isEmpty());
}

// ---- update check ----

TEST_F(CloudPagesTest, UpdateCheckOffersSkipsAndForces)
{
    platform::RecordingUrlLauncher launcher;
    platform::ScopedUrlLauncher scoped(launcher);
    // Puts a fresh gate at the root, as at a new start of the application, while the store keeps
    // the skipped version.
    auto makeGate = [&] {
        auto *gate = new AppGate(*store, new QWidget);
        window->navigator().setRoot(gate);
        settle();
        return gate;
    };
    server.setVersionReply(
        QJsonDocument::fromJson(R"({"version":"1.3.0","url":"https://ravelto.app/d","changelog":"  \n "})")
            .object());
    AppGate *gate = makeGate();
    runUpdateCheck(*gate);
    ASSERT_TRUE(waitFor([&] { return inOpenDialog("updateDialog") != nullptr; }));
    EXPECT_FALSE(gate->forcedUpdateShown());
    shell_test::overlayButton("laterButton")->click();
    settle();
    // The button remembers the version that was offered, so a higher number is offered again.
    EXPECT_EQ(store->setting(kSkippedVersionKey), QStringLiteral("1.3.0"));

    // The same version again: nothing; a later one is offered, and "دانلود" opens its link.
    gate = makeGate();
    runUpdateCheck(*gate);
    // An offer that must not come cannot be waited for. The second request is awaited instead,
    // then events are run so that a wrong dialog would have had time to open.
    waitFor([&] { return hits(QStringLiteral("/app/version")) >= 2; });
    settle();
    EXPECT_FALSE(inOpenDialog("updateDialog"));
    // It is offered too when a page stands over the home (the only building, opened at start).
    server.setVersionReply(
        QJsonDocument::fromJson(R"({"version":"1.3.1","url":"https://ravelto.app/d"})").object());
    window->navigator().push(new QWidget);
    settle();
    // Proves that the home is covered, so the offer that follows cannot depend on the gate being
    // visible.
    ASSERT_FALSE(gate->isVisible());
    runUpdateCheck(*gate);
    ASSERT_TRUE(waitFor([&] { return inOpenDialog("updateDialog") != nullptr; }));
    shell_test::overlayButton("downloadButton")->click();
    settle();
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0], QUrl(QStringLiteral("https://ravelto.app/d")));

    // A forced version, even the skipped one, puts the gate in the home's place, and closes
    // the pages opened over the home before the answer came (the only building, opened at
    // start), which would hide it.
    server.setVersionReply(
        QJsonDocument::fromJson(R"({"version":"1.3.0","url":"https://ravelto.app/d","force":true})")
            .object());
    // More than one page is laid over the gate, so closing only the top one would not be enough.
    window->navigator().push(new QWidget);
    window->navigator().push(new QWidget);
    settle();
    runUpdateCheck(*gate);
    ASSERT_TRUE(waitFor([&] { return gate->forcedUpdateShown(); }));
    settle();
    EXPECT_TRUE(gate->findChild<UpdateGate *>());
    EXPECT_EQ(window->navigator().top(), gate);
    EXPECT_TRUE(gate->findChild<UpdateGate *>()->isVisible());
    EXPECT_FALSE(gate->findChild<QWidget *>(QStringLiteral("changelogCard")));

    // Only a valid https link with a host is handed over.
    for (const char *bad : {"http://ravelto.app/d", "https:///d", "javascript:alert(1)", "ftp://x/y", ""})
        EXPECT_THROW(openUpdateLink(QString::fromLatin1(bad)), Error) << bad;
    // Still the one link from the dialog: the bad ones were refused before they reached the
    // launcher.
    EXPECT_EQ(launcher.opened.size(), 1);

    // No browser takes the gate's download: the failure offers the link to copy.
    launcher.result = false;
    shell_test::click(gate->findChild<QPushButton *>(QStringLiteral("downloadButton")));
    // Read before events run, because the recorder hides a snackbar on the next turn and its
    // action would go with it.
    const SnackSpec *failed = window->messenger().current();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, QStringLiteral("پیوند دانلود باز نشد."));
    EXPECT_EQ(failed->actionLabel, QStringLiteral("کپی پیوند"));
    window->messenger().triggerAction();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://ravelto.app/d"));
    EXPECT_EQ(recorder->last(), QStringLiteral("پیوند کپی شد."));
}

// ---- the status tile and the settings entries ----

TEST_F(CloudPagesTest, StatusTileFollowsTheAutoSyncSettings)
{
    // Three things change in turn: the stored error, the chosen workspace and the session. The
    // tile needs both of the last two, so it appears only when the token is set.
    AutoSyncStatusTile tile(*store);
    EXPECT_TRUE(tile.isHidden());
    store->setSetting(kLastAutoSyncErrorKey, QStringLiteral("قدیمی"));
    settle();
    EXPECT_TRUE(tile.isHidden()) << "an old error shows nothing while auto-sync is off";
    setAutoSyncWorkspace(*cloud, QStringLiteral("w-1"));
    settle();
    EXPECT_TRUE(tile.isHidden()) << "signed out nothing syncs";
    setSessionToken(*store, QStringLiteral("token-1"));
    settle();
    EXPECT_FALSE(tile.isHidden());
    // The old error counts again as soon as the tile is shown, ahead of the plain message that
    // sync is on.
    EXPECT_FALSE(tile.isOk());
    EXPECT_EQ(tile.toolTip(), QStringLiteral("همگام‌سازی ناموفق: قدیمی"));
    store->setSetting(kLastAutoSyncErrorKey, QString());
    settle();
    EXPECT_EQ(tile.toolTip(), QStringLiteral("همگام‌سازی خودکار روشن است"));
    // 5 times 60000 ms is five minutes, which the tip gives in whole minutes.
    store->setSetting(kLastAutoSyncAtKey, QString::number(nowMillis() - 5 * 60000));
    settle();
    EXPECT_EQ(tile.toolTip(), QStringLiteral("آخرین همگام‌سازی: ۵ دقیقه پیش"));
    // Signing out hides it at once, though the workspace stays chosen.
    clearSessionToken(*store);
    settle();
    EXPECT_TRUE(tile.isHidden());

    auto *settings = open(new SettingsPage(*store));
    auto *account = settings->findChild<QWidget *>(QStringLiteral("accountEntry"));
    ASSERT_TRUE(account);
    QTest::mouseClick(account, Qt::LeftButton);
    settle();
    EXPECT_TRUE(qobject_cast<SignInPage *>(window->navigator().top())) << "signed out: the sign-in page";
}

// ---- automatic sync with the service ----

// Tried as a manager would: an automatic run fails, then a sync by hand succeeds. The
// home's tile then shows no failure but that sync's time; a sync by hand that fails
// shows there as an automatic failure does, and another workspace's sync leaves the
// tile alone. A record of the server's copy deleted here is told, and why.
TEST_F(CloudPagesTest, TheTileTellsTheLatestSyncOfTheChosenWorkspace)
{
    signInAs(QStringLiteral("mina@example.com"));
    const QString uuid = server.addWorkspace(QStringLiteral("mina@example.com"), QStringLiteral("برج"));
    const QString other = server.addWorkspace(QStringLiteral("mina@example.com"), QStringLiteral("دوم"));
    Building b;
    b.id = QStringLiteral("b-yas");
    b.name = QStringLiteral("برج یاس");
    store->saveBuilding(b, true);
    setAutoSyncWorkspace(*cloud, uuid);
    AutoSyncStatusTile tile(*store);
    settle();
    ASSERT_FALSE(tile.isHidden());

    std::unique_ptr<AutoSyncClient> client = createAutoSyncClient(*store);
    // The scheduler works with the store and the client, so the client is declared first and
    // outlives it.
    AutoSyncScheduler scheduler(*store, *client);
    // One failure only: the sync by hand further down meets a working server.
    server.failNext(500, "{}", QStringLiteral("/blob"));
    scheduler.runAutoSync();
    ASSERT_TRUE(waitFor([&] { return !scheduler.autoSyncRunning(); }));
    settle();
    EXPECT_FALSE(tile.isOk());
    const QString serverError = QStringLiteral("خطای سرور؛ کمی بعد دوباره امتحان کنید.");
    EXPECT_EQ(tile.toolTip(), QStringLiteral("همگام‌سازی ناموفق: ") + serverError);

    auto *page = open(new CloudSyncPage(*store));
    ASSERT_TRUE(waitFor([&] { return page->workspaces().has_value(); }));
    // Clears the recorded snackbars first, so a snackbar found afterwards belongs to this run, and
    // reports whether it ended in time.
    const auto syncByHand = [&](const QString &workspace) {
        recorder->snacks.clear();
        page->syncWorkspaceNow(workspace);
        return waitFor([&] { return !page->isBusy() && !recorder->snacks.isEmpty(); });
    };
    ASSERT_TRUE(syncByHand(uuid));
    settle();
    EXPECT_TRUE(tile.isOk());
    EXPECT_EQ(tile.toolTip(), QStringLiteral("آخرین همگام‌سازی: همین حالا"));
    EXPECT_EQ(
        recorder->last(),
        QStringLiteral(
            "همگام‌سازی انجام شد — ۰ مورد جدید، ۰ به‌روزرسانی، ۰ حذف."));
    // Makes sure the building did reach the server, without which the deletion below would prove
    // nothing.
    ASSERT_TRUE(server.blobData(uuid).contains(QStringLiteral("برج یاس")));

    // Deleted here, still on the server: it does not come back, and the summary says why.
    store->deleteBuilding(b.id);
    ASSERT_TRUE(syncByHand(uuid));
    EXPECT_EQ(
        recorder->last(),
        QStringLiteral(
            "همگام‌سازی انجام شد — ۰ مورد جدید، ۰ به‌روزرسانی، ۰ حذف. ۱ مورد "
            "از سرور برنگشت، چون اینجا حذف شده و حذفش تازه‌تر از نسخه سرور "
            "است."));
    // Gone on both sides: the server's copy did not bring it back, and the deletion was passed on
    // to the server.
    EXPECT_EQ(store->building(b.id), nullptr);
    EXPECT_FALSE(server.blobData(uuid).contains(QStringLiteral("برج یاس")));

    // A sync by hand that fails is on the tile too: no success shown after a failure.
    server.failNext(500, "{}", QStringLiteral("/blob"));
    ASSERT_TRUE(syncByHand(uuid));
    EXPECT_EQ(recorder->last(), serverError);
    settle();
    EXPECT_FALSE(tile.isOk());
    EXPECT_EQ(tile.toolTip(), QStringLiteral("همگام‌سازی ناموفق: ") + serverError);

    // Another workspace's success says nothing of the chosen one's sync.
    ASSERT_TRUE(syncByHand(other));
    settle();
    EXPECT_FALSE(tile.isOk());
}

// Covers three ways an automatic run can end: a result, a failure with its message, and a skipped
// run with neither. The callback is called in each, so a caller waiting for it is not left
// hanging.
TEST_F(CloudPagesTest, AutomaticClientSyncsTheChosenWorkspace)
{
    signInAs(QStringLiteral("mina@example.com"));
    const QString uuid = server.addWorkspace(QStringLiteral("mina@example.com"), QStringLiteral("برج"));
    std::unique_ptr<AutoSyncClient> client = createAutoSyncClient(*store);
    EXPECT_FALSE(client->isAutoSyncEnabled());
    setAutoSyncWorkspace(*cloud, uuid);
    EXPECT_TRUE(client->isAutoSyncEnabled());
    std::optional<AutoSyncOutcome> outcome;
    // The callback writes into a local by reference, so the test waits for it before leaving this
    // scope.
    client->autoSyncIfEnabled([&](const AutoSyncOutcome &o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->failed);
    ASSERT_TRUE(outcome->result);
    // The revision reported is the store's current one, so the run itself left nothing behind that
    // still needs exporting.
    EXPECT_EQ(outcome->exportedRevision, store->revision());
    EXPECT_FALSE(store->setting(kLastAutoSyncAtKey).isEmpty());
    EXPECT_EQ(server.blobVersion(uuid), 1);

    // A failure arrives with its sentence.
    server.failNext(500, "{}", QStringLiteral("/blob"));
    // Emptied before each run, or the wait would end at once on the old outcome.
    outcome.reset();
    client->autoSyncIfEnabled([&](const AutoSyncOutcome &o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->failed);
    EXPECT_EQ(outcome->errorMessage, QStringLiteral("خطای سرور؛ کمی بعد دوباره امتحان کنید."));

    // Signed out: skipped, no request.
    clearSessionToken(*store);
    server.clearRequests();
    outcome.reset();
    client->autoSyncIfEnabled([&](const AutoSyncOutcome &o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->failed);
    EXPECT_FALSE(outcome->result);
    EXPECT_TRUE(server.requests().isEmpty());
}

// ---- pictures ----

TEST_F(CloudPagesTest, Pictures)
{
    // Fills the server with a user, a workspace and an answered ticket first, so the pages have
    // something to show.
    signInAs(QStringLiteral("mina@example.com"), false, QStringLiteral("مینا رضایی"));
    const QString uuid = server.addWorkspace(QStringLiteral("mina@example.com"), QStringLiteral("برج یاس"));
    setAutoSyncWorkspace(*cloud, uuid);
    awaitResult<QJsonObject>([&](auto done) {
        createTicket(*cloud, QStringLiteral("صدای آسانسور هنگام حرکت"), QStringLiteral("technical"),
                     QStringLiteral("از دیروز آسانسور هنگام حرکت صدای زیادی دارد."), done);
    });
    const QString ticket = server.ticketUuids().first();
    server.answerTicket(ticket, QStringLiteral("سلام؛ لطفا شماره ساختمان و واحد را بفرمایید تا بررسی کنیم."));
    // The fixture's window is not used for the pictures; it is released here and made again at the
    // end.
    window.reset();
    // Keeps events running for the given time, which a plain sleep would not, so pages can load
    // and draw.
    auto wait = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    shell_test::savePagePictures(QStringLiteral("cloud"), QStringLiteral("sign-in"),
                                 [&] { return new SignInPage(*store); });
    shell_test::savePagePictures(
        QStringLiteral("cloud"), QStringLiteral("sign-up"), [&] { return new SignInPage(*store); },
        [](QWidget *p) { static_cast<SignInPage *>(p)->setMode(SignInPage::AuthMode::signUp); });
    shell_test::savePagePictures(QStringLiteral("cloud"), QStringLiteral("account"),
                                 [&] { return new AccountPage(*store); });
    shell_test::savePagePictures(QStringLiteral("cloud"), QStringLiteral("profile"),
                                 [&] { return new ProfilePage(*store); });
    shell_test::savePagePictures(
        QStringLiteral("cloud"), QStringLiteral("cloud-sync"), [&] { return new CloudSyncPage(*store); },
        [&](QWidget *) { wait(600); });
    // A sync by hand while it runs (its upload held by the service).
    shell_test::savePagePictures(
        QStringLiteral("cloud"), QStringLiteral("cloud-syncing"), [&] { return new CloudSyncPage(*store); },
        [&](QWidget *p) {
            // The list has to be loaded before the sync starts. The upload is then held, so the
            // picture is taken while the sync is still running.
            wait(600);
            server.holdNext(QStringLiteral("/blob"));
            static_cast<CloudSyncPage *>(p)->syncWorkspaceNow(uuid);
            wait(100);
        });
    shell_test::savePagePictures(
        QStringLiteral("cloud"), QStringLiteral("tickets"), [&] { return new SupportTicketsPage(*store); },
        [&](QWidget *) { wait(600); });
    shell_test::savePagePictures(
        QStringLiteral("cloud"), QStringLiteral("ticket"),
        [&] { return new TicketDetailPage(*store, ticket); }, [&](QWidget *) { wait(600); });
    shell_test::savePagePictures(
        QStringLiteral("cloud"), QStringLiteral("new-ticket"), [&] { return new QWidget; },
        [&](QWidget *p) { showNewTicketSheet(*store, p, {}); });
    UpdateInfo info{QStringLiteral("2.0.0"), QStringLiteral("https://ravelto.app/d"), true,
                    QStringLiteral("گزارش تازه صندوق\nرفع خطای چاپ")};
    shell_test::savePagePictures(QStringLiteral("cloud"), QStringLiteral("update-gate"),
                                 [&] { return new UpdateGate(info); });
    // TearDown uses the window without a null check, so there has to be one again.
    window = shell_test::makeWindow();
}
