#include "kit/messenger.h"

#include "core/texts.h"
#include "kit/components.h"
#include "kit/error_guard.h"
#include "kit/floating_button.h"
#include "kit/live_instances.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/page.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

namespace ravelto::ui {

namespace {

constexpr int kMargin = 16;
// The least room between a snackbar and what it keeps clear of.
constexpr int kGap = 8;
constexpr int kMaxWidth = 640;
constexpr int kSwipeDistance = 80;
// The fade of a snackbar whose time is up.
constexpr int kLeaveMs = 250;
// The least time a snackbar keeps once the pointer has left it.
constexpr int kResumeMs = 2000;

} // namespace

QString elideToLines(const QString &text, const QFont &font, int width, int maxLines)
{
    if (maxLines <= 0 || width <= 0 || text.isEmpty())
        return text;
    // Broken as the label breaks it (text_cache.h), with a little room left: the
    // label's own width may be a few pixels less than the one given.
    const text_cache::Wrapped lines =
        text_cache::wrapped(text, font, width - 4, maxLines, text_cache::Breaks::words);
    return lines.cut ? lines.lines.join(QLatin1Char(' ')) : text;
}

Messenger::Messenger(QWidget *host) : QObject(host), m_host(host)
{
    LiveInstances<Messenger>::add(this);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("snackTimer"));
    // A snackbar stays its whole time: an undo offered for 6 s is there for 6 s.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, guarded([this] { leave(); }));
    if (host) {
        host->installEventFilter(this);
        // Ctrl+Z (and Command+Z) takes back what an undo snackbar offers, as its action does. A
        // text field that has the focus keeps the keys for its own undo.
        addShortcuts(host, QKeySequence(Qt::CTRL | Qt::Key_Z), Qt::WindowShortcut, this,
                     [this] { undoCurrent(); });
    }
}

bool Messenger::undoCurrent()
{
    if (!m_current || m_current->snack.actionLabel != texts::kUndo)
        return false;
    triggerAction();
    return true;
}

Messenger::~Messenger()
{
    LiveInstances<Messenger>::remove(this);
    // Callbacks are not run here: what they would reach may be gone already.
    // Whoever ends the application calls closeAll() first.
    if (m_widget)
        delete m_widget.data();
}

Messenger *Messenger::instance()
{
    return LiveInstances<Messenger>::newest();
}

int Messenger::show(SnackSpec snack)
{
    Entry entry{m_nextId++, std::move(snack), {}};
    // The button that brought it up (a click or a key gave it the focus): the snackbar keeps
    // clear of it. A floating button rises above the snackbar instead.
    if (auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        button && !qobject_cast<FloatingButton *>(button) && m_host && m_host->isAncestorOf(button))
        entry.producer = button;
    const int id = entry.id;
    m_queue.push_back(std::move(entry));
    if (!m_current && !m_closing)
        showNext();
    return id;
}

void Messenger::hideCurrent()
{
    if (m_current)
        close(SnackCloseReason::hidden);
}

void Messenger::dismissCurrent()
{
    if (m_current)
        close(SnackCloseReason::dismissed);
}

void Messenger::triggerAction()
{
    if (m_current && !m_current->snack.actionLabel.isEmpty())
        close(SnackCloseReason::action);
}

void Messenger::closeAll()
{
    // Each close may queue more (a failed delete shows its error): go on until empty,
    // but never loop for ever on a callback that keeps queueing.
    for (int guard = 0; guard < 1000 && (m_current || !m_queue.empty()); ++guard) {
        if (!m_current) {
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
        }
        close(SnackCloseReason::hidden);
    }
}

void Messenger::showNext()
{
    if (m_current || m_queue.empty())
        return;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    if (m_host) {
        m_widget = buildWidget(m_current->snack);
        place();
        m_widget->show();
        m_widget->raise();
    }
    m_timer->start(std::max(1, int(m_current->snack.durationMs * m_timeScale)));
    Q_EMIT shown(m_current->id);
}

