#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>

class QPushButton;
class QTimer;
class QVariantAnimation;

namespace ravelto::ui {

class TextLabel;

// Why a snackbar went away.
enum class SnackCloseReason {
    action,    // its action button was pressed
    timeout,   // its time ran out
    hidden,    // hidden by the application (another snackbar request, the error handler, exit)
    dismissed, // put away by the user (dragged aside)
};

struct SnackSpec {
    QString message;
    std::optional<QColor> background; // none: the theme's snackbar colours; else white text on it
    int durationMs = 4000;
    QString actionLabel; // empty: no action button
    int maxLines = 0;    // 0: as many lines as the text needs
    // Runs once when the snackbar closes, also when it is closed before it ever showed.
    std::function<void(SnackCloseReason)> onClosed;
};

// The one snackbar host of the main window: snackbars float at the bottom of the
// host (above the bottom bar of the page on top), one at a time, in the order asked. An undo snackbar
// outlives the page that asked for it, since the host is the window itself.
//
// A snackbar never stands over the control that brought it up nor over a form's buttons: it keeps
// clear of the button that had the focus when it was asked for and of every widget of the page on
// top marked with keepClearOfSnackbars (an editor page's save buttons), rising above them (and
// following them as the page scrolls). It stands in front of every dialog and sheet, clear of the
// panel of the one on top (above a sheet, below or above a dialog; over the top of a panel that
// leaves no room), so it never hides their buttons. A page's floating button rises above it. Its
// time stands still while the pointer rests on it or a button is held on it, and runs out in a
// short fade that the pointer can stop; a click on its words reaches nothing behind it and changes
// nothing.
class Messenger : public QObject {
    Q_OBJECT
public:
    explicit Messenger(QWidget *host);
    ~Messenger() override;

    // The messenger of the main window (the latest one alive), or nullptr.
    static Messenger *instance();

    // Queues a snackbar behind the one that shows; returns its id.
    int show(SnackSpec snack);
    // Closes the snackbar that shows with the reason Hidden; the next one follows.
    void hideCurrent();
    // Closes the snackbar that shows as put away by the user.
    void dismissCurrent();
    // Presses the action of the snackbar that shows, if it has one.
    void triggerAction();
    // Presses the action of the snackbar that shows when it is an undo ("بازگردانی"):
    // what Ctrl+Z (Command+Z) does anywhere in the window. False when none shows.
    bool undoCurrent();
    // Closes the one that shows and every queued one with the reason Hidden, in order,
    // so that deferred work behind them (an undo's delete) runs now. Used before exit.
    void closeAll();

    bool hasCurrent() const { return m_current.has_value(); }
    int currentId() const { return m_current ? m_current->id : 0; }
    const SnackSpec *current() const { return m_current ? &m_current->snack : nullptr; }
    int queuedCount() const { return int(m_queue.size()); }
    QWidget *currentWidget() const { return m_widget; }
    QWidget *host() const { return m_host; }

    // Multiplies every duration (tests use a small factor instead of waiting seconds).
    void setTimeScaleForTesting(double scale) { m_timeScale = scale; }

Q_SIGNALS:
    void shown(int id);
    void closed(int id, ravelto::ui::SnackCloseReason reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        int id = 0;
        SnackSpec snack;
        QPointer<QWidget> producer; // the button that had the focus when it was asked for
    };

    void showNext();
    void close(SnackCloseReason reason);
    void place();
    // The time is up: fade out and close, unless the pointer holds it.
    void leave();
    void stopLeaving();
    void pause();
    void resume();
    bool pointerOn() const;
    void watchFront(QWidget *front);
    // The rectangles (in the host) a snackbar with no panel in front keeps clear of.
    QList<QRect> keptClear();
    void watchKeptClear(const QList<QWidget *> &widgets);
    void placeLater();
    void liftFloatingButtons();
    QWidget *buildWidget(const SnackSpec &snack);

    QPointer<QWidget> m_host;
    std::deque<Entry> m_queue;
    std::optional<Entry> m_current;
    QPointer<QWidget> m_widget;
    TextLabel *m_label = nullptr;
    QTimer *m_timer = nullptr;
    int m_nextId = 1;
    bool m_closing = false;
    double m_timeScale = 1.0;
    std::optional<int> m_dragStartX;
    bool m_pressHeld = false; // a mouse button went down on the snackbar and is still down
    int m_remainingMs = -1;   // the time left while it stands still, or -1 while it runs
    QVariantAnimation *m_leaving = nullptr;
    QPointer<QWidget> m_front;          // the overlay on top, followed while the snackbar shows
    QPointer<QWidget> m_frontPanel;     // and its panel
    QList<QPointer<QWidget>> m_watched; // what it keeps clear of and their parents, followed
    bool m_placeQueued = false;
};

// Marks a widget (a form's save button) that no snackbar may stand over while its page is on top.
void keepClearOfSnackbars(QWidget *widget);
bool keepsClearOfSnackbars(const QWidget *widget);

// Cuts text to at most maxLines lines of the given width, ending the last with "…".
QString elideToLines(const QString &text, const QFont &font, int width, int maxLines);

} // namespace ravelto::ui
