#pragma once

#include <QString>

namespace ravelto::ui {

// Family names of the two bundled fonts.
inline const QString kTextFontFamily = QStringLiteral("Vazirmatn");
inline const QString kIconFontFamily = QStringLiteral("Material Icons Round");

// Registers the fonts embedded in the executable; returns false when any is missing.
bool loadBundledFonts();

} // namespace ravelto::ui
