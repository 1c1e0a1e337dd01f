#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The application with its start-up probe (the shipped one has none to report with), its
// cloud pointed at a closed loopback port: the update check at start fails on this machine.
QString executable()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../ravelto_probe"));
}

} // namespace

// The application as main() runs it, started with an empty home folder: it creates the data folder
// and the database at start, shows the splash, loads and paints the home.
TEST(Startup, ExecutableCreatesTheDatabaseAndReachesTheHome)
{
    if (!QFileInfo::exists(executable()))
        GTEST_SKIP() << "the ravelto_probe executable is not built";
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(executable(), {QStringLiteral("--report"), QStringLiteral("home")});
    ASSERT_TRUE(process.waitForFinished(30000)) << "no home frame";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).startsWith(QStringLiteral("home ")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Documents/ravelto/ravelto.db"))));
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Documents/ravelto/attachments"))).isDir());
}
