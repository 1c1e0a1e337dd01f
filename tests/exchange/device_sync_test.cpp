// Device sync: the protocol helpers, the host's routes and limits, and the
// client against a real host. Everything talks to 127.0.0.1 only.

#include "core/texts.h"
#include "exchange/device_sync.h"
#include "exchange/interchange.h"
#include "exchange/sync_client.h"
#include "exchange/sync_host.h"
#include "exchange_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <iostream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <variant>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

const QHostAddress kLoopback(QHostAddress::LocalHost);

// Runs the event loop until `done` holds or `ms` have passed.
template <class F> bool waitFor(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}
const QString kPhotoId = "0a0a0a0a-0000-4000-8000-000000000001"; // the small data set's attachment

struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// One request to the host at 127.0.0.1, waited for (at most 30 s).
Answer call(quint16 port, const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {})
{
    QNetworkAccessManager net;
    net.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery)));
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
    QNetworkReply *reply = net.sendCustomRequest(req, method, body);
    waitFor([reply] { return reply->isFinished(); }, 30000);
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    delete reply;
    return a;
}

// Raw bytes to the host and whatever comes back until it closes or 10 s have
// passed. The host runs on this thread's event loop, so nothing here blocks.
QByteArray rawExchange(quint16 port, const QByteArray &bytes)
{
    QTcpSocket socket;
    QByteArray got;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    socket.connectToHost(kLoopback, port);
    if (!waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return {};
    socket.write(bytes);
    waitFor([&] { return socket.state() != QAbstractSocket::ConnectedState; }, 10000);
    return got + socket.readAll();
}

class SyncTest : public ExchangeTest {
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        fx::writeSmallDataSet(*store);
        host = std::make_unique<SyncHost>(*store);
        host->start(kLoopback, 0);
        ASSERT_TRUE(host->isRunning());
    }
    void TearDown() override
    {
        host.reset();
        ExchangeTest::TearDown();
    }
    QString q(const QString &path, const QString &code = QString())
    {
        return path + QStringLiteral("?code=") + (code.isNull() ? host->code() : code);
    }
    quint16 port() const { return host->port(); }

    std::unique_ptr<SyncHost> host;
};

} // namespace

TEST(SyncProtocol, AddressesTypedOrScanned)
{
    const struct {
        const char *typed;
        const char *host;
        int port;
    } typed[] = {
        {"۱۹۲.۱۶۸.۱.۵", "192.168.1.5", 8646},       {"  10.0.0.2 ", "10.0.0.2", 8646},
        {"192.168.1.5:9000", "192.168.1.5", 9000},  {"192.168.1.5:abc", "192.168.1.5", 8646},
        {"192.168.1.5:70000", "192.168.1.5", 8646}, {"a:b:٤٤٣", "a", 443},
    };
    for (const auto &c : typed) {
        const SyncAddress a = parseSyncAddress(QString::fromUtf8(c.typed));
        EXPECT_EQ(a.host, c.host) << c.typed;
        EXPECT_EQ(a.port, c.port) << c.typed;
    }

    EXPECT_EQ(syncQrPayload("192.168.1.5", 8646, "123456"), "RVLTO|192.168.1.5|8646|123456");
    const auto qr = parseSyncQrPayload("RVLTO|192.168.1.5|40123|654321");
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->host, "192.168.1.5");
    EXPECT_EQ(qr->port, 40123);
    EXPECT_EQ(qr->code, "654321");
    EXPECT_EQ(parseSyncQrPayload("RVLTO|10.0.0.1|x|1")->port, 8646);
    EXPECT_FALSE(parseSyncQrPayload("RVLTO|10.0.0.1|8646"));
    EXPECT_FALSE(parseSyncQrPayload("OTHER|10.0.0.1|8646|123456"));
    EXPECT_FALSE(parseSyncQrPayload("RVLTO|10.0.0.1|8646|123456|x"));

    const struct {
        const char *host;
        bool local;
    } hosts[] = {
        {"10.1.2.3", true},     {"172.16.0.1", true},      {"172.31.255.255", true}, {"172.32.0.1", false},
        {"192.168.1.5", true},  {"169.254.10.1", true},    {"127.0.0.1", true},      {"8.8.8.8", false},
        {"192.169.1.1", false}, {"evil.example", false},   {"192.168.1", false},     {"192.168.001.5", false},
        {"0x7f.0.0.1", false},  {"192.168.1.5:80", false}, {"192.168.1.256", false}, {"", false},
    };
    for (const auto &c : hosts)
        EXPECT_EQ(isLocalNetworkAddress(c.host), c.local) << c.host;
}

TEST(SyncProtocol, CodesAndPhotoNames)
{
    for (int i = 0; i < 50; ++i) {
        const QString code = newSyncCode();
        ASSERT_EQ(code.size(), 6);
        EXPECT_GE(code.toInt(), 100000);
    }
    EXPECT_TRUE(syncCodeMatches("123456", "123456"));
    EXPECT_FALSE(syncCodeMatches("123457", "123456"));
    EXPECT_FALSE(syncCodeMatches("12345", "123456"));
    EXPECT_FALSE(syncCodeMatches("1234567", "123456"));
    EXPECT_FALSE(syncCodeMatches("", ""));

    const auto name = [](const char *id, const char *path) {
        Attachment a;
        a.id = id;
        a.path = path;
        return photoFileName(a);
    };
    const QString id = kPhotoId;
    EXPECT_EQ(name(qPrintable(id), "/x/y/photo.PNG"), id + ".png");
    EXPECT_EQ(name(qPrintable(id), "C:\\phone\\a.heic"), id + ".heic");
    EXPECT_EQ(name(qPrintable(id), "/x/noext"), id + ".jpg");
    EXPECT_EQ(name(qPrintable(id), "/x/evil.sh"), id + ".jpg");
    EXPECT_EQ(name(qPrintable(id), "/x.png/"), id + ".jpg");
    EXPECT_FALSE(name("../../etc/passwd", "a.jpg"));
}

TEST(SyncProtocol, ReceivedPhotoReplacesALinkInsteadOfFollowingIt)
{
    QTemporaryDir folder;
    QTemporaryDir outside;
    const QString target = outside.filePath("victim.jpg");
    fx::touch(target);
    ASSERT_TRUE(QFile::link(target, folder.filePath("p.jpg")));
    const QString written = writeReceivedPhoto(folder.path(), "p.jpg", "new bytes");
    EXPECT_EQ(written, folder.filePath("p.jpg"));
    EXPECT_FALSE(QFileInfo(written).isSymLink());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "img"); // what the link pointed at is untouched
    EXPECT_THROW(writeReceivedPhoto(folder.path(), "../x.jpg", "b"), Error);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary file left
}

TEST_F(SyncTest, RoutesAnswerAsAgreed)
{
    const QString photo = QDir(attachmentsDir()).filePath(kPhotoId + ".jpg");
    fx::touch(photo);
    store->setAttachmentPath(kPhotoId, photo);

    struct Case {
        const char *method;
        QString path;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"GET", "/sync?code=000000", 403, "invalid code"},
        {"GET", "/sync", 403, "invalid code"},
        {"GET", q("/nowhere", "1"), 403, "invalid code"},
        {"GET", q("/sync/"), 404, "not found"},
        {"PUT", q("/sync"), 404, "not found"},
        {"GET", q("/file/" + kPhotoId + "/x"), 404, "not found"},
        {"GET", q("/file/unknown"), 404, "unknown attachment"},
        {"GET", q("/file/..%2F..%2Fetc%2Fpasswd"), 404, "not found"},
        {"POST", q("/file/unknown"), 404, "unknown attachment"},
        {"PUT", q("/file/unknown"), 404, "unknown attachment"},
        {"DELETE", q("/file/unknown"), 404, "unknown attachment"},
        {"DELETE", q("/file/" + kPhotoId), 404, "not found"},
        {"GET", q("/file/" + kPhotoId), 200, "img"},
    };
    for (const Case &c : cases) {
        const Answer a = call(port(), c.method, c.path);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path.toStdString();
        EXPECT_EQ(a.body, c.body) << c.method << " " << c.path.toStdString();
    }
    EXPECT_TRUE(host->log().isEmpty());

    const Answer doc = call(port(), "GET", q("/sync"));
    EXPECT_EQ(doc.status, 200);
    EXPECT_EQ(doc.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(doc.body, exportBackupDocument(*store));
    EXPECT_EQ(host->log(), QStringList{QString::fromUtf8("اطلاعات برای دستگاه مقابل ارسال شد.")});
}

