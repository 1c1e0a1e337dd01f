#include "app/main_window.h"

#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/floating_button.h"
#include "kit/form_keys.h"
#include "kit/layout.h"
#include "kit/live_instances.h"
#include "kit/messenger.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr int kThemeFadeMs = 200;
} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    LiveInstances<MainWindow>::add(this);
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Ravelto"));
    setMinimumSize(360, 520);
    resize(1100, 720);

    m_host = new QWidget(this);
    m_host->setObjectName(QStringLiteral("contentHost"));
    auto *layout = new QVBoxLayout(m_host);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator(m_host);
    layout->addWidget(m_navigator);
    setCentralWidget(m_host);

    m_messenger = new Messenger(m_host);
    Overlay::setDefaultHost(m_host);
    qApp->installEventFilter(this);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, guarded([this] { handleEscape(); }));
    // Ctrl+K and Command+K.
    addShortcuts(this, QKeySequence(Qt::CTRL | Qt::Key_K), Qt::WindowShortcut, this,
                 [this] { handleSearchShortcut(); });
}

MainWindow::~MainWindow()
{
    LiveInstances<MainWindow>::remove(this);
    if (Overlay::defaultHost() == m_host) {
        MainWindow *newest = LiveInstances<MainWindow>::newest();
        Overlay::setDefaultHost(newest ? newest->m_host : nullptr);
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the application passes here: only three kinds are looked at.
    if (event->type() == QEvent::KeyPress &&
        pressFocusedButtonOnEnter(watched, static_cast<QKeyEvent *>(event)))
        return true;
    // Before Tab moves the focus, where the key first lands: a page's floating button
    // comes after the controls made since it was (the home's cards), as it reads last.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        QWidget *focus = QApplication::focusWidget();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
            watched == (focus ? static_cast<QObject *>(focus) : this) && (!focus || focus->window() == this))
            FloatingButton::keepLastInTabOrder(this);
    }
    // Tab into a column from outside it (the floating button round to the top) brings
    // the control it reaches into sight, as Tab within the column does.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        auto *w = static_cast<QWidget *>(watched);
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && w->window() == this)
            revealInColumns(w);
    }
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::MouseButtonPress)
        return QMainWindow::eventFilter(watched, event);
    const QWidget *popup =
        event->type() == QEvent::ShortcutOverride ? QApplication::activePopupWidget() : nullptr;
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && popup && popup->parentWidget() &&
        popup->parentWidget()->window() == this) {
        m_popupEscape = true;
        // Only for this key: a shortcut that did not come leaves no mark behind.
        QTimer::singleShot(0, this, [this] { m_popupEscape = false; });
    }
    // A key (not a modifier alone) puts the window in keyboard use, as Tab does: a dialog that
    // Escape or Enter opened shows which of its buttons has the focus.
    if (event->type() == QEvent::ShortcutOverride && !testAttribute(Qt::WA_KeyboardFocusChange) &&
        watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta) {
            setAttribute(Qt::WA_KeyboardFocusChange, true);
            if (QWidget *focus = focusWidget())
                focus->update();
        }
    }
    // The mouse's back button does what Escape does: an editor with changes asks first.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::BackButton && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        handleEscape();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && testAttribute(Qt::WA_KeyboardFocusChange) &&
        watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this) {
        setAttribute(Qt::WA_KeyboardFocusChange, false);
        if (QWidget *focus = focusWidget())
            focus->update();
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::pressFocusedButtonOnEnter(QObject *watched, const QKeyEvent *key)
{
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Where the key first lands, the focused button itself (not its parents as it goes up).
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || button != QApplication::focusWidget() || button->window() != this)
        return false;
    // A form's keys decide what Enter does there (a chip leaves it to the form's button).
    for (const QWidget *w = button; w; w = w->parentWidget())
        if (formEnterKeysOf(w))
            return false;
    if (button->isEnabled())
        button->click();
    return true;
}

MainWindow *MainWindow::instance()
{
    return LiveInstances<MainWindow>::newest();
}

void MainWindow::handleEscape()
{
    // An Escape that a drop-down's open list took (it closes the list on the key's first
    // event) reaches the window too: the list closes alone.
    if (m_popupEscape) {
        m_popupEscape = false;
        return;
    }
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    if (Overlay::dismissTop(m_host))
        return;
    if (!m_navigator->canPop())
        return;
    if (auto *page = qobject_cast<Page *>(m_navigator->top()))
        page->requestBack();
    else
        m_navigator->pop();
}

bool MainWindow::hasUnsavedEditor() const
{
    for (QObject *child : m_host->children())
        if (auto *overlay = qobject_cast<Overlay *>(child); overlay && overlay->hasUnsavedChanges())
            return true;
    for (int i = 0; i < m_navigator->count(); ++i)
        if (auto *page = qobject_cast<Page *>(m_navigator->widget(i)); page && page->hasUnsavedChanges())
            return true;
    return false;
}

void MainWindow::handleSearchShortcut()
{
    if (m_search)
        m_search();
}

WindowPlacement MainWindow::placement() const
{
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    return {normal ? geometry() : normalGeometry(), isMaximized()};
}

void MainWindow::restorePlacement(const WindowPlacement &placement)
{
    QList<QRect> areas;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        areas.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas.append(screen->availableGeometry());
    setGeometry(placeOnScreens(placement.normal, areas, minimumSize()));
    if (placement.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::crossFade(const std::function<void()> &change)
{
    // A fade still running ends now: the new one starts from the frame as it shows.
    delete m_fade.data();
    const int ms = animationMs(kThemeFadeMs);
    if (ms <= 0 || !isVisible() || m_host->size().isEmpty()) {
        change();
        return;
    }
    const QPixmap before = m_host->grab();
    change();
    auto *fade = new QLabel(this);
    fade->setObjectName(QStringLiteral("themeFade"));
    fade->setAttribute(Qt::WA_TransparentForMouseEvents);
    fade->setPixmap(before);
    fade->setGeometry(m_host->geometry());
    auto *opacity = new QGraphicsOpacityEffect(fade);
    opacity->setOpacity(1.0);
    fade->setGraphicsEffect(opacity);
    fade->show();
    fade->raise();
    auto *animation = new QPropertyAnimation(opacity, "opacity", fade);
    animation->setDuration(ms);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QPropertyAnimation::finished, fade, &QObject::deleteLater);
    animation->start();
    m_fade = fade;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window stays until the manager confirms; exitApp then ends the process.
    event->ignore();
    if (m_askingExit)
        return;
    m_askingExit = true;
    QPointer<MainWindow> self = this;
    const auto askExit = [self] {
        confirmExit([self](bool leave) {
            if (self)
                self->m_askingExit = false;
            if (leave)
                exitApp();
        });
    };
    // An editor's unsaved edits would go with the window: that is asked first.
    if (!hasUnsavedEditor())
        return askExit();
    askToDiscardChanges(this, [self, askExit](bool discard) {
        if (discard)
            askExit();
        else if (self)
            self->m_askingExit = false;
    });
}

} // namespace ravelto::ui
