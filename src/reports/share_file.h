#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace ravelto::ui {

// Writes the bytes as fileName into a private folder of their own (see
// core/export_folder.h) and opens the share sheet with that one file, its mime
// type and the text, unfolding from the calling view. Catches nothing: a failed
// write or an unavailable sheet reaches the caller as an exception.
void shareFile(QWidget *context, const QByteArray &bytes, const QString &fileName, const QString &mimeType,
               const QString &text);

// The export file name of a day: prefix + Jalali year (4 digits) + "-" + month
// (2) + "-" + day (2) + "." + extension, ASCII digits: "invoice-1403-07-05.png".
QString datedFileName(const QString &prefix, qint64 millis, const QString &extension);

} // namespace ravelto::ui
