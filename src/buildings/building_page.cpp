/*
 * Shows one building as a page of tabs, each built when it is first shown. The tab bar holds the
 * current index; a change there emits currentChanged, on which showTab puts the tab's widget into
 * the stack and updates the floating button for it. Tab widgets come from a table of factories
 * shared by the pages, with the built-in ones as fallback. The page keeps only the building's id
 * and looks the record up again for each action, and refresh closes the page once the record is
 * gone.
 */
#include "buildings/building_page.h"

#include "buildings/account_actions.h"
#include "buildings/bill_ids.h"
#include "buildings/building_editor.h"
#include "buildings/building_tabs.h"
#include "buildings/fund_page.h"
#include "buildings/unit_editor_page.h"
#include "core/accounting.h"
#include "core/store.h"
#include "invoices/invoice_links.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/floating_button.h"
#include "kit/icons.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "reports/building_report.h"
#include "reports/export_pages.h"

#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace ravelto::ui {

namespace {

// The two heights are unscaled; sizeHint and paintEvent pass them through the theme's scaling.
constexpr double kTabBarHeight = 48;
constexpr double kTabTextSize = 14;
constexpr double kIndicatorHeight = 3;
constexpr int kTabSwitchMs = 300;

// A static inside the function is made on the first call, so a factory can be registered during
// static initialisation whatever the order of the source files.
QHash<int, BuildingTabFactory> &factories()
{
    static QHash<int, BuildingTabFactory> map;
    return map;
}

bool hasUnits(const AppStore &store, const QString &buildingId)
{
    return !unitsOfBuilding(store, buildingId).isEmpty();
}

// The new-record action of a tab: its label and icon, or none.
struct NewAction {
    QString label;
    QString icon;
};
// The label and icon of the floating button; none hides it and makes runNewRecordAction return
// false. A tab added here also needs its case in that method.
std::optional<NewAction> newActionOf(int tab)
{
    switch (tab) {
    case int(BuildingTab::invoices):
        return NewAction{QStringLiteral("فاکتور جدید"), QStringLiteral("post_add")};
    case int(BuildingTab::units):
        return NewAction{QStringLiteral("واحد جدید"), QStringLiteral("person_add_alt_1")};
    case int(BuildingTab::billIds):
        return NewAction{QStringLiteral("شناسه جدید"), QStringLiteral("qr_code")};
    default:
        return std::nullopt;
    }
}

} // namespace

// Replaces an earlier factory of the same tab. Pages that have already built the tab keep their
// widget. An empty factory does not bring the built-in one back: it is still found in the table,
// and showTab then makes an empty page.
void setBuildingTabFactory(BuildingTab tab, BuildingTabFactory factory)
{
    factories().insert(int(tab), std::move(factory));
}

BuildingTabFactory buildingTabFactory(BuildingTab tab)
{
    const auto it = factories().constFind(int(tab));
    return it != factories().cend() ? it.value() : builtInBuildingTab(tab);
}

// ---- BuildingTabBar ----

BuildingTabBar::BuildingTabBar(const QStringList &labels, QWidget *parent) : QWidget(parent), m_labels(labels)
{
    setObjectName(QStringLiteral("buildingTabs"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_slide = new QVariantAnimation(this);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // m_indicator is a position in tabs, with fractions during a slide: 1.5 is halfway between
    // tabs 1 and 2.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_indicator = v.toDouble();
        update();
    });
    onThemeChanged(this, [this] { updateGeometry(); });
}

QSize BuildingTabBar::sizeHint() const
{
    return QSize(currentTheme().scaledInt(360), currentTheme().scaledInt(kTabBarHeight));
}

// The row is divided evenly and runs from the right in a right-to-left layout: at width 400 with
// four tabs, tab 0 starts at x 300, or at 0 left to right. Rounding goes outwards, so neighbours
// can share a pixel: at width 402, left to right, tabs 0 and 1 both cover x 100.
QRect BuildingTabBar::tabRect(int index) const
{
    const int n = count();
    if (n == 0 || index < 0 || index >= n)
        return {};
    const double w = double(width()) / n;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double left = rtl ? width() - (index + 1) * w : index * w;
    return QRectF(left, 0, w, height()).toAlignedRect();
}

