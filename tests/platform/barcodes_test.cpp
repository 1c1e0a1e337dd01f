/*
 * Checks the barcode writer and reader against each other: text is drawn to a QImage, read back
 * with decodeBarcodes or decodeBarcodeFile, and compared by text and symbology. Two parameterised
 * suites run one body over a table of cases, DrawnCodes with plain output of barcodeImage and
 * Pictures with images that are bordered, turned, grainy, repeated or saved as JPEG. Both expect
 * exactly one result, which is what catches a reader that reports the same code twice. The other
 * tests cover several codes in one picture, input without a code, and text the writer refuses.
 */
#include "platform/barcodes.h"
#include "support/barcode_pictures.h"
#include "support/bill_photo.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using namespace ravelto::platform;
namespace bp = barcode_pictures;

namespace ravelto::platform {
// Declared in the namespace of DetectedCode because googletest finds PrintTo by argument-dependent
// lookup; a failed comparison then shows kind and text instead of raw bytes.
void PrintTo(const DetectedCode &code, std::ostream *os)
{
    *os << int(code.kind) << ":" << code.text.toStdString();
}
} // namespace ravelto::platform

namespace {

// The even length matters: ITF encodes digits in pairs, so these 26 make 13 pairs and the same
// text can be drawn as ITF, Code 128 and QR.
const QString kBill = QStringLiteral("12345678901230000125000160"); // 26 digits

struct DrawnCase {
    const char *name;
    BarcodeKind kind;
    QString text;
};

void PrintTo(const DrawnCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes its cases from the INSTANTIATE_TEST_SUITE_P below; a new symbology or text needs only
// another DrawnCase there.
class DrawnCodes : public ::testing::TestWithParam<DrawnCase> {};

// What the writer draws, the reader reads back, with its symbology.
TEST_P(DrawnCodes, ReadBack)
{
    const DrawnCase &c = GetParam();
    const QImage image = barcodeImage(c.kind, c.text, 600, 200);
    // Stops here when the writer refused the text, so that a writer failure is not mistaken for a
    // reader failure.
    ASSERT_FALSE(image.isNull());
    const QList<DetectedCode> codes = decodeBarcodes(image);
    // An ASSERT, since codes[0] below would be out of range on an empty list.
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].text, c.text);
    EXPECT_EQ(codes[0].kind, c.kind);
}

// The last argument turns the name field into the test's suffix, so names must be unique within
// the suite and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, DrawnCodes,
                         ::testing::Values(DrawnCase{"Code128", BarcodeKind::code128, kBill},
                                           DrawnCase{"Itf", BarcodeKind::itf, kBill},
                                           DrawnCase{"QrDigits", BarcodeKind::qrCode, kBill},
                                           DrawnCase{"QrSyncPayload", BarcodeKind::qrCode,
                                                     QStringLiteral("RVLTO|192.168.1.20|8646|123456")},
                                           DrawnCase{"QrPersian", BarcodeKind::qrCode,
                                                     QStringLiteral("قبض آب ۱۴۰۳")}),
                         [](const auto &info) { return std::string(info.param.name); });

const QString kSyncPayload = QStringLiteral("RVLTO|192.168.1.20|8646|123456");

// A picture as a person picks it: in memory, or saved as a JPEG and read from the file.
struct PictureCase {
    const char *name;
    // Called inside the test body, so a picture is drawn only when its own test runs and the table
    // itself holds no images.
    std::function<QImage()> make;
    QString text;
    BarcodeKind kind;
    // When set, the picture goes through a lossy JPEG file and decodeBarcodeFile instead of
    // straight to decodeBarcodes.
    bool asJpegFile = false;
};

void PrintTo(const PictureCase &c, std::ostream *os)
{
    *os << c.name;
}

class Pictures : public ::testing::TestWithParam<PictureCase> {};

