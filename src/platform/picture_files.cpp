#include "platform/picture_files.h"

#include "core/errors.h"

#include <QList>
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

void appendChunk(QByteArray &out, const char (&type)[5], const char *data, qsizetype size)
{
    appendBigEndian(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(size + 4));
    appendBigEndian(out, quint32(crc));
}

// One chunk of a PNG: its type and where its data lies in the bytes.
struct PngChunk {
    QByteArray type;
    qsizetype offset = 0;
    qsizetype size = 0;
};

// The chunks up to IEND, checked to lie inside the bytes; throws on a file that is no PNG.
std::vector<PngChunk> pngChunks(const QByteArray &png)
{
    const QString broken = QStringLiteral("فایل تصویر خراب است.");
    if (!png.startsWith(kPngSignature))
        throw Error(broken);
    std::vector<PngChunk> chunks;
    qsizetype at = kPngSignature.size();
    while (at + 12 <= png.size()) {
        const quint32 size = qFromBigEndian<quint32>(png.constData() + at);
        if (size > quint32(png.size() - at - 12))
            throw Error(broken);
        chunks.push_back({png.mid(at + 4, 4), at + 8, qsizetype(size)});
        at += 12 + qsizetype(size);
        if (chunks.back().type == "IEND")
            return chunks;
    }
    throw Error(broken);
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

    ~State() { deflateEnd(&zip); }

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
    s.row.resize(1 + 3 * size_t(width));
    s.row[0] = 0; // filter "none": the report pictures' flat runs compress best unfiltered
    s.out.resize(kOutChunk);
    // Level 1: a picture of text and flat colour gains little from more effort.
    if (deflateInit2(&s.zip, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Error(pngFailure());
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
    if (s.finished || rows < 0 || rows > band.height() || band.width() != s.width ||
        rows > s.height - s.rowsWritten)
        throw Error(pngFailure());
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

PngInfo pngInfo(const QByteArray &png)
{
    const std::vector<PngChunk> chunks = pngChunks(png);
    if (chunks.front().type != "IHDR" || chunks.front().size != 13)
        throw Error(QStringLiteral("فایل تصویر خراب است."));
    const char *h = png.constData() + chunks.front().offset;
    PngInfo info;
    info.width = int(qFromBigEndian<quint32>(h));
    info.height = int(qFromBigEndian<quint32>(h + 4));
    info.rgb8 = h[8] == 8 && h[9] == 2 && h[10] == 0 && h[11] == 0 && h[12] == 0;
    if (info.width <= 0 || info.height <= 0)
        throw Error(QStringLiteral("فایل تصویر خراب است."));
    return info;
}

QByteArray pdfPageWithPng(const QByteArray &png, const QSizeF &page, const QRectF &imageRect)
{
    PngInfo info = pngInfo(png);
    QByteArray own;
    if (!info.rgb8) {
        const QImage image = QImage::fromData(png, "PNG");
        if (image.isNull())
            throw Error(QStringLiteral("فایل تصویر خراب است."));
        own = encodePng(image);
        info = pngInfo(own);
    }
    const QByteArray &source = own.isEmpty() ? png : own;
    std::vector<PngChunk> data;
    qsizetype dataSize = 0;
    for (const PngChunk &chunk : pngChunks(source)) {
        if (chunk.type == "IDAT") {
            data.push_back(chunk);
            dataSize += chunk.size;
        }
    }

    const auto num = [](double v) { return QByteArray::number(v, 'f', 4); };
    // The image's unit square onto the rectangle; the page's y axis points up.
    const QByteArray content = "q " + num(imageRect.width()) + " 0 0 " + num(imageRect.height()) + ' ' +
                               num(imageRect.left()) + ' ' +
                               num(page.height() - imageRect.top() - imageRect.height()) + " cm /Im0 Do Q\n";
    const QByteArray width = QByteArray::number(info.width);

    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    pdf.reserve(dataSize + 4096);
    QList<qsizetype> offsets;
    const auto object = [&](const QByteArray &dictionary) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + dictionary;
    };
    const auto endObject = [&] { pdf += "\nendobj\n"; };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    endObject();
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    endObject();
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(page.width()) + ' ' + num(page.height()) +
           "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
    endObject();
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    endObject();
    // The PNG's zlib stream as it is: PNG predictors (a filter byte before each row) are the PDF's 10 to 15.
    object("<< /Type /XObject /Subtype /Image /Width " + width + " /Height " +
           QByteArray::number(info.height) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"
           " /DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns " +
           width + " >> /Length " + QByteArray::number(dataSize) + " >>\nstream\n");
    for (const PngChunk &chunk : data)
        pdf.append(source.constData() + chunk.offset, chunk.size);
    pdf += "\nendstream";
    endObject();
    object("<< /Producer (Ravelto) /Creator (Ravelto) >>");
    endObject();

    const qsizetype xref = pdf.size();
    const QByteArray count = QByteArray::number(offsets.size() + 1);
    pdf += "xref\n0 " + count + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + count + " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace ravelto::platform
