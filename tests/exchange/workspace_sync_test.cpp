#include "cloud_fixture.h"
#include "core/clock.h"
#include "core/records.h"
#include "exchange/interchange.h"
#include "exchange/workspace_sync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <atomic>
#include <functional>
#include <optional>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

Building namedBuilding(const QString &name)
{
    Building b;
    b.id = newId();
    b.name = name;
    return b;
}

QStringList buildingNames(const AppStore &store)
{
    QStringList names;
    for (const Building &b : store.buildings())
        names << b.name;
    names.sort();
    return names;
}

// The "base_version" of every upload the server saw.
QList<qint64> uploadedVersions(const ravelto::testing::CloudTestServer &server)
{
    QList<qint64> out;
    for (const auto &seen : server.requestsTo(QStringLiteral("/blob"))) {
        if (seen.method == QStringLiteral("POST"))
            out << qint64(seen.json().value(QStringLiteral("base_version")).toDouble());
    }
    return out;
}

// The text as a JSON string with every character outside ASCII as a \u escape
// (a surrogate pair for one beyond the basic plane), as another service may send it.
QByteArray escapedString(const QString &text)
{
    QByteArray escaped = "\"";
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            escaped += '\\' + QByteArray(1, char(c.unicode()));
        else if (c == QLatin1Char('\n'))
            escaped += "\\n";
        else if (c.unicode() < 0x80)
            escaped += char(c.unicode());
        else
            escaped += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    escaped += '"';
    return escaped;
}

// What reading a copy came to: its version and document, or the failure's words.
QString outcomeOf(const std::function<WorkspaceCopy()> &read)
{
    try {
        const WorkspaceCopy copy = read();
        return QStringLiteral("version %1, document [%2]")
            .arg(copy.version)
            .arg(QString::fromUtf8(copy.document().toByteArray().toPercentEncoding()));
    } catch (const Error &e) {
        return QStringLiteral("failed: ") + e.message();
    }
}

} // namespace

// A copy taken as it arrives reads as the whole reply read at once, wherever
// the pieces are cut: through escapes, surrogate pairs and UTF-8 characters,
// with "data" before or after the version or twice, not a string, empty, never
// closed, or holding a byte no string may hold.
TEST(WorkspaceCopySinkTest, ReadsAsTheWholeReplyWhereverItIsCut)
{
    // JSON escapes (a surrogate pair among them) and raw UTF-8 of two, three and four bytes.
    const QByteArray persian =
        "\\u0645\\u062c\\u062a\\u0645\\u0639 \\\"\\u0646\\u0648\\u0631\\\" \\ud83d\\ude00 "
        "\\u0628\\u0631\\u062c \\\\ \\n \\u00e9 \\/ "
        "\xd8\xa8\xd8\xb1\xd8\xac \xf0\x9f\x98\x80 \xe2\x80\x8c";
    const QByteArray pad(70 << 10, 'x');
    // Where the outcome is given, it is the one every way of reading must come to.
    struct Case {
        QByteArray reply;
        QString outcome;
    };
    const QString none = QStringLiteral("version 0, document []");
    const Case cases[] = {
        {"{\"version\":3,\"data\":\"" + persian + "\"}", {}},
        {" \n{ \"data\" : \"" + persian + persian + "\" , \"version\" : 12.5 }\n", {}},
        {"{\"version\":4,\"data\":\"\"}", {}},
        {"{\"data\":\"first\",\"version\":2,\"data\":\"second\"}",
         QStringLiteral("version 2, document [second]")},
        {"{\"data\":{\"app\":\"Ravelto\"},\"version\":1}", {}},
        {"{\"version\":1,\"data\":\"abc\\qdef\"}", none},
        {"{\"version\":1,\"data\":\"abc\x01"
         "def\"}",
         none},
        {"{\"version\":1,\"data\":\"abc\xff\xfe\"}",
         QStringLiteral("failed: پاسخ سرور متن UTF-8 معتبری نبود.")},
        {"{\"version\":1,\"data\":\"abc\xd8\"}", {}},
        {"{\"version\":1,\"data\":\"abc\",\"x\":\"\xff\"}", {}},
        // A key after the document that no JSON string may be.
        {"{\"version\":3,\"data\":\"abc\",\"\x01x\":0}", none},
        {"{\"version\":1,\"data\":\"abc", {}},
        {"{\"version\":1,\"data\":\"abc\\u06", {}},
        {"{\"version\":1,\"data\":\"abc\"", {}},
        {"{\"pad\":\"" + pad + "\",\"data\":\"" + persian + "\",\"version\":7}", {}},
        {"[1,2]", {}},
        // Text unescaped in place ahead of the byte that spoils it, with raw
        // characters of two and three bytes just before that byte.
        {"{\"version\":1,\"data\":\"\\u0645\\n\xd8\xa8\xe2\x80\x8cx\x01\"}", none},
        {"", {}},
    };
    for (const Case &c : cases) {
        const QByteArray &reply = c.reply;
        SCOPED_TRACE(reply.left(80).toStdString());
        const QString whole = outcomeOf([&] { return readWorkspaceCopy(reply); });
        if (!c.outcome.isEmpty())
            EXPECT_EQ(whole, c.outcome);
        for (const qsizetype piece : {1, 2, 3, 5, 7, 11, 13, 17, 64, 4096, 1 << 20}) {
            SCOPED_TRACE(piece);
            WorkspaceCopySink sink;
            sink.begin(reply.size());
            for (qsizetype at = 0; at < reply.size(); at += piece)
                sink.take(QByteArrayView(reply).sliced(at, std::min(piece, reply.size() - at)));
            const QByteArray frame = sink.finish();
            EXPECT_EQ(outcomeOf([&] { return readWorkspaceCopy(frame, &sink); }), whole);
        }
    }
}

class WorkspaceSyncTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        signInAs(QStringLiteral("mina@example.com"));
        workspace = server.addWorkspace(QStringLiteral("mina@example.com"), QStringLiteral("برج"));
        store->saveBuilding(namedBuilding(QStringLiteral("برج یاس")), true);
    }

    // A document of another device holding one building of that name.
    QString otherDocument(const QString &name)
    {
        QTemporaryDir otherDir;
        AppDatabase otherDb(otherDir.path());
        AppStore other(otherDb);
        other.loadAll();
        other.saveBuilding(namedBuilding(name), true);
        return QString::fromUtf8(exportBackupDocument(other));
    }

    ApiResult<WorkspaceSync> sync()
    {
        return awaitResult<WorkspaceSync>([&](auto done) { syncWorkspaceBlob(*cloud, workspace, done); });
    }

    QString workspace;
};

TEST_F(WorkspaceSyncTest, EmptyCopyIsUploadedAgainstTheVersionTheServerReported)
{
    const QByteArray bearer = "Bearer " + cloud->cloudToken().toUtf8();
    const auto r = sync();
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(r.get().merged.added + r.get().merged.updated + r.get().merged.deleted, 0);
    EXPECT_EQ(uploadedVersions(server), QList<qint64>({0}));
    const auto requests = server.requestsTo(QStringLiteral("/blob"));
    ASSERT_EQ(requests.size(), 2);
    for (const auto &seen : requests) {
        EXPECT_EQ(seen.path, "/api/v1/workspaces/" + workspace + "/blob");
        EXPECT_EQ(seen.header("Accept"), "application/json");
        EXPECT_EQ(seen.header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(seen.header("Authorization"), bearer);
    }
    EXPECT_EQ(requests[0].method, QStringLiteral("GET"));
    EXPECT_TRUE(requests[0].body.isEmpty());
    const auto upload = requests[1];
    EXPECT_EQ(upload.method, QStringLiteral("POST"));
    EXPECT_EQ(upload.bodyKeys(), QStringList({"base_version", "data"}));
    EXPECT_EQ(upload.header("Content-Length"), QByteArray::number(upload.body.size()));
    // "data" is the export as one JSON string, the document's text exactly.
    const QJsonValue data = upload.json().value(QStringLiteral("data"));
    ASSERT_TRUE(data.isString());
    EXPECT_TRUE(QJsonDocument::fromJson(data.toString().toUtf8()).isObject());
    // What the server keeps is the local document, readable by another device.
    EXPECT_EQ(server.blobVersion(workspace), 1);
    EXPECT_TRUE(server.blobData(workspace).contains(QStringLiteral("برج یاس")));
}

TEST_F(WorkspaceSyncTest, ServerCopyIsMergedBeforeTheUpload)
{
    server.setBlob(workspace, 7, otherDocument(QStringLiteral("مجتمع نور")));
    const auto r = sync();
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(r.get().merged.added, 1);
    EXPECT_EQ(buildingNames(*store), QStringList({"برج یاس", "مجتمع نور"}));
    EXPECT_EQ(uploadedVersions(server), QList<qint64>({7}));
    // The upload carries what the merge brought in.
    EXPECT_TRUE(server.blobData(workspace).contains(QStringLiteral("مجتمع نور")));
    EXPECT_TRUE(server.blobData(workspace).contains(QStringLiteral("برج یاس")));
}

TEST_F(WorkspaceSyncTest, ConflictsHandOverTheVersionAndStopAfterThree)
{
    // Two conflicts, then the upload goes through: three uploads, each against the newer version.
    server.setBlob(workspace, 2, QString());
    server.conflictNextUploads(2);
    auto r = sync();
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(uploadedVersions(server), QList<qint64>({2, 3, 4}));

    // Three conflicts in a row: the sync gives up after exactly three uploads.
    server.clearRequests();
    server.conflictNextUploads(3);
    r = sync();
    const auto error = apiErrorOf(r);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 409);
    EXPECT_EQ(error->code(), QStringLiteral("version_conflict"));
    EXPECT_TRUE(error->body().isEmpty());
    EXPECT_EQ(uploadedVersions(server).size(), 3);
    EXPECT_EQ(apiErrorMessage(*error), QStringLiteral("خطا در ارتباط با سرور (کد 409)."));
}

