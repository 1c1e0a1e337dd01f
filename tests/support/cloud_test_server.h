#pragma once

// A small cloud service of our own for tests, benchmarks and tries: HTTPS on
// 127.0.0.1 with a certificate made for the test run, speaking the requests,
// reply bodies, status codes and error bodies the application relies on
// (account, workspaces and their copy, invites, tickets, the version check),
// with switches for the failures (any status with any body, a reply that never
// comes, a reply held back for a while, upload conflicts).
//
// The certificate's authority is trusted only where a test hands it to the
// client (caCertificates()); nothing ignores a TLS error.
//
// It speaks HTTP/1.1 itself over its TLS sockets: requests with a
// Content-Length body, kept-alive connections, replies with a Content-Length.
// A request's body is read straight into one buffer of its announced length.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>

namespace ravelto::testing {

// One request as the server saw it.
struct SeenRequest {
    QString method;
    QString path; // percent-encoded as it came, without the query
    QString query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The header's value (names compared without case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QJsonObject json() const;
    // The body's top-level member names in the order they were sent.
    QStringList bodyKeys() const;
};

class CloudTestServer : public QObject {
public:
    explicit CloudTestServer(QObject *parent = nullptr);
    ~CloudTestServer() override;

    // Listens on 127.0.0.1 (the given port, or any free one); the port, 0 on failure.
    quint16 start(quint16 port = 0);
    quint16 port() const { return m_port; }
    // "https://127.0.0.1:<port>"
    QString baseUrl() const;

    // The test authority, for the client's TLS configuration, and its file.
    static QList<QSslCertificate> caCertificates();
    static QString caCertificatePath();

    // ---- what was asked ----
    const QList<SeenRequest> &requests() const { return m_requests; }
    // The requests whose path ends with the given text ("/auth/login").
    QList<SeenRequest> requestsTo(const QString &pathSuffix) const;
    void clearRequests() { m_requests.clear(); }
    // Off: bodies are not kept (large uploads in benchmarks).
    void setRecordBodies(bool on) { m_recordBodies = on; }

    // ---- switches; each matches requests whose path contains `pathPart` ----
    // The next `times` matching requests get this status and raw body.
    void failNext(int status, const QByteArray &body, const QString &pathPart = QString(), int times = 1);
    // The next `times` matching requests are read and never answered.
    void holdNext(const QString &pathPart = QString(), int times = 1);
    // The next `times` matching requests are answered after `ms` milliseconds.
    void delayNext(int ms, const QString &pathPart = QString(), int times = 1);
    // The replies to the next `times` matching requests (however else they are
    // answered) go out `pieceBytes` at a time with a pause of `pauseMs` after each.
    void trickleNext(int pieceBytes, int pauseMs, const QString &pathPart = QString(), int times = 1);
    // The next `times` matching requests get these bytes as their whole reply
    // (status line, headers and body as written), and the connection is closed.
    void rawNext(const QByteArray &reply, const QString &pathPart = QString(), int times = 1);
    // The next `count` blob uploads meet another device's upload just before
    // them: the version moves on and they are refused with 409.
    void conflictNextUploads(int count) { m_pendingConflicts = count; }
    // The reply of "/app/version".
    void setVersionReply(const QJsonObject &reply) { m_versionReply = reply; }
    // Uploads above this are refused with 413 "payload_too_large".
    void setMaxBlobBytes(qint64 bytes) { m_maxBlobBytes = bytes; }
    // "/__test/…" requests (for a try against the standalone server) steer the switches.
    void enableControl(bool on) { m_control = on; }
    // Every code "mailed" is also handed here (the standalone server prints it).
    void setMailObserver(std::function<void(const QString &email, const QString &code)> observer)
    {
        m_mailObserver = std::move(observer);
    }

    // ---- the service's state ----
    // An account; returns a session token for it.
    QString addUser(const QString &email, const QString &password,
                    const QString &name = QStringLiteral("کاربر"), bool verified = true);
    void banUser(const QString &email, const QString &reason);
    // The last code mailed to the address (verification or password reset).
    QString lastMailedCode(const QString &email) const { return m_mail.value(email.toLower()); }
    bool isVerified(const QString &email) const;
    QString passwordOf(const QString &email) const;
    // A workspace owned by the user; returns its uuid.
    QString addWorkspace(const QString &ownerEmail, const QString &name, const QString &uuid = QString());
    qint64 blobVersion(const QString &uuid) const;
    QString blobData(const QString &uuid) const;
    void setBlob(const QString &uuid, qint64 version, const QString &data);
    // A reply of the support staff to a ticket.
    void answerTicket(const QString &uuid, const QString &body,
                      const QString &author = QStringLiteral("پشتیبانی"));
    QStringList ticketUuids() const;
    QString ticketStatus(const QString &uuid) const;

private:
    class Connection;
    struct Reply {
        int status = 200;
        QByteArray body;
        // Written after the body, in order: a large reply in pieces that may
        // look into `keep` without copying it.
        QList<QByteArray> pieces = {};
        QByteArray keep = {};
    };
    struct Switch {
        enum Kind { Fail, Hold, Delay, Raw, Trickle } kind;
        QString pathPart;
        int times;
        int status = 0;
        QByteArray body;
        int delayMs = 0;
    };
    struct User;
    struct Workspace;
    struct Invite;
    struct Ticket;

    void accept(qintptr descriptor);
    // A whole request as it came on one of the connections.
    void handle(Connection *connection, SeenRequest seen);
    Reply route(const SeenRequest &request);
    Reply control(const SeenRequest &request);
    Reply account(const SeenRequest &request, const QStringList &segments);
    Reply workspaces(const SeenRequest &request, const QStringList &segments, User &user);
    Reply invites(const SeenRequest &request, const QStringList &segments, User &user);
    Reply tickets(const SeenRequest &request, const QStringList &segments, User &user);
    User *authenticated(const SeenRequest &request);
    void mail(const QString &email);
    QJsonObject userObject(const User &user) const;
    QJsonObject ticketObject(const Ticket &ticket) const;
    QJsonObject ticketSummary(const Ticket &ticket) const;
    Workspace *workspaceFor(const QString &uuid, const User &user);

    QTcpServer *m_listener = nullptr;
    QSslConfiguration m_tls;
    quint16 m_port = 0;
    QList<SeenRequest> m_requests;
    bool m_recordBodies = true;
    QList<Switch> m_switches;
    int m_pendingConflicts = 0;
    QJsonObject m_versionReply;
    qint64 m_maxBlobBytes = qint64(256) << 20;
    bool m_control = false;
    std::function<void(const QString &, const QString &)> m_mailObserver;

    QList<std::shared_ptr<User>> m_users;
    QHash<QString, QString> m_tokens; // token → e-mail
    QHash<QString, QString> m_mail;   // e-mail → last code
    QList<std::shared_ptr<Workspace>> m_workspaces;
    QList<std::shared_ptr<Invite>> m_invites;
    QList<std::shared_ptr<Ticket>> m_tickets;
    int m_nextUserId = 1;
};

} // namespace ravelto::testing
