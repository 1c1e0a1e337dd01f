#pragma once

// Picking files: where to save a file, and which files to open. The system
// picker is the platform's dialog where it has one, else Qt's own, made Persian
// (preparePersianFileDialog); tests install a double that answers given paths.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;
class QWidget;

namespace ravelto::platform {

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Where to save a file, starting with suggestedName in the user's documents
    // folder; none when the manager cancels. nameFilter as QFileDialog takes it
    // ("CSV (*.csv)"), empty for any file.
    virtual std::optional<QString> pickSaveFile(QWidget *parent, const QString &title,
                                                const QString &suggestedName, const QString &nameFilter) = 0;
    // Existing files to open (one, or several when `multiple`); empty when cancelled.
    virtual QStringList pickOpenFiles(QWidget *parent, const QString &title, const QString &nameFilter,
                                      bool multiple) = 0;

    static FilePicker &instance();
    // Takes no ownership; pass nullptr to restore the system picker.
    static void setInstance(FilePicker *picker);
};

// Answers the paths it is given and remembers what it was asked.
class RecordingFilePicker : public FilePicker {
public:
    struct Ask {
        QString title;
        QString suggestedName; // save only
        QString nameFilter;
        bool multiple = false;
    };
    std::optional<QString> pickSaveFile(QWidget *, const QString &title, const QString &suggestedName,
                                        const QString &nameFilter) override
    {
        asked.append({title, suggestedName, nameFilter, false});
        return savePath;
    }
    QStringList pickOpenFiles(QWidget *, const QString &title, const QString &nameFilter,
                              bool multiple) override
    {
        asked.append({title, QString(), nameFilter, multiple});
        return openPaths;
    }
    QList<Ask> asked;
    std::optional<QString> savePath;
    QStringList openPaths;
};

// Qt's own file dialog in Persian: the Persian locale, the kind, size and date of
// every entry in Persian ("پوشه", "۱٫۵ کیلوبایت", a Jalali date and time), the
// name filters with their patterns kept in one left-to-right run, and a size
// that shows every column (inside the window of `parent`). A platform's dialog is
// left alone.
void preparePersianFileDialog(QFileDialog &dialog, QWidget *parent);
// A file's size as the dialog shows it, and a name filter as its list shows it:
// "تصویر (*.jpg *.png)" with the patterns isolated left to right.
QString persianFileSize(qint64 bytes);
QString readableNameFilter(const QString &filter);

// Installs a picker for the lifetime of a scope (tests).
class ScopedFilePicker {
public:
    explicit ScopedFilePicker(FilePicker &picker) { FilePicker::setInstance(&picker); }
    ~ScopedFilePicker() { FilePicker::setInstance(nullptr); }
    ScopedFilePicker(const ScopedFilePicker &) = delete;
    ScopedFilePicker &operator=(const ScopedFilePicker &) = delete;
};

} // namespace ravelto::platform