// Each picture reads to its text exactly once, whatever copies of the code it holds.
TEST_P(Pictures, ReadToTheirText)
{
    const PictureCase &c = GetParam();
    const QImage picture = c.make();
    // Also the way a case reports that it could not build the picture it wanted: make returns a
    // null image and the test fails here.
    ASSERT_FALSE(picture.isNull());
    QList<DetectedCode> codes;
    if (c.asJpegFile) {
        // The folder is deleted at the end of this block, so the decoding has to happen inside it;
        // codes is declared outside to outlive it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.jpg"));
        // Quality 85 puts compression artefacts around the bars, which a PNG would not.
        ASSERT_TRUE(picture.save(path, "JPG", 85));
        QString error;
        codes = decodeBarcodeFile(path, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    } else {
        codes = decodeBarcodes(picture);
    }
    // Two copies of one code must still give 1. The size is printed because cases differ mainly in
    // pixel dimensions.
    ASSERT_EQ(codes.size(), 1) << picture.width() << "x" << picture.height();
    EXPECT_EQ(codes[0].text, c.text);
    EXPECT_EQ(codes[0].kind, c.kind);
}

// Keeps text and symbology fixed, so bill cases differ only in scale, border and bar height;
// billCase expects this text back as ITF.
QImage bill(int scale, int border, int heightModules = 50)
{
    return bp::zintLikeBill(kBill, scale, border, heightModules);
}

// Draws the payload that qrCase expects. With border 0 and quietZone false the code has no white
// margin of its own, which is the NoQuietZone case.
QImage qr(int module, int border, bool quietZone = true)
{
    bp::Drawing d;
    d.format = ZXing::BarcodeFormat::QRCode;
    d.module = module;
    d.border = border;
    d.quietZone = quietZone;
    return bp::draw(kSyncPayload, d);
}

// Two digits make a very narrow Code 128, so tall bars let a scan line cross the whole code even
// at a steep angle.
QImage shortCode(int module, int barHeight)
{
    bp::Drawing d;
    d.format = ZXing::BarcodeFormat::Code128;
    d.module = module;
    d.barHeight = barHeight;
    return bp::draw(QStringLiteral("12"), d);
}

// Fills in the text and kind that bill() draws; a make function that draws something else would
// fail on the comparison.
PictureCase billCase(const char *name, std::function<QImage()> make, bool jpeg = false)
{
    return {name, std::move(make), kBill, BarcodeKind::itf, jpeg};
}

PictureCase qrCase(const char *name, std::function<QImage()> make, bool jpeg = false)
{
    return {name, std::move(make), kSyncPayload, BarcodeKind::qrCode, jpeg};
}

INSTANTIATE_TEST_SUITE_P(
    BillBarcodes, Pictures,
    ::testing::Values(billCase("Scale1", [] { return bill(1, 0); }),
                      billCase("Scale2", [] { return bill(2, 0); }),
                      billCase("Scale3", [] { return bill(3, 0); }),
                      billCase("Scale4", [] { return bill(4, 0); }),
                      billCase("Scale1Border", [] { return bill(1, 60); }),
                      billCase("Scale2Border", [] { return bill(2, 60); }),
                      billCase("Scale3Border", [] { return bill(3, 60); }),
                      billCase("Scale4Border", [] { return bill(4, 60); }),
                      // 1578 × 648: the picture that ended the application when the reader
                      // also searched reduced copies of a picture itself.
                      billCase("Scale3TallBarsBorder",
                               [] {
                                   // Guards the exact size the case depends on. If the drawing
                                   // helper starts to produce another size, the null image fails
                                   // the test instead of letting it pass on a different picture.
                                   const QImage image = bill(3, 60, 80);
                                   return image.size() == QSize(1578, 648) ? image : QImage();
                               }),
                      billCase("Scale4TallBarsBorder", [] { return bill(4, 60, 80); }),
                      billCase("Scale2Turned90", [] { return bp::rotated(bill(2, 60), 90); }),
                      billCase("Scale3Turned270", [] { return bp::rotated(bill(3, 0, 80), 270); }),
                      billCase("Scale2UpsideDown", [] { return bp::rotated(bill(2, 60), 180); }),
                      billCase(
                          "Scale3Jpeg", [] { return bill(3, 60, 80); }, true),
                      billCase(
                          "Scale2Turned90Jpeg", [] { return bp::rotated(bill(2, 60), 90); }, true),
                      billCase("Colour", [] { return bill(2, 60).convertToFormat(QImage::Format_RGB32); }),
                      // The same code twice: on the bill and on its stub, or two stickers.
                      billCase("TwiceFarApart",
                               [] {
                                   return bp::sideBySide({bill(1, 0), bill(1, 0)}, 900, true);
                               }),
                      billCase("TwiceAtRightAngles",
                               [] {
                                   // One copy lies across the picture and the other along it, so
                                   // equal results can come from different scan directions and
                                   // must still be merged into one.
                                   return bp::sideBySide({bill(2, 40), bp::rotated(bill(2, 40), 90)}, 60);
                               }),
                      billCase("Turned45", [] { return bp::rotated(bill(1, 40, 250), 45); })),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SyncQrCodes, Pictures,
    ::testing::Values(qrCase("Module2", [] { return qr(2, 0); }), qrCase("Module4", [] { return qr(4, 0); }),
                      qrCase("Module8Border", [] { return qr(8, 60); }),
                      qrCase("NoQuietZone", [] { return qr(6, 0, false); }),
                      // Large modules under grain: only a reduced copy, where the grain averages out, reads.
                      qrCase("Module30Grainy", [] { return bp::withNoise(qr(30, 0), 120); }),
                      qrCase("Turned90", [] { return bp::rotated(qr(5, 30), 90); }),
                      qrCase("Turned30", [] { return bp::rotated(qr(5, 30), 30); }),
                      qrCase(
                          "Jpeg", [] { return qr(6, 40); }, true),
                      qrCase("Twice",
                             [] {
                                 return bp::sideBySide({qr(4, 0), qr(4, 0)}, 40);
                             }),
                      // A small code in a picture that is first read at a reduced size.
                      qrCase("LargePicture", [] { return bp::sideBySide({qr(12, 0)}, 1800); })),
    [](const auto &info) { return std::string(info.param.name); });

// A short code turned so far that both the row scan and the column scan read it.
TEST(DecodeBarcodes, ACodeThatBothScansReadIsReportedOnce)
{
    // At 45 degrees rows and columns cross the bars at the same slant, so neither direction is
    // favoured.
    const QImage picture = bp::rotated(shortCode(4, 400), 45);
    const QList<DetectedCode> codes = decodeBarcodes(picture);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].text, QStringLiteral("12"));
    EXPECT_EQ(codes[0].kind, BarcodeKind::code128);
}

