#pragma once

// Where exported and shared files are written: every export gets a folder of its
// own, made fresh inside the temporary folder and readable only by the user
// (0700), and its file inside it is created new with mode 0600. Two exports of
// one day never replace each other, and no other local user can read the file
// or plant one in its place. The visible file name is kept, so the application
// that receives the file shows the name the manager expects.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace ravelto {

// The longest file name most file systems take: 255 bytes of UTF-8.
constexpr qsizetype kMaxFileNameBytes = 255;

// Makes a new private folder (0700) inside the export parent (the temporary
// folder) and returns its path. Throws Error when it cannot be made.
QString createPrivateExportFolder();

// Writes bytes as fileName into a new private folder and returns the file's full
// path. fileName must be a plain file name (no folder part, not "." or "..")
// within kMaxFileNameBytes. Throws Error on a bad name or a failed write, with
// a Persian sentence that names the file; nothing is left behind then.
QString writePrivateExportFile(const QString &fileName, const QByteArray &bytes);

// The Persian sentence for a file that could not be written: its name isolated
// left to right inside it, and what went wrong when the system says so in a
// way worth telling (no room on the disk, no permission).
QString fileWriteFailure(const QString &fileName, QFileDevice::FileError error);

// Removes the export folders this application made in the export parent whose
// last change is more than a day before `now` (milliseconds since the epoch):
// the files shared from them have long been taken, and a backup must not stay
// readable on disk for ever. Only the user's own folders of the export name
// are touched, never a link. Returns how many went.
int removeStaleExportFolders(qint64 now);

// Tests point the exports at a folder of their own; an empty path restores the
// temporary folder.
void setExportParentForTesting(const QString &parent);

} // namespace ravelto
