#include "platform/barcode_scanner.h"

#include <QCamera>
#include <QCoreApplication>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>
#include <atomic>

namespace ravelto::platform {
namespace {

// Frames from the default camera through Qt Multimedia. Frames are read on a
// worker thread one at a time: while one is being read the newer ones are
// only shown, so a slow reader never queues frames up.
class CameraBarcodeScanner : public BarcodeScanner {
public:
    CameraBarcodeScanner()
    {
        m_session.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, &CameraBarcodeScanner::onFrame);
    }
    ~CameraBarcodeScanner() override
    {
        *m_alive = false;
        stop();
    }

    bool hasCamera() const override { return !QMediaDevices::videoInputs().isEmpty(); }

    void start() override
    {
        if (m_camera)
            return;
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            Q_EMIT cameraFailed(QStringLiteral("دوربینی پیدا نشد."));
            return;
        }
        m_camera = new QCamera(device, this);
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
            Q_EMIT cameraFailed(QStringLiteral("دوربین در دسترس نیست: ") + text);
        });
        m_session.setCamera(m_camera);
        m_camera->start();
    }

    void stop() override
    {
        if (!m_camera)
            return;
        m_camera->stop();
        m_session.setCamera(nullptr);
        delete m_camera;
        m_camera = nullptr;
    }

private:
    void onFrame(const QVideoFrame &frame)
    {
        const QImage image = frame.toImage();
        if (image.isNull())
            return;
        Q_EMIT frameReady(image);
        if (m_reading)
            return;
        m_reading = true;
        const std::shared_ptr<std::atomic_bool> alive = m_alive;
        CameraBarcodeScanner *self = this;
        QThreadPool::globalInstance()->start([image, alive, self]() {
            const QList<DetectedCode> codes = decodeBarcodes(image);
            // Back on the UI thread; the scanner may be gone by then.
            QMetaObject::invokeMethod(
                qApp,
                [alive, self, codes]() {
                    if (!*alive) // the page closed meanwhile
                        return;
                    self->m_reading = false;
                    if (!codes.isEmpty())
                        Q_EMIT self->detected(codes);
                },
                Qt::QueuedConnection);
        });
    }

    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    QCamera *m_camera = nullptr;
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