TEST_F(SyncTest, PhotosAreServedAndTakenOnlyInsideTheFolder)
{
    // The attachment points at a file outside the folder: treated as missing.
    QTemporaryDir outside;
    const QString secret = outside.filePath("secret.jpg");
    fx::touch(secret);
    store->setAttachmentPath(kPhotoId, secret);
    EXPECT_EQ(call(port(), "GET", q("/file/" + kPhotoId)).body, "file missing");

    // So a photo posted for it is taken, into the folder, and the row points there.
    const Answer taken = call(port(), "POST", q("/file/" + kPhotoId), "photo bytes");
    EXPECT_EQ(taken.status, 200);
    EXPECT_EQ(taken.body, R"({"ok":true})");
    const QString inFolder = QDir(attachmentsDir()).filePath(kPhotoId + ".jpg");
    EXPECT_EQ(store->attachmentIncludingPending(kPhotoId)->path, inFolder);
    QFile f(inFolder);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "photo bytes");
    EXPECT_EQ(host->log().value(0), QString::fromUtf8("یک عکس مدرک از دستگاه مقابل دریافت شد."));
    QFile s(secret);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    EXPECT_EQ(s.readAll(), "img");

    // Once it is there, another post is skipped and changes nothing.
    const Answer again = call(port(), "POST", q("/file/" + kPhotoId), "other bytes");
    EXPECT_EQ(again.body, R"({"ok":true,"skipped":true})");
    f.seek(0);
    EXPECT_EQ(f.readAll(), "photo bytes");
}

