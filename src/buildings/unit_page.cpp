/*
 * Lays out a single unit's page once, with empty labels and lists, and lets refresh fill them from
 * the store. The page holds the unit by id: currentUnit looks the record up again for each action,
 * and a missing record makes refresh close the page and the actions do nothing. Info rows, role
 * tags and residents are rebuilt only when their new values differ from those kept from the last
 * refresh. The account history runs beside this, through a list model that follows the store
 * itself and a delegate that measures and paints its rows. The delegate's sizeHint and paint share
 * the badge measurements, so a change to badge spacing has to reach both.
 */
#include "buildings/unit_page.h"

#include "buildings/account_actions.h"
#include "buildings/account_widgets.h"
#include "buildings/ledger_editor.h"
#include "buildings/unit_editor_page.h"
#include "core/accounting.h"
#include "core/format.h"
#include "core/jalali.h"
#include "core/labels.h"
#include "core/store.h"
#include "core/texts.h"
#include "invoices/invoice_links.h"
#include "kit/clear_layout.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/painters.h"
#include "kit/record_list_view.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "reports/export_pages.h"
#include "reports/message_links.h"
#include "reports/message_senders.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace ravelto::ui {

namespace {

constexpr double kBandAmountSize = 22;
constexpr double kBandIconSize = 42;
constexpr double kInfoIconSize = 18;
constexpr double kHeaderRowHeight = 40;
constexpr double kRowPaddingV = 12;
// Added unscaled between badges, in badgesHeight for the row's height and again in paint for each
// badge's position.
constexpr double kBadgeGap = 4;
constexpr int kBandTagGap = 4;
constexpr int kRowRole = firstCustomRole;

const QColor kWhatsAppColor = QColor(0x25, 0xD3, 0x66);

// The value of an info row, at the far end of its line: one line while the row has
// the room (a label that wraps would ask for a width of its own choosing and break a
// short value in two), wrapping only when it has not (a long note in a narrow window).
class InfoValue : public TextLabel {
public:
    explicit InfoValue(const QString &text) : TextLabel(text, TextRole::bodyStrong)
    {
        setObjectName(QStringLiteral("infoValue"));
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // Asks for the width of the whole text on one line, so wrapping starts only when the layout
    // cannot give that much. The advance is rounded up and one spare pixel added, because a width
    // short by a fraction would already wrap: an advance of 80.3 with no margins gives 81 + 1 =
    // 82. The height is then the label's own for that width.
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        const int line =
            qCeil(text_cache::advance(plainText(), font())) + m.left() + m.right() + 2 * margin() + 1;
        return {line, heightForWidth(line)};
    }
};

// The cast is unchecked: the index must be a valid one taken straight from an AccountHistoryModel.
// A proxy model put between the model and the view would break both callers in the delegate.
const AccountHistoryModel *historyModelOf(const QModelIndex &index)
{
    return static_cast<const AccountHistoryModel *>(index.model());
}

// A badge's size, measured once per text and look: the list's layout, the page's fit
// and the paint of each row all ask for the sizes of its badges.
QSizeF badgeSize(const AccountBadge &badge)
{
    static quint64 measuredFor = 0;
    static QHash<QString, QSizeF> sizes;
    // Sizes measured under another theme generation are dropped, since fonts and scale may have
    // changed. The limit on entries keeps the static cache from growing for as long as the program
    // runs. There is no locking, so this belongs on the GUI thread, like the painting it serves.
    if (measuredFor != themeGeneration() || sizes.size() > 4096) {
        sizes.clear();
        measuredFor = themeGeneration();
    }
    // The separator keeps pairs apart that would otherwise join to the same key: icon "ab" with
    // text "c", and icon "a" with text "bc".
    const QString key = badge.icon + QChar(0x1f) + badge.text;
    const auto found = sizes.constFind(key);
    if (found != sizes.constEnd())
        return *found;
    return *sizes.insert(key, statusBadgeSize(badge.text, badge.icon));
}

// The gap counts between badges only, not before the first: three badges of height 20 give 60 + 2
// * 4 = 68. A row without badges gives 0.
double badgesHeight(const AccountRow &row)
{
    double height = 0;
    for (int i = 0; i < row.badges.size(); ++i)
        height += badgeSize(row.badges[i]).height() + (i > 0 ? kBadgeGap : 0);
    return height;
}

} // namespace

