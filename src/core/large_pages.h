#pragma once

#include <QByteArray>

namespace ravelto {

// Asks the system to back a large buffer that is about to be filled with large
// pages (Linux, where the system leaves that to the program): tens of
// megabytes written at once then take a few dozen page faults instead of
// thousands, each of which costs microseconds on a virtual machine. Advice
// only: the bytes, the buffer and its owner stay as they are; smaller buffers
// and other systems are left alone.
void adviseLargePages(const QByteArray &buffer);

} // namespace ravelto
