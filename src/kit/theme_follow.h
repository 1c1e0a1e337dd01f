#pragma once

#include <functional>

class QWidget;

namespace ravelto::ui {

// Runs `apply` now and again whenever the widget's palette changes (every theme
// switch changes the application palette): for colours a widget was given once,
// such as the pixmaps of icon buttons. The hook lives as long as the widget.
void followTheme(QWidget *widget, std::function<void()> apply);

} // namespace ravelto::ui

#include <QColor>
#include <QString>

class QAbstractButton;
class QAction;

namespace ravelto::ui {

class IconLabel;
using ColorFn = std::function<QColor()>;

// An icon label whose colour comes from the current theme each time it changes.
IconLabel *themedIconLabel(const QString &name, double size, ColorFn color, QWidget *parent);
// A button's icon in a colour of the current theme.
void setThemedIcon(QAbstractButton *button, const QString &name, ColorFn color, double size);
// A text field's action icon (QLineEdit::addAction) in a colour of the current theme, at
// the field icon size of the current text size (fieldIconSize, kit_style.h).
void setThemedIcon(QAction *action, QWidget *owner, const QString &name, ColorFn color);

} // namespace ravelto::ui
