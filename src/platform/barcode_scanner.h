#pragma once

// The camera barcode scanner: a live preview and the codes seen in it. On a
// machine without a camera (most desktops) the scan page offers a picked
// picture instead, read by decodeBarcodeFile.
//
// Pages ask BarcodeScanner::create() for a scanner of their own and drop it
// when they close; tests install a factory of doubles with setFactory().

#include "platform/barcodes.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace ravelto::platform {

class BarcodeScanner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BarcodeScanner() override = default;

    // Whether a camera can be started at all.
    virtual bool hasCamera() const = 0;
    // Starts the preview and the reading of its frames; does nothing without a
    // camera (cameraFailed tells why).
    virtual void start() = 0;
    virtual void stop() = 0;
    // Reads a picked picture; its codes come through `detected` (none found:
    // an empty list), an unreadable file through `fileFailed`.
    virtual void scanFile(const QString &path);

    using Factory = std::function<std::unique_ptr<BarcodeScanner>()>;
    static std::unique_ptr<BarcodeScanner> create();
    // Replaces what create() builds; an empty function restores the camera scanner.
    static void setFactory(Factory factory);

Q_SIGNALS:
    // The newest preview frame, for the page to paint.
    void frameReady(const QImage &frame);
    // The codes read from one frame or file, in the reader's order. A frame
    // without a code reports nothing; a file without a code reports an empty list.
    void detected(const QList<ravelto::platform::DetectedCode> &codes);
    // The camera could not start or stopped working (Persian message).
    void cameraFailed(const QString &message);
    void fileFailed(const QString &message);
};

// A scanner for tests: no frames of its own; the test reports detections.
class FakeBarcodeScanner : public BarcodeScanner {
    Q_OBJECT
public:
    using BarcodeScanner::BarcodeScanner;
    bool hasCamera() const override { return camera; }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void report(const QStringList &texts)
    {
        QList<DetectedCode> codes;
        for (const QString &t : texts)
            codes.append({t, BarcodeKind::other});
        Q_EMIT detected(codes);
    }
    bool camera = false;
    int starts = 0;
    int stops = 0;
};

} // namespace ravelto::platform
