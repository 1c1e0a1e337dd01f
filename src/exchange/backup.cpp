#include "exchange/backup.h"

#include "core/clock.h"
#include "core/export_folder.h"
#include "core/format.h"
#include "core/jalali.h"
#include "core/store.h"
#include "exchange/json_reader.h"

#include <QFile>
#include <QFileInfo>

namespace ravelto::exchange {

QString backupFileName(qint64 millis)
{
    const JalaliDate d = jalaliOfMillis(millis);
    return QStringLiteral("apartment-backup-%1-%2-%3.json")
        .arg(d.year, 4, 10, QLatin1Char('0'))
        .arg(d.month, 2, 10, QLatin1Char('0'))
        .arg(d.day, 2, 10, QLatin1Char('0'));
}

QString writeBackupFile(const AppStore &store)
{
    const QByteArray document = exportBackupDocument(store);
    return writePrivateExportFile(backupFileName(nowMillis()), document);
}

QByteArray readBackupFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("فایل «%1» خوانده نشد.").arg(QFileInfo(path).fileName()));
    if (file.size() > kMaxDocumentBytes)
        throw FormatError();
    QByteArray bytes = file.read(kMaxDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("فایل «%1» خوانده نشد.").arg(QFileInfo(path).fileName()));
    if (bytes.size() > kMaxDocumentBytes)
        throw FormatError();
    if (!json::isValidUtf8(json::Span{bytes.constData(), bytes.constData() + bytes.size()}))
        throw Error(QStringLiteral("متن فایل UTF-8 معتبر نیست."));
    return bytes;
}

QString restoreReport(const MergeResult &r)
{
    QStringList parts;
    parts << toPersianDigits(QString::number(r.added)) + QStringLiteral(" مورد جدید");
    if (r.updated > 0)
        parts << toPersianDigits(QString::number(r.updated)) + QStringLiteral(" به‌روزرسانی");
    if (r.deleted > 0)
        parts << toPersianDigits(QString::number(r.deleted)) +
                     QStringLiteral(" حذف هماهنگ‌شده");
    return QStringLiteral("بازیابی انجام شد: ") + parts.join(QStringLiteral("، ")) + QLatin1Char('.');
}

void wipeAllData(AppStore &store, const std::function<void()> &forgetSessionToken)
{
    store.wipeAll(forgetSessionToken);
}

} // namespace ravelto::exchange
