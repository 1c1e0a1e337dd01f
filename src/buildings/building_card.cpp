/*
 * Paints one building as a card with a coloured band, three figures, an overdue line and this
 * month's collection bar, and hosts two real buttons on top. There is no layout: painting, button
 * placement and height all add up the same unscaled constants, so a change to one row must reach
 * all three. The overdue text and the buttons share a line when they fit, otherwise the buttons
 * drop below and the card grows. Clicks, keys and long presses emit openRequested or
 * editRequested, which the card itself answers by opening the page or the editor.
 */
#include "buildings/building_card.h"

#include "buildings/account_actions.h"
#include "buildings/building_editor.h"
#include "buildings/building_page.h"
#include "core/format.h"
#include "core/store.h"
#include "invoices/invoice_links.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "kit/tonal_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

namespace ravelto::ui {

namespace {

// Sizes before theme scaling, so they pass through scaled() or the theme's fonts before use. From
// kBand to kBottom they also describe the rows from top to bottom, and the heights and top gaps
// among them add up to kHeight.
constexpr double kBand = 74;
constexpr double kSide = 16;
constexpr double kBadge = 44;
constexpr double kBadgeRadius = 13;
constexpr double kBadgeIcon = 24;
constexpr double kNameSize = 16;
constexpr double kAddressSize = 12;
constexpr double kStatsTop = 14;
constexpr double kStatsHeight = 42;
constexpr double kStatIcon = 16;
constexpr double kStatValueSize = 15;
constexpr double kStatLabelSize = 11;
constexpr double kSeparatorHeight = 30;
constexpr double kOverdueTop = 12;
constexpr double kOverdueHeight = 34;
constexpr double kOverdueSize = 12.5;
constexpr double kCollectionTop = 12;
constexpr double kCollectionHeight = 18;
constexpr double kCollectionSize = 11.5;
constexpr double kBarHeight = 6;
constexpr double kBottom = 16;
constexpr int kLongPressMs = 500;

const QColor kBandStart(0x63, 0x66, 0xF1);
const QColor kBandEnd(0x8B, 0x5C, 0xF6);

QString persian(qint64 n)
{
    return toPersianDigits(QString::number(n));
}

// A rectangle `width` wide at the start (rtl: right) or end of `within`.
QRectF atStart(const QRectF &within, double width, bool rtl)
{
    // For an area from 0 to 300 and a width of 44, this gives 256 to 300 in a right-to-left layout
    // and 0 to 44 otherwise.
    return rtl ? QRectF(within.right() - width, within.top(), width, within.height())
               : QRectF(within.left(), within.top(), width, within.height());
}
QRectF atEnd(const QRectF &within, double width, bool rtl)
{
    // The end of one direction is the start of the other, so flipping the flag is enough.
    return atStart(within, width, !rtl);
}
// `within` without `width` at its start.
QRectF afterStart(const QRectF &within, double width, bool rtl)
{
    return rtl ? within.adjusted(0, 0, -width, 0) : within.adjusted(width, 0, 0, 0);
}
} // namespace

BuildingCard::BuildingCard(AppStore &store, const Building &building, const BuildingFigures &figures,
                           QWidget *parent)
    : QWidget(parent), m_store(store), m_building(building), m_figures(figures)
{
    setObjectName(QStringLiteral("buildingCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt send the hover events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
    // Tells the surrounding layout to ask heightForWidth(), because a narrow card may need an
    // extra line for its buttons.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(building.name);

    m_charge = TonalButton::iconOnly(QStringLiteral("event_repeat"), QStringLiteral("صدور فاکتور شارژ ماه"),
                                     18, kOverdueHeight, this);
    m_charge->setObjectName(QStringLiteral("chargeButton"));
    m_newInvoice = new TonalButton(QStringLiteral("فاکتور جدید"), QStringLiteral("note_add"), this);
    m_newInvoice->setObjectName(QStringLiteral("newInvoiceButton"));
    // Reads m_building at the time of the click, so the charge is issued for the data last given
    // to setData().
    connect(m_charge, &QAbstractButton::clicked, this, guarded([this] {
                issueMonthlyCharge(this, m_store, m_building, [this](const QString &invoiceId) {
                    pushInvoiceDetailPage(m_store, invoiceId);
                });
            }));
    connect(m_newInvoice, &QAbstractButton::clicked, this,
            guarded([this] { openNewInvoice(this, m_store, m_building.id); }));
    // The card listens to its own signals, so mouse, keyboard and long press only have to emit
    // them. Others may connect as well, but the page opens without their help.
    connect(this, &BuildingCard::openRequested, this,
            guarded([this](const QString &id) { openBuildingPage(m_store, id); }));
    connect(this, &BuildingCard::editRequested, this,
            guarded([this](const QString &) { showBuildingEditor(this, m_store, m_building); }));

    // Fires once after the button has been held long enough. It sets m_longPressed before the
    // editor is requested, so the release that follows does not open the building page as well.
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, guarded([this] {
                if (!m_pressed)
                    return;
                m_longPressed = true;
                Q_EMIT editRequested(m_building.id);
            }));
    // A new theme can change the scale and the fonts, which affects both the height the layout
    // should give and the position of the buttons.
    onThemeChanged(this, [this] {
        updateGeometry();
        placeButtons();
    });
    m_charge->setVisible(m_figures.hasChargedUnit);
}

// The text and icon fonts that paintEvent draws with, at the current theme's scale. A font or icon
// size changed there has to be changed here too. The overdue line appears twice because it is
// lighter when nothing is owed.
QList<QFont> BuildingCard::paintedFonts()
{
    const Theme &t = currentTheme();
    return {t.font(kNameSize, 700),       t.font(kAddressSize),
            t.font(kStatValueSize, 700),  t.font(kStatLabelSize),
            t.font(kOverdueSize, 600),    t.font(kOverdueSize, 800),
            t.font(kCollectionSize, 600), drawnIconFont(t.scaled(kBadgeIcon)),
            drawnIconFont(t.scaled(24)),  drawnIconFont(t.scaled(kStatIcon)),
            drawnIconFont(t.scaled(16))};
}

double BuildingCard::scaled(double v) const
{
    return currentTheme().scaled(v);
}

// Takes new data with as little work as possible: nothing is redrawn when the displayed values are
// equal, the card repaints in place when its height holds, and the surrounding layout is involved
// only when the height changes.
void BuildingCard::setData(const Building &building, const BuildingFigures &figures)
{
    const bool same = building == m_building && figures.units == m_figures.units &&
                      figures.hasChargedUnit == m_figures.hasChargedUnit &&
                      figures.overview.invoiceCount == m_figures.overview.invoiceCount &&
                      figures.overview.openInvoiceCount == m_figures.overview.openInvoiceCount &&
                      figures.overview.totalOverdue == m_figures.overview.totalOverdue &&
                      figures.overview.month.collected == m_figures.overview.month.collected &&
                      figures.overview.month.expected == m_figures.overview.month.expected;
    // The comparison looks at single fields of the figures, so the new values are stored even when
    // no repaint is needed.
    if (same) {
        m_building = building;
        m_figures = figures;
        return;
    }
    // Measured before the members are replaced, since the height depends on the overdue text and
    // the charge button. A card without a width yet gets -1, which forces updateGeometry() below.
    const int oldHeight = width() > 0 ? heightForWidth(width()) : -1;
    m_building = building;
    m_figures = figures;
    // The remembered heights belong to the old text and buttons. Without this, the comparison
    // below would find the old height again.
    m_heights.forget();
    if (accessibleName() != building.name)
        setAccessibleName(building.name);
    m_charge->setVisible(m_figures.hasChargedUnit);
    // The column is laid out again only when the card's height changes (the buttons
    // moving under the overdue line); otherwise the card repaints in place.
    if (oldHeight < 0 || heightForWidth(width()) != oldHeight)
        updateGeometry();
    placeButtons();
    update();
}

// The order must match the icons and labels in paintEvent, which are paired with these texts by
// index.
QStringList BuildingCard::statTexts() const
{
    return {persian(m_figures.units), persian(m_figures.overview.invoiceCount),
            persian(m_figures.overview.openInvoiceCount)};
}

QString BuildingCard::overdueText() const
{
    const qint64 overdue = m_figures.overview.totalOverdue;
    // Zero and negative totals both count as nothing owed. buttonsStacked() and paintEvent use the
    // same limit.
    if (overdue < 1)
        return QStringLiteral("بدون طلب معوق");
    return QStringLiteral("طلب معوق: ") + formatToman(overdue);
}

QString BuildingCard::collectionText() const
{
    return buildingCollectionText(m_figures.overview.month);
}

// The width the buttons need side by side, with a gap of 6 only if the charge button is there. It
// asks the figures rather than the button's visibility, which is also false while the card is not
// on screen.
double BuildingCard::buttonsWidth() const
{
    double w = m_newInvoice->sizeHint().width();
    if (m_figures.hasChargedUnit)
        w += m_charge->sizeHint().width() + scaled(6);
    return w;
}

// Tells whether the buttons must move below the overdue text. At scale 1, a card 320 wide has 288
// between its sides, and icon and gaps take 30, so text and buttons together may use 258 before
// they are stacked.
bool BuildingCard::buttonsStacked(double width) const
{
    const Theme &t = currentTheme();
    const bool clear = m_figures.overview.totalOverdue < 1;
    // Measured in the weight that will be painted, 600 when nothing is owed and 800 for a debt. A
    // different weight here could make the text collide with the buttons.
    const double text = text_cache::advance(overdueText(), t.font(kOverdueSize, clear ? 600 : 800));
    const double line = scaled(16) + scaled(6) + text + scaled(8) + buttonsWidth();
    return line > width - 2 * scaled(kSide);
}

// Layouts ask for this often, so the result is remembered per width and measured only when it is
// not known yet.
int BuildingCard::heightForWidth(int width) const
{
    return m_heights.at(width, [this](int w) { return measuredHeight(w); });
}

namespace {
// The sum of all rows and gaps with the buttons on the overdue line: 74 + 14 + 42 + 12 + 34 + 12 +
// 18 + 16 = 222.
constexpr double kHeight = kBand + kStatsTop + kStatsHeight + kOverdueTop + kOverdueHeight + kCollectionTop +
                           kCollectionHeight + kBottom;
}

// The height without stacked buttons. It needs no card, only the current theme.
int BuildingCard::leastHeight()
{
    return qCeil(currentTheme().scaled(kHeight));
}

// Stacking adds one button row of 34 and a gap of 4, so the unscaled height goes from 222 to 260.
// It is rounded up so that the last row is not cut.
int BuildingCard::measuredHeight(int width) const
{
    double extra = buttonsStacked(width) ? kOverdueHeight + 4 : 0;
    return qCeil(scaled(kHeight) + scaled(extra));
}

QSize BuildingCard::sizeHint() const
{
    // Before the first layout there is no width to measure with, so 320 scaled units are assumed.
    const int w = width() > 0 ? width() : qCeil(scaled(320));
    return QSize(w, heightForWidth(w));
}

QSize BuildingCard::minimumSizeHint() const
{
    // The smallest width is fixed, but the height is that of the present width, so a wide card
    // does not reserve the extra line that only a narrow one needs.
    return QSize(qCeil(scaled(240)), heightForWidth(width() > 0 ? width() : qCeil(scaled(240))));
}

void BuildingCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

// Puts the buttons where paintEvent leaves room for them, so both must use the same offsets. The
// unscaled top is 74 + 14 + 42 + 12 = 142, or 180 when the buttons are stacked below the text.
void BuildingCard::placeButtons()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double side = scaled(kSide);
    double top = scaled(kBand + kStatsTop + kStatsHeight + kOverdueTop);
    if (buttonsStacked(width()))
        top += scaled(kOverdueHeight + 4);
    const QSize invoice = m_newInvoice->sizeHint();
    const QSize charge = m_charge->sizeHint();
    // The buttons stand at the end of the overdue line, the new-invoice one last.
    double x = rtl ? side : width() - side - invoice.width();
    m_newInvoice->setGeometry(int(x), int(top), invoice.width(), invoice.height());
    if (m_figures.hasChargedUnit) {
        const double gap = scaled(6);
        // At scale 1 in a card 360 wide, with a new-invoice button of 120 and a charge button of
        // 34, right to left puts them at 16 and 142, left to right at 224 and 184.
        x = rtl ? x + invoice.width() + gap : x - gap - charge.width();
        m_charge->setGeometry(int(x), int(top), charge.width(), charge.height());
    }
}

// Draws from back to front: card, band, figures, overdue line, collection, and finally the hover,
// press and focus marks. Each row's top is computed from the constants and not from the row
// painted before it.
void BuildingCard::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Half a pixel inward on each side, so that a one-pixel outline falls on whole pixels and
    // stays inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintCard(p, card);

