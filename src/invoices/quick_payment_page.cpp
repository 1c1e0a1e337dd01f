/*
 * Shows the units of one invoice as rows that can be ticked paid, under a card with the overall
 * progress. The model rebuilds its rows from the store, the delegate paints them, and the page
 * turns input into store changes or opens the partial-payment dialog. The button and switch are
 * painted, not real widgets, so painting, mouse hits and keyboard buttons rely on the same static
 * rectangle functions. Mouse input goes through an event filter that tells a tap from a long
 * press, while the keyboard arrives through the list's signals. On refresh the rows come first,
 * then the totals and the progress bar.
 */
#include "invoices/quick_payment_page.h"

#include "core/accounting.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/money.h"
#include "core/store.h"
#include "invoices/invoice_figures.h"
#include "invoices/invoice_paint.h"
#include "invoices/payment_dialogs.h"
#include "kit/comp_unit.h"
#include "kit/components.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/painters.h"
#include "kit/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr double kLabelSize = 13.5;
constexpr double kSecondSize = 11.5;
// A radius, before scaling: the avatar takes 2 * 19 = 38 of the row's width.
constexpr double kAvatar = 19;
constexpr int kLongPressMs = 500;

// The progress bar of the page's card, painted from the page's figures.
class ProgressStrip : public QWidget {
public:
    // Keeps the pointers, not the values: they lead to the page's m_ratio and m_color, which must
    // stay alive while the strip can paint. A change there shows only after update() is called on
    // the strip.
    ProgressStrip(const double *ratio, const QColor *color, QWidget *parent)
        : QWidget(parent), m_ratio(ratio), m_color(color)
    {
        setFixedHeight(10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintProgressBar(p, rect(), *m_ratio, *m_color, layoutDirection() == Qt::RightToLeft);
    }

private:
    const double *m_ratio;
    const QColor *m_color;
};
} // namespace

QuickPaymentModel::QuickPaymentModel(const AppStore &store, const QString &invoiceId, QObject *parent)
    : RecordListModel(
          store,
          [invoiceId](const AppStore &s) {
              // An invoice that can't be shown gives an empty list. The id is captured by value,
              // so the builder can run again on later refreshes.
              QList<QuickPaymentRow> rows;
              const std::optional<Invoice> invoice = shownInvoice(s, invoiceId);
              if (!invoice)
                  return rows;
              for (const Unit &unit : unitsOfInvoice(s, *invoice)) {
                  QuickPaymentRow row;
                  row.id = unit.id;
                  row.unit = unit;
                  row.label = toPersianDigits(unitLabelForInvoice(s, invoiceId, unit));
                  row.share = unitShare(s, invoiceId, unit.id);
                  row.paidAmount = unitPaidAmount(s, invoiceId, unit.id);
                  row.paid = isUnitPaid(s, invoiceId, unit.id);
                  row.partial = isPartiallyPaid(s, invoiceId, unit.id);
                  rows.append(row);
              }
              return rows;
          },
          parent)
{
}

// Serves the label and the tick to generic users of the model; the delegate reads the whole row
// through at() instead. The tick follows `paid` alone, so a row that is partial but not paid
// counts as unchecked.
QVariant QuickPaymentModel::recordData(const QuickPaymentRow &row, int role) const
{
    if (role == Qt::DisplayRole)
        return row.label;
    if (role == Qt::CheckStateRole)
        return row.paid ? Qt::Checked : Qt::Unchecked;
    return {};
}

// Takes the full row, gap included, and centres the switch on the height left above the 6 of gap.
// At scale 1, a row 400 wide and 70 high has its centre at 32, so the switch spans 19 to 45 in
// height and 344 to 388 across, or 12 to 56 in right to left. The 12 and 6 must agree with
// contentInset() and rowGap(), or clicks miss what is painted.
QRect QuickPaymentDelegate::switchRect(const QRect &row, bool rtl)
{
    const Theme &t = currentTheme();
    const double w = t.scaled(44), h = t.scaled(26);
    const QRectF card = QRectF(row).adjusted(t.scaled(12), 0, -t.scaled(12), -t.scaled(6));
    const QRectF line(card.left(), card.center().y() - h / 2, card.width(), h);
    return fromEnd(line, 0, w, rtl).toRect();
}

