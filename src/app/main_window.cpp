#include "app/main_window.h"

#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/live_instances.h"
#include "kit/messenger.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "kit/overlay.h"

#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QShortcut>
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

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, guarded([this] { handleEscape(); }));
    // Qt maps Ctrl to Command on macOS.
    auto *search = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    search->setContext(Qt::WindowShortcut);
    connect(search, &QShortcut::activated, this, guarded([this] { handleSearchShortcut(); }));
}

MainWindow::~MainWindow()
{
    LiveInstances<MainWindow>::remove(this);
    if (Overlay::defaultHost() == m_host) {
        MainWindow *newest = LiveInstances<MainWindow>::newest();
        Overlay::setDefaultHost(newest ? newest->m_host : nullptr);
    }
}

MainWindow *MainWindow::instance()
{
    return LiveInstances<MainWindow>::newest();
}

void MainWindow::handleEscape()
{
    if (Overlay::closeTop(m_host))
        return;
    if (m_navigator->canPop())
        m_navigator->pop();
}

void MainWindow::handleSearchShortcut()
{
    if (m_search)
        m_search();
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
    confirmExit([self](bool leave) {
        if (self)
            self->m_askingExit = false;
        if (leave)
            exitApp();
    });
}

} // namespace ravelto::ui
