#pragma once

// Picture files: a PNG written band by band as its rows are drawn, without
// holding the picture whole, and a PDF document of pages drawn with a painter,
// whose texts stay text (shaped glyphs of the embedded font) and whose shapes
// stay shapes.

#include "platform/pdf_text_log.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;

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

// A PDF document of pages of one size, drawn one after the other with one
// painter whose units are the page's points, measured from its top-left corner.
// Whoever draws glyphs on it tells its text log what they stand for, and the
// document's text then reads back as drawn (pdf_text_log.h).
class PdfPages {
public:
    PdfPages(const QSizeF &pagePoints, const QString &title);
    ~PdfPages();
    PdfPages(const PdfPages &) = delete;
    PdfPages &operator=(const PdfPages &) = delete;

    // The painter on the current page (the first one at the start).
    QPainter &painter();
    // Ends the current page and begins the next.
    void newPage();
    // What the glyphs drawn stand for, told as they are drawn.
    PdfTextLog &textLog();
    // Ends the last page and returns the document's bytes. Throws Error when
    // the document could not be written.
    QByteArray finish();
    // Whether the finished document's text is the log's (false when nothing was
    // logged, or the text module is missing or refused the document).
    bool textMapped() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace ravelto::platform
