/*
 * Carries out what can be done with a shared file or text: save a copy, open it, or put it on the
 * clipboard. Both save functions go through saveTo, which asks for the target first and calls the
 * bytes callback only once a target is picked, so a cancelled picker reads nothing. Errors thrown
 * while reading or writing end there as a snackbar and false.
 */
#include "reports/share_actions.h"

#include "core/errors.h"
#include "core/export_folder.h"
#include "core/format.h"
#include "kit/dialogs.h"
#include "platform/file_picker.h"
#include "platform/url_launcher.h"
#include "reports/building_report.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QUrl>

namespace ravelto::ui {
namespace {

QString nameFilterFor(const QString &mimeType)
{
    if (mimeType == QLatin1String("text/csv"))
        return QStringLiteral("CSV (*.csv)");
    if (mimeType == QLatin1String("image/png"))
        return QStringLiteral("PNG (*.png)");
    if (mimeType == QLatin1String("application/pdf"))
        return QStringLiteral("PDF (*.pdf)");
    if (mimeType == QLatin1String("application/json"))
        return QStringLiteral("JSON (*.json)");
    if (mimeType == QLatin1String("text/plain"))
        return QStringLiteral("متن (*.txt)");
    // A type not listed above gets an empty filter string.
    return QString();
}

// Writes the bytes to the target as one step: the old file stays whole until
// the new one is complete.
void writeWhole(const QString &target, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(). Throwing
    // before that drops the temporary file, so a short write leaves the target as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(fileWriteFailure(QFileInfo(target).fileName(), file.error()));
}

bool saveTo(QWidget *parent, const QString &title, const QString &suggestedName, const QString &mimeType,
            const std::function<QByteArray()> &bytes)
{
    const auto target =
        platform::FilePicker::instance().pickSaveFile(parent, title, suggestedName, nameFilterFor(mimeType));
    if (!target)
        return false;
    // bytes() runs inside the try and before writeWhole opens the target, so an unreadable source
    // gives the same snackbar as a failed write.
    try {
        writeWhole(*target, bytes());
    } catch (const std::exception &e) {
        showSnack(QStringLiteral("ذخیره فایل ناموفق بود: ") + errorText(e), kDangerColor);
        return false;
    }
    showSnack(QStringLiteral("فایل ذخیره شد."), kSuccessColor);
    return true;
}

} // namespace

bool saveSharedFileAs(QWidget *parent, const QString &path, const QString &mimeType)
{
    return saveTo(parent, QStringLiteral("ذخیره فایل"), QFileInfo(path).fileName(), mimeType, [&] {
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("فایل «%1» خوانده نشد.").arg(ltrIsolate(QFileInfo(path).fileName())));
        return source.readAll();
    });
}

bool saveSharedTextAs(QWidget *parent, const QString &text, const QString &subject)
{
    const QString extension = QStringLiteral(".txt");
    // A blank subject falls back to a fixed name. The limit is lowered by the four ASCII bytes of
    // ".txt", which is appended afterwards.
    const QString name = subject.trimmed().isEmpty()
                             ? QStringLiteral("متن")
                             : safeFileName(subject.trimmed(), kMaxFileNameBytes - extension.size());
    return saveTo(parent, QStringLiteral("ذخیره متن"), name + extension, QStringLiteral("text/plain"),
                  [&] { return text.toUtf8(); });
}

bool openSharedFile(const QString &path)
{
    bool opened = false;
    try {
        // An exception leaves opened false, so a throwing launcher and one that returns false lead
        // to the same message.
        opened = platform::UrlLauncher::instance().open(QUrl::fromLocalFile(path));
    } catch (const std::exception &) {
    }
    if (!opened)
        showSnack(QStringLiteral(
            "امکان باز کردن فایل با برنامه پیش‌فرض نیست."));
    return opened;
}

void copySharedFilePath(const QString &path)
{
    QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(path));
    showSnack(QStringLiteral("مسیر فایل کپی شد."), kSuccessColor);
}

void copySharedText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    showSnack(QStringLiteral("متن کپی شد."), kSuccessColor);
}

} // namespace ravelto::ui
