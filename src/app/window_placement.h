#pragma once

// Where the window stood when the application was last left, so the next start
// opens it there: kept in the settings as "ui.window", written as
// "x,y,width,height" of the window's inner area as it is when neither maximised nor
// minimised, then ",max" when it was maximised ("120,80,1280,860,max").

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace ravelto::ui {

inline const QString kWindowPlacementKey = QStringLiteral("ui.window");

struct WindowPlacement {
    QRect normal; // the window's inner area when neither maximised nor minimised
    bool maximized = false;
    bool operator==(const WindowPlacement &) const = default;
};

// The stored text, or none when it is not one this build writes: four integers (the
// size positive, every figure within ±100000) and nothing after them but ",max".
std::optional<WindowPlacement> parseWindowPlacement(const QString &text);
QString windowPlacementText(const WindowPlacement &placement);

// Where a window last at `saved` goes on the screens there are now (their available
// areas, the primary first): on the screen that holds most of it (the primary when it
// lies on none of them, its screen having gone), no larger than that screen's area
// (and no smaller than `minimum`), moved inside it. With no screen it stays as saved.
QRect placeOnScreens(const QRect &saved, const QList<QRect> &available, const QSize &minimum);

} // namespace ravelto::ui