// Sits beside the switch, 8 further from the row's end. In the same 400 wide row it spans 302 to
// 336, or 64 to 98 in right to left. Its 44 is the switch's width and must change with it.
QRect QuickPaymentDelegate::partialRect(const QRect &row, bool rtl)
{
    const Theme &t = currentTheme();
    const double b = t.scaled(34);
    const QRectF card = QRectF(row).adjusted(t.scaled(12), 0, -t.scaled(12), -t.scaled(6));
    const QRectF line(card.left(), card.center().y() - b / 2, card.width(), b);
    return fromEnd(line, t.scaled(44) + 8, b, rtl).toRect();
}

// Rebuilds the row from its content to find where the button begins, then leaves the text what
// remains between avatar and button. With content 376 wide at scale 1, 50 goes to the avatar and
// its space, 86 to the button and switch and 8 to a gap, which leaves 232. The width never falls
// under 40.
QRectF QuickPaymentDelegate::textRect(const QRectF &content, bool rtl)
{
    const Theme &t = currentTheme();
    const QRectF row =
        content.adjusted(-t.scaled(12), -t.scaled(12), t.scaled(12), t.scaled(12) + t.scaled(6));
    const QRectF partial = partialRect(row.toRect(), rtl);
    const double start = 2 * t.scaled(kAvatar) + 12;
    // The button and the switch stand at the row's end: its left side in right to left.
    const double end = rtl ? partial.right() - content.left() : content.right() - partial.left();
    return fromStart(content, start, qMax(40.0, content.width() - start - end - 8), rtl);
}

void QuickPaymentDelegate::paintContent(QPainter &p, const QRectF &content, const QModelIndex &index,
                                        const RowState &state) const
{
    // The cast is unchecked, so this delegate only works on a view whose model is the
    // QuickPaymentModel itself, not a proxy over it.
    const auto *model = static_cast<const QuickPaymentModel *>(index.model());
    const QuickPaymentRow &row = model->at(index.row());
    const Theme &t = currentTheme();
    const bool rtl = state.rtl;
    p.setRenderHint(QPainter::Antialiasing);
    const double avatar = t.scaled(kAvatar);
    const QRectF avatarBox = fromStart(content, 0, 2 * avatar, rtl);
    paintUnitAvatar(p, QPointF(avatarBox.left(), content.center().y() - avatar), avatar,
                    unitAvatarText(row.unit), unitColor(row.unit));
    // Switch.
    const QRectF row0 =
        content.adjusted(-t.scaled(12), -t.scaled(12), t.scaled(12), t.scaled(12) + t.scaled(6));
    const QRectF sw = switchRect(row0.toRect(), rtl);
    p.setPen(Qt::NoPen);
    p.setBrush(row.paid ? status::kSettled : withOpacity(t.onSurface(), 0.2));
    p.drawRoundedRect(sw, sw.height() / 2, sw.height() / 2);
    // The knob keeps 3 from the switch's edges. At scale 1 it is 26 - 6 = 20 across and starts at
    // 3 when unpaid, or at 44 - 20 - 3 = 21 when paid, counted from the reading start.
    const double knob = sw.height() - 6;
    const bool knobAtEnd = row.paid;
    const QRectF knobRect =
        fromStart(sw, knobAtEnd ? sw.width() - knob - 3 : 3, knob, rtl).adjusted(0, 3, 0, -3);
    p.setBrush(Qt::white);
    p.drawEllipse(knobRect);
    const QRectF partial = partialRect(row0.toRect(), rtl);
    // Paid is tested before partial, so a paid row shows the faint icon even if it is also
    // partial; a tap there does nothing.
    const QColor partialColor = row.paid      ? withOpacity(t.onSurface(), 0.18)
                                : row.partial ? status::kPartial
                                              : withOpacity(t.onSurface(), 0.4);
    drawIcon(p, partial, QStringLiteral("pie_chart"), partialColor, t.scaled(20));
    // Texts.
    const QRectF texts = textRect(content, rtl);
    QFont labelFont = t.font(kLabelSize, 600);
    labelFont.setStrikeOut(row.paid);
    const QFont secondFont = t.font(kSecondSize, row.partial ? 700 : 400);
    const double lh = QFontMetricsF(labelFont).height();
    const double sh = QFontMetricsF(secondFont).height();
    // Centres the two lines as one block, using measured font heights so that it holds at other
    // text sizes.
    const double top = content.center().y() - (lh + sh) / 2;
    paintLine(p, QRectF(texts.left(), top, texts.width(), lh), row.label, labelFont,
              withOpacity(t.onSurface(), row.paid ? 0.5 : 1.0), TextAlign::start, rtl);
    const QString second = row.partial ? QStringLiteral("ناقص: ") + formatAmount(row.paidAmount) +
                                             QStringLiteral(" از ") + formatToman(row.share)
                                       : formatToman(row.share);
    paintLine(p, QRectF(texts.left(), top + lh, texts.width(), sh), second, secondFont,
              row.partial ? status::kPartial : t.textColor(TextTone::muted), TextAlign::start, rtl);
}

