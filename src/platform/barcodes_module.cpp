// The barcode module (libravelto_barcodes.so): zxing-cpp's reader and writer, loaded
// the first time a code is read or drawn.

#define ZX_USE_UTF8 1
#include "platform/late_modules.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <algorithm>
#include <exception>

namespace ravelto::platform {
namespace {

// Above this many pixels on the long side a picture is first read at a
// fraction of its size: a phone photo of a bill holds the barcode at several
// pixels per bar, and reading every pixel of 12 megapixels costs far more
// than it gains.
constexpr int kReducedLongSide = 1600;

BarcodeKind kindOf(ZXing::BarcodeFormat format)
{
    switch (format) {
    case ZXing::BarcodeFormat::QRCode:
        return BarcodeKind::qrCode;
    case ZXing::BarcodeFormat::Code128:
        return BarcodeKind::code128;
    case ZXing::BarcodeFormat::ITF:
        return BarcodeKind::itf;
    default:
        return BarcodeKind::other;
    }
}

ZXing::BarcodeFormat formatOf(BarcodeKind kind)
{
    switch (kind) {
    case BarcodeKind::qrCode:
        return ZXing::BarcodeFormat::QRCode;
    case BarcodeKind::code128:
        return ZXing::BarcodeFormat::Code128;
    case BarcodeKind::itf:
        return ZXing::BarcodeFormat::ITF;
    case BarcodeKind::other:
        break;
    }
    return ZXing::BarcodeFormat::None;
}

QList<DetectedCode> read(const ZXing::ImageView &view, const ZXing::DecodeHints &hints)
{
    QList<DetectedCode> codes;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        codes.append({QString::fromStdString(result.text()), kindOf(result.format())});
    }
    return codes;
}

QList<DetectedCode> decode(const QImage &image)
{
    if (image.isNull())
        return {};
    // 8-bit grey and 32-bit pixels are read in place; anything else is converted once.
    QImage pixels = image;
    ZXing::ImageFormat format = ZXing::ImageFormat::Lum;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ZXing::ImageFormat::BGRX : ZXing::ImageFormat::XRGB;
        break;
    default:
        pixels = image.convertToFormat(QImage::Format_Grayscale8);
        break;
    }
    const ZXing::ImageView full(pixels.constBits(), pixels.width(), pixels.height(), format,
                                int(pixels.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true).setTryRotate(true).setTryDownscale(true);

    const int longSide = std::max(pixels.width(), pixels.height());
    if (longSide > kReducedLongSide) {
        const int step = (longSide + kReducedLongSide - 1) / kReducedLongSide;
        QList<DetectedCode> codes = read(full.subsampled(step), hints);
        if (!codes.isEmpty())
            return codes;
    }
    return read(full, hints);
}

QImage encode(BarcodeKind kind, const QString &text)
{
    const ZXing::BarcodeFormat format = formatOf(kind);
    if (format == ZXing::BarcodeFormat::None || text.isEmpty())
        return {};
    ZXing::BitMatrix modules;
    try {
        ZXing::MultiFormatWriter writer(format);
        writer.setMargin(0);
        if (kind == BarcodeKind::qrCode)
            writer.setEncoding(ZXing::CharacterSet::UTF8);
        modules = writer.encode(text.toStdString(), 1, 1);
    } catch (const std::exception &) {
        return {};
    }
    const int cols = modules.width();
    const int rows = kind == BarcodeKind::qrCode ? modules.height() : std::min(modules.height(), 1);
    if (cols <= 0 || rows <= 0)
        return {};
    QImage out(cols, rows, QImage::Format_Grayscale8);
    for (int y = 0; y < rows; ++y) {
        uchar *line = out.scanLine(y);
        for (int x = 0; x < cols; ++x)
            line[x] = modules.get(x, y) ? 0 : 255;
    }
    return out;
}

const BarcodeModule kModule{decode, encode};

} // namespace
} // namespace ravelto::platform

extern "C" Q_DECL_EXPORT const ravelto::platform::BarcodeModule *ravelto_barcodes_module()
{
    return &ravelto::platform::kModule;
}
