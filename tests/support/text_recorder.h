#pragma once

// A paint device that keeps the texts a widget paints on it, and paints nothing: a
// test renders a widget onto it and reads what it drew (a name whole, or shortened).

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QTextItem>
#include <cmath>
#include <limits>

namespace test_support {

// A paint device of a size and resolution that draws nothing of its own: a test's
// engine beside it keeps what a widget rendered onto it paints.
class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size, double dpi = 96) : m_size(size), m_dpi(dpi) {}

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return int(m_size.width() * 25.4 / m_dpi);
        case PdmHeightMM:
            return int(m_size.height() * 25.4 / m_dpi);
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return int(std::round(m_dpi));
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    double m_dpi;
};

// Keeps the texts a widget paints, and paints nothing; and apart, those drawn by a
// painter scaled down (a text squeezed into its room by a transform).
class TextRecorder : public RecordingDevice {
public:
    explicit TextRecorder(QSize size) : RecordingDevice(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }
    QStringList shrunk() const { return m_engine.shrunk; }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        QStringList texts;
        QStringList shrunk;
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            texts << item.text();
            if (painter() && std::abs(painter()->combinedTransform().m22()) < 0.999)
                shrunk << item.text();
        }
        Type type() const override { return QPaintEngine::User; }
    };
    mutable Engine m_engine;
};

} // namespace test_support
