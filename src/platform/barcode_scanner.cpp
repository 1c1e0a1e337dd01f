#include "platform/barcode_scanner.h"

#include "core/handoff.h"
#include "platform/late_modules.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <atomic>

namespace ravelto::platform {
namespace {

// Frames from the default camera through the camera module. Frames are read on a
// worker thread one at a time: while one is being read the newer ones are
// only shown, so a slow reader never queues frames up.
class CameraBarcodeScanner : public BarcodeScanner {
public:
    ~CameraBarcodeScanner() override
    {
        *m_alive = false;
        stop();
    }

    bool hasCamera() const override
    {
        const CameraModule *module = cameraModule();
        return module && module->hasCamera();
    }

    // A second start while the camera runs does nothing (the feed keeps its camera).
    void start() override
    {
        const CameraModule *module = cameraModule();
        if (!module) {
            Q_EMIT cameraFailed(QStringLiteral("دوربینی پیدا نشد."));
            return;
        }
        if (!m_feed)
            m_feed.reset(module->createFeed());
        m_feed->start([this](const QImage &frame) { onFrame(frame); },
                      [this](const QString &message) { Q_EMIT cameraFailed(message); });
    }

    void stop() override
    {
        if (m_feed)
            m_feed->stop();
    }

private:
    void onFrame(const QImage &image)
    {
        Q_EMIT frameReady(image);
        if (m_reading)
            return;
        m_reading = true;
        const std::shared_ptr<std::atomic_bool> alive = m_alive;
        CameraBarcodeScanner *self = this;
        runOnPool([image, alive, self]() {
            const QList<DetectedCode> codes = decodeBarcodes(image);
            // Back on the UI thread; the scanner may be gone by then.
            postTo(qApp, [alive, self, codes]() {
                if (!*alive) // the page closed meanwhile
                    return;
                self->m_reading = false;
                if (!codes.isEmpty())
                    Q_EMIT self->detected(codes);
            });
        });
    }

    std::unique_ptr<CameraFeed> m_feed;
    bool m_reading = false;
    std::shared_ptr<std::atomic_bool> m_alive = std::make_shared<std::atomic_bool>(true);
};

BarcodeScanner::Factory &factory()
{
    static BarcodeScanner::Factory f;
    return f;
}

} // namespace

void BarcodeScanner::scanFile(const QString &path)
{
    QString error;
    const QList<DetectedCode> codes = decodeBarcodeFile(path, &error);
    if (!error.isEmpty()) {
        Q_EMIT fileFailed(error);
        return;
    }
    Q_EMIT detected(codes);
}

std::unique_ptr<BarcodeScanner> BarcodeScanner::create()
{
    if (factory())
        return factory()();
    return std::make_unique<CameraBarcodeScanner>();
}

void BarcodeScanner::setFactory(Factory f)
{
    factory() = std::move(f);
}

} // namespace ravelto::platform
