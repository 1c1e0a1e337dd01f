// The picture decoder: what a camera frame, a picked file or a pasted picture
// hands decodeBarcodes. The first byte (modulo 4) chooses how the rest becomes
// a picture:
//  0, 1  pixels, after a header of nine bytes: width and height (three bytes
//        each, little-endian: the share of the longest side's logarithm, see
//        sideFrom), the pixels one input value covers across and down (the
//        lowest four bits, plus one), a byte of flags (the lowest bit draws the
//        values as one line down the whole picture, a linear code, instead of a
//        grid, a matrix code; the next four bits are unused pixels at the end of
//        each line), and a pixel format (below, its lowest three bits). When the
//        highest bits of these three bytes are 0101, 101 and 1010, sides may be
//        up to kWidest instead of kCommonSide. Then the values, repeated to
//        fill the picture: 8-bit grey (0) or 32-bit pixels of four bytes each
//        (1), converted to the chosen format. The picture is cut to at most four
//        megapixels by its height;
//  2     the bytes of an image file (PNG, JPEG, BMP ...), decoded by QImage;
//  3     the same bytes as a file picked on the scan page (decodeBarcodeFile).
// Whatever the picture, the decoder returns, and each text of a kind once.
// fuzz_make_barcode_seeds writes seeds of each way.

#include "fuzz_support.h"
#include "platform/barcodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace ravelto::platform;

namespace {

// A few megapixels: a phone photo already reduced, a camera frame, a screenshot.
constexpr size_t kMostPixels = 4'000'000;
// The longest side of most pictures; a large one may have sides up to
// kWidest, wider than the reader takes linear codes from. Large pictures take
// a thousand times longer to search: they are asked for by a pattern of
// eleven bits that the common mutations (runs of one byte) do not make, so that
// a run still gets through its executions quickly.
constexpr int kCommonSide = 1024;
constexpr int kWidest = 70'000;

std::unique_ptr<QTemporaryDir> folder;

constexpr QImage::Format kWideFormats[] = {
    QImage::Format_RGB32,  QImage::Format_ARGB32,   QImage::Format_ARGB32_Premultiplied,
    QImage::Format_RGB888, QImage::Format_RGB16,    QImage::Format_Grayscale16,
    QImage::Format_Mono,   QImage::Format_Indexed8,
};

// The input read from its start; bytes past its end read as 0.
struct Bytes {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    uint32_t next(int count = 1)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++at)
            value |= uint32_t(at < size ? data[at] : 0) << (8 * i);
        return value;
    }
    std::vector<uint8_t> rest() const
    {
        return at < size ? std::vector<uint8_t>(data + at, data + size) : std::vector<uint8_t>();
    }
};

// A side of 1 to `longest` pixels, spread evenly over its logarithm, so that
// most pictures are small (the runs stay quick) and every size turns up.
int sideFrom(uint32_t value, int longest)
{
    const double share = double(value) / double(1 << 24);
    return std::clamp(int(std::pow(double(longest), share)), 1, longest);
}

QImage pixelsFrom(Bytes &in, bool wide)
{
    const uint32_t widthValue = in.next(3);
    const uint32_t heightValue = in.next(3);
    const uint32_t moduleChoice = in.next();
    const int module = int(moduleChoice % 16) + 1;
    const uint32_t flags = in.next();
    const bool oneLine = flags & 1;
    const int padding = int(flags >> 1) & 15;
    const uint32_t formatChoice = in.next();
    const bool large = (moduleChoice >> 4) == 5 && (flags >> 5) == 5 && (formatChoice >> 4) == 10;
    const QImage::Format format =
        wide ? kWideFormats[formatChoice % std::size(kWideFormats)] : QImage::Format_Grayscale8;
    const int width = sideFrom(widthValue, large ? kWidest : kCommonSide);
    const int height = int(std::min<size_t>(size_t(sideFrom(heightValue, large ? kWidest : kCommonSide)),
                                            kMostPixels / size_t(width)));
    if (height < 1)
        return {};
    std::vector<uint8_t> values = in.rest();
    if (values.empty())
        values.push_back(255);

    // Lines with `padding` unused pixels past their end, as a camera buffer may
    // have (QImage wants the lines of 32-bit pixels aligned to their size).
    const int pixelBytes = wide ? 4 : 1;
    const size_t stride = (size_t(width) + size_t(padding)) * size_t(pixelBytes);
    auto buffer = std::make_shared<std::vector<uchar>>(stride * size_t(height), uchar(0x5a));
    const size_t columns = size_t((width + module - 1) / module);
    for (int y = 0; y < height; ++y) {
        uchar *line = buffer->data() + stride * size_t(y);
        // One line of values is drawn down the picture, a grid line `module` lines down.
        if (y > 0 && (oneLine || y % module != 0)) {
            std::copy_n(line - stride, stride, line);
            continue;
        }
        const size_t rowStart = oneLine ? 0 : size_t(y / module) * columns;
        for (int x = 0; x < width; ++x) {
            const size_t cell = (rowStart + size_t(x / module)) * size_t(pixelBytes);
            for (int b = 0; b < pixelBytes; ++b)
                line[x * pixelBytes + b] = values[(cell + size_t(b)) % values.size()];
        }
    }
    const QImage::Format bufferFormat = wide ? QImage::Format_ARGB32 : QImage::Format_Grayscale8;
    QImage image(
        buffer->data(), width, height, qsizetype(stride), bufferFormat,
        [](void *held) { delete static_cast<std::shared_ptr<std::vector<uchar>> *>(held); },
        new std::shared_ptr<std::vector<uchar>>(buffer));
    if (image.isNull() || format == bufferFormat)
        return image;
    return image.convertToFormat(format);
}

void checkCodes(const QList<DetectedCode> &codes)
{
    for (qsizetype i = 0; i < codes.size(); ++i) {
        for (qsizetype j = i + 1; j < codes.size(); ++j)
            fuzz::check(!(codes[i] == codes[j]), "a code reported twice", codes[i].text);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // A file that claims a huge picture is refused before its pixels are held.
    QImageReader::setAllocationLimit(16);
    const QString base = QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/ravelto-fuzz-XXXXXX")
                             : QDir::tempPath() + "/ravelto-fuzz-XXXXXX";
    folder = std::make_unique<QTemporaryDir>(base);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bytes in{data, size};
    const int how = int(in.next() % 4);
    if (how <= 1) {
        checkCodes(decodeBarcodes(pixelsFrom(in, how == 1)));
        return 0;
    }
    const std::vector<uint8_t> bytes = in.rest();
    const QByteArray file(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    if (how == 2) {
        checkCodes(decodeBarcodes(QImage::fromData(file)));
        return 0;
    }
    const QString path = folder->filePath(QStringLiteral("picked.jpg"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            fuzz::fail("cannot write the file");
        f.write(file);
    }
    QString error;
    const QList<DetectedCode> codes = decodeBarcodeFile(path, &error);
    fuzz::check(error.isEmpty() || codes.isEmpty(), "codes beside an error", error);
    checkCodes(codes);
    return 0;
}
