#pragma once

// Copying a picked file into the data folder.

#include <QFileDevice>
#include <QString>

namespace ravelto {

// Copies every byte of `from` into `to`, both open. False when a read or a
// write failed; `noRoom` then says whether a write found the disk full (or the
// user's quota spent).
bool copyFileData(QFileDevice &from, QFileDevice &to, bool &noRoom);

// Copies the file `source` to `target`, a path where no file may stand yet,
// with the source's permissions. A disk without room throws the disk-full
// DatabaseError (core/errors.h); any other failure Error "فایل «<name>» کپی
// نشد." with the source's file name. A failed copy leaves nothing at `target`.
void copyToNewFile(const QString &source, const QString &target);

} // namespace ravelto