    // The band, clipped to the card's top corners.
    {
        // The clip must not outlive the band, so the painter's state is saved here and restored
        // after the address.
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(card, t.cardRadius, t.cardRadius);
        p.setClipPath(clip);
        const QRectF band(card.left(), card.top(), card.width(), scaled(kBand));
        QLinearGradient gradient(band.topRight(), band.bottomLeft());
        gradient.setColorAt(0, kBandStart);
        gradient.setColorAt(1, kBandEnd);
        p.fillRect(band, gradient);

        const double side = scaled(kSide);
        const QRectF inner = band.adjusted(side, 0, -side, 0);
        const double badge = scaled(kBadge);
        // atStart() returns a strip as high as the band. Taking (74 - 44) / 2 = 15 off its top and
        // bottom leaves a centred square.
        const QRectF badgeRect =
            atStart(inner, badge, rtl)
                .adjusted(0, (band.height() - badge) / 2, 0, -(band.height() - badge) / 2);
        QPainterPath square;
        square.addRoundedRect(badgeRect, scaled(kBadgeRadius), scaled(kBadgeRadius));
        p.fillPath(square, QColor(255, 255, 255, 46));
        drawIcon(p, badgeRect, QStringLiteral("location_city"), Qt::white, scaled(kBadgeIcon));

        const double chevron = scaled(24);
        const QRectF chevronRect = atEnd(inner, chevron, rtl);
        drawIcon(p, chevronRect, rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                 Qt::white, chevron);

        const double gap = scaled(12);
        QRectF textArea = afterStart(inner, badge + gap, rtl);
        // The chevron and its gap come off the other end. From an inner width of 328, the badge
        // side takes 56 and the chevron side 36, which leaves 236 for the texts.
        textArea =
            rtl ? textArea.adjusted(chevron + gap, 0, 0, 0) : textArea.adjusted(0, 0, -chevron - gap, 0);
        const QFont nameFont = t.font(kNameSize, 700);
        const QFont addressFont = t.font(kAddressSize);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF addressMetrics(addressFont);
        const bool hasAddress = !m_building.address.isEmpty();
        // Without an address the block is only the name's height, so the name sits in the middle
        // of the band rather than above an empty line.
        const double blockHeight = nameMetrics.height() + (hasAddress ? addressMetrics.height() + 2 : 0);
        double y = band.center().y() - blockHeight / 2;
        paintTextLine(p, QRectF(textArea.left(), y, textArea.width(), nameMetrics.height()),
                      text_cache::elided(m_building.name, nameFont, textArea.width()), nameFont, Qt::white,
                      Qt::AlignLeading, rtl);
        y += nameMetrics.height() + 2;
        if (hasAddress)
            paintTextLine(p, QRectF(textArea.left(), y, textArea.width(), addressMetrics.height()),
                          text_cache::elided(m_building.address, addressFont, textArea.width()), addressFont,
                          QColor(255, 255, 255, 217), Qt::AlignLeading, rtl);
        p.restore();
    }

