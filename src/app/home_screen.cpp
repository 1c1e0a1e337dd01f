#include "app/home_screen.h"

#include "app/root_app.h"
#include "app/search_overlay.h"
#include "app/settings_page.h"
#include "app/splash_screen.h"
#include "buildings/building_card.h"
#include "buildings/building_editor.h"
#include "buildings/building_page.h"
#include "buildings/home_overview.h"
#include "buildings/service_contacts.h"
#include "buildings/unit_editor_page.h"
#include "core/accounting.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/error_guard.h"
#include "kit/floating_button.h"
#include "kit/fonts.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "kit/tonal_button.h"
#include "sync/cloud_entries.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace ravelto::ui {

namespace {

// Where the home's header and rail lead.
void openSearch(AppStore &store)
{
    SearchOverlay::open(store);
}

void openSettings(AppStore &store)
{
    pushPage(new SettingsPage(store));
}

void openServiceContacts(AppStore &store)
{
    pushPage(new ServiceContactsPage(store));
}

constexpr int kLogo = 44;
constexpr double kTitleSize = 17;
constexpr double kSubtitleSize = 12;
constexpr double kNarrowWidth = 430;
constexpr double kHeaderIcon = 21;

constexpr double kStepCircle = 26;
constexpr double kStepText = 13;
constexpr double kGuideTitle = 14;
constexpr double kGuideCount = 12;

constexpr double kRailWidth = 88;
constexpr double kRailLabel = 12;
constexpr double kRailIcon = 24;

bool autoOpenTried = false;

bool onboardingDismissed(const AppStore &store)
{
    return store.setting(QStringLiteral("ui.onboardingDismissed")) == QLatin1String("1");
}

// The first building of the store's list, or none.
std::optional<Building> firstBuilding(const AppStore &store)
{
    const QList<Building> buildings = store.allBuildings();
    if (buildings.isEmpty())
        return std::nullopt;
    return buildings.first();
}

// A thin bar from 0 to 1, on a track of the primary colour at 12 %.
class ProgressLine : public QWidget {
public:
    explicit ProgressLine(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(5);
    }
    void setValue(double v)
    {
        if (v == m_value)
            return;
        m_value = v;
        update();
    }
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath track;
        track.addRoundedRect(r, 6, 6);
        p.fillPath(track, withOpacity(t.primary(), 0.12));
        if (m_value <= 0)
            return;
        const double w = r.width() * std::min(1.0, m_value);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainterPath bar;
        bar.addRoundedRect(rtl ? QRectF(r.right() - w, r.top(), w, r.height())
                               : QRectF(r.left(), r.top(), w, r.height()),
                           6, 6);
        p.fillPath(bar, t.primary());
    }

private:
    double m_value = 0;
};

} // namespace

// ---- HomeHeader ----

HomeHeader::HomeHeader(AppStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("homeHeader"));
    const Theme &t = currentTheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new LogoMark(kLogo, this), 0, Qt::AlignVCenter);
    row->addSpacing(t.scaledInt(10));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(t.scaledInt(2));
    auto *title = new TextLabel(QStringLiteral("Ravelto"), kTitleSize, 700, this);
    title->setObjectName(QStringLiteral("homeTitle"));
    // A Latin name would otherwise stand at the left of a right-to-left row.
    title->setAlignment(startAlignment());
    texts->addWidget(title);
    m_subtitle =
        new TextLabel(QStringLiteral("هزینه‌ها را ثبت، تقسیم و پیگیری کنید"),
                      kSubtitleSize, 400, this);
    m_subtitle->setObjectName(QStringLiteral("homeSubtitle"));
    m_subtitle->setOpacity(0.55);
    m_subtitle->setWordWrap(true);
    m_subtitle->setMinimumWidth(1);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    m_cloudSlot = new QWidget(this);
    m_cloudSlot->setObjectName(QStringLiteral("cloudSlot"));
    auto *cloud = new QHBoxLayout(m_cloudSlot);
    cloud->setContentsMargins(0, 0, 0, 0);
    cloud->addWidget(new AutoSyncStatusTile(store, m_cloudSlot));
    row->addWidget(m_cloudSlot, 0, Qt::AlignVCenter);

    row->addSpacing(t.scaledInt(4));
    m_search = TonalButton::iconOnly(QStringLiteral("search"), QStringLiteral("جستجو (Ctrl+K)"), kHeaderIcon,
                                     40, this);
    m_search->setObjectName(QStringLiteral("searchButton"));
    connect(m_search, &QAbstractButton::clicked, this, guarded([this] { openSearch(m_store); }));
    row->addWidget(m_search, 0, Qt::AlignVCenter);

    m_more =
        TonalButton::iconOnly(QStringLiteral("more_vert"), QStringLiteral("بیشتر"), kHeaderIcon, 36, this);
    m_more->setObjectName(QStringLiteral("moreButton"));
    connect(m_more, &QAbstractButton::clicked, this, guarded([this] { openMenu(); }));
    row->addSpacing(t.scaledInt(4));
    row->addWidget(m_more, 0, Qt::AlignVCenter);

    m_contacts =
        TonalButton::iconOnly(QStringLiteral("engineering"),
                              QStringLiteral("شماره سرویس‌کارها"), kHeaderIcon, 40, this);
    m_contacts->setObjectName(QStringLiteral("contactsButton"));
    connect(m_contacts, &QAbstractButton::clicked, this, guarded([this] { openServiceContacts(m_store); }));
    row->addSpacing(t.scaledInt(4));
    row->addWidget(m_contacts, 0, Qt::AlignVCenter);

    m_settings =
        TonalButton::iconOnly(QStringLiteral("settings"), QStringLiteral("تنظیمات"), kHeaderIcon, 40, this);
    m_settings->setObjectName(QStringLiteral("settingsButton"));
    connect(m_settings, &QAbstractButton::clicked, this, guarded([this] { openSettings(m_store); }));
    row->addSpacing(t.scaledInt(4));
    row->addWidget(m_settings, 0, Qt::AlignVCenter);
    arrange();
}

