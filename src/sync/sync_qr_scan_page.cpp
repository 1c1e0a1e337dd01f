/*
 * Fills in BillScanPage for device sync: the constructor hands the base its texts, a 240 by 240
 * frame and syncCode, the function that picks the wanted code.
 */
#include "sync/sync_qr_scan_page.h"

namespace ravelto::ui {

SyncQrScanPage::SyncQrScanPage(AppStore &store, QWidget *parent)
    : BillScanPage(
          store,
          {QStringLiteral("syncQrScanPage"), QStringLiteral("اسکن QR کد"),
           QStringLiteral(
               "دوربین را روی QR کد نمایش‌داده‌شده در دستگاه میزبان بگیرید."),
           QStringLiteral("انتخاب تصویر QR کد"), QStringLiteral("تصویر QR کد دستگاه میزبان"),
           QStringLiteral("تصویر QR کد دستگاه میزبان را از فایل انتخاب کنید."),
           QStringLiteral("QR کدی در این تصویر پیدا نشد."),
           QStringLiteral("این QR کد مربوط به همگام‌سازی اپ نیست."),
           QSizeF(240, 240), &SyncQrScanPage::syncCode},
          parent)
{
}

// Takes the codes in list order, so the earliest match wins.
std::optional<QString> SyncQrScanPage::syncCode(const QList<platform::DetectedCode> &codes)
{
    for (const platform::DetectedCode &code : codes) {
        // Case-sensitive; the text is returned whole, prefix included.
        if (code.text.startsWith(QLatin1String("RVLTO|")))
            return code.text;
    }
    return std::nullopt;
}

} // namespace ravelto::ui
