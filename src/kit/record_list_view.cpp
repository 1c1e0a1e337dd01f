/*
 * Shows a record model as a scrolling list of painted rows and handles the buttons painted inside
 * them, which are rectangles and not widgets. A callback gives a row's buttons afresh whenever the
 * mouse, a key, a tooltip or painting needs them; between events the view remembers just the names
 * of the focused and the pressed one. Mouse and keyboard both end in recordActivated for a row or
 * rowButtonPressed for a button, each with the record's id. The card delegate derives one row
 * height from the theme, and the view builds its scroll range on it.
 */
#include "kit/record_list_view.h"

#include "kit/layout.h"
#include "kit/painters.h"
#include "kit/record_list_model.h"
#include "kit/theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>
#include <utility>

namespace ravelto::ui {

namespace {
// Both are unscaled; sizeHint(), cardRect() and paint() put them through the theme's scaled().
constexpr double kRowGap = 12;
constexpr double kContentInset = 16;
} // namespace

// ---- RecordListView ----

RecordListView::RecordListView(QWidget *parent) : QListView(parent)
{
    setProperty("recordList", true);
    setFrameShape(QFrame::NoFrame);
    // The list measures one row and uses its size for the rest, so a delegate has to give all rows
    // the same height; updateGeometries() counts on this too.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar keeps its room in the side padding (layout.h): the bottom padding lets the
    // rows scroll though they would fit, and a bar shown for it and hidden again by the
    // list's own reckoning, which knows no padding, would never settle.
    keepScrollBarRoom(this);
    // The keyboard's place is the current index, which moves without a selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, moves would arrive only while a mouse button is held, and the cursor could
    // not change over a row button.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        // clicked is emitted from inside QListView::mouseReleaseEvent(), so the flag raised around
        // that call keeps a press on a row button from opening the row as well.
        if (index.isValid() && !m_buttonClick)
            Q_EMIT recordActivated(index.data(recordIdRole).toString());
    });
    // Row heights follow the text size.
    onThemeChanged(this, [this] {
        scheduleDelayedItemsLayout();
        viewport()->update();
    });
}

void RecordListView::setContentPadding(const QMargins &padding)
{
    if (padding == m_padding)
        return;
    m_padding = padding;
    applyViewportMargins();
    // Called directly because a change of the bottom padding alone leaves the viewport margins as
    // they were, yet moves the end of the scroll range.
    updateGeometries();
}

void RecordListView::applyViewportMargins()
{
    const QMargins sides = besideScrollBar(m_padding, this);
    // The bottom margin stays 0 so that rows scroll through to the lower edge; updateGeometries()
    // adds that padding after the last row instead.
    setViewportMargins(sides.left(), sides.top(), sides.right(), 0);
}

void RecordListView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    // The bar changes sides with the direction, and its room with the style.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::StyleChange)
        applyViewportMargins();
}

// Compares the height the delegate wants now with the height row 0 was laid out at, and asks for a
// new layout only when they differ.
void RecordListView::followRowHeight()
{
    if (!model() || model()->rowCount(rootIndex()) == 0)
        return;
    const QModelIndex first = model()->index(0, 0, rootIndex());
    if (sizeHintForRow(0) != visualRect(first).height())
        scheduleDelayedItemsLayout();
}

// Empty where no row lies under the point, since an invalid index gives no data.
QString RecordListView::idAt(const QPoint &viewportPos) const
{
    return indexAt(viewportPos).data(recordIdRole).toString();
}

void RecordListView::setRowButtons(RowButtonsOf buttons)
{
    m_rowButtons = std::move(buttons);
    viewport()->update();
}

// The callback gets the row's rectangle in viewport coordinates and must answer in them, as
// rowButtonAt() tests mouse positions against the result.
QList<RowButton> RecordListView::rowButtons(const QModelIndex &index) const
{
    if (!m_rowButtons || !index.isValid())
        return {};
    return m_rowButtons(index, visualRect(index));
}

// The first match wins where buttons overlap. A miss is a default RowButton, which callers tell by
// its empty name, so a button needs a name to react.
RowButton RecordListView::rowButtonAt(const QPoint &viewportPos) const
{
    for (const RowButton &button : rowButtons(indexAt(viewportPos)))
        if (button.rect.contains(viewportPos))
            return button;
    return {};
}