// ---- AccountHistoryModel ----

AccountHistoryModel::AccountHistoryModel(const AppStore &store, const QString &unitId, QObject *parent)
    : RecordListModel(
          store,
          [unitId](const AppStore &s) {
              // The unit is looked up by id on each query instead of being held by pointer, so an
              // edited unit is read afresh and a deleted one yields an empty history.
              const Unit *unit = s.unit(unitId);
              return unit ? accountHistory(s, *unit) : QList<AccountRow>{};
          },
          parent)
{
}

QVariant AccountHistoryModel::recordData(const AccountRow &row, int role) const
{
    if (role == Qt::DisplayRole)
        return row.title;
    if (role == Qt::AccessibleDescriptionRole)
        return row.subtitle;
    if (role == kRowRole)
        return int(row.kind);
    return {};
}

// ---- AccountHistoryDelegate ----

QSize AccountHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Theme &t = currentTheme();
    // Rows span the whole viewport of the view. The cast relies on option.widget being an item
    // view whenever it is set; without a widget the option's rectangle decides.
    const int width = option.widget
                          ? static_cast<const QAbstractItemView *>(option.widget)->viewport()->width()
                          : option.rect.width();
    const AccountRow &row = historyModelOf(index)->at(index.row());
    // The height is collected in unscaled units and scaled once at the end. Badges are measured at
    // their real size, so theirs is divided by the text scale first, or it would be scaled twice.
    // At scale 1.5, badges 90 high give 90 / 1.5 + 24 = 84, which scales to 126: the 90 they need
    // plus 36 of padding.
    double height = kEventRowHeight;
    if (row.kind == AccountRowKind::month)
        height = kHeaderRowHeight;
    else if (row.kind == AccountRowKind::invoice)
        height = qMax(kEventRowHeight, badgesHeight(row) / t.textScale + 2 * kRowPaddingV);
    // Rounded up, so that a fractional height never cuts into the badges.
    return QSize(qMax(1, width), qCeil(t.scaled(height)));
}

void AccountHistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const Theme &t = currentTheme();
    const AccountHistoryModel *model = historyModelOf(index);
    const AccountRow &row = model->at(index.row());
    const bool last = index.row() == model->rowCount() - 1;
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRectF r = option.rect;
    QPainter &p = *painter;
    // The painter is shared by the rows of the view, so each way out of this method, the early
    // return for a month included, needs its own restore.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Each row paints its own slice of the common card, which is why it has to know whether it is
    // the first or the last one.
    paintCardSlice(p, r, index.row() == 0, last);
    const QRectF content = rowContentRect(r);

    if (row.kind == AccountRowKind::month) {
        // The month's name, then a thin line to the other side.
        const QFont font = t.font(TextRole::label);
        const double textWidth = text_cache::advance(row.title, font) + 1;
        // Shifts the header down inside its row, leaving more room above the month's name than
        // below it, so the name reads as belonging to the rows that follow.
        const QRectF band = content.adjusted(0, t.scaled(8), 0, 0);
        const QRectF text = leadingSpan(band, 0, textWidth, rtl);
        paintTextLine(p, text, row.title, font, t.textColor(TextTone::muted), Qt::AlignLeading, rtl);
        // At scale 1, a band 300 wide with a name taking 60 puts the line's start at 70 and makes
        // it 230 long. A name wider than the band leaves a line of length 0 instead of a negative
        // one.
        const double lineStart = textWidth + t.scaled(10);
        const QRectF line = leadingSpan(band, lineStart, qMax(0.0, band.width() - lineStart), rtl);
        p.fillRect(QRectF(line.left(), band.center().y(), line.width(), t.dividerThickness), t.divider);
        p.restore();
        return;
    }

    // Month headers have already returned, so only rows that can be activated light up under the
    // pointer.
    if (option.state & QStyle::State_MouseOver)
        p.fillRect(r, withOpacity(t.onSurface(), 0.04));
    // The space taken by the icon; the texts start after it and the divider is given the same
    // inset.
    const double leading = paintLeadingIcon(p, content, row.icon, row.color, rtl);
    double trailing = 0;
    if (row.kind == AccountRowKind::invoice) {
        // The badges in a column at the trailing edge, at their own size: the row is as
        // tall as they are (sizeHint), and a narrow row shortens its title, never the
        // amounts.
        double width = 0;
        for (const AccountBadge &badge : row.badges)
            width = qMax(width, badgeSize(badge).width());
        trailing = width;
        // Centres the column of badges on the row: with the centre at 50 and a total height of 68
        // it runs from 16 to 84. The loop below must advance exactly as badgesHeight adds up, or
        // the column drifts off centre.
        double y = r.center().y() - badgesHeight(row) / 2;
        for (const AccountBadge &badge : row.badges) {
            const QSizeF size = badgeSize(badge);
            paintStatusBadge(p,
                             QRectF(QPointF(rtl ? content.left() : content.right() - size.width(), y), size),
                             badge.text, badge.color, badge.icon, rtl);
            y += size.height() + kBadgeGap;
        }
    } else {
        trailing = paintTrailingAmount(p, content, row.amountText, row.color, rtl);
    }
    // Title and subtitle get what is left between the icon and the badges or amount, so both of
    // those have to be measured before this call.
    paintRowTexts(p, content, leading, trailing, row.title, row.subtitle, rtl);
    // A divider after every row but the card's last, before a month's header too.
    if (!last)
        paintRowDivider(p, r, leading, rtl);
    p.restore();
}

