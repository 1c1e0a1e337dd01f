/*
 * Puts export bytes on disk for the share sheet and builds dated file names, whose zero-padded
 * year-month-day order makes names with one prefix sort by day.
 */
#include "reports/share_file.h"

#include "core/export_folder.h"
#include "core/jalali.h"
#include "platform/share_sheet.h"

namespace ravelto::ui {

void shareFile(QWidget *context, const QByteArray &bytes, const QString &fileName, const QString &mimeType,
               const QString &text)
{
    // The write comes first because the sheet gets only the path; if it throws, no sheet opens.
    const QString path = writePrivateExportFile(fileName, bytes);
    platform::ShareSheet::instance().shareFile(context, path, mimeType, text);
}

QString datedFileName(const QString &prefix, qint64 millis, const QString &extension)
{
    const JalaliDate d = jalaliOfMillis(millis);
    return prefix +
           QStringLiteral("%1-%2-%3.")
               .arg(d.year, 4, 10, QLatin1Char('0'))
               .arg(d.month, 2, 10, QLatin1Char('0'))
               .arg(d.day, 2, 10, QLatin1Char('0')) +
           extension;
}

} // namespace ravelto::ui