TEST_F(SyncTest, PostedDocumentsAreMergedOrRefused)
{
    const Answer bad = call(port(), "POST", q("/sync"), R"({"app":"Other","data":{}})");
    EXPECT_EQ(bad.status, 500);
    EXPECT_EQ(bad.body, "Internal Server Error");
    EXPECT_EQ(
        host->log().value(0),
        QString::fromUtf8(
            "خطا در دریافت اطلاعات: فایل انتخاب‌شده یک پشتیبان "
            "معتبر نیست."));

    const Answer good = call(port(), "POST", q("/sync"),
                             document({{"service_contacts", R"([{"id":"new1","name":"x","updatedAt":1},
                                                  {"id":"new2","name":"y","updatedAt":1}])"}}));
    EXPECT_EQ(good.status, 200);
    EXPECT_EQ(good.body, R"({"ok":true})");
    EXPECT_EQ(host->log().value(0), QString::fromUtf8("دریافت از دستگاه مقابل: ۲ مورد جدید اضافه شد."));
    EXPECT_EQ(store->serviceContacts().size(), 3);
    EXPECT_EQ(host->counters().heldBytes, 0); // the merged document is let go

    // The log tells what the merge changed: added, updated and deleted.
    const Answer mixed =
        call(port(), "POST", q("/sync"),
             document({{"service_contacts", R"([{"id":"sc1","name":"نو","updatedAt":9999},
                                                  {"id":"new3","name":"z","updatedAt":1}])"},
                       {"tombstones", R"([{"id":"c1","entity":"bank_cards","deletedAt":9999}])"}}));
    EXPECT_EQ(mixed.status, 200);
    EXPECT_EQ(host->log().value(0),
              QString::fromUtf8("دریافت از دستگاه مقابل: ۱ مورد جدید اضافه شد، ۱ مورد "
                                "به‌روزرسانی شد، ۱ مورد حذف شد."));
    EXPECT_TRUE(store->bankCards().isEmpty());
    // Only the refusal is marked as a failure.
    EXPECT_EQ(host->log().size(), 3);
    EXPECT_FALSE(host->isFailureLine(0));
    EXPECT_FALSE(host->isFailureLine(1));
    EXPECT_TRUE(host->isFailureLine(2));
    EXPECT_EQ(host->counters().heldBytes, 0);
}

// A posted document is merged on a worker: the host goes on answering
// meanwhile. A second document posted then waits, read whole, and is merged
// after the first, each answered when its own merge has ended; a third finds
// two documents held already and is refused.
TEST_F(SyncTest, DocumentsPostedWhileAMergeRunsWaitTheirTurn)
{
    std::atomic<bool> reached{false};
    std::atomic<bool> go{false};
    setMergeRowHookForTesting([&](qint64) {
        reached = true;
        QElapsedTimer t;
        t.start();
        while (!go && t.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    const auto doc = [](const char *id) {
        const QByteArray contacts = QByteArray(R"([{"id":")") + id + R"(","name":"x","updatedAt":1}])";
        return document({{"service_contacts", contacts.constData()}});
    };
    QNetworkAccessManager net;
    net.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(q("/sync"))));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
    std::unique_ptr<QNetworkReply> first(net.post(req, doc("new1")));
    ASSERT_TRUE(waitFor([&] { return reached.load(); }, 20000));
    const QByteArray secondDoc = doc("new2");
    std::unique_ptr<QNetworkReply> second(net.post(req, secondDoc));
    // Read whole and held while it waits.
    ASSERT_TRUE(waitFor([&] { return host->counters().heldBytes == secondDoc.size(); }, 20000));
    EXPECT_FALSE(second->isFinished());

    const Answer third = call(port(), "POST", q("/sync"), doc("new3"));
    EXPECT_EQ(third.status, 500);
    EXPECT_EQ(host->log().value(0), QStringLiteral("خطا در دریافت اطلاعات: ") + texts::kMergeRunning);
    EXPECT_TRUE(host->isFailureLine(0));
    const Answer read = call(port(), "GET", q("/sync"));
    EXPECT_EQ(read.status, 200);
    EXPECT_FALSE(read.body.contains("new1")); // the data as it stood before the merge
    EXPECT_FALSE(first->isFinished());

    go = true;
    ASSERT_TRUE(waitFor([&] { return first->isFinished() && second->isFinished(); }, 20000));
    setMergeRowHookForTesting({});
    EXPECT_EQ(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(second->readAll(), R"({"ok":true})");
    const QString merged = QString::fromUtf8("دریافت از دستگاه مقابل: ۱ مورد جدید اضافه شد.");
    EXPECT_EQ(host->log().mid(0, 2), (QStringList{merged, merged}));
    EXPECT_FALSE(host->isFailureLine(0));
    EXPECT_NE(store->serviceContact("new1"), nullptr);
    EXPECT_NE(store->serviceContact("new2"), nullptr);
    EXPECT_EQ(store->serviceContact("new3"), nullptr);
    EXPECT_EQ(host->counters().heldBytes, 0);
}

TEST_F(SyncTest, ElevenWrongCodesStopTheHost)
{
    int stopped = 0;
    QObject::connect(host.get(), &SyncHost::stoppedByItself, [&] { ++stopped; });
    for (int i = 0; i < SyncHost::kMaxWrongCodes; ++i)
        EXPECT_EQ(call(port(), "GET", q("/sync", QString::number(100000 + i))).status, 403) << i;
    waitFor([&] { return stopped > 0; }, 2000);
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(host->isRunning());
    EXPECT_EQ(host->log().value(0),
              QString::fromUtf8("کد اتصال ۱۰ بار نادرست فرستاده شد؛ میزبانی متوقف شد."));
    EXPECT_TRUE(host->isFailureLine(0)); // marked as the failure it is
    // The eleventh finds nobody listening, not even with the right code.
    EXPECT_EQ(call(port(), "GET", q("/sync")).status, 0);
}

TEST_F(SyncTest, BodiesAboveTheirCapAreRefusedBeforeTheyAreRead)
{
    const QString before = dump();
    const QByteArray path = q("/sync").toUtf8();
    // 300 MiB announced; a little of it sent: the answer comes at once.
    QByteArray huge = "POST " + path +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      "Content-Length: 314572800\r\n\r\n";
    huge += QByteArray(1 << 20, ' ');
    EXPECT_TRUE(rawExchange(port(), huge).startsWith("HTTP/1.1 413"));
    EXPECT_EQ(host->log().value(0),
              QString::fromUtf8("اطلاعات دستگاه مقابل بیش از ۲۵۶ مگابایت است و پذیرفته نشد."));

    const QByteArray photoPath = q("/file/" + kPhotoId).toUtf8();
    EXPECT_TRUE(rawExchange(port(), "POST " + photoPath + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                        QByteArray::number((qint64(64) << 20) + 1) + "\r\n\r\nabc")
                    .startsWith("HTTP/1.1 413"));
    EXPECT_TRUE(rawExchange(port(), "POST " + path +
                                        " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n")
                    .startsWith("HTTP/1.1 411"));
    EXPECT_TRUE(
        rawExchange(port(), "GET /" + QByteArray(70000, 'a') + " HTTP/1.1\r\n").startsWith("HTTP/1.1 431"));
    // A head that is no request is refused without counting as a guess.
    EXPECT_TRUE(rawExchange(port(), "NOT A REQUEST\r\n\r\n").startsWith("HTTP/1.1 400"));
    EXPECT_EQ(host->counters().wrongCodes, 0);
    EXPECT_EQ(dump(), before);
    // The host still serves after refusing them.
    EXPECT_EQ(call(port(), "GET", q("/sync")).status, 200);
}

TEST_F(SyncTest, LargeBodiesUnderTheCapArriveWholeOnOneConnection)
{
    // Several photos of a few MiB one after another over one kept-alive
    // connection, sent in small pieces: the guard counts each body once.
    QTemporaryDir raw;
    QStringList ids;
    store->write(
        [&](StoreWriter &w) {
            for (int i = 2; i <= 4; ++i) {
                const QString id = QStringLiteral("0a0a0a0a-0000-4000-8000-00000000000%1").arg(i);
                ids << id;
                w.save(Attachment{id, "i1", "/elsewhere/" + id + ".png", "", 1, 1});
            }
        },
        {});
    store->loadAll();
    const QByteArray photo(25 << 20, 'p'); // three of them pass 64 MiB together
    QTcpSocket socket;
    QByteArray reply;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
    socket.connectToHost(kLoopback, port());
    ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
    for (const QString &id : ids) {
        reply.clear();
        socket.write("POST " + q("/file/" + id).toUtf8() + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                     QByteArray::number(photo.size()) + "\r\n\r\n");
        // In pieces, the event loop turning in between.
        for (qsizetype at = 0; at < photo.size(); at += 1 << 18) {
            socket.write(photo.mid(at, 1 << 18));
            waitFor([&] { return socket.bytesToWrite() < (1 << 18); }, 5000);
        }
        EXPECT_TRUE(waitFor([&] { return reply.contains("{\"ok\":true}"); }, 20000))
            << reply.left(60).toStdString();
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.left(40).toStdString();
    }
    for (const QString &id : ids)
        EXPECT_EQ(QFileInfo(QDir(attachmentsDir()).filePath(id + ".png")).size(), photo.size());
}

TEST(SyncHostPort, FallsBackToAFreePortWhenTheChosenOneIsTaken)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    store.loadAll();
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(kLoopback, 0));
    SyncHost host(store);
    host.start(kLoopback, squatter.serverPort());
    EXPECT_TRUE(host.isRunning());
    EXPECT_NE(host.port(), squatter.serverPort());
    EXPECT_GT(host.port(), 0);
    const QString first = host.code();
    host.stop();
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(host.code(), first); // the code stays shown until the next start
    host.start(kLoopback, 0);
    EXPECT_EQ(host.code().size(), 6);
}

namespace {

// A second device: its own data folder and store.
struct Device {
    Device()
    {
        db = std::make_unique<AppDatabase>(dir.path());
        store = std::make_unique<AppStore>(*db);
        store->loadAll();
    }
    // Runs the client to its end (at most 60 s): the result, or the failure text.
    std::variant<SyncRunResult, QString> sync(quint16 port, const QString &code, bool twoWay,
                                              const SyncClientLimits &limits = {})
    {
        SyncClient client(*store);
        client.setLimits(limits);
        std::variant<SyncRunResult, QString> out = QStringLiteral("no answer");
        bool done = false;
        QObject::connect(&client, &SyncClient::finished, [&](const SyncRunResult &r) {
            out = r;
            done = true;
        });
        QObject::connect(&client, &SyncClient::failed, [&](const QString &m) {
            out = m;
            done = true;
        });
        client.run("127.0.0.1", port, code, twoWay);
        waitFor([&] { return done; }, 60000);
        return out;
    }
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
};

} // namespace

TEST_F(SyncTest, TwoWaySyncBringsDataAndPhotosBothWays)
{
    const QString photo = QDir(attachmentsDir()).filePath(kPhotoId + ".jpg");
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the host's photo");
    }
    store->setAttachmentPath(kPhotoId, photo);

    Device other;
    other.store->saveServiceContact(fx::contact("c-other", "from the other device"), true);
    // A photo of the other device's own, which the host lacks.
    const QString ownId = "0a0a0a0a-0000-4000-8000-000000000002";
    const QString ownPhoto = QDir(other.db->attachmentsDir()).filePath(ownId + ".jpg");
    {
        QFile f(ownPhoto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the other device's photo");
    }
    other.store->write([&](StoreWriter &w) { w.save(Attachment{ownId, "i1", ownPhoto, "", 3, 4}); }, {});
    other.store->loadAll();
    const auto out = other.sync(port(), host->code(), true);
    ASSERT_TRUE(std::holds_alternative<SyncRunResult>(out)) << std::get<QString>(out).toStdString();
    const SyncRunResult r = std::get<SyncRunResult>(out);
    EXPECT_EQ(r.merge, (MergeResult{fx::kSmallUpsertRows, 0, 0, 0, 0}));
    EXPECT_EQ(r.photosReceived, 1);
    EXPECT_TRUE(r.sent);
    // The photo that came from the host is not counted as sent to it: only the one it lacked.
    EXPECT_EQ(r.photosSent, 1);
    const Attachment *taken = store->attachmentIncludingPending(ownId);
    ASSERT_TRUE(taken);
    QFile ownOnHost(taken->path);
    ASSERT_TRUE(ownOnHost.open(QIODevice::ReadOnly));
    EXPECT_EQ(ownOnHost.readAll(), "the other device's photo");
    EXPECT_EQ(other.store->setting("lastSyncIp"), "127.0.0.1");

    const Attachment *received = other.store->attachmentIncludingPending(kPhotoId);
    ASSERT_TRUE(received);
    QFile f(received->path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "the host's photo");
    EXPECT_TRUE(received->path.startsWith(other.db->attachmentsDir()));

    // The host merged the other device's document.
    EXPECT_TRUE(store->attachmentIncludingPending(kPhotoId));
    EXPECT_EQ(fx::ids(store->serviceContacts()).contains("c-other"), true);
    EXPECT_EQ(host->log(), (QStringList{QString::fromUtf8("یک عکس مدرک از دستگاه مقابل دریافت شد."),
                                        QString::fromUtf8("دریافت از دستگاه مقابل: ۲ مورد جدید اضافه شد."),
                                        QString::fromUtf8("اطلاعات برای دستگاه مقابل ارسال شد.")}));
    EXPECT_EQ(syncResultText(r), QString::fromUtf8("از دستگاه میزبان: ۱۵ مورد جدید.\n"
                                                   "۱ عکس مدرک نیز دریافت شد.\n\n"
                                                   "اطلاعات این دستگاه هم به میزبان ارسال و آنجا ادغام شد "
                                                   "(شامل ۱ عکس مدرک)."));
}

TEST_F(SyncTest, OneWaySyncPostsNothingAndSkipsAMissingPhoto)
{
    // The host has no file for its attachment: the download is skipped.
    Device other;
    const auto out = other.sync(port(), host->code(), false);
    ASSERT_TRUE(std::holds_alternative<SyncRunResult>(out));
    const SyncRunResult r = std::get<SyncRunResult>(out);
    EXPECT_EQ(r.photosReceived, 0);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(host->log(), QStringList{QString::fromUtf8("اطلاعات برای دستگاه مقابل ارسال شد.")});
    EXPECT_EQ(syncResultText(r), QString::fromUtf8("از دستگاه میزبان: ۱۵ مورد جدید."));
}

TEST_F(SyncTest, FailuresAreExplainedAndRememberNothing)
{
    Device other;
    const auto wrong = other.sync(port(), "000000", true);
    ASSERT_TRUE(std::holds_alternative<QString>(wrong));
    EXPECT_EQ(std::get<QString>(wrong), QString::fromUtf8("اتصال برقرار نشد. مطمئن شوید هر دو دستگاه روی یک "
                                                          "وای‌فای هستند و آدرس و "
                                                          "کد درست "
                                                          "است.\n(کد وارد شده درست نیست.)"));
    EXPECT_FALSE(other.store->settings().contains("lastSyncIp"));
    EXPECT_TRUE(other.store->buildings().isEmpty());

    const quint16 closed = port();
    host->stop();
    QCoreApplication::processEvents();
    const auto refused = other.sync(closed, "123456", false);
    ASSERT_TRUE(std::holds_alternative<QString>(refused));
    EXPECT_TRUE(std::get<QString>(refused).contains(QString::fromUtf8("(دستگاه میزبان اتصال را نپذیرفت.)")));
}

TEST(SyncClientWaits, ASilentOrEndlessHostIsGivenUpOn)
{
    // A host that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(kLoopback, 0));
    Device other;
    SyncClientLimits quick;
    quick.silenceMs = 300;
    const auto out = other.sync(silent.serverPort(), "123456", false, quick);
    ASSERT_TRUE(std::holds_alternative<QString>(out));
    EXPECT_TRUE(std::get<QString>(out).contains(QString::fromUtf8("(دستگاه میزبان پاسخ نداد.)")));

    // A host that announces a reply larger than any document.
    QTcpServer endless;
    ASSERT_TRUE(endless.listen(kLoopback, 0));
    QObject::connect(&endless, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = endless.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\n{");
        });
    });
    const auto big = other.sync(endless.serverPort(), "123456", false, quick);
    ASSERT_TRUE(std::holds_alternative<QString>(big));
    EXPECT_TRUE(
        std::get<QString>(big).contains(QString::fromUtf8("بزرگ‌تر از اندازه مجاز")));
    EXPECT_TRUE(other.store->buildings().isEmpty());
}

