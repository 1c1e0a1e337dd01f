#pragma once

// The values the settings screen offers for the settings that take a number.
// A stored value outside them (it may come from another device) reads as the
// nearest offered one, so every reader and the screen agree.

#include <QList>
#include <QString>

namespace ravelto {

// "ui.fontScale": normal, large, very large.
const QList<double> &fontScaleChoices();
// "ui.overdueDays".
const QList<int> &overdueDayChoices();

// The offered value nearest to the given one (the smaller of two equally near).
double nearestFontScale(double scale);
int nearestOverdueDays(int days);

// How the screen stores a text size: its shortest decimal text, "1.0" for normal.
QString fontScaleText(double scale);

} // namespace ravelto