bool HomeHeader::isNarrow() const
{
    const int width = windowWidthOf(this);
    return width < kNarrowWidth * currentTheme().textScale;
}

void HomeHeader::setWide(bool wide)
{
    m_wide = wide;
    arrange();
}

void HomeHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void HomeHeader::arrange()
{
    // Decided from the window's width, as the page decides its own arrangement, so the
    // header takes its arrangement in its first resize; and laid out once, after every
    // part is shown or hidden (each shown part would lay the header out at once).
    const bool narrow = isNarrow();
    const bool wide = isWideLayout(this);
    const bool shows[] = {!narrow, !wide && narrow, !wide && !narrow, !wide && !narrow};
    QWidget *parts[] = {m_subtitle, m_more, m_contacts, m_settings};
    bool same = true;
    for (int i = 0; i < 4; ++i)
        same = same && parts[i]->isHidden() != shows[i];
    if (same)
        return;
    const LayoutHold hold(this);
    for (int i = 0; i < 4; ++i)
        parts[i]->setVisible(shows[i]);
}

void HomeHeader::openMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const Theme &t = currentTheme();
    QAction *contacts = menu->addAction(makeIcon(QStringLiteral("engineering"), t.onSurface(), t.scaled(22)),
                                        QStringLiteral("شماره سرویس‌کارها"));
    connect(contacts, &QAction::triggered, this, guarded([this] { chooseMenu(QStringLiteral("contacts")); }));
    QAction *settings = menu->addAction(makeIcon(QStringLiteral("settings"), t.onSurface(), t.scaled(22)),
                                        QStringLiteral("تنظیمات"));
    connect(settings, &QAction::triggered, this, guarded([this] { chooseMenu(QStringLiteral("settings")); }));
    menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
}

void HomeHeader::chooseMenu(const QString &value)
{
    if (value == QLatin1String("contacts"))
        openServiceContacts(m_store);
    else
        openSettings(m_store);
}

// ---- OnboardingStep ----

OnboardingStep::OnboardingStep(int number, const QString &text, QWidget *parent)
    : QWidget(parent), m_number(number), m_text(text)
{
    setObjectName(QStringLiteral("onboardingStep%1").arg(number));
    setAccessibleName(text);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    onThemeChanged(this, [this] {
        updateGeometry();
        update();
    });
}

void OnboardingStep::setState(bool done, bool active)
{
    if (done == m_done && active == m_active)
        return;
    m_done = done;
    m_active = active;
    setCursor(done ? Qt::ArrowCursor : Qt::PointingHandCursor);
    updateGeometry();
    update();
}

QRectF OnboardingStep::textRect(double width) const
{
    const Theme &t = currentTheme();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double side = t.scaled(4);
    const double circle = t.scaled(kStepCircle);
    const double chevron = t.scaled(20) + t.scaled(4);
    const double start = side + circle + t.scaled(10);
    const double end = side + chevron;
    const double w = std::max(1.0, width - start - end);
    return QRectF(rtl ? end : start, 0, w, 0);
}

QFont OnboardingStep::textFont() const
{
    QFont font = currentTheme().font(kStepText, m_active ? 700 : 500);
    font.setStrikeOut(m_done);
    return font;
}

int OnboardingStep::heightForWidth(int width) const
{
    const Theme &t = currentTheme();
    const text_cache::Wrapped lines =
        text_cache::wrapped(m_text, textFont(), textRect(width).width(), 0, text_cache::Breaks::words);
    return qCeil(std::max<double>(lines.height(), t.scaled(kStepCircle)) + 2 * t.scaled(6));
}

QSize OnboardingStep::sizeHint() const
{
    // At the width its layout gave it; before that at a width of its own, never at the
    // 100 px a widget is made with.
    const int w = testAttribute(Qt::WA_Resized) ? width() : currentTheme().scaledInt(320);
    return QSize(w, heightForWidth(w));
}

QSize OnboardingStep::minimumSizeHint() const
{
    return QSize(currentTheme().scaledInt(160), currentTheme().scaledInt(kStepCircle + 12));
}

