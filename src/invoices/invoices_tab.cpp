/*
 * Shows a building's invoices as a filter bar, a scrolling list of painted cards and, in a wide
 * layout, a side pane with the chosen invoice's details. Clicks and drags change the tab's state
 * or the store, and a queued refresh then runs the model's query, computeRows, which builds the
 * rows and also shows, hides and updates the parts around the list. The delegate measures and
 * paints each row from the model's row data, and its size and paint steps share the same helpers
 * so that heights match what is drawn. Text measures are shared by the delegates and dropped when
 * the theme changes. The list reads the mouse itself, telling a click, a long press and a drag
 * apart.
 */
#include "invoices/invoices_tab.h"

#include "buildings/building_page.h"
#include "core/format.h"
#include "core/jalali.h"
#include "core/store.h"
#include "invoices/invoice_actions.h"
#include "invoices/invoice_detail_page.h"
#include "invoices/invoice_links.h"
#include "invoices/invoice_paint.h"
#include "kit/components.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/painters.h"
#include "kit/theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

namespace ravelto::ui {

namespace {
constexpr double kTitleSize = 15;
constexpr double kDateSize = 12;
constexpr double kPaidLineSize = 11.5;
constexpr double kCategoryIcon = 30;
constexpr double kHeaderHeight = 44;
constexpr double kFooterHeight = 100;
constexpr double kMenuButton = 32;
constexpr int kLongPressMs = 500;
// An upper limit on the category icons of one card; categoryRow lowers it further when the card is
// narrow, and the rest are counted in a "+n" text.
constexpr int kCardsShown = 5;
// Above this many kept titles, measures() drops the whole cache and starts again, which bounds its
// memory.
constexpr qsizetype kTitlesKept = 20000; // the titles of many buildings' years of invoices

// Shows or hides a part of the tab only when that changes: showing a widget lays out
// all it holds, which the filter bar's sixty month chips make dear on every refresh.
void setShown(QWidget *widget, bool shown)
{
    // isHidden() tells whether the widget itself is hidden, whatever its parents are. isVisible()
    // would be false for each part while the tab's window is not yet shown, and the comparison
    // would then miss.
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

// Compares the collection figures field by field for the row comparison below. A figure added to
// the cards needs a place here, or two rows that differ only in it count as equal.
bool sameProgress(const InvoiceProgress &a, const InvoiceProgress &b)
{
    return a.total == b.total && a.paid == b.paid && a.due == b.due && a.units == b.units &&
           a.paidUnits == b.paidUnits && a.partialUnits == b.partialUnits;
}
} // namespace

// The progress is compared beside the invoice because a payment can change the figures while the
// invoice itself stays the same. The selected mark takes part too, so that choosing a card makes
// its row differ.
bool InvoiceTabRow::operator==(const InvoiceTabRow &o) const
{
    return id == o.id && kind == o.kind && title == o.title && trailing == o.trailing &&
           invoice == o.invoice && sameProgress(progress, o.progress) && dragIndex == o.dragIndex &&
           selected == o.selected;
}

// Gives a row's text for the display role and nothing for other roles. The delegate does not come
// through here: it reads the whole row with the model's at().
QVariant InvoiceListModel::recordData(const InvoiceTabRow &row, int role) const
{
    if (role == Qt::DisplayRole)
        return row.kind == InvoiceTabRow::header ? row.title : row.invoice.title;
    return {};
}

// ---- card delegate ----

std::optional<InvoiceCardDelegate::Measures> &InvoiceCardDelegate::keptMeasures()
{
    static auto *kept = new std::optional<Measures>; // never freed: fonts outlive no application
    return *kept;
}

// Empties the shared measures; the next call of measures() builds them again from the current
// theme.
void InvoiceCardDelegate::forgetMeasures()
{
    keptMeasures().reset();
}

// Returns the measures shared by the card delegates, building them on first use, after a theme
// change and once too many titles are kept. A rebuild drops the badge sizes along with the title
// widths, since both depend on the theme's fonts.
InvoiceCardDelegate::Measures &InvoiceCardDelegate::measures()
{
    std::optional<Measures> &kept = keptMeasures();
    const quint64 generation = themeGeneration();
    // The first test guards the ones after it: they read through the optional, which is empty on
    // first use and after forgetMeasures().
    if (!kept || kept->generation != generation || kept->titles.size() > kTitlesKept) {
        const QFont titleFont = currentTheme().font(kTitleSize, 700);
        kept.emplace();
        kept->generation = generation;
        kept->titles = TextWidths(titleFont);
        kept->titleLine = QFontMetricsF(titleFont).height();
    }
    return *kept;
}

// Measures a status badge once per theme and keeps its size. The key is the badge's text alone, so
// statuses with the same text share one size whatever their icons.
QSizeF InvoiceCardDelegate::badgeSize(const CardStatus &status) const
{
    Measures &m = measures();
    const auto it = m.badges.constFind(status.badge);
    if (it != m.badges.cend())
        return it.value();
    return m.badges.insert(status.badge, statusBadgeSize(status.badge, status.icon)).value();
}

// The width left for the title once the insets, the badge, the menu button and the gaps are taken
// off. With a card of 400, an inset of 14, a badge of 80 and a scale of 1 this is 400 - 28 - 80 -
// 4 - 32 - 8 = 248. In a very narrow card it can fall to zero or below, which badgeBesideTitle
// checks for.
double InvoiceCardDelegate::titleRoom(double cardWidth, const QSizeF &badge) const
{
    const Theme &t = currentTheme();
    return cardWidth - 2 * t.scaled(contentInset()) - badge.width() - 4 - t.scaled(kMenuButton) - 8;
}

// The badge may share the title's line while the title still fits uncut in two lines of the room
// that leaves. Otherwise the badge gives way to the title and moves down to the date's line.
bool InvoiceCardDelegate::badgeBesideTitle(const QString &title, const QFont &font, double room)
{
    return room > 0 && !text_cache::wrapped(title, font, room, 2).cut;
}

// Returns the badge's size when it stands beside the title, and an empty size when it goes to the
// date's line. sizeHint and paintContent both take the choice from here, so the measured height
// and the painted card agree.
QSizeF InvoiceCardDelegate::firstLineBadge(double cardWidth, const QSizeF &badge, const QString &title) const
{
    return badgeBesideTitle(title, measures().titles.font(), titleRoom(cardWidth, badge)) ? badge : QSizeF();
}

// Gives headers and footers fixed heights and works out a card's height from its base height, a
// possible second title line and a badge moved to the date's line. It has to follow the same
// choices as paintContent, or cards are cut off or leave a hole.
QSize InvoiceCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Theme &t = currentTheme();
    const auto *model = static_cast<const InvoiceListModel *>(index.model());
    const InvoiceTabRow &row = model->at(index.row());
    // The viewport's width is taken when there is a widget, because the title's wrapping, and so
    // the height, depends on the width the row really gets.
    const int width = option.widget
                          ? static_cast<const QAbstractItemView *>(option.widget)->viewport()->width()
                          : option.rect.width();
    if (row.kind == InvoiceTabRow::header)
        return {qMax(1, width), t.scaledInt(kHeaderHeight)};
    if (row.kind == InvoiceTabRow::footer)
        return {qMax(1, width), t.scaledInt(kFooterHeight)};
    // A title that takes two lines makes the card one line taller.
    Measures &m = measures();
    const QSizeF badge = badgeSize(cardStatusOf(row.invoice, row.progress.ratio()));
    // This has to be settled before the title is measured: a badge that leaves the first line
    // gives its room to the title, which may then need one line instead of two.
    const QSizeF beside = firstLineBadge(width, badge, row.invoice.title);
    double extra = m.titles.widerThan(row.invoice.title, titleRoom(width, beside)) ? m.titleLine : 0;
    // A badge on the date's line makes it as tall as the badge.
    if (beside.isEmpty())
        extra += qMax(0.0, badge.height() - QFontMetricsF(t.font(kDateSize)).height());
    // The row holds the card and the gap below it; paint() takes the gap off again. Rounding up
    // keeps a fraction of a pixel from cutting the last line.
    return {qMax(1, width), qCeil(t.scaled(rowHeight()) + extra + t.scaled(rowGap()))};
}

// The square of the quick-actions button or drag handle, in the coordinates of the row passed in.
// The list uses it for the row buttons and for hit tests on press and release. For a row from 0 to
// 400 at a scale of 1 it spans x 358 to 390 left to right, and 10 to 42 right to left.
QRect InvoiceCardDelegate::menuRect(const QRect &row, bool rtl)
{
    const Theme &t = currentTheme();
    const double b = t.scaled(kMenuButton);
    const QRectF top(row.left() + t.scaled(10), row.top() + t.scaled(12), row.width() - t.scaled(20), b);
    return fromEnd(top, 0, b, rtl).toRect();
}

// Paints one row: nothing for the footer, a title, rule and total for a header, and for a card the
// background, the marks of its state and then its content. The list also calls it with a moved and
// scaled painter to draw the lifted card, so it must draw relative to option.rect.
void InvoiceCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const Theme &t = currentTheme();
    const auto *model = static_cast<const InvoiceListModel *>(index.model());
    const InvoiceTabRow &row = model->at(index.row());
    const bool rtl = option.direction == Qt::RightToLeft;
    if (row.kind == InvoiceTabRow::footer)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (row.kind == InvoiceTabRow::header) {
        const QRectF r = QRectF(option.rect).adjusted(4, 0, -4, 0);
        const QFont titleFont = t.font(TextRole::label);
        const QFont trailingFont = t.font(TextRole::caption);
        const double titleW = textWidth(row.title, titleFont) + 2;
        const double trailingW = textWidth(row.trailing, trailingFont) + 2;
        paintLine(*p, fromStart(r, 0, titleW, rtl), row.title, titleFont, t.textColor(TextTone::muted),
                  TextAlign::start, rtl);
        paintLine(*p, fromEnd(r, 0, trailingW, rtl), row.trailing, trailingFont, t.textColor(TextTone::muted),
                  TextAlign::end, rtl);
        // The rule fills what the two texts leave, with a gap of 10 at each end. With a row of
        // 392, a title of 60 and a total of 100 it starts at 70 and is 212 wide, ending at 282,
        // while the total begins at 292.
        const QRectF rule = fromStart(r, titleW + 10, r.width() - titleW - trailingW - 20, rtl);
        p->fillRect(QRectF(rule.left(), rule.center().y(), rule.width(), t.dividerThickness), t.divider);
        p->restore();
        return;
    }
    // The lower part of the row is the gap to the next card, so it is taken off before anything is
    // drawn.
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -t.scaled(rowGap()));
    const double radius = t.cardRadius;
    paintCard(*p, card, radius);
    const CardStatus status = cardStatusOf(row.invoice, row.progress.ratio());
    QPainterPath clip;
    clip.addRoundedRect(card, radius, radius);
    // The clip lets the square-cornered status stripe follow the card's rounded corners.
    p->setClipPath(clip);
    if (row.selected) {
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(t.primary(), 0.05));
        p->drawRoundedRect(card, radius, radius);
    }
    const bool hovered = option.state & QStyle::State_MouseOver;
    paintCardState(*p, card, hovered, false, false, radius);
    // The stripe along the start edge is wider in high contrast, where colour alone is harder to
    // tell.
    const double stripe = highContrastActive() ? 7 : 4;
    p->fillRect(fromStart(card, 0, stripe, rtl), status.color);
    if (!row.invoice.active)
        p->setOpacity(0.6);
    const double inset = t.scaled(contentInset());
    RowState state;
    state.rtl = rtl;
    state.hovered = hovered;
    state.selected = row.selected;
    paintContent(*p, card.adjusted(inset, inset, -inset, -inset), index, state);
    // Back to full strength before the outline, so that an inactive invoice that is selected has
    // faded content but a clear mark.
    p->setOpacity(1.0);
    p->setClipping(false);
    if (row.selected) {
        p->setPen(QPen(t.primary(), 1.5));
        p->setBrush(Qt::NoBrush);
        // The inset of 0.75 is half the pen's width of 1.5, which keeps the whole stroke inside
        // the card.
        p->drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
    p->restore();
}

