/*
 * Gives both sides of a device sync their shared pieces: the connection code and its check, the
 * reading of typed and scanned targets, the address test and the handling of photo files. The
 * functions keep no state between calls. A scanned text is only split and given a usable port by
 * its parser; whether its host may be contacted is a separate question for the address test. A
 * received photo reaches its final name only once all its bytes are written.
 */
#include "exchange/device_sync.h"

#include "core/format.h"
#include "core/records.h"
#include "core/store.h"
#include "exchange/interchange.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <cstdio>

namespace ravelto::exchange {

QString newSyncCode()
{
    // bounded() leaves out its upper limit, so the sum runs from 100000 to 999999: six digits,
    // never a leading zero.
    return QString::number(100000 + QRandomGenerator::system()->bounded(900000));
}

bool syncCodeMatches(QByteArrayView given, QByteArrayView expected)
{
    // Every byte of the expected code is looked at whatever the given text is.
    unsigned diff = unsigned(given.size() ^ expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // A shorter text is filled up with zero bytes to keep the index in range. It still fails,
        // because the sizes already differ: for 5 and 6 characters diff starts as 5 ^ 6 = 3, and
        // the loop can only add bits.
        const char g = i < given.size() ? given[i] : char(0);
        diff |= unsigned(static_cast<unsigned char>(g ^ expected[i]));
    }
    // An empty expected code matches nothing, not even an empty given one.
    return diff == 0 && !expected.isEmpty();
}

namespace {

int portOrDefault(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    // Text that is no number, and numbers such as 0 or 70000, give the default port instead of an
    // error.
    return ok && port >= 1 && port <= 65535 ? port : kDeviceSyncPort;
}

} // namespace

SyncAddress parseSyncAddress(const QString &typed)
{
    const QString text = normalizeDigits(typed.trimmed());
    const qsizetype first = text.indexOf(QLatin1Char(':'));
    if (first < 0)
        return {text, kDeviceSyncPort};
    const qsizetype last = text.lastIndexOf(QLatin1Char(':'));
    return {text.left(first).trimmed(), portOrDefault(text.mid(last + 1))};
}

QString syncQrPayload(const QString &address, int port, const QString &code)
{
    return QStringLiteral("RVLTO|") + address + QLatin1Char('|') + QString::number(port) + QLatin1Char('|') +
           code;
}

std::optional<SyncQrTarget> parseSyncQrPayload(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    // split() keeps empty parts, so a missing address still counts as one, while a further "|"
    // makes five parts and is refused.
    if (parts.size() != 4 || parts[0] != QLatin1String("RVLTO"))
        return std::nullopt;
    return SyncQrTarget{parts[1], portOrDefault(parts[2]), parts[3]};
}

bool isLocalNetworkAddress(const QString &host)
{
    // Four dotted decimal parts exactly: no names, no short or octal forms.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 octets[4];
    for (int i = 0; i < 4; ++i) {
        const QString &p = parts[i];
        // Three characters at most keep the number small enough for toUInt(). "0" passes, "010"
        // does not, since some readers take it as octal.
        if (p.isEmpty() || p.size() > 3 || (p.size() > 1 && p[0] == QLatin1Char('0')))
            return false;
        for (QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        octets[i] = p.toUInt();
        if (octets[i] > 255)
            return false;
    }
    const quint32 a = octets[0];
    const quint32 b = octets[1];
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) || (a == 169 && b == 254) ||
           a == 127;
}

QStringList localIpv4Addresses()
{
    QStringList out;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
                continue;
            out.append(ip.toString());
        }
    }
    return out;
}

std::optional<QString> photoFileName(const Attachment &attachment)
{
    if (!hasOwnIdShape(attachment.id))
        return std::nullopt;
    static const QStringList allowed = {QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                        QStringLiteral("png"),  QStringLiteral("webp"),
                                        QStringLiteral("heic"), QStringLiteral("gif")};
    // The extension of the stored path's last component ("/" and "\" both end a folder).
    QString name = attachment.path;
    // Without a separator this is -1, and mid(0) below keeps the whole name.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts no extension: ".png" ends as "jpg", "scan.PNG" as "png",
    // "scan.tiff" as "jpg".
    const QString ext = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    return attachment.id + QLatin1Char('.') + (allowed.contains(ext) ? ext : QStringLiteral("jpg"));
}

QString writeReceivedPhoto(const QString &folder, const QString &fileName, const QByteArray &bytes)
{
    // The name must stay a single component of the folder; refusing a leading dot also refuses
    // "..".
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
        fileName.startsWith(QLatin1Char('.')))
        throw Error(QStringLiteral("نام فایل عکس پذیرفته نیست."));
    // Made in the target folder itself so that the rename stays within one file system, where it
    // needs no copying.
    QTemporaryFile temp(QDir(folder).filePath(QStringLiteral(".incoming-XXXXXX")));
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush())
        throw Error(QStringLiteral("عکس مدرک در پوشه مدارک نوشته نشد."));
    const QString target = QDir(folder).filePath(fileName);
    // rename() replaces the name itself: a link standing there is replaced, not followed.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) !=
        0)
        throw Error(QStringLiteral("عکس مدرک در پوشه مدارک نوشته نشد."));
    // Switched off only after the rename: when a step above throws, the destructor of temp deletes
    // the unfinished file.
    temp.setAutoRemove(false);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

} // namespace ravelto::exchange
