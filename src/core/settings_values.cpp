/*
 * Holds the offered values in lists built on first use, and snaps a given number to the closest of
 * them.
 */
#include "core/settings_values.h"

#include <cmath>

namespace ravelto {
namespace {

template <class T> T nearest(const QList<T> &choices, T value)
{
    // The list must not be empty, as its first value is the starting candidate.
    T best = choices.front();
    for (T c : choices) {
        // The strict comparison keeps the earlier of two equally near values: 11 is 4 away from
        // both 7 and 15 and gives 7.
        if (std::abs(double(c) - double(value)) < std::abs(double(best) - double(value)))
            best = c;
    }
    return best;
}

} // namespace

const QList<double> &fontScaleChoices()
{
    static const QList<double> choices = {1.0, 1.15, 1.3};
    return choices;
}

const QList<int> &overdueDayChoices()
{
    static const QList<int> choices = {7, 15, 30, 45, 60};
    return choices;
}

double nearestFontScale(double scale)
{
    return nearest(fontScaleChoices(), scale);
}

int nearestOverdueDays(int days)
{
    return nearest(overdueDayChoices(), days);
}

QString fontScaleText(double scale)
{
    QString text = QString::number(scale, 'g', 6);
    // 1.15 prints as "1.15", but 1.0 prints as "1" and needs the ".0" added.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace ravelto
