#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class QFrame;
class QVariantAnimation;

namespace ravelto::ui {

enum class OverlayKind { dialog, sheet };

struct OverlayOptions {
    OverlayKind kind = OverlayKind::dialog;
    // A tap on the barrier closes the overlay without a result unless this is false.
    bool dismissible = true;
    // Widest the panel may be (dialogs 560, sheets 640 unless set).
    int maxWidth = 0;
    // The least distance a dialog keeps from the window's edges, on every side.
    int inset = 40;
    // When 0 or more, a dialog sits this far below the window's top instead of centred.
    int top = -1;
    // When set, the distance below the top for the window's size, asked again whenever
    // the window changes size (in place of `top`).
    std::function<int(const QSize &window)> topFor;
    // When above 0, a dialog opens with its inset animated over this many milliseconds:
    // the panel comes up onto its place from a larger inset while it and the barrier fade in.
    int openAnimationMs = 0;
    // Whether the panel rises onto its place while it opens; without, it only fades in.
    bool openRises = true;
    // How much the barrier darkens the page below (black at this opacity).
    double barrierOpacity = 0.54;
    // A sheet with sheetHeight above 0 opens at that share of the window's height instead of
    // its content's. With a sheetMinHeight below a sheetMaxHeight as well, its handle drags it
    // (mouse or touch) between the two shares; let go after a drag down past the least share,
    // it closes without a result. The content is never rebuilt: it only gets another height.
    double sheetHeight = 0;
    double sheetMinHeight = 0;
    double sheetMaxHeight = 0;
    // The button Enter presses while it is enabled (form_keys.h): Enter in a one-line
    // field or on the panel, Ctrl+Enter from anywhere in it. Unset, it is the panel's
    // primary (filled) button; a focused action button takes Enter for itself.
    QPointer<QAbstractButton> enterButton;
    // A close that would throw edits away (Escape, a tap outside, a drag down, the
    // window's close) first asks "تغییرات ذخیره نشده کنار گذاشته شود؟" while they differ
    // from what the panel held when it opened (every field, switch, chip, choice and
    // value button inside it, or hasUnsavedChanges when given). Untouched, it closes at
    // once. Only a panel whose fields are no edits (a search, a picker) turns it off.
    bool asksBeforeDiscard = true;
    std::function<bool()> hasUnsavedChanges;

    // A sheet that opens at `initial` of the window's height and drags between min and max.
    static OverlayOptions draggableSheet(double initial, double min, double max);
};

// An in-window modal layer: a dimming barrier over the whole window and a panel,
// a centred dialog or a sheet at the bottom. The result comes back through a
// callback when it closes; nothing waits in a nested event loop.
class Overlay : public QWidget {
    Q_OBJECT
public:
    using Kind = OverlayKind;
    using Options = OverlayOptions;
    using ResultCallback = std::function<void(const QVariant &result)>;

    // Shows content over the host (the main window unless given). onClosed receives the
    // result given to finish(), or an invalid QVariant when closed without one.
    static Overlay *open(QWidget *content, ResultCallback onClosed = {}, Options options = {},
                         QWidget *host = nullptr);
    // The same, bound to a context object (the page or dialog that asked): when the
    // context is destroyed first, the overlay closes and onClosed is dropped, so an
    // answer never reaches a page that has gone.
    static Overlay *open(QWidget *content, QObject *context, ResultCallback onClosed, Options options = {},
                         QWidget *host = nullptr);

    // Closes this overlay with a result; the callback runs after it has gone.
    void finish(const QVariant &result = {});

    // The overlay that contains a widget (a panel's buttons close their own overlay).
    static Overlay *of(const QWidget *inside);
    // The topmost open overlay of the host (the main window unless given), or nullptr.
    static Overlay *top(QWidget *host = nullptr);
    static int openCount(QWidget *host = nullptr);
    // Closes the topmost overlay without a result; false when none is open.
    static bool closeTop(QWidget *host = nullptr);
    // What Escape does: the topmost overlay closes as the user asked it to (an editor
    // with changes asks first, see requestClose); false when none is open.
    static bool dismissTop(QWidget *host = nullptr);

    // A close without a result that the user asked for: an editor whose edits would be
    // lost asks before it goes; anything else closes at once.
    void requestClose();
    // An editor's edits differ from what it held when it opened.
    bool hasUnsavedChanges() const;

    // The window content overlays cover when no host is given (set by the main window).
    static void setDefaultHost(QWidget *host);
    static QWidget *defaultHost();

    QWidget *content() const { return m_content; }
    QFrame *panel() const { return m_panel; }
    Kind kind() const { return m_options.kind; }
    bool isDismissible() const { return m_options.dismissible; }
    // The rectangle of the panel, in the overlay's coordinates (where it settles when
    // it is still opening).
    QRect panelRect() const;
    bool isOpening() const { return m_opening != nullptr; }
    // A sheet its handle can drag (see OverlayOptions::draggableSheet).
    bool isDraggable() const;
    // The share of the window's height a sheet with a set height now takes.
    double sheetExtent() const { return m_extent; }
    // The strip at the top of a sheet that holds its handle (nullptr for a dialog).
    QWidget *sheetHandle() const { return m_handleRow; }

Q_SIGNALS:
    void finished(const QVariant &result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab go round the panel's own controls, never to the page below.
    bool focusNextPrevChild(bool next) override;

private:
    Overlay(QWidget *host, QWidget *content, ResultCallback onClosed, Options options);
    void bindTo(QObject *context);
    void layoutPanel();
    void startOpening(int ms);
    void placePanel();
    bool dragSheet(QEvent *event);
    void watchFields();

    QWidget *m_content = nullptr;
    QFrame *m_panel = nullptr;
    QWidget *m_handleRow = nullptr;
    ResultCallback m_onClosed;
    Options m_options;
    QPointer<QObject> m_context;
    bool m_hasContext = false;
    QPointer<QWidget> m_previousFocus;
    QRect m_target;
    QVariantAnimation *m_opening = nullptr;
    double m_openProgress = 1.0; // 0 when the opening starts, 1 once settled
    bool m_pressedOnBarrier = false;
    double m_extent = 0; // share of the host's height (sheets with a set height)
    bool m_dragging = false;
    double m_dragStartY = 0;   // global position of the press
    int m_dragStartHeight = 0; // the panel's height at the press
    int m_dragOffset = 0;      // how far a drag has pulled the sheet below its least height
    bool m_done = false;
    bool m_askingDiscard = false;
    QList<QPair<QPointer<QWidget>, QVariant>> m_fields; // an editor's fields as it opened
};

} // namespace ravelto::ui
