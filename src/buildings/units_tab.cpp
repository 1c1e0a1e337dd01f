/*
 * Shows a building's units as a searchable list of painted cards, or an invitation page when it
 * has none. Typed text goes through applyQuery to the model, which filters the store's units; the
 * delegate paints the rows and asks the tab for their balances. Painting, the SMS button's area
 * and the row height come from the same arrangement, so they agree on where each piece stands. The
 * tab caches balances and the delegate its layout choice, both tied to the building's store stamp.
 * After the rows or balances change, the list has to follow the row height again.
 */
#include "buildings/units_tab.h"

#include "buildings/unit_editor_page.h"
#include "buildings/unit_page.h"
#include "buildings/unit_search.h"
#include "core/accounting.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/store.h"
#include "core/texts.h"
#include "kit/comp_unit.h"
#include "kit/components.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/painters.h"
#include "kit/store_listener.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"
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
    // Installs the first query by the same path as later searches; m_buildingId must already be
    // set, because the query copies it.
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

// The height before text scaling; rowHeightAt returns the scaled one and may go above it.
double UnitRowDelegate::rowHeight() const
{
    return kRowHeight;
}

QRectF UnitRowDelegate::smsButtonRect(const QRectF &row, const Unit &unit, bool rtl) const
{
    return arrange(row, unit, balanceBelowAt(row.width()), rtl).sms;
}

int UnitRowDelegate::roleTagsBesideName(double nameWidth, const QList<double> &tagWidths, double room)
{
    // Stops at the first tag that does not fit, so a narrower one behind it is not pulled forward.
    // Name 60, tags 30, 30 and 40, room 130: the sum goes 90, 120, then 160 is too wide, and 2
    // tags stand.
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

QList<qsizetype> UnitRowDelegate::figuresThatFit(const QList<double> &widths, double separator, double room,
                                                 const QList<qsizetype> &giveWay)
{
    // Widths 40, 50, 60 and 100 with separator 10 need 280. In a room of 200 with giveWay 2, 0, 1,
    // dropping part 2 leaves 210, dropping part 0 leaves 160, and parts 1 and 3 stand.
    QList<bool> shown(widths.size(), true);
    const auto used = [&] {
        double total = 0;
        int count = 0;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            if (shown[i]) {
                total += widths[i];
                ++count;
            }
        }
        return total + separator * std::max(0, count - 1);
    };
    for (const qsizetype part : giveWay) {
        if (used() <= room)
            break;
        // The last index is refused even if giveWay names it, which keeps the mobile number on the
        // line.
        if (part >= 0 && part < widths.size() - 1)
            shown[part] = false;
    }
    QList<qsizetype> out;
    for (qsizetype i = 0; i < widths.size(); ++i)
        if (shown[i])
            out << i;
    return out;
}

namespace {

struct RowFonts {
    QFont name;
    QFont figures;
    double nameHeight;
    double figuresHeight;
};

RowFonts rowFonts()
{
    const Theme &t = currentTheme();
    RowFonts f{t.font(kNameSize, 700), t.font(kFiguresSize), 0, 0};
    f.nameHeight = QFontMetricsF(f.name).height();
    f.figuresHeight = QFontMetricsF(f.figures).height();
    return f;
}

// The parts of the figures line that stand in the room: the area goes first, then the
// unit count, then the residents; the mobile number stays.
QString fittedFigures(const Unit &unit, const QFont &font, double room)
{
    const QStringList parts = unitFigures(unit);
    QList<double> widths;
    for (const QString &part : parts)
        widths << text_cache::advance(part, font);
    // These indices follow the order and conditions of unitFigures and must change with it. With a
    // count and an area the parts are count 0, residents 1, area 2, number 3, so giveWay is 2, 0,
    // 1; without a count it is 1, 0.
    QList<qsizetype> giveWay;
    const bool hasCount = unit.unitCount > 1;
    const qsizetype residents = hasCount ? 1 : 0;
    if (unit.area > 0)
        giveWay << residents + 1;
    if (hasCount)
        giveWay << 0;
    giveWay << residents;
    QStringList shown;
    for (const qsizetype i : UnitRowDelegate::figuresThatFit(
             widths, text_cache::advance(texts::kPartsSeparator, font), room, giveWay))
        shown << parts[i];
    return shown.join(texts::kPartsSeparator);
}

} // namespace

