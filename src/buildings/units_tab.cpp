#include "buildings/units_tab.h"

#include "buildings/unit_editor_page.h"
#include "buildings/unit_page.h"
#include "buildings/unit_search.h"
#include "core/accounting.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/store.h"
#include "kit/comp_unit.h"
#include "kit/components.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/painters.h"
#include "kit/store_listener.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "reports/message_senders.h"

#include <QAction>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr double kRowHeight = 100;
constexpr double kAvatar = 23; // radius
constexpr double kNameSize = 14.5;
constexpr double kFiguresSize = 11.5;
constexpr double kSmsButton = 40;
constexpr double kSmsIcon = 21;
const QString kSmsButtonTip = QStringLiteral("پیامک صورت‌وضعیت مالی");
// The card's inner margins, as the card stands: 14 on the left, 8 on the right.
constexpr double kLeft = 14;
constexpr double kRight = 8;
constexpr double kTop = 12;
} // namespace

// ---- UnitListModel ----

UnitListModel::UnitListModel(const AppStore &store, QString buildingId, QObject *parent)
    : RecordListModel(store, {}, parent), m_buildingId(std::move(buildingId))
{
    setSearch(QString());
}

void UnitListModel::setSearch(const QString &query)
{
    m_query = query;
    setQuery(
        [id = m_buildingId, query](const AppStore &s) { return filterUnits(unitsOfBuilding(s, id), query); });
}

QVariant UnitListModel::recordData(const Unit &unit, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return toPersianDigits(unitLabel(unit));
    return {};
}

// ---- UnitRowDelegate ----

UnitRowDelegate::UnitRowDelegate(const UnitsTab *tab, QObject *parent) : CardRowDelegate(parent), m_tab(tab)
{
}

double UnitRowDelegate::rowHeight() const
{
    return kRowHeight;
}

QRectF UnitRowDelegate::smsButtonRect(const QRectF &row, const Unit &unit, bool rtl) const
{
    if (m_tab->balanceOf(unit) == 0)
        return {};
    const Theme &t = currentTheme();
    const double size = t.scaled(kSmsButton);
    const double end = t.scaled(rtl ? kLeft : kRight) - (size - t.scaled(kSmsIcon)) / 2;
    const double x = rtl ? row.left() + end : row.right() - end - size;
    return QRectF(x, row.center().y() - size / 2, size, size);
}

int UnitRowDelegate::roleTagsBesideName(double nameWidth, const QList<double> &tagWidths, double room)
{
    double used = nameWidth;
    int shown = 0;
    for (const double width : tagWidths) {
        if (used + width > room)
            break;
        used += width;
        ++shown;
    }
    return shown;
}

