/*
 * Runs the save, open and copy actions on real files in a temporary folder, with recording objects
 * in place of the system's file picker and URL launcher. A test sets what the picker or launcher
 * will answer, calls an action, and then checks the file's contents, the recorded request, the
 * clipboard or the message shown. The save actions get a null page, and their messages still reach
 * the fixture's messenger.
 */
#include "core/store_fixture.h"
#include "kit/dialogs.h"
#include "kit/messenger.h"
#include "platform/file_picker.h"
#include "platform/url_launcher.h"
#include "reports/share_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

class ShareActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        source = path(QStringLiteral("report-برج-1403-07-15.csv"));
        // The literal is split after the byte order mark because a hex escape takes every hex
        // digit that follows: written in one piece, the "a" would become part of \xBF.
        write(source, "\xEF\xBB\xBF"
                      "a,b\n");
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper,
    // not the test that called it. The file is closed when f goes out of scope, so the bytes are
    // on disk for the next read.
    static void write(const QString &p, const QByteArray &bytes)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The marker keeps a file that cannot be opened apart from an empty one.
    static QByteArray read(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString snack() const { return messenger.current() ? messenger.current()->message : QString(); }
    std::optional<QColor> snackColor() const
    {
        return messenger.current() ? messenger.current()->background : std::nullopt;
    }

    QTemporaryDir dir;
    QString source;
    platform::RecordingFilePicker picker;
    // Declared after the picker, so it is destroyed before the picker it was given; the launcher
    // and its scope follow the same order.
    platform::ScopedFilePicker pickerScope{picker};
    platform::RecordingUrlLauncher launcher;
    platform::ScopedUrlLauncher launcherScope{launcher};
    QWidget host;
    ui::Messenger messenger{&host};
};

TEST_F(ShareActionsTest, SaveAsCopiesTheFileWhereThePickerSays)
{
    picker.savePath = path(QStringLiteral("saved.csv"));
    // The old contents are longer than the new ones, so a save that did not truncate would leave a
    // tail behind.
    write(*picker.savePath, "old contents that are longer");
    EXPECT_TRUE(saveSharedFileAs(nullptr, source, QStringLiteral("text/csv")));
    EXPECT_EQ(read(*picker.savePath), QByteArray("\xEF\xBB\xBF"
                                                 "a,b\n"));
    ASSERT_EQ(picker.asked.size(), 1);
    EXPECT_EQ(picker.asked[0].suggestedName, QStringLiteral("report-برج-1403-07-15.csv"));
    EXPECT_EQ(picker.asked[0].nameFilter, QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(snack(), QStringLiteral("فایل ذخیره شد."));
    EXPECT_EQ(snackColor(), std::optional<QColor>(ui::kSuccessColor));
}

TEST_F(ShareActionsTest, CancelledOrFailedSaveKeepsWhatWasThere)
{
    // An empty savePath is the picker's answer for a cancelled dialog.
    picker.savePath.reset();
    EXPECT_FALSE(saveSharedFileAs(nullptr, source, QStringLiteral("image/png")));
    EXPECT_EQ(snack(), QString()) << "a cancelled picker says nothing";

    // The system's own words stay out of the message: a Persian sentence names the file.
    picker.savePath = path(QStringLiteral("no-such-folder/saved.csv"));
    EXPECT_FALSE(saveSharedFileAs(nullptr, source, QStringLiteral("text/csv")));
    EXPECT_EQ(snack(), QStringLiteral("ذخیره فایل ناموفق بود: فایل «\u2066saved.csv\u2069» نوشته نشد."));
    EXPECT_EQ(snackColor(), std::optional<QColor>(ui::kDangerColor));
    // Clears the message, so the next check cannot pass on the one from the failed write.
    messenger.closeAll();

    // The shared file itself is gone: the target keeps its old contents.
    picker.savePath = path(QStringLiteral("kept.csv"));
    write(*picker.savePath, "kept");
    // The target survives only if the source is read before the target is opened for writing.
    EXPECT_FALSE(saveSharedFileAs(nullptr, path(QStringLiteral("vanished.csv")), QStringLiteral("text/csv")));
    EXPECT_EQ(read(*picker.savePath), QByteArray("kept"));
    EXPECT_EQ(snack(), QStringLiteral("ذخیره فایل ناموفق بود: فایل «\u2066vanished.csv\u2069» خوانده نشد."));
}

TEST_F(ShareActionsTest, TextIsSavedAsUtf8UnderItsSubject)
{
    picker.savePath = path(QStringLiteral("statement.txt"));
    const QString text = QStringLiteral("مریم عزیز؛\nبا سپاس؛ مدیریت ساختمان");
    EXPECT_TRUE(
        saveSharedTextAs(nullptr, text, QStringLiteral("صورت‌وضعیت مالی واحد 3/4")));
    EXPECT_EQ(read(*picker.savePath), text.toUtf8());
    // Spaces and the slash in the subject become hyphens, as a slash would otherwise split the
    // name into folders. An empty subject falls back to a fixed name.
    EXPECT_EQ(picker.asked[0].suggestedName,
              QStringLiteral("صورت‌وضعیت-مالی-واحد-3-4.txt"));
    EXPECT_TRUE(saveSharedTextAs(nullptr, text, QString()));
    EXPECT_EQ(picker.asked[1].suggestedName, QStringLiteral("متن.txt"));
}

TEST_F(ShareActionsTest, OpenAndCopy)
{
    EXPECT_TRUE(openSharedFile(source));
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0], QUrl::fromLocalFile(source));
    // Makes the launcher report failure, which must come back as false together with a message.
    launcher.result = false;
    EXPECT_FALSE(openSharedFile(source));
    EXPECT_EQ(
        snack(),
        QStringLiteral("امکان باز کردن فایل با برنامه پیش‌فرض نیست."));
    messenger.closeAll();

    copySharedFilePath(source);
    EXPECT_EQ(QApplication::clipboard()->text(), source);
    EXPECT_EQ(snack(), QStringLiteral("مسیر فایل کپی شد."));
    copySharedText(QStringLiteral("متن\nدوم"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("متن\nدوم"));
}

} // namespace
