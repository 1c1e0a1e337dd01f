#define ZX_USE_UTF8 1
#include "platform/barcodes.h"

#include <QImageReader>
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

} // namespace

QList<DetectedCode> decodeBarcodes(const QImage &image)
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

QList<DetectedCode> decodeBarcodeFile(const QString &path, QString *error)
{
    if (error)
        error->clear();
    // A large JPEG is first decoded at a reduced size, which its decoder does
    // far faster than the full picture; only when that finds nothing is the
    // whole picture decoded.
    {
        QImageReader probe(path);
        const QSize size = probe.size();
        const int longSide = std::max(size.width(), size.height());
        if (longSide > kReducedLongSide * 3 / 2 && probe.supportsOption(QImageIOHandler::ScaledSize)) {
            probe.setAutoTransform(true);
            probe.setScaledSize(size.scaled(kReducedLongSide, kReducedLongSide, Qt::KeepAspectRatio));
            const QImage reduced = probe.read();
            if (!reduced.isNull()) {
                QList<DetectedCode> codes = decodeBarcodes(reduced);
                if (!codes.isEmpty())
                    return codes;
            }
        }
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("تصویر باز نشد: ") + reader.errorString();
        return {};
    }
    return decodeBarcodes(image);
}

QImage barcodeImage(BarcodeKind kind, const QString &text, int width, int height)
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
        // One pixel per module (one row for a linear code): the drawing below scales it.
        modules = writer.encode(text.toStdString(), 1, 1);
    } catch (const std::exception &) {
        return {};
    }
    const bool linear = kind != BarcodeKind::qrCode;
    const int cols = modules.width();
    const int rows = linear ? 1 : modules.height();
    if (cols <= 0 || rows <= 0)
        return {};
    // Quiet zone: ten modules beside a linear code, four around a QR code.
    const int quiet = linear ? 10 : 4;
    const int module =
        std::max(1, std::min(width / (cols + 2 * quiet), linear ? width : height / (rows + 2 * quiet)));
    const int outWidth = std::max(width, (cols + 2 * quiet) * module);
    const int outHeight = linear ? std::max(height, 1) : std::max(height, (rows + 2 * quiet) * module);
    QImage out(outWidth, outHeight, QImage::Format_Grayscale8);
    out.fill(255);
    const int left = (outWidth - cols * module) / 2;
    const int barHeight = linear ? std::max(1, outHeight - 2 * std::min(outHeight / 10, 4 * module)) : module;
    const int top = linear ? (outHeight - barHeight) / 2 : (outHeight - rows * module) / 2;
    for (int y = 0; y < rows; ++y) {
        // One line of modules, then copied down over the module's (or the bars') height.
        uchar *first = out.scanLine(top + y * module);
        for (int x = 0; x < cols; ++x) {
            if (modules.get(x, y))
                std::fill_n(first + left + x * module, module, uchar(0));
        }
        for (int k = 1; k < barHeight; ++k)
            std::copy_n(first, outWidth, out.scanLine(top + y * module + k));
    }
    return out;
}

QImage qrImage(const QString &text, int size)
{
    return barcodeImage(BarcodeKind::qrCode, text, size, size);
}

QImage qrModules(const QString &text)
{
    if (text.isEmpty())
        return {};
    ZXing::BitMatrix modules;
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        writer.setMargin(0);
        writer.setEncoding(ZXing::CharacterSet::UTF8);
        modules = writer.encode(text.toStdString(), 1, 1);
    } catch (const std::exception &) {
        return {};
    }
    if (modules.width() <= 0 || modules.height() <= 0)
        return {};
    QImage out(modules.width(), modules.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < modules.height(); ++y) {
        uchar *line = out.scanLine(y);
        for (int x = 0; x < modules.width(); ++x)
            line[x] = modules.get(x, y) ? 0 : 255;
    }
    return out;
}

} // namespace ravelto::platform
