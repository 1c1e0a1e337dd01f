/*
 * Registers the embedded font files with Qt's font database on the first call and answers later
 * calls from the remembered result.
 */
#include "kit/fonts.h"

#include <QFontDatabase>

namespace ravelto::ui {

bool loadBundledFonts()
{
    static const char *const files[] = {
        ":/assets/fonts/Vazirmatn-Light.ttf",
        ":/assets/fonts/Vazirmatn-Regular.ttf",
        ":/assets/fonts/Vazirmatn-Medium.ttf",
        ":/assets/fonts/Vazirmatn-SemiBold.ttf",
        ":/assets/fonts/Vazirmatn-Bold.ttf",
        ":/assets/fonts/Vazirmatn-ExtraBold.ttf",
        ":/assets/fonts/MaterialIconsRound-Regular.otf",
    };
    // -1 means not tried yet, 0 failed, 1 loaded.
    static int result = -1;
    if (result >= 0)
        return result == 1;
    bool ok = true;
    // The loading stands before && ok, so one failed file does not keep the rest from being
    // registered.
    for (const char *file : files)
        ok = QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0 && ok;
    result = ok ? 1 : 0;
    return ok;
}

} // namespace ravelto::ui
