#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The application with its cloud pointed at a closed loopback port (the update check
// at start fails on this machine).
QString executable()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../ravelto_offline"));
}

} // namespace

// The real executable, started with an empty home folder: it creates the data folder
// and the database at start, shows the splash, loads and paints the home.
TEST(Startup, ExecutableCreatesTheDatabaseAndReachesTheHome)
{
    if (!QFileInfo::exists(executable()))
        GTEST_SKIP() << "the ravelto executable is not built";
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("RAVELTO_STARTUP_PROBE"), QStringLiteral("home"));
    process.setProcessEnvironment(env);
    process.start(executable(), {});
    ASSERT_TRUE(process.waitForFinished(30000)) << "no home frame";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).startsWith(QStringLiteral("home ")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Documents/ravelto/ravelto.db"))));
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Documents/ravelto/attachments"))).isDir());
}