// A reply that comes in pieces without an announced length (a host other than
// ours may send one so) is taken whole.
// A document far larger than what the client's reply holds at a time (the
// window copies it a piece per turn), sent in pieces, with its length
// announced or not: it arrives whole.
TEST_F(SyncTest, ADocumentInPiecesArrivesWholeWithOrWithoutALength)
{
    // White space inside the document's object: 3 MiB more to carry, the same records.
    QByteArray doc = exportBackupDocument(*store);
    doc.insert(1, QByteArray(3 << 20, ' '));
    for (const bool announced : {false, true}) {
        QTcpServer pieces;
        ASSERT_TRUE(pieces.listen(kLoopback, 0));
        QObject::connect(&pieces, &QTcpServer::newConnection, [&] {
            QTcpSocket *s = pieces.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &doc, announced] {
                if (!s->readAll().startsWith("GET /sync?")) {
                    s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    return;
                }
                s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n" +
                         (announced ? "Content-Length: " + QByteArray::number(doc.size()) + "\r\n"
                                    : QByteArray()) +
                         "\r\n");
                const qsizetype step = doc.size() / 4 + 1;
                for (int i = 0; i < 4; ++i) {
                    QTimer::singleShot(20 * (i + 1), s, [s, &doc, step, i] {
                        s->write(doc.mid(i * step, step));
                        if (i == 3)
                            s->disconnectFromHost();
                    });
                }
            });
        });
        Device other;
        const auto out = other.sync(pieces.serverPort(), "123456", false);
        ASSERT_TRUE(std::holds_alternative<SyncRunResult>(out))
            << announced << " " << std::get<QString>(out).toStdString();
        EXPECT_EQ(other.store->buildings().size(), store->buildings().size()) << announced;
        EXPECT_EQ(other.store->invoiceItems().size(), store->invoiceItems().size()) << announced;
    }
}

TEST(SyncTexts, ResultAndFailureLines)
{
    SyncRunResult r;
    r.merge = MergeResult{3, 2, 1, 7, 0};
    r.twoWay = true;
    EXPECT_EQ(
        syncResultText(r),
        QString::fromUtf8(
            "از دستگاه میزبان: ۳ مورد جدید، ۲ به‌روزرسانی، ۱ حذف "
            "هماهنگ‌شده.\n\nارسال اطلاعات به میزبان ناموفق بود؛ "
            "می‌توانید دوباره تلاش کنید."));
    r.sent = true;
    r.merge = MergeResult{0, 0, 0, 0, 0};
    EXPECT_EQ(syncResultText(r), QString::fromUtf8("از دستگاه میزبان: ۰ مورد جدید.\n\n"
                                                   "اطلاعات این دستگاه هم به میزبان ارسال و آنجا ادغام شد."));
    // Rows of the host that lost here: how many, and why.
    r.twoWay = false;
    r.merge = MergeResult{0, 0, 0, 3, 0, 1, 2};
    EXPECT_EQ(
        syncResultText(r),
        QString::fromUtf8(
            "از دستگاه میزبان: ۰ مورد جدید. ۲ مورد از دستگاه میزبان برنگشت، چون "
            "اینجا حذف شده و حذفش تازه‌تر از نسخه دستگاه میزبان است. ۱ مورد از "
            "دستگاه میزبان قدیمی‌تر از نسخه اینجا بود و نسخه تازه‌تر ماند."));
    EXPECT_EQ(syncFailureText(formatErrorText(), true), formatErrorText());
}

namespace {

// Milliseconds on one clock shared by every peer.
qint64 clockMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// The resident memory of this process, host and peers together.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// A client over a bare socket: sends its head (at once, or a byte every
// `trickleMs`), then `bodyBytes` of filler streamed from one small piece while
// the host takes them; keeps what comes back and when the connection ended.
class RawPeer {
public:
    // From `from` (an address of 127.0.0.0/8: another device, as the host counts them).
    RawPeer(quint16 port, QByteArray head, qint64 bodyBytes = 0, int trickleMs = 0,
            const QHostAddress &from = QHostAddress())
        : m_head(std::move(head)), m_bodyLeft(bodyBytes)
    {
        if (!from.isNull()) {
            m_socket.setProxy(QNetworkProxy::NoProxy); // bound before its peer is known
            m_socket.bind(from, 0);
        }
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_reply += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::bytesWritten, [this] { stream(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { ended(); });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, [this] { ended(); });
        QObject::connect(&m_socket, &QTcpSocket::connected, [this, trickleMs] {
            if (trickleMs <= 0) {
                m_socket.write(m_head);
                return stream();
            }
            QObject::connect(&m_trickle, &QTimer::timeout, [this] {
                if (m_trickled < m_head.size() && !closed())
                    m_socket.write(m_head.mid(m_trickled++, 1));
            });
            m_trickle.start(trickleMs);
        });
        // Before the host can have taken the connection and started its limits.
        m_connectedAt = clockMs();
        m_socket.connectToHost(kLoopback, port);
    }

    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    const QByteArray &reply() const { return m_reply; }
    bool settled() const { return closed() || m_socket.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return m_closedAt >= 0; }
    qint64 sent() const { return m_sent; }
    // From the moment it began to connect to its end: never less than the
    // host's limit that closed it.
    qint64 openFor() const { return m_connectedAt < 0 || !closed() ? -1 : m_closedAt - m_connectedAt; }
    int answers(const QByteArray &statusLine) const { return int(m_reply.count(statusLine)); }

private:
    void stream()
    {
        static const QByteArray piece(1 << 20, ' ');
        while (m_bodyLeft > 0 && !closed() && m_socket.bytesToWrite() < piece.size()) {
            const qint64 n = std::min<qint64>(piece.size(), m_bodyLeft);
            m_socket.write(n == piece.size() ? piece : piece.first(n));
            m_bodyLeft -= n;
            m_sent += n;
        }
    }
    void ended()
    {
        if (!closed())
            m_closedAt = clockMs();
    }

    QTcpSocket m_socket;
    QTimer m_trickle;
    QByteArray m_head;
    qsizetype m_trickled = 0;
    qint64 m_bodyLeft;
    qint64 m_sent = 0;
    QByteArray m_reply;
    qint64 m_connectedAt = -1;
    qint64 m_closedAt = -1;
};

using Peers = std::vector<std::unique_ptr<RawPeer>>;

bool allClosed(const Peers &peers)
{
    return std::all_of(peers.begin(), peers.end(), [](const auto &p) { return p->closed(); });
}

} // namespace

TEST_F(SyncTest, AWrongCodeIsRefusedFromItsHeadWithItsBodyUnread)
{
    const QString before = dump();
    // Four at once, each announcing and sending 200 MB.
    const qint64 body = 200'000'000;
    const QByteArray length = "\r\nContent-Length: " + QByteArray::number(body) + "\r\n\r\n";
    const QByteArray heads[] = {
        "POST /sync?code=000000 HTTP/1.1\r\nHost: x\r\nContent-Type: application/json" + length,
        "POST /sync HTTP/1.1\r\nHost: x" + length,
        "POST /file/" + kPhotoId.toUtf8() + "?code=" + host->code().toUtf8() + "0 HTTP/1.1\r\nHost: x" +
            length,
        "PUT /nowhere?code=1 HTTP/1.1\r\nHost: x" + length,
    };
    const qint64 memoryBefore = residentBytes();
    qint64 memoryPeak = memoryBefore;
    Peers peers;
    for (const QByteArray &head : heads)
        peers.push_back(std::make_unique<RawPeer>(port(), head, body));
    EXPECT_TRUE(waitFor(
        [&] {
            memoryPeak = std::max(memoryPeak, residentBytes());
            return allClosed(peers);
        },
        30000));
    for (const auto &p : peers) {
        EXPECT_TRUE(p->reply().startsWith("HTTP/1.1 403 Forbidden\r\n")) << p->reply().left(40).toStdString();
        EXPECT_TRUE(p->reply().endsWith("\r\n\r\ninvalid code"));
        EXPECT_LT(p->sent(), body / 4); // the host stopped taking it long before its end
    }
    EXPECT_LT(host->counters().peakHeldBytes, 64 * 1024);
    EXPECT_LT(memoryPeak - memoryBefore, 100 << 20);
    EXPECT_EQ(host->counters().wrongCodes, 4);
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(host->log().isEmpty());
    EXPECT_EQ(call(port(), "GET", q("/sync")).status, 200);
}

