/*
 * Writes an export into a fresh folder of its own and later sweeps such folders away.
 * writePrivateExportFile checks the name, has createPrivateExportFolder make the folder, then
 * creates the file in it; if writing fails, the whole folder goes again. A successful export stays
 * on disk until removeStaleExportFolders finds it by its name prefix, owner and age. Both sides
 * take the parent folder from exportParent, so they look in the same place.
 */
#include "core/export_folder.h"

#include "core/errors.h"
#include "core/format.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>

namespace ravelto {
namespace {

QString g_parentOverride;

QString exportParent()
{
    return g_parentOverride.isEmpty() ? QDir::tempPath() : g_parentOverride;
}

// Creation and the sweep share this prefix; folders made under a different one would not be found
// by the sweep.
const QString kFolderPrefix = QStringLiteral("ravelto-export-");
constexpr qint64 kStaleAfter = 24LL * 60 * 60 * 1000;

constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool isPlainFileName(const QString &name)
{
    // A slash would lead out of the private folder, and a NUL would end the path early once it
    // reaches the system as a C string.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

QString createPrivateExportFolder()
{
    // mkdtemp underneath: a new name that did not exist, made with mode 0700.
    QTemporaryDir dir(QDir(exportParent()).filePath(kFolderPrefix + QStringLiteral("XXXXXX")));
    if (!dir.isValid())
        throw Error(QStringLiteral("پوشه خروجی در پوشه موقت ساخته نشد."));
    // Otherwise the destructor of dir would delete the folder on return. From here on, a failure
    // has to remove it by hand.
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
    // Counted in UTF-8 bytes, not characters: 128 Persian letters of two bytes each make 256 and
    // are refused.
    if (fileName.toUtf8().size() > kMaxFileNameBytes)
        throw Error(QStringLiteral("نام فایل «%1» برای ذخیره خیلی بلند است.").arg(ltrIsolate(fileName)));
    const QString folder = createPrivateExportFolder();
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    // NewOnly: the folder is ours and empty, so the file is never an existing one
    // (nor a link to one).
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile);
    QFileDevice::FileError error = file.error();
    if (ok) {
        // The flush pushes Qt's buffer out, so a full disk shows here and not after success was
        // reported.
        ok = file.write(bytes) == bytes.size() && file.flush();
        error = file.error();
        file.close();
        if (ok && file.error() != QFileDevice::NoError) {
            ok = false;
            error = file.error();
        }
    }
    if (!ok) {
        QDir(folder).removeRecursively();
        throw Error(fileWriteFailure(fileName, error));
    }
    return path;
}

QString fileWriteFailure(const QString &fileName, QFileDevice::FileError error)
{
    const QString sentence = QStringLiteral("فایل «%1» نوشته نشد").arg(ltrIsolate(fileName));
    switch (error) {
    case QFileDevice::ResourceError:
        return sentence + QStringLiteral(": فضای کافی روی دیسک نیست.");
    case QFileDevice::PermissionsError:
        return sentence + QStringLiteral(": اجازه نوشتن در این پوشه نیست.");
    default:
        return sentence + QLatin1Char('.');
    }
}

int removeStaleExportFolders(qint64 now)
{
    const QDir parent(exportParent());
    const QFileInfoList entries = parent.entryInfoList({kFolderPrefix + QLatin1Char('*')},
                                                       QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    int removed = 0;
    for (const QFileInfo &entry : entries) {
        // The directory filter also lets through links to directories, hence the separate link
        // test.
        if (entry.isSymLink() || !entry.isDir() || entry.ownerId() != uint(getuid()))
            continue;
        // Exactly 24 hours is still kept, and so is a folder dated after now, whose difference is
        // negative.
        if (now - entry.lastModified().toMSecsSinceEpoch() <= kStaleAfter)
            continue;
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

void setExportParentForTesting(const QString &parent)
{
    g_parentOverride = parent;
}

} // namespace ravelto