UnitRowDelegate::Arrangement UnitRowDelegate::arrange(const QRectF &card, const Unit &unit, bool balanceBelow,
                                                      bool rtl) const
{
    const Theme &t = currentTheme();
    const RowFonts fonts = rowFonts();
    Arrangement a;
    // The margins belong to the physical sides and do not mirror: right to left, the avatar starts
    // 8 from the right edge and the other end keeps 14.
    const double startMargin = t.scaled(rtl ? kRight : kLeft);
    const double endMargin = t.scaled(rtl ? kLeft : kRight);
    const double top = card.top() + t.scaled(kTop);
    const double figuresTop = top + fonts.nameHeight + t.scaled(3);
    const double figuresBottom = figuresTop + fonts.figuresHeight;
    const double badgeGap = t.scaled(7);

    // The avatar at the start: centred on the card's height, or, when the balance stands
    // under it, on the name and the figures beside it.
    const double radius = t.scaled(kAvatar);
    const double avatarX = rtl ? card.right() - startMargin - 2 * radius : card.left() + startMargin;
    const double centre = balanceBelow
                              ? std::max(card.top() + t.scaled(6) + radius, (top + figuresBottom) / 2)
                              : card.center().y();
    a.avatar = QRectF(avatarX, centre - radius, 2 * radius, 2 * radius);

    // The SMS button at the end, beside the avatar, for a unit that owes or is owed.
    if (m_tab->balanceOf(unit) != 0) {
        const double size = t.scaled(kSmsButton);
        // The button is larger than its icon, and the surplus runs into the margin so that a
        // centred icon ends at the margin. At scale 1 the surplus is (40 - 21) / 2 = 9.5: right to
        // left the button starts 4.5 inside the card, left to right it reaches 1.5 past its edge.
        const double end = endMargin - (size - t.scaled(kSmsIcon)) / 2;
        const double x = rtl ? card.left() + end : card.right() - end - size;
        a.sms = QRectF(x, centre - size / 2, size, size);
    }
    const double gap = t.scaled(12);
    double left = rtl ? card.left() + endMargin : a.avatar.right() + gap;
    double right = rtl ? a.avatar.left() - gap : card.right() - endMargin;
    if (!a.sms.isEmpty()) {
        if (rtl)
            left = a.sms.right() + t.scaled(4);
        else
            right = a.sms.left() - t.scaled(4);
    }
    // The width is held at 0 in a card too narrow for its pieces. The figures are fitted only now,
    // since their room depends on whether the row has an SMS button.
    a.middle = QRectF(left, top, std::max(0.0, right - left), figuresBottom - top);
    a.figures = fittedFigures(unit, fonts.figures, a.middle.width());

    // The balance under the figures, or on a line of its own under the avatar, across the
    // card from the avatar's edge.
    const QSizeF badge = statusBadgeSize(balanceBadge(m_tab->balanceOf(unit)).text);
    if (balanceBelow) {
        // Clears both the figures and the avatar, whichever reaches lower. At scale 1 with a name
        // 22 and figures 18 high, the figures end at 55 and the avatar, centred at 33.5, ends at
        // 56.5; the badge starts at max(62, 62.5) = 62.5.
        const double badgeTop = std::max(figuresBottom + badgeGap, a.avatar.bottom() + t.scaled(6));
        a.badge = QRectF(rtl ? a.avatar.right() - badge.width() : a.avatar.left(), badgeTop, badge.width(),
                         badge.height());
    } else {
        a.badge = QRectF(rtl ? a.middle.right() - badge.width() : a.middle.left(), figuresBottom + badgeGap,
                         badge.width(), badge.height());
    }
    return a;
}

bool UnitRowDelegate::balanceFitsBeside(const Unit &unit, double cardWidth) const
{
    // Tries the beside layout explicitly: asking balanceBelowAt here would recurse, as that method
    // decides by calling this one. The card's height has no effect on the widths compared.
    const QRectF card(0, 0, cardWidth, currentTheme().scaled(kRowHeight));
    const Arrangement a = arrange(card, unit, false, m_tab->layoutDirection() == Qt::RightToLeft);
    return a.badge.width() <= a.middle.width();
}