QuickPaymentPage::QuickPaymentPage(AppStore &store, QString invoiceId, QWidget *parent)
    : Page(store, parent), m_invoiceId(std::move(invoiceId))
{
    setObjectName(QStringLiteral("quickPaymentPage"));
    setTitle(QStringLiteral("تیک سریع پرداخت"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_card = makeCard(body);
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(16, 14, 16, 14);
    cardColumn->setSpacing(10);
    m_title = new TextLabel(QString(), 14.5, 700, m_card);
    // Ignores the title's own width, so a long invoice title can't force the card wider.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Narrow, or at a large text, the title and the two figures break over lines
    // rather than run past the card's edge.
    m_title->setWordWrap(true);
    cardColumn->addWidget(m_title);
    // Hands over the addresses of the page's members, which refresh() fills in later.
    cardColumn->addWidget(m_bar = new ProgressStrip(&m_ratio, &m_color, m_card));
    auto *line = new QHBoxLayout;
    m_count = new TextLabel(QString(), 12.5, 600, m_card);
    m_count->setObjectName(QStringLiteral("paidCountLine"));
    m_sums = new TextLabel(QString(), 12, 400, m_card);
    m_sums->setObjectName(QStringLiteral("paidSumLine"));
    m_sums->setTone(TextTone::muted);
    m_count->setWordWrap(true);
    m_sums->setWordWrap(true);
    line->addWidget(m_count, 1);
    line->addWidget(m_sums);
    cardColumn->addLayout(line);
    column->addWidget(m_card);
    column->addSpacing(10);

    m_model = new QuickPaymentModel(store, m_invoiceId, this);
    m_list = new RecordListView(body);
    m_list->setObjectName(QStringLiteral("quickPaymentList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new QuickPaymentDelegate(m_list));
    // Installed on the viewport because an item view receives its mouse events there, not on the
    // list itself.
    m_list->viewport()->installEventFilter(this);
    // From the keyboard: the arrows go from unit to unit, Enter ticks or unticks the
    // current one, and Tab (or the arrow toward the row's end) reaches an unpaid row's
    // partial-payment button, which Enter or Space opens. The mouse goes through the
    // filter below.
    m_list->setRowButtons([this](const QModelIndex &index, const QRect &row) -> QList<RowButton> {
        const QuickPaymentRow &r = m_model->at(index.row());
        // A paid row offers no button to the keyboard, in step with the mouse filter, which
        // ignores a tap on it.
        if (r.paid)
            return {};
        return {{QStringLiteral("partial"),
                 QuickPaymentDelegate::partialRect(row, m_list->layoutDirection() == Qt::RightToLeft),
                 QStringLiteral("پرداخت جزئی")}};
    });
    connect(m_list, &RecordListView::recordActivated, this,
            guarded([this](const QString &id) { toggleUnitPaid(this->store(), m_invoiceId, id); }));
    connect(m_list, &RecordListView::rowButtonPressed, this,
            guarded([this](const QString &id, const QString &) { partialFor(id); }));
    column->addWidget(m_list, 1);
    setBody(body);

    m_press.setSingleShot(true);
    m_press.setInterval(kLongPressMs);
    // Fires while the button is still held. The flag is set before the dialog opens, so the
    // release that follows isn't taken for a tap and doesn't toggle the unit as well.
    connect(&m_press, &QTimer::timeout, this, guarded([this] {
        m_longPressed = true;
        partialFor(m_pressedId);
    }));
}

// The side margins go on the body's layout, which holds both card and list, so the list's own
// padding has none at the sides. The bottom 40 is inside the list and scrolls with the rows.
void QuickPaymentPage::layoutChanged(bool)
{
    const QMargins pad = padding(4, 40);
    m_card->parentWidget()->layout()->setContentsMargins(pad.left(), 12, pad.right(), 0);
    m_list->setContentPadding(QMargins(0, 4, 0, 40));
}

void QuickPaymentPage::refresh()
{
    const std::optional<Invoice> invoice = shownInvoice(store(), m_invoiceId);
    if (!invoice)
        return closeBecauseRecordIsGone();
    m_model->refresh(); // the rows first: the sums below add them up
    const InvoiceProgress progress = invoiceProgress(store(), *invoice);
    // Both values must be in place before m_bar->update() at the end, as the strip reads them
    // through its pointers.
    m_ratio = progress.ratio();
    m_color = quickPaymentColor(*invoice, m_ratio);
    m_title->setPlainText(invoice->title);
    // Added with saturation, so huge amounts stop at the limit instead of wrapping around.
    qint64 paid = 0, total = 0;
    for (const QuickPaymentRow &row : m_model->rows()) {
        paid = saturatingAdd(paid, row.paidAmount);
        total = saturatingAdd(total, row.share);
    }
    m_count->setPlainText(toPersianDigits(QString::number(progress.paidUnits)) + QStringLiteral(" از ") +
                          toPersianDigits(QString::number(progress.units)) +
                          QStringLiteral(" واحد پرداخت کرده‌اند"));
    m_sums->setPlainText(formatAmount(paid) + QStringLiteral(" / ") + formatAmount(total));
    m_bar->update();
}

// Looks both records up again, since either may have gone since the row was drawn or pressed; then
// nothing opens. A long press on a paid row also comes here, and the dialog answers with its
// message when nothing remains to pay.
void QuickPaymentPage::partialFor(const QString &unitId)
{
    const std::optional<Invoice> invoice = shownInvoice(store(), m_invoiceId);
    const Unit *unit = store().unit(unitId);
    if (invoice && unit)
        showPartialPaymentDialog(this, store(), *invoice, *unit);
}

// A press is remembered and passed on to the list; a release is always consumed here, so the list
// never acts on it a second time. Events of other objects, and other kinds of event, go to the
// base class.
bool QuickPaymentPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport())
        return Page::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            // Remembers the unit, not the position, so the finger or mouse may move within the
            // row. A press on empty space gives an empty id and starts no timer.
            m_pressedId = m_list->idAt(e->position().toPoint());
            m_longPressed = false;
            if (!m_pressedId.isEmpty())
                m_press.start();
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *e = static_cast<QMouseEvent *>(event);
        // Stopped before anything else: a release within the 500 ms must not open the dialog
        // afterwards.
        m_press.stop();
        const QPoint pos = e->position().toPoint();
        const QString id = m_list->idAt(pos);
        const bool wasLong = m_longPressed;
        m_longPressed = false;
        // Only a left release on the row where the press began counts as a tap. Dragging to
        // another row, releasing on empty space or ending a long press changes nothing.
        if (e->button() != Qt::LeftButton || id.isEmpty() || id != m_pressedId || wasLong)
            return true;
        const QModelIndex index = m_model->indexOfId(id);
        // visualRect is in viewport coordinates, like the event's position, so the two can be
        // compared directly.
        const QRect row = m_list->visualRect(index);
        const bool rtl = m_list->layoutDirection() == Qt::RightToLeft;
        const QuickPaymentRow *r = m_model->byId(id);
        // Tested before the toggle, because the button lies inside the row. On a paid row the tap
        // is swallowed rather than unticking the unit by accident; anywhere else, the switch
        // included, it toggles.
        if (QuickPaymentDelegate::partialRect(row, rtl).contains(pos)) {
            if (r && !r->paid)
                partialFor(id);
            return true;
        }
        toggleUnitPaid(store(), m_invoiceId, id);
        return true;
    }
    return Page::eventFilter(watched, event);
}

} // namespace ravelto::ui