void OnboardingStep::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (underMouse()) {
        QPainterPath hover;
        hover.addRoundedRect(QRectF(rect()), t.scaled(12), t.scaled(12));
        p.fillPath(hover, withOpacity(t.onSurface(), 0.04));
    }
    if (showsFocusRing(this))
        paintFocusRing(p, QRectF(rect()), t.scaled(12));
    const double side = t.scaled(4);
    const double d = t.scaled(kStepCircle);
    const QRectF circle(rtl ? width() - side - d : side, (height() - d) / 2, d, d);
    p.setPen(Qt::NoPen);
    if (m_done) {
        p.setBrush(status::kSettled);
        p.drawEllipse(circle);
        drawIcon(p, circle, QStringLiteral("check"), Qt::white, t.scaled(16));
    } else {
        p.setBrush(m_active ? t.primary() : withOpacity(t.onSurface(), 0.10));
        p.drawEllipse(circle);
        paintTextLine(p, circle, toPersianDigits(QString::number(m_number)), t.font(12, 800),
                      m_active ? QColor(Qt::white) : t.onSurface(), Qt::AlignHCenter, rtl);
    }
    // The lines the height was measured with, centred on the row.
    const QRectF text = textRect(width());
    const QFont font = textFont();
    const text_cache::Wrapped lines =
        text_cache::wrapped(m_text, font, text.width(), 0, text_cache::Breaks::words);
    const double top = (height() - lines.height()) / 2;
    for (qsizetype i = 0; i < lines.lines.size(); ++i)
        paintTextLine(p, QRectF(text.left(), top + lines.lineTop(i), text.width(), lines.lineHeight),
                      lines.lines[i], font, m_done ? withOpacity(t.onSurface(), 0.5) : t.onSurface(),
                      Qt::AlignLeading, rtl);
    if (m_active && !m_done) {
        const double c = t.scaled(20);
        const QRectF chevron(rtl ? side : width() - side - c, (height() - c) / 2, c, c);
        drawIcon(p, chevron, rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                 t.primary(), c);
    }
}

void OnboardingStep::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void OnboardingStep::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- OnboardingCard ----

OnboardingCard::OnboardingCard(AppStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("onboardingCard"));
    const Theme &t = currentTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(t.scaledInt(14), t.scaledInt(12), t.scaledInt(14), t.scaledInt(8));
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(new IconLabel(QStringLiteral("rocket_launch"), 19, TextTone::primary, this));
    top->addSpacing(t.scaledInt(8));
    top->addWidget(new TextLabel(QStringLiteral("شروع سریع"), kGuideTitle, 700, this), 1);
    m_count = new TextLabel(QString(), kGuideCount, 400, this);
    m_count->setObjectName(QStringLiteral("onboardingCount"));
    m_count->setOpacity(0.55);
    top->addWidget(m_count);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("hideGuide"));
    close->setToolTip(QStringLiteral("پنهان کردن راهنما"));
    close->setAccessibleName(close->toolTip());
    close->setCursor(Qt::PointingHandCursor);
    setThemedIcon(close, QStringLiteral("close"), TextTone::normal, 18);
    connect(close, &QToolButton::clicked, this, guarded([this] { dismiss(); }));
    top->addWidget(close);
    column->addLayout(top);
    column->addSpacing(t.scaledInt(6));
    auto *progress = new ProgressLine(this);
    progress->setObjectName(QStringLiteral("onboardingProgress"));
    m_progress = progress;
    column->addWidget(progress);
    column->addSpacing(t.scaledInt(8));
    const QString texts[] = {
        QStringLiteral("ساختمان را بسازید"),
        QStringLiteral(
            "واحدها را اضافه کنید (با «ثبت و واحد بعدی» پشت‌سرهم)"),
        QStringLiteral("اولین فاکتور را صادر کنید"),
    };
    for (int i = 0; i < 3; ++i) {
        auto *step = new OnboardingStep(i + 1, texts[i], this);
        connect(step, &OnboardingStep::clicked, this, guarded([this, i] { runStep(i); }));
        m_steps.append(step);
        column->addWidget(step);
    }
    refresh();
}

QString OnboardingCard::countText() const
{
    return m_count->plainText();
}

void OnboardingCard::refresh()
{
    // The three facts are about the store's lists as they stand.
    const bool hasBuilding = !m_store.buildings().isEmpty();
    const bool hasUnit = !m_store.units().isEmpty();
    const bool hasInvoice = !m_store.invoices().isEmpty();
    m_done = int(hasBuilding) + int(hasUnit) + int(hasInvoice);
    m_steps[0]->setState(hasBuilding, !hasBuilding);
    m_steps[1]->setState(hasUnit, hasBuilding && !hasUnit);
    m_steps[2]->setState(hasInvoice, hasUnit && !hasInvoice);
    m_count->setPlainText(toPersianDigits(QString::number(m_done)) + QStringLiteral(" از ۳"));
    static_cast<ProgressLine *>(m_progress)->setValue(m_done / 3.0);
}

void OnboardingCard::runStep(int index)
{
    if (index < 0 || index >= m_steps.size() || m_steps[index]->isDone())
        return;
    const std::optional<Building> first = firstBuilding(m_store);
    switch (index) {
    case 0:
        showBuildingEditor(this, m_store);
        break;
    case 1:
        if (first)
            openUnitEditor(m_store, first->id);
        break;
    case 2:
        if (first)
            openNewInvoice(this, m_store, first->id);
        break;
    }
}

void OnboardingCard::dismiss()
{
    m_store.setSetting(QStringLiteral("ui.onboardingDismissed"), QStringLiteral("1"));
}

void OnboardingCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCard(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- NavigationRail ----

NavigationRail::NavigationRail(AppStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("navigationRail"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_search =
        TonalButton::iconOnly(QStringLiteral("search"), QStringLiteral("جستجو (Ctrl+K)"), 22, 44, this);
    m_search->setObjectName(QStringLiteral("railSearch"));
    connect(m_search, &QAbstractButton::clicked, this, guarded([this] { openSearch(m_store); }));
    m_items.append({QStringLiteral("home"), QStringLiteral("home"), QStringLiteral("خانه"), {}});
    m_items.append({QStringLiteral("contacts"),
                    QStringLiteral("engineering"),
                    QStringLiteral("سرویس‌کارها"),
                    {}});
    m_items.append({QStringLiteral("settings"), QStringLiteral("settings"), QStringLiteral("تنظیمات"), {}});
    setCursor(Qt::PointingHandCursor);
    // The destinations are painted by the rail: Tab reaches them one by one after the
    // search above them (Space or Enter opens one), as it reaches the row of a list;
    // not "خانه", the page the rail stands beside, which Enter would leave as it is.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("خانه، سرویس‌کارها، تنظیمات"));
    QWidget::setTabOrder(m_search, this);
    onThemeChanged(this, [this] {
        updateGeometry();
        arrange();
    });
    arrange();
}

QStringList NavigationRail::destinations() const
{
    QStringList out;
    for (const Item &item : m_items)
        out << item.id;
    return out;
}

QSize NavigationRail::sizeHint() const
{
    return QSize(currentTheme().scaledInt(kRailWidth), currentTheme().scaledInt(400));
}

void NavigationRail::arrange()
{
    const Theme &t = currentTheme();
    const int w = t.scaledInt(kRailWidth);
    setFixedWidth(w);
    const QSize s = m_search->sizeHint();
    m_search->setGeometry((w - s.width()) / 2, t.scaledInt(8), s.width(), s.height());
    double y = t.scaled(8) + s.height() + t.scaled(8) + t.scaled(8);
    const double itemHeight = t.scaled(64);
    for (Item &item : m_items) {
        item.rect = QRectF(0, y, w, itemHeight);
        y += itemHeight + t.scaled(4);
    }
    update();
}

void NavigationRail::choose(const QString &destination)
{
    if (destination == QLatin1String("contacts"))
        openServiceContacts(m_store);
    else if (destination == QLatin1String("settings"))
        openSettings(m_store);
    // "خانه" is where the manager already is.
}

void NavigationRail::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.surfaceColor);
    for (int i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items[i];
        const bool selected = i == 0; // the home is the page the rail stands beside
        const double pillW = t.scaled(56);
        const double pillH = t.scaled(32);
        const QRectF pill(item.rect.center().x() - pillW / 2, item.rect.top() + t.scaled(4), pillW, pillH);
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(pill, pillH / 2, pillH / 2);
            p.fillPath(path, t.scheme.secondaryContainer);
        }
        const double icon = t.scaled(kRailIcon);
        drawIcon(p, QRectF(pill.center().x() - icon / 2, pill.center().y() - icon / 2, icon, icon), item.icon,
                 selected ? t.scheme.onSecondaryContainer : t.scheme.onSurfaceVariant, icon);
        paintTextLine(p,
                      QRectF(item.rect.left(), pill.bottom() + t.scaled(4), item.rect.width(), t.scaled(18)),
                      item.label, t.font(kRailLabel, selected ? 700 : 500),
                      selected ? t.onSurface() : t.scheme.onSurfaceVariant, Qt::AlignHCenter,
                      layoutDirection() == Qt::RightToLeft);
        if (i == m_focus && hasFocus() && showsFocusRing(this)) {
            const double inset = t.scaled(4);
            paintFocusRing(p, item.rect.adjusted(inset, 0, -inset, 0), t.scaled(12));
        }
    }
}

void NavigationRail::mouseReleaseEvent(QMouseEvent *event)
{
    for (const Item &item : std::as_const(m_items)) {
        if (item.rect.contains(event->position())) {
            choose(item.id);
            return;
        }
    }
}

void NavigationRail::focusItem(int item)
{
    if (item < kFirstKeyItem || item >= m_items.size())
        return;
    m_focus = item;
    update();
}

void NavigationRail::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        choose(m_items[m_focus].id);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        focusItem(m_focus + (event->key() == Qt::Key_Down ? 1 : -1));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void NavigationRail::focusInEvent(QFocusEvent *event)
{
    if (event->reason() == Qt::TabFocusReason)
        focusItem(kFirstKeyItem);
    else if (event->reason() == Qt::BacktabFocusReason)
        focusItem(int(m_items.size()) - 1);
    QWidget::focusInEvent(event);
    update();
}

