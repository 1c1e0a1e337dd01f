#pragma once

// The receiving side of device sync: fetches the host's document and merges
// it, downloads the photos this device lacks, and, two-way, sends its own
// merged document and photos back; then remembers the host ("lastSyncIp").
//
//   auto *client = new SyncClient(store, page);
//   connect(client, &SyncClient::finished, page, [](const SyncRunResult &r) { … syncResultText(r) … });
//   connect(client, &SyncClient::failed, page, [](const QString &message) { … red snackbar … });
//   client->run("192.168.1.5", 8646, "123456", true);
//
// Every wait is bounded: connecting, a silent host, each whole request, and
// the size of every reply.

#include "exchange/interchange.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QTimer;

namespace ravelto {
class AppStore;
}

namespace ravelto::exchange {

struct SyncRunResult {
    MergeResult merge;
    int photosReceived = 0;
    bool twoWay = false;
    bool sent = false;     // two-way: the host took the document (status 200)
    int photosSent = 0;    // two-way: photos the host took (it did not have them)
    bool tooLarge = false; // two-way: not sent, larger than a host takes (256 MiB)
};

struct SyncClientLimits {
    int connectMs = 10000;   // until the connection stands
    int silenceMs = 30000;   // no byte moving either way
    int documentMs = 600000; // one whole document request
    int photoMs = 120000;    // one whole photo request
};

class MergeJob;

class SyncClient : public QObject {
    Q_OBJECT
public:
    explicit SyncClient(AppStore &store, QObject *parent = nullptr);
    ~SyncClient() override;

    void setLimits(const SyncClientLimits &limits) { m_limits = limits; }

    // Runs one exchange with the host; exactly one of finished and failed
    // follows, later, on the event loop. The merge and the photos written
    // before a failure stay. One run at a time.
    void run(const QString &host, int port, const QString &code, bool twoWay);
    bool isRunning() const { return m_running; }
    // The time limits of the request under way ("connectLimit", "silenceLimit",
    // "requestLimit"), for tests.
    QList<const QTimer *> limitsForTesting() const;

Q_SIGNALS:
    void finished(const ravelto::exchange::SyncRunResult &result);
    // The whole Persian text to show in red.
    void failed(const QString &message);
    // The host's document is being merged (on a worker; its progress is the job's).
    void mergeStarted(ravelto::exchange::MergeJob *job);

private:
    struct Reply {
        int status = 0; // 0 when the request failed
        QByteArray body;
        QString error; // why it failed (Persian), when status is 0
    };
    struct ReplyShared;
    void request(const QByteArray &method, const QString &path, const QByteArray &body, qint64 maxReply,
                 int totalMs, std::function<void(const Reply &)> done);
    void fetched(const Reply &reply);
    void nextPhotoIn();
    void sendDocument();
    void postDocument(QByteArray doc);
    void nextPhotoOut();
    void finish();
    void dropNetwork();
    void fail(const QString &why, bool formatError = false);

    AppStore &m_store;
    SyncClientLimits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QUrl m_base;
    QString m_host;
    QString m_code;
    bool m_running = false;
    SyncRunResult m_result;
    QStringList m_photoIds;      // the attachments to go through, in list order
    QSet<QString> m_receivedIds; // photos this run took from the host
    qsizetype m_next = 0;
};

// The summary dialog's text: what came from the host, the photos, and for a
// two-way run whether sending worked. Counts in Persian digits.
QString syncResultText(const SyncRunResult &result);

// The red snackbar of a failed run: a format error's message alone, any other
// failure behind the connection advice with its reason in parentheses.
QString syncFailureText(const QString &why, bool formatError);

} // namespace ravelto::exchange
