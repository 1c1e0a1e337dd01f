/*
 * Exercises the cloud client of the program: the sentences shown for failed calls, the text
 * helpers, the requests put on the wire, and what the replies do to the session. The first tests
 * call pure functions on hand-made ApiException values and strings. The CloudTest ones go through
 * the fixture: a call starts on cloud, the test server records the request and answers it or fails
 * it as told, and awaitResult hands back the ApiResult. Tests then compare the recorded request,
 * the error's status and code, and the state left in the secret store and the settings. The
 * server's record grows with each request, so tests clear it before they count requests or read
 * one by position.
 */
#include "cloud_fixture.h"
#include "core/format.h"
#include "exchange/support_tickets.h"
#include "exchange/workspace_sync.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

using namespace ravelto;
using namespace ravelto::exchange;
using ravelto::testing::SeenRequest;

namespace {

// Builds an error as if the service had answered with this status and code. A body that is not a
// JSON object becomes an empty object, and no field order is given, so tests that depend on the
// order of the fields construct ApiException themselves.
ApiException apiError(int status, const QString &code, const QByteArray &body = "{}")
{
    return ApiException(status, code, QJsonDocument::fromJson(body).object());
}

} // namespace

// ---- the sentences ----

TEST(ApiErrorMessage, EveryCodeHasItsSentence)
{
    // Each row pairs a code with the exact text a user reads. Two codes may share a sentence:
    // invalid_password and wrong_password both say that the current password is wrong.
    const std::pair<const char *, QString> table[] = {
        {"invalid_credentials", QStringLiteral("ایمیل یا رمز عبور اشتباه است.")},
        {"banned", QStringLiteral("حساب شما مسدود شده است.")},
        {"too_many_attempts", QStringLiteral("تلاش بیش از حد؛ چند دقیقه صبر کنید و دوباره امتحان کنید.")},
        {"invalid_code", QStringLiteral("کد واردشده درست نیست یا منقضی شده.")},
        {"invalid_password", QStringLiteral("رمز عبور فعلی اشتباه است.")},
        {"wrong_password", QStringLiteral("رمز عبور فعلی اشتباه است.")},
        {"same_password", QStringLiteral("رمز جدید باید با رمز فعلی متفاوت باشد.")},
        {"email_unverified", QStringLiteral("ابتدا ایمیل خود را تایید کنید (تنظیمات ← حساب کاربری).")},
        {"unauthenticated", QStringLiteral("نشست شما منقضی شده؛ دوباره وارد شوید.")},
        {"already_member", QStringLiteral("این کاربر از قبل عضو است.")},
        {"cannot_invite_self", QStringLiteral("نمی‌توانید خودتان را دعوت کنید.")},
        {"invalid_invite", QStringLiteral("کد دعوت نامعتبر یا منقضی است.")},
        {"payload_too_large",
         QStringLiteral("حجم داده‌ها از سقف مجاز بیشتر است.")},
        {"too_many_open_tickets",
         QStringLiteral(
             "شما چند تیکت باز دارید؛ لطفا تا پاسخ آن‌ها صبر کنید یا "
             "یکی را ببندید.")},
        {"ticket_closed", QStringLiteral("این تیکت بسته شده است؛ تیکت جدید بسازید.")},
        {"not_found", QStringLiteral("مورد درخواستی پیدا نشد.")},
        {"offline", QStringLiteral("اتصال اینترنت برقرار نیست یا سرور در دسترس نیست.")},
        {"timeout", QStringLiteral("سرور پاسخ نداد؛ دوباره امتحان کنید.")},
        {"tls", QStringLiteral("اتصال امن برقرار نشد؛ آدرس سرور و گواهی HTTPS را بررسی کنید.")},
    };
    // Every row is sent with status 400, so the differing sentences can come only from the code.
    for (const auto &[code, sentence] : table)
        EXPECT_EQ(apiErrorMessage(apiError(400, QString::fromLatin1(code))), sentence) << code;
    // The code is looked at before the status.
    EXPECT_EQ(apiErrorMessage(apiError(503, QStringLiteral("not_found"))),
              QStringLiteral("مورد درخواستی پیدا نشد."));
}