// ---- UnitPage ----

UnitPage::UnitPage(AppStore &store, QString unitId, QWidget *parent)
    : Page(store, parent), m_unitId(std::move(unitId))
{
    setObjectName(QStringLiteral("unitPage"));
    // A placeholder until refresh puts the unit's label here.
    setTitle(QStringLiteral(" "));
    addAppBarAction(QStringLiteral("share_rounded"),
                    QStringLiteral("اشتراک‌گذاری صورت‌وضعیت"),
                    [this] { shareStatement(); });
    addAppBarAction(QStringLiteral("edit_rounded"), texts::kEdit, [this] {
        if (const Unit *unit = currentUnit())
            openUnitEditor(this->store(), unit->buildingId, *unit);
    });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        if (const Unit *unit = currentUnit())
            showLedgerEntryEditor(this, this->store(), *unit);
    });

    QVBoxLayout *column = scrollColumn();
    column->setSpacing(0);
    // The two builders append to the column from top to bottom, so their order is the order on
    // screen. Both must have run before the first refresh, which uses their widgets without null
    // checks.
    buildHeader(column);
    buildHistory(column);
    column->addStretch(1);
}

// Null once the store no longer returns the unit. Callers fetch the pointer anew for each action
// and test it; none keeps it in a member, where a change in the store could leave it stale.
const Unit *UnitPage::currentUnit() const
{
    return store().unit(m_unitId);
}

