#include "kit/page.h"

#include "core/store.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_keys.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/messenger.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/record_list_view.h"
#include "kit/store_listener.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {

// A page's column: its items at the top, each at the height its width needs, when the
// viewport is taller than they are (a column with a stretch, an empty state centred
// between two, takes the whole height). A QVBoxLayout aligned to the top bounds its height
// by its size hint, which is its height at the hint's width: where the column is
// narrower than that (a narrow window, a large text size) and its texts wrap or its
// rows stack taller, the items would be squeezed below what they need, and the last
// ones drawn cut.
class TopColumn : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    void setGeometry(const QRect &rect) override
    {
        if (expandingDirections() & Qt::Vertical)
            return QVBoxLayout::setGeometry(rect);
        const int needed = hasHeightForWidth() ? heightForWidth(rect.width()) : sizeHint().height();
        QVBoxLayout::setGeometry(QRect(rect.topLeft(), QSize(rect.width(), qMin(rect.height(), needed))));
    }
};

constexpr double kAppBarHeight = 56;
constexpr double kAppBarIcon = 24;
constexpr double kAppBarSide = 8;

QToolButton *appBarButton(const QString &icon, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    setThemedIcon(button, icon, TextTone::normal, kAppBarIcon);
    return button;
}

} // namespace

// ---- PageAppBar ----

PageAppBar::PageAppBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appBar"));
    const Theme &t = currentTheme();
    setFixedHeight(t.scaledInt(kAppBarHeight));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(t.scaledInt(kAppBarSide), 0, t.scaledInt(kAppBarSide), 0);
    m_row->setSpacing(0);
    // The back arrow points the way back: to the right in right-to-left.
    m_back = appBarButton(QStringLiteral("arrow_back"), QStringLiteral("برگشت"), this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, guarded([this] { Q_EMIT backClicked(); }));
    m_actions = new QWidget(this);
    m_actionRow = new QHBoxLayout(m_actions);
    m_actionRow->setContentsMargins(0, 0, 0, 0);
    m_actionRow->setSpacing(0);
    m_row->addWidget(m_back);
    m_row->addStretch(1);
    m_row->addWidget(m_actions);
    // Centred on the bar whatever stands at its sides (placed in resizeEvent).
    m_title = new TextLabel(QString(), TextRole::pageTitle, this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    onThemeChanged(this, [this] {
        const Theme &theme = currentTheme();
        setFixedHeight(theme.scaledInt(kAppBarHeight));
        m_row->setContentsMargins(theme.scaledInt(kAppBarSide), 0, theme.scaledInt(kAppBarSide), 0);
        placeTitle();
    });
}

void PageAppBar::placeTitle()
{
    const int margin = currentTheme().scaledInt(kAppBarSide);
    const int start = margin + (m_back->isVisibleTo(this) ? m_back->sizeHint().width() : 0) +
                      (m_leading ? m_leading->sizeHint().width() : 0);
    const int end = margin + m_actions->sizeHint().width();
    // Measured in the theme's title font: after a theme change the label may not be restyled yet.
    const TextStyle style = textStyle(TextRole::pageTitle);
    const QFont font = currentTheme().font(style.size, style.weight);
    // Centred on the bar when it fits there; otherwise it takes the whole room
    // between the back button and the actions, and a title wider than that ends
    // in "…" rather than being cut at both sides (the whole title is its tooltip then).
    const int side = qMax(start, end);
    QRect room(side, 0, qMax(0, width() - 2 * side), height());
    if (text_cache::advance(m_fullTitle, font) > room.width()) {
        const int left = isRightToLeft() ? end : start;
        room = QRect(left, 0, qMax(0, width() - start - end), height());
    }
    m_title->setGeometry(room);
    const QString shown = text_cache::elided(m_fullTitle, font, room.width());
    if (m_title->plainText() != shown)
        m_title->setPlainText(shown);
    m_title->setToolTip(shown == m_fullTitle ? QString() : m_fullTitle);
}

void PageAppBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTitle();
}

void PageAppBar::setBackVisible(bool visible)
{
    m_back->setVisible(visible);
    placeTitle();
}

void PageAppBar::setTitle(const QString &title)
{
    m_fullTitle = title;
    placeTitle();
}

QString PageAppBar::title() const
{
    return m_fullTitle;
}

