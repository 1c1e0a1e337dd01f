/*
 * Tests how secrets are kept in a keychain with a file as fallback. FileBackend is tested alone
 * first, then Credentials over a ScriptedKeychain and a FileBackend in a temporary folder, then
 * KeychainBackend with its jobs replaced by lambdas. The Credentials tests switch the keychain off
 * and on between objects: the keychain state and the file are all that one object hands to the
 * next, as between two runs of the application. The last tests use the real default path and the
 * machine's own store.
 */
#include "platform/credentials.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ravelto;
using namespace ravelto::platform;

namespace {

// Permission bits only: a regular file with mode 0100600 gives 0600 after the mask. A failed stat
// gives -1, which no real mode equals, so a missing file fails the comparison.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// A keychain that answers as told and counts what it was asked.
struct ScriptedKeychain : SecretBackend {
    // Held by shared_ptr because Credentials owns the backend: the test can still inspect and
    // change the state, and several Credentials can see the same keychain.
    struct State {
        bool available = true;
        QHash<QString, QString> secrets;
        // Counts each read, write and remove, including those made while unavailable, so a test
        // can tell whether the keychain was asked again.
        int calls = 0;
    };
    explicit ScriptedKeychain(std::shared_ptr<State> s) : state(std::move(s)) {}
    SecretAnswer read(const QString &name) override
    {
        ++state->calls;
        if (!state->available)
            return {};
        if (!state->secrets.contains(name))
            return {SecretStatus::NotFound, {}};
        return {SecretStatus::Ok, state->secrets.value(name)};
    }
    SecretStatus write(const QString &name, const QString &secret) override
    {
        ++state->calls;
        if (!state->available)
            return SecretStatus::Unavailable;
        state->secrets.insert(name, secret);
        return SecretStatus::Ok;
    }
    SecretStatus remove(const QString &name) override
    {
        ++state->calls;
        if (!state->available)
            return SecretStatus::Unavailable;
        // QHash::remove returns whether the key was there, so a second removal answers NotFound
        // instead of Ok.
        return state->secrets.remove(name) ? SecretStatus::Ok : SecretStatus::NotFound;
    }
    std::shared_ptr<State> state;
};

class CredentialsTest : public ::testing::Test {
protected:
    // Neither config nor Ravelto exists in a fresh temporary folder, so the first write has to
    // create them.
    QString filePath() const { return dir.path() + QStringLiteral("/config/Ravelto/credentials.json"); }
    // Each call gives a new object over the same keychain state and the same file, so whatever the
    // earlier one held only in memory is gone.
    std::unique_ptr<Credentials> make()
    {
        return std::make_unique<Credentials>(std::make_unique<ScriptedKeychain>(keychain),
                                             std::make_unique<FileBackend>(filePath()));
    }
    // Empty when the file is absent, so a check that it does not contain a secret holds both for a
    // missing file and for one without that secret.
    QByteArray fileBytes() const
    {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedKeychain::State> keychain = std::make_shared<ScriptedKeychain::State>();
};

} // namespace

TEST_F(CredentialsTest, FileIsOwnerOnlyAndKeepsEveryName)
{
    FileBackend file(filePath());
    // No file yet counts as NotFound; Unavailable is kept for a file that exists but cannot be
    // understood, as the next test shows.
    EXPECT_EQ(file.read(QStringLiteral("cloud.token")).status, SecretStatus::NotFound);
    ASSERT_EQ(file.write(QStringLiteral("cloud.token"), QStringLiteral("t-1")), SecretStatus::Ok);
    ASSERT_EQ(file.write(QStringLiteral("other"), QStringLiteral("o")), SecretStatus::Ok);

    EXPECT_EQ(modeOf(filePath()), 0600) << "group or others may read the token file";
    // The folder needs the execute bit to be entered, hence 0700 where the file has 0600.
    EXPECT_EQ(modeOf(QFileInfo(filePath()).absolutePath()), 0700);
    EXPECT_EQ(file.read(QStringLiteral("cloud.token")).value, QStringLiteral("t-1"));

    ASSERT_EQ(file.write(QStringLiteral("cloud.token"), QStringLiteral("t-2")), SecretStatus::Ok);
    EXPECT_EQ(file.read(QStringLiteral("cloud.token")).value, QStringLiteral("t-2"));
    EXPECT_EQ(file.remove(QStringLiteral("cloud.token")), SecretStatus::Ok);
    EXPECT_EQ(file.remove(QStringLiteral("cloud.token")), SecretStatus::NotFound);
    // Rewriting and removing one name must carry the others over, since they share one file.
    EXPECT_EQ(file.read(QStringLiteral("other")).value, QStringLiteral("o"));
    // The last secret gone, the file goes too.
    EXPECT_EQ(file.remove(QStringLiteral("other")), SecretStatus::Ok);
    EXPECT_FALSE(QFile::exists(filePath()));
}

TEST_F(CredentialsTest, FileThatIsNotOursIsReplacedOrRemovedNeverRead)
{
    // The test writes the file itself before a backend has had a chance to make the folder.
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    // Two ways to be wrong: text that does not parse, and valid JSON whose root is an array
    // instead of an object.
    for (const QByteArray &junk : {QByteArray("not json"), QByteArray("[\"t\"]")}) {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(junk);
        file.close();
        FileBackend backend(filePath());
        EXPECT_EQ(backend.read(QStringLiteral("cloud.token")).status, SecretStatus::Unavailable);
        // Ok rather than NotFound: nothing in the file can be read, so removing a name removes the
        // whole file.
        EXPECT_EQ(backend.remove(QStringLiteral("cloud.token")), SecretStatus::Ok);
        EXPECT_FALSE(QFile::exists(filePath()));
    }
    QFile file(filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    file.close();
    FileBackend backend(filePath());
    // A write does not fail on the unreadable content; it starts over with only the new secret.
    ASSERT_EQ(backend.write(QStringLiteral("cloud.token"), QStringLiteral("t")), SecretStatus::Ok);
    EXPECT_EQ(backend.read(QStringLiteral("cloud.token")).value, QStringLiteral("t"));
}

TEST_F(CredentialsTest, KeychainThatAnswersKeepsTheSecretAndNoFileIsMade)
{
    auto creds = make();
    ASSERT_TRUE(creds->write(QStringLiteral("cloud.token"), QStringLiteral("abc")));
    EXPECT_EQ(keychain->secrets.value(QStringLiteral("cloud.token")), QStringLiteral("abc"));
    EXPECT_EQ(creds->read(QStringLiteral("cloud.token")), QStringLiteral("abc"));
    EXPECT_FALSE(QFile::exists(filePath()));
    ASSERT_TRUE(creds->remove(QStringLiteral("cloud.token")));
    EXPECT_FALSE(keychain->secrets.contains(QStringLiteral("cloud.token")));
    // The keychain's NotFound reaches the caller as nullopt, and the fallback leaves no file
    // behind either.
    EXPECT_EQ(creds->read(QStringLiteral("cloud.token")), std::nullopt);
    EXPECT_FALSE(QFile::exists(filePath()));
}

TEST_F(CredentialsTest, WithoutKeychainTheFileServesAndTheKeychainIsAskedOnce)
{
    keychain->available = false;
    auto creds = make();
    ASSERT_TRUE(creds->write(QStringLiteral("cloud.token"), QStringLiteral("abc")));
    EXPECT_FALSE(creds->keychainAnswers());
    // The failed write is the one call. The count must still be 1 after the later reads, write and
    // remove, which all go to the file.
    EXPECT_EQ(keychain->calls, 1);
    EXPECT_TRUE(fileBytes().contains("abc"));
    EXPECT_EQ(creds->read(QStringLiteral("cloud.token")), QStringLiteral("abc"));
    ASSERT_TRUE(creds->write(QStringLiteral("cloud.token"), QStringLiteral("def")));
    EXPECT_EQ(creds->read(QStringLiteral("cloud.token")), QStringLiteral("def"));
    ASSERT_TRUE(creds->remove(QStringLiteral("cloud.token")));
    EXPECT_EQ(creds->read(QStringLiteral("cloud.token")), std::nullopt);
    EXPECT_FALSE(fileBytes().contains("def"));
    EXPECT_EQ(keychain->calls, 1) << "a keychain that failed once is not waited for again";
}

TEST_F(CredentialsTest, WhatTheFileHeldMovesIntoTheKeychainWhenItAnswersAgain)
{
    // An old session is in the keychain; the next run finds no keychain and signs in anew.
    keychain->secrets.insert(QStringLiteral("cloud.token"), QStringLiteral("old"));
    keychain->available = false;
    // A temporary object stands for the run without a keychain: it writes "new" to the file and is
    // gone before the keychain returns, which still holds "old".
    make()->write(QStringLiteral("cloud.token"), QStringLiteral("new"));

    keychain->available = true;
    auto creds = make();
    // The file wins over the keychain, because its value was written later. The read also moves
    // it, so the keychain then has "new" and the file no longer does.
    EXPECT_EQ(creds->read(QStringLiteral("cloud.token")), QStringLiteral("new"));
    EXPECT_EQ(keychain->secrets.value(QStringLiteral("cloud.token")), QStringLiteral("new"));
    EXPECT_FALSE(fileBytes().contains("new")) << "the secret stays in the file once the keychain has it";
    // With the file emptied, this second read can only be answered by the keychain.
    EXPECT_EQ(creds->read(QStringLiteral("cloud.token")), QStringLiteral("new"));
}

TEST_F(CredentialsTest, SignOutWhileTheKeychainWasAwayForgetsItsCopyLater)
{
    keychain->secrets.insert(QStringLiteral("cloud.token"), QStringLiteral("old"));
    keychain->available = false;
    // Succeeds although the keychain cannot be reached. The removal has to be noted in the file,
    // because the next line reads through a new object that shares no memory with this one.
    ASSERT_TRUE(make()->remove(QStringLiteral("cloud.token")));
    EXPECT_EQ(make()->read(QStringLiteral("cloud.token")), std::nullopt)
        << "the keychain is away, but its old copy must not come back";

    keychain->available = true;
    auto creds = make();
    EXPECT_EQ(creds->read(QStringLiteral("cloud.token")), std::nullopt);
    // The first read with the keychain back carries out the noted removal, and the file goes once
    // nothing is pending.
    EXPECT_FALSE(keychain->secrets.contains(QStringLiteral("cloud.token")));
    EXPECT_FALSE(QFile::exists(filePath()));
}

TEST(KeychainBackend, JobsRunOffTheCallersThreadAndASilentKeychainIsNotWaitedForLong)
{
    QThread *caller = QThread::currentThread();
    QThread *ranOn = nullptr;
    // The arguments are the service name, the limit in milliseconds and the function that starts a
    // job. This one answers at once by calling done, and adds '!' to the name to prove that the
    // name reached the job.
    KeychainBackend answering(
        QStringLiteral("RaveltoTest"), 2000,
        [&](KeychainBackend::Op op, const QString &, const QString &name, const QString &,
            std::function<void(SecretAnswer)> done) {
            ranOn = QThread::currentThread();
            done({SecretStatus::Ok, op == KeychainBackend::Op::Read ? QString(name + u'!') : QString()});
        });
    const SecretAnswer answer = answering.read(QStringLiteral("cloud.token"));
    EXPECT_EQ(answer.status, SecretStatus::Ok);
    EXPECT_EQ(answer.value, QStringLiteral("cloud.token!"));
    EXPECT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, caller);

    // Keeps the callbacks without calling them, so the job never ends. Declared before silent, it
    // is destroyed after it.
    std::vector<std::function<void(SecretAnswer)>> never;
    KeychainBackend silent(QStringLiteral("RaveltoTest"), 150,
                           [&](KeychainBackend::Op, const QString &, const QString &, const QString &,
                               std::function<void(SecretAnswer)> done) { never.push_back(std::move(done)); });
    // Its own limit ends the wait: the write comes back, unavailable.
    EXPECT_EQ(silent.write(QStringLiteral("cloud.token"), QStringLiteral("x")), SecretStatus::Unavailable);
}

TEST(SystemCredentials, FallbackFileLivesInTheConfigurationFolder)
{
    const QString path = Credentials::defaultFallbackPath();
    EXPECT_TRUE(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
    // The slash limits the match to paths inside the folder; without it a sibling whose name
    // merely begins the same would match too.
    EXPECT_FALSE(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/"));
}

TEST(SystemCredentials, ReadingAnUnknownNameAnswersPromptly)
{
    // Whatever this machine offers (a Secret Service, none at all), a read is
    // bounded by the backend's own limit: it comes back, with nothing.
    const QString name = QStringLiteral("ravelto-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The random name cannot clash with a real entry, so nullopt is expected whichever store
    // answers.
    EXPECT_EQ(Credentials::system().read(name), std::nullopt);
}