void NavigationRail::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool NavigationRail::focusNextPrevChild(bool next)
{
    // Tab goes from destination to destination before it leaves the rail.
    if (hasFocus()) {
        const int item = m_focus + (next ? 1 : -1);
        if (item >= kFirstKeyItem && item < m_items.size()) {
            focusItem(item);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// ---- HomeScreen ----

HomeScreen::HomeScreen(AppStore &store, QWidget *parent)
    : Page(store, parent), m_figures(std::make_unique<OverviewFigures>(store))
{
    setObjectName(QStringLiteral("homeScreen"));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new NavigationRail(store, body);
    row->addWidget(m_rail);
    m_hairline = new QWidget(body);
    m_hairline->setObjectName(QStringLiteral("railLine"));
    m_hairline->setFixedWidth(1);
    m_hairline->setAutoFillBackground(false);
    struct Hairline : QObject {
        using QObject::QObject;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                auto *w = static_cast<QWidget *>(watched);
                QPainter p(w);
                p.fillRect(w->rect(), withOpacity(currentTheme().onSurface(), 0.08));
            }
            return false;
        }
    };
    m_hairline->installEventFilter(new Hairline(m_hairline));
    row->addWidget(m_hairline);

    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(QStringLiteral("homeScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(m_scroll);
    auto *content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("homeContent"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_scroll->setWidget(content);
    row->addWidget(m_scroll, 1);
    // The sides follow the width the content has once the layout has settled: the
    // page's own resize comes before the rail shows or hides and the scroll area
    // takes its new width, and a padding measured then stays too wide or too narrow.
    m_scroll->viewport()->installEventFilter(this);

    auto section = [content, this](QWidget *child) {
        auto *box = new QWidget(content);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
        m_column->addWidget(box);
        return box;
    };
    m_header = new HomeHeader(store, content);
    m_headerBox = section(m_header);
    m_onboarding = new OnboardingCard(store, content);
    m_onboardingBox = section(m_onboarding);
    m_overview = new HomeOverview(store, content);
    m_overviewBox = section(m_overview);
    m_updating = new ProgressLine(content);
    m_updating->setObjectName(QStringLiteral("homeUpdating"));
    m_updatingBox = section(m_updating);
    m_updatingBox->hide();
    m_cardsBox = new QWidget(content);
    m_cardsLayout = new QVBoxLayout(m_cardsBox);
    m_cardsLayout->setSpacing(currentTheme().scaledInt(14));
    m_column->addWidget(m_cardsBox);
    m_empty = new EmptyState(
        QStringLiteral("apartment"), QStringLiteral("هنوز آپارتمانی ثبت نشده"),
        QStringLiteral(
            "اولین ساختمان خود را بسازید،\nسپس واحدها و هزینه‌ها را مدیریت "
            "کنید."),
        QStringLiteral("آپارتمان جدید"), guarded([this] { newBuilding(); }), QStringLiteral("add"), content);
    m_empty->setObjectName(QStringLiteral("homeEmpty"));
    m_column->addWidget(m_empty, 1);
    m_column->addStretch(0);
    setBody(body);

    m_fab = new FloatingButton(QStringLiteral("add"), QStringLiteral("آپارتمان جدید"), this);
    m_fab->setObjectName(QStringLiteral("newBuildingButton"));
    m_fab->setToolTip(QStringLiteral("Ctrl+N"));
    connect(m_fab, &QAbstractButton::clicked, this, guarded([this] { newBuilding(); }));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { newBuilding(); });

    // The cards not made yet are made as soon as the list scrolls near them or the
    // keyboard walks into it, so Tab and the scroll bar reach every card.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_overview->waitingActionCount() > 0) {
            const int view = std::max(m_scroll->viewport()->height(), window()->height());
            m_overview->makeWaitingActions(HomeOverview::actionCardsIn(value + 2 * view));
        }
        if (!m_waitingCards.isEmpty())
            makeWaitingCards(cardsNearView());
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!m_waitingCards.isEmpty() && now && m_cardsBox->isAncestorOf(now))
            makeWaitingCards(-1);
    });

    m_rail->hide();
    m_hairline->hide();
    onThemeChanged(this, [this] {
        m_cardsLayout->setSpacing(currentTheme().scaledInt(14));
        applyPadding();
    });
    // A quit before the file's check answered still keeps the guide hidden for good.
    connect(qApp, &QCoreApplication::aboutToQuit, this, guarded([this] { writeGuideDismissal(); }));
}

HomeScreen::~HomeScreen() = default;

void HomeScreen::upToDate() const
{
    refreshIfStale();
    auto *self = const_cast<HomeScreen *>(this);
    if (m_figuresPending) {
        self->m_wholeFigures = true;
        self->refreshNow();
    }
    if (m_staging)
        self->showStaged();
}

QList<BuildingCard *> HomeScreen::buildingCards() const
{
    upToDate();
    if (!m_waitingCards.isEmpty())
        const_cast<HomeScreen *>(this)->makeWaitingCards(-1);
    return m_laid;
}

QList<BuildingCard *> HomeScreen::madeBuildingCards() const
{
    upToDate();
    return m_laid;
}

void HomeScreen::newBuilding()
{
    showBuildingEditor(this, store());
}