TEST_F(SyncTest, GuessesInARowOrAtOnceAreAnsweredNoMoreThanTenTimes)
{
    const auto guess = [](int i) -> QByteArray {
        return "GET /sync?code=" + QByteArray::number(i) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    };

    // One after another on one connection: the first is answered and the connection closed.
    QByteArray inARow;
    for (int i = 0; i < 20; ++i)
        inARow += guess(i);
    RawPeer pipelined(port(), inARow);
    EXPECT_TRUE(waitFor([&] { return pipelined.closed(); }, 10000));
    EXPECT_EQ(pipelined.answers("HTTP/1.1 "), 1);
    EXPECT_TRUE(pipelined.reply().startsWith("HTTP/1.1 403"));
    EXPECT_EQ(host->counters().wrongCodes, 1);

    // Two hundred at once.
    host->start(kLoopback, 0);
    int stopped = 0;
    QObject::connect(host.get(), &SyncHost::stoppedByItself, [&] { ++stopped; });
    Peers guesses;
    // From 25 addresses: one address alone is let in only up to its share.
    for (int i = 0; i < 200; ++i)
        guesses.push_back(std::make_unique<RawPeer>(
            port(), guess(i), 0, 0, QHostAddress(QStringLiteral("127.0.6.%1").arg(i % 25 + 1))));
    EXPECT_TRUE(waitFor([&] { return allClosed(guesses); }, 30000));
    int forbidden = 0;
    int refused = 0;
    int unanswered = 0;
    for (const auto &g : guesses) {
        if (g->reply().startsWith("HTTP/1.1 403"))
            ++forbidden;
        else if (g->reply().startsWith("HTTP/1.1 503"))
            ++refused;
        else if (g->reply().isEmpty())
            ++unanswered; // dropped to make room, or nothing listened any more
        EXPECT_LE(g->answers("HTTP/1.1 "), 1);
    }
    EXPECT_EQ(forbidden, SyncHost::kMaxWrongCodes);
    EXPECT_EQ(forbidden + refused + unanswered, 200);
    EXPECT_EQ(host->counters().wrongCodes, SyncHost::kMaxWrongCodes);
    EXPECT_FALSE(host->isRunning());
    EXPECT_TRUE(waitFor([&] { return stopped > 0; }, 2000));
    EXPECT_EQ(stopped, 1);
}

TEST_F(SyncTest, TheTenthWrongCodeRefusesEveryOpenRequestClearly)
{
    const QByteArray right = "GET /sync?code=" + host->code().toUtf8() + " HTTP/1.1\r\nHost: x";
    // Open when the tenth comes: a connection kept after a whole answer, one
    // whose head is half sent, and one sending a document.
    RawPeer kept(port(), right + "\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return kept.reply().endsWith('}'); }, 10000));
    RawPeer half(port(), right);
    RawPeer posting(port(),
                    "POST /sync?code=" + host->code().toUtf8() +
                        " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n{",
                    50000);
    ASSERT_TRUE(
        waitFor([&] { return host->counters().openConnections == 3 && posting.sent() == 50000; }, 5000));

    for (int i = 0; i < SyncHost::kMaxWrongCodes; ++i)
        EXPECT_EQ(call(port(), "GET", q("/sync", QString::number(i))).status, 403) << i;
    EXPECT_FALSE(host->isRunning());
    const QByteArray stopped = "HTTP/1.1 503 Service Unavailable\r\n";
    for (RawPeer *p : {&kept, &half, &posting}) {
        EXPECT_TRUE(waitFor([&] { return p->closed(); }, 5000));
        EXPECT_EQ(p->answers(stopped), 1) << p->reply().right(120).toStdString();
        EXPECT_TRUE(p->reply().endsWith("hosting stopped after too many wrong codes"));
    }
    EXPECT_EQ(kept.answers("HTTP/1.1 200 OK\r\n"), 1);
    EXPECT_EQ(host->log().value(0),
              QString::fromUtf8("کد اتصال ۱۰ بار نادرست فرستاده شد؛ میزبانی متوقف شد."));

    // A device that comes later finds nobody listening; one whose request
    // the host refused is told that hosting stopped.
    Device other;
    const auto later = other.sync(port(), host->code(), false);
    ASSERT_TRUE(std::holds_alternative<QString>(later));
    EXPECT_TRUE(std::get<QString>(later).contains(QString::fromUtf8("(دستگاه میزبان اتصال را نپذیرفت.)")));
    QTcpServer refusing;
    ASSERT_TRUE(refusing.listen(kLoopback, 0));
    QObject::connect(&refusing, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = refusing.nextPendingConnection();
        s->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
    });
    const auto refused = other.sync(refusing.serverPort(), "123456", false);
    ASSERT_TRUE(std::holds_alternative<QString>(refused));
    EXPECT_TRUE(std::get<QString>(refused).endsWith(QString::fromUtf8(
        "(دستگاه میزبان پس از ۱۰ کد نادرست، میزبانی را متوقف کرد؛ میزبانی را دوباره شروع کنید.)")));
}

TEST_F(SyncTest, ConnectionsThatSendTooLittleAreClosedWithinTheirLimits)
{
    SyncHostLimits limits;
    limits.headMs = 500;
    limits.idleMs = 1500;
    host->setLimits(limits);
    const QByteArray code = host->code().toUtf8();
    const struct {
        const char *name;
        QByteArray head;
        int trickleMs;
        qint64 notBefore;
        qint64 answers;
    } cases[] = {
        {"silent", "", 0, limits.headMs, 0},
        {"half a head", "GET /sync?co", 0, limits.headMs, 0},
        // Never idle, but its head takes too long.
        {"a head a byte at a time", "GET /sync?code=" + code + " HTTP/1.1\r\nHost: x\r\n\r\n", 100,
         limits.headMs, 0},
        // Between requests only the idle limit counts.
        {"kept after an answer", "GET /file/unknown?code=" + code + " HTTP/1.1\r\nHost: x\r\n\r\n", 0,
         limits.idleMs, 1},
        {"a body that stops",
         "POST /sync?code=" + code + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{", 0,
         limits.idleMs, 0},
    };
    Peers peers;
    for (const auto &c : cases)
        peers.push_back(std::make_unique<RawPeer>(port(), c.head, 0, c.trickleMs));
    EXPECT_TRUE(waitFor([&] { return allClosed(peers); }, limits.idleMs + 120000));
    for (size_t i = 0; i < peers.size(); ++i) {
        const auto &c = cases[i];
        // The limits are precise timers: never early (how late a loaded machine makes them is not a fault).
        EXPECT_GE(peers[i]->openFor(), c.notBefore) << c.name;
        EXPECT_EQ(peers[i]->answers("HTTP/1.1 "), c.answers) << c.name;
    }
    EXPECT_EQ(host->counters().openConnections, 0);
}

TEST_F(SyncTest, FiveHundredIdleConnectionsDoNotKeepARealClientOut)
{
    // No limit ends an idle connection while the test runs (on a loaded machine
    // the batches can take longer than any short limit, which would leave the
    // host below its cap when the real client comes): the host is full because
    // of the flood alone. The limits themselves are held by
    // ConnectionsThatSendTooLittleAreClosedWithinTheirLimits.
    SyncHostLimits limits;
    limits.headMs = 600000;
    limits.idleMs = 600000;
    host->setLimits(limits);
    const QString photo = QDir(attachmentsDir()).filePath(kPhotoId + ".jpg");
    fx::touch(photo);
    store->setAttachmentPath(kPhotoId, photo);

    // Half of them silent, half with half a head; in batches, as fast as they
    // connect, from 25 addresses (any one is let in only up to its share).
    Peers idle;
    for (int batch = 0; batch < 20; ++batch) {
        for (int i = 0; i < 25; ++i)
            idle.push_back(std::make_unique<RawPeer>(port(),
                                                     i % 2 ? QByteArray("GET /sync?co") : QByteArray(), 0, 0,
                                                     QHostAddress(QStringLiteral("127.0.7.%1").arg(i + 1))));
        ASSERT_TRUE(waitFor(
            [&] { return std::all_of(idle.begin(), idle.end(), [](auto &p) { return p->settled(); }); },
            10000));
    }
    EXPECT_EQ(host->counters().openConnections, limits.maxConnections);

    Device other;
    other.store->saveServiceContact(fx::contact("c-other", "from the other device"), true);
    const auto out = other.sync(port(), host->code(), true);
    ASSERT_TRUE(std::holds_alternative<SyncRunResult>(out)) << std::get<QString>(out).toStdString();
    EXPECT_EQ(std::get<SyncRunResult>(out).merge.added, fx::kSmallUpsertRows);
    EXPECT_EQ(std::get<SyncRunResult>(out).photosReceived, 1);
    EXPECT_TRUE(std::get<SyncRunResult>(out).sent);
    EXPECT_TRUE(fx::ids(store->serviceContacts()).contains("c-other"));

    // The host never held more than its cap, and once the flood leaves it lets go of every connection.
    EXPECT_LE(host->counters().peakOpenConnections, limits.maxConnections);
    idle.clear();
    EXPECT_TRUE(waitFor([&] { return host->counters().openConnections == 0; }, 120000));
}

TEST_F(SyncTest, ConnectionCloseIsHonoured)
{
    const QByteArray request = "GET /file/unknown?code=" + host->code().toUtf8();
    const struct {
        const char *name;
        QByteArray first;
        int answers;
        bool closed;
        QByteArray connection; // the answers' own header
    } cases[] = {
        {"HTTP/1.1", request + " HTTP/1.1\r\nHost: x\r\n\r\n", 2, false, ""},
        {"HTTP/1.1, close", request + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 1, true,
         "Connection: close\r\n"},
        {"HTTP/1.0", request + " HTTP/1.0\r\n\r\n", 1, true, "Connection: close\r\n"},
        {"HTTP/1.0, keep-alive", request + " HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 2, false,
         "Connection: keep-alive\r\n"},
    };
    for (const auto &c : cases) {
        // The same request twice in a row.
        RawPeer peer(port(), c.first + c.first);
        EXPECT_TRUE(waitFor(
            [&] { return peer.answers("HTTP/1.1 404") == c.answers && (peer.closed() || !c.closed); }, 5000))
            << c.name;
        waitFor([&] { return peer.closed(); }, 300);
        EXPECT_EQ(peer.answers("HTTP/1.1 404"), c.answers) << c.name;
        EXPECT_EQ(peer.closed(), c.closed) << c.name;
        if (!c.connection.isEmpty())
            EXPECT_EQ(peer.reply().count(c.connection), c.answers) << c.name;
        else
            EXPECT_FALSE(peer.reply().contains("Connection:")) << c.name;
    }
    EXPECT_EQ(host->counters().wrongCodes, 0);
}

namespace {

// One answer as it came over the wire.
struct WireAnswer {
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// The answers in what a host sent, in order (an interim "100 Continue" among
// them); an answer to HEAD (`heads` marks the requests that were) has no body
// whatever its length says. Stops at the first answer not yet whole; `rest`
// gets what follows the last whole one.
QList<WireAnswer> readAnswers(QByteArray bytes, const QList<bool> &heads = {}, QByteArray *rest = nullptr)
{
    QList<WireAnswer> out;
    qsizetype finals = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0 || !bytes.startsWith("HTTP/1.1 "))
            break;
        WireAnswer a;
        const QList<QByteArray> lines = bytes.first(end).split('\n');
        a.status = lines.front().mid(9, 3).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            a.headers.insert(lines[i].first(std::max<qsizetype>(0, colon)).toLower(),
                             lines[i].mid(colon + 1).trimmed());
        }
        qint64 length = 0;
        if (a.status >= 200 && !heads.value(finals++))
            length = a.headers.value("content-length").toLongLong();
        if (bytes.size() < end + 4 + length)
            break;
        a.body = bytes.mid(end + 4, length);
        bytes = bytes.mid(end + 4 + length);
        out.append(a);
    }
    if (rest)
        *rest = bytes;
    return out;
}