void BuildingTabBar::setCurrent(int index)
{
    // An index out of range is ignored, so callers can step past either end. The current index is
    // ignored too and emits no signal.
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_current = index;
    m_slide->stop();
    const int ms = animationMs(kTabSwitchMs);
    if (ms <= 0 || !isVisible()) {
        m_indicator = index;
    } else {
        m_slide->setDuration(ms);
        // Starts from where the bar stands now, so a change in the middle of a slide goes on
        // without a jump.
        m_slide->setStartValue(m_indicator);
        m_slide->setEndValue(double(index));
        m_slide->start();
    }
    update();
    // Emitted after m_current is set, because the page's handler reads the current tab back
    // through current().
    Q_EMIT currentChanged(index);
}

void BuildingTabBar::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.pageBackground);
    p.fillRect(QRectF(0, height() - 1, width(), 1), t.divider);
    const QFont font = t.font(kTabTextSize, 600);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < count(); ++i)
        paintTextLine(p, tabRect(i), m_labels[i], font,
                      i == m_current ? t.primary() : t.scheme.onSurfaceVariant, Qt::AlignHCenter, rtl);
    // The indicator slides between the tabs, as wide as its tab's text.
    const int from = int(std::floor(m_indicator));
    const int to = std::min(from + 1, count() - 1);
    const double f = m_indicator - from;
    const auto geometry = [&](int i) {
        const QRectF r = tabRect(i);
        const double w = text_cache::advance(m_labels[i], font) + t.scaled(16);
        return QRectF(r.center().x() - w / 2, 0, w, 0);
    };
    const QRectF a = geometry(from);
    const QRectF b = geometry(to);
    const double left = a.left() + (b.left() - a.left()) * f;
    const double w = a.width() + (b.width() - a.width()) * f;
    const double h = t.scaled(kIndicatorHeight);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(left, height() - h, w, h), h / 2, h / 2);
    p.fillPath(bar, t.primary());
    if (showsFocusRing(this))
        paintFocusRing(p, QRectF(tabRect(m_current)).adjusted(4, 6, -4, -6), 8);
}

void BuildingTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The release point alone decides. On a pixel shared by two tabs the lower index wins; outside
    // the row nothing changes.
    for (int i = 0; i < count(); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            setCurrent(i);
            return;
        }
    }
}

