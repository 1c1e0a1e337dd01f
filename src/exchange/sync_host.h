#pragma once

// The device-sync host: a small HTTP server that hands this device's data to
// the other one, merges what it sends back, and serves and takes document
// photos. It runs on the UI event loop; the document asked for is written on
// a worker, and a posted document is merged on one (MergeJob) while the loop
// goes on. A second document posted while a merge runs waits, read whole, and
// is merged after it (each answered when its own merge has ended); no more
// than two documents are held at once, and a third is refused (500, logged).
//
//   SyncHost host(store);
//   host.start();                          // new code, port 8646 or a free one
//   show(host.addresses(), host.port(), host.code());
//   connect(&host, &SyncHost::logChanged, …);
//   host.stop();
//
// The host reads each request's head first and compares its code before
// anything else: a wrong or missing code is answered 403 and the connection
// closed with its body unread. Every wrong code counts the moment it is
// compared; the tenth stops hosting at once, and every request still open then
// is refused with 503 (hosting stopped) instead of being looked at. Only a
// request with the right code has its body read, up to 256 MiB for a document
// and 64 MiB for a photo (413 for more, before reading it). A connection whose
// head is not complete within 10 s, or on which nothing moves for 30 s, is
// closed.
//
// Under a flood: one address holds at most a quarter of the connections (a
// connection past that is closed as it comes, unless it brought a whole
// request, which takes the place of that address's connection that has shown
// the least); at most 32 are open, and to
// admit a new one the host closes the one that has shown the least — a
// refusal already sent first, then one without a whole request (the fewest
// bytes, then the oldest), then one idle after its answers — never one whose
// request is being handled or whose answer is being written.
//
// HTTP/1.1 as RFC 9112 has it: kept-alive and pipelined requests, HEAD
// (the head alone), absolute targets, a Date on every answer, Host required,
// "Expect: 100-continue" (a body the host does not want is never asked for:
// the answer comes at once and the connection closes), "Connection: close".

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <functional>
#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::exchange {

struct HttpRequestHead;

// How long a connection may take and how many may be open; tests shorten them.
struct SyncHostLimits {
    int headMs = 10000;      // from the connection, or a later request's first byte, to its whole head
    int idleMs = 30000;      // no byte moving either way
    int maxConnections = 32; // open at once
    int maxPerAddress = 8;   // open at once from one address of the other side
    // After a refusal: how long the answer has to reach the other side before
    // the connection is dropped (its unread body is never read).
    int lingerMs = 2000;
};

// What the host holds, for tests.
struct SyncHostCounters {
    int openConnections = 0;
    int peakOpenConnections = 0; // since the start
    // Request bytes the host holds: heads while they come and the bodies it
    // reads (the sockets' own buffers aside, at most 64 KiB each).
    qint64 heldBytes = 0;
    qint64 peakHeldBytes = 0;
    int wrongCodes = 0;
    int refusedConnections = 0; // closed as they came: their address past its share, or no room
    int droppedForRoom = 0;     // closed to admit another
};

class SyncHost : public QObject {
    Q_OBJECT
public:
    // After this many requests with a wrong or missing code, hosting stops.
    static constexpr int kMaxWrongCodes = 10;

    explicit SyncHost(AppStore &store, QObject *parent = nullptr);
    ~SyncHost() override;

    // For connections accepted from then on.
    void setLimits(const SyncHostLimits &limits) { m_limits = limits; }
    const SyncHostLimits &limits() const { return m_limits; }

    // Starts hosting: a new code, the server bound on `address` at `port`, or
    // at a port the system picks when that one is taken; the addresses of this
    // machine listed; the log emptied. A running host is stopped first.
    // Throws Error (Persian) when no port can be bound.
    void start(const QHostAddress &address = QHostAddress(QHostAddress::AnyIPv4), quint16 port = 8646);
    // Closes the server at once; open connections are dropped. Code, addresses
    // and log stay.
    void stop();

