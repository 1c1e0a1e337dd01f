#pragma once

// Picture files written without holding the picture whole: a PNG written band
// by band as the rows are drawn, and a one-page PDF that carries a PNG's
// compressed pixels as they stand (the PDF's Flate filter with PNG predictors
// reads the PNG's own data), so the PDF shows exactly the PNG's pixels and
// costs no second encoding.

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <memory>

namespace ravelto::platform {

// An opaque RGB picture of a fixed size written as PNG (8 bits a channel, no
// interlacing), the rows handed over top to bottom in bands of any height.
class PngWriter {
public:
    PngWriter(int width, int height);
    ~PngWriter();
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    // Appends the first `rows` rows of the band, an image as wide as the
    // picture; rows past the picture's height are refused.
    void addRows(const QImage &band, int rows);
    // The file's bytes, once every row has been added. Throws Error otherwise.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The PNG of a whole image (its alpha, if any, dropped).
QByteArray encodePng(const QImage &image);

// What a PNG says of itself, read from its header.
struct PngInfo {
    int width = 0;
    int height = 0;
    bool rgb8 = false; // 8-bit RGB without alpha or interlacing: embeddable as it is
};
// Throws Error when the bytes are not a PNG.
PngInfo pngInfo(const QByteArray &png);

// A PDF document of one page `page` points large, the PNG drawn into
// `imageRect` (points, measured from the page's top-left corner). A PNG of any
// other kind than pngInfo's rgb8 is decoded and written again first. Throws
// Error when the bytes are not a readable PNG.
QByteArray pdfPageWithPng(const QByteArray &png, const QSizeF &page, const QRectF &imageRect);

} // namespace ravelto::platform
