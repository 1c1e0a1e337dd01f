/*
 * Holds what requests to the cloud service share: request bodies and paths, the base address and
 * timeouts, and the user's sentence for a failed request. An ApiException carries status, code and
 * reply body; apiErrorMessage tries the code first, then the field errors, and last the bare
 * status. The address and timeouts come from process-wide overrides when these are set, otherwise
 * from the defaults.
 */
#include "exchange/cloud_api.h"

#include "core/format.h"
#include "core/json_writer.h"
#include "exchange/interchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <cmath>

namespace ravelto::exchange {

namespace {

// Empty means no override, as an unset optional does for the timeouts.
QString g_baseUrlOverride;
std::optional<CloudTimeouts> g_timeoutsOverride;

} // namespace

QString replyText(const QJsonValue &value)
{
    // Gives a reply value as plain text whatever its JSON type; null and undefined fall to the
    // default and give an empty string.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 9.0e15 a double holds whole numbers exactly (the limit is 2^53, about 9.007e15),
        // so the cast loses nothing and 5.0 reads "5". The finite test guards the cast, which is
        // undefined for infinity and NaN. Other numbers get 17 significant digits, enough to tell
        // any two doubles apart: 0.1 reads "0.10000000000000001".
        if (std::isfinite(d) && std::abs(d) < 9.0e15 && d == std::trunc(d))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QString();
    }
}

namespace {

// UTF-16 literals keep the table constant at compile time; a QString is made only for the row that
// matches.
struct CodeSentence {
    const char16_t *code;
    const char16_t *sentence;
};

// The service's codes (and the three of a request that got no reply) with their sentences.
constexpr CodeSentence kCodeSentences[] = {
    {u"invalid_credentials", u"ایمیل یا رمز عبور اشتباه است."},
    {u"too_many_attempts", u"تلاش بیش از حد؛ چند دقیقه صبر کنید و دوباره امتحان کنید."},
    {u"invalid_code", u"کد واردشده درست نیست یا منقضی شده."},
    {u"invalid_password", u"رمز عبور فعلی اشتباه است."},
    {u"wrong_password", u"رمز عبور فعلی اشتباه است."},
    {u"same_password", u"رمز جدید باید با رمز فعلی متفاوت باشد."},
    {u"email_unverified", u"ابتدا ایمیل خود را تایید کنید (تنظیمات ← حساب کاربری)."},
    {u"unauthenticated", u"نشست شما منقضی شده؛ دوباره وارد شوید."},
    {u"already_member", u"این کاربر از قبل عضو است."},
    {u"cannot_invite_self", u"نمی‌توانید خودتان را دعوت کنید."},
    {u"invalid_invite", u"کد دعوت نامعتبر یا منقضی است."},
    {u"payload_too_large", u"حجم داده‌ها از سقف مجاز بیشتر است."},
    {u"too_many_open_tickets",
     u"شما چند تیکت باز دارید؛ لطفا تا پاسخ آن‌ها صبر کنید یا یکی را "
     u"ببندید."},
    {u"ticket_closed", u"این تیکت بسته شده است؛ تیکت جدید بسازید."},
    {u"not_found", u"مورد درخواستی پیدا نشد."},
    {u"offline", u"اتصال اینترنت برقرار نیست یا سرور در دسترس نیست."},
    {u"timeout", u"سرور پاسخ نداد؛ دوباره امتحان کنید."},
    {u"tls", u"اتصال امن برقرار نشد؛ آدرس سرور و گواهی HTTPS را بررسی کنید."},
    // A sign-in reply that carried no token: no session was made.
    {u"missing_token", u"ورود انجام نشد؛ پاسخ سرور ناقص بود. دوباره امتحان کنید."},
};

// A null sentence marks a field whose wording depends on the server's message;
// apiFieldErrorMessage must handle it before converting the sentence.
struct FieldSentence {
    const char16_t *field;
    const char16_t *sentence;
};

// Row order does not decide which error is shown when several fields failed; the order of the
// fields being looked up does.
constexpr FieldSentence kFieldSentences[] = {
    {u"code", u"کد تایید باید دقیقا ۶ رقم باشد."},
    {u"email", nullptr}, // decided by its first message
    {u"password", u"رمز عبور باید حداقل ۸ کاراکتر باشد."},
    {u"current_password", u"رمز عبور فعلی اشتباه است."},
    {u"name", u"نام را وارد کنید."},
    {u"phone", u"شماره موبایل معتبر نیست."},
    {u"base_version",
     u"داده همگام‌سازی ناقص ارسال شد؛ دوباره تلاش کنید."},
    {u"data", u"داده همگام‌سازی ناقص ارسال شد؛ دوباره تلاش کنید."},
    {u"subject", u"موضوع تیکت را وارد کنید (حداکثر ۱۵۰ کاراکتر)."},
    {u"message", u"متن پیام را وارد کنید (حداکثر ۵۰۰۰ کاراکتر)."},
    {u"device_uid", u"شناسه دستگاه ارسال نشد؛ اپ را دوباره باز کنید."},
    {u"device_name", u"شناسه دستگاه ارسال نشد؛ اپ را دوباره باز کنید."},
};

} // namespace

