/*
 * Copies a file in chunks of 256 KiB and tells a full disk apart from other failures. copyFileData
 * does the loop and reports the cause through noRoom; copyToNewFile opens both ends, turns that
 * answer into an exception and removes a partial target.
 */
#include "core/file_copy.h"

#include "core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sqlite3.h>

namespace ravelto {

bool copyFileData(QFileDevice &from, QFileDevice &to, bool &noRoom)
{
    noRoom = false;
    constexpr qint64 kChunk = qint64(256) << 10;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = from.read(buffer.data(), kChunk);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // A write may take fewer bytes than offered, so the rest is offered again from done
        // onwards.
        for (qint64 done = 0; done < got;) {
            const qint64 put = to.write(buffer.constData() + done, got - done);
            if (put <= 0) {
                // Qt names a full disk a resource error; a spent quota only errno says.
                noRoom = to.error() == QFileDevice::ResourceError || errno == ENOSPC || errno == EDQUOT;
                return false;
            }
            done += put;
        }
    }
}

void copyToNewFile(const QString &source, const QString &target)
{
    const Error failed(QStringLiteral("فایل «%1» کپی نشد.").arg(QFileInfo(source).fileName()));
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly))
        throw failed;
    QFile to(target);
    // Unbuffered: a write that finds the disk full fails at once, with its cause.
    if (!to.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw failed;
    bool noRoom = false;
    const bool copied = copyFileData(from, to, noRoom);
    to.close();
    if (!copied) {
        // NewOnly made the open fail on an existing file, so what is removed here was created by
        // this call.
        QFile::remove(target);
        // The message can stay empty because sqliteError puts its own sentence in for SQLITE_FULL.
        if (noRoom)
            throw sqliteError(SQLITE_FULL, QString());
        throw failed;
    }
    to.setPermissions(from.permissions());
}

} // namespace ravelto
