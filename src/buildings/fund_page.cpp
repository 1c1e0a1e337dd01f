/*
 * Builds the fund page of one building and keeps it in step with the store. The constructor makes
 * the widgets with placeholder texts, and refresh later fills in the title, the band and the sums
 * from fundFigures. The manual entries take another path: FundEntryModel gets its rows from
 * fundEntryRows, FundEntryDelegate paints them as slices of one card, and an activated row opens
 * the editor. The header button, the floating button and Ctrl+N all lead to openNewEntry.
 */
#include "buildings/fund_page.h"

#include "buildings/account_widgets.h"
#include "buildings/ledger_editor.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/error_guard.h"
#include "kit/floating_button.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/theme.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr double kBalanceSize = 24;
constexpr double kSumIconSize = 17;

const FundEntryModel *fundModelOf(const QModelIndex &index)
{
    // The cast is unchecked: the delegate may serve only a view that shows a FundEntryModel
    // directly, with no proxy model between them.
    return static_cast<const FundEntryModel *>(index.model());
}
} // namespace

// ---- FundEntryModel ----

FundEntryModel::FundEntryModel(const AppStore &store, const QString &buildingId, QObject *parent)
    : RecordListModel(
          store, [buildingId](const AppStore &s) { return fundEntryRows(s, buildingId); }, parent)
{
}

QVariant FundEntryModel::recordData(const FundEntryRow &row, int role) const
{
    // The delegate reads the row itself, so these roles are there for users of the model other
    // than the painting, such as accessibility tools.
    if (role == Qt::DisplayRole)
        return row.title;
    if (role == Qt::AccessibleDescriptionRole)
        return QString(row.subtitle + QLatin1Char(' ') + row.amountText);
    return {};
}

// ---- FundEntryDelegate ----

QSize FundEntryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The viewport's width leaves out a scroll bar and the frame. The cast relies on the delegate
    // being set on an item view; without a widget the option's own rectangle has to do.
    const int width = option.widget
                          ? static_cast<const QAbstractItemView *>(option.widget)->viewport()->width()
                          : option.rect.width();
    // Rounded up so that a scaled height with a fraction does not cut the row, and at least 1 wide
    // while the view has no width yet.
    return QSize(qMax(1, width), qCeil(currentTheme().scaled(kEventRowHeight)));
}

void FundEntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const Theme &t = currentTheme();
    const FundEntryModel *model = fundModelOf(index);
    const FundEntryRow &row = model->at(index.row());
    // The first and the last row are told apart because the card slice depends on them, and the
    // last row has no divider under it.
    const bool last = index.row() == model->rowCount() - 1;
    const bool rtl = option.direction == Qt::RightToLeft;
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintCardSlice(p, option.rect, index.row() == 0, last);
    if (option.state & QStyle::State_MouseOver)
        p.fillRect(option.rect, withOpacity(t.onSurface(), 0.04));
    const QRectF content = rowContentRect(option.rect);
    // The icon and the amount are painted first, because each call returns the edge where it ends
    // and the texts are fitted between the two. The divider starts from the same leading edge, so
    // it lines up with the texts.
    const double leading = paintLeadingIcon(p, content, row.icon, row.color, rtl);
    const double trailing = paintTrailingAmount(p, content, row.amountText, row.color, rtl);
    paintRowTexts(p, content, leading, trailing, row.title, row.subtitle, rtl);
    if (!last)
        paintRowDivider(p, option.rect, leading, rtl);
    p.restore();
}

// ---- FundPage ----

