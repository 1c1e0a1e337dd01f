#include "core/export_folder.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace ravelto {
namespace {

QString g_parentOverride;

QString exportParent()
{
    return g_parentOverride.isEmpty() ? QDir::tempPath() : g_parentOverride;
}

constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

QString createPrivateExportFolder()
{
    // mkdtemp underneath: a new name that did not exist, made with mode 0700.
    QTemporaryDir dir(QDir(exportParent()).filePath(QStringLiteral("ravelto-export-XXXXXX")));
    if (!dir.isValid())
        throw Error(QStringLiteral("پوشه خروجی ساخته نشد: ") + dir.errorString());
    dir.setAutoRemove(false);
    const QString path = dir.path();
    if (!QFile::setPermissions(path, kOwnerOnlyFolder)) {
        QDir(path).removeRecursively();
        throw Error(QStringLiteral("پوشه خروجی ساخته نشد."));
    }
    return path;
}

QString writePrivateExportFile(const QString &fileName, const QByteArray &bytes)
{
    if (!isPlainFileName(fileName))
        throw Error(QStringLiteral("نام فایل خروجی نامعتبر است."));
    const QString folder = createPrivateExportFolder();
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    // NewOnly: the folder is ours and empty, so the file is never an existing one
    // (nor a link to one).
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile);
    QString reason = file.errorString();
    if (ok) {
        ok = file.write(bytes) == bytes.size() && file.flush();
        reason = file.errorString();
        file.close();
        ok = ok && file.error() == QFileDevice::NoError;
    }
    if (!ok) {
        QDir(folder).removeRecursively();
        throw Error(QStringLiteral("فایل خروجی نوشته نشد: ") + reason);
    }
    return path;
}

void setExportParentForTesting(const QString &parent)
{
    g_parentOverride = parent;
}

} // namespace ravelto
