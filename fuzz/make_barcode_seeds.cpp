// Writes the seeds of the barcode picture target into <corpus>/barcode_picture:
//   build-sanitize/fuzz/fuzz_make_barcode_seeds fuzz/corpus
// Bill barcodes and sync QR codes drawn by zxing's writer at several scales,
// turns and borders, in each way the target reads its input: values of pixels
// (a linear code's line of modules, a QR code's grid, grey and 32-bit), image
// files and picked files. The pictures with the same code twice, or turned
// 45°, are those that once ended the application. Each seed is kept small.

#include "support/barcode_pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace bp = barcode_pictures;

namespace {

const QString kBill = QStringLiteral("12345678901230000125000160");
const QString kSync = QStringLiteral("RVLTO|192.168.1.20|8646|123456");

QDir out;
int written = 0;

void write(const QString &name, const QByteArray &bytes)
{
    QFile f(out.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
    ++written;
}

void put(QByteArray &bytes, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// The value the target turns into a side of `side` pixels, of at most 1024
// or, for a large picture, 70000.
uint32_t sideValue(int side, bool large)
{
    const double share = std::log(side + 0.5) / std::log(large ? 70000.0 : 1024.0);
    return uint32_t(std::min(share, 1.0) * double((1 << 24) - 1));
}

// The header of the pixel ways: grey (0) or 32-bit (1), the size, the pixels
// of one value, one line or a grid, the padding of each line, the pixel format.
QByteArray pixelHeader(int how, int width, int height, int module, bool oneLine, int padding, int format)
{
    const bool large = std::max(width, height) > 1024;
    QByteArray bytes;
    put(bytes, uint32_t(how), 1);
    put(bytes, sideValue(width, large), 3);
    put(bytes, sideValue(height, large), 3);
    put(bytes, uint32_t(module - 1) | (large ? 5u << 4 : 0u), 1);
    put(bytes, uint32_t(oneLine) | uint32_t(padding << 1) | (large ? 5u << 5 : 0u), 1);
    put(bytes, uint32_t(format) | (large ? 10u << 4 : 0u), 1);
    return bytes;
}

// The modules of a code, one value each (0 black, 255 white), with its quiet
// zone: one line for a linear code, the grid of a matrix code.
QImage modules(ZXing::BarcodeFormat format, const QString &text)
{
    bp::Drawing d;
    d.format = format;
    d.module = 1;
    d.barHeight = 1;
    const QImage drawn = bp::draw(text, d);
    if (format == ZXing::BarcodeFormat::QRCode)
        return drawn;
    return drawn.copy(0, drawn.height() / 2, drawn.width(), 1);
}

QByteArray values(const QImage &grey, bool wide)
{
    QByteArray bytes;
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            const char v = char(grey.constScanLine(y)[x]);
            if (wide)
                bytes.append(v).append(v).append(v).append(char(0xff)); // blue, green, red, alpha
            else
                bytes.append(v);
        }
    }
    return bytes;
}

QByteArray encoded(const QImage &picture, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, format, quality)) {
        std::fprintf(stderr, "cannot encode a %s\n", format);
        std::exit(1);
    }
    return bytes;
}

QImage bill(int scale, int border, int heightModules = 50)
{
    return bp::zintLikeBill(kBill, scale, border, heightModules);
}

