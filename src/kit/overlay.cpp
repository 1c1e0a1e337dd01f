#include "kit/overlay.h"

#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_keys.h"
#include "kit/motion.h"
#include "kit/theme.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace ravelto::ui {

namespace {

QPointer<QWidget> &defaultHostRef()
{
    static QPointer<QWidget> host;
    return host;
}

QList<Overlay *> overlaysOf(QWidget *host)
{
    QList<Overlay *> result;
    if (!host)
        return result;
    // Children keep their stacking order: the last one is on top.
    for (QObject *child : host->children())
        if (auto *overlay = qobject_cast<Overlay *>(child); overlay && !overlay->isHidden())
            result.append(overlay);
    return result;
}

constexpr int kDialogMaxWidth = 560;
constexpr int kSheetMaxWidth = 640;
constexpr int kDialogMinWidth = 280;
constexpr int kSheetTopGap = 56;
// How far below its place an animated dialog starts to open.
constexpr double kOpeningOffset = 24;
// A drag that pulls a sheet this far below its least height closes it when let go.
constexpr int kSheetCloseDrag = 40;

} // namespace

OverlayOptions OverlayOptions::draggableSheet(double initial, double min, double max)
{
    OverlayOptions options;
    options.kind = OverlayKind::sheet;
    options.sheetHeight = initial;
    options.sheetMinHeight = min;
    options.sheetMaxHeight = max;
    return options;
}

void Overlay::setDefaultHost(QWidget *host)
{
    defaultHostRef() = host;
}

QWidget *Overlay::defaultHost()
{
    return defaultHostRef().data();
}

Overlay *Overlay::open(QWidget *content, ResultCallback onClosed, Options options, QWidget *host)
{
    if (!host)
        host = defaultHost();
    if (!host)
        host = QApplication::activeWindow();
    if (!host) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->isHidden()) {
                host = w;
                break;
            }
    }
    Q_ASSERT(host);
    auto *overlay = new Overlay(host, content, std::move(onClosed), options);
    overlay->setGeometry(host->rect());
    overlay->layoutPanel();
    overlay->show();
    overlay->raise();
    // Content that sizes itself once shown (on its first resize) asks for a new layout:
    // take it now, so that the first frame already has the panel's real size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    overlay->layoutPanel();
    if (options.kind == Kind::dialog)
        overlay->startOpening(animationMs(options.openAnimationMs));
    // Enter presses the panel's primary button (the filled one, unless the options name
    // another), and the focused one when that is an action button.
    auto *keys = new FormEnterKeys(overlay->m_panel, options.enterButton);
    // Keyboard focus moves into the panel, so Tab and typing stay there: to its first field,
    // or, in a panel without fields, to the button Enter presses, so the ring and Enter agree.
    overlay->m_previousFocus = QApplication::focusWidget();
    QWidget *first = nullptr;
    QWidget *firstButton = nullptr;
    for (QWidget *w : overlay->m_panel->findChildren<QWidget *>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(overlay))
            continue;
        // A scroll area is no field: it only holds the panel's rows.
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QScrollArea *>(w)) {
            first = w;
            break;
        }
        if (!firstButton)
            firstButton = w;
    }
    if (!first) {
        QAbstractButton *primary = keys->button();
        first = primary && primary->isEnabled() && primary->isVisibleTo(overlay) ? primary : firstButton;
    }
    (first ? first : overlay->m_panel)->setFocus(Qt::PopupFocusReason);
    if (overlay->m_options.asksBeforeDiscard)
        overlay->watchFields();
    return overlay;
}

Overlay *Overlay::open(QWidget *content, QObject *context, ResultCallback onClosed, Options options,
                       QWidget *host)
{
    Overlay *overlay = open(content, std::move(onClosed), options, host);
    overlay->bindTo(context);
    return overlay;
}

void Overlay::bindTo(QObject *context)
{
    if (!context)
        return;
    m_context = context;
    m_hasContext = true;
    connect(context, &QObject::destroyed, this, [this] {
        m_onClosed = nullptr;
        finish();
    });
}