// A bill with the barcode of the bill, a QR code and a shipping label's code
// of another symbology: every one of them is read.
TEST(DecodeBarcodes, EveryCodeOfAPictureIsRead)
{
    // The picture mixes ITF, QR and Code 128, so a reader that stops after its first hit or first
    // symbology gives fewer than three results.
    bp::Drawing label;
    label.format = ZXing::BarcodeFormat::Code128;
    label.module = 3;
    label.barHeight = 120;
    const QImage picture =
        bp::sideBySide({bill(2, 0), qr(5, 0), bp::draw(QStringLiteral("RV-4412"), label)}, 80, true);
    QList<DetectedCode> codes = decodeBarcodes(picture);
    // The reader's order is not part of the check, so results are sorted by text. The bill comes
    // first because '1' sorts before 'R', then RV-4412 before RVLTO because '-' sorts before 'L'.
    std::sort(codes.begin(), codes.end(), [](const auto &a, const auto &b) { return a.text < b.text; });
    const QList<DetectedCode> expected = {{kBill, BarcodeKind::itf},
                                          {QStringLiteral("RV-4412"), BarcodeKind::code128},
                                          {kSyncPayload, BarcodeKind::qrCode}};
    EXPECT_EQ(codes, expected);
}

TEST(BarcodeImage, RefusesWhatTheSymbologyCannotCarry)
{
    EXPECT_TRUE(barcodeImage(BarcodeKind::itf, QStringLiteral("123"), 300, 100).isNull()); // odd length
    // The length is even here, so it is the letters that are refused.
    EXPECT_TRUE(barcodeImage(BarcodeKind::itf, QStringLiteral("12ab"), 300, 100).isNull());
    EXPECT_TRUE(barcodeImage(BarcodeKind::code128, QString(), 300, 100).isNull());
    // The text is fine for a real symbology; the kind alone makes the writer return a null image.
    EXPECT_TRUE(barcodeImage(BarcodeKind::other, kBill, 300, 100).isNull());
}