TEST(ApiErrorMessage, BanReasonFieldsAndStatus)
{
    // A reason in the body goes on a second line after its label. A null reason must leave the
    // plain sentence, with no label and no empty line behind it.
    EXPECT_EQ(apiErrorMessage(apiError(403, QStringLiteral("banned"), R"({"reason":"تخلف"})")),
              QStringLiteral("حساب شما مسدود شده است.\nدلیل: تخلف"));
    EXPECT_EQ(apiErrorMessage(apiError(403, QStringLiteral("banned"), R"({"reason":null})")),
              QStringLiteral("حساب شما مسدود شده است."));

    // One 422 reply: errors is the JSON object of field errors, and order lists the field names as
    // the service wrote them. The order travels separately because QJsonObject sorts its keys and
    // so cannot keep it.
    struct Case {
        const char *errors;
        QStringList order;
        QString sentence;
    };
    // Unknown fields are passed over until a known one turns up: with zzz before password, the
    // password sentence wins. If no field is known, or errors is an empty object, the general
    // sentence for invalid input is used. With an empty order, known fields are still found. For
    // email, the word "taken" in a list, in upper or lower case, selects the "already registered"
    // sentence, while a bare string instead of a list gets the plain invalid one.
    const Case cases[] = {
        {R"({"zzz":["x"],"password":["short"]})",
         {"zzz", "password"},
         QStringLiteral("رمز عبور باید حداقل ۸ کاراکتر باشد.")},
        {R"({"zzz":["x"],"yyy":[]})", {}, QStringLiteral("اطلاعات واردشده معتبر نیست.")},
        {R"({})", {}, QStringLiteral("اطلاعات واردشده معتبر نیست.")},
        {R"({"email":["The email has already been TAKEN."]})",
         {},
         QStringLiteral("این ایمیل قبلا ثبت شده است.")},
        {R"({"email":["must be valid"]})", {}, QStringLiteral("ایمیل واردشده معتبر نیست.")},
        {R"({"email":"taken"})", {}, QStringLiteral("ایمیل واردشده معتبر نیست.")},
        {R"({"code":["x"]})", {}, QStringLiteral("کد تایید باید دقیقا ۶ رقم باشد.")},
        {R"({"data":["x"]})",
         {},
         QStringLiteral(
             "داده همگام‌سازی ناقص ارسال شد؛ دوباره تلاش کنید.")},
        {R"({"device_name":["x"]})", {}, QStringLiteral("شناسه دستگاه ارسال نشد؛ اپ را دوباره باز کنید.")},
        // The service's order decides, not the alphabet.
        {R"({"phone":["x"],"name":["x"]})", {"phone", "name"}, QStringLiteral("شماره موبایل معتبر نیست.")},
    };
    for (const Case &c : cases) {
        // Wraps the row's object in the "errors" member, the shape in which field errors arrive.
        // The code stays a null string, so the fields alone decide.
        const QJsonObject body{{QStringLiteral("errors"), QJsonDocument::fromJson(c.errors).object()}};
        EXPECT_EQ(apiErrorMessage(ApiException(422, QString(), body, c.order)), c.sentence) << c.errors;
    }

    // Without an "errors" member, a 422 falls through to the general sentence that carries the
    // status number. This differs from an empty errors object, which still counts as invalid
    // input.
    EXPECT_EQ(apiErrorMessage(apiError(422, QString())), QStringLiteral("خطا در ارتباط با سرور (کد 422)."));
    // An unlisted code does not show up in the text: a 409 names only its number, and a 500 gets
    // the server sentence, which has no number at all.
    EXPECT_EQ(apiErrorMessage(apiError(409, QStringLiteral("version_conflict"))),
              QStringLiteral("خطا در ارتباط با سرور (کد 409)."));
    EXPECT_EQ(apiErrorMessage(apiError(500, QStringLiteral("boom"))),
              QStringLiteral("خطای سرور؛ کمی بعد دوباره امتحان کنید."));
    // The written form holds the status and the code, in that order, and none of the translated
    // text.
    EXPECT_EQ(ApiException(401, QStringLiteral("unauthenticated")).toString(),
              QStringLiteral("ApiException(401, unauthenticated)"));
}

TEST(CloudTexts, CodesEmailsVersions)
{
    // Digits typed on a Persian keyboard become Latin ones and everything else is dropped, so the
    // space in the middle vanishes and six digits remain. Input without a digit gives an empty
    // string.
    EXPECT_EQ(codeDigits(QStringLiteral("۱۲۳ ۴۵۶")), QStringLiteral("123456"));
    EXPECT_EQ(codeDigits(QStringLiteral("abc")), QString());
    EXPECT_EQ(normalizeEmail(QStringLiteral("  Mina@Example.COM ")), QStringLiteral("mina@example.com"));
    // Mixes the Persian digits for 12 with the Arabic form of 3 and a Latin 4. All of them must
    // end up as Latin digits, and the letters as capitals: AB12CD34.
    EXPECT_EQ(normalizeInviteCode(QStringLiteral(" ab۱۲cd٣4 ")), QStringLiteral("AB12CD34"));

    const std::pair<const char *, bool> versions[] = {
        {"1.0.0", false},   {"1.0", false},    {"1.0.1", true},   {"1.1", true}, {"2", true},
        {"1.0.0.9", false}, {"v2.0.0", false}, {" 1 . 2 ", true}, {"", false},   {"0.9.9", false},
    };
    for (const auto &[version, newer] : versions)
        EXPECT_EQ(isNewerVersion(QString::fromLatin1(version)), newer) << version;
}

TEST(CloudTexts, RelativeTime)
{
    // A fixed moment in milliseconds is passed in place of the clock, so the limits below can be
    // hit exactly.
    const qint64 now = 1'700'000'000'000;
    // The first number is how long ago, in milliseconds. Units are rounded down: 59,000 is still
    // "just now", 60,000 is one minute, and 23 hours 59 minutes reads as 23 hours. A negative age,
    // meaning a time slightly in the future, also reads as "just now".
    const std::pair<qint64, QString> table[] = {
        {59'000, QStringLiteral("همین حالا")},       {-5'000, QStringLiteral("همین حالا")},
        {60'000, QStringLiteral("۱ دقیقه پیش")},     {59 * 60'000, QStringLiteral("۵۹ دقیقه پیش")},
        {60 * 60'000, QStringLiteral("۱ ساعت پیش")}, {(23 * 60 + 59) * 60'000, QStringLiteral("۲۳ ساعت پیش")},
    };
    for (const auto &[ago, text] : table)
        EXPECT_EQ(relativeTimeText(now - ago, now), text) << ago;
    // At exactly 24 hours the relative wording stops and the Jalali date takes over.
    EXPECT_EQ(relativeTimeText(now - 24 * 3600'000, now), formatJalaliLong(now - 24 * 3600'000));
}

// ---- what goes on the wire ----