void Messenger::close(SnackCloseReason reason)
{
    if (!m_current)
        return;
    m_timer->stop();
    stopLeaving();
    m_remainingMs = -1;
    watchFront(nullptr);
    m_pressHeld = false;
    Entry entry = std::move(*m_current);
    m_current.reset();
    if (m_widget) {
        m_widget->hide();
        m_widget->deleteLater();
        m_widget = nullptr;
        m_label = nullptr;
        m_dragStartX.reset();
    }
    watchKeptClear({});
    liftFloatingButtons();
    // While the callback runs, a snackbar it asks for waits in the queue: it must
    // not show before the closed signal of this one has gone out.
    const bool wasClosing = m_closing;
    m_closing = true;
    Q_EMIT closed(entry.id, reason);
    if (entry.snack.onClosed)
        runGuarded([&] { entry.snack.onClosed(reason); });
    m_closing = wasClosing;
    if (!m_closing)
        showNext();
}

QWidget *Messenger::buildWidget(const SnackSpec &snack)
{
    auto *frame = new QFrame(m_host);
    frame->setObjectName(QStringLiteral("snackbar"));
    frame->setAttribute(Qt::WA_StyledBackground);
    // The kit's style paints it in the theme's inverse surface (a theme switch
    // repaints a snackbar that shows); one in a colour of its own keeps it, with
    // white words, in every theme.
    if (snack.background)
        frame->setProperty("snackColor", *snack.background);
    // A sideways drag puts the snackbar away, as a swipe does.
    frame->installEventFilter(this);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    m_label = new TextLabel(snack.message, TextRole::body, frame);
    m_label->setObjectName(QStringLiteral("snackText"));
    if (snack.background)
        m_label->setColor(Qt::white);
    else
        m_label->setTone(TextTone::inverse);
    m_label->setWordWrap(true);
    m_label->installEventFilter(this);
    // A line is broken by the letters' advances, but the last letter of a right-to-left
    // line may reach past its own (a final ه): a few pixels on each side keep it inside.
    m_label->setContentsMargins(3, 0, 3, 0);
    layout->addWidget(m_label, 1);

    if (!snack.actionLabel.isEmpty()) {
        auto *action = new QPushButton(snack.actionLabel, frame);
        action->setObjectName(QStringLiteral("snackAction"));
        action->setCursor(Qt::PointingHandCursor);
        action->setFlat(true);
        action->installEventFilter(this);
        connect(action, &QPushButton::clicked, this, guarded([this] { triggerAction(); }));
        layout->addWidget(action, 0, Qt::AlignVCenter);
    }
    return frame;
}

void Messenger::place()
{
    if (!m_widget || !m_host)
        return;
    const int width = std::min(kMaxWidth, m_host->width() - 2 * kMargin);
    if (m_label && m_current) {
        const int textWidth = width - 32 - (m_current->snack.actionLabel.isEmpty() ? 0 : 120);
        m_label->setPlainText(
            elideToLines(m_current->snack.message, m_label->font(), textWidth, m_current->snack.maxLines));
    }
    m_widget->setFixedWidth(std::max(120, width));
    const int height = m_widget->heightForWidth(m_widget->width()) > 0
                           ? m_widget->heightForWidth(m_widget->width())
                           : m_widget->sizeHint().height();
    m_widget->setFixedHeight(height);
    int bottom = m_host->height() - kMargin;
    // The bar fixed under the page on top (an editor's save button) stays free.
    if (Navigator *navigator = Navigator::instance()) {
        const auto *page = qobject_cast<const Page *>(navigator->top());
        QWidget *bar = page ? page->bottomBar() : nullptr;
        if (bar && bar->isVisible() && m_host->isAncestorOf(bar))
            bottom = std::min(bottom, bar->mapTo(m_host.data(), QPoint(0, 0)).y() - kMargin);
    }
    QRect rect((m_host->width() - m_widget->width()) / 2, bottom - height, m_widget->width(), height);
    // The dialog or sheet in front keeps its buttons: stand clear of its panel, above it
    // when there is room (a sheet's top edge), else below it, else over its top, which holds
    // its title and handle rather than its buttons.
    auto *front = Overlay::top(m_host);
    watchFront(front);
    if (front) {
        watchKeptClear({});
        const QRect panel = front->panelRect();
        if (rect.adjusted(0, -kMargin, 0, kMargin).intersects(panel)) {
            if (panel.top() - kMargin - height >= kMargin)
                rect.moveBottom(panel.top() - kMargin - 1);
            else if (panel.bottom() + 1 + kMargin + height <= m_host->height() - kMargin)
                rect.moveTop(panel.bottom() + 1 + kMargin);
            else
                rect.moveTop(std::max(0, panel.top()) + kMargin);
        }
    } else {
        // The page's own buttons and the one that brought it up stay free: it rises above
        // each that it would cover, up to the window's top.
        const QList<QRect> clear = keptClear();
        for (qsizetype round = 0; round <= clear.size(); ++round) {
            const QRect room = rect.adjusted(0, -kGap, 0, kGap);
            const auto hit = std::find_if(clear.cbegin(), clear.cend(),
                                          [&room](const QRect &kept) { return kept.intersects(room); });
            if (hit == clear.cend())
                break;
            rect.moveBottom(hit->top() - kGap - 1);
        }
        if (rect.top() < kMargin)
            rect.moveTop(kMargin);
    }
    m_widget->move(rect.topLeft());
    m_widget->raise();
    liftFloatingButtons();
}

