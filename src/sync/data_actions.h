#pragma once

// The settings screen's data actions: backup to a shared file, restore from a
// picked file, and the full wipe behind its two dialogs; and the rows that
// open them (with the device-sync page) in the screen's data section.
//
// Each action is bound to the view that started it: after every step that
// waits (a dialog, a picker), a view that has gone ends the action quietly; a
// merge or a wipe already running still completes.

#include <QList>
#include <QString>

class QWidget;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

// Writes today's backup file and hands it to the share sheet; a failure shows
// "خطا در تهیه پشتیبان: " and why, in red.
void shareBackupFile(QWidget *context, AppStore &store);

// Picks one ".json" file, asks, merges it and reports the counts in green; a
// file that is no backup of ours shows the format message, any other failure
// "خطا در بازیابی: " and why, in red. The file is read and merged on a worker
// (MergeJob) while a dialog that a tap outside does not close shows how far it
// is; the report follows when it has ended.
void restoreFromBackupFile(QWidget *context, AppStore &store);
// That dialog ("بازیابی پشتیبان", a line and the merge's progress), open until
// the action closes it.
Overlay *showRestoreProgress(QWidget *context, AppStore &store);

// The restore's question (what the merge keeps and what it applies, and that
// document photos are not in the file).
QString restoreQuestion();
// The backup row's subtitle (the photos stay on this device).
QString backupRowSubtitle();

// The two dialogs, then the wipe and the green snackbar. Returns the first dialog.
Overlay *showWipeDialogs(QWidget *context, AppStore &store);
// The second dialog alone (tests, and the first dialog's yes).
Overlay *showWipeConfirmation(QWidget *context, AppStore &store);
// Whether the typed text enables the final wipe button: "حذف" with white space around it at most.
bool wipeWordMatches(const QString &typed);

// The rows of the settings screen's data section, in order: backup, restore and device
// sync, bound to the view that shows them, without a parent yet.
QList<QWidget *> makeDataEntryRows(QWidget *view, AppStore &store);
// The full wipe's row (in red), which the settings screen keeps apart from the routine ones.
QWidget *makeWipeEntryRow(QWidget *view, AppStore &store);

} // namespace ravelto::ui
