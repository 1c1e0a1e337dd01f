// Reading a bill's barcode from a 12-megapixel phone photo (4000 × 3000),
// the picture already in memory; and the same with the file decoded first.

#include "platform/barcodes.h"
#include "support/bill_photo.h"

#include <QGuiApplication>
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