    bool isRunning() const { return bool(m_listener); }
    quint16 port() const { return m_port; }
    const QString &code() const { return m_code; }
    const QStringList &addresses() const { return m_addresses; }
    // Newest first; emptied by every start.
    const QStringList &log() const { return m_log; }
    // Whether the log line at `index` tells of a failure (a refusal, an error,
    // hosting stopped) rather than of something done.
    bool isFailureLine(qsizetype index) const { return m_logFailed.value(index); }

    SyncHostCounters counters() const;

Q_SIGNALS:
    void logChanged();
    // Hosting ended by itself (too many wrong codes); stop() does not emit it.
    void stoppedByItself();

private:
    class Connection;
    class Listener;
    friend class Connection;
    friend class Listener;

    // What a request is answered.
    struct Answer {
        Answer() = default;
        Answer(int s, QByteArray type, QByteArray b)
            : status(s), contentType(std::move(type)), body(std::move(b))
        {
        }
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        // An answer to HEAD that does not know its length sends none.
        bool lengthKnown = true;
        // Logged once the whole answer has gone to the other side.
        QString logWhenWritten;
    };
    // A posted document read whole, waiting for the merge before it to end.
    struct WaitingDocument {
        QPointer<QObject> context;
        QByteArray contentType;
        QByteArray body;
        std::function<void(const Answer &)> done;
    };
    enum class CodeCheck { right, wrong, refused };

    void accepted(qintptr handle);
    // The connection to close first for room (of one address when given), or none.
    Connection *leastShown(const QPair<quint64, quint64> *of);
    // Closes connections until there is room for one more; false when every one is busy.
    bool makeRoom();
    void forget(Connection *connection);
    void held(qint64 delta);
    qint64 now() const { return m_clock.elapsed(); }
    // The Date header's value for answers of this second.
    const QByteArray &date();
    // Room for one more posted document (being read, waiting or merging: two at most).
    bool takeDocumentSlot();
    void releaseDocumentSlot();
    void startNextMerge();
    void mergeEnded();
    // Gives memory back to the system once a burst of connections has gone.
    void trimAfterBurst();

    CodeCheck checkCode(const std::optional<QByteArray> &given);
    void wrongCodeAnswered();
    void stopAfterWrongCodes();
    // Whether a request with the right code needs its body to be answered.
    bool wantsBody(const HttpRequestHead &head) const;
    Answer answer(const HttpRequestHead &head, const QByteArray &body);
    // The document, logged as sent once it has gone.
    static Answer documentAnswer(QByteArray document);
    // Writes the document on a worker (exportInBackground) and calls `done`
    // with the answer, unless `context` has gone by then.
    void exportDocument(QObject *context, const std::function<void(const Answer &)> &done);
    // Merges a posted document on a worker (MergeJob), after any merge that
    // runs now, and calls `done` with the answer when it has ended, unless
    // `context` has gone by then. The body's bytes stay counted as held until
    // the merge takes them.
    void mergeDocument(const HttpRequestHead &head, QByteArray body, QObject *context,
                       std::function<void(const Answer &)> done);
    Answer answerFile(const HttpRequestHead &head, const QString &id, const QByteArray &body);
    void addLog(const QString &line, bool failure = false);

    AppStore &m_store;
    SyncHostLimits m_limits;
    QPointer<QTcpServer> m_listener;
    QList<Connection *> m_connections;
    bool m_refusingAll = false;
    QElapsedTimer m_clock;
    quint16 m_port = 0;
    QString m_code;
    QStringList m_addresses;
    QStringList m_log;
    QList<bool> m_logFailed;
    int m_wrongCodes = 0;
    QHash<QPair<quint64, quint64>, int> m_perAddress;
    int m_refused = 0;
    int m_droppedForRoom = 0;
    qint64 m_sinceTrim = 0;
    qint64 m_dateSecond = -1;
    QByteArray m_date;
    int m_documents = 0;
    bool m_merging = false;
    QList<WaitingDocument> m_waiting;
    QPointer<QObject> m_waitingOn; // a merge not of ours that ours waits for
    qint64 m_held = 0;
    qint64 m_peakHeld = 0;
    int m_peakOpen = 0;
};

} // namespace ravelto::exchange