void HomeScreen::refresh()
{
    // Most refreshes recompute a building or two. A restore, a sync or a new month
    // recomputes every building, a hundred of them tens of milliseconds: then they are
    // recomputed a part a turn, and until every figure is in the overview and the cards
    // give their place to a line that fills as the buildings come in. Never a total of
    // some of the buildings, nor new figures beside old ones.
    constexpr int kAtOnce = 12;
    constexpr qint64 kTurnNs = 6'000'000;
    // Figures that come while the overview and the cards are prepared are prepared anew.
    outOfStage();
    const qint64 now = nowMillis();
    const bool whole = m_figures->refreshPart(now, m_wholeFigures ? -1 : kAtOnce, kTurnNs);
    m_wholeFigures = false;
    m_figuresPending = !whole;
    const HomeFigures &figures = m_figures->home();
    const bool any = figures.buildings > 0;

    // The guide, until it is hidden or every step is done (then it never comes back).
    m_onboarding->refresh();
    const bool dismissed = onboardingDismissed(store());
    const bool allDone = m_onboarding->doneCount() == 3;
    m_onboardingBox->setVisible(!dismissed && !allDone);
    // That is written down after the home's first frame, once the file's check has
    // answered (a write waits for it), or as the application quits, whichever comes
    // first. A file opened read-only (or found damaged by that check) keeps the guide
    // hidden without writing it down.
    if (allDone && !dismissed && !store().isReadOnly() && !m_guideDismissalDue) {
        m_guideDismissalDue = true;
        if (m_framePainted)
            writeGuideDismissalAfterCheck();
    }

    if (!whole) {
        m_staging = false;
        m_overviewBox->hide();
        m_cardsBox->hide();
        m_empty->hide();
        const double done = m_figures->partDone();
        static_cast<ProgressLine *>(m_updating)->setValue(done / std::max(1.0, done + m_figures->partLeft()));
        m_updatingBox->show();
        applyPadding();
        m_partLater.ask();
        return;
    }
    // An overview and cards that come anew while the home shows (after a restore into an
    // empty home, or after the line stood for them) stay behind the line until every piece
    // is laid out and drawn once: made, laid out and painted in one turn, thirty action
    // cards and ten building cards hold the window up for several frames, most of it
    // shaping their texts and making their glyphs for the first time.
    const bool stage = any && isVisible() && (m_overviewBox->isHidden() || m_cardsBox->isHidden());
    m_updatingBox->setVisible(stage);
    if (stage)
        static_cast<ProgressLine *>(m_updating)->setValue(1);
    m_overviewBox->setVisible(any && !stage);
    m_cardsBox->setVisible(any && !stage);
    m_empty->setVisible(!any);
    if (stage) {
        // The pieces are given these figures in the turns that follow, before anything shows.
        m_staging = true;
        m_stageFilled = false;
        m_paintChosen = false;
        m_stageNow = now;
        m_placedAt.clear();
        m_toPaint.clear();
        m_fontsToMake.clear();
        applyPadding();
        m_stageLater.ask();
        return;
    }
    m_staging = false;
    if (any)
        m_overview->setFigures(figures, now);
    updateCards();
    applyPadding();
    // The action cards and the building cards made anew read after the header.
    keepTabStopsInOrder({m_headerBox, m_onboardingBox, m_overviewBox, m_cardsBox, m_empty});
}

void HomeScreen::fillStaged()
{
    // The figures of the last refresh: a newer one would have begun the staging again.
    m_stageFilled = true;
    m_overview->setFigures(m_figures->home(), m_stageNow);
    updateCards();
    applyPadding();
}

void HomeScreen::choosePiecesToPaint()
{
    // Those made for the first screens (the cards further down are made later and drawn
    // when the list is scrolled to them, a few at a time).
    m_paintChosen = true;
    for (const auto &piece : stagedPieces())
        m_toPaint.append(piece.first);
    m_fontsToMake = HomeOverview::paintedFonts() + BuildingCard::paintedFonts();
}

QList<std::pair<QWidget *, int>> HomeScreen::stagedPieces() const
{
    // The widths the column will give: the content's, less each box's padding.
    const int width = m_scroll->widget()->width();
    const auto inside = [width](const QWidget *box) {
        const QMargins m = box->layout()->contentsMargins();
        return std::max(1, width - m.left() - m.right());
    };
    QList<std::pair<QWidget *, int>> pieces = m_overview->piecesAt(inside(m_overviewBox));
    const int cardWidth = inside(m_cardsBox);
    for (BuildingCard *card : m_laid)
        pieces.append({card, cardWidth});
    return pieces;
}

void HomeScreen::stagePart()
{
    // A few milliseconds a turn, at least one piece.
    constexpr qint64 kTurnNs = 3'000'000;
    QElapsedTimer clock;
    clock.start();
    bool begun = false;
    const auto goOn = [&] {
        if (begun && clock.nsecsElapsed() >= kTurnNs) {
            m_stageLater.ask();
            return false;
        }
        begun = true;
        return true;
    };
    if (!m_stageFilled) {
        goOn();
        fillStaged();
    }
    // Pieces made meanwhile (the cards below the viewport) are laid out here too, so the
    // show lays out nothing anew.
    for (const auto &[piece, width] : stagedPieces()) {
        if (m_placedAt.value(piece, -1) == width)
            continue;
        if (!goOn())
            return;
        const int height =
            piece->hasHeightForWidth() ? piece->heightForWidth(width) : piece->sizeHint().height();
        piece->resize(width, std::max(1, height));
        m_placedAt.insert(piece, width);
    }
    if (!m_paintChosen)
        choosePiecesToPaint();
    // The fonts they paint with, made a few at a time: a font's first use (its engine
    // matched, opened and sized) is a good part of what the first card of a kind costs.
    while (!m_fontsToMake.isEmpty()) {
        if (!goOn())
            return;
        const QFont font = m_fontsToMake.takeFirst();
        static const QString word = QStringLiteral("آپارتمان ۱۲");
        static const QString icon = iconGlyph(QStringLiteral("add"));
        (void)text_cache::advance(font.family() == kIconFontFamily ? icon : word, font);
    }
    if (!m_toPaint.isEmpty() && m_overviewBox->parentWidget() != m_stage) {
        if (!goOn())
            return;
        intoStage();
    }
    while (!m_toPaint.isEmpty()) {
        if (m_toPaint.first() && !goOn())
            return;
        const QPointer<QWidget> piece = m_toPaint.takeFirst();
        if (piece)
            paintOffScreen(piece);
    }
    showStaged();
}