TEST_F(CloudTest, EveryRequestCarriesItsBodyAndHeaders)
{
    // The signed cases below need a token, so the session has to exist before the table runs.
    signInAs(QStringLiteral("mina@example.com"));
    // The workspace is created on the server because its id becomes part of the path in the invite
    // case.
    const QString workspace = server.addWorkspace(QStringLiteral("mina@example.com"), QStringLiteral("برج"));

    // One call and the request it must produce. keys is the complete list of body members in the
    // order they are written, while values holds only the members whose content is compared, so a
    // row may leave some out. auth tells whether the bearer token must be present or must be
    // absent.
    struct Case {
        const char *name;
        std::function<void(ApiDone)> call;
        QString method;
        QString path;
        bool auth;
        QStringList keys;
        QJsonObject values;
    };
    // Fits calls with a typed result into the table, whose callbacks carry Nothing. r.get() throws
    // when the call failed, and the catch block passes that failure on, so the callback is run in
    // both cases and awaitResult gets its answer. The value itself is dropped, as only the request
    // matters here.
    auto drop = [](ApiDone done) {
        return [done](auto r) {
            try {
                r.get();
                done(ApiResult<Nothing>::ok({}));
            } catch (...) {
                done(ApiResult<Nothing>::current());
            }
        };
    };
    const CloudService &c = *cloud;
    // Read before the table is built, so that the login row can expect the same device id that
    // signIn puts in its body.
    const QString uid = c.cloudDeviceUid();
    // The rows share one session and run from top to bottom. logout has to stay last: it ends the
    // session, and a signed row after it would have no token to send.
    const Case cases[] = {
        {"register",
         [&](ApiDone d) {
             // The email is trimmed and put in lower case, but the password keeps its outer
             // spaces, since they may be part of it. A missing phone is still sent, as JSON null,
             // so the member list is the same with and without a phone.
             c.registerAccount(QStringLiteral("علی"), QStringLiteral(" Ali@X.com "),
                               QStringLiteral(" pw with spaces "), std::nullopt, d);
         },
         "POST",
         "/api/v1/auth/register",
         false,
         {"name", "email", "phone", "password"},
         QJsonObject{{"name", "علی"},
                     {"email", "ali@x.com"},
                     {"phone", QJsonValue()},
                     {"password", " pw with spaces "}}},
        {"register with phone",
         [&](ApiDone d) {
             c.registerAccount(QStringLiteral("رضا"), QStringLiteral("reza@x.com"),
                               QStringLiteral("12345678"), QStringLiteral("09120000000"), d);
         },
         "POST",
         "/api/v1/auth/register",
         false,
         {"name", "email", "phone", "password"},
         QJsonObject{{"phone", "09120000000"}}},
        {"login",
         [&](ApiDone d) { c.signIn(QStringLiteral(" MINA@example.com"), QStringLiteral("password123"), d); },
         "POST",
         "/api/v1/auth/login",
         false,
         {"email", "password", "device_uid", "device_name", "platform"},
         QJsonObject{{"email", "mina@example.com"},
                     {"password", "password123"},
                     {"device_uid", uid},
                     {"device_name", CloudService::cloudDeviceName()},
                     {"platform", platformName()}}},
        {"me", [&](ApiDone d) { c.fetchCurrentUser(d); }, "GET", "/api/v1/auth/me", true, {}, {}},
        {"send code",
         [&](ApiDone d) { c.sendVerificationCode(d); },
         "POST",
         "/api/v1/auth/verify/send",
         true,
         {},
         {}},
        {"confirm",
         [&](ApiDone d) { c.confirmEmail(QStringLiteral("۱۲۳ ۴۵۶"), d); },
         "POST",
         "/api/v1/auth/verify/confirm",
         true,
         {"code"},
         QJsonObject{{"code", "123456"}}},
        {"forgot",
         [&](ApiDone d) { c.requestPasswordReset(QStringLiteral(" Mina@Example.com "), d); },
         "POST",
         "/api/v1/auth/password/forgot",
         false,
         {"email"},
         QJsonObject{{"email", "mina@example.com"}}},
        {"reset",
         [&](ApiDone d) {
             // The code is cleaned as in confirmEmail: Persian digits with a hyphen between them
             // go out as 654321.
             c.resetPassword(QStringLiteral("MINA@example.com"), QStringLiteral("۶۵۴-۳۲۱"),
                             QStringLiteral("new pass!"), d);
         },
         "POST",
         "/api/v1/auth/password/reset",
         false,
         {"email", "code", "password"},
         QJsonObject{{"email", "mina@example.com"}, {"code", "654321"}, {"password", "new pass!"}}},
        {"change",
         [&](ApiDone d) {
             // The caller gives the new password once; changePassword fills both password and
             // password_confirmation with it.
             c.changePassword(QStringLiteral("password123"), QStringLiteral("password456"), d);
         },
         "POST",
         "/api/v1/auth/password/change",
         true,
         {"current_password", "password", "password_confirmation"},
         QJsonObject{{"current_password", "password123"},
                     {"password", "password456"},
                     {"password_confirmation", "password456"}}},
        {"profile",
         [&](ApiDone d) { c.updateProfile(QStringLiteral("  مینا رضایی "), d); },
         "POST",
         "/api/v1/auth/profile",
         true,
         {"name"},
         QJsonObject{{"name", "مینا رضایی"}}},
        {"version",
         [&](ApiDone d) { c.fetchUpdateInfo(drop(d)); },
         "GET",
         "/api/v1/app/version",
         false,
         {},
         {}},
        {"workspaces",
         [&](ApiDone d) { listWorkspaces(c, drop(d)); },
         "GET",
         "/api/v1/workspaces",
         true,
         {},
         {}},
        {"invites", [&](ApiDone d) { listInvites(c, drop(d)); }, "GET", "/api/v1/invites", true, {}, {}},
        {"create workspace",
         [&](ApiDone d) { createWorkspace(c, QStringLiteral(" ساختمان من "), drop(d)); },
         "POST",
         "/api/v1/workspaces",
         true,
         {"name"},
         QJsonObject{{"name", "ساختمان من"}}},
        {"invite",
         [&](ApiDone d) { createInvite(c, workspace, QStringLiteral(" Ali@X.com"), drop(d)); },
         "POST",
         "/api/v1/workspaces/" + workspace + "/invites",
         true,
         {"email"},
         QJsonObject{{"email", "ali@x.com"}}},
        {"accept",
         [&](ApiDone d) { acceptInvite(c, QStringLiteral(" ab۱۲cd۳۴"), drop(d)); },
         "POST",
         "/api/v1/invites/accept",
         true,
         {"code"},
         QJsonObject{{"code", "AB12CD34"}}},
        {"tickets", [&](ApiDone d) { listTickets(c, drop(d)); }, "GET", "/api/v1/tickets", true, {}, {}},
        {"new ticket",
         [&](ApiDone d) {
             // Subject and message are trimmed. The caller does not pass app_version and platform;
             // createTicket adds them to the body itself.
             createTicket(c, QStringLiteral(" موضوع "), QStringLiteral("suggestion"),
                          QStringLiteral(" متن پیام "), drop(d));
         },
         "POST",
         "/api/v1/tickets",
         true,
         {"subject", "category", "message", "app_version", "platform"},
         QJsonObject{{"subject", "موضوع"},
                     {"category", "suggestion"},
                     {"message", "متن پیام"},
                     {"app_version", "1.0.0"},
                     {"platform", "linux"}}},
        {"ticket",
         [&](ApiDone d) { getTicket(c, QStringLiteral("t-1"), drop(d)); },
         "GET",
         "/api/v1/tickets/t-1",
         true,
         {},
         {}},
        {"reply",
         [&](ApiDone d) { postTicketMessage(c, QStringLiteral("t-1"), QStringLiteral(" سلام "), drop(d)); },
         "POST",
         "/api/v1/tickets/t-1/messages",
         true,
         {"message"},
         QJsonObject{{"message", "سلام"}}},
        {"close",
         [&](ApiDone d) { closeTicket(c, QStringLiteral("t-1"), drop(d)); },
         "POST",
         "/api/v1/tickets/t-1/close",
         true,
         {},
         {}},
        {"logout", [&](ApiDone d) { c.signOut(d); }, "POST", "/api/v1/auth/logout", true, {}, {}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        // Emptied before each case so that the first recorded request belongs to this call.
        server.clearRequests();
        // Taken before the call, because signing in or out changes the stored token while the
        // request has to carry the one that was valid when it was sent.
        const QString tokenBefore = cloud->cloudToken();
        awaitResult<Nothing>([&](ApiDone done) { tc.call(done); });
        ASSERT_FALSE(server.requests().isEmpty());
        // Only the first request is examined. Some calls send another one afterwards:
        // confirmEmail, for example, fetches the user again once the code is accepted.
        const SeenRequest &seen = server.requests().first();
        EXPECT_EQ(seen.method, tc.method);
        EXPECT_EQ(seen.path, tc.path);
        // The query is recorded apart from the path, so the platform parameter needs its own
        // check.
        if (tc.path.endsWith(QStringLiteral("/app/version"))) {
            EXPECT_EQ(seen.query, QStringLiteral("platform=linux"));
        }
        EXPECT_EQ(seen.header("Accept"), "application/json");
        EXPECT_EQ(seen.header("Content-Type"), "application/json; charset=utf-8");
        // Both directions matter: a signed call without its token would be refused, and an
        // unsigned one must not give the token away even though a session is open.
        if (tc.auth)
            EXPECT_EQ(seen.header("Authorization"), "Bearer " + tokenBefore.toUtf8());
        else
            EXPECT_FALSE(seen.hasHeader("Authorization"));
        if (tc.method == QStringLiteral("GET")) {
            EXPECT_TRUE(seen.body.isEmpty());
        } else {
            // The lists are compared with their order, so moving a member inside a body fails here
            // even when its value is unchanged. For calls without parameters the expected list is
            // empty.
            EXPECT_EQ(seen.bodyKeys(), tc.keys);
            // The length counts bytes and not characters. Persian letters take two bytes each in
            // UTF-8, so a count of characters would be too small.
            EXPECT_EQ(seen.header("Content-Length"), QByteArray::number(seen.body.size()));
            const QJsonObject sent = seen.json();
            // Members missing from the row's values are not compared, but the key list above has
            // already shown that they are present.
            for (auto it = tc.values.begin(); it != tc.values.end(); ++it)
                EXPECT_EQ(sent.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
}

// Without a session, a GET keeps its Accept and Content-Type headers and merely lacks
// Authorization. A POST with nothing to say still sends an empty JSON object, two bytes long,
// instead of an empty body.
TEST_F(CloudTest, SignedOutGetHasNoTokenAndEmptyPostSendsBraces)
{
    awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
    const SeenRequest get = server.requests().value(0);
    EXPECT_FALSE(get.hasHeader("Authorization"));
    EXPECT_EQ(get.header("Accept"), "application/json");
    EXPECT_EQ(get.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_TRUE(get.body.isEmpty());

    awaitResult<QJsonObject>([&](auto done) { cloud->apiPost(QStringLiteral("/auth/logout"), {}, done); });
    // The record is not cleared between the two calls, so the POST is the second entry.
    const SeenRequest post = server.requests().value(1);
    EXPECT_EQ(post.body, "{}");
    EXPECT_EQ(post.header("Content-Length"), "2");
}

TEST_F(CloudTest, PathSegmentsFromIdsAreEncodedAndEmptyIdsNeverLeave)
{
    signInAs(QStringLiteral("mina@example.com"));
    // Holds the characters that would otherwise end or split a path segment, the percent sign
    // itself, and one letter outside ASCII.
    const QString odd = QStringLiteral("a/b?c#d e%ش");
    awaitResult<QJsonObject>([&](auto done) { getTicket(*cloud, odd, done); });
    ASSERT_EQ(server.requests().size(), 1);
    // The slash becomes %2F, the question mark %3F, the hash %23, the space %20 and the percent
    // sign %25. The Persian letter turns into its two UTF-8 bytes, %D8%B4. Plain letters stay as
    // they are.
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/api/v1/tickets/a%2Fb%3Fc%23d%20e%25%D8%B4"));
    // An unescaped question mark would have cut the id short and put the rest here.
    EXPECT_TRUE(server.requests()[0].query.isEmpty());

    server.clearRequests();
    // An empty id would leave a hole in the path and address something else, so these calls answer
    // by themselves with not_found. Status 0 marks an error that did not come from a reply, and
    // the empty record at the end proves that nothing was sent.
    const auto r1 = awaitResult<QJsonObject>([&](auto done) { getTicket(*cloud, QString(), done); });
    const auto r2 =
        awaitResult<WorkspaceSync>([&](auto done) { syncWorkspaceBlob(*cloud, QString(), done); });
    const auto r3 = awaitResult<QString>(
        [&](auto done) { createInvite(*cloud, QString(), QStringLiteral("a@b.c"), done); });
    for (const auto &error : {apiErrorOf(r1), apiErrorOf(r2), apiErrorOf(r3)}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->status(), 0);
        EXPECT_EQ(error->code(), QStringLiteral("not_found"));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// ---- replies ----

TEST_F(CloudTest, SuccessfulRepliesThatAreNoObjectReadAsEmpty)
{
    // With a 200 status, an array, an empty body and an HTML page all count as success with an
    // empty object. Callers therefore have to check for the members they need, as signIn does with
    // its token.
    for (const QByteArray &body : {QByteArray("[1,2]"), QByteArray(""), QByteArray("<html>ok</html>")}) {
        server.failNext(200, body);
        const auto r =
            awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
        ASSERT_TRUE(r.succeeded()) << body.constData();
        EXPECT_TRUE(r.get().isEmpty());
    }
    // A reply that is not UTF-8 is no ApiException: it reaches the caller as it is.
    server.failNext(200, QByteArray("{\"a\":\"\xff\xfe\"}"));
    const auto bad =
        awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
    EXPECT_FALSE(bad.succeeded());
    // The result has failed, yet holds no ApiException, so code that handles only that type would
    // miss this case.
    EXPECT_FALSE(apiErrorOf(bad));
}

// A 401 ends the session only if the refused request carried the token. On an unsigned login the
// same status just means wrong credentials, and whoever is signed in stays so.
TEST_F(CloudTest, Unauthorised401ClearsTheSessionOnlyForSignedRequests)
{
    signInAs(QStringLiteral("mina@example.com"));
    ASSERT_TRUE(cloud->isSignedIn());
    // The path limits the prepared failure to the login request.
    server.failNext(401, R"({"message":"invalid_credentials"})", QStringLiteral("/auth/login"));
    const auto login = awaitResult<Nothing>(
        [&](auto done) { cloud->signIn(QStringLiteral("x@y.z"), QStringLiteral("nope"), done); });
    EXPECT_EQ(apiErrorOf(login)->code(), QStringLiteral("invalid_credentials"));
    EXPECT_TRUE(cloud->isSignedIn()) << "a 401 to a request without the token must not end the session";
    EXPECT_EQ(cloud->cloudUser().value(QStringLiteral("email")).toString(),
              QStringLiteral("mina@example.com"));

    server.failNext(401, R"({"message":"unauthenticated"})", QStringLiteral("/auth/me"));
    const auto me = awaitResult<Nothing>([&](auto done) { cloud->fetchCurrentUser(done); });
    ASSERT_TRUE(apiErrorOf(me));
    EXPECT_EQ(apiErrorOf(me)->status(), 401);
    EXPECT_EQ(apiErrorMessage(*apiErrorOf(me)), QStringLiteral("نشست شما منقضی شده؛ دوباره وارد شوید."));
    // Both halves of the session must go together: the token from the secret store and the user
    // from the settings. Otherwise the app would show an account it can no longer speak for.
    EXPECT_FALSE(cloud->isSignedIn());
    EXPECT_FALSE(secrets.secrets.contains(kCloudTokenName));
    EXPECT_EQ(store->setting(kCloudUserKey, QStringLiteral("x")), QString());
    EXPECT_TRUE(cloud->cloudUser().isEmpty());
}

// A 403 with the code banned is written into the stored user as banned and ban_reason. The other
// members, such as the email, are kept, and the session stays open.
TEST_F(CloudTest, BannedReplyMarksTheStoredUser)
{
    signInAs(QStringLiteral("mina@example.com"));
    server.failNext(403, R"({"message":"banned","reason":"پرداخت نشده"})");
    const auto r = awaitResult<Nothing>([&](auto done) { cloud->fetchCurrentUser(done); });
    EXPECT_EQ(apiErrorMessage(*apiErrorOf(r)), QStringLiteral("حساب شما مسدود شده است.\nدلیل: پرداخت نشده"));
    const QJsonObject user = cloud->cloudUser();
    EXPECT_EQ(user.value(QStringLiteral("banned")), QJsonValue(true));
    EXPECT_EQ(user.value(QStringLiteral("ban_reason")).toString(), QStringLiteral("پرداخت نشده"));
    EXPECT_EQ(user.value(QStringLiteral("email")).toString(), QStringLiteral("mina@example.com"));
    EXPECT_TRUE(cloud->isSignedIn());

    // Starts from a user without ban marks, because the reason stored above would otherwise still
    // be there. A ban without a reason must leave ban_reason out altogether.
    store->setSetting(kCloudUserKey, QStringLiteral(R"({"name":"a"})"));
    server.failNext(403, R"({"message":"banned"})");
    awaitResult<Nothing>([&](auto done) { cloud->fetchCurrentUser(done); });
    EXPECT_FALSE(cloud->cloudUser().contains(QStringLiteral("ban_reason")));
    EXPECT_EQ(cloud->cloudUser().value(QStringLiteral("banned")), QJsonValue(true));

    // Any other code under the same status leaves the user alone. The stored text is compared as a
    // whole, so even rewriting it with the same content in another form would show.
    store->setSetting(kCloudUserKey, QStringLiteral(R"({"name":"a"})"));
    server.failNext(403, R"({"message":"forbidden"})");
    awaitResult<Nothing>([&](auto done) { cloud->fetchCurrentUser(done); });
    EXPECT_EQ(store->setting(kCloudUserKey), QStringLiteral(R"({"name":"a"})"));
}

TEST_F(CloudTest, FieldErrorsKeepTheServicesOrderHoweverTheReplyIsSpaced)
{
    // The same "errors" written compact, with a space after each colon, and
    // pretty-printed; the unknown field first, so only a walk that reads every
    // member reaches the password.
    const struct {
        const char *name;
        const char *body;
    } cases[] = {
        {"compact", R"({"message":"invalid","errors":{"foo":["a"],"password":["b"]}})"},
        {"spaced", R"({"message": "invalid", "errors": {"foo": ["a"], "password": ["b"]}})"},
        {"spaces everywhere", " { \"message\" : \"invalid\" , \"errors\" : { \"foo\" : [ \"a\" ] , "
                              "\"password\" : [ \"b\" ] } } "},
        {"pretty", "{\n    \"message\": \"invalid\",\n    \"errors\": {\n        \"foo\": [\n"
                   "            \"a, b: {c}\"\n        ],\n\t\t\"password\": [\r\n            \"b\"\n"
                   "        ]\n    }\n}\n"},
        {"scalars and escapes", R"({"errors": {"foo": 1 , "fo\"o": null, "password": ["b"]}, "x": true})"},
    };
    for (const auto &c : cases) {
        server.failNext(422, c.body);
        const auto r =
            awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
        ASSERT_TRUE(apiErrorOf(r)) << c.name;
        const QStringList fields = apiErrorOf(r)->errorFields();
        // Only the two ends of the list are compared, since the last row has a third field between
        // them, with an escaped quote in its name. The rows also put a comma, a colon and braces
        // inside a message, and plain values where lists are expected; none of these may throw the
        // walk off before it reaches password.
        EXPECT_EQ(fields.first(), "foo") << c.name;
        EXPECT_EQ(fields.last(), "password") << c.name;
        EXPECT_EQ(apiErrorMessage(*apiErrorOf(r)), QStringLiteral("رمز عبور باید حداقل ۸ کاراکتر باشد."))
            << c.name;
    }

    // Here the service's order is the reverse of the alphabet. Sorted keys would put name first
    // and choose a different sentence, so phone winning shows that the order was read from the
    // reply text.
    server.failNext(422, R"({"errors": {"phone": ["bad"], "name": ["x"]}})");
    const auto r =
        awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
    ASSERT_TRUE(apiErrorOf(r));
    EXPECT_EQ(apiErrorOf(r)->errorFields(), QStringList({"phone", "name"}));
    EXPECT_EQ(apiErrorMessage(*apiErrorOf(r)), QStringLiteral("شماره موبایل معتبر نیست."));
}

TEST_F(CloudTest, RequestsThatGetNoReply)
{
    // The first figure limits the connecting and the second the wait for a reply. Here the second
    // is the shorter one, and as the server does accept the connection, it is the limit that runs
    // out and gives timeout.
    setCloudTimeoutsForTesting(CloudTimeouts{15000, 3000});
    // The reply never comes.
    server.holdNext(QStringLiteral("/workspaces"));
    auto r = awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
    ASSERT_TRUE(apiErrorOf(r));
    EXPECT_EQ(apiErrorOf(r)->status(), 0);
    EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("timeout"));
    EXPECT_TRUE(apiErrorOf(r)->body().isEmpty());

    // A certificate this client was not told to trust.
    setCloudCaCertificatesForTesting({});
    r = awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
    EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("tls"));
    // Puts the test server's certificates back, so that the following steps fail for their own
    // reasons and not for this one.
    setCloudCaCertificatesForTesting(ravelto::testing::CloudTestServer::caCertificates());

    // Nobody listens.
    const QString unanswered = unansweredBaseUrl();
    // An empty address would mean that no unanswered one was found, and the check below would then
    // prove nothing.
    ASSERT_FALSE(unanswered.isEmpty());
    setCloudBaseUrlForTesting(unanswered);
    r = awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
    EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("offline"));

    // Someone accepts the connection and never speaks TLS: the connection limit ends it.
    setCloudTimeoutsForTesting(CloudTimeouts{300, 5000});
    // The listening socket lets the TCP connection come about, but nothing ever reads from it or
    // answers the TLS greeting. The limit of 300 runs out long before the 5000 for the reply, and
    // the outcome is reported as offline, not as timeout.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    setCloudBaseUrlForTesting(QStringLiteral("https://127.0.0.1:") + QString::number(silent.serverPort()));
    r = awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
    EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("offline"));

    // Plain http is never spoken.
    setCloudBaseUrlForTesting(QStringLiteral("http://127.0.0.1:") + QString::number(server.port()));
    // The port is that of the real test server, so a request sent in spite of the scheme would
    // have somewhere to go. With the record emptied first, an empty record afterwards means that
    // the call was refused before sending.
    server.clearRequests();
    r = awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
    EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("tls"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CloudTest, ServerErrorsAndOtherBodies)
{
    // A body that is not JSON leaves both the code and the error body empty, so the sentence has
    // to come from the status alone.
    server.failNext(500, "<html>Internal</html>");
    auto r = awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
    ASSERT_TRUE(apiErrorOf(r));
    EXPECT_EQ(apiErrorOf(r)->status(), 500);
    EXPECT_EQ(apiErrorOf(r)->code(), QString());
    EXPECT_TRUE(apiErrorOf(r)->body().isEmpty());
    EXPECT_EQ(apiErrorMessage(*apiErrorOf(r)), QStringLiteral("خطای سرور؛ کمی بعد دوباره امتحان کنید."));

    // A redirect is not followed: the token stays with the service it was made for.
    server.failNext(302, "{}");
    r = awaitResult<QJsonObject>([&](auto done) { cloud->apiGet(QStringLiteral("/workspaces"), done); });
    // The redirect reaches the caller as an error with its own status.
    EXPECT_EQ(apiErrorOf(r)->status(), 302);
}

// ---- the account ----

TEST_F(CloudTest, SignInStoresTokenThenUserAndNeverTheDatabase)
{
    // The last argument makes the account unverified, which the isEmailVerified check below relies
    // on.
    server.addUser(QStringLiteral("mina@example.com"), QStringLiteral("password123"), QStringLiteral("مینا"),
                   false);
    QStringList order;
    // Notes at each change of the store which parts of the session are already visible to a
    // listener. The token has to come first: a listener that saw the user without it would show an
    // account that cannot send signed requests.
    QObject::connect(store.get(), &AppStore::changed, [&] {
        order << (cloud->isSignedIn() ? "token" : "-") + QString(cloud->cloudUser().isEmpty() ? "" : "+user");
    });
    const auto r = awaitResult<Nothing>([&](auto done) {
        cloud->signIn(QStringLiteral("Mina@Example.com "), QStringLiteral("password123"), done);
    });
    ASSERT_TRUE(r.succeeded());
    EXPECT_TRUE(cloud->isSignedIn());
    EXPECT_FALSE(cloud->isEmailVerified());
    EXPECT_EQ(cloud->cloudUser().value(QStringLiteral("name")).toString(), QStringLiteral("مینا"));
    // Only the last two entries count, so changes to the store made earlier in the sign-in do not
    // disturb the check.
    EXPECT_EQ(order.mid(order.size() - 2), QStringList({"token", "token+user"}));

    // Whatever the database holds on disk, the token is not in it.
    const QByteArray token = cloud->cloudToken().toUtf8();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(secrets.secrets.value(kCloudTokenName).toUtf8(), token);
    // The pattern also takes in files whose names go on after ravelto.db, since data can lie in
    // files beside the database as well.
    for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("ravelto.db*")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(token)) << name.toStdString();
    }
}