void UnitPage::buildHeader(QVBoxLayout *column)
{
    const Theme &t = currentTheme();
    QWidget *card = makeCard();
    card->setObjectName(QStringLiteral("unitHeaderCard"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);

    m_band = new GradientBand;
    m_band->setObjectName(QStringLiteral("balanceBand"));
    auto *bandRow = new QHBoxLayout(m_band);
    bandRow->setContentsMargins(20, 18, 20, 18);
    auto *bandText = new QVBoxLayout;
    bandText->setSpacing(4);
    // Stays empty here; refresh adds the role tags and the stretch after them.
    m_tags = new QHBoxLayout;
    m_tags->setSpacing(0);
    m_tags->setContentsMargins(0, 0, 0, 4);
    bandText->addLayout(m_tags);
    m_wording = new TextLabel(QString(), TextRole::body);
    m_wording->setColor(Qt::white).setOpacity(0.9);
    m_amount = new TextLabel(QString(), kBandAmountSize, 800);
    m_amount->setColor(Qt::white);
    bandText->addWidget(m_wording);
    bandText->addWidget(m_amount);
    bandRow->addLayout(bandText, 1);
    // White at an alpha of 217 out of 255, about 85 percent, so the icon stands back a little from
    // the fully white amount.
    m_bandIcon = new IconLabel(QStringLiteral("verified_rounded"), kBandIconSize, QColor(255, 255, 255, 217));
    bandRow->addWidget(m_bandIcon, 0, Qt::AlignVCenter);
    cardColumn->addWidget(m_band);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 16);
    body->setSpacing(0);
    m_info = new QVBoxLayout;
    m_info->setSpacing(0);
    body->addLayout(m_info);
    body->addSpacing(8);

    m_call = new UnitActionButton(QStringLiteral("call_rounded"), QStringLiteral("تماس"));
    m_sms = new UnitActionButton(QStringLiteral("sms_rounded"), QStringLiteral("پیامک"));
    m_whatsApp =
        new UnitActionButton(QStringLiteral("chat_rounded"), QStringLiteral("واتساپ"), kWhatsAppColor);
    m_call->setObjectName(QStringLiteral("callButton"));
    m_sms->setObjectName(QStringLiteral("smsButton"));
    m_whatsApp->setObjectName(QStringLiteral("whatsAppButton"));
    connect(m_call, &QAbstractButton::clicked, this, [this] { call(); });
    connect(m_sms, &QAbstractButton::clicked, this, [this] { sendSms(); });
    connect(m_whatsApp, &QAbstractButton::clicked, this, [this] { sendWhatsApp(); });
    body->addWidget(new UnitActionRow({m_call, m_sms, m_whatsApp}));

    m_settle = new UnitActionButton(QStringLiteral("task_alt_rounded"), QStringLiteral("تسویه کامل واحد"),
                                    status::kSettled);
    m_settle->setObjectName(QStringLiteral("settleButton"));
    m_settle->setFilled(true);
    m_settle->setFixedHeight(48);
    connect(m_settle, &QAbstractButton::clicked, this, [this] { settle(); });
    // The button sits in a box of its own that also carries the 10 pixels above it. Refresh hides
    // the box, the button's parent, so the gap goes away together with the button.
    auto *settleBox = new QWidget;
    auto *settleColumn = new QVBoxLayout(settleBox);
    settleColumn->setContentsMargins(0, 10, 0, 0);
    settleColumn->addWidget(m_settle);
    body->addWidget(settleBox);

    body->addSpacing(10);
    m_export = new UnitActionButton(QStringLiteral("image"),
                                    QStringLiteral("خروجی عکس صورت‌وضعیت"));
    m_moveOut = new UnitActionButton(QStringLiteral("move_up_rounded"),
                                     QStringLiteral("تسویه‌حساب تخلیه"));
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_moveOut->setObjectName(QStringLiteral("moveOutButton"));
    connect(m_export, &QAbstractButton::clicked, this,
            guarded([this] { openUnitStatement(store(), m_unitId); }));
    connect(m_moveOut, &QAbstractButton::clicked, this, [this] { shareStatement(); });
    body->addWidget(new UnitActionRow({m_export, m_moveOut}));
    cardColumn->addLayout(body);
    column->addWidget(card);
    Q_UNUSED(t);
}

// Puts the history list and the card for an empty history one after the other in the column;
// showHistoryOrEmpty then leaves just one of them visible. The residents section below is likewise
// built in full and hidden while there are no rows.
void UnitPage::buildHistory(QVBoxLayout *column)
{
    column->addSpacing(20);
    m_addLedger = new QPushButton(QStringLiteral("ثبت دستی"));
    m_addLedger->setObjectName(QStringLiteral("addLedgerButton"));
    setButtonVariant(m_addLedger, ButtonVariant::text);
    setThemedIcon(m_addLedger, QStringLiteral("add_rounded"), TextTone::primary, 18);
    connect(m_addLedger, &QPushButton::clicked, this, [this] {
        if (const Unit *unit = currentUnit())
            showLedgerEntryEditor(this, store(), *unit);
    });
    column->addWidget(new SectionHeader(QStringLiteral("گردش حساب"), m_addLedger));
    column->addSpacing(8);

    m_history = new AccountHistoryModel(store(), m_unitId, this);
    m_historyView = new FittedListView;
    m_historyView->setObjectName(QStringLiteral("accountHistory"));
    // Row heights differ by kind and by number of badges. With uniform sizes the view would take
    // one row's height for the whole list.
    m_historyView->setUniformItemSizes(false);
    // A view does not take ownership of its delegate, so the delegate is given the view as parent
    // to be deleted with it.
    m_historyView->setItemDelegate(new AccountHistoryDelegate(m_historyView));
    m_historyView->setModel(m_history);
    // The model follows the store by itself (one query per notification); the
    // empty card stands in for it while it has no row.
    connect(m_history, &QAbstractItemModel::rowsInserted, this, [this] { showHistoryOrEmpty(); });
    connect(m_history, &QAbstractItemModel::rowsRemoved, this, [this] { showHistoryOrEmpty(); });
    connect(m_history, &QAbstractItemModel::modelReset, this, [this] { showHistoryOrEmpty(); });
    connect(m_historyView, &RecordListView::recordActivated, this,
            [this](const QString &id) { activateHistoryRow(id); });
    column->addWidget(m_historyView);

    m_emptyCard = makeCard();
    auto *emptyColumn = new QVBoxLayout(m_emptyCard);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    m_emptyHistory = new TextLabel(kEmptyAccountHistoryText, TextRole::bodySmall);
    m_emptyHistory->setTone(TextTone::muted);
    m_emptyHistory->setWordWrap(true);
    emptyColumn->addWidget(m_emptyHistory);
    column->addWidget(m_emptyCard);

    m_residentsHeader = new QWidget;
    auto *headerColumn = new QVBoxLayout(m_residentsHeader);
    headerColumn->setContentsMargins(0, 20, 0, 8);
    headerColumn->addWidget(new SectionHeader(QStringLiteral("تاریخچه ساکنین")));
    column->addWidget(m_residentsHeader);
    m_residentsCard = makeCard();
    m_residentsCard->setObjectName(QStringLiteral("residentsCard"));
    m_residentsColumn = new QVBoxLayout(m_residentsCard);
    m_residentsColumn->setContentsMargins(0, 4, 0, 4);
    m_residentsColumn->setSpacing(0);
    column->addWidget(m_residentsCard);
}