Overlay::Overlay(QWidget *host, QWidget *content, ResultCallback onClosed, Options options)
    : QWidget(host), m_content(content), m_onClosed(std::move(onClosed)), m_options(options)
{
    if (options.kind == Kind::sheet && options.sheetHeight > 0) {
        if (isDraggable())
            m_options.sheetHeight =
                std::clamp(options.sheetHeight, options.sheetMinHeight, options.sheetMaxHeight);
        m_extent = std::min(m_options.sheetHeight, 1.0);
    }
    setObjectName(QStringLiteral("overlay"));
    setAttribute(Qt::WA_NoMousePropagation);

    // The kit's style paints the panel from the current theme, so a theme switch
    // while it is open restyles it.
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("overlayPanel"));
    m_panel->setProperty("overlayKind",
                         options.kind == Kind::dialog ? QStringLiteral("dialog") : QStringLiteral("sheet"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options.kind == Kind::sheet) {
        // The drag handle of a bottom sheet.
        auto *handleRow = new QWidget(m_panel);
        handleRow->setObjectName(QStringLiteral("sheetHandleRow"));
        handleRow->setFixedHeight(22);
        m_handleRow = handleRow;
        if (isDraggable()) {
            handleRow->setCursor(Qt::SizeVerCursor);
            handleRow->installEventFilter(this);
        }
        auto *handleLayout = new QHBoxLayout(handleRow);
        handleLayout->setContentsMargins(0, 10, 0, 8);
        auto *handle = new QFrame(handleRow);
        handle->setObjectName(QStringLiteral("sheetHandle"));
        handle->setFixedSize(32, 4);
        handle->setAttribute(Qt::WA_StyledBackground);
        handleLayout->addWidget(handle, 0, Qt::AlignHCenter);
        layout->addWidget(handleRow);
    }
    content->setParent(m_panel);
    layout->addWidget(content);
    host->installEventFilter(this);
    m_panel->installEventFilter(this);
}

QRect Overlay::panelRect() const
{
    return m_target;
}

bool Overlay::isDraggable() const
{
    return m_options.kind == Kind::sheet && m_options.sheetHeight > 0 && m_options.sheetMinHeight > 0 &&
           m_options.sheetMinHeight < m_options.sheetMaxHeight;
}

void Overlay::startOpening(int ms)
{
    if (ms <= 0)
        return;
    m_openProgress = 0;
    auto *fade = new QGraphicsOpacityEffect(m_panel);
    fade->setOpacity(0);
    m_panel->setGraphicsEffect(fade);
    m_opening = new QVariantAnimation(this);
    m_opening->setStartValue(0.0);
    m_opening->setEndValue(1.0);
    m_opening->setDuration(ms);
    m_opening->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_opening, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_openProgress = value.toDouble();
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_panel->graphicsEffect()))
            effect->setOpacity(m_openProgress);
        placePanel();
        update();
    });
    connect(m_opening, &QVariantAnimation::finished, this, [this] {
        m_openProgress = 1;
        m_opening->deleteLater();
        m_opening = nullptr;
        m_panel->setGraphicsEffect(nullptr);
        placePanel();
        update();
    });
    placePanel();
    m_opening->start();
}

void Overlay::placePanel()
{
    // While it opens the panel keeps its size (its content never squeezes) and comes up
    // onto its place from a larger inset below.
    const int rise = m_options.openRises ? qRound((1 - m_openProgress) * kOpeningOffset) : 0;
    const int offset = rise + m_dragOffset;
    m_panel->setGeometry(m_target.translated(0, offset));
}

void Overlay::layoutPanel()
{
    const QWidget *host = parentWidget();
    if (!host)
        return;
    const QRect area = host->rect();
    const bool sheet = m_options.kind == Kind::sheet;
    const int maxWidth =
        m_options.maxWidth > 0 ? m_options.maxWidth : (sheet ? kSheetMaxWidth : kDialogMaxWidth);
    const int inset = std::max(0, m_options.inset);
    int width;
    if (sheet) {
        width = std::min(area.width(), maxWidth);
    } else {
        const int wanted = std::max(kDialogMinWidth, m_panel->sizeHint().width());
        width = std::min({wanted, maxWidth, std::max(kDialogMinWidth, area.width() - 2 * inset)});
    }
    const int top = m_options.topFor ? m_options.topFor(area.size()) : m_options.top;
    const bool topAnchored = !sheet && top >= 0;
    const int maxHeight = sheet         ? area.height() - kSheetTopGap
                          : topAnchored ? area.height() - top - inset
                                        : area.height() - 2 * inset;
    int height;
    if (m_extent > 0) {
        height = qRound(area.height() * m_extent);
    } else if (m_panel->hasHeightForWidth()) {
        // Texts that wrap: the height they need at this width (the minimum size of
        // such a panel is that of its narrowest width, far taller than needed).
        height = std::min(m_panel->heightForWidth(width), maxHeight);
    } else {
        height = std::max(std::min(m_panel->sizeHint().height(), maxHeight),
                          std::min(m_panel->minimumSizeHint().height(), maxHeight));
    }
    if (sheet)
        m_target = QRect((area.width() - width) / 2, area.height() - height, width, height);
    else
        m_target = QRect((area.width() - width) / 2, topAnchored ? top : (area.height() - height) / 2, width,
                         height);
    placePanel();
}

void Overlay::finish(const QVariant &result)
{
    if (m_done)
        return;
    m_done = true;
    if (m_opening)
        m_opening->stop();
    hide();
    if (QWidget *host = parentWidget())
        host->removeEventFilter(this);
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    Q_EMIT finished(result);
    deleteLater();
    // A context that has gone takes its answer with it.
    if (m_onClosed && (!m_hasContext || m_context)) {
        auto callback = std::move(m_onClosed);
        runGuarded([&] { callback(result); });
    }
}

