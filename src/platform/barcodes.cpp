#define ZX_USE_UTF8 1
#include "platform/barcodes.h"

#include <QImageReader>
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

} // namespace

QList<DetectedCode> decodeBarcodes(const QImage &image)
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

namespace {

// Why a picture could not be read, in Persian (Qt's own words are English).
QString readFailureText(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("فایل پیدا نشد.");
    case QImageReader::DeviceError:
        return QStringLiteral("فایل خوانده نشد.");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("این فایل تصویری در قالبی شناخته‌شده نیست.");
    case QImageReader::InvalidDataError:
        return QStringLiteral("داده‌های تصویر خراب است.");
    case QImageReader::UnknownError:
        break;
    }
    return QStringLiteral("تصویر خوانده نشد.");
}

} // namespace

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
            *error = QStringLiteral("تصویر باز نشد: ") + readFailureText(reader.error());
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
