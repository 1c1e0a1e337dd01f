#include "kit/record_list_view.h"

#include "kit/painters.h"
#include "kit/record_list_model.h"
#include "kit/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace ravelto::ui {

namespace {
constexpr double kRowGap = 12;
constexpr double kContentInset = 16;
} // namespace

// ---- RecordListView ----

RecordListView::RecordListView(QWidget *parent) : QListView(parent)
{
    setProperty("recordList", true);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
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
    setViewportMargins(padding.left(), padding.top(), padding.right(), 0);
    updateGeometries();
}

QString RecordListView::idAt(const QPoint &viewportPos) const
{
    return indexAt(viewportPos).data(recordIdRole).toString();
}

void RecordListView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT recordActivated(currentIndex().data(recordIdRole).toString());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void RecordListView::updateGeometries()
{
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

QSize CardRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const Theme &t = currentTheme();
    const int width = option.widget
                          ? static_cast<const QAbstractItemView *>(option.widget)->viewport()->width()
                          : option.rect.width();
    return QSize(qMax(1, width), qCeil(t.scaled(rowHeight()) + t.scaled(rowGap())));
}

void CardRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const Theme &t = currentTheme();
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -t.scaled(rowGap()));
    RowState state;
    state.hovered = option.state & QStyle::State_MouseOver;
    state.selected = option.state & QStyle::State_Selected;
    state.focused = (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    state.rtl = option.direction == Qt::RightToLeft;
    painter->save();
    paintCard(*painter, card);
    paintCardState(*painter, card, state.hovered || state.focused, false, state.selected);
    const double inset = t.scaled(contentInset());
    paintContent(*painter, card.adjusted(inset, inset, -inset, -inset), index, state);
    painter->restore();
}

} // namespace ravelto::ui
