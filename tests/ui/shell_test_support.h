#pragma once

// Helpers shared by the shell tests: a main window with its navigator, overlays and
// snackbar host, the theme applied, nothing else.

#include "shell/main_window.h"
#include "shell/messenger.h"
#include "shell/overlay.h"
#include "shell/theme.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace shell_test {

inline std::unique_ptr<ravelto::ui::MainWindow> makeWindow()
{
    ravelto::ui::applyThemeToApplication(ravelto::ui::buildTheme(false, false, 1.0));
    auto window = std::make_unique<ravelto::ui::MainWindow>();
    window->resize(900, 700);
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    return window;
}

// The button of the top overlay with the given object name.
inline QPushButton *overlayButton(const char *name)
{
    ravelto::ui::Overlay *top = ravelto::ui::Overlay::top();
    return top ? top->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
}

inline void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A tap on the barrier, away from the panel.
inline void tapOutside(ravelto::ui::Overlay *overlay)
{
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
}

} // namespace shell_test
