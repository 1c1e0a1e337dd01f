// Reading a bill's barcode from a 12-megapixel phone photo (4000 × 3000),
// the picture already in memory; and the same with the file decoded first.
// Also a clean picture of the bill barcode as a barcode program draws it, and
// a QR code of the device sync on a screenshot.

#include "platform/barcodes.h"
#include "support/barcode_pictures.h"
#include "support/bill_photo.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace ravelto::platform;

namespace {

const QString kBill = QStringLiteral("12345678901230000125000160");

const QImage &photo(BarcodeKind kind)
{
    static QImage itf = billPhoto(kBill, 4000, 3000, BarcodeKind::itf);
    static QImage code128 = billPhoto(kBill, 4000, 3000, BarcodeKind::code128);
    return kind == BarcodeKind::itf ? itf : code128;
}

void BM_DecodeBillPhoto12MP(benchmark::State &state)
{
    const auto kind = BarcodeKind(state.range(0));
    const QImage &image = photo(kind);
    for (auto _ : state) {
        const QList<DetectedCode> codes = decodeBarcodes(image);
        if (codes.isEmpty() || codes[0].text != kBill)
            state.SkipWithError("barcode not read");
        benchmark::DoNotOptimize(codes);
    }
}
BENCHMARK(BM_DecodeBillPhoto12MP)
    ->Arg(int(BarcodeKind::itf))
    ->Arg(int(BarcodeKind::code128))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// A photo without any code: the worst case, every pass runs to the end.
void BM_DecodeNothing12MP(benchmark::State &state)
{
    static QImage empty = billPhoto(QString(), 4000, 3000, BarcodeKind::itf);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeBarcodes(empty));
}
BENCHMARK(BM_DecodeNothing12MP)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DecodeBillPhotoFile12MP(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bill.jpg"));
    photo(BarcodeKind::itf).save(path, "JPG", 90);
    for (auto _ : state) {
        const QList<DetectedCode> codes = decodeBarcodeFile(path);
        if (codes.isEmpty())
            state.SkipWithError("barcode not read");
        benchmark::DoNotOptimize(codes);
    }
}
BENCHMARK(BM_DecodeBillPhotoFile12MP)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// zint --barcode=3 --scale=N --height=80 with a 60-pixel white border
// (1092 × 472 at scale 2, 1578 × 648 at scale 3).
void BM_DecodeDrawnBill(benchmark::State &state)
{
    const QImage image = barcode_pictures::zintLikeBill(kBill, int(state.range(0)), 60, 80);
    for (auto _ : state) {
        const QList<DetectedCode> codes = decodeBarcodes(image);
        if (codes.isEmpty() || codes[0].text != kBill)
            state.SkipWithError("barcode not read");
        benchmark::DoNotOptimize(codes);
    }
}
BENCHMARK(BM_DecodeDrawnBill)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The device-sync QR code (190 px on the page) in a 1100 × 800 screenshot.
void BM_DecodeSyncQr(benchmark::State &state)
{
    barcode_pictures::Drawing d;
    d.format = ZXing::BarcodeFormat::QRCode;
    d.module = 6;
    const QString payload = QStringLiteral("RVLTO|192.168.1.20|8646|123456");
    const QImage code = barcode_pictures::draw(payload, d);
    QImage shot(1100, 800, QImage::Format_RGB32);
    shot.fill(QColor(0xF4, 0xF5, 0xF7));
    QPainter(&shot).drawImage(455, 300, code);
    for (auto _ : state) {
        const QList<DetectedCode> codes = decodeBarcodes(shot);
        if (codes.isEmpty() || codes[0].text != payload)
            state.SkipWithError("code not read");
        benchmark::DoNotOptimize(codes);
    }
}
BENCHMARK(BM_DecodeSyncQr)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