QToolButton *PageAppBar::setLeadingAction(const QString &icon, const QString &tooltip,
                                          std::function<void()> onClick)
{
    if (!m_leading) {
        m_leading = appBarButton(icon, tooltip, this);
        m_leading->setObjectName(QStringLiteral("leadingAction"));
        m_row->insertWidget(0, m_leading);
    } else {
        m_leading->setToolTip(tooltip);
        m_leading->setAccessibleName(tooltip);
        setThemedIcon(m_leading, icon, TextTone::normal, kAppBarIcon);
        m_leading->disconnect(this);
    }
    connect(m_leading, &QToolButton::clicked, this, guarded([onClick = std::move(onClick)] {
                if (onClick)
                    onClick();
            }));
    placeTitle();
    return m_leading;
}

QToolButton *PageAppBar::addAction(const QString &icon, const QString &tooltip, std::function<void()> onClick)
{
    QToolButton *button = appBarButton(icon, tooltip, this);
    connect(button, &QToolButton::clicked, this, guarded([onClick = std::move(onClick)] {
                if (onClick)
                    onClick();
            }));
    m_actionRow->addWidget(button);
    m_actionButtons.append(button);
    // An action shown or hidden later changes the room the title may take.
    button->installEventFilter(this);
    placeTitle();
    return button;
}

bool PageAppBar::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        m_actionButtons.contains(qobject_cast<QToolButton *>(watched))) {
        m_actionRow->invalidate();
        placeTitle();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Page ----

// Gives a page the padding and the arrangement of its new width before its layout lays
// it out at that width. A widget's layout hears of its resize before the widget's own
// event filters and its resizeEvent; an application's event filters hear of it first.
class PageArranger : public QObject {
public:
    using QObject::QObject;
    static void install()
    {
        static QPointer<PageArranger> arranger;
        if (arranger || !qApp)
            return;
        arranger = new PageArranger(qApp);
        qApp->installEventFilter(arranger);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            if (auto *page = qobject_cast<Page *>(watched))
                page->arrangeForWidth();
        return false;
    }
};

Page::Page(AppStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setAttribute(Qt::WA_StyledBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_listener = new StoreListener(store, this, [this] { runRefresh(); });
    PageArranger::install();
    onThemeChanged(this, [this] {
        applyPadding();
        themeChanged();
    });
}

Page::~Page() = default;

void Page::setTitle(const QString &title)
{
    if (!m_appBar) {
        m_appBar = new PageAppBar(this);
        m_layout->insertWidget(0, m_appBar);
        connect(m_appBar, &PageAppBar::backClicked, this, [this] { requestBack(); });
    }
    m_appBar->setTitle(title);
}

QString Page::title() const
{
    return m_appBar ? m_appBar->title() : QString();
}

QToolButton *Page::addAppBarAction(const QString &icon, const QString &tooltip, std::function<void()> onClick)
{
    if (!m_appBar)
        setTitle(QString());
    return m_appBar->addAction(icon, tooltip, std::move(onClick));
}

void Page::addShortcut(const QKeySequence &keys, std::function<void()> onActivated)
{
    if (!m_takesLostFocus) {
        // The keys act while the focus is inside the page. A focused widget that goes
        // (a list row rebuilt after a store change) leaves the window without any
        // focus; the page on top then takes it, so its keys keep working.
        m_takesLostFocus = true;
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (!now)
                QTimer::singleShot(0, this, [this] { takeLostFocus(); });
        });
    }
    addShortcuts(this, keys, Qt::WidgetWithChildrenShortcut, this, std::move(onActivated));
}

void addShortcuts(QWidget *owner, const QKeySequence &keys, Qt::ShortcutContext context, QObject *receiver,
                  std::function<void()> onActivated)
{
    for (const QKeySequence &variant : shortcutVariants(keys)) {
        auto *shortcut = new QShortcut(variant, owner);
        shortcut->setContext(context);
        QObject::connect(shortcut, &QShortcut::activated, receiver, guarded([onActivated] {
                             if (onActivated)
                                 onActivated();
                         }));
    }
}

QList<QKeySequence> shortcutVariants(const QKeySequence &keys)
{
    QList<QKeySequence> variants{keys};
    bool withCtrl = false;
    QKeyCombination chords[4] = {QKeyCombination::fromCombined(0), QKeyCombination::fromCombined(0),
                                 QKeyCombination::fromCombined(0), QKeyCombination::fromCombined(0)};
    for (int i = 0; i < keys.count(); ++i) {
        const QKeyCombination chord = keys[i];
        Qt::KeyboardModifiers modifiers = chord.keyboardModifiers();
        if (modifiers & Qt::ControlModifier) {
            withCtrl = true;
            modifiers = (modifiers & ~Qt::ControlModifier) | Qt::MetaModifier;
        }
        chords[i] = QKeyCombination(modifiers, chord.key());
    }
    if (withCtrl)
        variants.append(QKeySequence(chords[0], chords[1], chords[2], chords[3]));
    return variants;
}

