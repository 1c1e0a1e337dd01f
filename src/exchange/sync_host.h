#pragma once

// The device-sync host: a small HTTP server that hands this device's data to
// the other one, merges what it sends back, and serves and takes document
// photos. It runs on the UI event loop; every request is handled to its end
// before the next (a merge never interleaves with another).
//
//   SyncHost host(store);
//   host.start();                          // new code, port 8646 or a free one
//   show(host.addresses(), host.port(), host.code());
//   connect(&host, &SyncHost::logChanged, …);
//   host.stop();
//
// Requests whose code does not match get 403; after 10 of them the host stops
// by itself. Bodies above 256 MiB (document) or 64 MiB (photo) get 413 before
// they are read.

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <memory>

class QHttpServerRequest;
class QTcpSocket;

namespace ravelto {
class AppStore;
}

namespace ravelto::exchange {

class SyncHttpServer;

class SyncHost : public QObject {
    Q_OBJECT
public:
    // After this many requests with a wrong or missing code, hosting stops.
    static constexpr int kMaxWrongCodes = 10;

    explicit SyncHost(AppStore &store, QObject *parent = nullptr);
    ~SyncHost() override;

    // Starts hosting: a new code, the server bound on `address` at `port`, or
    // at a port the system picks when that one is taken; the addresses of this
    // machine listed; the log emptied. A running host is stopped first.
    // Throws Error (Persian) when no port can be bound.
    void start(const QHostAddress &address = QHostAddress(QHostAddress::AnyIPv4), quint16 port = 8646);
    // Closes the server at once; open connections are dropped. Code, addresses
    // and log stay.
    void stop();

    bool isRunning() const { return bool(m_server); }
    quint16 port() const { return m_port; }
    const QString &code() const { return m_code; }
    const QStringList &addresses() const { return m_addresses; }
    // Newest first; emptied by every start.
    const QStringList &log() const { return m_log; }

Q_SIGNALS:
    void logChanged();
    // Hosting ended by itself (too many wrong codes); stop() does not emit it.
    void stoppedByItself();

private:
    friend class SyncHttpServer;
    void respond(const QHttpServerRequest &request, QTcpSocket *socket);
    void addLog(const QString &line);

    AppStore &m_store;
    std::unique_ptr<SyncHttpServer> m_server;
    quint16 m_port = 0;
    QString m_code;
    QStringList m_addresses;
    QStringList m_log;
    int m_wrongCodes = 0;
};

} // namespace ravelto::exchange
