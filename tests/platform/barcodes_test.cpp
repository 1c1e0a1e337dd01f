#include "platform/barcodes.h"
#include "support/bill_photo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

using namespace ravelto::platform;

namespace {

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

class DrawnCodes : public ::testing::TestWithParam<DrawnCase> {};

// What the writer draws, the reader reads back, with its symbology.
TEST_P(DrawnCodes, ReadBack)
{
    const DrawnCase &c = GetParam();
    const QImage image = barcodeImage(c.kind, c.text, 600, 200);
    ASSERT_FALSE(image.isNull());
    const QList<DetectedCode> codes = decodeBarcodes(image);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].text, c.text);
    EXPECT_EQ(codes[0].kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DrawnCodes,
                         ::testing::Values(DrawnCase{"Code128", BarcodeKind::code128, kBill},
                                           DrawnCase{"Itf", BarcodeKind::itf, kBill},
                                           DrawnCase{"QrDigits", BarcodeKind::qrCode, kBill},
                                           DrawnCase{"QrSyncPayload", BarcodeKind::qrCode,
                                                     QStringLiteral("RVLTO|192.168.1.20|8646|123456")},
                                           DrawnCase{"QrPersian", BarcodeKind::qrCode,
                                                     QStringLiteral("قبض آب ۱۴۰۳")}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BarcodeImage, RefusesWhatTheSymbologyCannotCarry)
{
    EXPECT_TRUE(barcodeImage(BarcodeKind::itf, QStringLiteral("123"), 300, 100).isNull()); // odd length
    EXPECT_TRUE(barcodeImage(BarcodeKind::itf, QStringLiteral("12ab"), 300, 100).isNull());
    EXPECT_TRUE(barcodeImage(BarcodeKind::code128, QString(), 300, 100).isNull());
    EXPECT_TRUE(barcodeImage(BarcodeKind::other, kBill, 300, 100).isNull());
}

TEST(BarcodeImage, QrIsSquareAndAtLeastTheAskedSize)
{
    const QImage small = qrImage(QStringLiteral("RVLTO|10.0.0.2|8646|000111"), 40);
    EXPECT_EQ(small.width(), small.height());
    EXPECT_GE(small.width(), 40); // more pixels than asked when the code needs them
    const QImage big = qrImage(QStringLiteral("x"), 512);
    EXPECT_EQ(big.size(), QSize(512, 512));
    // The quiet zone: the corners are white.
    EXPECT_EQ(qGray(big.pixel(2, 2)), 255);
    EXPECT_EQ(qGray(big.pixel(509, 509)), 255);
}

// A phone photo of a bill: large, noisy, unevenly lit, the code turned a little.
TEST(DecodeBarcodes, ReadsTheBarcodeOfAPhotographedBill)
{
    for (BarcodeKind kind : {BarcodeKind::itf, BarcodeKind::code128}) {
        const QList<DetectedCode> codes = decodeBarcodes(billPhoto(kBill, 4000, 3000, kind));
        ASSERT_FALSE(codes.isEmpty()) << int(kind);
        EXPECT_EQ(codes[0].text, kBill);
    }
}

TEST(DecodeBarcodes, NothingInAPlainPictureOrANullImage)
{
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(decodeBarcodes(blank).isEmpty());
    EXPECT_TRUE(decodeBarcodes(QImage()).isEmpty());
}

TEST(DecodeBarcodes, OtherPixelFormatsAreConverted)
{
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
    QString error = QStringLiteral("stale");
    const QList<DetectedCode> codes = decodeBarcodeFile(png, &error);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].text, kBill);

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