QString RecordListView::focusedRowButton() const
{
    return m_focusedButton;
}

void RecordListView::setFocusedRowButton(const QString &name)
{
    m_focusedButton = name;
    viewport()->update();
}

// Positions run from -1, the row itself, to the last button. With two buttons, forward goes -1, 0,
// 1 and then returns false; backward from 0 returns to the row, and from there gives false. A
// focused name the row no longer has counts as -1.
bool RecordListView::stepRowButton(bool forward)
{
    const QList<RowButton> buttons = rowButtons(currentIndex());
    int at = -1; // the row itself
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].name == m_focusedButton)
            at = i;
    const int to = forward ? at + 1 : at - 1;
    if (to < -1 || to >= buttons.size() || buttons.isEmpty())
        return false;
    setFocusedRowButton(to < 0 ? QString() : buttons[to].name);
    return true;
}

bool RecordListView::focusNextPrevChild(bool next)
{
    // Tab walks the current row's buttons before it leaves the list.
    if (hasFocus() && currentIndex().isValid() && stepRowButton(next))
        return true;
    // Forgotten on the way out, so that coming back starts at the row itself.
    setFocusedRowButton(QString());
    return QListView::focusNextPrevChild(next);
}

void RecordListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad flag is let through, or Enter on the number pad would not count as plain.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && currentIndex().isValid() && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        // Toward the row's end: the next button (the end is at the left in right to left).
        const bool forward = (key == Qt::Key_Left) == (layoutDirection() == Qt::RightToLeft);
        // With no button left on that side, the key goes on to QListView.
        if (stepRowButton(forward)) {
            event->accept();
            return;
        }
    }
    const bool press = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (press && plain && currentIndex().isValid() && !m_focusedButton.isEmpty()) {
        Q_EMIT rowButtonPressed(currentIndex().data(recordIdRole).toString(), m_focusedButton);
        event->accept();
        return;
    }
    // Space is left out here: it presses a focused button, and otherwise goes on to QListView.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT recordActivated(currentIndex().data(recordIdRole).toString());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void RecordListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    // The name belongs to the row being left; kept, it would mark a button of the same name in the
    // new row.
    if (current != previous)
        setFocusedRowButton(QString());
}

void RecordListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    // Takes the ring away, as paintEvent() draws it only with focus. The name stays, so after a
    // switch of windows the ring returns to its button.
    viewport()->update();
}

void RecordListView::mousePressEvent(QMouseEvent *event)
{
    // A press with another mouse button clears the name, so its release cannot count as a button
    // press.
    m_pressedButton =
        event->button() == Qt::LeftButton ? rowButtonAt(event->position().toPoint()).name : QString();
    QListView::mousePressEvent(event);
}

void RecordListView::mouseMoveEvent(QMouseEvent *event)
{
    const RowButton button = rowButtonAt(event->position().toPoint());
    if (button.name.isEmpty())
        viewport()->unsetCursor();
    else
        viewport()->setCursor(button.cursor);
    QListView::mouseMoveEvent(event);
}

void RecordListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QString pressed = std::exchange(m_pressedButton, QString());
    if (event->button() == Qt::LeftButton && !pressed.isEmpty() && rowButtonAt(pos).name == pressed) {
        // The button's press, not the row's: the row is not activated.
        const QString id = idAt(pos);
        // The id was read before this call because slots on clicked run inside it and may change
        // the rows under the point.
        m_buttonClick = true;
        QListView::mouseReleaseEvent(event);
        m_buttonClick = false;
        // Emitted with the flag down again, so a slot that runs its own event loop, as a menu
        // does, does not block row clicks meanwhile.
        Q_EMIT rowButtonPressed(id, pressed);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

bool RecordListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const RowButton button = rowButtonAt(help->pos());
        if (!button.name.isEmpty() && !button.toolTip.isEmpty()) {
            // Given the button's rectangle, the tip hides once the mouse moves off the button.
            QToolTip::showText(help->globalPos(), button.toolTip, viewport(), button.rect);
            return true;
        }
    }
    if (event->type() == QEvent::Leave)
        viewport()->unsetCursor();
    const bool handled = QListView::viewportEvent(event);
    // The rows are as wide as the viewport, and may be taller at some widths.
    if (event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Height alone is passed over, since the card delegate's size hint depends on the width
        // and the theme.
        if (resize->size().width() != resize->oldSize().width())
            followRowHeight();
    }
    return handled;
}

