#include "app/app_gate.h"

#include "app/auto_sync.h"
#include "app/root_app.h"
#include "core/clock.h"
#include "core/store.h"
#include "kit/error_guard.h"
#include "kit/navigator.h"
#include "kit/store_listener.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
AppGate::StartCheck &startCheck()
{
    static AppGate::StartCheck check;
    return check;
}
} // namespace

AppGate::AppGate(AppStore &store, QWidget *home, std::unique_ptr<AutoSyncClient> client,
                 std::unique_ptr<OneShotTimer> timer, QWidget *parent)
    : QWidget(parent), m_store(store), m_home(home),
      m_client(client ? std::move(client) : createAutoSyncClient(store))
{
    setObjectName(QStringLiteral("appGate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(home);
    m_scheduler = new AutoSyncScheduler(store, *m_client, std::move(timer), this);
    // The sync follows every write, whichever page covers the home.
    m_listener = new StoreListener(
        store, this, [this] { built(); }, StoreListener::When::always);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            guarded([this](Qt::ApplicationState state) { applicationStateChanged(state); }));
    // The first build follows the gate's insertion, as every later one follows a notification.
    m_listener->notify();
    // After the home's first frame: the request's set-up (the network, TLS) is not
    // what the manager waits for to see the home.
    if (startCheck())
        onFirstPaint(this, [this] {
            if (const StartCheck &check = startCheck())
                check(*this);
        });
}

void AppGate::setStartCheck(StartCheck check)
{
    startCheck() = std::move(check);
}

AppGate::~AppGate()
{
    m_scheduler->stop();
}

void AppGate::built()
{
    if (m_forcedGate)
        return;
    m_scheduler->onBuilt();
}

void AppGate::showForcedUpdate(QWidget *gate)
{
    if (m_forcedGate)
        return;
    m_scheduler->stop();
    m_forcedGate = gate;
    layout()->addWidget(gate);
    if (m_home) {
        m_home->hide();
        m_home->deleteLater();
    }
    // Pages opened over the home meanwhile (the only building opened at start, a page the
    // manager went to before the answer came) would hide the gate and keep the data at hand.
    if (Navigator *nav = Navigator::instance(); nav && nav->root() == this)
        nav->popToRoot();
}

void AppGate::applicationStateChanged(Qt::ApplicationState state)
{
    if (m_resume.onStateChanged(state, nowMillis()) && !m_forcedGate)
        m_scheduler->onResumed();
}

void AppGate::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *top = window();
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
}

bool AppGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow) {
        if ((event->type() == QEvent::WindowStateChange && m_watchedWindow->isMinimized()) ||
            event->type() == QEvent::Hide)
            m_resume.onWindowHidden(nowMillis());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ravelto::ui
