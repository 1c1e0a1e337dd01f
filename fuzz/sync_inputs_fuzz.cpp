// What device sync takes from outside before any request is made or answered:
// a scanned QR text, a typed address, the code a request carries, and the photo
// file name built from an incoming attachment row.

#include "core/records.h"
#include "core/store.h"
#include "exchange/device_sync.h"
#include "fuzz_support.h"

#include <QHostAddress>

using namespace ravelto;
using namespace ravelto::exchange;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString typed = fuzz::text(in, 128);
    const QString code = fuzz::text(in, 16);
    Attachment attachment;
    attachment.id = fuzz::text(in, 64);
    attachment.path = fuzz::text(in, 64);
    const QString scanned = fuzz::rest(in);

    const SyncAddress address = parseSyncAddress(typed);
    fuzz::check(address.port >= 1 && address.port <= 65535, "a typed address with a port out of range",
                typed);

    if (const std::optional<SyncQrTarget> target = parseSyncQrPayload(scanned)) {
        fuzz::check(target->port >= 1 && target->port <= 65535, "a QR port out of range", scanned);
        const bool local = isLocalNetworkAddress(target->host);
        if (local) {
            const QHostAddress host(target->host);
            fuzz::check(host.protocol() == QAbstractSocket::IPv4Protocol, "a local address that is no IPv4",
                        target->host);
        }
    }
    if (isLocalNetworkAddress(typed))
        fuzz::check(QHostAddress(typed).protocol() == QAbstractSocket::IPv4Protocol,
                    "a local address that is no IPv4", typed);

    const QByteArray given = code.toUtf8();
    const QByteArray expected = scanned.left(8).toUtf8();
    // An empty code (a host without one) matches nothing, itself included.
    fuzz::check(syncCodeMatches(given, expected) == (given == expected && !expected.isEmpty()),
                "the code comparison is wrong", code);
    fuzz::check(syncCodeMatches(given, given) == !given.isEmpty(), "a code does not match itself", code);

    if (const std::optional<QString> name = photoFileName(attachment)) {
        fuzz::check(hasOwnIdShape(attachment.id), "a photo name for an id of another shape", attachment.id);
        fuzz::check(!name->contains(u'/') && !name->contains(u'\\') && name->startsWith(attachment.id),
                    "a photo name that leaves the folder", *name);
    }
    return 0;
}