TEST_F(CloudTest, SignInReplyWithoutTokenIsAFailureThatStoresNothing)
{
    // No token member, a null token, and a body that is not JSON. All three come with status 200,
    // so signIn has to look for the token itself and report missing_token before it stores
    // anything, the user of the first reply included.
    for (const QByteArray &body :
         {QByteArray(R"({"user":{"name":"x"}})"), QByteArray(R"({"token":null})"), QByteArray("not json")}) {
        server.failNext(200, body, QStringLiteral("/auth/login"));
        const auto r = awaitResult<Nothing>(
            [&](auto done) { cloud->signIn(QStringLiteral("a@b.c"), QStringLiteral("password123"), done); });
        ASSERT_TRUE(apiErrorOf(r)) << body.constData();
        EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("missing_token"));
        EXPECT_FALSE(cloud->isSignedIn());
        EXPECT_TRUE(cloud->cloudUser().isEmpty());
    }
}

TEST_F(CloudTest, SignOutEndsTheSessionWhateverTheServiceSays)
{
    signInAs(QStringLiteral("mina@example.com"));
    // The service fails the logout with a 500, and the call must still succeed and clear the local
    // session. Otherwise a user could not sign out while the service is down.
    server.failNext(500, "{}", QStringLiteral("/auth/logout"));
    auto r = awaitResult<Nothing>([&](auto done) { cloud->signOut(done); });
    EXPECT_TRUE(r.succeeded());
    EXPECT_FALSE(cloud->isSignedIn());
    EXPECT_EQ(store->setting(kCloudUserKey, QStringLiteral("x")), QString());

    // Signed out already: the request still goes, without a token.
    server.clearRequests();
    r = awaitResult<Nothing>([&](auto done) { cloud->signOut(done); });
    EXPECT_TRUE(r.succeeded());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests()[0].hasHeader("Authorization"));
}