void UnitRowDelegate::paintContent(QPainter &p, const QRectF &card, const QModelIndex &index,
                                   const RowState &state) const
{
    const auto *model = static_cast<const UnitListModel *>(index.model());
    const Unit &unit = model->at(index.row());
    const Theme &t = currentTheme();
    const bool rtl = state.rtl;
    p.setRenderHint(QPainter::Antialiasing);
    const double startMargin = t.scaled(rtl ? kRight : kLeft);
    const double endMargin = t.scaled(rtl ? kLeft : kRight);
    const double top = card.top() + t.scaled(kTop);

    // The avatar at the start, centred on the card's height.
    const double radius = t.scaled(kAvatar);
    const double avatarX = rtl ? card.right() - startMargin - 2 * radius : card.left() + startMargin;
    paintUnitAvatar(p, QPointF(avatarX, card.center().y() - radius), radius, unitAvatarText(unit),
                    unitColor(unit));

    const qint64 balance = m_tab->balanceOf(unit);
    const QRectF sms = smsButtonRect(card, unit, rtl);
    const double gap = t.scaled(12);
    double left = rtl ? card.left() + endMargin : avatarX + 2 * radius + gap;
    double right = rtl ? avatarX - gap : card.right() - endMargin;
    if (!sms.isEmpty()) {
        if (rtl)
            left = sms.right() + t.scaled(4);
        else
            right = sms.left() - t.scaled(4);
        drawIcon(p, sms, QStringLiteral("sms"), t.primary(), t.scaled(kSmsIcon));
    }
    const QRectF middle(left, top, std::max(0.0, right - left), card.height());

    // The title row: the name, then the role tags.
    QList<RoleTag> tags = unitRoleTags(unit);
    const QFont nameFont = t.font(kNameSize, 700);
    QList<double> tagWidths;
    for (const RoleTag &tag : tags)
        tagWidths << miniTagSize(tag.label).width() + t.scaled(4);
    tags = tags.first(roleTagsBesideName(text_cache::advance(unit.name, nameFont) + t.scaled(6), tagWidths,
                                         middle.width()));
    double tagsWidth = 0;
    for (qsizetype i = 0; i < tags.size(); ++i)
        tagsWidth += tagWidths[i];
    const QFontMetricsF nameMetrics(nameFont);
    const double lineHeight = nameMetrics.height();
    const double nameRoom = std::max(0.0, middle.width() - tagsWidth - (tags.isEmpty() ? 0 : t.scaled(6)));
    const QString name = text_cache::elided(unit.name, nameFont, nameRoom);
    const double nameWidth = std::min(nameRoom, text_cache::advance(name, nameFont));
    const QRectF nameRect(rtl ? middle.right() - nameWidth : middle.left(), top, nameWidth + 1, lineHeight);
    paintTextLine(p, nameRect, name, nameFont, t.onSurface(), Qt::AlignLeading, rtl);
    double x = rtl ? nameRect.left() - t.scaled(6) : nameRect.right() + t.scaled(6);
    for (int i = 0; i < tags.size(); ++i) {
        const QSizeF size = miniTagSize(tags[i].label);
        const QRectF r(rtl ? x - size.width() : x, top + (lineHeight - size.height()) / 2, size.width(),
                       size.height());
        paintMiniTag(p, r, tags[i].label, tags[i].icon, tags[i].color, rtl);
        x = rtl ? r.left() - t.scaled(4) : r.right() + t.scaled(4);
    }

    // The figures line.
    const QFont figuresFont = t.font(kFiguresSize);
    const QFontMetricsF figuresMetrics(figuresFont);
    const double figuresTop = top + lineHeight + t.scaled(3);
    paintTextLine(p, QRectF(middle.left(), figuresTop, middle.width(), figuresMetrics.height()),
                  text_cache::elided(unitFiguresLine(unit), figuresFont, middle.width()), figuresFont,
                  withOpacity(t.onSurface(), 0.6), Qt::AlignLeading, rtl);

    // The balance.
    const BalanceBadge badge = balanceBadge(balance);
    QSizeF size = statusBadgeSize(badge.text);
    const double badgeTop = figuresTop + figuresMetrics.height() + t.scaled(7);
    if (size.width() > middle.width()) {
        // Shrunk to fit a narrow card.
        const double f = middle.width() / size.width();
        p.save();
        p.translate(rtl ? middle.right() : middle.left(), badgeTop);
        p.scale(f, f);
        paintStatusBadge(p, QRectF(rtl ? -size.width() : 0, 0, size.width(), size.height()), badge.text,
                         badge.color, {}, rtl);
        p.restore();
    } else {
        paintStatusBadge(p,
                         QRectF(rtl ? middle.right() - size.width() : middle.left(), badgeTop, size.width(),
                                size.height()),
                         badge.text, badge.color, {}, rtl);
    }
}

// ---- UnitsTab ----

