#pragma once

// The one QApplication of the UI benchmarks (offscreen unless QT_QPA_PLATFORM says
// otherwise), with the bundled fonts and the right-to-left layout.

#include "kit/fonts.h"

#include <QApplication>
#include <cstdlib>

inline void ensureApplication()
{
    if (qApp)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "ravelto_bench_ui";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    ravelto::ui::loadBundledFonts();
    QApplication::setLayoutDirection(Qt::RightToLeft);
}
