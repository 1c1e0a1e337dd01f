#pragma once

// Reading and drawing barcodes and QR codes (zxing-cpp underneath).

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

namespace ravelto::platform {

enum class BarcodeKind { qrCode, code128, itf, other };

// One code found in a picture: its raw text as the code carries it.
struct DetectedCode {
    QString text;
    BarcodeKind kind = BarcodeKind::other;
    bool operator==(const DetectedCode &) const = default;
};

// Every code found in the image, in the order they are found, each text of a
// kind once. Any symbology is tried, in every quarter turn. A large photo is first
// read at a reduced size (bars of a bill barcode stay several pixels wide),
// then, when nothing was found, at its full size; where no code of a family
// (matrix or linear) shows, copies of a third of the size are read in turn.
// Safe for any picture: no picture ends the process.
QList<DetectedCode> decodeBarcodes(const QImage &image);

// decodeBarcodes of an image file. An unreadable file sets `error` (Persian)
// and gives no codes; a picture without a code gives no codes and no error.
QList<DetectedCode> decodeBarcodeFile(const QString &path, QString *error = nullptr);

// The code drawn black on white with a quiet zone, `width` × `height` pixels
// at least (a code that needs more pixels than that gets them). Empty when the
// text cannot be written in that symbology (ITF takes an even number of digits).
QImage barcodeImage(BarcodeKind kind, const QString &text, int width, int height);

// A QR code of the text (UTF-8), square, `size` pixels at least, with a quiet
// zone of four modules: what the device-sync page and the exports draw.
QImage qrImage(const QString &text, int size = 256);
// The modules of a QR code of the text (UTF-8), one pixel each, black on white,
// without a quiet zone: for drawing the code scaled to any size without
// smoothing. Empty when the text is empty or cannot be encoded.
QImage qrModules(const QString &text);

} // namespace ravelto::platform

Q_DECLARE_METATYPE(ravelto::platform::DetectedCode)
