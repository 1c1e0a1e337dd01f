/*
 * Turns a window's position into settings text and back, and fits a saved rectangle to the present
 * screens. The parser accepts just the form the writer produces, so altered text yields no
 * placement instead of a guessed one. The functions share no state, and the fitting step takes its
 * screens as arguments.
 */
#include "app/window_placement.h"

#include <QStringList>
#include <algorithm>

namespace ravelto::ui {

namespace {
constexpr int kLimit = 100000;
const QString kMaximized = QStringLiteral("max");

qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    // Widened before multiplying: 100000 by 100000 is 10000000000, too large for an int.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}
} // namespace

std::optional<WindowPlacement> parseWindowPlacement(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4 && parts.size() != 5)
        return std::nullopt;
    int figures[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Only what this build writes: ASCII digits with an optional minus, no blanks.
        figures[i] = parts[i].toInt(&ok);
        // Writing the number back and comparing rejects forms toInt accepts, such as "+5" or
        // "007".
        if (!ok || parts[i] != QString::number(figures[i]) || figures[i] < -kLimit || figures[i] > kLimit)
            return std::nullopt;
    }
    if (figures[2] <= 0 || figures[3] <= 0)
        return std::nullopt;
    if (parts.size() == 5 && parts[4] != kMaximized)
        return std::nullopt;
    return WindowPlacement{QRect(figures[0], figures[1], figures[2], figures[3]), parts.size() == 5};
}

QString windowPlacementText(const WindowPlacement &placement)
{
    const QRect &r = placement.normal;
    QString text = QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    if (placement.maximized)
        text += QLatin1Char(',') + kMaximized;
    return text;
}

QRect placeOnScreens(const QRect &saved, const QList<QRect> &available, const QSize &minimum)
{
    if (available.isEmpty())
        return saved;
    QRect screen = available.front();
    qint64 best = 0;
    for (const QRect &area : available) {
        const qint64 common = overlap(saved, area);
        // On equal overlap the earlier screen stays chosen.
        if (common > best) {
            best = common;
            screen = area;
        }
    }
    // The minimum is applied last, so it wins over a smaller screen.
    const int width = std::max(std::min(saved.width(), screen.width()), minimum.width());
    const int height = std::max(std::min(saved.height(), screen.height()), minimum.height());
    // Inside the screen, its start corner first should the window still be larger.
    const int x = std::max(std::min(saved.x(), screen.x() + screen.width() - width), screen.x());
    // A window 860 high saved at y 500 on a screen from 0 to 1080 moves up to 220.
    const int y = std::max(std::min(saved.y(), screen.y() + screen.height() - height), screen.y());
    return QRect(x, y, width, height);
}

} // namespace ravelto::ui
