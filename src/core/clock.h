#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace ravelto {

// Current time in milliseconds since the epoch.
qint64 nowMillis();

// A random version-4 UUID in lower case, e.g. "3f2b…-4…".
QString newId();

// Test seams: pass an empty function to restore the real clock or generator.
void setClockForTesting(std::function<qint64()> clock);
void setIdGeneratorForTesting(std::function<QString()> generator);

} // namespace ravelto