void UnitPage::refresh()
{
    const Unit *found = currentUnit();
    // Leaves before any label is touched, so the remaining steps can count on a unit being there.
    if (!found)
        return closeBecauseRecordIsGone();
    // Works on a copy, so the steps below do not depend on the store's record staying where it is.
    const Unit unit = *found;
    setTitle(toPersianDigits(unitLabel(unit)));

    // Kept in a member because settle passes on this same figure, the one the band is showing.
    m_balance = unitBalance(store(), unit.id);
    const BalanceBand band = unitBalanceBand(m_balance);
    m_band->setColors(band.gradientFrom, band.gradientTo);
    m_wording->setPlainText(band.wording);
    m_amount->setPlainText(band.amountText);
    m_bandIcon->setIcon(band.icon);
    const QList<RoleTag> tags = unitRoleTags(unit);
    // On the first refresh the remembered list is empty, as is the layout, so a unit without tags
    // needs no work here.
    if (tags != m_shownTags) {
        m_shownTags = tags;
        clearLayout(m_tags);
        for (int i = 0; i < tags.size(); ++i) {
            if (i > 0)
                m_tags->addSpacing(kBandTagGap);
            m_tags->addWidget(new BandTag(tags[i]));
        }
        // Takes up the remaining width, so the tags keep their own size at the leading edge.
        m_tags->addStretch(1);
    }
    // The parent is the box built around the button in buildHeader, not the header card.
    m_settle->parentWidget()->setVisible(band.offersSettlement);

    setInfoRows(unitInfoRows(store(), unit));

    // The history rows are not reloaded here, since their model follows the store. Only the choice
    // between list and empty card is brought up to date.
    showHistoryOrEmpty();

    setResidents(residentRows(store(), unit.id));
}

void UnitPage::showHistoryOrEmpty()
{
    const bool empty = m_history->rowCount() == 0;
    m_historyView->setVisible(!empty);
    m_emptyCard->setVisible(empty);
}

void UnitPage::setInfoRows(const QList<UnitInfoRow> &rows)
{
    // Keeping the widgets when nothing changed avoids rebuilding on every refresh, and a value the
    // user has selected with the mouse stays selected.
    if (rows == m_infoRows)
        return;
    m_infoRows = rows;
    clearLayout(m_info);
    for (const UnitInfoRow &info : rows) {
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 7, 0, 7);
        row->setSpacing(10);
        row->addWidget(new IconLabel(info.icon, kInfoIconSize, TextTone::primary));
        auto *label = new TextLabel(info.label, TextRole::caption);
        label->setTone(TextTone::muted);
        row->addWidget(label);
        row->addStretch(1);
        // The stretch before it absorbs the spare width, so the value gets the one-line width from
        // its size hint and ends up at the far side.
        row->addWidget(new InfoValue(info.value), 0);
        m_info->addWidget(line);
    }
}