void HomeScreen::paintOffScreen(QWidget *piece)
{
    // Into an image of the window's own format and pixel ratio: the glyphs a font engine
    // keeps are kept per format and transform, for every device that paints with them.
    const qreal ratio = devicePixelRatioF();
    const QSize need = (QSizeF(piece->size()) * ratio).toSize();
    if (need.isEmpty())
        return;
    if (m_scratch.width() < need.width() || m_scratch.height() < need.height()) {
        QImage::Format format = QImage::Format_ARGB32_Premultiplied;
        if (QBackingStore *backing = window()->backingStore())
            if (QPaintDevice *device = backing->paintDevice();
                device && device->devType() == QInternal::Image)
                format = static_cast<QImage *>(device)->format();
        m_scratch = QImage(need.expandedTo(m_scratch.size()), format);
        m_scratch.setDevicePixelRatio(ratio);
    }
    if (!m_scratch.isNull())
        piece->render(&m_scratch, QPoint(), QRegion(), QWidget::DrawChildren);
}

void HomeScreen::intoStage()
{
    if (!m_stage) {
        m_stage = new QWidget(this, Qt::Window);
        m_stage->setObjectName(QStringLiteral("homeStage"));
        m_stage->setAttribute(Qt::WA_DontShowOnScreen);
    }
    m_stage->resize(window()->size());
    // At the width the column gives them, one under the other.
    const int width = m_scroll->widget()->width();
    int y = 0;
    for (QWidget *box : {m_overviewBox, m_cardsBox}) {
        box->setParent(m_stage);
        const int height = std::max(1, box->heightForWidth(width));
        box->setGeometry(0, y, width, height);
        y += height;
        box->show();
    }
}

void HomeScreen::outOfStage()
{
    if (!m_stage || m_overviewBox->parentWidget() != m_stage)
        return;
    m_overviewBox->hide();
    m_cardsBox->hide();
    m_column->insertWidget(m_column->indexOf(m_updatingBox), m_overviewBox);
    m_column->insertWidget(m_column->indexOf(m_updatingBox) + 1, m_cardsBox);
}

void HomeScreen::showStaged()
{
    if (!m_stageFilled)
        fillStaged();
    m_staging = false;
    m_placedAt.clear();
    m_toPaint.clear();
    m_fontsToMake.clear();
    m_scratch = QImage();
    const LayoutHold hold(this);
    outOfStage();
    m_updatingBox->hide();
    m_overviewBox->show();
    m_cardsBox->show();
    applyPadding();
    keepTabStopsInOrder({m_headerBox, m_onboardingBox, m_overviewBox, m_cardsBox, m_empty});
}