    const double side = scaled(kSide);
    const QRectF body = card.adjusted(side, 0, -side, 0);

    // The three figures, each an equal share of the row.
    {
        const QRectF row(body.left(), card.top() + scaled(kBand + kStatsTop), body.width(),
                         scaled(kStatsHeight));
        const QStringList values = statTexts();
        const QString icons[] = {QStringLiteral("meeting_room"), QStringLiteral("receipt_long"),
                                 QStringLiteral("pending_actions")};
        const QString labels[] = {QStringLiteral("واحد"), QStringLiteral("فاکتور"),
                                  QStringLiteral("فاکتور باز")};
        const double cell = row.width() / 3;
        const QFont valueFont = t.font(kStatValueSize, 700);
        const QFont labelFont = t.font(kStatLabelSize);
        const QFontMetricsF valueMetrics(valueFont);
        const double labelHeight = QFontMetricsF(labelFont).height();
        const double icon = scaled(kStatIcon);
        for (int i = 0; i < 3; ++i) {
            // Reading order: the first figure at the start.
            const double left = rtl ? row.right() - (i + 1) * cell : row.left() + i * cell;
            const QRectF c(left, row.top(), cell, row.height());
            const double valueWidth = text_cache::advance(values[i], valueFont);
            const double lineWidth = icon + scaled(4) + valueWidth;
            const double lineTop = c.top();
            const double lineHeight = valueMetrics.height();
            // Icon, gap and value are centred in the cell as one group, so the icon moves with the
            // length of the number.
            const double x0 = c.center().x() - lineWidth / 2;
            // Icon before the value in reading order.
            const QRectF iconRect(rtl ? x0 + lineWidth - icon : x0, lineTop + (lineHeight - icon) / 2, icon,
                                  icon);
            drawIcon(p, iconRect, icons[i], t.primary(), icon);
            const QRectF valueRect(rtl ? x0 : x0 + icon + scaled(4), lineTop, valueWidth, lineHeight);
            paintTextLine(p, valueRect, values[i], valueFont, t.onSurface(), Qt::AlignHCenter, rtl);
            paintTextLine(p, QRectF(c.left(), lineTop + lineHeight + scaled(2), c.width(), labelHeight),
                          labels[i], labelFont, withOpacity(t.onSurface(), 0.55), Qt::AlignHCenter, rtl);
            // The line is drawn at the start edge of the second and third cells, so it stands
            // between figures and not at the outer edge.
            if (i > 0) {
                const double x = rtl ? c.right() : c.left();
                const double sep = scaled(kSeparatorHeight);
                p.fillRect(QRectF(x - 0.5, row.center().y() - sep / 2, 1, sep),
                           withOpacity(t.onSurface(), 0.08));
            }
        }
    }

