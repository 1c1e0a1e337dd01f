#include "cloud_fixture.h"
#include "core/clock.h"
#include "core/records.h"
#include "exchange/interchange.h"
#include "exchange/workspace_sync.h"

#include <QJsonDocument>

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

} // namespace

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
    const auto r = sync();
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(r.get().merged.added + r.get().merged.updated + r.get().merged.deleted, 0);
    EXPECT_EQ(uploadedVersions(server), QList<qint64>({0}));
    const auto upload = server.requestsTo(QStringLiteral("/blob")).last();
    EXPECT_EQ(upload.bodyKeys(), QStringList({"base_version", "data"}));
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
