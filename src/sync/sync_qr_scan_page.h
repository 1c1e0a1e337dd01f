#pragma once

// The page that reads the host's QR code for device sync: the camera's
// preview under a square frame, or a picked picture of the code on a desktop
// without a camera. It closes with the first code whose text begins with
// "RVLTO|" (other codes are passed over and scanning goes on); leaving it
// closes with nothing.

#include "buildings/bill_scan_page.h"

namespace ravelto::ui {

class SyncQrScanPage : public BillScanPage {
    Q_OBJECT
public:
    explicit SyncQrScanPage(AppStore &store, QWidget *parent = nullptr);

    // The first code whose text begins with "RVLTO|", or none.
    static std::optional<QString> syncCode(const QList<platform::DetectedCode> &codes);
};

} // namespace ravelto::ui