// Finds how many category icons fit beside the total, trying the most first and dropping one at a
// time. Each dropped icon joins the count of the "+n" text, whose own width is part of the test.
InvoiceCardDelegate::CategoryRow InvoiceCardDelegate::categoryRow(int badges, int moreItems, double room)
{
    const Theme &t = currentTheme();
    const double icon = t.scaled(kCategoryIcon);
    const QFont moreFont = t.font(12);
    for (int shown = badges; shown > 0; --shown) {
        // With 5 icons of 7 items, moreItems is 2. Showing 3 makes the text "+4" (2 + 5 - 3), and
        // at a scale of 1 needs 3 * 36 = 108 plus the width of that text and 4.
        const int more = moreItems + badges - shown;
        double width = shown * (icon + 6);
        if (more > 0)
            width += textWidth(QStringLiteral("+") + toPersianDigits(QString::number(more)), moreFont) + 4;
        if (width <= room)
            return {shown, more};
    }
    // Not even one icon fits: the items are all left to the "+n" text, which is painted without a
    // test of its own.
    return {0, moreItems + badges};
}

// Paints the card's lines from top to bottom, moving y down by the height of each. A line added or
// made taller here needs the same change in the height sizeHint gives.
void InvoiceCardDelegate::paintContent(QPainter &p, const QRectF &content, const QModelIndex &index,
                                       const RowState &state) const
{
    const Theme &t = currentTheme();
    const auto *model = static_cast<const InvoiceListModel *>(index.model());
    const InvoiceTabRow &row = model->at(index.row());
    const bool rtl = state.rtl;
    const CardStatus status = cardStatusOf(row.invoice, row.progress.ratio());
    const double ratio = row.progress.ratio();

    // First row: title, badge, the quick-actions button or the drag handle.
    Measures &m = measures();
    const QFont &titleFont = m.titles.font();
    const QSizeF badge = badgeSize(status);
    const double button = t.scaled(kMenuButton);
    // Adds the insets back, since the title's room is worked out from the whole card's width, as
    // in sizeHint.
    const double cardWidth = content.width() + 2 * t.scaled(contentInset());
    const bool beside = !firstLineBadge(cardWidth, badge, row.invoice.title).isEmpty();
    const double titleRoom = this->titleRoom(cardWidth, beside ? badge : QSizeF());
    const bool twoLines = m.titles.widerThan(row.invoice.title, titleRoom);
    const double lineH = m.titleLine;
    const double titleH = twoLines ? 2 * lineH : lineH;
    // The first line is at least as tall as the button. A shorter title is centred in it: a title
    // of 22 beside a button of 32 starts 5 lower.
    const QRectF first(content.left(), content.top(), content.width(), qMax(titleH, button));
    paintWrapped(p, fromStart(first, 0, titleRoom, rtl).adjusted(0, (first.height() - titleH) / 2, 0, 0),
                 row.invoice.title, titleFont, t.onSurface(), 2, rtl);
    if (beside) {
        const QRectF badgeRect = fromEnd(first, button + 4, badge.width(), rtl)
                                     .adjusted(0, (first.height() - badge.height()) / 2, 0,
                                               -(first.height() - badge.height()) / 2);
        paintStatusBadge(p, badgeRect, status.badge, status.color, status.icon, rtl);
    }
    // The icon follows the row's place in the manual order: a row that has one shows the drag
    // handle, one without shows the menu dots.
    const QRectF buttonRect = fromEnd(first, 0, button, rtl);
    if (row.dragIndex < 0)
        drawIcon(p, buttonRect, QStringLiteral("more_vert"), withOpacity(t.onSurface(), 0.5), t.scaled(20));
    else
        drawIcon(p, buttonRect, QStringLiteral("drag_indicator"), withOpacity(t.onSurface(), 0.35),
                 t.scaled(20));

    // Date.
    double y = first.bottom() + t.scaled(6);
    const QFont dateFont = t.font(kDateSize);
    const double dateH = QFontMetricsF(dateFont).height();
    // A badge on this line can be taller than the date. The line then takes the badge's height and
    // the date is centred in it, which is the extra height sizeHint adds.
    const double dateRow = beside ? dateH : qMax(dateH, badge.height());
    paintLine(p, QRectF(content.left(), y + (dateRow - dateH) / 2, content.width(), dateH),
              formatJalaliLong(row.invoice.date), dateFont, withOpacity(t.onSurface(), 0.5), TextAlign::start,
              rtl);
    if (!beside)
        paintStatusBadge(
            p, fromEnd(QRectF(content.left(), y, content.width(), badge.height()), 0, badge.width(), rtl),
            status.badge, status.color, status.icon, rtl);
    y += dateRow + t.scaled(12);

    // Categories and the total.
    const double icon = t.scaled(kCategoryIcon);
    const QRectF third(content.left(), y, content.width(), icon);
    const MoneyStyle money{20, std::nullopt, 800};
    // The total is measured first because it has the first claim on the line; the category icons
    // get what is left, less a gap of 8.
    const double moneyW = moneyTextSize(row.progress.total, money).width();
    // The items are read from the store while painting and are not part of the row's data.
    const QList<const InvoiceItem *> items = model->store().itemsByInvoice(row.id);
    const int badges = int(qMin<qsizetype>(items.size(), kCardsShown));
    const CategoryRow shown =
        categoryRow(badges, int(items.size()) - badges, third.width() - moneyW - t.scaled(8));
    double x = 0;
    for (int i = 0; i < shown.badges; ++i) {
        paintCategoryIcon(p, fromStart(third, x, icon, rtl), items[i]->category);
        x += icon + 6;
    }
    if (shown.more > 0) {
        const QString more = QStringLiteral("+") + toPersianDigits(QString::number(shown.more));
        const QFont moreFont = t.font(12);
        paintLine(p, fromStart(third, x, textWidth(more, moreFont) + 4, rtl), more, moreFont,
                  withOpacity(t.onSurface(), 0.5), TextAlign::start, rtl);
    }
    paintMoneyText(p, fromEnd(third, 0, moneyW, rtl), row.progress.total, money, Qt::AlignLeading, rtl);
    y += icon + t.scaled(12);

    // Progress and the paid line.
    paintProgressBar(p, QRectF(content.left(), y, content.width(), t.scaled(6)), ratio, status.color, rtl);
    y += t.scaled(6) + t.scaled(8);
    const QFont paidFont = t.font(kPaidLineSize);
    paintLine(p, QRectF(content.left(), y, content.width(), QFontMetricsF(paidFont).height()),
              cardPaidLine(row.progress), paidFont, withOpacity(t.onSurface(), 0.55), TextAlign::start, rtl);
}

