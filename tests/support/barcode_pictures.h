#pragma once

// Pictures of barcodes as a label printer or a barcode program draws them,
// made with zxing's writer: every module the same whole number of pixels,
// bars of a given height, a white border of a given width, and for a linear
// code optionally a band under the bars where the digits are printed. A zint
// picture at --scale=N has 2N pixels per module and bars 50 modules high
// (--height=H: H modules); zintLikeBill() draws that.

#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <QTransform>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <algorithm>
#include <exception>

namespace barcode_pictures {

struct Drawing {
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::ITF;
    int module = 2;        // pixels per module
    int barHeight = 100;   // pixels, linear codes only
    int border = 0;        // white pixels on every side
    int digitsBand = 0;    // pixels under the bars with the text, linear codes only
    bool quietZone = true; // ten modules (four for a matrix code) inside the border
};

// The code drawn black on white, Format_Grayscale8; null when the writer refuses the text.
inline QImage draw(const QString &text, const Drawing &d)
{
    ZXing::BitMatrix modules;
    try {
        ZXing::MultiFormatWriter writer(d.format);
        writer.setMargin(0);
        if (d.format == ZXing::BarcodeFormat::QRCode)
            writer.setEncoding(ZXing::CharacterSet::UTF8);
        modules = writer.encode(text.toStdString(), 1, 1);
    } catch (const std::exception &) {
        return {};
    }
    const bool linear = ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes).testFlag(d.format);
    const int quiet = d.quietZone ? (linear ? 10 : 4) * d.module : 0;
    const int codeWidth = modules.width() * d.module;
    const int codeHeight = linear ? d.barHeight : modules.height() * d.module;
    const int band = linear ? d.digitsBand : 0;
    QImage out(codeWidth + 2 * (quiet + d.border), codeHeight + band + 2 * (quiet + d.border),
               QImage::Format_Grayscale8);
    out.fill(255);
    const int left = quiet + d.border;
    const int top = quiet + d.border;
    for (int y = 0; y < codeHeight; ++y) {
        uchar *line = out.scanLine(top + y);
        const int row = linear ? 0 : y / d.module;
        for (int x = 0; x < codeWidth; ++x) {
            if (modules.get(x / d.module, row))
                line[left + x] = 0;
        }
    }
    if (band > 0) {
        QPainter p(&out);
        QFont font = p.font();
        font.setPixelSize(std::max(6, band * 3 / 4));
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(left, top + codeHeight, codeWidth, band), Qt::AlignCenter, text);
    }
    return out;
}

// A 26-digit bill barcode as zint draws it: --barcode=3 (interleaved 2 of 5)
// --scale=N --height=H, the digits printed under the bars, in a white border.
inline QImage zintLikeBill(const QString &digits, int scale, int border, int heightModules = 50)
{
    Drawing d;
    d.format = ZXing::BarcodeFormat::ITF;
    d.module = 2 * scale;
    d.barHeight = heightModules * d.module;
    d.digitsBand = 8 * d.module;
    d.border = border;
    d.quietZone = false; // zint draws none for this symbology
    return draw(digits, d);
}

// The picture turned by `degrees` clockwise; what a turn that is not a quarter
// leaves uncovered is white paper.
inline QImage rotated(const QImage &image, qreal degrees)
{
    const QTransform turn = QTransform().rotate(degrees);
    if (qRound(degrees) % 90 == 0)
        return image.transformed(turn);
    const QRect bounds = turn.mapRect(QRectF(image.rect())).toAlignedRect();
    QImage paper(bounds.size(), QImage::Format_Grayscale8);
    paper.fill(255);
    QPainter p(&paper);
    p.translate(paper.width() / 2.0, paper.height() / 2.0);
    p.rotate(degrees);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QPointF(-image.width() / 2.0, -image.height() / 2.0), image);
    return paper;
}

// Grain as of a cheap camera: every pixel off by up to ±amplitude/2. Deterministic.
inline QImage withNoise(QImage grey, int amplitude, quint32 seed = 3)
{
    QRandomGenerator rng(seed);
    for (int y = 0; y < grey.height(); ++y) {
        uchar *line = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            line[x] = uchar(qBound(0, line[x] + int(rng.bounded(amplitude)) - amplitude / 2, 255));
    }
    return grey;
}

// Pictures side by side (or one above the other) on white, `gap` pixels apart.
inline QImage sideBySide(const QList<QImage> &pictures, int gap, bool vertical = false)
{
    int width = 0;
    int height = 0;
    for (const QImage &p : pictures) {
        width = vertical ? std::max(width, p.width()) : width + p.width() + gap;
        height = vertical ? height + p.height() + gap : std::max(height, p.height());
    }
    QImage out(width + (vertical ? 2 * gap : gap), height + (vertical ? gap : 2 * gap),
               QImage::Format_Grayscale8);
    out.fill(255);
    QPainter painter(&out);
    int at = gap;
    for (const QImage &p : pictures) {
        painter.drawImage(vertical ? gap : at, vertical ? at : gap, p);
        at += (vertical ? p.height() : p.width()) + gap;
    }
    return out;
}

} // namespace barcode_pictures