TEST(BarcodeImage, QrIsSquareAndAtLeastTheAskedSize)
{
    const QImage small = qrImage(QStringLiteral("RVLTO|10.0.0.2|8646|000111"), 40);
    EXPECT_EQ(small.width(), small.height());
    EXPECT_GE(small.width(), 40); // more pixels than asked when the code needs them
    // One character needs few modules, so here the asked size decides and must be met exactly.
    const QImage big = qrImage(QStringLiteral("x"), 512);
    EXPECT_EQ(big.size(), QSize(512, 512));
    // The quiet zone: the corners are white.
    EXPECT_EQ(qGray(big.pixel(2, 2)), 255);
    // The mirror of pixel 2: the last index is 511, and 511 - 2 = 509.
    EXPECT_EQ(qGray(big.pixel(509, 509)), 255);
}

// A phone photo of a bill: large, noisy, unevenly lit, the code turned a little.
TEST(DecodeBarcodes, ReadsTheBarcodeOfAPhotographedBill)
{
    // Both kinds are tried on the same photo layout. Only the first result's text is compared, and
    // the loop value is printed to tell which kind failed.
    for (BarcodeKind kind : {BarcodeKind::itf, BarcodeKind::code128}) {
        const QList<DetectedCode> codes = decodeBarcodes(billPhoto(kBill, 4000, 3000, kind));
        ASSERT_FALSE(codes.isEmpty()) << int(kind);
        EXPECT_EQ(codes[0].text, kBill);
    }
}

TEST(DecodeBarcodes, NothingInAPlainPictureOrANullImage)
{
    QImage blank(800, 600, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so without the fill the picture would not be reliably
    // plain.
    blank.fill(Qt::white);
    EXPECT_TRUE(decodeBarcodes(blank).isEmpty());
    EXPECT_TRUE(decodeBarcodes(QImage()).isEmpty());
}

TEST(DecodeBarcodes, OtherPixelFormatsAreConverted)
{
    // RGB888 packs three bytes per pixel, unlike the 8-bit grey or 32-bit layouts, so a reader
    // that assumed one of those would misread the rows.
    const QImage image =
        barcodeImage(BarcodeKind::code128, kBill, 600, 160).convertToFormat(QImage::Format_RGB888);
    const QList<DetectedCode> codes = decodeBarcodes(image);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].text, kBill);
}

TEST(DecodeBarcodeFile, ReadsAFileAndReportsAnUnreadableOne)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("bill.png"));
    ASSERT_TRUE(barcodeImage(BarcodeKind::itf, kBill, 700, 180).save(png));
    // Starts non-empty to prove that a successful read clears the message rather than leaving the
    // old one.
    QString error = QStringLiteral("stale");
    const QList<DetectedCode> codes = decodeBarcodeFile(png, &error);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].text, kBill);

    // The name ends in .jpg but the content is no image, so the failure comes from decoding and
    // not from opening the file.
    const QString junk = dir.filePath(QStringLiteral("junk.jpg"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    EXPECT_TRUE(decodeBarcodeFile(junk, &error).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("تصویر باز نشد")));
    EXPECT_TRUE(decodeBarcodeFile(dir.filePath(QStringLiteral("missing.png")), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
