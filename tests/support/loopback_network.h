#pragma once

// Keeps a test process on this machine. keepToLoopback() (the test main calls it
// in every executable that holds the network or the platform layer):
// - installs a proxy factory that every connection of the process passes through:
//   one to a loopback address goes straight there; one to any other host is
//   recorded and sent to a closed port on 127.0.0.1 instead, so it fails at once
//   without a byte leaving or a name being resolved;
// - with the cloud client linked (RAVELTO_TEST_CLOUD), points the cloud service at
//   that closed port, so the update check at start and auto-sync fail here;
// - with the platform layer linked (RAVELTO_TEST_LINKS), puts a launcher that opens
//   nothing in the system launcher's place (a test installs its own recorder).
// After each test, a host or link recorded during it, or a cloud base URL left
// pointing off the machine, fails that test with what it was.

#include <QString>
#include <QStringList>

namespace test_network {

// "https://127.0.0.1:<closedLoopbackPort()>": where the cloud points between tests.
QString offlineCloudUrl();
// 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const QString &host);
// What went for outside the machine since the last call: "host <name>", "link <url>".
QStringList takeOffLoopbackHosts();
void keepToLoopback();

} // namespace test_network