    // What the building's units owe, before the buttons.
    {
        const QRectF row(body.left(), card.top() + scaled(kBand + kStatsTop + kStatsHeight + kOverdueTop),
                         body.width(), scaled(kOverdueHeight));
        // When stacked, the negative value cancels the gap added on the next lines and the text
        // gets the whole row. Otherwise buttons 160 wide shorten the row by 168.
        const double buttons = buttonsStacked(width()) ? -scaled(8) : buttonsWidth();
        const QRectF line =
            rtl ? row.adjusted(buttons + scaled(8), 0, 0, 0) : row.adjusted(0, 0, -buttons - scaled(8), 0);
        const bool clear = m_figures.overview.totalOverdue < 1;
        const QColor color = clear ? status::kSettled : status::kDebt;
        const double icon = scaled(16);
        drawIcon(
            p,
            atStart(line, icon, rtl).adjusted(0, (line.height() - icon) / 2, 0, -(line.height() - icon) / 2),
            clear ? QStringLiteral("check_circle") : QStringLiteral("error_outline"), color, icon);
        const QRectF textRect = afterStart(line, icon + scaled(6), rtl);
        if (clear) {
            paintTextLine(p, textRect, QStringLiteral("بدون طلب معوق"), t.font(kOverdueSize, 600), color,
                          Qt::AlignLeading, rtl);
        } else {
            const QFont font = t.font(kOverdueSize, 800);
            // Stacked or not, a large debt may be wider than the space left, so it is shortened
            // here.
            paintTextLine(p, textRect, text_cache::elided(overdueText(), font, textRect.width()), font, color,
                          Qt::AlignLeading, rtl);
        }
    }