QImage qr(int module, int border)
{
    bp::Drawing d;
    d.format = ZXing::BarcodeFormat::QRCode;
    d.module = module;
    d.border = border;
    return bp::draw(kSync, d);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    out = QDir(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/barcode_picture"));
    out.removeRecursively();
    QDir().mkpath(out.path());

    // Values of pixels: a line of modules drawn down the picture, a grid of modules.
    const QImage billLine = modules(ZXing::BarcodeFormat::ITF, kBill);
    const QImage labelLine = modules(ZXing::BarcodeFormat::Code128, QStringLiteral("RV-4412"));
    const QImage qrGrid = modules(ZXing::BarcodeFormat::QRCode, kSync);
    for (int module : {1, 2, 3}) {
        write(QStringLiteral("bill_line_%1").arg(module),
              pixelHeader(0, billLine.width() * module, 30 * module, module, true, 0, 0) +
                  values(billLine, false));
    }
    // Wider than the decoder reads at first: subsampled.
    write(QStringLiteral("bill_line_7_large"),
          pixelHeader(0, billLine.width() * 7, 400, 7, true, 0, 0) + values(billLine, false));
    write(QStringLiteral("label_line_padded"),
          pixelHeader(0, labelLine.width() * 2, 80, 2, true, 5, 0) + values(labelLine, false));
    write(QStringLiteral("bill_line_rgb888"),
          pixelHeader(1, billLine.width() * 2, 60, 2, true, 3, 3) + values(billLine, true));
    for (int module : {2, 4}) {
        write(QStringLiteral("qr_grid_%1").arg(module),
              pixelHeader(0, qrGrid.width() * module, qrGrid.height() * module, module, false, 0, 0) +
                  values(qrGrid, false));
    }
    write(QStringLiteral("qr_grid_rgb32"),
          pixelHeader(1, qrGrid.width() * 3, qrGrid.height() * 3, 3, false, 0, 0) + values(qrGrid, true));
    write(QStringLiteral("qr_grid_argb32"),
          pixelHeader(1, qrGrid.width() * 3, qrGrid.height() * 3, 3, false, 7, 1) + values(qrGrid, true));

    // Image files: several scales, turns and borders.
    const QByteArray file(1, char(2));
    const QByteArray picked(1, char(3));
    write(QStringLiteral("bill_scale1.png"), file + encoded(bill(1, 10), "PNG"));
    write(QStringLiteral("bill_scale2_border.png"), file + encoded(bill(2, 60), "PNG"));
    // 1578 × 648, the picture of the reader's reduced copies.
    write(QStringLiteral("bill_scale3_tall_border.png"), file + encoded(bill(3, 60, 80), "PNG"));
    write(QStringLiteral("bill_scale1_turned90.png"), file + encoded(bp::rotated(bill(1, 20), 90), "PNG"));
    write(QStringLiteral("bill_scale1_turned7.png"), file + encoded(bp::rotated(bill(1, 20), 7), "PNG"));
    write(QStringLiteral("bill_scale1.jpg"), file + encoded(bill(1, 10), "JPG", 60));
    write(QStringLiteral("bill_twice_far_apart.png"),
          file + encoded(bp::sideBySide({bill(1, 0), bill(1, 0)}, 400, true), "PNG"));
    write(QStringLiteral("bill_twice_right_angles.png"),
          file + encoded(bp::sideBySide({bill(1, 10), bp::rotated(bill(1, 10), 90)}, 30), "PNG"));
    write(QStringLiteral("bill_turned45.png"), file + encoded(bp::rotated(bill(1, 20, 250), 45), "PNG"));
    write(QStringLiteral("qr_module3.png"), file + encoded(qr(3, 0), "PNG"));
    write(QStringLiteral("qr_turned30.png"), file + encoded(bp::rotated(qr(3, 20), 30), "PNG"));
    write(QStringLiteral("qr_twice.png"), file + encoded(bp::sideBySide({qr(2, 0), qr(2, 0)}, 20), "PNG"));
    write(QStringLiteral("qr_grainy.png"), file + encoded(bp::withNoise(qr(2, 10), 100), "PNG"));
    write(QStringLiteral("picked_qr.jpg"), picked + encoded(qr(3, 20), "JPG", 70));
    write(QStringLiteral("picked_bill_upside_down.png"),
          picked + encoded(bp::rotated(bill(1, 10), 180), "PNG"));

    std::printf("%d seeds in %s\n", written, qPrintable(out.path()));
    return 0;
}
