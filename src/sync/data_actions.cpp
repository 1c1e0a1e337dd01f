/*
 * Runs the backup, restore and wipe of the app's data and builds the entry rows that start them. A
 * row's handler checks that its view still exists, then calls the action, which does its work
 * through the exchange functions and tells the outcome in a snackbar. Restore goes from the picker
 * to a question, then to a merge job whose two ending signals close the progress dialog. The wipe
 * passes through a warning and a typed word before data is touched. The store is held by reference
 * in the callbacks, so it must outlive the rows and the dialogs.
 */
#include "sync/data_actions.h"

#include "core/errors.h"
#include "core/store.h"
#include "exchange/backup.h"
#include "exchange/cloud_session.h"
#include "exchange/interchange.h"
#include "exchange/merge_job.h"
#include "kit/components.h"
#include "kit/dialog_builder.h"
#include "kit/dialogs.h"
#include "kit/entry_row.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"
#include "platform/file_picker.h"
#include "platform/share_sheet.h"
#include "sync/device_sync_page.h"
#include "sync/merge_progress.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravelto::ui {
namespace {

// Serves as both the field's placeholder and the word compared with the input. The second dialog's
// message spells the word out in its own literal, so a change here has to be made there too, or
// the user is told to type something that does not match.
const QString kWipeWord = QStringLiteral("حذف");
const QColor kBackupColor(0x0E, 0xA5, 0xE9);
const QColor kRestoreColor(0x10, 0xB9, 0x81);
const QColor kDeviceSyncColor(0x8B, 0x5C, 0xF6);

} // namespace

// Writing and sharing sit in one try block: when the write throws, the share sheet is not opened,
// and an exception from either step ends in the same red message.
void shareBackupFile(QWidget *context, AppStore &store)
{
    QPointer<QWidget> view(context);
    try {
        const QString path = exchange::writeBackupFile(store);
        platform::ShareSheet::instance().shareFile(view, path, QStringLiteral("application/json"),
                                                   QStringLiteral("فایل پشتیبان Ravelto"));
    } catch (const std::exception &e) {
        // The view may have gone by the time the failure arrives; then no message is shown.
        if (view)
            showSnack(QStringLiteral("خطا در تهیه پشتیبان: ") + errorText(e), kDangerColor);
    }
}

QString backupRowSubtitle()
{
    return QStringLiteral(
        "همه اطلاعات در یک فایل پشتیبان ذخیره می‌شود؛ عکس مدارک در فایل نیست و فقط روی "
        "همین دستگاه می‌ماند");
}

QString restoreQuestion()
{
    return QStringLiteral(
        "اطلاعات فایل پشتیبان با داده‌های فعلی ادغام می‌شود: از هر مورد، نسخه‌ای "
        "که تازه‌تر ویرایش شده می‌ماند و حذف‌هایی که در فایل ثبت شده‌اند اینجا هم "
        "انجام می‌شود.\nعکس مدارک در فایل پشتیبان نیست و فقط روی دستگاهی که با آن ثبت شده "
        "می‌ماند. ادامه می‌دهید؟");
}

// Returns before the restore is done: the question's callback starts the merge, and the job's
// signals report how it ended.
void restoreFromBackupFile(QWidget *context, AppStore &store)
{
    QPointer<QWidget> view(context);
    const QStringList picked = platform::FilePicker::instance().pickOpenFiles(
        context, QStringLiteral("بازیابی از فایل پشتیبان"), QStringLiteral("پشتیبان (*.json)"), false);
    // The picker waits for the user, so the view is tested before anything else is built on it. An
    // empty list means nothing was picked, and isFile() turns away a folder or a path that no
    // longer exists.
    if (!view || picked.isEmpty() || !QFileInfo(picked.front()).isFile())
        return;
    const QString path = picked.front();
    // The path is captured by value because the callback runs after this function's locals are
    // gone.
    confirmDialog(
        restoreQuestion(), QStringLiteral("بازیابی پشتیبان"),
        [view, &store, path](bool yes) {
            if (!yes || !view)
                return;
            // Read and merged on a worker: the window goes on painting, and the
            // dialog shows how far the merge is until it ends.
            exchange::MergeJob *job = nullptr;
            try {
                // This try covers only what start() itself throws. The reading lambda runs on the
                // worker, so an unreadable file or a wrong format comes back through the failed
                // signal instead.
                job = exchange::MergeJob::start(store, [path] { return exchange::readBackupDocument(path); });
            } catch (const std::exception &e) {
                showSnack(QStringLiteral("خطا در بازیابی: ") + errorText(e), kDangerColor);
                return;
            }
            // Opened only after the job has started, so a start that throws leaves no progress
            // dialog behind.
            QPointer<Overlay> progress = showRestoreProgress(view, store);
            // Shared by both endings. The guarded pointer makes it do nothing when the dialog has
            // already been destroyed.
            const auto closeProgress = [progress] {
                if (progress)
                    progress->finish();
            };
            // With the view as context object, Qt drops the connection when the view is destroyed,
            // so no report is shown for a screen that has gone.
            QObject::connect(job, &exchange::MergeJob::finished, view,
                             [closeProgress](const exchange::MergeResult &result) {
                                 closeProgress();
                                 // The sentences on why rows stayed out take longer to read.
                                 const bool reasons = result.older + result.deletedHere + result.skipped > 0;
                                 // For example, 2 older rows, 0 deleted here and 1 skipped add up
                                 // to 3, which selects the long display time; with all three at 0
                                 // the usual time applies.
                                 showSnack(exchange::restoreReport(result), kSuccessColor,
                                           reasons ? kLongReportSnackMs : kSnackMs);
                             });
            QObject::connect(job, &exchange::MergeJob::failed, view,
                             [closeProgress](const QString &message, bool formatError) {
                                 closeProgress();
                                 // A format error is shown as it stands; other failures get the
                                 // restore prefix in front of their message.
                                 showSnack(formatError ? message
                                                       : QStringLiteral("خطا در بازیابی: ") + message,
                                           kDangerColor);
                             });
        },
        kSuccessColor, QStringLiteral("بازیابی"), context);
}