namespace {

// The part of a widget its parents show, in the host's coordinates (a button scrolled out
// of its page's view shows nothing).
QRect shownRect(const QWidget *widget, const QWidget *host)
{
    QRect rect(widget->mapTo(host, QPoint(0, 0)), widget->size());
    for (const QWidget *parent = widget->parentWidget(); parent && parent != host;
         parent = parent->parentWidget())
        rect &= QRect(parent->mapTo(host, QPoint(0, 0)), parent->size());
    return rect;
}

} // namespace

QList<QRect> Messenger::keptClear()
{
    QList<QWidget *> widgets;
    if (m_current && m_current->producer)
        widgets.append(m_current->producer);
    if (Navigator *navigator = Navigator::instance())
        if (QWidget *page = navigator->top())
            for (QWidget *widget : page->findChildren<QWidget *>())
                if (keepsClearOfSnackbars(widget) && !widgets.contains(widget))
                    widgets.append(widget);
    QList<QRect> rects;
    for (QWidget *widget : std::as_const(widgets)) {
        if (!widget->isVisible() || !m_host->isAncestorOf(widget))
            continue;
        if (const QRect rect = shownRect(widget, m_host); !rect.isEmpty())
            rects.append(rect);
    }
    // What it keeps clear of is followed as it moves (the page scrolls), grows or hides.
    watchKeptClear(widgets);
    return rects;
}

void Messenger::watchKeptClear(const QList<QWidget *> &widgets)
{
    QList<QWidget *> chain;
    for (QWidget *widget : widgets)
        for (QWidget *w = widget; w && w != m_host; w = w->parentWidget())
            if (!chain.contains(w))
                chain.append(w);
    for (const QPointer<QWidget> &old : std::as_const(m_watched))
        if (old && !chain.contains(old.data()))
            old->removeEventFilter(this);
    QList<QPointer<QWidget>> watched;
    for (QWidget *w : std::as_const(chain)) {
        bool already = false;
        for (const QPointer<QWidget> &old : std::as_const(m_watched))
            already = already || old.data() == w;
        if (!already)
            w->installEventFilter(this);
        watched.append(w);
    }
    m_watched = std::move(watched);
}

void Messenger::placeLater()
{
    if (m_placeQueued)
        return;
    m_placeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_placeQueued = false;
        place();
    });
}

void Messenger::liftFloatingButtons()
{
    if (!m_host)
        return;
    for (FloatingButton *button : m_host->findChildren<FloatingButton *>())
        button->followSnackbar();
}

void keepClearOfSnackbars(QWidget *widget)
{
    if (widget)
        widget->setProperty("keepsClearOfSnackbars", true);
}

bool keepsClearOfSnackbars(const QWidget *widget)
{
    return widget && widget->property("keepsClearOfSnackbars").toBool();
}

void Messenger::watchFront(QWidget *front)
{
    auto *overlay = qobject_cast<Overlay *>(front);
    QWidget *panel = overlay ? overlay->panel() : nullptr;
    if (front == m_front && panel == m_frontPanel)
        return;
    if (m_front)
        m_front->removeEventFilter(this);
    if (m_frontPanel)
        m_frontPanel->removeEventFilter(this);
    m_front = front;
    m_frontPanel = panel;
    if (m_front)
        m_front->installEventFilter(this);
    if (m_frontPanel)
        m_frontPanel->installEventFilter(this);
}

