#pragma once

#include "core/texts.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

inline const QColor kDangerColor = QColor(0xEF, 0x44, 0x44);  // failures, the default confirm colour
inline const QColor kSuccessColor = QColor(0x10, 0xB9, 0x81); // successes
constexpr int kSnackMs = 4000;
constexpr int kUndoSnackMs = 6000;
constexpr int kLongReportSnackMs = 10000; // a report of several sentences

// A one-line message at the bottom of the window for four seconds, queued behind
// the one that shows. With a colour: white text on that colour; else the theme's.
void showSnack(const QString &message, std::optional<QColor> color = std::nullopt);
// The same for the given time: a report of several sentences needs longer to read.
void showSnack(const QString &message, std::optional<QColor> color, int durationMs);

// Asks a yes/no question. onAnswer gets true only when the confirm button was
// pressed; cancel, a tap outside and Escape answer false. Returns the open dialog.
// With a context (the page that asks), the answer is dropped when it has gone.
Overlay *confirmDialog(const QString &message, const QString &title, std::function<void(bool)> onAnswer,
                       const QColor &confirmColor = kDangerColor,
                       const QString &confirmLabel = texts::kDelete, QObject *context = nullptr);

// Asks whether an editor's unsaved edits may go: "تغییرات ذخیره نشده کنار گذاشته شود؟"
// with the filled "ادامه ویرایش" (the focus, and what Enter, Escape or a tap outside
// answer: false) and the red word "کنار گذاشتن" (true).
Overlay *askToDiscardChanges(QObject *context, std::function<void(bool discard)> onAnswer);

// Asks before the application is left: true only for "خروج". The filled "ماندن در
// برنامه" is the primary answer: the focus, and what Enter presses.
Overlay *confirmExit(std::function<void(bool)> onAnswer, QObject *context = nullptr);

// Ends the application with exit code 0. A delete that waits behind an undo
// snackbar runs first, so nothing the manager was told is gone stays.
void exitApp();
// Tests replace the final step (leaving the event loop) to stay alive.
void setExitHandlerForTesting(std::function<void(int code)> handler);

// Deletes a record with six seconds to take it back: the id is pending at once (it
// vanishes from every list), the undo snackbar "بازگردانی" shows, and when that closes
// by any means but its action, deleteAction runs. The id leaves the pending set last in
// every case. A failing delete shows its error in a plain snackbar.
void deleteWithUndo(AppStore &store, const QString &id, const QString &message,
                    std::function<void()> deleteAction);

// Puts the digits of value (ASCII) on the clipboard and says "<label> کپی شد." in green.
void copyToClipboard(const QString &label, const QString &value);

// What a failure snackbar offers to copy when no application takes a link: the
// message's text, the phone number of a call, the download link.
struct CopyOffer {
    QString actionLabel;   // "کپی متن", "کپی شماره", "کپی پیوند"
    QString text;          // put on the clipboard as it is
    QString copiedMessage; // said in green once it is there
    // Runs once the text is on the clipboard (a sheet marks its row sent then).
    std::function<void()> onCopied = {};
};
CopyOffer copyTextOffer(const QString &text);
CopyOffer copyNumberOffer(const QString &number);
CopyOffer copyLinkOffer(const QString &link);
// The failure snackbar with the offer as its action (the message alone when there is
// nothing to copy).
void showSnackWithCopy(const QString &message, const CopyOffer &offer,
                       std::optional<QColor> color = std::nullopt);

} // namespace ravelto::ui
