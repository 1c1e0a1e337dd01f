#include "platform/file_picker.h"

#include "core/format.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QRegularExpression>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>
#include <cmath>

namespace ravelto::platform {

namespace {

// The Persian words of a size: bytes, then kilo-, mega- and gigabytes with one
// decimal below ten ("۱٫۵ کیلوبایت"), in Persian digits.
QString persianSize(qint64 bytes)
{
    static const char *const units[] = {"کیلوبایت", "مگابایت", "گیگابایت", "ترابایت"};
    if (bytes < 1024)
        return toPersianDigits(QString::number(qMax<qint64>(0, bytes))) + QStringLiteral(" بایت");
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    QString number =
        value < 10 ? QString::number(std::floor(value * 10) / 10, 'f', 1) : QString::number(qRound(value));
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    number.replace(QLatin1Char('.'), QChar(0x066B)); // the Persian decimal separator
    const QString shown = toPersianDigits(number) + QLatin1Char(' ') + QString::fromUtf8(units[unit]);
    return shown;
}

// The kind of an entry in Persian: a folder, a drive, or a file of its suffix.
class PersianIconProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QStringLiteral("درایو");
        if (info.isDir())
            return QStringLiteral("پوشه");
        const QString suffix = info.suffix();
        if (suffix.isEmpty())
            return QStringLiteral("فایل");
        const QString kind = QStringLiteral("فایل ") + ltrIsolate(suffix.toUpper());
        return kind;
    }
};

// The dialog's list in Persian: the headings, the sizes and the dates (Jalali, with
// the time of day), in Persian digits; what the file system model holds is unchanged.
class PersianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.isValid()) {
            const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
            const QModelIndex source = mapToSource(index);
            if (files && index.column() == 1)
                return files->isDir(source) ? QString() : persianSize(files->size(source));
            if (files && index.column() == 3) {
                const QDateTime modified = files->lastModified(source);
                if (!modified.isValid())
                    return QString();
                const QString shown = formatJalaliDate(modified.toMSecsSinceEpoch()) + QStringLiteral("  ") +
                                      toPersianDigits(modified.toString(QStringLiteral("HH:mm")));
                return shown;
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            switch (section) {
            case 0:
                return QStringLiteral("نام");
            case 1:
                return QStringLiteral("اندازه");
            case 2:
                return QStringLiteral("نوع");
            case 3:
                return QStringLiteral("تاریخ تغییر");
            default:
                break;
            }
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// "تصویر (*.jpg *.png)" as it reads in a right-to-left list: the label, then the
// patterns in one left-to-right run, so that bidi does not scatter the stars and
// dots of "*.jpg" around the words.
QString readableFilter(const QString &filter)
{
    static const QRegularExpression parts(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch m = parts.match(filter);
    if (!m.hasMatch())
        return filter;
    const QString shown = m.captured(1).trimmed() + QStringLiteral(" (") +
                          ltrIsolate(m.captured(2).trimmed()) + QLatin1Char(')');
    return shown;
}

// Qt's own dialog (where the platform offers none of its own) in Persian: the
// locale, the kinds, sizes and dates of the list, filters that read right, and a
// size that shows every column, held inside the window it was opened from.
void makePersian(QFileDialog &dialog, QWidget *parent)
{
    dialog.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!tree)
        return; // the platform's dialog: it speaks the platform's language
    static PersianIconProvider provider;
    dialog.setIconProvider(&provider);
    dialog.setProxyModel(new PersianFileColumns(&dialog));
    if (auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
        // The dialog filters by the index of the chosen line, not by its words.
        for (int i = 0; i < types->count(); ++i)
            types->setItemText(i, readableFilter(types->itemText(i)));
    }
    QWidget *host = parent ? parent->window() : nullptr;
    QSize size(900, 560);
    if (host)
        size = size.boundedTo(host->size() - QSize(40, 40)).expandedTo(QSize(560, 400));
    dialog.resize(size);
    // Paths read left to right.
    if (auto *lookIn = dialog.findChild<QComboBox *>(QStringLiteral("lookInCombo")))
        lookIn->setLayoutDirection(Qt::LeftToRight);
    // The places beside the list wide enough for their names.
    if (auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter"));
        splitter && splitter->count() == 2)
        splitter->setSizes({200, size.width() - 200});
    QHeaderView *header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

class SystemFilePicker : public FilePicker {
public:
    std::optional<QString> pickSaveFile(QWidget *parent, const QString &title, const QString &suggestedName,
                                        const QString &nameFilter) override
    {
        const QString start =
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(suggestedName);
        QFileDialog dialog(parent, title, start, nameFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        makePersian(dialog, parent);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }
    QStringList pickOpenFiles(QWidget *parent, const QString &title, const QString &nameFilter,
                              bool multiple) override
    {
        const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QFileDialog dialog(parent, title, start, nameFilter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        makePersian(dialog, parent);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles();
    }
};

FilePicker *g_override = nullptr;

} // namespace

QString persianFileSize(qint64 bytes)
{
    return persianSize(bytes);
}

QString readableNameFilter(const QString &filter)
{
    return readableFilter(filter);
}

void preparePersianFileDialog(QFileDialog &dialog, QWidget *parent)
{
    makePersian(dialog, parent);
}

FilePicker &FilePicker::instance()
{
    static SystemFilePicker system;
    return g_override ? *g_override : static_cast<FilePicker &>(system);
}

void FilePicker::setInstance(FilePicker *picker)
{
    g_override = picker;
}

} // namespace ravelto::platform
