/*
 * Writes two kinds of picture file in memory, a PNG through zlib and a PDF through Qt's writer.
 * PNG rows pass one at a time from a band into a row buffer, through deflate into a fixed output
 * buffer, and from there as IDAT chunks into the growing result; the bands must add up to exactly
 * the declared height before finish. The PDF side keeps one painter open over its pages, then
 * gives Qt's bytes and the text log to the text module, and falls back to Qt's bytes. Both writers
 * yield their result once: a second finish throws.
 */
#include "platform/picture_files.h"

#include "core/errors.h"
#include "platform/late_modules.h"

#include <QBuffer>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>
#include <vector>
#include <zlib.h>

namespace ravelto::platform {

namespace {

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr int kOutChunk = 1 << 16; // the size of the IDAT chunks written

QString pngFailure()
{
    return QStringLiteral("ساخت فایل تصویر ناموفق بود.");
}

void appendBigEndian(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// PNG counts only the data in a chunk's length but covers type and data with the CRC, hence the
// start mark taken after the length and the size + 4. IHDR thus has a length of 13 and a CRC over
// 17 bytes; IEND passes no data, so its CRC covers the type alone.
void appendChunk(QByteArray &out, const char (&type)[5], const char *data, qsizetype size)
{
    appendBigEndian(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(size + 4));
    appendBigEndian(out, quint32(crc));
}

} // namespace

// ---- PngWriter ----

struct PngWriter::State {
    int width = 0;
    int height = 0;
    int rowsWritten = 0;
    bool finished = false;
    z_stream zip{};
    std::vector<unsigned char> row; // the filter byte and one row of RGB
    std::vector<unsigned char> out; // deflate's output, written out as IDAT chunks
    QByteArray bytes;

    // On a z_stream that is still zero-filled deflateEnd only returns an error, so this also holds
    // when the constructor throws before deflateInit2 has run.
    ~State() { deflateEnd(&zip); }

