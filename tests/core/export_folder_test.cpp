#include "core/errors.h"
#include "core/export_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ravelto;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

class ExportFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.isValid());
        setExportParentForTesting(parent.path());
    }
    void TearDown() override { setExportParentForTesting(QString()); }

    QStringList entries() const
    {
        return QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir parent;
};

TEST_F(ExportFolderTest, FileKeepsItsNameInAFolderOnlyTheUserCanEnter)
{
    const QString path = writePrivateExportFile(QStringLiteral("report-برج-1403-07-05.csv"), "a,b\n");
    const QFileInfo info(path);
    EXPECT_EQ(info.fileName(), QStringLiteral("report-برج-1403-07-05.csv"));
    EXPECT_EQ(QFileInfo(info.path()).dir().canonicalPath(), QDir(parent.path()).canonicalPath());
    EXPECT_EQ(modeOf(info.path()), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a,b\n"));
}

TEST_F(ExportFolderTest, TwoExportsOfOneNameNeverReplaceEachOther)
{
    const QString first = writePrivateExportFile(QStringLiteral("invoice-1403-07-05.png"), "first");
    const QString second = writePrivateExportFile(QStringLiteral("invoice-1403-07-05.png"), "second");
    EXPECT_NE(first, second);
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("first"));
    EXPECT_EQ(b.readAll(), QByteArray("second"));
    EXPECT_EQ(entries().size(), 2);
}

TEST_F(ExportFolderTest, AFreshFolderIsPrivateAndEmpty)
{
    const QString folder = createPrivateExportFolder();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(ExportFolderTest, NamesWithAFolderPartAreRefusedAndLeaveNothing)
{
    for (const char *name : {"", ".", "..", "../escape.csv", "a/b.csv", "a\\b.csv"}) {
        EXPECT_THROW(writePrivateExportFile(QString::fromUtf8(name), "x"), Error) << name;
    }
    EXPECT_TRUE(entries().isEmpty()) << entries().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(parent.path()).filePath(QStringLiteral("../escape.csv"))));
}

TEST_F(ExportFolderTest, AParentThatIsNoFolderFailsWithAMessage)
{
    const QString notAFolder = QDir(parent.path()).filePath(QStringLiteral("plain-file"));
    QFile f(notAFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    setExportParentForTesting(notAFolder);
    try {
        writePrivateExportFile(QStringLiteral("x.csv"), "x");
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
}

} // namespace
