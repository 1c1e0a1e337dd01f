#pragma once

// A picture like a phone photo of a utility bill: off-white paper under uneven
// light with sensor noise, some printed lines, and the bill's barcode drawn by
// the barcode writer, slightly turned. Deterministic for a given seed.

#include "platform/barcodes.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>

inline QImage billPhoto(const QString &digits, int width = 4000, int height = 3000,
                        ravelto::platform::BarcodeKind kind = ravelto::platform::BarcodeKind::itf,
                        double angle = 2.5, quint32 seed = 7)
{
    QImage photo(width, height, QImage::Format_RGB32);
    // Light falling off from the upper left.
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int shade = 236 - (x * 30 / width) - (y * 40 / height);
            line[x] = qRgb(shade, shade - 3, shade - 10);
        }
    }
    QPainter p(&photo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(QPen(QColor(60, 60, 70), width / 800));
    // Table lines and text blocks of the bill.
    for (int i = 0; i < 14; ++i) {
        const int y = height / 12 + i * height / 22;
        p.drawLine(width / 8, y, width * 7 / 8, y);
        p.fillRect(width / 6, y + height / 80, width / 3, height / 120, QColor(90, 90, 100));
    }
    const int codeWidth = width * 2 / 5;
    const QImage code = ravelto::platform::barcodeImage(kind, digits, codeWidth, height / 14);
    QTransform turn;
    turn.translate(width / 2.0, height * 0.82);
    turn.rotate(angle);
    p.setTransform(turn);
    p.drawImage(QPointF(-code.width() / 2.0, -code.height() / 2.0), code);
    p.end();
    // Sensor noise.
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(rng.bounded(25u)) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                           qBound(0, qBlue(c) + n, 255));
        }
    }
    return photo;
}
