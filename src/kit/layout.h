#pragma once

#include <QMargins>
#include <Qt>

class QWidget;

namespace ravelto::ui {

// Padding of a page body: the sides centre the content at most 880 wide and are
// never below 20 (nor above 4000); top and bottom as given.
QMargins pagePaddingForWidth(int windowWidth, int top = 12, int bottom = 100);
// The same for the window that holds the widget.
QMargins pagePadding(const QWidget *context, int top = 12, int bottom = 100);

// A window at least 1000 logical pixels wide.
bool isWideWidth(int windowWidth);
bool isWideLayout(const QWidget *context);

// The width of the window that holds the widget (the widget's own when it has none).
int windowWidthOf(const QWidget *context);

// The start side of a line in that direction, as an absolute side: a Latin text
// (which would otherwise sit on the left in right to left) and a painter that
// follows a right-to-left direction (which would mirror a side that is not
// absolute) keep it there.
Qt::Alignment startSide(bool rightToLeft);

// The start side of a line in the application's direction, for Latin text too
// (which would otherwise sit on the left in right to left), vertically centred.
Qt::Alignment startAlignment();

} // namespace ravelto::ui