// ---- list view ----

namespace {
const QString kActionsButton = QStringLiteral("actions");
const QString kHandleButton = QStringLiteral("handle");
} // namespace

// Sets up the row buttons and the long press. Headers, cards and the footer differ in height, so
// the view must ask for each row's size.
InvoiceCardList::InvoiceCardList(QWidget *parent) : RecordListView(parent)
{
    setObjectName(QStringLiteral("invoiceList"));
    setUniformItemSizes(false);
    // A card's quick-actions button, or in the manual order its drag handle.
    setRowButtons([this](const QModelIndex &index, const QRect &row) -> QList<RowButton> {
        // Headers and the footer carry no button.
        if (!isCard(index))
            return {};
        const QRect rect = InvoiceCardDelegate::menuRect(row, layoutDirection() == Qt::RightToLeft);
        if (m_manual)
            return {{kHandleButton, rect,
                     QStringLiteral(
                         "جابه‌جایی (کشیدن، یا کلیدهای بالا و پایین)"),
                     Qt::OpenHandCursor}};
        return {{kActionsButton, rect, QStringLiteral("اقدامات سریع")}};
    });
    // The handle's presses are passed over here: it acts through dragging and the arrow keys, not
    // as a button.
    connect(this, &RecordListView::rowButtonPressed, this, [this](const QString &id, const QString &button) {
        if (button == kActionsButton)
            Q_EMIT actionsRequested(id);
    });
    // The timer fires once per press. It is started by a press on a card away from the drag handle
    // and stopped by an early move or the release.
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, guarded([this] {
        // The press may have ended or its row may have gone from the model while the timer ran; a
        // persistent index turns invalid when its row is removed.
        if (!m_pressed.isValid() || !isCard(m_pressed))
            return;
        if (m_manual) {
            m_armed = true; // lifts; a release without a move opens the actions
            viewport()->update();
        } else {
            m_armed = false;
            const QString id = m_pressed.data(recordIdRole).toString();
            // Forgetting the press before the signal makes the release that follows do nothing.
            // Otherwise the same press would open the actions and then the invoice.
            m_pressed = QPersistentModelIndex();
            Q_EMIT actionsRequested(id);
        }
    }));
}