// The dialog has no buttons and is not dismissible, so the caller must keep the returned overlay
// and call finish() on it when the merge ends, whether it succeeded or failed.
Overlay *showRestoreProgress(QWidget *context, AppStore &store)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(currentTheme().spaceInt(Space::m));
    auto *line = new TextLabel(
        QStringLiteral(
            "اطلاعات فایل با داده‌های فعلی ادغام می‌شود؛ چند لحظه صبر کنید."),
        TextRole::body, body);
    line->setWordWrap(true);
    layout->addWidget(line);
    layout->addWidget(new MergeProgress(store, body));
    DialogBuilder dialog;
    OverlayOptions options;
    options.dismissible = false;
    dialog.objectName(QStringLiteral("restoreProgressDialog"))
        .title(QStringLiteral("بازیابی پشتیبان"))
        .body(body)
        .options(options);
    return dialog.open(context, {});
}

// Only white space at the ends is forgiven: the word with a space after it matches, while an empty
// text, part of the word or the word with another letter added does not.
bool wipeWordMatches(const QString &typed)
{
    return typed.trimmed() == kWipeWord;
}

Overlay *showWipeDialogs(QWidget *context, AppStore &store)
{
    QPointer<QWidget> view(context);
    // The empty strings become blank lines once the list is joined, setting the bullets apart from
    // the heading and the closing paragraph.
    const QString message =
        QStringList{
            QStringLiteral("همه اطلاعات اپ برای همیشه حذف می‌شود:"),
            QString(),
            QStringLiteral("• آپارتمان‌ها و واحدها"),
            QStringLiteral("• فاکتورها و سوابق پرداخت"),
            QStringLiteral("• عکس مدارک و رسیدها"),
            QStringLiteral("• بدهکاری/بستانکاری‌ها"),
            QStringLiteral("• کارت‌های بانکی و شناسه قبض‌ها"),
            QStringLiteral("• تنظیمات"),
            QString(),
            QStringLiteral(
                "این کار قابل بازگشت نیست. فایل پشتیبان («خروجی و اشتراک‌گذاری») اطلاعات را نگه "
                "می‌دارد، اما عکس مدارک در آن نیست: عکس‌ها فقط روی همین دستگاه‌اند و با "
                "پاکسازی برای همیشه حذف می‌شوند."),
        }
            .join(QLatin1Char('\n'));
    DialogBuilder dialog;
    dialog.objectName(QStringLiteral("wipeWarningDialog"))
        .icon(QStringLiteral("warning"), 40, TextTone::error)
        .title(QStringLiteral("پاکسازی کامل اطلاعات"))
        .message(message)
        .button(texts::kCancel, false, ButtonVariant::filled, std::nullopt, QStringLiteral("cancelButton"))
        .button(QStringLiteral("متوجهم، ادامه"), true, ButtonVariant::text, std::nullopt,
                QStringLiteral("continueButton"));
    // Nothing is deleted on this yes; it only leads to the second dialog, and not even there if
    // the view has gone meanwhile.
    Overlay *overlay = dialog.ask(context, [view, &store](bool yes) {
        if (yes && view)
            showWipeConfirmation(view, store);
    });
    // Found by the object name given to the button above. If the two names drift apart, the dialog
    // still works but the button silently loses its error colour.
    if (auto *next = overlay->findChild<QPushButton *>(QStringLiteral("continueButton")))
        setErrorTextButton(next);
    return overlay;
}