void HomeScreen::updateCards()
{
    // Every card already made is given its building's new figures here, in the refresh,
    // so no card shows what the store no longer holds; only the cards of buildings whose
    // figures were recomputed are given them again. A building new to the list gets its
    // card at once when it stands in or near the viewport, the others in the turns that
    // follow, a few at a time: a restore brings a hundred buildings at once, and a
    // hundred cards made in one turn hold the window up for many frames. Until then the
    // list ends at the last card made, below the viewport: a card is there with its
    // building's figures as of this refresh, or not yet there. The overview above adds
    // up every building at once.
    const QList<Building> buildings = store().allBuildings();
    QStringList order;
    order.reserve(buildings.size());
    QHash<QString, BuildingCard *> kept;
    kept.reserve(buildings.size());
    QList<Building> waiting;
    for (const Building &b : buildings) {
        const BuildingFigures *f = m_figures->building(b.id);
        if (!f)
            continue;
        if (BuildingCard *card = m_cards.take(b.id)) {
            if (m_figures->recomputedLastTime(b.id))
                card->setData(b, *f);
            kept.insert(b.id, card);
        } else {
            waiting << b;
        }
        order << b.id;
    }
    for (BuildingCard *gone : std::as_const(m_cards)) {
        m_cardsLayout->removeWidget(gone);
        m_laid.removeOne(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_cards = std::move(kept);
    m_cardOrder = order;
    m_waitingCards = waiting;
    layOutMadeCards();
    // A keyboard walking the cards gets every one now, so Tab goes on to the next.
    const bool walking = m_cardsBox->isAncestorOf(QApplication::focusWidget());
    makeWaitingCards(walking ? -1 : cardsNearView());
}

void HomeScreen::layOutMadeCards()
{
    // The column is laid out again only when the set or the order of the made cards changed.
    QList<BuildingCard *> laid;
    laid.reserve(m_cards.size());
    for (const QString &id : std::as_const(m_cardOrder))
        if (BuildingCard *card = m_cards.value(id))
            laid << card;
    if (laid == m_laid)
        return;
    for (BuildingCard *card : std::as_const(m_laid))
        m_cardsLayout->removeWidget(card);
    for (BuildingCard *card : std::as_const(laid))
        m_cardsLayout->addWidget(card);
    m_laid = laid;
}

int HomeScreen::cardsNearView() const
{
    // From the top of the list to one screen below the viewport, at the height a card
    // has at least (a card laid out higher only makes a few more than needed).
    const int view = std::max(m_scroll->viewport()->height(), window()->height());
    const int reach = m_scroll->verticalScrollBar()->value() + 2 * view - std::max(0, m_cardsBox->y());
    const int step = std::max(1, BuildingCard::leastHeight() + m_cardsLayout->spacing());
    return std::max(2, reach / step + 1);
}

void HomeScreen::makeWaitingCards(int upTo)
{
    if (m_waitingCards.isEmpty())
        return;
    const LayoutHold hold(this);
    qsizetype made = 0;
    for (const Building &b : std::as_const(m_waitingCards)) {
        if (upTo >= 0 && m_cardOrder.indexOf(b.id) >= upTo)
            break;
        makeCard(b);
        ++made;
    }
    m_waitingCards.remove(0, made);
    if (!m_waitingCards.isEmpty())
        m_moreCardsLater.ask();
}

void HomeScreen::makeMoreCards()
{
    if (m_waitingCards.isEmpty())
        return;
    // As many as a few milliseconds allow, well inside one frame.
    constexpr qint64 kTurnNs = 5'000'000;
    {
        const LayoutHold hold(this);
        makeForAWhile(m_waitingCards, kTurnNs, [this](const Building &b) { makeCard(b); });
    }
    if (!m_waitingCards.isEmpty())
        m_moreCardsLater.ask();
}

void HomeScreen::makeCard(const Building &building)
{
    const BuildingFigures *f = m_figures->building(building.id);
    if (!f)
        return;
    auto *card = new BuildingCard(store(), building, *f, m_cardsBox);
    m_cards.insert(building.id, card);
    // Into the column and the keyboard's order at its place in the list: after the card
    // before it (a widget made later would otherwise come last in the window's order).
    const qsizetype at = m_cardOrder.indexOf(building.id);
    qsizetype index = 0;
    while (index < m_laid.size() && m_cardOrder.indexOf(m_laid[index]->building().id) < at)
        ++index;
    m_cardsLayout->insertWidget(int(index), card);
    m_laid.insert(index, card);
    if (index > 0) {
        placeTabStopsAfter(m_laid[index - 1], card);
    } else if (index + 1 < m_laid.size()) {
        QWidget *before = m_laid[index + 1]->previousInFocusChain();
        if (before && before != card && !card->isAncestorOf(before))
            placeTabStopsAfter(before, card);
    }
}

void HomeScreen::applyPadding()
{
    // The scroll area's width (the window's less the rail), which its bar's room does not change.
    const int width = m_scroll->width() > 0 ? m_scroll->width() : windowWidthOf(this);
    auto pad = [this, width](QWidget *box, int top, int bottom) {
        box->layout()->setContentsMargins(besideScrollBar(pagePaddingForWidth(width, top, bottom), m_scroll));
    };
    pad(m_headerBox, 16, 4);
    pad(m_onboardingBox, 10, 4);
    pad(m_overviewBox, 10, 4);
    pad(m_updatingBox, 16, 4);
    pad(m_cardsBox, 12, 100);
    // The empty state's own button, centred, stays clear of the floating one: where it
    // would reach under it (a narrow window) the state keeps the button's foot room below
    // it, so the largest text scrolls it up above the floating one; a wider window needs
    // no room and no scroll bar.
    const QMargins m = besideScrollBar(pagePaddingForWidth(width, 0, 0), m_scroll);
    const QPushButton *own = m_empty->actionButton();
    const bool under = m_fab && own && width / 2 - (own->sizeHint().width() + 1) / 2 < m_fab->sideRoom();
    m_empty->setContentsMargins(m.left(), 0, m.right(), under ? m_fab->footRoom() : 0);
}

void HomeScreen::layoutChanged(bool wide)
{
    m_rail->setVisible(wide);
    m_hairline->setVisible(wide);
    m_header->setWide(wide);
    applyPadding();
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    applyPadding();
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        applyPadding();
    return Page::eventFilter(watched, event);
}

void HomeScreen::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // After the home's first frame: what waits for that frame (the file's check,
    // the read-only notice) must not be kept waiting by the building page covering it.
    QPointer<HomeScreen> self(this);
    onFirstPaint(this, [self] {
        if (!self)
            return;
        self->m_framePainted = true;
        if (self->m_guideDismissalDue)
            self->writeGuideDismissalAfterCheck();
        autoOpenSingleBuilding(self);
    });
}

void HomeScreen::writeGuideDismissalAfterCheck()
{
    store().database().startIntegrityCheck(this, guarded([this] { writeGuideDismissal(); }));
}

void HomeScreen::writeGuideDismissal()
{
    if (!std::exchange(m_guideDismissalDue, false))
        return;
    if (onboardingDismissed(store()) || store().isReadOnly())
        return;
    try {
        store().setSetting(QStringLiteral("ui.onboardingDismissed"), QStringLiteral("1"));
    } catch (const ReadOnlyError &) {
    }
}

bool autoOpenSingleBuilding(HomeScreen *home)
{
    if (autoOpenTried || !home || !home->isVisible())
        return false;
    autoOpenTried = true;
    AppStore &store = home->store();
    if (!store.autoOpenSingle())
        return false;
    const QList<Building> buildings = store.allBuildings();
    if (buildings.size() != 1 || unitsOfBuilding(store, buildings.first().id).isEmpty())
        return false;
    openBuildingPage(store, buildings.first().id);
    return true;
}

void resetAutoOpenForTesting()
{
    autoOpenTried = false;
}

} // namespace ravelto::ui