// Tells cards from headers and the footer, and is false for an invalid index or a list without a
// model, so callers can pass the result of indexAt() or index() straight in.
bool InvoiceCardList::isCard(const QModelIndex &index) const
{
    const auto *m = static_cast<const InvoiceListModel *>(model());
    return index.isValid() && m && m->at(index.row()).kind == InvoiceTabRow::card;
}

void InvoiceCardList::keyPressEvent(QKeyEvent *event)
{
    // With the drag handle on the keyboard, Up and Down move the card one place.
    const int key = event->key();
    // The keypad modifier is let through because some platforms set it for the arrow keys. With
    // another modifier the key goes on to the base class.
    if (m_manual && focusedRowButton() == kHandleButton && (key == Qt::Key_Up || key == Qt::Key_Down) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        const int from = currentIndex().row();
        const int to = key == Qt::Key_Up ? from - 1 : from + 1;
        event->accept();
        // This check also keeps the move in range: above the first row the index is invalid, and
        // below the last card is the footer, so neither sends a signal.
        if (isCard(model()->index(to, 0)))
            Q_EMIT moved(from, to);
        return;
    }
    RecordListView::keyPressEvent(event);
}

// Starts a press on a card: on the drag handle of the manual order the drag begins at once,
// elsewhere the long press is timed. The base class does not see the press, so activation is
// decided in mouseReleaseEvent.
void InvoiceCardList::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->position().toPoint();
    m_dragPos = m_pressPos;
    m_armed = false;
    m_dragging = false;
    m_moved = false;
    const QModelIndex index = indexAt(m_pressPos);
    // Held as a persistent index so that it still points at the same card if the model inserts or
    // moves rows before the release.
    m_pressed = isCard(index) ? QPersistentModelIndex(index) : QPersistentModelIndex();
    if (event->button() != Qt::LeftButton || !m_pressed.isValid()) {
        m_pressed = QPersistentModelIndex();
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool onHandle = InvoiceCardDelegate::menuRect(visualRect(index), rtl).contains(m_pressPos);
    if (m_manual && onHandle) {
        m_dragging = true; // the handle starts a drag at once
        viewport()->setCursor(Qt::ClosedHandCursor);
        viewport()->update();
        return;
    }
    m_longPress.start();
}

// Follows a pressed card; without one the base class handles the move. Once the mouse has left the
// start distance, m_moved stays set until the next press, even if the mouse comes back.
void InvoiceCardList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!m_pressed.isValid()) {
        RecordListView::mouseMoveEvent(event);
        return;
    }
    // Small trembling of the hand does not count as a move. Beyond the distance a lifted card
    // starts to drag, while a card not yet lifted loses its long press, and its release then does
    // nothing.
    if ((pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_moved = true;
        if (m_armed)
            m_dragging = true;
        if (!m_dragging)
            m_longPress.stop();
    }
    if (m_dragging) {
        m_dragPos = pos;
        viewport()->update();
    }
}

// Turns a mouse position into the row a drop lands on, kept among the cards. With 5 cards and the
// footer as row 5, a drop on the footer or below gives 4, and one above the viewport gives 0.
int InvoiceCardList::dropRow(const QPoint &pos) const
{
    const int cards = model()->rowCount() - 1; // the last row is the room below the cards
    // The middle of the viewport is tested instead of the mouse's x, so a drag that strays
    // sideways out of the list still finds its row.
    const QModelIndex at = indexAt(QPoint(viewport()->width() / 2, pos.y()));
    if (!at.isValid() || at.row() >= cards)
        return pos.y() < 0 ? 0 : cards - 1;
    return at.row();
}

// Clears what a press set up, whichever way it ended. It also forgets the pressed index, so
// callers read the row and id they need beforehand.
void InvoiceCardList::endDrag()
{
    if (m_dragging)
        viewport()->unsetCursor();
    m_longPress.stop();
    m_armed = false;
    m_dragging = false;
    m_pressed = QPersistentModelIndex();
    viewport()->update();
}

// Decides what a press meant, in order: a drag that moved reorders, a lifted card released in
// place opens the actions, a move without a lift does nothing, the menu button opens the actions,
// and the rest opens the invoice.
void InvoiceCardList::mouseReleaseEvent(QMouseEvent *event)
{
    m_longPress.stop();
    const QPoint pos = event->position().toPoint();
    if (!m_pressed.isValid() || event->button() != Qt::LeftButton) {
        endDrag();
        return;
    }
    // A copy of the index and the id, since endDrag() clears m_pressed and the signals below still
    // need them.
    const QModelIndex pressed = m_pressed;
    const QString id = pressed.data(recordIdRole).toString();
    if (m_dragging && m_moved) {
        const int from = pressed.row();
        const int to = dropRow(pos);
        endDrag();
        if (from != to)
            Q_EMIT moved(from, to);
        return;
    }
    // Read before endDrag(), which resets it.
    const bool armed = m_armed;
    endDrag();
    if (armed) {
        Q_EMIT actionsRequested(id);
        return;
    }
    if (m_moved)
        return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In the manual order a click on the handle that did not move falls through here and opens the
    // invoice like a click elsewhere on the card.
    if (!m_manual && InvoiceCardDelegate::menuRect(visualRect(pressed), rtl).contains(pos)) {
        Q_EMIT actionsRequested(id);
        return;
    }
    Q_EMIT recordActivated(id);
}