TEST_F(CloudTest, RegisterVerifyAndProfileAgainstTheService)
{
    auto r = awaitResult<Nothing>([&](auto done) {
        cloud->registerAccount(QStringLiteral("مینا"), QStringLiteral("mina@example.com"),
                               QStringLiteral("password123"), std::nullopt, done);
    });
    ASSERT_TRUE(r.succeeded());
    EXPECT_FALSE(cloud->isSignedIn()) << "registering signs nobody in";
    // The same address in capitals must count as the same account. The refusal arrives as a field
    // error on email and so gets the "already registered" sentence.
    r = awaitResult<Nothing>([&](auto done) {
        cloud->registerAccount(QStringLiteral("مینا"), QStringLiteral("MINA@example.com"),
                               QStringLiteral("password123"), std::nullopt, done);
    });
    EXPECT_EQ(apiErrorMessage(*apiErrorOf(r)), QStringLiteral("این ایمیل قبلا ثبت شده است."));

    r = awaitResult<Nothing>([&](auto done) {
        cloud->signIn(QStringLiteral("mina@example.com"), QStringLiteral("password123"), done);
    });
    ASSERT_TRUE(r.succeeded());
    // A wrong code comes first: it has to be refused with invalid_code and must not spoil the
    // right one, which is used next.
    r = awaitResult<Nothing>([&](auto done) { cloud->confirmEmail(QStringLiteral("000000"), done); });
    EXPECT_EQ(apiErrorOf(r)->code(), QStringLiteral("invalid_code"));
    // The mailed code is turned into Persian digits, as a user might type it, so confirmEmail has
    // to convert it back before sending.
    const QString code = toPersianDigits(server.lastMailedCode(QStringLiteral("mina@example.com")));
    r = awaitResult<Nothing>([&](auto done) { cloud->confirmEmail(code, done); });
    ASSERT_TRUE(r.succeeded());
    EXPECT_TRUE(cloud->isEmailVerified()) << "the user is fetched again after the code";

    r = awaitResult<Nothing>([&](auto done) { cloud->updateProfile(QStringLiteral(" مینا رضایی "), done); });
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(cloud->cloudUser().value(QStringLiteral("name")).toString(), QStringLiteral("مینا رضایی"));
    // A profile reply without the user: the user is fetched.
    server.failNext(200, R"({"ok":true})", QStringLiteral("/auth/profile"));
    // Clears the record but not the prepared reply, so the count of requests to /auth/me covers
    // this update alone.
    server.clearRequests();
    r = awaitResult<Nothing>([&](auto done) { cloud->updateProfile(QStringLiteral("مینا"), done); });
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/auth/me")).size(), 1);

    r = awaitResult<Nothing>([&](auto done) {
        cloud->changePassword(QStringLiteral("wrong-one"), QStringLiteral("password456"), done);
    });
    EXPECT_EQ(apiErrorMessage(*apiErrorOf(r)), QStringLiteral("رمز عبور فعلی اشتباه است."));
    r = awaitResult<Nothing>([&](auto done) {
        cloud->changePassword(QStringLiteral("password123"), QStringLiteral("password456"), done);
    });
    EXPECT_TRUE(r.succeeded());
    // Asks the service's side, because a successful result alone would not show that the new
    // password arrived unchanged.
    EXPECT_EQ(server.passwordOf(QStringLiteral("mina@example.com")), QStringLiteral("password456"));
}

