#include "platform/barcodes.h"

#include "platform/late_modules.h"

#include <QImageReader>
#include <algorithm>

namespace ravelto::platform {
namespace {

// Above this many pixels on the long side a large JPEG is first decoded at a
// reduced size (the reader itself reads a large picture at a fraction first).
constexpr int kReducedLongSide = 1600;

} // namespace

QList<DetectedCode> decodeBarcodes(const QImage &image)
{
    if (image.isNull())
        return {};
    const BarcodeModule *module = barcodeModule();
    return module ? module->decode(image) : QList<DetectedCode>{};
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
    if (!barcodeModule()) {
        if (error)
            *error = QStringLiteral("خواننده بارکد در این نصب برنامه پیدا نشد.");
        return {};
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
    const BarcodeModule *reader = barcodeModule();
    if (!reader || kind == BarcodeKind::other || text.isEmpty())
        return {};
    // One pixel per module (one row for a linear code): the drawing below scales it.
    const QImage modules = reader->encode(kind, text);
    if (modules.isNull())
        return {};
    const bool linear = kind != BarcodeKind::qrCode;
    const int cols = modules.width();
    const int rows = linear ? 1 : modules.height();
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
        const uchar *source = modules.constScanLine(y);
        uchar *first = out.scanLine(top + y * module);
        for (int x = 0; x < cols; ++x) {
            if (source[x] == 0)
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
    const BarcodeModule *module = barcodeModule();
    if (!module || text.isEmpty())
        return {};
    return module->encode(BarcodeKind::qrCode, text);
}

} // namespace ravelto::platform
