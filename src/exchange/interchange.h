#pragma once

#include <QString>

namespace ravelto::exchange {

// Identity of the interchange document that backups, device sync and the
// cloud all carry.
inline constexpr char kDocumentApp[] = "Ravelto";
inline constexpr int kDocumentFormatVersion = 3;

// Default TCP port of the device-sync host.
inline constexpr int kDeviceSyncPort = 8646;

QString cloudBaseUrl();

} // namespace ravelto::exchange
