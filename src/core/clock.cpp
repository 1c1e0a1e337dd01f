/*
 * Supplies the current time and fresh ids, each from the system unless a replacement function is
 * set. The replacement is looked up on every call, so setting or clearing one affects the very
 * next call.
 */
#include "core/clock.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace ravelto {
namespace {
std::function<qint64()> &clockOverride()
{
    static std::function<qint64()> f;
    return f;
}
std::function<QString()> &idOverride()
{
    static std::function<QString()> f;
    return f;
}
} // namespace

qint64 nowMillis()
{
    if (auto &f = clockOverride())
        return f();
    return QDateTime::currentMSecsSinceEpoch();
}

QString newId()
{
    if (auto &f = idOverride())
        return f();
    quint8 b[16];
    // Four 32-bit words fill the 16 bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(b), 4);
    b[6] = (b[6] & 0x0F) | 0x40; // version 4
    b[8] = (b[8] & 0x3F) | 0x80; // RFC 4122 variant
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes before these bytes group the digits 8-4-4-4-12: 32 digits and 4 dashes make the
        // 36 characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += QLatin1Char('-');
        out += QLatin1Char(hex[b[i] >> 4]);
        out += QLatin1Char(hex[b[i] & 0x0F]);
    }
    return out;
}

void setClockForTesting(std::function<qint64()> clock)
{
    clockOverride() = std::move(clock);
}

void setIdGeneratorForTesting(std::function<QString()> generator)
{
    idOverride() = std::move(generator);
}

} // namespace ravelto
