#pragma once

// The parts of the platform layer whose libraries the first frame does not need
// live in modules of their own, loaded the first time they are used:
//
//   libravelto_camera.so    the camera's frames (Qt Multimedia and its audio libraries)
//   libravelto_keychain.so  the system's credential store (QtKeychain)
//   libravelto_barcodes.so  reading and writing barcodes (zxing-cpp)
//   libravelto_pdftext.so   the text of a written PDF's glyphs (qpdf)
//
// Each module has one entry point (a C function returning a table of functions)
// and links only Qt and its own library, never the application's code. It is
// looked for beside the executable, then one folder up (where the tests and the
// benchmarks run from).

#include "platform/barcodes.h"
#include "platform/credentials.h"
#include "platform/pdf_text_module.h"

#include <QImage>
#include <QString>
#include <functional>

namespace ravelto::platform {

// The default camera's preview frames (camera module).
class CameraFeed {
public:
    virtual ~CameraFeed() = default;
    // Starts the camera; its frames and its failures (Persian) come through the
    // callbacks on the thread that started it, until stop() or the feed's end.
    virtual void start(std::function<void(const QImage &)> frame,
                       std::function<void(const QString &)> failed) = 0;
    virtual void stop() = 0;
};

struct CameraModule {
    bool (*hasCamera)();
    CameraFeed *(*createFeed)(); // the caller owns it
};

struct KeychainModule {
    // One keychain job, answered once through `done` on the calling thread (which
    // runs an event loop).
    void (*startJob)(KeychainBackend::Op op, const QString &service, const QString &name,
                     const QString &secret, std::function<void(SecretAnswer)> done);
};

struct BarcodeModule {
    // What decodeBarcodes answers.
    QList<DetectedCode> (*decode)(const QImage &image);
    // The code's modules, one pixel each (a single row for a linear code), black on
    // white in 8-bit grey, without a quiet zone; null when the text cannot be written.
    QImage (*encode)(BarcodeKind kind, const QString &text);
};

// The modules, loaded on the first call (from any thread); null when a module
// cannot be found or loaded.
const CameraModule *cameraModule();
const KeychainModule *keychainModule();
const BarcodeModule *barcodeModule();
const PdfTextModule *pdfTextModule();

} // namespace ravelto::platform

// The entry points, one in each module.
extern "C" {
using RaveltoCameraEntry = const ravelto::platform::CameraModule *(*)();
using RaveltoKeychainEntry = const ravelto::platform::KeychainModule *(*)();
using RaveltoBarcodeEntry = const ravelto::platform::BarcodeModule *(*)();
}
