/*
 * Checks that the session token is kept in the secret store and in memory, and stays out of the
 * database files. The fixture installs an in-memory secret store and opens a database in a
 * temporary folder; calling open() again acts out a restart on the same data. The token in memory
 * belongs to no store object, so a test of a fresh start also calls resetSessionTokenForTesting()
 * before loadSessionToken().
 */
#include "core/database.h"
#include "core/secret_store.h"
#include "core/store.h"
#include "exchange/cloud_session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

class CloudSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSessionTokenForTesting();
        installSecretStore(&secrets);
        open();
    }
    void TearDown() override
    {
        // The store was built on *db, so it goes first. The secret store is uninstalled while the
        // fixture member it points to still exists.
        store.reset();
        db.reset();
        installSecretStore(nullptr);
        resetSessionTokenForTesting();
    }
    void open()
    {
        store.reset();
        db.reset();
        db = std::make_unique<AppDatabase>(dir.path());
        store = std::make_unique<AppStore>(*db);
        store->loadAll();
    }
    // Every byte the database keeps on disk, journal included.
    QByteArray databaseBytes() const
    {
        QByteArray all;
        for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("ravelto.db*")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    QTemporaryDir dir;
    MemorySecretStore secrets;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
};

} // namespace

TEST_F(CloudSessionTest, TokenOfAnEarlierVersionMovesOutOfTheDatabase)
{
    const QString token = QStringLiteral("legacy-token-7f3a9c");
    store->setSetting(kCloudTokenName, token);
    store->setSetting(QStringLiteral("cloud.user"), QStringLiteral("{\"name\":\"x\"}"));
    open();
    // Shows that the byte search can find the token at all; without this, the absence check after
    // loadSessionToken() would pass even if the token had never reached the disk.
    ASSERT_TRUE(databaseBytes().contains(token.toUtf8()));

    loadSessionToken(*store);
    EXPECT_EQ(sessionToken(), token);
    EXPECT_EQ(secrets.secrets.value(kCloudTokenName), token);
    EXPECT_FALSE(store->settings().contains(kCloudTokenName));
    EXPECT_TRUE(db->select(QStringLiteral("SELECT 1 FROM settings WHERE key = 'cloud.token'")).isEmpty());
    // A neighbouring setting must survive: moving the token may remove only its own row.
    EXPECT_EQ(store->setting(QStringLiteral("cloud.user")), QStringLiteral("{\"name\":\"x\"}"));
    EXPECT_FALSE(databaseBytes().contains(token.toUtf8())) << "the token's bytes are still in the file";

    // The next start finds it in the secret store only.
    resetSessionTokenForTesting();
    open();
    loadSessionToken(*store);
    EXPECT_EQ(sessionToken(), token);
}

TEST_F(CloudSessionTest, StartReadsTheSecretStoreAndAnEmptyOldRowIsDropped)
{
    secrets.secrets.insert(kCloudTokenName, QStringLiteral("kept"));
    // Both places now have an entry: the non-empty secret must win, and the empty row must not
    // replace it.
    store->setSetting(kCloudTokenName, QString());
    open();
    loadSessionToken(*store);
    EXPECT_EQ(sessionToken(), QStringLiteral("kept"));
    EXPECT_FALSE(store->settings().contains(kCloudTokenName));
}

TEST_F(CloudSessionTest, WritesGoThroughAndNotify)
{
    int notifications = 0;
    // Bound to this store object, so a later open() would end the counting. Setting and then
    // clearing the token takes the count from 0 to 1 to 2.
    QObject::connect(store.get(), &AppStore::changed, [&] { ++notifications; });
    EXPECT_TRUE(setSessionToken(*store, QStringLiteral("session-token-t1-4b2e")));
    EXPECT_EQ(sessionToken(), QStringLiteral("session-token-t1-4b2e"));
    EXPECT_EQ(secrets.secrets.value(kCloudTokenName), QStringLiteral("session-token-t1-4b2e"));
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(databaseBytes().contains("session-token-t1-4b2e"));

    EXPECT_TRUE(clearSessionToken(*store));
    EXPECT_EQ(sessionToken(), QString());
    EXPECT_FALSE(secrets.secrets.contains(kCloudTokenName));
    EXPECT_EQ(notifications, 2);

    // A store that cannot keep it: the session still holds for this run, and the caller learns it.
    secrets.failWrites = true;
    EXPECT_FALSE(setSessionToken(*store, QStringLiteral("t2")));
    EXPECT_EQ(sessionToken(), QStringLiteral("t2"));
}