// The text is built by toString(), which reads the status and the code, so m_what must stay
// declared after both in the class: members are initialised in declaration order, not in the order
// written here.
ApiException::ApiException(int status, QString code, QJsonObject body, QStringList errorFields)
    : m_status(status), m_code(std::move(code)), m_body(std::move(body)),
      m_errorFields(std::move(errorFields)), m_what(toString().toUtf8())
{
}

QString ApiException::toString() const
{
    return QStringLiteral("ApiException(") + QString::number(m_status) + QStringLiteral(", ") + m_code +
           QLatin1Char(')');
}

QString apiFieldErrorMessage(const QJsonObject &errors, const QStringList &order)
{
    // Without a given order the object's keys are used, which Qt returns sorted: with errors on
    // "email" and "code", "code" is reported.
    const QStringList fields = order.isEmpty() ? errors.keys() : order;
    for (const QString &field : fields) {
        if (!errors.contains(field))
            continue;
        // A failed field without a row here is passed over and the next one tried; the general
        // sentence is left for when none matches.
        for (const FieldSentence &row : kFieldSentences) {
            if (field != QStringView(row.field))
                continue;
            if (row.sentence)
                return QString::fromUtf16(row.sentence);
            // Only the first message of an array is looked at, in lower case, so "Already Taken"
            // counts as taken. A missing, empty or non-array value leaves the text empty and gives
            // the invalid-address sentence.
            const QJsonValue messages = errors.value(field);
            QString first;
            if (messages.isArray() && !messages.toArray().isEmpty())
                first = replyText(messages.toArray().first()).toLower();
            return first.contains(QStringLiteral("taken")) ? QStringLiteral("این ایمیل قبلا ثبت شده است.")
                                                           : QStringLiteral("ایمیل واردشده معتبر نیست.");
        }
    }
    return QStringLiteral("اطلاعات واردشده معتبر نیست.");
}

QString apiErrorMessage(const ApiException &error)
{
    // Handled ahead of the table because its sentence can grow by the reason from the body, which
    // may be of any JSON type.
    if (error.code() == QStringLiteral("banned")) {
        QString sentence = QStringLiteral("حساب شما مسدود شده است.");
        const QJsonValue reason = error.body().value(QStringLiteral("reason"));
        if (!reason.isUndefined() && !reason.isNull())
            sentence += QStringLiteral("\nدلیل: ") + replyText(reason);
        return sentence;
    }
    // A known code wins over the status: "not_found" gives its own sentence whether it came with
    // 404, 500 or the 0 that apiPath uses.
    for (const CodeSentence &row : kCodeSentences) {
        if (error.code() == QStringView(row.code))
            return QString::fromUtf16(row.sentence);
    }
    const QJsonValue errors = error.body().value(QStringLiteral("errors"));
    // Reached only when the code has no sentence of its own; a 422 whose errors are not an object
    // goes on to the status sentences.
    if (error.status() == 422 && errors.isObject())
        return apiFieldErrorMessage(errors.toObject(), error.errorFields());
    // The number is shown for anything below 500, including status 0 with an unlisted code.
    if (error.status() < 500)
        return QStringLiteral("خطا در ارتباط با سرور (کد ") + QString::number(error.status()) +
               QStringLiteral(").");
    return QStringLiteral("خطای سرور؛ کمی بعد دوباره امتحان کنید.");
}

QString codeDigits(const QString &text)
{
    return digitsOnly(text);
}

QString normalizeEmail(const QString &email)
{
    return email.trimmed().toLower();
}

QByteArray encodeApiBody(const ApiBody &body)
{
    // Keys go out in the order the body yields them; an empty body still gives an object, not
    // empty bytes.
    JsonWriter writer;
    writer.beginObject();
    for (const auto &[key, value] : body)
        writer.key(key).value(value);
    writer.endObject();
    return writer.toUtf8();
}

QString apiPath(std::initializer_list<QStringView> segments)
{
    QString path;
    for (QStringView segment : segments) {
        // An empty segment would leave a double slash and so name another path. The exception is
        // thrown before there is a path to request, with a code that apiErrorMessage already has a
        // sentence for.
        if (segment.isEmpty())
            throw ApiException(0, QStringLiteral("not_found"));
        // Each segment is encoded on its own, so a slash inside one stays data: "a/b" becomes
        // "/a%2Fb". Percent-encoded text is plain ASCII, so Latin-1 loses nothing.
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment.toString()));
    }
    return path;
}

// Chosen when the program is built; any system other than the first two takes the last name.
QString platformName()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QString cloudApiBaseUrl()
{
    return g_baseUrlOverride.isEmpty() ? cloudBaseUrl() : g_baseUrlOverride;
}

bool isUsableBaseUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

CloudTimeouts cloudTimeouts()
{
    return g_timeoutsOverride.value_or(CloudTimeouts{});
}

void setCloudBaseUrlForTesting(const QString &url)
{
    // An empty text brings the normal address back.
    g_baseUrlOverride = url;
}

void setCloudTimeoutsForTesting(std::optional<CloudTimeouts> timeouts)
{
    // An empty optional brings the default timeouts back.
    g_timeoutsOverride = timeouts;
}

} // namespace ravelto::exchange