void RecordListView::paintEvent(QPaintEvent *event)
{
    // The rows go first so that the ring lies on top of them.
    QListView::paintEvent(event);
    if (!hasFocus())
        return;
    if (m_focusedButton.isEmpty()) {
        // Where the keyboard is in the list: the current row's ring, around its card
        // in a list of cards.
        if (!showsFocusRing(this) || !currentIndex().isValid())
            return;
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const QRect row = visualRect(currentIndex());
        if (const auto *cards = qobject_cast<const CardRowDelegate *>(itemDelegateForIndex(currentIndex())))
            paintFocusRing(p, cards->cardRect(row), currentTheme().cardRadius);
        else
            paintFocusRing(p, QRectF(row), currentTheme().scaled(10));
        return;
    }
    for (const RowButton &button : rowButtons(currentIndex())) {
        if (button.name != m_focusedButton)
            continue;
        // Where the keyboard is inside the row.
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(currentTheme().primary(), 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so 1 in from each side keeps it within the
        // button. A button 32 high gets a ring 30 high with radius 15, a pill.
        const QRectF ring = QRectF(button.rect).adjusted(1, 1, -1, -1);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

void RecordListView::updateGeometries()
{
    // The base sets a range that knows no bottom padding; it is replaced below. Ten rows of 80
    // with padding 24 in a viewport 500 high give 800 + 24 - 500 = 324.
    QListView::updateGeometries();
    if (!model() || m_padding.bottom() <= 0)
        return;
    // The rows' height (one height for all), then room below the last one.
    const int rows = model()->rowCount(rootIndex());
    const int content = rows > 0 ? rows * sizeHintForRow(0) : 0;
    const int maximum = qMax(0, content + m_padding.bottom() - viewport()->height());
    verticalScrollBar()->setRange(0, maximum);
    verticalScrollBar()->setPageStep(viewport()->height());
}

// ---- CardRowDelegate ----

CardRowDelegate::CardRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

double CardRowDelegate::rowGap() const
{
    return kRowGap;
}

double CardRowDelegate::contentInset() const
{
    return kContentInset;
}

// The width is not used here; the height follows the theme's scale alone.
double CardRowDelegate::rowHeightAt(double) const
{
    return currentTheme().scaled(rowHeight());
}

// The width comes from the viewport, as the option's rectangle need not be the row's when a hint
// is asked for. The cast requires option.widget, when set, to be an item view. Rounding up keeps a
// fractional height from cutting the card: 68 and a gap of 12 at scale 1 make 80.
QSize CardRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const Theme &t = currentTheme();
    const int width = option.widget
                          ? static_cast<const QAbstractItemView *>(option.widget)->viewport()->width()
                          : option.rect.width();
    return QSize(qMax(1, width), qCeil(rowHeightAt(qMax(1, width)) + t.scaled(rowGap())));
}

// The gap is the lower part of the row, outside the card but still hit as the row: a row of 80
// holds a card of 68 at scale 1.
QRectF CardRowDelegate::cardRect(const QRect &row) const
{
    return QRectF(row).adjusted(0, 0, 0, -currentTheme().scaled(rowGap()));
}

void CardRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const Theme &t = currentTheme();
    const QRectF card = cardRect(option.rect);
    RowState state;
    state.hovered = option.state & QStyle::State_MouseOver;
    state.selected = option.state & QStyle::State_Selected;
    state.focused = (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    state.rtl = option.direction == Qt::RightToLeft;
    painter->save();
    paintCard(*painter, card);
    // Focus shares the hover veil, and no pressed look is asked for.
    paintCardState(*painter, card, state.hovered || state.focused, false, state.selected);
    const double inset = t.scaled(contentInset());
    // At scale 1 a card of 300 by 68 leaves 268 by 36. What paintContent() sets on the painter is
    // undone by restore() before the next row.
    paintContent(*painter, card.adjusted(inset, inset, -inset, -inset), index, state);
    painter->restore();
}

} // namespace ravelto::ui
