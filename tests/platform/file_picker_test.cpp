/*
 * Checks the Persian texts of the file picker, first as plain functions and then inside Qt's own
 * file dialog. The dialog test builds a folder with one file and one subfolder, applies
 * preparePersianFileDialog, and reads the result back from the dialog's child widgets and the
 * model of its tree view. The rows arrive asynchronously, so the test polls for them before
 * reading cells.
 */
#include "platform/file_picker.h"

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace ravelto::platform;

TEST(FilePickerTexts, SizesAndFiltersReadInPersian)
{
    // Units step by 1024 and show at most one decimal: 1023 stays in bytes, 1536 / 1024 gives 1.5,
    // the 300 spare bytes vanish from 25 megabytes, and 3.25 gigabytes shows as 3.2.
    const struct {
        qint64 bytes;
        QString text;
    } sizes[] = {
        {0, QStringLiteral("۰ بایت")},
        {1023, QStringLiteral("۱۰۲۳ بایت")},
        {1536, QStringLiteral("۱٫۵ کیلوبایت")},
        {1024 * 1024, QStringLiteral("۱ مگابایت")},
        {25 * 1024 * 1024 + 300, QStringLiteral("۲۵ مگابایت")},
        {qint64(3.25 * 1024 * 1024 * 1024), QStringLiteral("۳٫۲ گیگابایت")},
    };
    for (const auto &s : sizes)
        EXPECT_EQ(persianFileSize(s.bytes), s.text) << s.bytes;

    // U+2066 and U+2069 open and close a left-to-right isolate, which keeps the patterns in order
    // inside right-to-left text. A filter without patterns comes back unchanged.
    const struct {
        QString filter, shown;
    } filters[] = {
        {QStringLiteral("تصویر (*.jpg *.jpeg *.png)"),
         QStringLiteral("تصویر (\u2066*.jpg *.jpeg *.png\u2069)")},
        {QStringLiteral("CSV (*.csv)"), QStringLiteral("CSV (\u2066*.csv\u2069)")},
        {QStringLiteral("همه فایل‌ها"), QStringLiteral("همه فایل‌ها")},
    };
    for (const auto &f : filters)
        EXPECT_EQ(readableNameFilter(f.filter), f.shown) << f.filter.toStdString();
}

namespace {

// Compares the shown text of column 0 and returns an invalid index when the name is absent, so it
// can be polled while the model is still filling.
QModelIndex rowOf(QAbstractItemModel *model, const QModelIndex &parent, const QString &name)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

} // namespace

// Qt's dialog (what a desktop without a dialog of its own shows): Persian kinds,
// sizes and Jalali dates in its list, the filter's patterns kept together, and a
// size inside the window with every column shown.
TEST(FilePickerDialog, QtsOwnDialogListsFilesInPersian)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("مدارک")));
    QFile photo(dir.filePath(QStringLiteral("photo.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    // 1536 bytes, so that the size column must read 1.5 kilobytes.
    photo.write(QByteArray(1536, 'x'));
    photo.close();

    QWidget window;
    window.resize(700, 500);
    QFileDialog dialog(&window, QStringLiteral("افزودن مدرک"), dir.path(),
                       QStringLiteral("تصویر (*.jpg *.jpeg *.png)"));
    // Needed for the findChild calls below: a native dialog has none of these widgets.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    preparePersianFileDialog(dialog, &window);

    // The 700 by 500 window leaves at most 660 by 460 for the dialog.
    EXPECT_LE(dialog.width(), 700 - 40);
    EXPECT_LE(dialog.height(), 500 - 40);
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->itemText(0), QStringLiteral("تصویر (\u2066*.jpg *.jpeg *.png\u2069)"));
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->header()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(tree->header()->sectionResizeMode(3), QHeaderView::ResizeToContents);

    // Read through the view, so these are the texts the user sees: column 1 is the size, 2 the
    // kind and 3 the date.
    QAbstractItemModel *model = tree->model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("اندازه"));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("تاریخ تغییر"));
    const QModelIndex root = tree->rootIndex();
    // Qt's file system model lists folders on a background thread, so the row may not exist yet.
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(model, root, QStringLiteral("photo.jpg")).isValid(), 5000);
    const QModelIndex file = rowOf(model, root, QStringLiteral("photo.jpg"));
    EXPECT_EQ(file.siblingAtColumn(1).data().toString(), QStringLiteral("۱٫۵ کیلوبایت"));
    EXPECT_EQ(file.siblingAtColumn(2).data().toString(), QStringLiteral("فایل \u2066JPG\u2069"));
    const QString modified = file.siblingAtColumn(3).data().toString();
    EXPECT_TRUE(modified.startsWith(QStringLiteral("۱۴"))) << modified.toStdString(); // the Jalali year
    // The pattern matches only Western digits, so a single one left in the date fails the check.
    EXPECT_EQ(modified.indexOf(QRegularExpression(QStringLiteral("[0-9]"))), -1) << modified.toStdString();
    // Waited for on its own, since the folder's row need not arrive together with the photo's.
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(model, root, QStringLiteral("مدارک")).isValid(), 5000);
    EXPECT_EQ(rowOf(model, root, QStringLiteral("مدارک")).siblingAtColumn(2).data().toString(),
              QStringLiteral("پوشه"));
}