void BuildingTabBar::keyPressEvent(QKeyEvent *event)
{
    // The arrows move in the direction they point.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In a right-to-left row the next tab lies to the left, so Left adds 1 there. At the ends
    // setCurrent ignores the step, yet the key still counts as handled.
    if (event->key() == Qt::Key_Left) {
        setCurrent(m_current + (rtl ? 1 : -1));
        return;
    }
    if (event->key() == Qt::Key_Right) {
        setCurrent(m_current + (rtl ? -1 : 1));
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- BuildingPage ----

BuildingPage::BuildingPage(AppStore &store, QString buildingId, QWidget *parent)
    : Page(store, parent), m_buildingId(std::move(buildingId))
{
    setObjectName(QStringLiteral("buildingPage"));
    // Empty until refresh() sets the building's name.
    setTitle(QString());
    // Inside these lambdas a bare store would name the constructor's parameter, which they do not
    // capture; this->store() asks the page instead.
    addAppBarAction(QStringLiteral("image"), QStringLiteral("صورت‌وضعیت کلیه واحدها"),
                    [this] { openUnitsStatement(this->store(), m_buildingId); })
        ->setObjectName(QStringLiteral("statementAction"));
    addAppBarAction(QStringLiteral("edit"), QStringLiteral("ویرایش آپارتمان"), [this] {
        if (const Building *b = this->store().building(m_buildingId))
            showBuildingEditor(this, this->store(), *b);
    })->setObjectName(QStringLiteral("editAction"));
    QToolButton *more =
        addAppBarAction(QStringLiteral("more_vert"), QStringLiteral("بیشتر"), [this] { openMenu(); });
    more->setObjectName(QStringLiteral("moreAction"));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The labels must stand in the order of the BuildingTab values, since showTab casts the index
    // to that enum.
    m_tabs = new BuildingTabBar({QStringLiteral("فاکتورها"), QStringLiteral("واحدها"),
                                 QStringLiteral("قبض‌ها"), QStringLiteral("گزارش")},
                                body);
    column->addWidget(m_tabs);
    m_stack = new QStackedWidget(body);
    column->addWidget(m_stack, 1);
    // An empty widget for each tab keeps the stack's indexes equal to the tab indexes from the
    // start.
    for (int i = 0; i < m_tabs->count(); ++i) {
        m_stack->addWidget(new QWidget(m_stack)); // a tab not yet shown
        m_tabWidgets.append(nullptr);
    }
    setBody(body);

    m_fab = new FloatingButton(QStringLiteral("add"), QString(), this);
    m_fab->setObjectName(QStringLiteral("newRecordButton"));
    m_fab->setToolTip(QStringLiteral("Ctrl+N"));
    connect(m_fab, &QAbstractButton::clicked, this, guarded([this] { runNewRecordAction(); }));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { runNewRecordAction(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { setCurrentTab(currentTab() + 1); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { setCurrentTab(currentTab() - 1); });
    connect(m_tabs, &BuildingTabBar::currentChanged, this, [this](int index) { showTab(index); });
    // No currentChanged has been emitted yet, so the first tab is shown by hand. It has to come
    // after the floating button is made, which showTab updates.
    showTab(0);
}

int BuildingPage::currentTab() const
{
    return m_tabs->current();
}

void BuildingPage::setCurrentTab(int index)
{
    m_tabs->setCurrent(index);
}

// Null for a tab that has not been shown yet, and for an index out of range.
QWidget *BuildingPage::tabWidget(int index) const
{
    return m_tabWidgets.value(index);
}

// Builds the tab on its first showing and keeps it; later calls only bring it to the front.
void BuildingPage::showTab(int index)
{
    if (index < 0 || index >= m_tabWidgets.size())
        return;
    if (!m_tabWidgets[index]) {
        QWidget *made = nullptr;
        if (const BuildingTabFactory factory = buildingTabFactory(BuildingTab(index)))
            made = factory(store(), m_buildingId, this);
        if (!made)
            made = new QWidget; // an empty page until the tab exists
        // A name given by the factory stays; otherwise tab 2 becomes "tab2".
        made->setObjectName(made->objectName().isEmpty() ? QStringLiteral("tab%1").arg(index)
                                                         : made->objectName());
        QWidget *placeholder = m_stack->widget(index);
        // Inserting at 1 moves the placeholder to 2 and the later tabs up by one; removing the
        // placeholder puts them back. removeWidget does not delete it, hence the deleteLater.
        m_stack->insertWidget(index, made);
        m_stack->removeWidget(placeholder);
        placeholder->deleteLater();
        m_tabWidgets[index] = made;
    }
    m_stack->setCurrentIndex(index);
    updateNewButton();
}

bool BuildingPage::hasNewRecordAction() const
{
    return newActionOf(currentTab()).has_value();
}

void BuildingPage::updateNewButton()
{
    const std::optional<NewAction> action = newActionOf(currentTab());
    m_fab->setVisible(action.has_value() && !isClosing());
    if (action)
        m_fab->setAction(action->icon, action->label);
    // A tab with a side pane names the part the button keeps to.
    QWidget *tab = tabWidget(currentTab());
    // The search goes through all levels of the tab's widgets for this object name; without a
    // match the area is null.
    m_fab->setArea(tab ? tab->findChild<QWidget *>(QStringLiteral("floatingButtonArea")) : nullptr);
}

// True means the action was taken up, even when only the message about missing units was shown.
// The check at the top is needed although the button hides, since Ctrl+N calls this on the report
// tab as well.
bool BuildingPage::runNewRecordAction()
{
    if (!hasNewRecordAction() || isClosing())
        return false;
    switch (BuildingTab(currentTab())) {
    case BuildingTab::invoices:
        if (!hasUnits(store(), m_buildingId))
            showSnack(QStringLiteral("ابتدا واحدهای آپارتمان را در تب «واحدها» ثبت کنید."));
        else
            openInvoiceEditorPage(store(), m_buildingId, std::nullopt);
        return true;
    case BuildingTab::units:
        openUnitEditor(store(), m_buildingId);
        return true;
    case BuildingTab::billIds:
        showBillIdEditor(store(), m_buildingId);
        return true;
    case BuildingTab::report:
        break;
    }
    return false;
}

// Decides which entries openMenu shows: an entry whose value is not in this list is skipped. A new
// entry needs its value here, in the table of openMenu and in handleMenu.
QStringList BuildingPage::menuValues() const
{
    return {QStringLiteral("charge"), QStringLiteral("fund"), QStringLiteral("csv")};
}

void BuildingPage::openMenu()
{
    // popup() returns at once, so the menu must live on the heap; it deletes itself on closing and
    // is built anew each time.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setLayoutDirection(layoutDirection());
    const Theme &t = currentTheme();
    const struct {
        const char *value;
        QString label;
        const char *icon;
    } entries[] = {
        {"charge", QStringLiteral("صدور فاکتور شارژ ماه"), "event_repeat"},
        {"fund", QStringLiteral("صندوق ساختمان"), "savings"},
        {"csv", QStringLiteral("خروجی اکسل (CSV)"), "table_view"},
    };
    const QStringList values = menuValues();
    for (const auto &e : entries) {
        const QString value = QString::fromLatin1(e.value);
        if (!values.contains(value))
            continue;
        QAction *action =
            menu->addAction(makeIcon(QString::fromLatin1(e.icon), t.onSurface(), t.scaled(22)), e.label);
        action->setData(value);
        connect(action, &QAction::triggered, this, guarded([this, value] { handleMenu(value); }));
    }
    QToolButton *anchor = findChild<QToolButton *>(QStringLiteral("moreAction"));
    // Opens at the button's lower left corner, or at the mouse pointer if the button is not found.
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

void BuildingPage::handleMenu(const QString &value)
{
    const Building *b = store().building(m_buildingId);
    if (!b)
        return;
    // The actions below work on a copy, not through the pointer into the store.
    const Building building = *b;
    if (value == QLatin1String("charge")) {
        issueMonthlyCharge(this, store(), building,
                           [this](const QString &invoiceId) { pushInvoiceDetailPage(store(), invoiceId); });
    } else if (value == QLatin1String("fund")) {
        openFundPage(store(), m_buildingId);
    } else if (value == QLatin1String("csv")) {
        exportBuildingReportCsv(this, store(), building);
    }
}

// Takes the name again from the store, so a rename reaches the title. When the building is gone,
// the button is hidden before the page closes.
void BuildingPage::refresh()
{
    const Building *b = store().building(m_buildingId);
    if (!b) {
        m_fab->hide();
        closeBecauseRecordIsGone();
        return;
    }
    setTitle(b->name);
}

// Does nothing when there is no navigator; the page is not even made.
void openBuildingPage(AppStore &store, const QString &buildingId)
{
    if (Navigator *navigator = Navigator::instance())
        navigator->push(new BuildingPage(store, buildingId));
}

// Asks for units first, as the page's own new-invoice action does, but also opens the building's
// page when there are none.
void openNewInvoice(QWidget *context, AppStore &store, const QString &buildingId)
{
    Q_UNUSED(context);
    if (hasUnits(store, buildingId)) {
        openInvoiceEditorPage(store, buildingId, std::nullopt);
        return;
    }
    // Without units the building's page is where the manager goes on.
    showSnack(QStringLiteral("ابتدا واحدهای این آپارتمان را ثبت کنید."));
    openBuildingPage(store, buildingId);
}

} // namespace ravelto::ui
