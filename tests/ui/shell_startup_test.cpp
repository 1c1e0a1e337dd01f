#include "core/database.h"
#include "core/store.h"
#include "shell_test_support.h"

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

// Runs the probe with HOME=home until it leaves; its first line, or empty when none came.
QString runProbe(const QTemporaryDir &home, const QString &report)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(executable(), {QStringLiteral("--report"), report});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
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

// Every step of the home's guide done in the file: the home hides the guide and writes that
// down after its first frame, once the file's check has answered. The probe leaves right at
// that frame, before the answer: the quit writes it, so the guide never comes back.
TEST(Startup, AQuitRightAfterTheHomesFirstFrameKeepsTheGuideHidden)
{
    if (!QFileInfo::exists(executable()))
        GTEST_SKIP() << "the ravelto_probe executable is not built";
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Documents/ravelto"));
    {
        ravelto::AppDatabase db(folder);
        ravelto::AppStore store(db);
        shell_test::doEveryGuideStep(store);
    }
    EXPECT_TRUE(runProbe(home, QStringLiteral("home")).startsWith(QStringLiteral("home ")));
    ravelto::AppDatabase db(folder);
    ravelto::AppStore store(db);
    EXPECT_EQ(store.settingFromFile(QStringLiteral("ui.onboardingDismissed")), QStringLiteral("1"));
}