UnitsTab::UnitsTab(AppStore &store, QString buildingId, QWidget *parent)
    : QWidget(parent), m_store(store), m_buildingId(std::move(buildingId))
{
    setObjectName(QStringLiteral("unitsTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    m_empty = new EmptyState(
        QStringLiteral("meeting_room"), QStringLiteral("هنوز واحدی ثبت نشده"),
        QStringLiteral("واحدهای ساختمان را با نام ساکن، شماره موبایل\nو تعداد نفرات اضافه کنید."),
        QStringLiteral("واحد جدید"), guarded([this] { openUnitEditor(m_store, m_buildingId); }),
        QStringLiteral("person_add_alt_1"));
    m_empty->setObjectName(QStringLiteral("unitsEmpty"));
    m_stack->addWidget(m_empty);

    m_content = new QWidget(m_stack);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_searchRow = new QWidget(m_content);
    auto *searchLayout = new QVBoxLayout(m_searchRow);
    m_search = new QLineEdit(m_searchRow);
    m_search->setObjectName(QStringLiteral("unitSearch"));
    m_search->setPlaceholderText(QStringLiteral("جستجوی نام، شماره واحد یا موبایل…"));
    QAction *searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_clear = m_search->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clear->setToolTip(QStringLiteral("پاک کردن"));
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setVisible(false);
    auto icons = [this, searchIcon] {
        const Theme &t = currentTheme();
        const QColor muted = withOpacity(t.onSurface(), 0.55);
        searchIcon->setIcon(makeIcon(QStringLiteral("search"), muted, t.scaled(22)));
        m_clear->setIcon(makeIcon(QStringLiteral("close"), muted, t.scaled(20)));
    };
    icons();
    onThemeChanged(this, icons);
    connect(m_clear, &QAction::triggered, this, guarded([this] {
                m_search->clear();
                applyQuery(QString());
            }));
    connect(m_search, &QLineEdit::textChanged, this,
            guarded([this](const QString &text) { applyQuery(text); }));
    searchLayout->addWidget(m_search);
    column->addWidget(m_searchRow);

    auto *results = new QStackedWidget(m_content);
    m_model = new UnitListModel(store, m_buildingId, this);
    m_list = new RecordListView(results);
    m_list->setObjectName(QStringLiteral("unitList"));
    m_delegate = new UnitRowDelegate(this, m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The SMS button of a unit that owes or is owed: its tooltip, a click, or the keyboard.
    m_list->setRowButtons([this](const QModelIndex &index, const QRect &rowRect) -> QList<RowButton> {
        const Unit &unit = m_model->at(index.row());
        const QRectF row = QRectF(rowRect).adjusted(0, 0, 0, -currentTheme().scaled(10)); // the card alone
        const QRectF sms = m_delegate->smsButtonRect(row, unit, layoutDirection() == Qt::RightToLeft);
        if (sms.isEmpty())
            return {};
        return {{QStringLiteral("sms"), sms.toAlignedRect(), kSmsButtonTip}};
    });
    connect(m_list, &RecordListView::rowButtonPressed, this,
            guarded([this](const QString &unitId, const QString &) { sendSms(unitId); }));
    connect(m_list, &RecordListView::recordActivated, this,
            guarded([this](const QString &id) { openUnit(id); }));
    m_none = new EmptyState(QStringLiteral("search_off"), QStringLiteral("واحدی پیدا نشد"), QString());
    m_none->setObjectName(QStringLiteral("unitsNone"));
    results->addWidget(m_list);
    results->addWidget(m_none);
    column->addWidget(results, 1);
    m_stack->addWidget(m_content);

    m_listener = new StoreListener(store, this, [this] { refresh(); });
    refresh();
}

QString UnitsTab::showing() const
{
    if (m_stack->currentWidget() == m_empty)
        return QStringLiteral("empty");
    return m_model->rowCount() == 0 ? QStringLiteral("none") : QStringLiteral("list");
}

qint64 UnitsTab::balanceOf(const Unit &unit) const
{
    const quint64 stamp = m_store.buildingStamp(m_buildingId);
    if (stamp != m_balancesStamp) {
        m_balances.clear();
        m_balancesStamp = stamp;
    }
    auto it = m_balances.constFind(unit.id);
    if (it != m_balances.cend())
        return it.value();
    const qint64 balance = unitBalance(m_store, unit.id);
    m_balances.insert(unit.id, balance);
    return balance;
}

void UnitsTab::refreshNow()
{
    m_model->refresh();
    refresh();
}

void UnitsTab::refresh()
{
    const bool any = !unitsOfBuilding(m_store, m_buildingId).isEmpty();
    m_stack->setCurrentWidget(any ? m_content : static_cast<QWidget *>(m_empty));
    auto *results = static_cast<QStackedWidget *>(m_list->parentWidget());
    results->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_none) : m_list);
    // Balances may have changed for rows whose record did not.
    m_list->viewport()->update();
    applyPadding();
}

void UnitsTab::applyQuery(const QString &text)
{
    const QString trimmed = text.trimmed();
    m_clear->setVisible(!trimmed.isEmpty());
    if (trimmed == m_model->search())
        return;
    m_model->setSearch(trimmed);
    auto *results = static_cast<QStackedWidget *>(m_list->parentWidget());
    results->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_none) : m_list);
}

void UnitsTab::applyPadding()
{
    const QMargins pad = pagePadding(this, 12, 8);
    m_searchRow->layout()->setContentsMargins(pad.left(), pad.top(), pad.right(), pad.bottom());
    const QMargins listPad = pagePadding(this, 0, 100);
    m_list->setContentPadding(listPad);
}

void UnitsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyPadding();
}

void UnitsTab::openUnit(const QString &unitId)
{
    if (m_store.unit(unitId))
        openUnitPage(m_store, unitId);
}

void UnitsTab::sendSms(const QString &unitId)
{
    if (const Unit *unit = m_store.unit(unitId))
        sendStatementSms(this, m_store, *unit);
}

} // namespace ravelto::ui
