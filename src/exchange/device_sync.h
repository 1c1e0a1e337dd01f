#pragma once

// Device sync on the local network: what host and client agree on.
//
// Plain HTTP on port 8646 (else a port the system picks). Every request
// carries the host's six-digit code as the query parameter "code".
//   GET  /sync           the host's interchange document
//   POST /sync           a document for the host to merge
//   GET  /file/<id>      the photo of attachment <id>
//   POST /file/<id>      a photo the host lacks
// The host's QR code carries "RVLTO|<address>|<port>|<code>".

#include "core/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace ravelto {
struct Attachment;
class AppStore;
} // namespace ravelto

namespace ravelto::exchange {

// The largest photo either side takes in (the document's cap is kMaxDocumentBytes).
inline constexpr qint64 kMaxPhotoBytes = qint64(64) << 20;

// A fresh connection code: six ASCII digits from the system's secure random source.
QString newSyncCode();

// Whether the code a request carried equals the host's, compared in constant
// time (no early exit on the first different character).
bool syncCodeMatches(QByteArrayView given, QByteArrayView expected);

// The host and port typed into the address field: digits normalised, white
// space trimmed, "host:port" split (the port is what follows the last ":",
// 8646 when it is not a number from 1 to 65535).
struct SyncAddress {
    QString host;
    int port = 0;
};
SyncAddress parseSyncAddress(const QString &typed);

// "RVLTO|<address>|<port>|<code>" (ASCII digits).
QString syncQrPayload(const QString &address, int port, const QString &code);

// A scanned QR text read as a sync target: four parts, the first "RVLTO";
// the port as parseSyncAddress reads it; the code the fourth part.
struct SyncQrTarget {
    QString host;
    int port = 0;
    QString code;
};
std::optional<SyncQrTarget> parseSyncQrPayload(const QString &text);

// Whether an address taken from a QR code may be connected to: an IPv4
// literal on a private (10/8, 172.16/12, 192.168/16), link-local (169.254/16)
// or loopback (127/8) network. Names and every other address are refused, so a
// code shown by a stranger cannot send the data elsewhere.
bool isLocalNetworkAddress(const QString &host);

// The IPv4 addresses of the machine's interfaces that are up, as dotted text,
// in the order the platform lists them; loopback and link-local left out.
QStringList localIpv4Addresses();

// The file name of an attachment's photo in the attachments folder: its id
// (only ids of our shape) and the lower-case extension of its stored path when
// that is one of jpg, jpeg, png, webp, heic, gif, else ".jpg". None for an id
// of another shape.
std::optional<QString> photoFileName(const Attachment &attachment);

// Writes a received photo into the attachments folder under `fileName`:
// first into a temporary file in that folder, then renamed over the name (a
// link of that name is replaced, never followed). Gives the full path; throws
// Error when the folder cannot be written.
QString writeReceivedPhoto(const QString &folder, const QString &fileName, const QByteArray &bytes);

} // namespace ravelto::exchange