// A bare socket from an address of 127.0.0.0/8 of its own, blocking, that
// closes only when it goes: a peer that never reads, or never closes, as a
// Qt socket would not be.
class BareSocket {
public:
    BareSocket(const char *from, quint16 port, const QByteArray &send = {}, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
        if (m_connected && !send.isEmpty())
            ::send(m_fd, send.constData(), size_t(send.size()), MSG_NOSIGNAL);
    }
    ~BareSocket() { ::close(m_fd); }
    BareSocket(const BareSocket &) = delete;
    BareSocket &operator=(const BareSocket &) = delete;

    bool connected() const { return m_connected; }
    // All that has come so far, what is waiting taken without waiting.
    const QByteArray &take()
    {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            m_received.append(buffer, n);
        return m_received;
    }
    // The host closed it (everything it sent taken first).
    bool closedByHost()
    {
        take();
        char c;
        const ssize_t n = ::recv(m_fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    void reset()
    {
        const linger hard{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(m_fd);
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); // closed by the destructor
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    QByteArray m_received;
};

} // namespace

// What curl, wget and the other clients rely on. The requests of a case go at
// once on one connection (pipelined) and the answers are read back in order;
// a case whose connection stays open ends with a probe request whose answer
// shows that the ones before it ended where they said.
TEST_F(SyncTest, TheHostSpeaksHttp11AsItsClientsExpect)
{
    const QString photo = QDir(attachmentsDir()).filePath(kPhotoId + ".jpg");
    fx::touch(photo);
    store->setAttachmentPath(kPhotoId, photo);
    const QByteArray code = host->code().toUtf8();
    const QByteArray file = "/file/" + kPhotoId.toUtf8() + "?code=" + code;
    const QByteArray h = "Host: 127.0.0.1\r\n";
    const QByteArray probe = "GET /file/unknown?code=" + code + " HTTP/1.1\r\n" + h + "\r\n";
    const QByteArray unknown = "unknown attachment";
    const struct {
        const char *name;
        QByteArray requests;
        QList<bool> heads;
        QList<int> statuses;
        QList<QByteArray> bodies;
        bool closed;
        const char *firstLength; // the first answer's Content-Length; none when null
    } cases[] = {
        {"HEAD, then GET",
         "HEAD " + file + " HTTP/1.1\r\n" + h + "\r\nGET " + file + " HTTP/1.1\r\n" + h + "\r\n" + probe,
         {true, false, false},
         {200, 200, 404},
         {"", "img", unknown},
         false,
         "3"},
        {"HEAD of the document",
         "HEAD /sync?code=" + code + " HTTP/1.1\r\n" + h + "\r\n" + probe,
         {true, false},
         {200, 404},
         {"", unknown},
         false,
         nullptr},
        {"HEAD with a wrong code",
         "HEAD /sync?code=1 HTTP/1.1\r\n" + h + "\r\n",
         {true},
         {403},
         {""},
         true,
         "12"},
        {"an absolute target",
         "GET http://127.0.0.1:" + QByteArray::number(port()) + file + " HTTP/1.1\r\n" + h + "\r\n" + probe,
         {false, false},
         {200, 404},
         {"img", unknown},
         false,
         "3"},
        {"HTTP/1.1 without Host",
         "GET " + file + " HTTP/1.1\r\n\r\n",
         {false},
         {400},
         {"Bad Request"},
         true,
         "11"},
        {"two Hosts",
         "GET " + file + " HTTP/1.1\r\n" + h + h + "\r\n",
         {false},
         {400},
         {"Bad Request"},
         true,
         "11"},
        {"HTTP/1.0 without Host", "GET " + file + " HTTP/1.0\r\n\r\n", {false}, {200}, {"img"}, true, "3"},
        {"HTTP/1.2, read as 1.1",
         "GET " + file + " HTTP/1.2\r\n" + h + "\r\n" + probe,
         {false, false},
         {200, 404},
         {"img", unknown},
         false,
         "3"},
        {"HTTP/2.0",
         "GET " + file + " HTTP/2.0\r\n" + h + "\r\n",
         {false},
         {505},
         {"HTTP Version Not Supported"},
         true,
         "26"},
        // The host has the photo: answered at once, its body neither asked for nor waited for.
        {"Expect: 100-continue for a photo it has",
         "POST " + file + " HTTP/1.1\r\n" + h + "Content-Length: 100000\r\nExpect: 100-continue\r\n\r\n",
         {false},
         {200},
         {R"({"ok":true,"skipped":true})"},
         true,
         "26"},
        {"PUT of an unknown photo",
         "PUT /file/unknown?code=" + code + " HTTP/1.1\r\n" + h + "Content-Length: 0\r\n\r\n" + probe,
         {false, false},
         {404, 404},
         {unknown, unknown},
         false,
         "18"},
    };
    const QRegularExpression date(QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d "
                                                 "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
                                                 "\\d\\d:\\d\\d:\\d\\d GMT$"));
    for (const auto &c : cases) {
        RawPeer peer(port(), c.requests);
        const auto whole = [&] { return readAnswers(peer.reply(), c.heads).size() >= c.statuses.size(); };
        EXPECT_TRUE(waitFor([&] { return whole() && (peer.closed() || !c.closed); }, 10000)) << c.name;
        QByteArray rest;
        const QList<WireAnswer> answers = readAnswers(peer.reply(), c.heads, &rest);
        ASSERT_EQ(answers.size(), c.statuses.size()) << c.name << ": " << peer.reply().toStdString();
        EXPECT_TRUE(rest.isEmpty()) << c.name << ": left over " << rest.toStdString();
        EXPECT_EQ(peer.closed(), c.closed) << c.name;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].status, c.statuses[i]) << c.name << " #" << i;
            EXPECT_EQ(answers[i].body, c.bodies[i]) << c.name << " #" << i;
            EXPECT_TRUE(date.match(QString::fromLatin1(answers[i].headers.value("date"))).hasMatch())
                << c.name << " #" << i;
        }
        EXPECT_EQ(answers.front().headers.value("content-length"), QByteArray(c.firstLength)) << c.name;
        EXPECT_EQ(answers.front().headers.contains("content-length"), c.firstLength != nullptr) << c.name;
        EXPECT_FALSE(peer.reply().contains("100 Continue")) << c.name;
    }
    EXPECT_EQ(host->counters().wrongCodes, 1);
    // Nothing was sent of the document: HEAD logs nothing.
    EXPECT_TRUE(host->log().isEmpty());

    // A photo the host lacks is asked for with "100 Continue", then taken.
    store->setAttachmentPath(kPhotoId, "/elsewhere/a1.jpg");
    QFile::remove(photo);
    RawPeer upload(port(), "POST " + file + " HTTP/1.1\r\n" + h +
                               "Content-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return upload.reply().contains("100 Continue"); }, 10000));
    EXPECT_EQ(readAnswers(upload.reply()).size(), 1);
    upload.send("photo");
    ASSERT_TRUE(waitFor([&] { return readAnswers(upload.reply()).size() == 2; }, 10000));
    EXPECT_EQ(readAnswers(upload.reply()).back().body, R"({"ok":true})");
    QFile taken(photo);
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "photo");
}

