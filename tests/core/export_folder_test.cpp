/*
 * Runs the export-folder functions against a throwaway parent directory and checks what ends up on
 * disk: names, permission bits, contents and leftovers. The fixture points the library at that
 * directory before a test body starts and replaces the setting afterwards; it is shared by the
 * whole process, so these tests must run one after another. Refused names are judged by the thrown
 * Error and by the directory staying empty. Ageing is simulated by setting folder timestamps and
 * passing in the current time.
 */
#include "core/errors.h"
#include "core/export_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ravelto;

namespace {

// Uses lstat, so a symbolic link is judged itself and not through its target. The 07777 mask keeps
// the set-id and sticky bits, so a comparison with 0700 or 0600 also fails when one of those is
// set. If lstat fails, the test is marked failed and 0 is returned.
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
    // Runs before parent is destroyed, so the setting no longer names the directory when that is
    // deleted.
    void TearDown() override { setExportParentForTesting(QString()); }

    QStringList entries() const
    {
        // Hidden entries count too, so a dot-named leftover shows up in the emptiness checks.
        return QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir parent;
};

TEST_F(ExportFolderTest, FileKeepsItsNameInAFolderOnlyTheUserCanEnter)
{
    const QString path = writePrivateExportFile(QStringLiteral("report-برج-1403-07-05.csv"), "a,b\n");
    const QFileInfo info(path);
    EXPECT_EQ(info.fileName(), QStringLiteral("report-برج-1403-07-05.csv"));
    // info.path() is the export folder and dir() its parent. Canonical paths are compared because
    // the temporary directory may itself be reached through a symbolic link.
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
    // One entry per export: the equal file names are kept apart by separate folders.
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
    // Joined to an export folder, ../escape.csv would land in the parent and show up here; the
    // next check looks one level higher.
    EXPECT_TRUE(entries().isEmpty()) << entries().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(parent.path()).filePath(QStringLiteral("../escape.csv"))));
}

TEST_F(ExportFolderTest, ANameTooLongForTheSystemIsRefusedInPersian)
{
    const QString name = QString(130, QChar(0x0628)) + QStringLiteral(".csv"); // 264 bytes
    try {
        writePrivateExportFile(name, "x");
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("نام فایل «\u2066") + name +
                                   QStringLiteral("\u2069» برای ذخیره خیلی بلند است."));
    }
    EXPECT_TRUE(entries().isEmpty());
    // The letter takes two bytes in UTF-8, so 125 of them and the 4 of .csv make 254, inside the
    // usual 255-byte limit for a file name.
    EXPECT_NO_THROW(writePrivateExportFile(QString(125, QChar(0x0628)) + QStringLiteral(".csv"), "x"));
}

TEST(FileWriteFailure, APersianSentenceThatNamesTheFile)
{
    const QString name = QStringLiteral("\u2066report-برج-1403-07-05.csv\u2069");
    const struct {
        QFileDevice::FileError error;
        QString sentence;
    } cases[] = {
        {QFileDevice::ResourceError, QStringLiteral("فایل «%1» نوشته نشد: فضای کافی روی دیسک نیست.")},
        {QFileDevice::PermissionsError, QStringLiteral("فایل «%1» نوشته نشد: اجازه نوشتن در این پوشه نیست.")},
        {QFileDevice::OpenError, QStringLiteral("فایل «%1» نوشته نشد.")},
        {QFileDevice::WriteError, QStringLiteral("فایل «%1» نوشته نشد.")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fileWriteFailure(QStringLiteral("report-برج-1403-07-05.csv"), c.error),
                  c.sentence.arg(name))
            << c.error;
}

// Folders of exports older than a day go at start; today's stay, and so does
// whatever is not an export folder of this user's.
TEST_F(ExportFolderTest, ExportFoldersOlderThanADayAreRemoved)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString old = QFileInfo(writePrivateExportFile(QStringLiteral("old.pdf"), "old")).path();
    const QString fresh = QFileInfo(writePrivateExportFile(QStringLiteral("fresh.pdf"), "fresh")).path();
    const QString other = QDir(parent.path()).filePath(QStringLiteral("someone-else"));
    ASSERT_TRUE(QDir().mkdir(other));
    // A link of the export name leads elsewhere: it is not followed, nor removed.
    const QString link = QDir(parent.path()).filePath(QStringLiteral("ravelto-export-link"));
    ASSERT_TRUE(QFile::link(other, link));
    // Sets access and modification time to whole seconds. It has to run after the files are
    // written, since creating a file in a folder renews that folder's modification time.
    const auto age = [](const QString &path, qint64 millis) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(millis / 1000);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
            << path.toStdString();
    };
    age(old, now - 25 * 3'600'000LL);
    // At 30 hours this folder is old enough to go, so its age cannot be what saves it.
    age(other, now - 30 * 3'600'000LL);
    age(fresh, now - 23 * 3'600'000LL);

    // Of the folders aged 25, 30 and 23 hours, old alone has both the export name and the age, so
    // the count is 1; the repeat below finds nothing left and gives 0.
    EXPECT_EQ(removeStaleExportFolders(now), 1);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(QDir(fresh).filePath(QStringLiteral("fresh.pdf"))));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(removeStaleExportFolders(now), 0);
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
        EXPECT_EQ(e.message(), QStringLiteral("پوشه خروجی در پوشه موقت ساخته نشد."));
    }
}

} // namespace