// Opens the actions of the card under the mouse. The event is accepted for headers and empty room
// too, so no parent's menu opens in its place.
void InvoiceCardList::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (isCard(index))
        Q_EMIT actionsRequested(index.data(recordIdRole).toString());
    event->accept();
}

// Draws the list, then the landing line and the lifted card on top. The card's own row stays drawn
// in its old place, since the model changes only after the drop.
void InvoiceCardList::paintEvent(QPaintEvent *event)
{
    RecordListView::paintEvent(event);
    if (!(m_dragging || m_armed) || !m_pressed.isValid())
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &t = currentTheme();
    // Where it will land.
    if (m_dragging && m_moved) {
        // Moving down, the card lands after the target, so the line is drawn at the target's lower
        // end; moving up it lands before it, so the line goes above.
        const QRect target = visualRect(model()->index(dropRow(m_dragPos), 0));
        const double y =
            dropRow(m_dragPos) > m_pressed.row() ? target.bottom() - t.scaled(6) : target.top() - 6;
        p.fillRect(QRectF(8, y, viewport()->width() - 16, 3), t.primary());
    }
    // The lifted card, 1.03 times its size, following the mouse.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(m_pressed);
    option.direction = layoutDirection();
    // Only the height follows the mouse. Pressed at y 100 and now at 160, the card's centre lies
    // 60 lower while its x stays.
    const QPointF centre(option.rect.center().x(),
                         option.rect.center().y() + (m_dragPos.y() - m_pressPos.y()));
    // Moves the origin to the new centre, scales there and moves back by the old centre, so the
    // card grows evenly around its middle instead of drifting away from the mouse.
    p.translate(centre);
    p.scale(1.03, 1.03);
    p.translate(-QPointF(option.rect.center()));
    p.setOpacity(0.96);
    itemDelegate()->paint(&p, option, m_pressed);
}

void InvoiceCardList::resizeEvent(QResizeEvent *event)
{
    RecordListView::resizeEvent(event);
    // A card's height follows the width (its title may wrap): lay the rows out again.
    if (event->oldSize().width() != event->size().width())
        scheduleDelayedItemsLayout();
}

// ---- filter bar ----

StatusFilterChip::StatusFilterChip(InvFilter filter, QWidget *parent)
    : QAbstractButton(parent), m_filter(filter)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Gives the chip its label at once, so it has a proper size before the first data arrive.
    setCount(0);
}

// Compares the finished text, not the number, so counts that read the same cost no new layout.
void StatusFilterChip::setCount(int count)
{
    const QString shown = filterChipText(m_filter, count);
    if (shown == text())
        return;
    setText(shown);
    updateGeometry();
    update();
}

void StatusFilterChip::setChosen(bool chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    update();
}

// The width must cover what textRoom() takes off again, or the chip shortens its own label.
QSize StatusFilterChip::sizeHint() const
{
    const Theme &t = currentTheme();
    const bool icon = !filterChipStyle(m_filter).icon.isEmpty();
    // Rounded up, with the outline's inset: a chip a fraction too narrow cuts its text.
    return {qCeil(textWidth(text(), t.font(TextRole::chip)) + t.scaled(24) + (icon ? t.scaled(19) : 0) + 2),
            t.scaledInt(32)};
}

double StatusFilterChip::textRoom() const
{
    const Theme &t = currentTheme();
    const bool icon = !filterChipStyle(m_filter).icon.isEmpty();
    return width() - 1.5 - t.scaled(24) - (icon ? t.scaled(19) : 0);
}

// A chosen chip is filled with its colour and an unchosen one only outlined. A filter without a
// colour of its own takes the theme's primary colour, and with it that theme's text colour when
// chosen.
void StatusFilterChip::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    const FilterChipStyle style = filterChipStyle(m_filter);
    const QColor color = style.color.value_or(t.primary());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the widest outline, 1.5, is kept free on each side, so the stroke is not cut at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (m_chosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    } else {
        p.setPen(QPen(t.scheme.outlineVariant, t.highContrast ? 1.5 : 1));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(r, t.chipRadius, t.chipRadius);
    if (showsFocusRing(this))
        paintFocusRing(p, r, t.chipRadius, m_chosen ? t.onPrimary() : focusRingColor());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF in = r.adjusted(t.scaled(12), 0, -t.scaled(12), 0);
    double x = 0;
    if (!style.icon.isEmpty()) {
        drawIcon(p, fromStart(in, 0, t.scaled(15), rtl), style.icon, m_chosen ? Qt::white : color,
                 t.scaled(15));
        x = t.scaled(19);
    }
    const QColor textColor = m_chosen ? (style.color ? QColor(Qt::white) : t.onPrimary()) : t.onSurface();
    paintLine(p, fromStart(in, x, textRoom(), rtl), text(), t.font(TextRole::chip), textColor,
              TextAlign::start, rtl);
}

// ---- the chips' row ----

namespace {

constexpr double kFadeWidth = 36;
constexpr double kFadeArrow = 18;

// A fade from the page's background into the row, with an arrow that points to the
// chips hidden on its side; it lets the mouse through to the chip below.
class ChipFade : public QWidget {
public:
    ChipFade(bool atEnd, QWidget *parent) : QWidget(parent), m_atEnd(atEnd)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(atEnd ? QStringLiteral("endFade") : QStringLiteral("startFade"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // The opaque side is the row's outer edge.
        const bool outerLeft = m_atEnd == isRightToLeft();
        // The gradient runs from the outer edge inwards: opaque for the first 45 %, then fading
        // out, so the arrow has a plain ground and the chips vanish gradually beneath.
        QLinearGradient fade(outerLeft ? r.topLeft() : r.topRight(), outerLeft ? r.topRight() : r.topLeft());
        fade.setColorAt(0, t.pageBackground);
        fade.setColorAt(0.45, t.pageBackground);
        fade.setColorAt(1, withOpacity(t.pageBackground, 0));
        p.fillRect(r, fade);
        const double arrow = t.scaled(kFadeArrow);
        const QRectF slot(outerLeft ? r.left() : r.right() - arrow, r.center().y() - arrow / 2, arrow, arrow);
        drawIcon(p, slot, outerLeft ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                 withOpacity(t.onSurface(), 0.6), arrow);
    }

private:
    bool m_atEnd;
};

} // namespace

// A row of chips that scrolls sideways without a scroll bar; the fades at its ends tell that more
// chips are hidden there.
StatusChipStrip::StatusChipStrip(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("statusChips"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The fades are children of the scroll area and not of the chips' widget, so they stay in
    // place while the chips scroll. They must exist before the connections below, whose slots
    // place them.
    m_endFade = new ChipFade(true, this);
    m_startFade = new ChipFade(false, this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeFades(); });
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placeFades(); });
    // A chip that takes the focus, however it came there, scrolls into sight clear of the fades.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // focusChanged reports the whole application's focus, and now is null when no widget has
        // it. The chips' widget is null until it is set, so both are tested.
        if (now && widget() && widget()->isAncestorOf(now))
            bringIntoSight(now);
    });
    placeFades();
}