bool Messenger::pointerOn() const
{
    return m_widget && (m_pressHeld || m_widget->underMouse());
}

void Messenger::pause()
{
    stopLeaving();
    if (m_remainingMs >= 0 || !m_current)
        return;
    m_remainingMs = m_timer->isActive() ? m_timer->remainingTime() : 0;
    m_timer->stop();
}

void Messenger::resume()
{
    if (m_remainingMs < 0 || !m_current)
        return;
    const int least = std::max(1, int(kResumeMs * m_timeScale));
    m_timer->start(std::max(m_remainingMs, least));
    m_remainingMs = -1;
}

void Messenger::leave()
{
    if (!m_current)
        return;
    if (pointerOn()) {
        // Its time is up, but the pointer holds it: it goes once the pointer has left.
        m_remainingMs = 0;
        return;
    }
    const int ms = animationMs(int(kLeaveMs * m_timeScale));
    if (!m_widget || ms <= 0) {
        close(SnackCloseReason::timeout);
        return;
    }
    auto *fade = new QGraphicsOpacityEffect(m_widget);
    m_widget->setGraphicsEffect(fade);
    m_leaving = new QVariantAnimation(this);
    m_leaving->setStartValue(1.0);
    m_leaving->setEndValue(0.0);
    m_leaving->setDuration(ms);
    connect(m_leaving, &QVariantAnimation::valueChanged, fade,
            [fade](const QVariant &value) { fade->setOpacity(value.toDouble()); });
    connect(m_leaving, &QVariantAnimation::finished, this,
            guarded([this] { close(SnackCloseReason::timeout); }));
    m_leaving->start();
}

void Messenger::stopLeaving()
{
    if (!m_leaving)
        return;
    m_leaving->disconnect(this);
    m_leaving->stop();
    m_leaving->deleteLater();
    m_leaving = nullptr;
    if (m_widget)
        m_widget->setGraphicsEffect(nullptr);
}

bool Messenger::eventFilter(QObject *watched, QEvent *event)
{
    if (m_widget && watched->isWidgetType() &&
        (watched == m_widget || m_widget->isAncestorOf(static_cast<QWidget *>(watched)))) {
        // The time stands still while the pointer rests on the snackbar or a button is held on it.
        switch (event->type()) {
        case QEvent::Enter:
            pause();
            break;
        case QEvent::Leave:
            if (watched == m_widget && !m_pressHeld)
                resume();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_pressHeld = true;
            pause();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
                m_pressHeld = false;
                if (!m_widget->underMouse())
                    resume();
            }
            break;
        default:
            break;
        }
    }
    if (watched == m_widget && m_widget) {
        // Each case casts on its own: only mouse events are QMouseEvents.
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton)
                m_dragStartX = int(mouse->globalPosition().x());
            return false;
        }
        case QEvent::MouseMove: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (m_dragStartX && (mouse->buttons() & Qt::LeftButton)) {
                const int dx = int(mouse->globalPosition().x()) - *m_dragStartX;
                m_widget->move((m_host->width() - m_widget->width()) / 2 + dx, m_widget->y());
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (m_dragStartX && mouse->button() == Qt::LeftButton) {
                const int dx = int(mouse->globalPosition().x()) - *m_dragStartX;
                m_dragStartX.reset();
                if (std::abs(dx) >= kSwipeDistance)
                    QTimer::singleShot(0, this, guarded([this] { dismissCurrent(); }));
                else
                    place();
            }
            return false;
        }
        default:
            return false;
        }
    }
    if (m_widget && watched == m_host &&
        (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded ||
         event->type() == QEvent::ChildRemoved))
        placeLater();
    // The panel in front, or what the snackbar keeps clear of, moved, changed size or went:
    // stand clear of what is there now.
    const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                       event->type() == QEvent::Hide || event->type() == QEvent::Show;
    if (m_widget && moved && watched && watched->isWidgetType()) {
        bool kept = watched == m_front || watched == m_frontPanel;
        for (const QPointer<QWidget> &w : std::as_const(m_watched))
            kept = kept || w.data() == watched;
        if (kept)
            placeLater();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ravelto::ui