FundPage::FundPage(AppStore &store, QString buildingId, QWidget *parent)
    : Page(store, parent), m_buildingId(std::move(buildingId))
{
    setObjectName(QStringLiteral("fundPage"));
    // A blank stands in until refresh has looked up the building and knows its name.
    setTitle(QStringLiteral(" "));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { openNewEntry(); });
    QVBoxLayout *column = scrollColumn();
    column->setSpacing(0);

    // Balance card: the band, then the four sums and what they mean.
    QWidget *card = makeCard();
    card->setObjectName(QStringLiteral("fundBalanceCard"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    // The band's colours depend on the balance, so refresh sets them and not this constructor.
    m_band = new GradientBand;
    m_band->setObjectName(QStringLiteral("fundBand"));
    auto *bandColumn = new QVBoxLayout(m_band);
    bandColumn->setContentsMargins(20, 18, 20, 18);
    bandColumn->setSpacing(4);
    auto *caption = new TextLabel(QStringLiteral("موجودی صندوق"), TextRole::body);
    caption->setColor(Qt::white).setOpacity(0.9);
    m_balance = new TextLabel(QString(), kBalanceSize, 800);
    m_balance->setColor(Qt::white);
    // A long balance at a large text size puts its currency word on a line of its own.
    m_balance->setWordWrap(true);
    m_shortage = new TextLabel(kFundShortageText, TextRole::caption);
    m_shortage->setColor(Qt::white).setOpacity(0.9);
    m_shortage->setWordWrap(true);
    bandColumn->addWidget(caption);
    bandColumn->addWidget(m_balance);
    bandColumn->addWidget(m_shortage);
    cardColumn->addWidget(m_band);

    auto *sums = new QVBoxLayout;
    sums->setContentsMargins(16, 10, 16, 14);
    sums->setSpacing(0);
    // One line for each row of FundFigures::rows, in the same order. The icon is a placeholder and
    // the texts are empty until refresh; the amounts are named sum0 to sum3 by their index.
    for (int i = 0; i < 4; ++i) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(8);
        auto *icon = new IconLabel(QStringLiteral("circle"), kSumIconSize, TextTone::primary);
        auto *label = new TextLabel(QString(), TextRole::body);
        // The label breaks over lines, the amount keeps its room.
        label->setWordWrap(true);
        auto *amount = new TextLabel(QString(), TextRole::amount);
        amount->setObjectName(QStringLiteral("sum%1").arg(i));
        line->addWidget(icon);
        line->addWidget(label, 1);
        line->addWidget(amount);
        sums->addLayout(line);
        m_sumIcons.append(icon);
        m_sumLabels.append(label);
        m_sumAmounts.append(amount);
    }
    sums->addSpacing(6);
    auto *explanation = new TextLabel(kFundExplanation, TextRole::caption);
    explanation->setTone(TextTone::muted);
    explanation->setWordWrap(true);
    sums->addWidget(explanation);
    cardColumn->addLayout(sums);
    column->addWidget(card);

    // Manual entries.
    column->addSpacing(20);
    m_add = new QPushButton(QStringLiteral("ثبت جدید"));
    m_add->setObjectName(QStringLiteral("addFundEntryButton"));
    setButtonVariant(m_add, ButtonVariant::text);
    setThemedIcon(m_add, QStringLiteral("add_rounded"), TextTone::primary, 18);
    connect(m_add, &QPushButton::clicked, this, [this] { openNewEntry(); });
    column->addWidget(new SectionHeader(QStringLiteral("واریز و برداشت دستی"), m_add));
    column->addSpacing(8);

    m_entries = new FundEntryModel(store, m_buildingId, this);
    m_entryView = new FittedListView;
    m_entryView->setObjectName(QStringLiteral("fundEntries"));
    // A view does not take ownership of its delegate, so the view is made its parent to have it
    // deleted along with it.
    m_entryView->setItemDelegate(new FundEntryDelegate(m_entryView));
    m_entryView->setModel(m_entries);
    // The model follows the store by itself; the empty card stands in while it has no row.
    connect(m_entries, &QAbstractItemModel::rowsInserted, this, [this] { showEntriesOrEmpty(); });
    connect(m_entries, &QAbstractItemModel::rowsRemoved, this, [this] { showEntriesOrEmpty(); });
    // Only the id travels with the signal; openEntry looks the record up again, so the editor gets
    // the entry as the store holds it at that moment.
    connect(m_entryView, &RecordListView::recordActivated, this,
            [this](const QString &id) { openEntry(id); });
    column->addWidget(m_entryView);

    m_emptyCard = makeCard();
    auto *emptyColumn = new QVBoxLayout(m_emptyCard);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    m_empty = new TextLabel(kFundEmptyText, TextRole::bodySmall);
    m_empty->setTone(TextTone::muted);
    m_empty->setWordWrap(true);
    emptyColumn->addWidget(m_empty);
    column->addWidget(m_emptyCard);
    column->addStretch(1);

    // A child of the page itself and not of the scrolling column, so it is no part of the content
    // that scrolls.
    m_fab = new FloatingButton(QStringLiteral("add_rounded"), QStringLiteral("واریز / برداشت"), this);
    m_fab->setObjectName(QStringLiteral("fab_fund"));
    m_fab->setToolTip(QStringLiteral("Ctrl+N"));
    connect(m_fab, &QAbstractButton::clicked, this, guarded([this] { openNewEntry(); }));
}

void FundPage::refresh()
{
    const Building *building = store().building(m_buildingId);
    // The building may have been deleted while the page was open. The check comes before anything
    // reads the building, and nothing is updated on a page that is closing.
    if (!building)
        return closeBecauseRecordIsGone();
    setTitle(fundPageTitle(*building));
    m_figures = fundFigures(store(), m_buildingId);
    m_band->setColors(m_figures.gradientFrom, m_figures.gradientTo);
    m_balance->setPlainText(m_figures.balanceText);
    // The explanation of a shortage takes up room only while the balance is below 0.
    m_shortage->setVisible(m_figures.isShort);
    // Both lists are checked, so a difference in their lengths leaves lines unfilled instead of
    // reading past an end.
    for (int i = 0; i < m_figures.rows.size() && i < m_sumLabels.size(); ++i) {
        const FundSumRow &row = m_figures.rows[i];
        m_sumIcons[i]->setIcon(row.icon);
        m_sumIcons[i]->setColor(row.color);
        m_sumLabels[i]->setPlainText(row.label);
        m_sumAmounts[i]->setPlainText(row.amountText);
        m_sumAmounts[i]->setColor(row.color);
    }
    showEntriesOrEmpty();
}

void FundPage::showEntriesOrEmpty()
{
    // Exactly one of the list and the empty card is shown. Besides refresh, the model's insert and
    // remove signals lead here, so the swap does not depend on which of the two comes first.
    const bool empty = m_entries->rowCount() == 0;
    m_entryView->setVisible(!empty);
    m_emptyCard->setVisible(empty);
}

void FundPage::openEntry(const QString &id)
{
    // An entry deleted in the meantime is not found, and then no editor opens.
    if (const FundEntry *entry = store().fundEntry(id))
        showFundEntryEditor(this, store(), m_buildingId, *entry);
}

void FundPage::openNewEntry()
{
    // Leaving out the entry is what makes the editor start a new one; openEntry passes the
    // existing record.
    showFundEntryEditor(this, store(), m_buildingId);
}

void openFundPage(AppStore &store, const QString &buildingId)
{
    pushPage(new FundPage(store, buildingId));
}

} // namespace ravelto::ui
