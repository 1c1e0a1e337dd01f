// The barcode module (libravelto_barcodes.so): zxing-cpp's reader and writer, loaded
// the first time a code is read or drawn.

#define ZX_USE_UTF8 1
#include "platform/late_modules.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <algorithm>
#include <exception>
#include <vector>

namespace ravelto::platform {
namespace {

// Above this many pixels on the long side a picture is first read at a
// fraction of its size: a phone photo of a bill holds the barcode at several
// pixels per bar, and reading every pixel of 12 megapixels costs far more
// than it gains.
constexpr int kReducedLongSide = 1600;
// When a picture shows nothing, copies a third of its size are read in turn
// while their long side is above kSmallestLongSide: a code of very wide
// modules (a QR code that fills the picture) or a blurred one reads there.
constexpr int kReductionFactor = 3;
constexpr int kSmallestLongSide = 500;
// The reader refuses linear codes in pictures wider or taller than this.
constexpr int kLongestSide = 0xffff;
// Linear codes are read one at a time (see readLinear); a picture holds few.
constexpr int kMostLinearCodes = 4;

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

ZXing::DecodeHints hintsFor(ZXing::BarcodeFormats formats)
{
    ZXing::DecodeHints hints;
    // The reader's own reduced copies stay off: a code found in two of them is
    // compared with itself, which ends the process (see readLinear).
    hints.setFormats(formats).setTryHarder(true).setTryRotate(true).setTryDownscale(false);
    return hints;
}

ZXing::Results readSafely(const ZXing::ImageView &view, const ZXing::DecodeHints &hints)
{
    try {
        return ZXing::ReadBarcodes(view, hints);
    } catch (const std::exception &) { // a picture the reader refuses (too wide for linear codes)
        return {};
    }
}

bool add(QList<DetectedCode> &codes, const ZXing::Result &result)
{
    if (!result.isValid())
        return false;
    const DetectedCode code{QString::fromStdString(result.text()), kindOf(result.format())};
    if (!codes.contains(code))
        codes.append(code);
    return true;
}

// QR codes and the other matrix symbologies, every one the picture holds.
bool readMatrix(const ZXing::ImageView &view, QList<DetectedCode> &codes)
{
    bool found = false;
    for (const ZXing::Result &result : readSafely(view, hintsFor(ZXing::BarcodeFormat::MatrixCodes)))
        found = add(codes, result) || found;
    return found;
}

// Linear codes, one call of the reader for each. The reader compares every
// result with those it holds already, and for two results of a linear
// symbology with the same text that comparison fails an assertion of the
// library, which ends the process: the same code found by both the row and the
// column scan (a code turned near 45°, two copies at right angles), the same
// code twice far apart, or found again in a reduced copy. A call that may
// return one code only never compares, so each call returns one code, and the
// next leaves out the symbologies already found.
bool readLinear(const ZXing::ImageView &view, QList<DetectedCode> &codes)
{
    ZXing::BarcodeFormats formats = ZXing::BarcodeFormat::LinearCodes;
    bool found = false;
    for (int i = 0; i < kMostLinearCodes && !formats.empty(); ++i) {
        ZXing::DecodeHints hints = hintsFor(formats);
        hints.setMaxNumberOfSymbols(1);
        const ZXing::Results results = readSafely(view, hints);
        if (results.empty() || !add(codes, results.front()))
            break;
        found = true;
        formats.setFlag(results.front().format(), false);
    }
    return found;
}

// Every `step`-th pixel of every `step`-th line, as 8-bit grey.
QImage greyPixels(const QImage &image, int step)
{
    if (step == 1 && image.format() == QImage::Format_Grayscale8)
        return image;
    const bool direct = image.format() == QImage::Format_Grayscale8 ||
                        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
                        image.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage source = direct ? image : image.convertToFormat(QImage::Format_Grayscale8);
    if (source.isNull())
        return {};
    if (step == 1 && source.format() == QImage::Format_Grayscale8)
        return source;
    const int width = (source.width() + step - 1) / step;
    const int height = (source.height() + step - 1) / step;
    QImage grey(width, height, QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    const bool rgb = source.format() != QImage::Format_Grayscale8;
    for (int y = 0; y < height; ++y) {
        const uchar *in = source.constScanLine(y * step);
        uchar *out = grey.scanLine(y);
        if (!rgb) {
            for (int x = 0; x < width; ++x)
                out[x] = in[x * step];
            continue;
        }
        const auto *pixels = reinterpret_cast<const QRgb *>(in);
        for (int x = 0; x < width; ++x) {
            const QRgb p = pixels[x * step];
            // The weights the reader gives red, green and blue itself.
            out[x] = uchar((306 * qRed(p) + 601 * qGreen(p) + 117 * qBlue(p) + 0x200) >> 10);
        }
    }
    return grey;
}

// A third of the size, each pixel the mean of the 3 × 3 it stands for.
QImage reduced(const QImage &grey)
{
    const int f = kReductionFactor;
    const int width = grey.width() / f;
    const int height = grey.height() / f;
    QImage out(width, height, QImage::Format_Grayscale8);
    std::vector<int> sums(size_t(width), 0);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < f; ++dy) {
            const uchar *in = grey.constScanLine(y * f + dy);
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] += in[x * f] + in[x * f + 1] + in[x * f + 2];
        }
        uchar *line = out.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = uchar(sums[size_t(x)] / (f * f));
    }
    return out;
}

// The grey picture, then its reduced copies while the codes of one family
// (matrix or linear) are still missing.
QList<DetectedCode> readWithReductions(QImage grey)
{
    QList<DetectedCode> codes;
    bool matrix = false;
    bool linear = false;
    while (!grey.isNull()) {
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    int(grey.bytesPerLine()));
        matrix = matrix || readMatrix(view, codes);
        if (std::max(grey.width(), grey.height()) <= kLongestSide)
            linear = linear || readLinear(view, codes);
        if ((matrix && linear) || std::max(grey.width(), grey.height()) <= kSmallestLongSide ||
            std::min(grey.width(), grey.height()) < kReductionFactor)
            break;
        grey = reduced(grey);
    }
    return codes;
}

QList<DetectedCode> decode(const QImage &image)
{
    if (image.isNull())
        return {};
    const int longSide = std::max(image.width(), image.height());
    if (longSide > kReducedLongSide) {
        const int step = (longSide + kReducedLongSide - 1) / kReducedLongSide;
        QList<DetectedCode> codes = readWithReductions(greyPixels(image, step));
        if (!codes.isEmpty())
            return codes;
    }
    return readWithReductions(greyPixels(image, 1));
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