    // This month's collection: a bar and its percentage.
    {
        // Moves the row down by the same amount that measuredHeight() adds. It is left unscaled
        // because it joins a sum that is scaled as a whole.
        const double extra = buttonsStacked(width()) ? kOverdueHeight + 4 : 0;
        const QRectF row(body.left(),
                         card.top() + scaled(kBand + kStatsTop + kStatsHeight + kOverdueTop + kOverdueHeight +
                                             extra + kCollectionTop),
                         body.width(), scaled(kCollectionHeight));
        const QString text = collectionText();
        const QFont font = t.font(kCollectionSize, 600);
        // The text is measured first and the bar takes what remains, so a longer text makes the
        // bar shorter.
        const double textWidth = text_cache::advance(text, font) + scaled(2);
        const QRectF textRect = atEnd(row, textWidth, rtl);
        paintTextLine(p, textRect, text, font, withOpacity(t.onSurface(), 0.6), Qt::AlignHCenter, rtl);
        const QRectF barArea = rtl ? row.adjusted(textWidth + scaled(10), 0, 0, 0)
                                   : row.adjusted(0, 0, -textWidth - scaled(10), 0);
        const double bh = scaled(kBarHeight);
        const QRectF track(barArea.left(), row.center().y() - bh / 2, barArea.width(), bh);
        const std::optional<double> ratio = collectionRatio(m_figures.overview.month);
        const std::optional<QColor> c = collectionColor(m_figures.overview.month);
        // A month for which no colour is given gets a faint neutral one. The track uses the same
        // colour, only paler.
        const QColor barColor = c ? *c : withOpacity(t.onSurface(), 0.3);
        QPainterPath trackPath;
        trackPath.addRoundedRect(track, bh / 2, bh / 2);
        p.fillPath(trackPath, withOpacity(barColor, 0.15));
        // A missing ratio counts as zero and leaves just the track. A ratio above 1 stops at the
        // full bar.
        const double fill = std::clamp(ratio.value_or(0), 0.0, 1.0);
        if (fill > 0) {
            // Never narrower than its height, so the rounded ends keep their shape: 1 % of a track
            // of 200 would be 2 wide but is drawn 6 wide at scale 1.
            const double w = std::max(bh, track.width() * fill);
            const QRectF bar = rtl ? QRectF(track.right() - w, track.top(), w, bh)
                                   : QRectF(track.left(), track.top(), w, bh);
            QPainterPath barPath;
            barPath.addRoundedRect(bar, bh / 2, bh / 2);
            p.fillPath(barPath, barColor);
        }
    }

