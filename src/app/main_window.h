#pragma once

#include "app/window_placement.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QLabel;

namespace ravelto::ui {

class Messenger;
class Navigator;
class Overlay;

// The one window: the page stack, the layer its dialogs and sheets open on, the
// snackbar host and the global shortcuts (Escape, Ctrl+K). Closing it asks first
// (whether unsaved edits may go, then whether to leave).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static MainWindow *instance();

    Navigator &navigator() const { return *m_navigator; }
    Messenger &messenger() const { return *m_messenger; }
    // The widget overlays and snackbars cover (the whole content area).
    QWidget *contentHost() const { return m_host; }

    // What Ctrl+K does (opens the search once it exists); nothing when unset.
    void setSearchHandler(std::function<void()> handler) { m_search = std::move(handler); }

    // Escape: closes the top dialog or sheet, else pops the top page; nothing at the root.
    // An editor with unsaved edits asks first.
    void handleEscape();
    // An open editor (a sheet or a page) holds edits that closing the window would lose.
    bool hasUnsavedEditor() const;
    void handleSearchShortcut();

    // Where the window stands now: its inner area as it is when neither maximised nor
    // minimised, and whether it is maximised.
    WindowPlacement placement() const;
    // Puts the window (not yet shown) where it last stood, on a screen there is now
    // (placeOnScreens), maximised when it was.
    void restorePlacement(const WindowPlacement &placement);

    // Runs change (a new look applied to the application) under a 200 ms cross-fade:
    // the window's content as it was is laid over the new one and fades out. Without a
    // shown window, or with animations instant, the change simply happens.
    void crossFade(const std::function<void()> &change);
    bool isCrossFading() const { return !m_fade.isNull(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    // A press of the mouse anywhere in the window puts it out of keyboard use, a key (Tab,
    // Escape, Enter, a letter) back in it: the kit's style draws focus rings in keyboard use only.
    // An Escape that an open drop-down list of the window takes is marked, so the window's
    // own Escape does not close the sheet or page under the list as well.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_host = nullptr;
    QPointer<QLabel> m_fade;
    Navigator *m_navigator = nullptr;
    Messenger *m_messenger = nullptr;
    std::function<void()> m_search;
    // A plain Enter on a focused button outside a form presses it, as Space does (Qt's buttons
    // there answer Space alone), before a parent that opens on Enter (a card) takes it.
    bool pressFocusedButtonOnEnter(QObject *watched, const QKeyEvent *key);
    bool m_askingExit = false;
    bool m_popupEscape = false; // the Escape now coming was taken by an open list
};

} // namespace ravelto::ui
