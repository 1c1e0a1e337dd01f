#pragma once

// What the desktop share panel does with a shared file or text: save it where
// the manager picks, open the file with its default application, copy the
// file's path or the text. Each reports its outcome in a snackbar.

#include <QString>

class QWidget;

namespace ravelto::ui {

// Asks where to save a copy of the file (suggesting its own name) and writes it
// there in one step; a cancelled picker does nothing. True when it was saved.
bool saveSharedFileAs(QWidget *parent, const QString &path, const QString &mimeType);
// Asks where to save the text as a UTF-8 ".txt" file named after the subject.
bool saveSharedTextAs(QWidget *parent, const QString &text, const QString &subject);
// Hands the file to the system's default application for its type.
bool openSharedFile(const QString &path);
void copySharedFilePath(const QString &path);
void copySharedText(const QString &text);

} // namespace ravelto::ui
