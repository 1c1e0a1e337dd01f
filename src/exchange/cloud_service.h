#pragma once

// CloudService: the application's one client of the cloud service. It keeps no
// state of its own: the signed-in user, the device id and the auto-sync choices
// are rows of the settings table, and the session token is in the credential
// store (cloud_session.h). Making one costs nothing; any number may exist.
//
// Every asynchronous operation reports once, later, on the UI thread, through
// its callback; the store must outlive the operation (it lives as long as the
// application).

#include "exchange/cloud_api.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::exchange {

// A newer application version the service offers.
struct UpdateInfo {
    QString version;
    QString url;
    bool force = false;
    std::optional<QString> changelog;
};

// The version this build compares offers with.
inline const QString kUpdateCheckVersion = QStringLiteral("1.0.0");

// Whether the version is greater than `current`: both split at ".", each piece
// trimmed and read as a decimal integer (0 when it does not read), the first
// three pieces compared in order.
bool isNewerVersion(const QString &version, const QString &current = kUpdateCheckVersion);

// A reply body as the reply object: an empty object when it is not a JSON
// object; bytes that are not UTF-8 fail with Error.
QJsonObject decodeReply(const QByteArray &body);

// The member names of a reply's top-level "errors" object in the order the text
// gives them (a decoded object forgets its order); empty when there is none.
QStringList replyErrorFields(QByteArrayView body);

// The elements of the list under `key` that are objects; an absent or null list is empty.
QList<QJsonObject> replyList(const QJsonObject &reply, const QString &key);

// Takes the body of a 2xx reply of announced length piece by piece as it
// arrives, on the requests' thread, in place of the buffer the body would
// otherwise fill: what finish() gives is the body the request's callback gets.
// A large body can so be read (unescaped, say) while it comes, off the UI
// thread, without a whole raw copy of it ever being kept. The requests' thread
// alone uses the sink while the reply comes; the callback, on the caller's
// thread, runs after its last call. A reply that is not taken this way (not
// 2xx, no announced length, chunked) never reaches the sink.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    // Once, before the first piece.
    virtual void begin(qint64 announced) = 0;
    virtual void take(QByteArrayView piece) = 0;
    // After the last piece, only when the whole body came.
    virtual QByteArray finish() = 0;
};

inline const QString kCloudUserKey = QStringLiteral("cloud.user");
inline const QString kCloudDeviceUidKey = QStringLiteral("cloud.deviceUid");

class CloudService {
public:
    explicit CloudService(AppStore &store) : m_store(&store) {}
    AppStore &store() const { return *m_store; }

    // ---- requests ----
    // method "GET" or "POST"; path begins with "/" and may carry a query. With
    // auth on and a token stored, the request carries it as a bearer token. A
    // 2xx reply gives the reply object (empty when the body is not a JSON
    // object); anything else fails with ApiException, after a 401 (auth on) has
    // cleared the session and a 403 "banned" has marked the stored user.
    void sendApiRequest(const QString &method, const QString &path, const std::optional<ApiBody> &body,
                        bool auth, ApiCallback<QJsonObject> done) const;
    void apiGet(const QString &path, ApiCallback<QJsonObject> done) const;
    // Every POST carries at least "{}".
    void apiPost(const QString &path, const ApiBody &body, ApiCallback<QJsonObject> done,
                 bool auth = true) const;
    // A GET with auth whose 2xx reply is handed over as the bytes that came: for
    // a reply too large to decode into a tree (a workspace's copy). Fails as apiGet.
    // The sink, when given, takes a 2xx body of announced length as it arrives.
    void apiGetBytes(const QString &path, ApiCallback<QByteArray> done,
                     std::shared_ptr<ReplySink> sink = {}) const;
    // A POST with auth of JSON text made by the caller (the workspace upload); a
    // 2xx reply is not read. Fails as apiPost.
    void apiPostJson(const QString &path, QByteArray json, ApiDone done) const;

    // ---- the session (immediate) ----
    QString cloudToken() const;
    bool isSignedIn() const { return !cloudToken().isEmpty(); }
    // The stored user; empty when "cloud.user" is absent, empty or not an object.
    QJsonObject cloudUser() const;
    // "email_verified" is the boolean true.
    bool isEmailVerified() const;
    // The token first, then the user (each write notifies).
    void clearCloudSession() const;
    // This installation's id, made once with newId and stored.
    QString cloudDeviceUid() const;
    // The host name followed by " (<platform>)", or the platform alone.
    static QString cloudDeviceName();

    // ---- account ----
    // Stores the reply's token, then its user. A reply without a token is a
    // failure (code "missing_token"): nothing is stored.
    void signIn(const QString &email, const QString &password, ApiDone done) const;
    // Signs nobody in. No phone (std::nullopt) is sent as null.
    void registerAccount(const QString &name, const QString &email, const QString &password,
                         const std::optional<QString> &phone, ApiDone done) const;
    // Sends the logout request, ignores how it ends, clears the session; never fails.
    void signOut(ApiDone done) const;
    void fetchCurrentUser(ApiDone done) const;
    void sendVerificationCode(ApiDone done) const;
    // Sends the code's digits, then fetches the user.
    void confirmEmail(const QString &code, ApiDone done) const;
    void requestPasswordReset(const QString &email, ApiDone done) const;
    void resetPassword(const QString &email, const QString &code, const QString &password,
                       ApiDone done) const;
    void changePassword(const QString &currentPassword, const QString &newPassword, ApiDone done) const;
    // Sends the trimmed name; stores the reply's user, or fetches it.
    void updateProfile(const QString &name, ApiDone done) const;

    // ---- the version check ----
    // None when the service offers nothing newer than kUpdateCheckVersion.
    void fetchUpdateInfo(ApiCallback<std::optional<UpdateInfo>> done) const;

private:
    // Gives the body of a 2xx reply (to the sink, when one is given, as it arrives).
    void send(const QString &method, const QString &path, const std::optional<QByteArray> &bytes, bool auth,
              ApiCallback<QByteArray> done, std::shared_ptr<ReplySink> sink = {}) const;
    // The body of a 2xx reply; anything else (or no reply) fails, after the
    // session updates of 401 and 403 "banned".
    QByteArray checkReply(int status, QByteArray body, const QString &failure, bool auth) const;
    void storeUser(const QJsonValue &user) const;

    AppStore *m_store;
};

} // namespace ravelto::exchange
