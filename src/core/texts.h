#pragma once

// Persian texts that several places show: one spelling for all of them. A text
// that only one screen shows stays in that screen's file, next to its use.

#include <QString>

namespace ravelto::texts {

// The currency word after an amount, with its leading space.
inline const QString kToman = QStringLiteral(" تومان");

// Between the parts of a row's subtitle (a building, a date, an amount, a number).
inline const QString kPartsSeparator = QStringLiteral("  •  ");

// Buttons and actions.
inline const QString kCancel = QStringLiteral("انصراف");
inline const QString kConfirm = QStringLiteral("تایید");
inline const QString kDelete = QStringLiteral("حذف");
inline const QString kSave = QStringLiteral("ذخیره");
inline const QString kEdit = QStringLiteral("ویرایش");
inline const QString kRetry = QStringLiteral("تلاش دوباره");
// The action of an undo snackbar.
inline const QString kUndo = QStringLiteral("بازگردانی");

// The filter chip that stands for no filter.
inline const QString kAll = QStringLiteral("همه");

// Why a write is refused while an incoming document is being merged.
inline const QString kMergeRunning =
    QStringLiteral("ادغام اطلاعات دریافتی در جریان است؛ پس از پایان آن دوباره امتحان کنید.");

// Why the file is not read or written while the store's first load runs on a worker.
inline const QString kStillLoading =
    QStringLiteral("اطلاعات هنوز در حال بارگذاری است؛ کمی بعد دوباره امتحان کنید.");

// The prefix of an error that no action caught.
inline const QString kErrorPrefix = QStringLiteral("خطا: ");

} // namespace ravelto::texts