    // Moves deflate's output into an IDAT chunk once the buffer is full, or whatever is there when
    // `all` is set, then offers deflate the whole buffer again. Chunks therefore hold 65536 bytes,
    // except perhaps the last, and an empty one is not written.
    void drain(bool all)
    {
        const qsizetype produced = qsizetype(out.size()) - zip.avail_out;
        if (produced > 0 && (all || zip.avail_out == 0)) {
            appendChunk(bytes, "IDAT", reinterpret_cast<const char *>(out.data()), produced);
            zip.next_out = out.data();
            zip.avail_out = uInt(out.size());
        }
    }
};

PngWriter::PngWriter(int width, int height) : m_state(std::make_unique<State>())
{
    if (width <= 0 || height <= 0)
        throw Error(pngFailure());
    State &s = *m_state;
    s.width = width;
    s.height = height;
    // One filter byte and three bytes a pixel: a width of 100 makes a row of 301 bytes.
    s.row.resize(1 + 3 * size_t(width));
    s.row[0] = 0; // filter "none": the report pictures' flat runs compress best unfiltered
    s.out.resize(kOutChunk);
    // Level 1: a picture of text and flat colour gains little from more effort.
    if (deflateInit2(&s.zip, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Error(pngFailure());
    // drain() takes the buffer's size less avail_out as the amount produced, so both fields must
    // start out covering the whole buffer.
    s.zip.next_out = s.out.data();
    s.zip.avail_out = uInt(s.out.size());

    s.bytes = kPngSignature;
    char header[13];
    qToBigEndian(quint32(width), header);
    qToBigEndian(quint32(height), header + 4);
    header[8] = 8;  // bits a channel
    header[9] = 2;  // RGB
    header[10] = 0; // deflate
    header[11] = 0; // the adaptive filter set
    header[12] = 0; // not interlaced
    appendChunk(s.bytes, "IHDR", header, 13);
}

PngWriter::~PngWriter() = default;

void PngWriter::addRows(const QImage &band, int rows)
{
    State &s = *m_state;
    // The rows are compared with the room left instead of being added to rowsWritten, so no sum
    // can overflow: at height 100 with 90 written, 10 more pass and 11 throw. Refusing before the
    // first deflate leaves the stream as it was.
    if (s.finished || rows < 0 || rows > band.height() || band.width() != s.width ||
        rows > s.height - s.rowsWritten)
        throw Error(pngFailure());
    // Both formats keep a pixel as one 32-bit QRgb and are read in place, the alpha ignored; other
    // formats are converted first.
    const bool direct = band.format() == QImage::Format_RGB32 || band.format() == QImage::Format_ARGB32;
    const QImage rgb = direct ? band : band.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y) {
        const auto *pixel = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        unsigned char *to = s.row.data() + 1;
        for (int x = 0; x < s.width; ++x) {
            *to++ = uchar(qRed(pixel[x]));
            *to++ = uchar(qGreen(pixel[x]));
            *to++ = uchar(qBlue(pixel[x]));
        }
        s.zip.next_in = s.row.data();
        s.zip.avail_in = uInt(s.row.size());
        // Deflate pauses when its output buffer is full, so a row can take several rounds, with
        // drain() making room in between. The row must be used up before the loop ends, because
        // the next one overwrites the same buffer.
        while (s.zip.avail_in > 0) {
            if (deflate(&s.zip, Z_NO_FLUSH) == Z_STREAM_ERROR)
                throw Error(pngFailure());
            s.drain(false);
        }
    }
    s.rowsWritten += rows;
}

QByteArray PngWriter::finish()
{
    State &s = *m_state;
    if (s.finished || s.rowsWritten != s.height)
        throw Error(pngFailure());
    int status = Z_OK;
    // Z_FINISH is repeated until Z_STREAM_END, since what deflate still holds may fill the buffer
    // more than once. Only the last round forces out a partly filled buffer.
    while (status != Z_STREAM_END) {
        status = deflate(&s.zip, Z_FINISH);
        if (status == Z_STREAM_ERROR)
            throw Error(pngFailure());
        s.drain(status == Z_STREAM_END);
    }
    appendChunk(s.bytes, "IEND", nullptr, 0);
    s.finished = true;
    return std::move(s.bytes);
}

QByteArray encodePng(const QImage &image)
{
    if (image.isNull())
        throw Error(pngFailure());
    PngWriter writer(image.width(), image.height());
    writer.addRows(image, image.height());
    return writer.finish();
}

// ---- PDF ----

struct PdfPages::State {
    // Members are destroyed in reverse order, so the painter goes before the writer it paints on,
    // and the writer before the buffer it writes to.
    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    PdfTextLog log;
    bool finished = false;
    bool textMapped = false;
};

PdfPages::PdfPages(const QSizeF &pagePoints, const QString &title) : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    s.buffer.open(QIODevice::WriteOnly);
    s.writer = std::make_unique<QPdfWriter>(&s.buffer);
    // One device unit a point, the page's own size, no margins: the pages place everything themselves.
    s.writer->setResolution(72);
    s.writer->setPageLayout(QPageLayout(QPageSize(pagePoints, QPageSize::Point), QPageLayout::Portrait,
                                        QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    s.writer->setTitle(title);
    s.writer->setCreator(QStringLiteral("Ravelto"));
    if (!s.painter.begin(s.writer.get()))
        throw Error(QStringLiteral("ساخت فایل PDF ناموفق بود."));
}

PdfPages::~PdfPages()
{
    // The painter is still active when finish() was never called; it is ended here while its
    // writer and buffer exist.
    if (m_state->painter.isActive())
        m_state->painter.end();
}

QPainter &PdfPages::painter()
{
    return m_state->painter;
}

void PdfPages::newPage()
{
    if (m_state->finished || !m_state->writer->newPage())
        throw Error(QStringLiteral("ساخت فایل PDF ناموفق بود."));
    // The log moves on only once the writer has, so a page that could not be begun leaves it where
    // it was.
    m_state->log.newPage();
}

PdfTextLog &PdfPages::textLog()
{
    return m_state->log;
}

bool PdfPages::textMapped() const
{
    return m_state->textMapped;
}

QByteArray PdfPages::finish()
{
    State &s = *m_state;
    // The order counts: ending the painter completes the document, then the writer is released,
    // and only then is the buffer closed and read.
    if (s.finished || !s.painter.end())
        throw Error(QStringLiteral("ساخت فایل PDF ناموفق بود."));
    s.finished = true;
    s.writer.reset();
    s.buffer.close();
    if (s.log.isEmpty())
        return s.buffer.data();
    // Without the module (or when it refuses the document) the text stays as Qt wrote it.
    if (const PdfTextModule *module = pdfTextModule()) {
        QByteArray mapped = module->mapText(s.buffer.data(), s.log);
        if (!mapped.isEmpty()) {
            s.textMapped = true;
            return mapped;
        }
    }
    return s.buffer.data();
}

} // namespace ravelto::platform