bool UnitRowDelegate::balanceBelowAt(double width) const
{
    const UnitListModel *model = m_tab->model();
    // The answer depends on the width, the balances, the rows listed and the text size, so each
    // has a field in the key. The layout direction needs none: the two margins add up to the same
    // either way, and so the middle is equally wide.
    const Below key{width, m_tab->storeStamp(), model->rowCount(), model->search(), currentTheme().textScale};
    if (key.width == m_below.width && key.stamp == m_below.stamp && key.rows == m_below.rows &&
        key.search == m_below.search && key.scale == m_below.scale)
        return m_below.below;
    // The key carries below = false, so the scan starts from "fits" and ends at the first row that
    // does not. An empty list stays beside.
    m_below = key;
    for (int row = 0; row < model->rowCount() && !m_below.below; ++row)
        m_below.below = !balanceFitsBeside(model->at(row), width);
    return m_below.below;
}

double UnitRowDelegate::rowHeightAt(double width) const
{
    const double base = currentTheme().scaled(kRowHeight);
    if (!balanceBelowAt(width))
        return base;
    // As tall as the balance under the avatar needs, with the margin the top has.
    const QRectF card(0, 0, width, base);
    double most = 0;
    const UnitListModel *model = m_tab->model();
    // The first row stands for all of them, because the vertical positions come from fonts and
    // constants; this relies on the badge's height not varying with its text. The card's own
    // height does not enter, as the avatar is placed from the top in this layout.
    if (model->rowCount() > 0)
        most = arrange(card, model->at(0), true, m_tab->layoutDirection() == Qt::RightToLeft).badge.bottom();
    return std::max(base, most + currentTheme().scaled(kTop));
}

void UnitRowDelegate::paintContent(QPainter &p, const QRectF &card, const QModelIndex &index,
                                   const RowState &state) const
{
    // The cast is unchecked, so the delegate may only serve a view whose indexes come straight
    // from a UnitListModel, without a proxy between.
    const auto *model = static_cast<const UnitListModel *>(index.model());
    const Unit &unit = model->at(index.row());
    const Theme &t = currentTheme();
    const bool rtl = state.rtl;
    p.setRenderHint(QPainter::Antialiasing);
    const Arrangement a = arrange(card, unit, balanceBelowAt(card.width()), rtl);
    const RowFonts fonts = rowFonts();

    paintUnitAvatar(p, a.avatar.topLeft(), a.avatar.width() / 2, unitAvatarText(unit), unitColor(unit));
    if (!a.sms.isEmpty())
        drawIcon(p, a.sms, QStringLiteral("sms"), t.primary(), t.scaled(kSmsIcon));

    // The title row: the name, then the role tags.
    const QRectF &middle = a.middle;
    const double top = middle.top();
    QList<RoleTag> tags = unitRoleTags(unit);
    QList<double> tagWidths;
    for (const RoleTag &tag : tags)
        tagWidths << miniTagSize(tag.label).width() + t.scaled(4);
    // The name is measured whole, with its gap of 6. Middle 200, name 90, tags 50 and 60 wide: 96
    // + 54 = 150 fits, 150 + 64 = 214 does not, so one tag stays.
    tags = tags.first(roleTagsBesideName(text_cache::advance(unit.name, fonts.name) + t.scaled(6), tagWidths,
                                         middle.width()));
    double tagsWidth = 0;
    for (qsizetype i = 0; i < tags.size(); ++i)
        tagsWidth += tagWidths[i];
    const double lineHeight = fonts.nameHeight;
    // Any tag that was kept left room for the whole name, so the name is elided only when it
    // stands without tags.
    const double nameRoom = std::max(0.0, middle.width() - tagsWidth - (tags.isEmpty() ? 0 : t.scaled(6)));
    const QString name = text_cache::elided(unit.name, fonts.name, nameRoom);
    const double nameWidth = std::min(nameRoom, text_cache::advance(name, fonts.name));
    const QRectF nameRect(rtl ? middle.right() - nameWidth : middle.left(), top, nameWidth + 1, lineHeight);
    paintTextLine(p, nameRect, name, fonts.name, t.onSurface(), Qt::AlignLeading, rtl);
    double x = rtl ? nameRect.left() - t.scaled(6) : nameRect.right() + t.scaled(6);
    for (int i = 0; i < tags.size(); ++i) {
        const QSizeF size = miniTagSize(tags[i].label);
        const QRectF r(rtl ? x - size.width() : x, top + (lineHeight - size.height()) / 2, size.width(),
                       size.height());
        paintMiniTag(p, r, tags[i].label, tags[i].icon, tags[i].color, rtl);
        x = rtl ? r.left() - t.scaled(4) : r.right() + t.scaled(4);
    }

    // The figures line, the mobile number whole (the room is wide enough for it from the
    // narrowest window at the largest text).
    const double figuresTop = top + lineHeight + t.scaled(3);
    const double figuresWidth = text_cache::advance(a.figures, fonts.figures);
    paintTextLine(p,
                  QRectF(rtl ? middle.right() - figuresWidth : middle.left(), figuresTop, figuresWidth + 1,
                         fonts.figuresHeight),
                  a.figures, fonts.figures, withOpacity(t.onSurface(), 0.6), Qt::AlignLeading, rtl);

    // The balance, whole at its own size.
    const BalanceBadge badge = balanceBadge(m_tab->balanceOf(unit));
    paintStatusBadge(p, a.badge, badge.text, badge.color, {}, rtl);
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
    const ColorFn muted = [] { return withOpacity(currentTheme().onSurface(), 0.55); };
    setThemedIcon(searchIcon, m_search, QStringLiteral("search"), muted);
    setThemedIcon(m_clear, m_search, QStringLiteral("close"), muted);
    // clear() already reaches applyQuery through textChanged when there was text; the second call
    // then finds the search unchanged and returns early.
    connect(m_clear, &QAction::triggered, this, guarded([this] {
                m_search->clear();
                applyQuery(QString());
            }));
    connect(m_search, &QLineEdit::textChanged, this,
            guarded([this](const QString &text) { applyQuery(text); }));
    searchLayout->addWidget(m_search);
    column->addWidget(m_searchRow);

    // The list has to stay a direct page of this stack: refresh and applyQuery get the stack back
    // by casting the list's parent widget.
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
        // The gap taken off must match rowGap(), since arrange centres the button on the card's
        // height. At scale 1 a row 110 high holds a card of 100 with its centre at 50; with the
        // gap left in, the button would sit at 55, below the painted icon.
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
    // Asked first, because a building without units also gives the model 0 rows and would
    // otherwise read as "none".
    if (m_stack->currentWidget() == m_empty)
        return QStringLiteral("empty");
    return m_model->rowCount() == 0 ? QStringLiteral("none") : QStringLiteral("list");
}

