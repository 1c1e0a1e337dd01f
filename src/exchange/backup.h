#pragma once

// The whole data set to a file and back, and the full wipe.
//
//   QString path = writeBackupFile(store);          // then handed to the share sheet
//   QByteArray doc = readBackupFile(picked);         // then mergeBackupDocument
//   MergeJob::start(store, [picked] { return readBackupDocument(picked); });
//   wipeAllData(store, [&] { credentials.remove("cloud.token"); });

#include "exchange/interchange.h"
#include "exchange/merge_job.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace ravelto {
class AppStore;
}

namespace ravelto::exchange {

// "apartment-backup-1403-07-05.json": the Jalali date of the instant (local
// time), year in four digits, month and day in two, ASCII digits.
QString backupFileName(qint64 millis);

// Exports the document and writes it as today's backup file into a private
// folder of its own (0700, the file 0600) in the temporary folder. Gives the
// file's path. Throws Error (a database failure, a failed write).
QString writeBackupFile(const AppStore &store);

// The bytes of a picked backup file, whatever its size (the caps of the
// network carriers do not apply to a file: every backup this application
// writes reads back). Throws Error when it cannot be read, FormatError when it
// is not UTF-8 text.
QByteArray readBackupFile(const QString &path);
// The same as a mapping of the file rather than a copy of it in memory (read
// as it is merged, the system keeping only the pages in use); a file that
// cannot be mapped is read. For MergeJob's worker.
IncomingDocument readBackupDocument(const QString &path);

// The green line after a restore: "بازیابی انجام شد: " + the added count +
// " مورد جدید", the updated and deleted parts only when above 0, then ".";
// Persian digits. Then mergeReasonsText of the file.
QString restoreReport(const MergeResult &result);

// Why rows of the source ("فایل", "سرور", "دستگاه میزبان") changed nothing
// here, one sentence per count above 0, each led by a space: the rows whose
// record was deleted here later, the rows older than the records here, the
// malformed rows set aside. Empty when there are none.
QString mergeReasonsText(const MergeResult &result, const QString &source);

// The full wipe (AppStore::wipeAll): empties the seventeen tables in one
// transaction, then drops the deletes waiting behind an undo snackbar, empties
// the store's lists, settings map and pending set, removes the attachments folder
// with every photo in it and calls forgetSessionToken (the cloud session token
// held outside the database); listeners are told once, its own notification
// included. Raises revision. A failed transaction leaves the database, the lists,
// the pending deletes and the folder as they were and throws.
void wipeAllData(AppStore &store, const std::function<void()> &forgetSessionToken);

} // namespace ravelto::exchange
