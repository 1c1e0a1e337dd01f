#include "platform/file_picker.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace ravelto::platform {
namespace {

class SystemFilePicker : public FilePicker {
public:
    std::optional<QString> pickSaveFile(QWidget *parent, const QString &title, const QString &suggestedName,
                                        const QString &nameFilter) override
    {
        const QString start =
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(suggestedName);
        const QString path = QFileDialog::getSaveFileName(parent, title, start, nameFilter);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }
    QStringList pickOpenFiles(QWidget *parent, const QString &title, const QString &nameFilter,
                              bool multiple) override
    {
        const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (multiple)
            return QFileDialog::getOpenFileNames(parent, title, start, nameFilter);
        const QString path = QFileDialog::getOpenFileName(parent, title, start, nameFilter);
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
};

FilePicker *g_override = nullptr;

} // namespace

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
