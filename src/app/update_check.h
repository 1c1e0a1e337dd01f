#pragma once

// The version check once after start: a newer optional version is offered in a
// dialog ("بعدا" skips that version for good), a newer forced one puts
// UpdateGate in the home's place until the process ends.

#include "exchange/cloud_service.h"

#include <QWidget>

namespace ravelto::ui {

class AppGate;

inline const QString kSkippedVersionKey = QStringLiteral("cloud.skippedVersion");

// "cloud.skippedVersion" equals the version exactly.
bool isSkippedVersion(const exchange::CloudService &cloud, const QString &version);

// Asks the service; every failure is silent. Installed by the application as the
// gate's start check.
void runUpdateCheck(AppGate &gate);

// The optional-update dialog over the window, bound to the gate.
void showUpdateDialog(AppGate &gate, const exchange::UpdateInfo &info);

// Hands the download link to the browser. Only a valid https link with a host
// leaves: anything else fails with an Error (shown by the error guard). When no
// browser takes it, the snackbar "پیوند دانلود باز نشد." offers "کپی پیوند".
void openUpdateLink(const QString &url);

// The forced-update page: the download link and closing the application.
class UpdateGate : public QWidget {
    Q_OBJECT
public:
    explicit UpdateGate(const exchange::UpdateInfo &info, QWidget *parent = nullptr);
    const exchange::UpdateInfo &info() const { return m_info; }

private:
    exchange::UpdateInfo m_info;
};

} // namespace ravelto::ui