void Page::takeLostFocus()
{
    if (QApplication::focusWidget() || !isVisible() || !window()->isActiveWindow() || Overlay::top())
        return;
    const Navigator *navigator = Navigator::instance();
    if (navigator && navigator->top() == this)
        setFocus(Qt::OtherFocusReason);
}

QVBoxLayout *Page::scrollColumn()
{
    if (m_column)
        return m_column;
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pageScroll"));
    // A click into the page focuses it (its keys then scroll), but Tab passes it by.
    m_scroll->setFocusPolicy(Qt::ClickFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(m_scroll);
    m_scrollContent = new QWidget(m_scroll);
    m_scrollContent->setObjectName(QStringLiteral("pageContent"));
    m_column = new TopColumn(m_scrollContent);
    m_column->setSpacing(0);
    m_scroll->setWidget(m_scrollContent);
    m_layout->addWidget(m_scroll, 1);
    m_body = m_scroll;
    applyPadding();
    return m_column;
}

void Page::setBodyPadding(int top, int bottom)
{
    m_padTop = top;
    m_padBottom = bottom;
    applyPadding();
}

void Page::setBody(QWidget *body)
{
    body->setParent(this);
    m_layout->addWidget(body, 1);
    m_body = body;
    applyPadding();
}

void Page::setBottomBar(QWidget *bar)
{
    bar->setParent(this);
    m_layout->addWidget(bar);
    m_bottomBar = bar;
}

bool Page::isWide() const
{
    return isWideLayout(this);
}

QMargins Page::padding(int top, int bottom) const
{
    return pagePadding(this, top, bottom);
}

void Page::applyPadding()
{
    const QMargins margins = padding(m_padTop, m_padBottom);
    if (m_column)
        m_column->setContentsMargins(besideScrollBar(margins, m_scroll));
    if (auto *list = qobject_cast<RecordListView *>(m_body))
        list->setContentPadding(margins);
}

void Page::refreshNow()
{
    // Through the listener: a refresh that waited for the page's show is done with.
    m_listener->refreshNow();
}

void Page::refreshIfStale() const
{
    m_listener->refreshIfStale();
}

bool Page::isClosing() const
{
    refreshIfStale();
    return m_closing;
}

void Page::runRefresh()
{
    if (m_closing)
        return;
    ++m_refreshes;
    refresh();
}

void Page::closeBecauseRecordIsGone()
{
    if (m_closing)
        return;
    m_closing = true;
    // An empty page for the one frame it still shows.
    if (m_body)
        m_body->hide();
    QTimer::singleShot(0, this, guarded([this] {
                           if (Navigator *navigator = Navigator::instance())
                               navigator->remove(this);
                           Q_EMIT gone();
                       }));
}

void Page::setEnterButton(QAbstractButton *button)
{
    if (FormEnterKeys *keys = formEnterKeysOf(this))
        keys->setButton(button);
    else
        new FormEnterKeys(this, button);
    // A snackbar the page's form brings up never stands over its button.
    keepClearOfSnackbars(button);
}

void Page::requestBack()
{
    if (m_askingDiscard)
        return;
    if (!hasUnsavedChanges()) {
        goBack();
        return;
    }
    m_askingDiscard = true;
    QPointer<Page> self(this);
    askToDiscardChanges(this, [self](bool discard) {
        if (!self)
            return;
        self->m_askingDiscard = false;
        if (discard)
            self->goBack();
    });
}

void Page::goBack()
{
    if (Navigator *navigator = Navigator::instance())
        navigator->remove(this);
}

void Page::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_refreshes == 0)
        m_listener->refreshNow();
    if (m_appBar) {
        Navigator *navigator = Navigator::instance();
        m_appBar->setBackVisible(navigator && navigator->indexOf(this) > 0);
    }
}

void Page::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeForWidth(); // done already by the arranger: nothing changes
}

void Page::arrangeForWidth()
{
    applyPadding();
    const int wide = isWide() ? 1 : 0;
    if (wide != m_wide) {
        m_wide = wide;
        // The parts the new arrangement shows and hides are laid out once, after all
        // of them changed: a part shown in a shown page lays the page out at once, and
        // each would give the page's texts a width of a half-made arrangement.
        const LayoutHold hold(this);
        layoutChanged(wide == 1);
        Q_EMIT wideChanged(wide == 1);
    }
}

} // namespace ravelto::ui