bool StatusChipStrip::moreAtEnd() const
{
    // Right to left, the bar's value runs from the start (the right) as it does from the left.
    return horizontalScrollBar()->value() < horizontalScrollBar()->maximum();
}

bool StatusChipStrip::moreAtStart() const
{
    return horizontalScrollBar()->value() > horizontalScrollBar()->minimum();
}

// Scrolls the row just far enough for the chip to stand clear of both fades. With a viewport of
// 300 and a margin of 36, a chip from 250 to 310 must move 264 - 310 = -46, so the bar goes up by
// 46 left to right and down by 46 right to left.
void StatusChipStrip::bringIntoSight(QWidget *chip)
{
    // QScrollArea::ensureWidgetVisible reads the bar's value as an offset from the left,
    // which in right to left it is not: there the value runs from the right.
    QScrollBar *bar = horizontalScrollBar();
    // At most a quarter of the viewport on each side, so at least half of it stays free for the
    // chip in a narrow window.
    const int margin = std::min(currentTheme().scaledInt(kFadeWidth), viewport()->width() / 4);
    const int left = chip->mapTo(viewport(), QPoint(0, 0)).x();
    const int right = left + chip->width();
    const int room = viewport()->width();
    // How far the chips must move to the right (positive) or the left (negative).
    int shift = 0;
    // The left edge is tested first, so a chip wider than the free room is brought in by its left
    // side.
    if (left < margin)
        shift = margin - left;
    else if (right > room - margin)
        shift = room - margin - right;
    if (shift == 0)
        return;
    bar->setValue(bar->value() + (isRightToLeft() ? shift : -shift));
}

// Lays the two fades over the ends of the viewport, swapped in right to left, and shows each while
// chips are hidden on its side. It runs after whatever can change this: scrolling, a new range, a
// resize or a change in the chips' row.
void StatusChipStrip::placeFades()
{
    // At most half the width each, so the two fades cannot overlap.
    const int w = std::min(currentTheme().scaledInt(kFadeWidth), width() / 2);
    const QRect v = viewport()->geometry();
    const bool rtl = isRightToLeft();
    const QRect left(v.left(), v.top(), w, v.height());
    // QRect::right() is the last pixel inside the rectangle, hence the + 1: with a viewport of 300
    // from 0 and a fade of 36, the fade starts at 264.
    const QRect right(v.right() + 1 - w, v.top(), w, v.height());
    m_endFade->setGeometry(rtl ? left : right);
    m_startFade->setGeometry(rtl ? right : left);
    m_endFade->setVisible(moreAtEnd());
    m_startFade->setVisible(moreAtStart());
    m_endFade->raise();
    m_startFade->raise();
}

void StatusChipStrip::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    placeFades();
}

void StatusChipStrip::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = horizontalScrollBar();
    const QPoint delta = event->angleDelta();
    // The axis with the larger turn counts, so a plain wheel, which turns vertically, moves this
    // sideways row as well.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    // With nothing to scroll the event is left to the parent, so the wheel is not swallowed over a
    // row that fits.
    if (bar->maximum() <= bar->minimum() || step == 0) {
        event->ignore();
        return;
    }
    // A turn of the wheel away from the user moves on towards the end.
    bar->setValue(bar->value() - step / 2);
    event->accept();
}

