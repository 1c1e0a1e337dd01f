// Writes the logo at the sizes the application draws it (assets/icon/logo-<pixels>.png),
// each made from assets/icon/logo.png with the same smooth scaling the application
// would apply at run time, so a drawn picture is the same pixel for pixel and the
// start-up decodes a few kilobytes instead of the 1024 × 1024 original. Run it again
// when the logo changes (the suite's LogoPictures test fails until then):
//
//   cmake --build build --target ravelto_logo_sizes && build/ravelto_logo_sizes assets/icon

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/icon");
    const QImage logo(QDir(folder).filePath(QStringLiteral("logo.png")));
    if (logo.isNull()) {
        std::fprintf(stderr, "no logo.png in %s\n", qPrintable(folder));
        return 1;
    }
    // The splash (108), the home placeholder (96), the about card (48) and the home's
    // header (44) at one and two device pixels per point, and the window icon's sizes.
    for (int pixels : {16, 24, 32, 44, 48, 64, 88, 96, 108, 128, 192, 216, 256}) {
        const QImage scaled =
            logo.scaled(QSize(pixels, pixels), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QString path = QDir(folder).filePath(QStringLiteral("logo-%1.png").arg(pixels));
        if (!scaled.save(path, "PNG", 0)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