Overlay *showWipeConfirmation(QWidget *context, AppStore &store)
{
    QPointer<QWidget> view(context);
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("wipeWordField"));
    field->setPlaceholderText(kWipeWord);
    setThemedIcon(field->addAction(QIcon(), QLineEdit::LeadingPosition), field, QStringLiteral("keyboard"),
                  [] { return withOpacity(currentTheme().onSurface(), 0.55); });

    OverlayOptions options;
    options.dismissible = false;
    DialogBuilder dialog;
    dialog.objectName(QStringLiteral("wipeConfirmDialog"))
        .title(QStringLiteral("تایید نهایی"))
        .message(QStringLiteral("برای تایید نهایی، کلمه «حذف» را در کادر زیر بنویسید:"))
        .body(field)
        .button(texts::kCancel, false, ButtonVariant::text, std::nullopt, QStringLiteral("cancelButton"))
        .confirmButton(QStringLiteral("پاکسازی کامل"), kDangerColor)
        .options(options);
    // The yes can only come from the confirm button, which stays disabled until the word matches,
    // so the callback does not compare the text again.
    Overlay *overlay = dialog.ask(context, [view, &store](bool yes) {
        if (!yes || !view)
            return;
        // A failed transaction leaves everything as it was and reaches the error guard.
        exchange::wipeAllData(store, [&store] { exchange::clearSessionToken(store); });
        if (view)
            showSnack(QStringLiteral(
                          "همه اطلاعات پاک شد؛ اپ از صفر شروع می‌شود."),
                      kSuccessColor);
    });
    if (auto *wipe = overlay->findChild<QPushButton *>(QStringLiteral("confirmButton"))) {
        // Needed at the start because textChanged fires only on a change, and the field opens
        // empty. After that each edit decides afresh, so deleting a letter of the matching word
        // disables the button again.
        wipe->setEnabled(false);
        QObject::connect(field, &QLineEdit::textChanged, wipe,
                         [wipe](const QString &text) { wipe->setEnabled(wipeWordMatches(text)); });
    }
    field->setFocus();
    return overlay;
}

// The rows keep a guarded pointer to the view, so a click after the view has gone does nothing for
// backup and restore. The device sync row needs only the store and therefore has no such test.
QList<QWidget *> makeDataEntryRows(QWidget *view, AppStore &store)
{
    QPointer<QWidget> context(view);
    QList<QWidget *> rows;
    // Names the row and appends it, so the order of the calls below is the order of the returned
    // list.
    const auto add = [&rows](const char *name, QWidget *row) {
        row->setObjectName(QString::fromLatin1(name));
        rows.append(row);
    };
    add("backupRow", makeEntryRow(
                         QStringLiteral("ios_share"), [] { return kBackupColor; },
                         QStringLiteral("خروجی و اشتراک‌گذاری"), backupRowSubtitle(),
                         guarded([context, &store] {
                             if (context)
                                 shareBackupFile(context, store);
                         })));
    add("restoreRow",
        makeEntryRow(
            QStringLiteral("download"), [] { return kRestoreColor; },
            QStringLiteral("بازیابی از فایل پشتیبان"),
            QStringLiteral(
                "نسخه تازه‌تر هر مورد می‌ماند و حذف‌های ثبت‌شده در فایل "
                "اعمال می‌شود"),
            guarded([context, &store] {
                if (context)
                    restoreFromBackupFile(context, store);
            })));
    add("deviceSyncRow",
        makeEntryRow(
            QStringLiteral("sync"), [] { return kDeviceSyncColor; },
            QStringLiteral("همگام‌سازی بین دستگاه‌ها"),
            QStringLiteral(
                "انتقال مستقیم اطلاعات روی وای‌فای، بدون اینترنت"),
            guarded([&store] { pushPage(new DeviceSyncPage(store)); })));
    return rows;
}

QWidget *makeWipeEntryRow(QWidget *view, AppStore &store)
{
    QPointer<QWidget> context(view);
    QWidget *wipe = makeEntryRow(
        QStringLiteral("delete_forever"), [] { return status::kDebt; },
        QStringLiteral("پاکسازی کامل و شروع از صفر"),
        QStringLiteral(
            "همه آپارتمان‌ها، واحدها، فاکتورها، مدارک و تنظیمات برای همیشه حذف می‌شود"),
        guarded([context, &store] {
            if (context)
                showWipeDialogs(context, store);
        }));
    // The red title and the icon size need the concrete row type. If the cast fails, the row keeps
    // its default look but still gets its name and its click handler.
    if (auto *row = dynamic_cast<EntryRow *>(wipe)) {
        row->title()->setInk(status::kDebt);
        row->setIconSize(22);
    }
    wipe->setObjectName(QStringLiteral("wipeRow"));
    return wipe;
}

} // namespace ravelto::ui
