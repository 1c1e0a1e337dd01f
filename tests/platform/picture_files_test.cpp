// The PNG written band by band reads back as the picture; the one-page PDF
// carries the PNG's own compressed pixels and is laid out so a strict reader
// finds every object.

#include "core/errors.h"
#include "platform/picture_files.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::platform;

namespace {

// Opaque pixels that differ from their neighbours, so a row out of place shows.
QImage testImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y) & 0xFF, (y * 11) & 0xFF, (x * y) & 0xFF));
    return image;
}

QImage decoded(const QByteArray &png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

// The data of every IDAT chunk, in order.
QByteArray idatData(const QByteArray &png)
{
    QByteArray data;
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const auto size = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
        if (png.mid(at + 4, 4) == "IDAT")
            data += png.mid(at + 8, size);
        at += 12 + size;
    }
    return data;
}

TEST(PngWriter, BandsOfAnyHeightReadBackAsThePicture)
{
    const QImage image = testImage(37, 53);
    const QByteArray whole = encodePng(image);
    EXPECT_EQ(decoded(whole), image);
    for (const int bandRows : {1, 7, 53}) {
        PngWriter writer(37, 53);
        for (int top = 0; top < 53; top += bandRows) {
            const int rows = qMin(bandRows, 53 - top);
            // A band image may be taller than the rows it hands over.
            QImage band(37, bandRows, QImage::Format_RGB32);
            band.fill(Qt::black);
            for (int y = 0; y < rows; ++y)
                memcpy(band.scanLine(y), image.constScanLine(top + y), size_t(image.bytesPerLine()));
            writer.addRows(band, rows);
        }
        EXPECT_EQ(writer.finish(), whole) << bandRows << " rows a band";
    }
    // Alpha is dropped, other formats are taken too.
    QImage translucent = image.convertToFormat(QImage::Format_ARGB32);
    translucent.setPixel(0, 0, qRgba(10, 20, 30, 0));
    EXPECT_EQ(decoded(encodePng(translucent)).pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(decoded(encodePng(image.convertToFormat(QImage::Format_RGB888))), image);
}

TEST(PngWriter, RefusesWhatDoesNotFitThePicture)
{
    const QImage band = testImage(4, 5);
    EXPECT_THROW(PngWriter(0, 4), Error);
    {
        PngWriter writer(4, 4);
        EXPECT_THROW(writer.addRows(band, 5), Error); // more rows than the picture has
        EXPECT_THROW(writer.addRows(testImage(3, 4), 4), Error);
        writer.addRows(band, 2);
        EXPECT_THROW(writer.finish(), Error); // rows still missing
        writer.addRows(band, 2);
        EXPECT_FALSE(writer.finish().isEmpty());
        EXPECT_THROW(writer.finish(), Error);
    }
    EXPECT_THROW(encodePng(QImage()), Error);
}

TEST(PngInfo, ReadsTheHeaderAndRefusesWhatIsNoPng)
{
    const PngInfo own = pngInfo(encodePng(testImage(9, 4)));
    EXPECT_EQ(own.width, 9);
    EXPECT_EQ(own.height, 4);
    EXPECT_TRUE(own.rgb8);

    QByteArray qtPng;
    QBuffer buffer(&qtPng);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(testImage(9, 4).convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG"));
    EXPECT_FALSE(pngInfo(qtPng).rgb8); // with alpha

    const QByteArray png = encodePng(testImage(9, 4));
    for (const QByteArray &bad :
         {QByteArray(), QByteArray("GIF89a"), png.left(30), png.left(png.size() - 12)})
        EXPECT_THROW(pngInfo(bad), Error) << bad.size();
}

TEST(PdfPage, OnePageWhoseImageIsThePngsOwnData)
{
    const QByteArray png = encodePng(testImage(40, 100));
    const QSizeF a4(595.2756, 841.8898);
    const QByteArray pdf = pdfPageWithPng(png, a4, QRectF(24, 24, 100, 250));
    ASSERT_TRUE(pdf.startsWith("%PDF-1.4\n"));
    EXPECT_TRUE(pdf.endsWith("%%EOF\n"));
    EXPECT_EQ(pdf.count("/Type /Page "), 1);
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 595.2756 841.8898]"));
    // The unit square onto the rectangle, the page's y axis pointing up: 841.8898 − 24 − 250.
    EXPECT_TRUE(pdf.contains("q 100.0000 0 0 250.0000 24.0000 567.8898 cm /Im0 Do Q"));
    EXPECT_TRUE(pdf.contains("/Subtype /Image /Width 40 /Height 100"));
    EXPECT_TRUE(pdf.contains("/Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 40"));

    // The image's stream is the PNG's compressed rows, its length as announced.
    const QByteArray data = idatData(png);
    const QByteArray marker = "/Length " + QByteArray::number(data.size()) + " >>\nstream\n";
    const qsizetype start = pdf.indexOf(marker);
    ASSERT_GE(start, 0);
    EXPECT_EQ(pdf.mid(start + marker.size(), data.size()), data);
    EXPECT_EQ(pdf.mid(start + marker.size() + data.size(), 10), QByteArray("\nendstream"));

    // Every cross-reference entry points at its object, and startxref at the table.
    const qsizetype xref = pdf.lastIndexOf("\nxref\n") + 1;
    const QRegularExpression startxref(QStringLiteral("startxref\n(\\d+)\n"));
    EXPECT_EQ(startxref.match(QString::fromLatin1(pdf)).captured(1).toLongLong(), xref);
    const QList<QByteArray> lines = pdf.mid(xref).split('\n');
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[1], QByteArray("0 7"));
    for (int object = 1; object <= 6; ++object) {
        const QByteArray entry = lines[2 + object];
        ASSERT_EQ(entry.size() + 1, 20) << "entries are 20 bytes";
        EXPECT_TRUE(pdf.mid(entry.left(10).toLongLong())
                        .startsWith(QByteArray(QByteArray::number(object) + " 0 obj\n")))
            << object;
    }
}

TEST(PdfPage, APngOfAnotherKindIsWrittenAgainFirst)
{
    const QImage image = testImage(12, 8);
    QByteArray qtPng;
    QBuffer buffer(&qtPng);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG"));
    const QByteArray pdf = pdfPageWithPng(qtPng, QSizeF(100, 100), QRectF(0, 0, 12, 8));
    EXPECT_TRUE(pdf.contains("/Width 12 /Height 8"));
    EXPECT_TRUE(pdf.contains(idatData(encodePng(image))));
    EXPECT_THROW(pdfPageWithPng(QByteArray("not a png"), QSizeF(100, 100), QRectF()), Error);
}

} // namespace