Overlay *Overlay::of(const QWidget *inside)
{
    for (const QWidget *w = inside; w; w = w->parentWidget())
        if (auto *overlay = qobject_cast<const Overlay *>(w))
            return const_cast<Overlay *>(overlay);
    return nullptr;
}

Overlay *Overlay::top(QWidget *host)
{
    const QList<Overlay *> list = overlaysOf(host ? host : defaultHost());
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!(*it)->m_done)
            return *it;
    return nullptr;
}

int Overlay::openCount(QWidget *host)
{
    int count = 0;
    for (Overlay *overlay : overlaysOf(host ? host : defaultHost()))
        count += overlay->m_done ? 0 : 1;
    return count;
}

bool Overlay::closeTop(QWidget *host)
{
    Overlay *overlay = top(host);
    if (!overlay)
        return false;
    overlay->finish();
    return true;
}

bool Overlay::dismissTop(QWidget *host)
{
    Overlay *overlay = top(host);
    if (!overlay)
        return false;
    overlay->requestClose();
    return true;
}

namespace {

// What an input widget holds: its user property (a field's text, a switch's, chip's
// or segment's state, a drop-down's choice) and, for a button, its label too (a
// date button shows the date it holds).
QVariant fieldValue(const QWidget *widget)
{
    // A scroll bar's place is where the form was scrolled to, not what it holds.
    if (qobject_cast<const QScrollBar *>(widget))
        return {};
    const QMetaProperty user = widget->metaObject()->userProperty();
    if (!user.isValid() || !user.isReadable())
        return {};
    const QVariant value = user.read(widget);
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget); isValueButton(button))
        return QVariantList{value, button->text()};
    return value;
}

} // namespace

void Overlay::watchFields()
{
    m_fields.clear();
    for (QWidget *widget : m_content->findChildren<QWidget *>()) {
        const QVariant value = fieldValue(widget);
        if (value.isValid())
            m_fields.append({widget, value});
    }
}

bool Overlay::hasUnsavedChanges() const
{
    if (!m_options.asksBeforeDiscard || m_done)
        return false;
    if (m_options.hasUnsavedChanges)
        return m_options.hasUnsavedChanges();
    for (const auto &[widget, value] : m_fields)
        if (widget && fieldValue(widget) != value)
            return true;
    return false;
}

void Overlay::requestClose()
{
    if (m_done || m_askingDiscard)
        return;
    if (!hasUnsavedChanges()) {
        finish();
        return;
    }
    m_askingDiscard = true;
    QPointer<Overlay> self(this);
    askToDiscardChanges(this, [self](bool discard) {
        if (!self)
            return;
        self->m_askingDiscard = false;
        if (discard)
            self->finish();
    });
}

bool Overlay::focusNextPrevChild(bool next)
{
    QList<QWidget *> chain;
    for (QWidget *w = m_panel->nextInFocusChain(); w && w != m_panel; w = w->nextInFocusChain())
        if (m_panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(this))
            chain.append(w);
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype count = chain.size();
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Overlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double opacity = std::clamp(m_options.barrierOpacity, 0.0, 1.0);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * opacity * m_openProgress)));
}

void Overlay::mousePressEvent(QMouseEvent *event)
{
    // Only a press and release both on the barrier close it, as a tap does.
    m_pressedOnBarrier = !m_target.contains(event->position().toPoint());
    event->accept();
}

void Overlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool onBarrier = !m_target.contains(event->position().toPoint());
    if (m_pressedOnBarrier && onBarrier && m_options.dismissible)
        requestClose();
    m_pressedOnBarrier = false;
}

bool Overlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    } else if (watched == m_panel && event->type() == QEvent::LayoutRequest) {
        layoutPanel();
    } else if (watched == m_handleRow && dragSheet(event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool Overlay::dragSheet(QEvent *event)
{
    // Touch presses arrive here as the mouse events Qt makes of them.
    const QWidget *host = parentWidget();
    if (!host || host->height() <= 0 || m_done)
        return false;
    const int hostHeight = host->height();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_dragging = true;
        m_dragStartY = mouse->globalPosition().y();
        m_dragStartHeight = m_target.height();
        m_dragOffset = 0;
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int wanted = m_dragStartHeight - qRound(mouse->globalPosition().y() - m_dragStartY);
        const int least = qRound(hostHeight * m_options.sheetMinHeight);
        const int most = qRound(hostHeight * m_options.sheetMaxHeight);
        // Below its least height the sheet keeps that height and slides down instead.
        m_dragOffset = std::max(0, least - wanted);
        m_extent = double(std::clamp(wanted, least, most)) / hostHeight;
        layoutPanel();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragging)
            return false;
        m_dragging = false;
        const bool close = m_dragOffset >= kSheetCloseDrag;
        m_dragOffset = 0;
        placePanel();
        if (close && m_options.dismissible)
            requestClose();
        return true;
    }
    default:
        return false;
    }
}

} // namespace ravelto::ui
