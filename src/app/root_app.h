#pragma once

#include "core/database.h"
#include "kit/theme.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace ravelto {
class AppStore;
class StartLoad;
} // namespace ravelto

namespace ravelto::ui {

class MainWindow;
class StoreListener;

// The appearance settings, read from the store's settings (defaults while it loads).
// "themeMode": exactly "light" or "dark" choose, anything else follows the system.
ThemeMode themeModeSetting(const AppStore *store);
// "ui.highContrast": exactly "1".
bool highContrast(const AppStore *store);
// "ui.fontScale" as the nearest of the offered sizes 1.0, 1.15 and 1.3; 1.0 when
// absent, not a number, or not a usable size (zero, negative, infinite).
double fontScale(const AppStore *store);
double parseFontScale(const QString &value);

// The platform's text scale factor (Qt on the desktop scales whole windows, not text: 1.0).
double platformTextScale();
// The platform factor clamped to 0.9 … 1.2, times the stored font scale.
double effectiveTextScale(double platformFactor, double storedScale);

// Application-wide Persian setup: right-to-left layout, the Persian locale, Qt's own
// Persian texts for its built-in controls, the bundled fonts.
void installPersianLocale();

// The root of the application: opens the database, creates the one store, starts
// loading it on a worker thread (core/start_load.h) and shows the window with the
// splash meanwhile; what the worker loaded is taken over once the splash has been
// painted. Every (coalesced) store notification rebuilds the frame: appearance and
// home.
//
// A failed open or load keeps the splash, which then shows what went wrong, with
// the file and what the user can do, in place of its ring (and the red snackbar).
// After the home's first frame the database's integrity check runs; a file open
// read-only is then announced once, in a snackbar.
class RootApp : public QObject {
    Q_OBJECT
public:
    explicit RootApp(const QString &dataFolder = QString(), QObject *parent = nullptr);
    ~RootApp() override;

    // Starts the load, applies the default appearance and shows the window with the
    // splash; the loaded store is taken over once the splash has painted and the
    // load has ended, whichever comes last.
    void start();

    MainWindow &window() const { return *m_window; }
    // nullptr when the database could not be opened.
    AppStore *store() const { return m_store.get(); }
    AppDatabase *database() const { return m_database.get(); }
    bool showingHome() const { return m_homeShown; }

    // What Ctrl+K opens once the store has loaded (the global search).
    void setSearchOpener(std::function<void()> opener) { m_searchOpener = std::move(opener); }

    // Keeps where the window stands in the settings, for the next start (run as the
    // application quits). A file that takes no write keeps the place it had, and so
    // does a store that has not loaded (a quit on the splash).
    void saveWindowPlacement();

    // The frame as the store now says (called for every coalesced notification).
    void rebuildFrame();

    // The failure the splash shows, if the start failed.
    const std::optional<OpenFailure> &startupFailure() const { return m_failure; }
    // Whether the read-only notice has been shown.
    bool announcedReadOnly() const { return m_announcedReadOnly; }

Q_SIGNALS:
    // The splash's first frame has been painted.
    void splashPainted();
    // The home's first frame has been painted (after the store loaded).
    void homePainted();

private:
    void load();
    // Takes the load over once it has ended and the splash has painted.
    void takeLoad();
    void fail(const OpenFailure &failure);
    void announceReadOnly();

    QString m_dataFolder;
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<MainWindow> m_window;
    std::optional<OpenFailure> m_failure;
    bool m_announcedReadOnly = false;
    std::function<void()> m_searchOpener;
    bool m_loadStarted = false;
    bool m_splashPainted = false;
    std::unique_ptr<StartLoad> m_load;
    // Asks the system's keychain its first question while the store loads.
    std::thread m_keychain;
    bool m_homeShown = false;
    // The look last applied to the application; none before the first rebuild.
    std::optional<Theme> m_applied;
};

// Calls fn once, right after the widget's first paint event.
void onFirstPaint(QWidget *widget, std::function<void()> fn);

} // namespace ravelto::ui
