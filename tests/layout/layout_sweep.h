#pragma once

// The geometry sweep: the application's own frame (RootApp: the main window, the
// gate, the home) over a store seeded in a temporary folder, a page opened in it
// as a manager would open it, and the window resized over a grid of client sizes
// at every text size the settings offer.
//
// After each resize the event loop must go idle: a turn of processEvents that
// delivers no event at all. The bound is counted in turns, never in time, so a
// loaded machine cannot fail it: a layout that converges takes a few turns (a
// resize, the relayouts it posts, the paint), one that feeds itself posts again
// in every turn and never goes idle. A turn is one processEvents call: Qt sends
// in it only the events posted before it began, so even a loop that re-posts
// itself returns to the sweep, which names the page and the size.
//
// A loop that never returns to the sweep (a layout that recurses inside one
// event) is caught by the watchdog: a thread that ends the process with the
// page and the size when the sweep has made no step for minutes.

#include "core/store.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace ravelto::ui {
class MainWindow;
class RootApp;
} // namespace ravelto::ui

namespace layout_sweep {

// The bound: a resize settles within this many turns of the event loop and
// delivers at most this many events in all. A converging resize of the deepest
// page takes up to 12 turns (a changed size hint climbs the widget tree one level
// a turn, and the main window moves its central widget through an animation of no
// duration) and a few hundred events (each test prints what its pages took); a
// relayout that feeds itself never settles, and one that re-posts itself within a
// turn passes any count of events.
constexpr int kMostTurns = 40;
constexpr qint64 kMostEvents = 200000;

// The text sizes the settings offer.
inline const QList<double> kScales = {1.0, 1.15, 1.3};

// Client sizes: widths 360 to 1600, heights 600 to 1000, with the sizes a
// maximised window has on common screens (1280×880, 1280×860, 1000×880) and a
// phone-like 360×800 always in.
QList<QSize> clientSizes(const QList<int> &widths, const QList<int> &heights);
// The widths and heights of the full sweep: heights every 40 (the bands in which
// a list's content meets its viewport are 40 and more high), widths at the
// narrow, the wide line and the wide sizes.
QList<int> sweepWidths();
QList<int> sweepHeights();

// What a store holds for a sweep.
struct Dataset {
    int buildings = 0;
    int units = 0;    // in each building
    int invoices = 0; // in each building, over the last months, some paid
};

// The application's frame over a seeded store, started and at its home.
class SweepApp {
public:
    explicit SweepApp(const Dataset &data);
    ~SweepApp();
    ravelto::ui::RootApp &root() const { return *m_root; }
    ravelto::ui::MainWindow &window() const;
    ravelto::AppStore &store() const;
    // The ids of the seeded buildings, and of the first building's units and invoices.
    QStringList buildingIds() const;
    QStringList unitIds() const;
    QStringList invoiceIds() const;
    // Sets the stored text size as the settings page does (the frame restyles).
    void setTextScale(double scale);
    // Closes every dialog and sheet and goes back to the home.
    void backToHome();

    struct Folder;

private:
    std::unique_ptr<Folder> m_folder;
    std::unique_ptr<ravelto::ui::RootApp> m_root;
};

// The result of letting the loop run after a change.
struct Settled {
    bool idle = false;
    int turns = 0;     // processEvents calls until the idle one
    qint64 events = 0; // events delivered meanwhile
    QString busiest;   // the kinds and receivers seen most, when it did not settle
};

// Runs the event loop turn by turn until a turn delivers no event, at most `turns`
// turns and kMostEvents events (past which the loop is starved until it returns).
Settled settle(int turns = kMostTurns);

// The resizes swept so far in this process, and the most turns and events one that
// went idle took.
struct SettleRecord {
    int mostTurns = 0;
    qint64 mostEvents = 0;
    qint64 settles = 0;
};
SettleRecord &settleRecord();

// A page of the sweep: its name and how to reach it from the home (the push, a
// tab, a dialog). `open` returns false when the page could not be reached.
struct SweepPage {
    QString name;
    std::function<bool(SweepApp &app)> open;
};

// One freeze found: the page, the text size, the client size, what kept the loop busy.
struct Freeze {
    QString page;
    double scale = 1;
    QSize size;
    QString detail;
    QString text() const;
};

// One control that does not fit: it lies outside the window (or is cut by the
// widget that holds it) with no way to scroll to it, or its text is drawn below
// the legible floor.
struct Misfit {
    QString page;
    double scale = 1;
    QSize size;
    QString what; // "outside", "cut", "small text"
    QString control;
    QString detail;
    QString text() const;
};

// Walks the sizes (each width's heights one way, the next width's back, as a
// hand dragging the corner does) at every scale, after the page is opened at each
// scale; returns the freezes. `check`, when given, runs at each settled size.
QList<Freeze> sweepPage(SweepApp &app, const SweepPage &page, const QList<QSize> &sizes,
                        const QList<double> &scales = kScales,
                        const std::function<void(QWidget *window, double scale, QSize size)> &check = {});

// The controls of the window that do not fit at this size and scale.
QList<Misfit> misfitsOf(QWidget *window, const QString &page, double scale, QSize size);

// The watchdog: names what the sweep is doing now; when nothing is named anew for
// `kStallSeconds`, it writes the last name and ends the process with a failure.
constexpr int kStallSeconds = 240;
void watchdogStep(const QString &what);

} // namespace layout_sweep