TEST_F(WorkspaceSyncTest, ConflictDataIsMergedAndCountsAreSummed)
{
    server.setBlob(workspace, 1, otherDocument(QStringLiteral("مجتمع نور")));
    server.conflictNextUploads(1);
    const auto r = sync();
    ASSERT_TRUE(r.succeeded());
    // The fetch brought the building in; the conflict's copy (the same document) changed nothing more.
    EXPECT_EQ(r.get().merged.added, 1);
    EXPECT_GE(r.get().merged.unchanged, 1);
    EXPECT_EQ(uploadedVersions(server), QList<qint64>({1, 2}));
    EXPECT_EQ(buildingNames(*store), QStringList({"برج یاس", "مجتمع نور"}));
}

TEST_F(WorkspaceSyncTest, CopyThatIsNoDocumentFailsWithTheMergeError)
{
    server.setBlob(workspace, 3, QStringLiteral("{\"not\":\"a backup\"}"));
    const auto r = sync();
    ASSERT_FALSE(r.succeeded());
    EXPECT_FALSE(apiErrorOf(r));
    EXPECT_TRUE(uploadedVersions(server).isEmpty());
    EXPECT_EQ(buildingNames(*store), QStringList({"برج یاس"}));
}

// The copy is read from the reply's bytes: the version as a number, a fraction
// cut off, absent or null as 0; "data" only when it is a non-empty string,
// with every escape a JSON string may hold.
TEST_F(WorkspaceSyncTest, CopyIsReadFromTheRepliesBytes)
{
    // The other device's document with every character outside ASCII written as
    // \u escapes (a surrogate pair for the one beyond the basic plane), quotes
    // and line breaks escaped as usual.
    const QString document = otherDocument(QStringLiteral("مجتمع \"نور\" 😀"));
    const QByteArray escaped = escapedString(document);

    struct Case {
        const char *name;
        QByteArray reply;
        qint64 uploadedVersion;
        bool merged;
    };
    const Case cases[] = {
        {"escaped document", "{\"data\":" + escaped + ",\"version\":12}", 12, true},
        {"white space around", " \n{ \"version\" : 3 , \"data\" : " + escaped + " }\n", 3, true},
        {"fractional version", "{\"version\":4.9,\"data\":\"\"}", 4, false},
        {"null version", "{\"version\":null,\"data\":null}", 0, false},
        {"no version", "{\"data\":{\"app\":\"Ravelto\"}}", 0, false},
        {"a list", "[1,2]", 0, false},
        {"not JSON", "{\"version\":9,\"data\":", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The service itself is at that version, so the upload goes through.
        server.setBlob(workspace, c.uploadedVersion, QString());
        server.clearRequests();
        server.failNext(200, c.reply, QStringLiteral("/blob"));
        const auto r = sync();
        ASSERT_TRUE(r.succeeded());
        EXPECT_EQ(uploadedVersions(server), QList<qint64>({c.uploadedVersion}));
        // The first merge brings the building in; the same document again changes nothing.
        const MergeResult &m = r.get().merged;
        EXPECT_EQ(m.added + m.unchanged > 0, c.merged);
        EXPECT_EQ(m.updated, 0);
    }
    EXPECT_EQ(buildingNames(*store), QStringList({"برج یاس", "مجتمع \"نور\" 😀"}));

    // Bytes that are not UTF-8 are a failure of their own, and nothing is uploaded.
    server.clearRequests();
    server.failNext(200, "{\"version\":1,\"data\":\"\xff\xfe\"}", QStringLiteral("/blob"));
    const auto r = sync();
    EXPECT_FALSE(r.succeeded());
    EXPECT_FALSE(apiErrorOf(r));
    EXPECT_TRUE(uploadedVersions(server).isEmpty());
}

// A copy of a few megabytes comes in many pieces, with escapes, surrogate
// pairs and UTF-8 characters cut anywhere between them: decoded as it comes,
// it merges as the whole document does.
TEST_F(WorkspaceSyncTest, LargeCopyArrivingInPiecesIsMergedWhole)
{
    QTemporaryDir otherDir;
    AppDatabase otherDb(otherDir.path());
    AppStore other(otherDb);
    other.loadAll();
    QStringList names{QStringLiteral("برج یاس")};
    AppStore::Batch batch(other);
    for (int i = 0; i < 5000; ++i) {
        names << QStringLiteral("برج \"%1\" 😀😀😀😀😀😀😀😀 \\ یاس").arg(i);
        other.saveBuilding(namedBuilding(names.last()), true);
    }
    batch.commit();
    names.sort();
    const QByteArray document = exportBackupDocument(other);
    ASSERT_GT(document.size(), 1 << 20);
    // Every character outside ASCII as a \u escape, as another service may send it.
    const QByteArray escaped = escapedString(QString::fromUtf8(document));
    server.setBlob(workspace, 5, QString());
    // Pieces of an odd size, each arriving on its own.
    server.trickleNext(7919, 1, QStringLiteral("/blob"));
    server.failNext(200, "{\"version\":5,\"data\":" + escaped + "}", QStringLiteral("/blob"));
    const auto r = sync();
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(r.get().merged.added, 5000);
    EXPECT_EQ(buildingNames(*store), names);
    EXPECT_EQ(uploadedVersions(server), QList<qint64>({5}));
}

// The sync remembers the revision just before the export it uploads: an edit
// made while the upload is on its way is not in the copy, and the store's
// revision has moved past the remembered one, so the next run sends it.
TEST_F(WorkspaceSyncTest, AnEditDuringTheUploadIsLeftForTheNextSync)
{
    server.delayNext(300, QStringLiteral("/blob"), 2);
    std::optional<ApiResult<WorkspaceSync>> r;
    syncWorkspaceBlob(*cloud, workspace, [&](ApiResult<WorkspaceSync> result) { r = std::move(result); });
    auto uploadSent = [&] {
        for (const auto &seen : server.requestsTo(QStringLiteral("/blob"))) {
            if (seen.method == QStringLiteral("POST"))
                return true;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    while (!uploadSent() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    ASSERT_TRUE(uploadSent());
    ASSERT_FALSE(r);
    store->saveBuilding(namedBuilding(QStringLiteral("مجتمع تازه")), true);
    while (!r && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    ASSERT_TRUE(r && r->succeeded());
    EXPECT_LT(r->get().exportedRevision, store->revision());
    EXPECT_TRUE(server.blobData(workspace).contains(QStringLiteral("برج یاس")));
    EXPECT_FALSE(server.blobData(workspace).contains(QStringLiteral("مجتمع تازه")));

    // The next sync carries it.
    const auto next = sync();
    ASSERT_TRUE(next.succeeded());
    EXPECT_EQ(next.get().exportedRevision, store->revision());
    EXPECT_TRUE(server.blobData(workspace).contains(QStringLiteral("مجتمع تازه")));
}

// The first upload is written while the copy comes. It is sent when the merge
// wrote nothing and nothing was saved meanwhile; an edit saved while the copy
// came, or a copy that brought rows in, has the lists written again.
TEST_F(WorkspaceSyncTest, TheUploadWrittenBesideTheDownloadIsSentOnlyWhenItStillHolds)
{
    auto posted = [&] {
        QList<ravelto::testing::SeenRequest> out;
        for (const auto &seen : server.requestsTo(QStringLiteral("/blob")))
            if (seen.method == QStringLiteral("POST"))
                out.append(seen);
        return out;
    };
    // The service's copy is this device's own document: the merge writes nothing,
    // and the upload sent is the one written as the sync began (its export time
    // is the clock's before the copy was asked for, not after the merge).
    ASSERT_TRUE(sync().succeeded());
    server.clearRequests();
    std::atomic<qint64> now = 1'800'000'000'000;
    setClockForTesting([&] { return now.load(); });
    const auto realClock = qScopeGuard([] { setClockForTesting({}); });
    server.delayNext(300, QStringLiteral("/blob"));
    std::optional<ApiResult<WorkspaceSync>> r;
    syncWorkspaceBlob(*cloud, workspace, [&](ApiResult<WorkspaceSync> result) { r = std::move(result); });
    QElapsedTimer clock;
    clock.start();
    while (server.requestsTo(QStringLiteral("/blob")).isEmpty() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    ASSERT_FALSE(r);
    now = 1'800'000'060'000;
    while (!r && clock.elapsed() < 240000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    ASSERT_TRUE(r && r->succeeded());
    EXPECT_EQ(r->get().merged.added + r->get().merged.updated + r->get().merged.deleted, 0);
    EXPECT_EQ(r->get().exportedRevision, store->revision());
    ASSERT_EQ(posted().size(), 1);
    EXPECT_TRUE(posted()[0].body.startsWith("{\"base_version\":1,\"data\":\"{"));
    EXPECT_TRUE(posted()[0].body.endsWith("}\"}"));
    const QJsonObject sent =
        QJsonDocument::fromJson(
            QJsonDocument::fromJson(posted()[0].body).object().value(u"data").toString().toUtf8())
            .object();
    EXPECT_EQ(sent.value(u"exportedAt").toDouble(), 1800000000000.0);
    setClockForTesting({});
    EXPECT_EQ(uploadedVersions(server), QList<qint64>({1}));
    EXPECT_TRUE(server.blobData(workspace).contains(QStringLiteral("برج یاس")));

    // A building saved while the copy comes is in the upload.
    server.clearRequests();
    server.delayNext(300, QStringLiteral("/blob"));
    std::optional<ApiResult<WorkspaceSync>> during;
    syncWorkspaceBlob(*cloud, workspace,
                      [&](ApiResult<WorkspaceSync> result) { during = std::move(result); });
    clock.start();
    while (server.requestsTo(QStringLiteral("/blob")).isEmpty() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    ASSERT_FALSE(during);
    store->saveBuilding(namedBuilding(QStringLiteral("مجتمع تازه")), true);
    while (!during && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    ASSERT_TRUE(during && during->succeeded());
    EXPECT_EQ(during->get().exportedRevision, store->revision());
    EXPECT_TRUE(server.blobData(workspace).contains(QStringLiteral("مجتمع تازه")));
    EXPECT_EQ(uploadedVersions(server), QList<qint64>({2}));

    // A tombstone the copy brings, with no row of its own here, is written and
    // sent on: the upload is written again, after the merge.
    server.clearRequests();
    const QString id = QStringLiteral("gone-elsewhere");
    QJsonObject copy = QJsonDocument::fromJson(server.blobData(workspace).toUtf8()).object();
    QJsonObject data = copy.value(QStringLiteral("data")).toObject();
    QJsonArray tombstones = data.value(QStringLiteral("tombstones")).toArray();
    tombstones.append(QJsonObject{{QStringLiteral("id"), id},
                                  {QStringLiteral("entity"), QStringLiteral("buildings")},
                                  {QStringLiteral("deletedAt"), 1700000000000.0}});
    data.insert(QStringLiteral("tombstones"), tombstones);
    copy.insert(QStringLiteral("data"), data);
    server.setBlob(workspace, 3, QString::fromUtf8(QJsonDocument(copy).toJson(QJsonDocument::Compact)));
    const auto again = sync();
    ASSERT_TRUE(again.succeeded());
    EXPECT_EQ(again.get().merged.added + again.get().merged.updated + again.get().merged.deleted, 0);
    EXPECT_TRUE(server.blobData(workspace).contains(id));
}