// "Sent" is logged once the document has gone to the other side, not when it
// is ready: an answer the other side never takes is never logged. And a
// connection writing an answer is never closed to admit another.
TEST_F(SyncTest, AnAnswerIsLoggedOnceWrittenAndNeverDroppedWhileItIs)
{
    // A document larger than what the sockets between the two sides can buffer.
    store->write(
        [](StoreWriter &w) {
            const QString filler(30000, QChar(0x0646)); // 60 KB of UTF-8, a text's most
            for (int i = 0; i < 280; ++i)
                w.save(fx::contact(QStringLiteral("big%1").arg(i), filler));
        },
        {});
    store->loadAll();
    SyncHostLimits limits;
    limits.maxConnections = 3;
    host->setLimits(limits);

    const QByteArray get = "GET /sync?code=" + host->code().toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n";
    BareSocket stuck("127.0.4.1", port(), get, 4096);
    ASSERT_TRUE(stuck.connected());
    ASSERT_TRUE(waitFor([&] { return !stuck.take().isEmpty(); }, 30000));
    EXPECT_TRUE(stuck.take().startsWith("HTTP/1.1 200"));
    // The answer is under way and cannot end while the other side reads nothing.
    EXPECT_TRUE(host->log().isEmpty());

    // Newcomers take the room of those that showed nothing, never the one being written to.
    std::vector<std::unique_ptr<BareSocket>> others;
    for (const char *from : {"127.0.4.2", "127.0.4.3", "127.0.4.4", "127.0.4.5"}) {
        others.push_back(std::make_unique<BareSocket>(from, port()));
        const int open = std::min<int>(3, 1 + int(others.size()));
        ASSERT_TRUE(waitFor([&] { return host->counters().openConnections == open; }, 10000)) << from;
    }
    ASSERT_TRUE(waitFor([&] { return host->counters().droppedForRoom == 2; }, 10000));
    EXPECT_TRUE(others[0]->closedByHost());
    EXPECT_TRUE(others[1]->closedByHost());
    EXPECT_FALSE(others[2]->closedByHost());
    EXPECT_FALSE(stuck.closedByHost());

    // The other side goes without taking it: the host drops the connection and logs nothing.
    stuck.reset();
    ASSERT_TRUE(waitFor([&] { return host->counters().openConnections == 2; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->log().isEmpty());

    // Taken whole, it is logged.
    RawPeer reader(port(), QByteArray(get).replace("\r\n\r\n", "\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(waitFor([&] { return reader.closed(); }, 120000));
    EXPECT_EQ(readAnswers(reader.reply()).size(), 1);
    EXPECT_TRUE(waitFor([&] { return !host->log().isEmpty(); }, 10000));
    EXPECT_EQ(host->log(), QStringList{QString::fromUtf8("اطلاعات برای دستگاه مقابل ارسال شد.")});
}

// At the cap the host closes the connection that has shown the least: a
// refusal already sent, then one without a whole request (fewest bytes, then
// the oldest), never one whose request is under way.
TEST_F(SyncTest, AtTheCapTheConnectionThatShowedTheLeastMakesRoom)
{
    SyncHostLimits limits;
    limits.maxConnections = 6;
    limits.headMs = limits.idleMs = limits.lingerMs = 120000; // nothing closes by time meanwhile
    host->setLimits(limits);
    const QByteArray code = host->code().toUtf8();
    std::map<std::string, std::unique_ptr<BareSocket>> peers;
    int open = 0;
    int dropped = 0;
    qint64 held = 0;
    // Each one accepted, and what it sent read, before the next comes.
    const auto come = [&](const char *name, const char *from, const QByteArray &bytes, qint64 holds) {
        peers[name] = std::make_unique<BareSocket>(from, port(), bytes);
        dropped += open == limits.maxConnections ? 1 : 0;
        open = std::min(open + 1, limits.maxConnections);
        held += holds;
        return waitFor(
            [&] {
                const SyncHostCounters now = host->counters();
                return now.openConnections == open && now.heldBytes == held && now.droppedForRoom == dropped;
            },
            10000);
    };
    ASSERT_TRUE(come("refused", "127.0.5.1", "GET /sync?code=1 HTTP/1.1\r\nHost: x\r\n\r\n", 0));
    ASSERT_TRUE(waitFor([&] { return peers["refused"]->take().startsWith("HTTP/1.1 403"); }, 10000));
    ASSERT_TRUE(come("twelve bytes", "127.0.5.2", "GET /sync?co", 12));
    ASSERT_TRUE(come("fifteen bytes", "127.0.5.3", "GET /sync?code=", 15));
    ASSERT_TRUE(come("nothing", "127.0.5.4", {}, 0));
    ASSERT_TRUE(
        come("answered", "127.0.5.5", "GET /file/unknown?code=" + code + " HTTP/1.1\r\nHost: x\r\n\r\n", 0));
    ASSERT_TRUE(waitFor([&] { return peers["answered"]->take().startsWith("HTTP/1.1 404"); }, 10000));
    ASSERT_TRUE(come(
        "posting", "127.0.5.6",
        "POST /sync?code=" + code + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n0123456789", 10));

    const struct {
        const char *newcomer;
        const char *from;
        const char *closed;
        qint64 heldBefore; // what the closed one held
    } steps[] = {
        {"new 1", "127.0.5.11", "refused", 0},       {"new 2", "127.0.5.12", "nothing", 0},
        {"new 3", "127.0.5.13", "twelve bytes", 12}, {"new 4", "127.0.5.14", "fifteen bytes", 15},
        {"new 5", "127.0.5.15", "new 1", 20},        {"new 6", "127.0.5.16", "new 2", 20},
    };
    for (const auto &step : steps) {
        held -= step.heldBefore;
        ASSERT_TRUE(come(step.newcomer, step.from, "GET /sync?code=12345", 20)) << step.newcomer;
        EXPECT_TRUE(peers[step.closed]->closedByHost()) << step.newcomer << " closes " << step.closed;
        for (const auto &[name, peer] : peers) {
            if (name == "answered" || name == "posting") {
                EXPECT_FALSE(peer->closedByHost()) << step.newcomer << ": " << name;
            }
        }
    }
    EXPECT_EQ(host->counters().droppedForRoom, 6);
    EXPECT_EQ(host->counters().refusedConnections, 0);
}

// One address holds no more than its share; past it a connection is let in
// only when a whole request came with it, in the place of that address's own
// connection that has shown the least.
TEST_F(SyncTest, AnAddressPastItsShareGetsInOnlyWithAWholeRequest)
{
    SyncHostLimits limits;
    limits.maxPerAddress = 2;
    limits.headMs = limits.idleMs = 120000;
    host->setLimits(limits);
    BareSocket first("127.0.9.1", port(), "GET /sync?co");
    BareSocket second("127.0.9.1", port(), "GET /sync?code=");
    ASSERT_TRUE(waitFor([&] { return host->counters().heldBytes == 27; }, 10000));
    BareSocket bare("127.0.9.1", port(), "GET /sync?code=");
    ASSERT_TRUE(waitFor([&] { return host->counters().refusedConnections == 1; }, 10000));
    EXPECT_TRUE(bare.closedByHost());
    // Another address is not held back by this one's share.
    BareSocket elsewhere("127.0.9.2", port(), "GET /sync?co");
    ASSERT_TRUE(waitFor([&] { return host->counters().heldBytes == 39; }, 10000));

    BareSocket whole("127.0.9.1", port(),
                     "GET /file/unknown?code=" + host->code().toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return whole.take().endsWith("unknown attachment"); }, 10000));
    EXPECT_TRUE(first.closedByHost()); // the fewest bytes of that address
    EXPECT_FALSE(second.closedByHost());
    EXPECT_FALSE(elsewhere.closedByHost());
    const SyncHostCounters counters = host->counters();
    EXPECT_EQ(counters.openConnections, 3);
    EXPECT_EQ(counters.refusedConnections, 1);
    EXPECT_EQ(counters.droppedForRoom, 1);
}

namespace {

qint64 floodConnects()
{
    const qint64 asked = qEnvironmentVariableIntValue("RAVELTO_SYNC_FLOOD_CONNECTS");
    return asked > 0 ? asked : 24000;
}

// Connects from `from` to the host as fast as it can, each connection sending
// the 15 bytes "GET /sync?code=" and held open, the oldest let go once `hold`
// are open; until `total` connects are made or `stop` is set.
void flood(const char *from, quint16 port, qint64 total, int hold, std::atomic<qint64> &made,
           const std::atomic<bool> &stop)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    std::vector<int> held;
    const linger hard{1, 0};
    const timeval wait{2, 0};
    QElapsedTimer t;
    t.start();
    for (qint64 i = 0; i < total && !stop && t.elapsed() < 120000; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard); // no TIME_WAIT left behind
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0)
            ::send(fd, "GET /sync?code=", 15, MSG_NOSIGNAL | MSG_DONTWAIT);
        held.push_back(fd);
        if (int(held.size()) > hold) {
            ::close(held.front());
            held.erase(held.begin());
        }
        ++made;
    }
    for (int fd : held)
        ::close(fd);
}

// One request with the right code from 127.0.0.1, read to its end: whether the
// whole document came back.
bool servedOnce(quint16 port, const QByteArray &code)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval wait{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    QByteArray reply;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
        const QByteArray request =
            "GET /sync?code=" + code + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        char buffer[16384];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, n);
    }
    ::close(fd);
    const QList<WireAnswer> answers = readAnswers(reply);
    return answers.size() == 1 && answers.front().status == 200 && answers.front().body.startsWith("{");
}

} // namespace

