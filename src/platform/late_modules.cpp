/*
 * Finds the late modules on disk and hands out their function tables. Each accessor passes a
 * library name and an entry symbol to load, which has resolveModule search the folders and then
 * calls the entry point found. The result stays in a function-local static, so the search runs
 * once per module, even with several threads calling, and a null from a failed load is kept for
 * the rest of the process.
 */
#include "platform/late_modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

namespace ravelto::platform {

namespace {

// Loads lib<name>.so and resolves its entry point; the library stays loaded for the
// rest of the process.
QFunctionPointer resolveModule(const char *name, const char *entry)
{
    const QString base = QString::fromLatin1(name);
    // The executable's folder, also in a process without a QCoreApplication.
    const QString folder =
        QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    for (const QString &dir : {folder, QDir(folder).filePath(QStringLiteral(".."))}) {
        // QLibrary adds the platform's prefix and suffix, so "ravelto_camera" also matches
        // libravelto_camera.so. Its destructor does not unload, which keeps the returned pointer
        // valid.
        QLibrary library(QDir(dir).filePath(base));
        if (library.load())
            if (QFunctionPointer function = library.resolve(entry))
                return function;
    }
    return nullptr;
}

template <class Module, class Entry> const Module *load(const char *name, const char *entry)
{
    // The symbol is looked up by a string, so the compiler cannot check that Entry matches the
    // module's exported function; the two must be changed together.
    const auto function = reinterpret_cast<Entry>(resolveModule(name, entry));
    return function ? function() : nullptr;
}

} // namespace

const CameraModule *cameraModule()
{
    static const CameraModule *module =
        load<CameraModule, RaveltoCameraEntry>("ravelto_camera", "ravelto_camera_module");
    return module;
}

const KeychainModule *keychainModule()
{
    static const KeychainModule *module =
        load<KeychainModule, RaveltoKeychainEntry>("ravelto_keychain", "ravelto_keychain_module");
    return module;
}

const BarcodeModule *barcodeModule()
{
    static const BarcodeModule *module =
        load<BarcodeModule, RaveltoBarcodeEntry>("ravelto_barcodes", "ravelto_barcodes_module");
    return module;
}

const PdfTextModule *pdfTextModule()
{
    static const PdfTextModule *module =
        load<PdfTextModule, RaveltoPdfTextEntry>("ravelto_pdftext", "ravelto_pdftext_module");
    return module;
}

} // namespace ravelto::platform
