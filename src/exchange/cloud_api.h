#pragma once

// The cloud service's requests: JSON over HTTPS under the base URL (a build
// setting) followed by "/api/v1", one network client per request, certificate
// checks always on, and every failure as an ApiException whose code becomes a
// Persian sentence with apiErrorMessage.
//
//   CloudService cloud(store);
//   cloud.apiGet(u"/auth/me", [](ApiResult<QJsonObject> r) {
//       try { const QJsonObject reply = r.get(); … }
//       catch (const ApiException &e) { showSnack(apiErrorMessage(e), kDangerColor); }
//   });

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace ravelto::exchange {

// A failed cloud request.
class ApiException : public std::exception {
public:
    ApiException(int status, QString code, QJsonObject body = {}, QStringList errorFields = {});

    // The reply's HTTP status; 0 when no reply came.
    int status() const { return m_status; }
    // The service's "message", or "timeout", "offline", "tls" when no reply came;
    // empty when the reply carried none.
    const QString &code() const { return m_code; }
    // The decoded reply object; empty when it was not an object or none came.
    const QJsonObject &body() const { return m_body; }
    // The names of the reply's "errors" members in the order the service sent
    // them (a decoded object forgets its order).
    const QStringList &errorFields() const { return m_errorFields; }

    // "ApiException(<status>, <code>)"
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_status;
    QString m_code;
    QJsonObject m_body;
    QStringList m_errorFields;
    QByteArray m_what;
};

// The Persian sentence for a failed request: by its code, then by the fields of
// a 422 reply, then by its status.
QString apiErrorMessage(const ApiException &error);
// The sentence for the "errors" object of a 422 reply, its members walked in
// `order` (the object's own order when empty).
QString apiFieldErrorMessage(const QJsonObject &errors, const QStringList &order = {});

// A reply value as text: strings as they are, whole numbers in decimal, other
// numbers in their shortest form, lists and objects as compact JSON; absent or
// null as the empty text.
QString replyText(const QJsonValue &value);

// The digits of a typed code: Persian and Arabic-Indic digits made ASCII, every
// other character dropped.
QString codeDigits(const QString &text);
// Trimmed, then lower-cased.
QString normalizeEmail(const QString &email);

// What an asynchronous operation came to: a value, or the failure it raised.
struct Nothing {};
template <class T> class ApiResult {
public:
    static ApiResult ok(T value)
    {
        ApiResult r;
        r.m_value = std::move(value);
        return r;
    }
    static ApiResult failed(std::exception_ptr error)
    {
        ApiResult r;
        r.m_error = std::move(error);
        return r;
    }
    // The current exception (call inside a catch block).
    static ApiResult current() { return failed(std::current_exception()); }

    bool succeeded() const { return !m_error; }
    // The value, or the failure thrown again.
    const T &get() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }
    // The value moved out (call once), or the failure thrown again.
    T take()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_value);
    }
    std::exception_ptr error() const { return m_error; }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

// Callbacks report once, on the UI thread, and must not throw (the UI wraps its
// own with guarded()).
template <class T> using ApiCallback = std::function<void(ApiResult<T>)>;
using ApiDone = ApiCallback<Nothing>;

// Runs compute: its value, or the failure it threw, as a result.
template <class T, class F> ApiResult<T> attemptApi(F &&compute)
{
    try {
        return ApiResult<T>::ok(compute());
    } catch (...) {
        return ApiResult<T>::current();
    }
}

// Hands the result to done in a later turn of the event loop (a failure found
// before any request still reports later, as every answer does).
template <class T> void reportLater(ApiCallback<T> done, ApiResult<T> result)
{
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [done = std::move(done), result = std::move(result)] { done(result); });
}

// A request body: members in the order they are sent. An invalid QVariant is
// JSON null; strings, numbers, bools, lists and maps as JsonWriter writes them.
using ApiBody = QList<std::pair<QString, QVariant>>;

// The body's JSON text, members in order.
QByteArray encodeApiBody(const ApiBody &body);

// "/seg/seg/…" from server ids and fixed words, each segment percent-encoded.
// An empty segment (an id that came empty) is refused with an ApiException of
// status 0 and code "not_found" before any request is made.
QString apiPath(std::initializer_list<QStringView> segments);

// "linux" on Linux, "macos" on macOS: what the service is told of the platform.
QString platformName();

// ---- where requests go and whom they trust ----

// The base URL: the build setting unless a test replaced it.
QString cloudApiBaseUrl();
// Whether the base URL is an https URL with a host and nothing after its path.
bool isUsableBaseUrl(const QString &url);

struct CloudTimeouts {
    int connectMs = 15000;  // connection with the TLS handshake
    int responseMs = 25000; // from the request sent to the reply's status and headers
};
CloudTimeouts cloudTimeouts();

// Test seams. An empty URL restores the build setting; an empty list trusts
// the system's certificates alone.
void setCloudBaseUrlForTesting(const QString &url);
void setCloudTimeoutsForTesting(std::optional<CloudTimeouts> timeouts);
void setCloudCaCertificatesForTesting(const QList<QSslCertificate> &certificates);
// Runs `look` on the requests' thread over the requests under way (each a child
// of `requests`, its time limit a child QTimer named "cloudLimit"), and waits for it.
void lookAtCloudRequestsForTesting(const std::function<void(const QObject &requests)> &look);

} // namespace ravelto::exchange
