// The PNG written band by band reads back as the picture; the pages of a PDF
// read back with their size, their text and their shapes.

#include "core/errors.h"
#include "platform/picture_files.h"
#include "support/pdf_tools.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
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

TEST(PdfPages, PagesOfTheSizeAskedWithTheirTextAsText)
{
    ASSERT_TRUE(testing_support::PdfFile::toolsFound()) << "poppler-utils (tools/deps.sh)";
    PdfPages pdf(QSizeF(595, 842), QStringLiteral("سند"));
    for (int page = 1; page <= 3; ++page) {
        if (page > 1)
            pdf.newPage();
        QPainter &p = pdf.painter();
        QFont font;
        font.setPixelSize(12);
        p.setFont(font);
        // Points from the top-left corner: a line near the foot of the page.
        p.drawText(QPointF(100, 800), QStringLiteral("page %1 of 3").arg(page));
        p.fillRect(QRectF(24, 24, 100, 50), Qt::red);
    }
    const QByteArray bytes = pdf.finish();
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_THROW(pdf.finish(), Error);

    const testing_support::PdfFile file(bytes);
    EXPECT_EQ(file.pages(), 3);
    EXPECT_EQ(file.pageSize(), QStringLiteral("595 x 842"));
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(file.text(page).contains(QStringLiteral("page %1 of 3").arg(page))) << page;
    // The shapes where they were drawn: 24 pt from the top-left corner at 72 dpi.
    const QImage first = file.render(1, 72);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(595, 842));
    EXPECT_EQ(QColor(first.pixel(70, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(first.pixel(20, 50)), QColor(Qt::white));
}

// Each glyph reads back as the text the log gave it, whatever its letter: a
// glyph to one text, a cluster of two glyphs to its text together, a glyph that
// stands for two texts to the one it stood for each time. A log out of step with
// the pages leaves the document as Qt wrote it.
TEST(PdfPages, EachGlyphReadsBackAsTheTextTheLogGaveIt)
{
    ASSERT_TRUE(testing_support::PdfFile::toolsFound()) << "poppler-utils (tools/deps.sh)";
    QFont font;
    font.setPixelSize(14);
    QTextLayout layout(QStringLiteral("abcab"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_EQ(runs.size(), 1);
    ASSERT_EQ(runs[0].glyphIndexes().size(), 5);
    const QList<PdfTextLog::GlyphText> texts = {
        {QStringLiteral("x"), false}, {QStringLiteral("yz"), false}, {QString(), true},
        {QStringLiteral("x"), false}, {QStringLiteral("w"), false},
    };
    const auto written = [&](bool inStep) {
        PdfPages pdf(QSizeF(595, 842), QStringLiteral("glyphs"));
        pdf.painter().drawGlyphRun(QPointF(100, 100), runs[0]);
        pdf.textLog().addRun(runs[0], texts);
        if (!inStep)
            pdf.textLog().addRun(runs[0], texts); // drawn once, told twice
        const QByteArray bytes = pdf.finish();
        return std::pair(bytes, pdf.textMapped());
    };

    const auto [mapped, wasMapped] = written(true);
    EXPECT_TRUE(wasMapped);
    EXPECT_EQ(testing_support::PdfFile(mapped).readBack(1).trimmed(), QStringLiteral("xyzxw"));
    EXPECT_EQ(testing_support::PdfFile(mapped).structureFaults(), QString());

    const auto [asWritten, notMapped] = written(false);
    EXPECT_FALSE(notMapped);
    EXPECT_EQ(testing_support::PdfFile(asWritten).readBack(1).trimmed(), QStringLiteral("abcab"));
}

} // namespace