bool StatusChipStrip::eventFilter(QObject *watched, QEvent *event)
{
    // The chips' row changes width with its counts (and a theme's text size).
    if (watched == widget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeFades();
    return QScrollArea::eventFilter(watched, event);
}

// Builds the month bar, the status chips and the order button. The bar keeps no filter of its own:
// a click calls one of the callbacks, and what it shows comes back through setData. onFilter and
// onToggleOrder are called without a test, so they must be set.
InvoiceFilterBar::InvoiceFilterBar(std::function<void(InvFilter)> onFilter,
                                   std::function<void(std::optional<int>)> onMonth,
                                   std::function<void()> onToggleOrder, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("invoiceFilterBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 4);
    column->setSpacing(6);
    m_months = new MonthFilterBar({}, std::nullopt, {}, std::move(onMonth), this);
    column->addWidget(m_months);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *scroll = new StatusChipStrip(this);
    m_strip = scroll;
    auto *chips = new QWidget(scroll);
    chips->setAutoFillBackground(false);
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    for (const InvFilter f : kInvFilters) {
        auto *chip = new StatusFilterChip(f, chips);
        chip->setObjectName(QStringLiteral("statusChip%1").arg(int(f)));
        connect(chip, &QAbstractButton::clicked, this, [onFilter, f] { onFilter(f); });
        // Each chip is stored at its filter's enum value, the same index the view's filterCounts
        // use, so setData can match them directly.
        m_chips[size_t(f)] = chip;
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    scroll->setWidget(chips);
    scroll->setFixedHeight(currentTheme().scaledInt(34));
    chips->installEventFilter(scroll);
    row->addWidget(scroll, 1);
    m_order = new QToolButton(this);
    m_order->setObjectName(QStringLiteral("orderButton"));
    m_order->setCheckable(true);
    m_order->setAutoRaise(true);
    m_order->setCursor(Qt::PointingHandCursor);
    connect(m_order, &QToolButton::clicked, this, [onToggleOrder] { onToggleOrder(); });
    row->addWidget(m_order);
    column->addLayout(row);
}

// Brings the bar in line with the state and the last built view. It runs on each refresh that
// finds invoices, so the costly parts are touched only when they differ from what is shown.
void InvoiceFilterBar::setData(const InvoiceListState &state, const InvoiceListView &view)
{
    // The flag covers the first call, when an empty month list would equal the untouched members
    // and the month bar would never be filled.
    if (!m_monthsSet || view.months != m_shownMonths || view.monthCounts != m_shownCounts ||
        state.month != m_shownMonth) {
        m_months->setData(view.months, state.month, view.monthCounts);
        m_shownMonths = view.months;
        m_shownCounts = view.monthCounts;
        m_shownMonth = state.month;
        m_monthsSet = true;
    }
    for (const InvFilter f : kInvFilters) {
        m_chips[size_t(f)]->setCount(view.filterCounts[size_t(f)]);
        m_chips[size_t(f)]->setChosen(f == state.filter);
    }
    // A click flips a checkable button by itself; this puts the check back to what the state says.
    m_order->setChecked(state.manualOrder);
    if (m_orderShown != int(state.manualOrder)) {
        // The tooltip names the mode the button switches to.
        m_orderShown = int(state.manualOrder);
        m_order->setToolTip(state.manualOrder ? QStringLiteral("گروه‌بندی ماهانه")
                                              : QStringLiteral("ترتیب دستی (جابجایی)"));
        setThemedIcon(m_order,
                      state.manualOrder ? QStringLiteral("calendar_month") : QStringLiteral("swap_vert"),
                      state.manualOrder ? TextTone::primary : TextTone::muted, 22);
    }
}

// ---- tab ----

InvoicesTab::InvoicesTab(AppStore &store, QString buildingId, QWidget *parent)
    : QWidget(parent), m_store(store), m_buildingId(std::move(buildingId))
{
    setObjectName(QStringLiteral("invoicesTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_main = new QWidget(this);
    auto *row = new QHBoxLayout(m_main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_column = new QWidget(m_main);
    m_column->setObjectName(
        QStringLiteral("floatingButtonArea")); // the building page's new button stays beside the pane
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new InvoiceFilterBar([this](InvFilter f) { setFilter(f); },
                                 [this](std::optional<int> m) { setMonth(m); }, [this] { toggleOrder(); },
                                 m_column);
    column->addWidget(m_bar);
    m_list = new InvoiceCardList(m_column);
    m_model = new InvoiceListModel(store, {}, this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new InvoiceCardDelegate(m_list));
    column->addWidget(m_list, 1);
    row->addWidget(m_column, 4);
    m_rule = new QWidget(m_main);
    m_rule->setFixedWidth(1);
    m_rule->setAutoFillBackground(true);
    m_rule->setBackgroundRole(QPalette::Mid);
    row->addWidget(m_rule);
    m_pane = new QWidget(m_main);
    m_pane->setObjectName(QStringLiteral("invoiceSidePane"));
    auto *paneLayout = new QVBoxLayout(m_pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    // Column and pane share the free width 4 to 5: of 900 they get about 400 and 500, as far as
    // their minimum sizes allow.
    row->addWidget(m_pane, 5);
    outer->addWidget(m_main, 1);

    connect(m_list, &RecordListView::recordActivated, this, [this](const QString &id) { openInvoice(id); });
    connect(m_list, &InvoiceCardList::actionsRequested, this, [this](const QString &id) {
        // The invoice is looked up again by id, so a signal for one that has since been removed is
        // passed over.
        if (const Invoice *invoice = m_store.invoice(id))
            showInvoiceActionsSheet(this, m_store, *invoice);
    });
    connect(m_list, &InvoiceCardList::moved, this, [this](int from, int to) { moveInvoice(from, to); });

    // Set last, since computeRows works on the bar, the list and the pane made above.
    m_model->setQuery([this](const AppStore &) { return computeRows(); });
}

// The empty states are made the first time they show: most opens need none of them.
EmptyState *InvoicesTab::noInvoicesState()
{
    if (!m_noInvoices) {
        m_noInvoices = new EmptyState(
            QStringLiteral("receipt_long"), QStringLiteral("هنوز فاکتوری صادر نشده"),
            QStringLiteral(
                "هزینه‌های ساختمان (قبض‌ها، تعمیرات و…) را ثبت کنید\nتا سهم هر واحد به‌صورت خودکار محاسبه شود."),
            QStringLiteral("فاکتور جدید"), [this] { openNewInvoice(this, m_store, m_buildingId); },
            QStringLiteral("post_add"), this);
        m_noInvoices->setObjectName(QStringLiteral("noInvoices"));
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_noInvoices);
    }
    return m_noInvoices;
}

EmptyState *InvoicesTab::noMatchState()
{
    if (!m_noMatch) {
        m_noMatch = new EmptyState(
            QStringLiteral("filter_alt_off"), QStringLiteral("فاکتوری با این فیلتر نیست"), QString(),
            QStringLiteral("حذف فیلتر"), [this] { clearFilter(); }, QStringLiteral("close"), m_column);
        m_noMatch->setObjectName(QStringLiteral("noMatch"));
        static_cast<QVBoxLayout *>(m_column->layout())->addWidget(m_noMatch, 1);
    }
    return m_noMatch;
}

EmptyState *InvoicesTab::paneHintState()
{
    if (!m_paneHint) {
        m_paneHint = new EmptyState(
            QStringLiteral("touch_app"), QStringLiteral("یک فاکتور را انتخاب کنید"),
            QStringLiteral(
                "جزئیات، سهم واحدها و پرداخت‌ها همین‌جا نمایش داده می‌شود."),
            QString(), {}, QString(), m_pane);
        static_cast<QVBoxLayout *>(m_pane->layout())->insertWidget(0, m_paneHint);
        // Made while a detail page may already stand in the pane, so it starts hidden when an
        // invoice is shown.
        setShown(m_paneHint, m_detailId.isEmpty());
    }
    return m_paneHint;
}

InvoicesTab::~InvoicesTab()
{
    // The model's query reads this tab: it must not run once the tab is going. The list
    // lets go of the model first, so emptying it costs the list nothing.
    m_list->setModel(nullptr);
    m_model->setQuery({});
}

// The model's query: builds the rows and, along the way, brings the rest of the tab in line with
// them. It can change m_state, because buildInvoiceList drops a month or selection that no longer
// exists, so the bar and the pane are updated after that call.
QList<InvoiceTabRow> InvoicesTab::computeRows()
{
    // Recorded before the rows are made, since the selected mark depends on it, and followWidth
    // compares later widths with it.
    m_wide = isWideLayout(this);
    const InvoiceListView view = buildInvoiceList(m_store, m_buildingId, m_state);
    QList<InvoiceTabRow> rows;
    m_order.clear();
    const bool hasInvoices = view.body != InvoiceListView::noInvoices;
    // The second test hides an empty state that exists already; without one and with invoices
    // there, none is made.
    if (!hasInvoices || m_noInvoices)
        setShown(noInvoicesState(), !hasInvoices);
    setShown(m_main, hasInvoices);
    if (!hasInvoices) {
        // With no invoices left the selection has fallen back to none, so this also closes a
        // detail page that is still open.
        showSelection();
        return rows;
    }
    m_bar->setData(m_state, view);
    const bool match = view.body != InvoiceListView::noMatch;
    setShown(m_list, match);
    if (!match || m_noMatch)
        setShown(noMatchState(), !match);
    m_list->setManualOrder(view.body == InvoiceListView::manual);
    rows.reserve(view.rows.size() + 1);
    for (const InvoiceListRow &r : view.rows) {
        InvoiceTabRow row;
        if (r.isHeader) {
            row.kind = InvoiceTabRow::header;
            row.id = QStringLiteral("month:") + QString::number(r.monthKey);
            row.title = r.title;
            row.trailing = r.trailing;
        } else {
            row.kind = InvoiceTabRow::card;
            row.id = r.invoice.id;
            row.invoice = r.invoice;
            row.progress = view.progress.value(r.invoice.id);
            row.dragIndex = r.dragIndex;
            // The mark shows which card the side pane belongs to, so it is left out in one column
            // even when a selection is remembered.
            row.selected = m_wide && m_state.selectedId == r.invoice.id;
            // In the manual order the list's rows are cards from the first on, so a row's number
            // is also its position in m_order. moveInvoice relies on this; a header row there
            // would shift the two apart.
            if (view.body == InvoiceListView::manual)
                m_order.append(r.invoice.id);
        }
        rows.append(std::move(row));
    }
    if (!rows.isEmpty()) {
        // An empty row at the end leaves room below the last card. dropRow and the keyboard move
        // count on it being the last row.
        InvoiceTabRow footer;
        footer.kind = InvoiceTabRow::footer;
        footer.id = QStringLiteral("footer");
        rows.append(footer);
    }
    showSelection();
    return rows;
}

// Makes the pane show the selected invoice. A page that already shows it is kept, so a refresh
// does not lose its place or state.
void InvoicesTab::showSelection()
{
    applyLayout();
    const QString wanted = m_state.selectedId.value_or(QString());
    if (wanted == m_detailId && (m_detail || wanted.isEmpty()))
        return;
    if (m_detail) {
        // The page is hidden at once but deleted later by the event loop, so code of its own that
        // is still running can finish first.
        m_detail->hide();
        m_detail->deleteLater();
    }
    m_detail = nullptr;
    m_detailId = wanted;
    if (m_paneHint)
        setShown(m_paneHint, wanted.isEmpty());
    if (wanted.isEmpty())
        return;
    m_detail = new InvoiceDetailPage(m_store, wanted, true, [this, wanted] {
        // A late call from a page that has been replaced must not clear the newer selection.
        if (m_state.selectedId == wanted) {
            m_state.selectedId.reset();
            requestRefresh();
        }
    });
    m_pane->layout()->addWidget(m_detail);
}

// Shows or hides the side pane by the width and sets the margins to match. The bar and the list
// get the same side margins, so chips and cards line up.
void InvoicesTab::applyLayout()
{
    const bool wide = isWideLayout(this);
    setShown(m_rule, wide);
    setShown(m_pane, wide);
    if (wide)
        paneHintState();
    const QMargins pad = wide ? QMargins(16, 0, 16, 0) : pagePadding(this, 0, 0);
    m_bar->layout()->setContentsMargins(pad.left(), 10, pad.right(), 4);
    m_list->setContentPadding(QMargins(pad.left(), 8, pad.right(), 0));
}

void InvoicesTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    followWidth();
}

bool InvoicesTab::event(QEvent *event)
{
    // Polished as it first shows, before its first layout: the window it shows in
    // decides now between the side pane and the one column, so that the first layout
    // and the first paint are the only ones.
    if (event->type() == QEvent::Polish)
        followWidth();
    return QWidget::event(event);
}

// Applies the layout at every call, but touches the rows only when the width crosses between one
// column and two.
void InvoicesTab::followWidth()
{
    applyLayout();
    const bool wide = isWideLayout(this);
    if (wide == m_wide)
        return;
    // Only the chosen card's mark depends on the width (it shows beside the pane):
    // without a choice the rows stay as they are.
    if (m_state.selectedId)
        requestRefresh();
    else
        m_wide = wide;
}

// Gathers requests into one refresh on the next turn of the event loop, so several changes in a
// row build the list once. The tab is the timer's context, so nothing runs after it is gone.
void InvoicesTab::requestRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, guarded([this] {
                           // Cleared before the refresh, so that a request made while it runs
                           // queues another instead of being lost.
                           m_refreshQueued = false;
                           m_model->refresh();
                       }));
}

// Refreshes at once, for callers that need the rows now. A refresh already queued still runs
// afterwards.
void InvoicesTab::refreshNow()
{
    m_model->refresh();
}

void InvoicesTab::setFilter(InvFilter filter)
{
    m_state.filter = filter;
    requestRefresh();
}

void InvoicesTab::setMonth(std::optional<int> month)
{
    m_state.month = month;
    requestRefresh();
}

void InvoicesTab::toggleOrder()
{
    m_state.manualOrder = !m_state.manualOrder;
    requestRefresh();
}

void InvoicesTab::clearFilter()
{
    m_state.clearFilter();
    requestRefresh();
}

// In a wide layout the choice goes into the state and the pane follows with the refresh. In one
// column a page is pushed instead, and the remembered selection stays as it was.
void InvoicesTab::openInvoice(const QString &invoiceId)
{
    if (isWideLayout(this)) {
        m_state.selectedId = invoiceId;
        requestRefresh();
    } else {
        pushInvoiceDetailPage(m_store, invoiceId);
    }
}

// Takes row numbers from the list and reads them as positions in m_order, filled by the last
// build. Moving 0 to 2 in A, B, C gives B, C, A. An unchanged order is not written, so a drop in
// place or an index out of range leaves the store alone.
void InvoicesTab::moveInvoice(int from, int to)
{
    const QStringList order = movedOrder(m_order, from, to);
    if (order != m_order)
        m_store.reorderInvoices(order);
}

} // namespace ravelto::ui