TEST_F(CloudTest, DeviceIdIsMadeOnce)
{
    const QString first = cloud->cloudDeviceUid();
    // 36 characters is a UUID with its hyphens and without braces. The id must stay the same from
    // call to call, so it is kept in the settings once it is made.
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(cloud->cloudDeviceUid(), first);
    EXPECT_EQ(store->setting(kCloudDeviceUidKey), first);
    // The text before the platform depends on the machine, so just the ending is checked, or the
    // bare platform word when nothing stands before it.
    EXPECT_TRUE(CloudService::cloudDeviceName().endsWith(QStringLiteral("(linux)")) ||
                CloudService::cloudDeviceName() == QStringLiteral("linux"));
}

TEST_F(CloudTest, UpdateOffers)
{
    struct Case {
        const char *reply;
        bool offered;
        bool force;
    };
    // An offer needs a version newer than 1.0.0 and a url that is not empty. force holds only for
    // the JSON value true: the text "true" and the number 1 still give an offer, but not a forced
    // one.
    const Case cases[] = {
        {R"({"version":"1.0.0","url":"https://x.example/d"})", false, false},
        {R"({"version":"1.0","url":"https://x.example/d"})", false, false},
        {R"({"version":"1.0.1","url":"https://x.example/d"})", true, false},
        {R"({"version":"2","url":"https://x.example/d","force":true})", true, true},
        {R"({"version":"2","url":"https://x.example/d","force":"true"})", true, false},
        {R"({"version":"2","url":"https://x.example/d","force":1})", true, false},
        {R"({"version":"2","url":""})", false, false},
        {R"({"version":"","url":"https://x.example/d"})", false, false},
    };
    for (const Case &c : cases) {
        server.setVersionReply(QJsonDocument::fromJson(c.reply).object());
        const auto r =
            awaitResult<std::optional<UpdateInfo>>([&](auto done) { cloud->fetchUpdateInfo(done); });
        ASSERT_TRUE(r.succeeded()) << c.reply;
        // Having nothing to offer is a success with an empty optional, not an error, so callers
        // must test the optional before they read it.
        EXPECT_EQ(r.get().has_value(), c.offered) << c.reply;
        if (r.get()) {
            EXPECT_EQ(r.get()->force, c.force) << c.reply;
        }
    }
    server.setVersionReply(
        QJsonDocument::fromJson(R"({"version":"3.1","url":"https://x.example/d","changelog":"نو"})")
            .object());
    auto r = awaitResult<std::optional<UpdateInfo>>([&](auto done) { cloud->fetchUpdateInfo(done); });
    EXPECT_EQ(r.get()->changelog, QStringLiteral("نو"));
    EXPECT_EQ(r.get()->version, QStringLiteral("3.1"));
    // A changelog of the wrong type is not skipped the way an odd force value is: the whole fetch
    // fails, although version and url would have made a valid offer.
    server.setVersionReply(
        QJsonDocument::fromJson(R"({"version":"3.1","url":"https://x.example/d","changelog":5})").object());
    r = awaitResult<std::optional<UpdateInfo>>([&](auto done) { cloud->fetchUpdateInfo(done); });
    EXPECT_FALSE(r.succeeded());
}