void UnitPage::setResidents(const QList<ResidentRow> &rows)
{
    const bool any = !rows.isEmpty();
    // Visibility is set before the comparison below. On the first refresh of a unit without former
    // residents both lists are empty and the method returns early, yet the header and card still
    // have to be hidden.
    m_residentsHeader->setVisible(any);
    m_residentsCard->setVisible(any);
    if (rows == m_residents)
        return;
    m_residents = rows;
    // Emptied together with the layout, so that residentDeleteButtons does not hand out pointers
    // to buttons of rows that are gone.
    m_residentDeletes.clear();
    clearLayout(m_residentsColumn);
    for (int i = 0; i < rows.size(); ++i) {
        const ResidentRow &resident = rows[i];
        if (i > 0)
            m_residentsColumn->addWidget(makeDivider());
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(16, 8, 8, 8);
        row->setSpacing(12);
        auto *icon = new IconLabel(QStringLiteral("history_rounded"), 18, TextTone::primary);
        icon->setFixedSize(32, 32);
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new TextLabel(resident.title, TextRole::bodyStrong));
        auto *subtitle = new TextLabel(resident.subtitle, TextRole::caption);
        subtitle->setTone(TextTone::muted);
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        auto *remove = new QToolButton;
        remove->setObjectName(QStringLiteral("deleteResident"));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("حذف از تاریخچه"));
        remove->setAccessibleName(QStringLiteral("حذف از تاریخچه"));
        remove->setCursor(Qt::PointingHandCursor);
        setThemedIcon(remove, QStringLiteral("delete_outline_rounded"), TextTone::error, 22);
        // The entry is copied into the handler, because the row list it came from is replaced on
        // later refreshes. The inner deletion captures the store and the entry's id but not the
        // page, so it does not need the page to exist when it runs; the store must outlive it.
        connect(remove, &QToolButton::clicked, this, [this, entry = resident.entry] {
            AppStore &s = store();
            deleteWithUndo(s, entry.id, residentDeletedMessage(entry),
                           [&s, id = entry.id] { s.deleteUnitHistoryEntry(id); });
        });
        m_residentDeletes.append(remove);
        row->addWidget(remove, 0, Qt::AlignVCenter);
        m_residentsColumn->addWidget(line);
    }
}

// An id that is no longer in the model, or that of a month header, is ignored. An invoice row
// carries the invoice's own id and opens its page; the remaining kind is looked up as a ledger
// entry, and the editor opens only when both the entry and the unit are still in the store.
void UnitPage::activateHistoryRow(const QString &id)
{
    const AccountRow *row = m_history->byId(id);
    if (!row || row->kind == AccountRowKind::month)
        return;
    if (row->kind == AccountRowKind::invoice) {
        pushInvoiceDetailPage(store(), id);
        return;
    }
    const Unit *unit = currentUnit();
    const LedgerEntry *entry = store().ledgerEntry(id);
    if (unit && entry)
        showLedgerEntryEditor(this, store(), *unit, *entry);
}

void UnitPage::call()
{
    if (const Unit *unit = currentUnit())
        callNumber(this, unit->phone);
}

void UnitPage::sendSms()
{
    const Unit *unit = currentUnit();
    if (!unit)
        return;
    // The balance is computed afresh here instead of taken from the last refresh. Anything other
    // than zero, a credit as much as a debt, sends the statement; a settled unit just gets a
    // message opened to its phone number.
    if (unitBalance(store(), unit->id) != 0)
        sendStatementSms(this, store(), *unit);
    else
        openSmsTo(this, unit->phone);
}

// Unlike sendSms, this sends the statement whatever the balance is, zero included.
void UnitPage::sendWhatsApp()
{
    if (const Unit *unit = currentUnit())
        sendStatementWhatsApp(this, store(), *unit);
}

// Hands over the balance of the last refresh, so the confirmation deals with the amount the user
// sees in the band. It is 0 until the first refresh has run.
void UnitPage::settle()
{
    if (const Unit *unit = currentUnit())
        confirmSettleUnit(this, store(), *unit, m_balance);
}

// Serves both the share action of the app bar and the move-out button, so a change here affects
// the two.
void UnitPage::shareStatement()
{
    if (const Unit *unit = currentUnit())
        shareStatementText(this, store(), *unit);
}

// The id is not checked here: for a unit the store does not have, the page closes itself in
// refresh. The page is created without a parent and handed to pushPage.
void openUnitPage(AppStore &store, const QString &unitId)
{
    pushPage(new UnitPage(store, unitId));
}

} // namespace ravelto::ui
