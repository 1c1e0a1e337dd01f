// The camera module (libravelto_camera.so): the default camera's frames through Qt
// Multimedia, loaded the first time a scanner is started or asked for a camera.

#include "platform/late_modules.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace ravelto::platform {
namespace {

// Turns the default camera's video into a stream of QImage callbacks, handed out through a small
// table of two functions. The session and sink live as long as the feed, while a camera exists
// only between start and stop. Frames run from the camera through the session to the sink, whose
// signal calls the stored callback.
class MultimediaFeed : public CameraFeed {
public:
    MultimediaFeed()
    {
        m_session.setVideoSink(&m_sink);
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink, [this](const QVideoFrame &frame) {
            if (!m_frame)
                return;
            const QImage image = frame.toImage();
            if (!image.isNull())
                m_frame(image);
        });
    }
    ~MultimediaFeed() override { stop(); }

    void start(std::function<void(const QImage &)> frame,
               std::function<void(const QString &)> failed) override
    {
        // A second start while a camera exists changes nothing, callbacks included; after a camera
        // error, too, stop must come first.
        if (m_camera)
            return;
        m_frame = std::move(frame);
        m_failed = std::move(failed);
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            // Reported before start returns; m_camera stays null, so a later start looks for a
            // device again.
            m_failed(QStringLiteral("دوربینی پیدا نشد."));
            return;
        }
        m_camera = new QCamera(device);
        QObject::connect(m_camera, &QCamera::errorOccurred, m_camera,
                         [this](QCamera::Error, const QString &text) {
                             if (m_failed)
                                 m_failed(QStringLiteral("دوربین در دسترس نیست: ") + text);
                         });
        m_session.setCamera(m_camera);
        m_camera->start();
    }

    void stop() override
    {
        if (!m_camera)
            return;
        m_camera->stop();
        // The session lets go of the camera before it is deleted.
        m_session.setCamera(nullptr);
        delete m_camera;
        m_camera = nullptr;
    }

private:
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    QCamera *m_camera = nullptr;
    std::function<void(const QImage &)> m_frame;
    std::function<void(const QString &)> m_failed;
};

bool hasCamera()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

CameraFeed *createFeed()
{
    // Nothing here keeps the pointer, so the receiver has to delete the feed.
    return new MultimediaFeed;
}

const CameraModule kModule{hasCamera, createFeed};

} // namespace
} // namespace ravelto::platform

// C linkage keeps the symbol unmangled, so it can be looked up by its plain name.
extern "C" Q_DECL_EXPORT const ravelto::platform::CameraModule *ravelto_camera_module()
{
    return &ravelto::platform::kModule;
}