quint64 UnitsTab::storeStamp() const
{
    return m_store.buildingStamp(m_buildingId);
}

qint64 UnitsTab::balanceOf(const Unit &unit) const
{
    // Painting and measuring ask for the same balance several times per row, hence the cache. A
    // new stamp drops every entry at once, as one store change can move several units' balances.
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
    // The model goes first, because refresh() picks the page from its row count.
    m_model->refresh();
    refresh();
}

void UnitsTab::refresh()
{
    // Counts the building's units without the search, so a query that matches nothing shows the
    // "none" page and not the invitation. Units pending deletion do not count.
    const bool any = !unitsOfBuilding(m_store, m_buildingId).isEmpty();
    m_stack->setCurrentWidget(any ? m_content : static_cast<QWidget *>(m_empty));
    auto *results = static_cast<QStackedWidget *>(m_list->parentWidget());
    results->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_none) : m_list);
    // Balances may have changed for rows whose record did not, and with them the rows'
    // arrangement.
    m_list->followRowHeight();
    m_list->viewport()->update();
    applyPadding();
}

void UnitsTab::applyQuery(const QString &text)
{
    const QString trimmed = text.trimmed();
    m_clear->setVisible(!trimmed.isEmpty());
    // The model holds the trimmed text, so a space typed at either end does not run the filter
    // again. The clear button is updated before this return.
    if (trimmed == m_model->search())
        return;
    m_model->setSearch(trimmed);
    // Other rows may hold wider or narrower balances, which can switch the layout and with it the
    // height of every row.
    m_list->followRowHeight();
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

// The page padding is computed from this widget, so a new size needs it worked out again.
void UnitsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyPadding();
}

void UnitsTab::openUnit(const QString &unitId)
{
    // The unit is looked up by id at the moment of the tap; if the store no longer has it, nothing
    // opens.
    if (m_store.unit(unitId))
        openUnitPage(m_store, unitId);
}

void UnitsTab::sendSms(const QString &unitId)
{
    // Takes the record from the store and not from the painted row; an unknown id sends nothing.
    if (const Unit *unit = m_store.unit(unitId))
        sendStatementSms(this, m_store, *unit);
}

} // namespace ravelto::ui
