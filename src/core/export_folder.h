#pragma once

// Where exported and shared files are written: every export gets a folder of its
// own, made fresh inside the temporary folder and readable only by the user
// (0700), and its file inside it is created new with mode 0600. Two exports of
// one day never replace each other, and no other local user can read the file
// or plant one in its place. The visible file name is kept, so the application
// that receives the file shows the name the manager expects.

#include <QByteArray>
#include <QString>

namespace ravelto {

// Makes a new private folder (0700) inside the export parent (the temporary
// folder) and returns its path. Throws Error when it cannot be made.
QString createPrivateExportFolder();

// Writes bytes as fileName into a new private folder and returns the file's full
// path. fileName must be a plain file name (no folder part, not "." or "..").
// Throws Error on a bad name or a failed write; nothing is left behind then.
QString writePrivateExportFile(const QString &fileName, const QByteArray &bytes);

// Tests point the exports at a folder of their own; an empty path restores the
// temporary folder.
void setExportParentForTesting(const QString &parent);

} // namespace ravelto