// A flood from two other devices' addresses — connections as fast as they go
// (about 12,000 a second here), each sending the 15 bytes "GET /sync?code=",
// 2,000 of them held open — leaves the code holder served, and the memory it
// took comes back. On loopback every address of 127.0.0.0/8 counts as a device
// of its own, as each device of a network has its address.
TEST_F(SyncTest, AFloodFromOtherAddressesLeavesTheCodeHolderServed)
{
    const QByteArray code = host->code().toUtf8();
    const qint64 total = floodConnects();
    std::atomic<bool> stop{false};
    std::atomic<qint64> made{0};
    std::atomic<int> served{0};
    std::atomic<bool> done{false};
    // Warm: what one answer allocates is not the flood's.
    std::thread warm([&] {
        servedOnce(port(), code);
        done = true;
    });
    waitFor([&] { return done.load(); }, 60000);
    warm.join();
    done = false;
    const qint64 memoryBefore = residentBytes();

    QElapsedTimer t;
    t.start();
    std::thread first(flood, "127.0.0.2", port(), total / 2, 1000, std::ref(made), std::cref(stop));
    std::thread second(flood, "127.0.0.3", port(), total - total / 2, 1000, std::ref(made), std::cref(stop));
    // Twenty requests spread over the flood.
    std::thread holder([&] {
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer wait;
            wait.start();
            while (made < total * i / 20 && wait.elapsed() < 60000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (servedOnce(port(), code))
                ++served;
        }
        done = true;
    });
    const qint64 peakBefore = residentBytes();
    qint64 memoryPeak = peakBefore;
    waitFor(
        [&] {
            memoryPeak = std::max(memoryPeak, residentBytes());
            return done.load();
        },
        300000);
    stop = true;
    holder.join();
    first.join();
    second.join();
    const qint64 floodMs = t.elapsed();
    EXPECT_TRUE(waitFor([&] { return host->counters().openConnections == 0; }, 20000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const qint64 memoryAfter = residentBytes();

    const SyncHostCounters counters = host->counters();
    std::cout << "flood: " << made << " connects in " << floodMs << " ms, served " << served << "/20, "
              << counters.refusedConnections << " refused, " << counters.droppedForRoom
              << " dropped for room, peak open " << counters.peakOpenConnections << ", memory "
              << memoryBefore / 1024 << " KiB before, " << memoryPeak / 1024 << " KiB at most, "
              << memoryAfter / 1024 << " KiB after\n";
    EXPECT_GE(served, 19);
    // An address never holds more than its share, so the code holder always finds room:
    // at most the two shares, its connection, and its last one not yet seen closed.
    EXPECT_LE(counters.peakOpenConnections, 2 * host->limits().maxPerAddress + 2);
    EXPECT_EQ(counters.droppedForRoom, 0);
    EXPECT_EQ(counters.wrongCodes, 0);
    EXPECT_EQ(counters.heldBytes, 0);
    EXPECT_LT(memoryAfter - memoryBefore, qint64(16) << 20);
}

// A photo whose transfer is cut off is never stored nor counted: a body
// shorter than its length, or ended by an error, is skipped like a photo that
// did not come, and the next photo still arrives. A document cut the same way
// fails the run and merges nothing. A chunked body is never taken (whether it
// came whole cannot be told through Qt's client, which on a loaded machine
// now and then finished one cut off as whole).
TEST_F(SyncTest, ATransferCutOffIsNeverStored)
{
    const QString wholeId = "0a0a0a0a-0000-4000-8000-000000000002";
    store->write([&](StoreWriter &w) { w.save(Attachment{wholeId, "i1", "/x/a2.jpg", "", 3, 4}); }, {});
    store->loadAll();
    const QByteArray doc = exportBackupDocument(*store);

    enum class End { close, reset };
    const struct {
        const char *name;
        QByteArray head; // of the cut answer
        End end;
        bool documentCut;     // the document is cut, not the photo
        QByteArray tail = {}; // after the 500 bytes
    } cases[] = {
        {"closed after 500 of 100,000 bytes", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", End::close,
         false},
        {"reset after 500 of 100,000 bytes", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", End::reset,
         false},
        {"a chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n186a0\r\n", End::close,
         false},
        {"whole chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1f4\r\n", End::close, false,
         "\r\n0\r\n\r\n"},
        {"the document cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n", End::close, true},
    };
    for (const auto &c : cases) {
        QTcpServer cutting;
        ASSERT_TRUE(cutting.listen(kLoopback, 0));
        QObject::connect(&cutting, &QTcpServer::newConnection, [&] {
            QTcpSocket *s = cutting.nextPendingConnection();
            auto *request = new QByteArray;
            QObject::connect(s, &QObject::destroyed, [request] { delete request; });
            QObject::connect(s, &QTcpSocket::readyRead, s, [&, s, request] {
                *request += s->readAll();
                if (!request->contains("\r\n\r\n"))
                    return;
                const bool document = request->startsWith("GET /sync?");
                const bool cut = document ? c.documentCut
                                          : request->startsWith(QByteArray("GET /file/" + kPhotoId.toUtf8()));
                if (!cut) {
                    const QByteArray body = document ? doc : QByteArray("whole");
                    s->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                    return;
                }
                s->write(c.head + (document ? doc.left(500) : QByteArray(500, 'j')) + c.tail);
                s->flush();
                if (c.end == End::reset) {
                    const linger hard{1, 0};
                    ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    s->abort();
                } else {
                    s->disconnectFromHost();
                }
            });
        });
        Device other;
        const auto out = other.sync(cutting.serverPort(), "123456", false);
        if (c.documentCut) {
            ASSERT_TRUE(std::holds_alternative<QString>(out)) << c.name;
            EXPECT_TRUE(other.store->buildings().isEmpty()) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<SyncRunResult>(out))
            << c.name << ": " << std::get<QString>(out).toStdString();
        EXPECT_EQ(std::get<SyncRunResult>(out).photosReceived, 1) << c.name;
        const QDir folder(other.db->attachmentsDir());
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{wholeId + ".jpg"}) << c.name;
        EXPECT_FALSE(other.store->findAttachmentFile(*other.store->attachmentIncludingPending(kPhotoId)))
            << c.name;
        QFile whole(folder.filePath(wholeId + ".jpg"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        EXPECT_EQ(whole.readAll(), "whole") << c.name;
    }
}