    // Painted last so that the hover and press marks lie over the whole content, the band
    // included.
    paintCardState(p, card, underMouse(), m_pressed, false);
    if (showsFocusRing(this))
        paintFocusRing(p, card, t.cardRadius);
}

// Starts a possible click and the long-press timer together. The base class is called only for
// other buttons, because QWidget's handler ignores the press and would pass it on to the parent.
void BuildingCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_longPressed = false;
    m_longPress->start();
    update();
}

// Ends the press, and opens the page only if it began on this card, did not become a long press
// and ends inside the card. The timer is stopped first, so a short click cannot open the editor
// later.
void BuildingCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const bool wasPressed = m_pressed;
    m_pressed = false;
    m_longPress->stop();
    update();
    if (wasPressed && !m_longPressed && rect().contains(event->position().toPoint()))
        Q_EMIT openRequested(m_building.id);
}

// Gives keyboard users the same action as a click. Other keys go to the base class, so they can
// still reach the parent.
void BuildingCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT openRequested(m_building.id);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Requests the editor, like a long press. The press and its timer are cleared first, so one
// gesture cannot ask for the editor twice or open the page on release.
void BuildingCard::contextMenuEvent(QContextMenuEvent *)
{
    m_pressed = false;
    m_longPress->stop();
    Q_EMIT editRequested(m_building.id);
}

bool BuildingCard::event(QEvent *event)
{
    // paintEvent reads the hover and focus state directly, so the card has to be repainted
    // whenever either changes.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave ||
        event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return QWidget::event(event);
}

} // namespace ravelto::ui
