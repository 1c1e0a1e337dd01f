/*
 * Turns the whole data set into a dated file, reads a picked file back and words a merge's counts
 * for the user. Incoming bytes arrive as a copy or as a mapping; both ways pass the same UTF-8
 * check before the caller gets them, and both report an unreadable file in the same words. The
 * reasons for rows that changed nothing are built apart from the restore line, so they can be
 * worded for another source too.
 */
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
    // Exported in full before a file is made, so an export that throws leaves no file behind.
    const QByteArray document = exportBackupDocument(store);
    return writePrivateExportFile(backupFileName(nowMillis()), document);
}

namespace {

QString unreadableText(const QString &path)
{
    // Names the file without its folder.
    return QStringLiteral("فایل «%1» خوانده نشد.").arg(QFileInfo(path).fileName());
}

// A file that is not UTF-8 text (a picture, a document picked by mistake) is no
// backup of ours: it gets the format message, as any other file that is not one.
void requireUtf8(QByteArrayView bytes)
{
    if (!json::isValidUtf8(json::Span{bytes.data(), bytes.data() + bytes.size()}))
        throw FormatError();
}

} // namespace

QByteArray readBackupFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(unreadableText(path));
    // A read that breaks off still returns the bytes it got, so only the error state checked next
    // tells a cut file from a whole one.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(unreadableText(path));
    requireUtf8(bytes);
    return bytes;
}

IncomingDocument readBackupDocument(const QString &path)
{
    // Shared ownership lets the file object outlive this call inside the returned document.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw Error(unreadableText(path));
    const qint64 size = file->size();
    // An empty file cannot be mapped; it goes the copying way, as does a file whose mapping
    // failed.
    uchar *mapped = size > 0 ? file->map(0, size) : nullptr;
    if (!mapped)
        return IncomingDocument::of(readBackupFile(path));
    IncomingDocument document;
    document.bytes = QByteArrayView(reinterpret_cast<const char *>(mapped), qsizetype(size));
    requireUtf8(document.bytes);
    document.owner = std::move(file); // the mapping lasts as long as the file object
    return document;
}

QString restoreReport(const MergeResult &r)
{
    QStringList parts;
    // The added count stands even at zero, so the list is never empty: 3 added, 0 updated and 1
    // deleted give two parts.
    parts << toPersianDigits(QString::number(r.added)) + QStringLiteral(" مورد جدید");
    if (r.updated > 0)
        parts << toPersianDigits(QString::number(r.updated)) + QStringLiteral(" به‌روزرسانی");
    if (r.deleted > 0)
        parts << toPersianDigits(QString::number(r.deleted)) +
                     QStringLiteral(" حذف هماهنگ‌شده");
    return QStringLiteral("بازیابی انجام شد: ") + parts.join(QStringLiteral("، ")) + QLatin1Char('.') +
           mergeReasonsText(r, QStringLiteral("فایل"));
}

QString mergeReasonsText(const MergeResult &r, const QString &source)
{
    const auto n = [](qint64 v) -> QString { return QLatin1Char(' ') + toPersianDigits(QString::number(v)); };
    const QString from = QStringLiteral(" مورد از ") + source;
    QString text;
    if (r.deletedHere > 0)
        text +=
            n(r.deletedHere) + from +
            QStringLiteral(
                " برنگشت، چون اینجا حذف شده و حذفش تازه‌تر از نسخه ") +
            source + QStringLiteral(" است.");
    if (r.older > 0)
        text +=
            n(r.older) + from +
            QStringLiteral(
                " قدیمی‌تر از نسخه اینجا بود و نسخه تازه‌تر ماند.");
    if (r.skipped > 0)
        text += n(r.skipped) + from + QStringLiteral(" نامعتبر بود و کنار گذاشته شد.");
    return text;
}

void wipeAllData(AppStore &store, const std::function<void()> &forgetSessionToken)
{
    store.wipeAll(forgetSessionToken);
}

} // namespace ravelto::exchange
