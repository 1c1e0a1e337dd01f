/*
 * Builds and runs the page of one invoice, from its coloured header down to the bottom bar.
 * refresh() reads one set of figures into m_figures and hands its parts to the widgets, which show
 * a change only after the next refresh(). The header and the three lists paint themselves: they
 * measure for a width, then draw by the same numbers, so a measure and its paint code must change
 * together. Their heights are kept in m_heights, which has to be forgotten when texts, amounts or
 * open rows change. User actions go to the store or to dialogs, not straight to the widgets.
 */
#include "invoices/invoice_detail_page.h"

#include "core/accounting.h"
#include "core/format.h"
#include "core/jalali.h"
#include "core/labels.h"
#include "core/store.h"
#include "invoices/document_photos.h"
#include "invoices/invoice_actions.h"
#include "invoices/invoice_editor_state.h"
#include "invoices/invoice_links.h"
#include "invoices/invoice_paint.h"
#include "invoices/payment_dialogs.h"
#include "kit/bottom_bar.h"
#include "kit/category_style.h"
#include "kit/comp_unit.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/messenger.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "reports/export_pages.h"
#include "reports/invoice_sms_sheet.h"
#include "reports/message_senders.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

namespace ravelto::ui {

namespace {

// Sizes before the theme's scaling. The worked numbers in the comments below take scaled(n) as n.
constexpr double kChipHeight = 46;
constexpr double kChipIcon = 17;
constexpr double kChipText = 12.5;
constexpr double kChipGap = 6;  // between a chip's icon and its label
constexpr int kChipRowGap = 10; // between two chips, and two rows of them
constexpr double kHeaderTitleSize = 17;
constexpr double kHeaderPillSize = 12;
constexpr double kHeaderLineSize = 12.5;
constexpr double kHeaderTotalSize = 24;
constexpr double kTileLabelSize = 11.5;
// Above the bottom button: the bar's shadow, then 10.
constexpr int kBarTop = BottomBar::kShadowHeight + 10;
constexpr double kTileAmountSize = 15;
constexpr double kItemTitleSize = 14;
constexpr double kItemSubtitleSize = 11.5;
constexpr double kShareLineSize = 12.5;
constexpr double kRowLabelSize = 13.5;
constexpr double kRowStatusSize = 11;
constexpr double kNoteSize = 13.5;
constexpr double kHintSize = 12.5;
// The least height of a share row whose label and amount stand on one line; layoutRow() makes it
// taller for a status of two lines.
constexpr double kShareRowHeight = 68;
constexpr double kCreditorRowHeight = 66;
// How long the left button must be held on a share row before longPress() runs instead of the
// click.
constexpr int kLongPressMs = 500;

const QString kSep = QStringLiteral("  •  ");

bool isRtl(const QWidget *w)
{
    return w->layoutDirection() == Qt::RightToLeft;
}

// Fills a strip inside the row's own height, along its bottom edge and 14 in from each side, so a
// divider adds nothing to the measured heights. Callers leave it out after the last row.
void paintDivider(QPainter &p, const QRectF &row)
{
    const Theme &t = currentTheme();
    p.fillRect(
        QRectF(row.left() + 14, row.bottom() - t.dividerThickness, row.width() - 28, t.dividerThickness),
        t.divider);
}

} // namespace

// ---- InvoiceActionChip ----

InvoiceActionChip::InvoiceActionChip(const QString &icon, const QString &label, std::optional<QColor> color,
                                     QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the chip when the mouse enters or leaves; without it the underMouse() tint
    // in paintEvent() would come and go late.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    set(icon, label, std::move(color));
}

// Changes the face only. The size and line count of the label are shared by the whole group, so
// InvoiceActionChips::labelsChanged() has to follow a call that changes the text, as refresh()
// does.
void InvoiceActionChip::set(const QString &icon, const QString &label, std::optional<QColor> color)
{
    m_icon = icon;
    m_color = std::move(color);
    setText(label);
    update();
}

// The width the label needs at its full size on one line, with the icon and 36 for gaps and
// margins. The group doubles the widest of these for its own hint.
QSize InvoiceActionChip::sizeHint() const
{
    const Theme &t = currentTheme();
    return {int(textWidth(text(), t.font(kChipText, 600)) + t.scaled(kChipIcon + 36)),
            t.scaledInt(kChipHeight)};
}

QFont InvoiceActionChip::labelFont()
{
    return currentTheme().font(kChipText, 600);
}

// Static, so the group can ask for a chip width that no chip has yet. A chip 170 wide leaves 170 -
// 1.5 - 17 - 6 - 16 = 129.5 for its label.
double InvoiceActionChip::labelRoom(double chipWidth)
{
    // Inside the border (0.75 at each side), less the icon, the gap after it and 8 at each side.
    return chipWidth - 1.5 - currentTheme().scaled(kChipIcon) - kChipGap - 16;
}

// Takes what the group found for all its chips together. Equal values return early, so place() can
// call it on each layout without causing a repaint.
void InvoiceActionChip::setLabelLayout(int pixelSize, bool wrapped, double room)
{
    if (m_pixelSize == pixelSize && m_wrapped == wrapped && m_room == room)
        return;
    m_pixelSize = pixelSize;
    m_wrapped = wrapped;
    m_room = room;
    update();
}

void InvoiceActionChip::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the widest border, which is 1.5 in high contrast, so the stroke is not cut off at
    // the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const QColor fg =
        !isEnabled() ? withOpacity(t.onSurface(), 0.38) : readableTextColor(m_color.value_or(t.primary()), t);
    const QColor border = m_color && isEnabled() ? withOpacity(*m_color, 0.6) : t.scheme.outlineVariant;
    p.setPen(QPen(border, t.highContrast ? 1.5 : 1));
    p.setBrush(underMouse() && isEnabled() ? withOpacity(fg, 0.06) : QColor(Qt::transparent));
    p.drawRoundedRect(r, t.buttonRadius, t.buttonRadius);
    if (showsFocusRing(this))
        paintFocusRing(p, r, t.buttonRadius);
    // Icon and label centred together, the label at the size and on the lines its group chose.
    const QFont font = atPixelSize(labelFont(), m_pixelSize);
    const double icon = t.scaled(kChipIcon);
    // Until the group has given a room, the chip's own width decides. Afterwards the smaller of
    // the two counts, so the label stays inside a chip that is narrower than the one the group
    // measured.
    const double room = m_room > 0 ? std::min(m_room, labelRoom(width())) : labelRoom(width());
    const text_cache::Wrapped lines = text_cache::wrapped(text(), font, qMax(1.0, room), m_wrapped ? 2 : 1);
    const double labelW = qMin(lines.widest(), room);
    // Centres icon, gap and label as one block: with a label 80 wide the total is 17 + 6 + 80 =
    // 103, so the block starts 51.5 left of the chip's middle. In right to left fromStart() puts
    // the icon at its right end.
    const double total = icon + kChipGap + labelW;
    const bool rtl = isRtl(this);
    const QRectF block(r.center().x() - total / 2, r.top(), total, r.height());
    drawIcon(p, fromStart(block, 0, icon, rtl), m_icon, fg, icon);
    const QRectF label = fromStart(block, icon + kChipGap, labelW + 1, rtl);
    const double top = r.center().y() - lines.height() / 2;
    for (qsizetype i = 0; i < lines.lines.size(); ++i)
        paintLine(p, QRectF(label.left(), top + lines.lineTop(i), label.width(), lines.lineHeight),
                  m_wrapped ? lines.lines[i] : text(), font, fg, TextAlign::centre, rtl);
}

// ---- InvoiceActionChips ----

InvoiceActionChips::InvoiceActionChips(const QList<InvoiceActionChip *> &chips, QWidget *parent)
    : FittedGroup(QSizePolicy::Expanding, parent), m_chips(chips)
{
    setObjectName(QStringLiteral("invoiceActions"));
    // As their parent the group owns the chips and deletes them; m_chips only points at them.
    for (InvoiceActionChip *chip : m_chips)
        chip->setParent(this);
}

// Finds one look for all chips at a width: one line at a common size when each label fits,
// otherwise two lines in the full font. It changes no chip, so heightAt() can ask about widths the
// group does not have.
InvoiceActionChips::Arrangement InvoiceActionChips::arrangementAt(int width) const
{
    const Theme &t = currentTheme();
    Arrangement a;
    a.itemHeight = t.scaledInt(kChipHeight);
    const double room = labelRoomAt(width);
    const QFont font = InvoiceActionChip::labelFont();
    bool fits = true;
    // take() stands before "&& fits" so that it runs for each chip, even after an earlier label
    // did not fit.
    for (const InvoiceActionChip *chip : m_chips)
        fits = a.take(fitFont(font, chip->text(), room)) && fits;
    if (fits)
        return a;
    // Drops the size gathered by the attempt that failed: wrapped labels are measured below in the
    // full font and must be painted in it too.
    a.pixelSize = 0;
    a.wrapped = true;
    double tallest = 0;
    for (const InvoiceActionChip *chip : m_chips)
        tallest = qMax(tallest, text_cache::wrapped(chip->text(), font, qMax(1.0, room), 2).height());
    // One tall label raises all chips, as they share a height. Two lines of 40 together need 40 +
    // 16 = 56, more than 46, so each chip becomes 56 high; with 30 the sum is 46 and nothing
    // changes.
    a.itemHeight = qMax(a.itemHeight, int(std::ceil(tallest + 2 * t.scaled(8))));
    return a;
}

// The room in one of two equal columns. A group 350 wide gives chips of (350 - 10) / 2 = 170,
// whose room of 129.5 becomes 128.5 here.
double InvoiceActionChips::labelRoomAt(int width)
{
    // A pixel less than the half, for the rounding of the parts.
    return InvoiceActionChip::labelRoom((width - kChipRowGap) / 2.0) - 1;
}

// Hands the labels as they are now to the base class, so the group can react to a new text. Call
// it after set(), not before, or it passes on the old label.
void InvoiceActionChips::labelsChanged()
{
    QStringList labels;
    for (const InvoiceActionChip *chip : m_chips)
        labels << chip->text();
    follow(labels);
}

// Rows of equal height with a gap between them but none after the last: two rows of 46 give 2 * 46
// + 10 = 102.
int InvoiceActionChips::heightAt(int width) const
{
    return rows() * arrangementAt(width).itemHeight + (rows() - 1) * kChipRowGap;
}

// The columns are equally wide, so the widest chip counts twice. The height is that of one-line
// chips; heightAt() gives the true one for a width.
QSize InvoiceActionChips::sizeHint() const
{
    int widest = 0;
    for (const InvoiceActionChip *chip : m_chips)
        widest = qMax(widest, chip->sizeHint().width());
    const int chip = currentTheme().scaledInt(kChipHeight);
    return {2 * widest + kChipRowGap, rows() * chip + (rows() - 1) * kChipRowGap};
}

QSize InvoiceActionChips::minimumSizeHint() const
{
    // The labels break over two lines: any width a page gives holds them.
    const int chip = currentTheme().scaledInt(kChipHeight);
    return {200, rows() * chip + (rows() - 1) * kChipRowGap};
}

// Puts the chips into two columns in list order, row by row. Both edges are rounded from the exact
// position, so no rounding error adds up: at width 351 a part is 170.5, the first chip runs from 0
// to 171 and the second from 181 to 351. Right to left mirrors these edges, which puts the first
// chip at 180 to 351.
void InvoiceActionChips::place()
{
    const Arrangement a = arrangementAt(width());
    const double part = (width() - kChipRowGap) / 2.0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < int(m_chips.size()); ++i) {
        const int column = i % 2;
        const int left = qRound(column * (part + kChipRowGap));
        const int right = qRound(column * (part + kChipRowGap) + part);
        const QRect r(rtl ? width() - right : left, (i / 2) * (a.itemHeight + kChipRowGap), right - left,
                      a.itemHeight);
        if (m_chips[i]->geometry() != r)
            m_chips[i]->setGeometry(r);
        // Also for a chip that did not move: another chip's new label can change the common size
        // while all places stay the same.
        m_chips[i]->setLabelLayout(a.pixelSize, a.wrapped, labelRoomAt(width()));
    }
}

// ---- InvoiceHeaderCard ----

InvoiceHeaderCard::InvoiceHeaderCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("invoiceHeader"));
    // Its height is the one of its width (a fixed policy would hold it to its hint's).
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Compares the new words and amounts with the shown ones before it overwrites them, and has the
// layout ask for a new height only when one of them differs. A change of colour, date, total or
// ratio needs just a repaint.
void InvoiceHeaderCard::setFigures(const InvoiceDetailFigures &f)
{
    // A title or a status of another length may take another number of lines.
    const bool newWords = f.invoice.title != m_title || f.statusLabel != m_label;
    m_title = f.invoice.title;
    m_label = f.statusLabel;
    m_color = f.statusColor;
    m_place = (f.building ? f.building->name : QString()) + kSep + formatJalaliLong(f.invoice.date);
    m_total = f.total;
    m_ratio = f.ratio;
    m_paidLine = f.paidLine();
    // The old amounts as text. tileAmount() reads m_paidSum and m_openSum, so these must be taken
    // before the sums are set, or the check below would compare the new texts with themselves.
    const QString paid = tileAmount(0), open = tileAmount(1);
    m_paidSum = f.paidSum;
    m_openSum = f.openSum;
    // Other amounts may need the tiles one under the other, or no longer.
    if (newWords || tileAmount(0) != paid || tileAmount(1) != open) {
        m_heights.forget();
        updateGeometry();
    }
    update();
}

// The least height of the coloured part, 128, and the lower part with its tiles side by side, 150,
// which makes 278.
QSize InvoiceHeaderCard::sizeHint() const
{
    const Theme &t = currentTheme();
    return {360, t.scaledInt(128) + t.scaledInt(150)};
}

// The one source of a tile's text, 0 for paid and 1 for open, so that tilesAt() measures exactly
// what paintEvent() draws.
QString InvoiceHeaderCard::tileAmount(int tile) const
{
    return formatAmount(tile == 0 ? m_paidSum : m_openSum) + texts::kToman;
}

// Takes from 150 the bottom padding 18, the space above the bar 16, the step from the bar's top to
// the text 16, the text line and the gap 10. With a line of 20 a tile is 70 high. The same steps
// stand in paintEvent().
double InvoiceHeaderCard::tileHeight() const
{
    // What the lower part leaves under the bar and the paid-units line.
    const Theme &t = currentTheme();
    return t.scaled(150) - t.scaled(18) - t.scaled(16) - t.scaled(16) -
           QFontMetricsF(t.font(12.5, 600)).height() - t.scaled(10);
}

// Tries the tiles side by side and stacks them when an amount does not fit. A card 361 wide has
// 324 inside; two tiles get 157 each and 157 - 25 = 132 for the amount, while a stacked tile has
// 324 - 25 = 299.
InvoiceHeaderCard::Tiles InvoiceHeaderCard::tilesAt(int width) const
{
    const Theme &t = currentTheme();
    const double lower = width - 1 - 2 * t.scaled(18);
    const double gap = t.scaled(10);
    const QFont font = t.font(kTileAmountSize, 700);
    // Fits both amounts and keeps the smaller size for the two, so they look alike. The loop goes
    // on after a miss, because the common size is wanted even when the answer is no.
    const auto fitIn = [&](double tileWidth, Tiles &tiles) {
        // Stands for "no pixel size seen". QFont::pixelSize() is -1 for a font set in points; if
        // both are like that, the result becomes 0.
        int common = INT_MAX;
        bool fits = true;
        for (int i = 0; i < 2; ++i) {
            // The tile's inner room, a pixel less for rounding.
            const FittedFont fitted = fitFont(font, tileAmount(i), tileWidth - 24 - 1);
            fits = fits && fitted.fits;
            if (fitted.font.pixelSize() > 0)
                common = qMin(common, fitted.font.pixelSize());
        }
        tiles.pixelSize = common == INT_MAX ? 0 : common;
        return fits;
    };
    Tiles tiles;
    if (fitIn((lower - gap) / 2, tiles))
        return tiles;
    // The last resort, so the answer of this second try is not asked for: the amounts keep the
    // size it found, fitting or not.
    tiles.stacked = true;
    fitIn(lower, tiles);
    return tiles;
}

// Decides how the title breaks, whether the status pill stands beside its last line or under it,
// and how high the coloured part must be. heightForWidth() and paintEvent() both use the result,
// which keeps the height and the drawing in step.
InvoiceHeaderCard::Upper InvoiceHeaderCard::upperAt(int width) const
{
    constexpr int kTitleLines = 4;
    const Theme &t = currentTheme();
    const double pad = t.scaled(18);
    const double inner = std::max(1.0, width - 1 - 2 * pad);
    const QFont titleFont = t.font(kHeaderTitleSize, 700);
    const double titleH = QFontMetricsF(titleFont).height();
    const double pillW = textWidth(m_label, t.font(kHeaderPillSize, 700)) + t.scaled(20);
    Upper u;
    const double whole = textWidth(m_title, titleFont) + 2;
    // Title, a gap of 10 and the pill on one line. With 324 inside and a pill of 80, a title of
    // 200 needs 202 + 90 = 292 and fits. A title of 240 needs 332: it is still one line after
    // wrapping, but its pill goes under it.
    if (whole + 10 + pillW <= inner) {
        u.titleLines = QStringList{m_title};
        u.lineWidths = {whole};
    } else {
        const text_cache::Wrapped lines = text_cache::wrapped(m_title, titleFont, inner, kTitleLines);
        u.titleLines = lines.lines;
        for (const double w : lines.widths)
            u.lineWidths << std::min(inner, w + 2);
        u.pillUnder = u.lineWidths.isEmpty() || u.lineWidths.last() + 10 + pillW > inner;
    }
    // A pill under the title takes one more title line. The 2 and the 4 in the sum below are the
    // steps paintEvent() makes before the place line and before the total.
    const double titleBlock = (u.titleLines.size() + (u.pillUnder ? 1 : 0)) * titleH;
    const double below = 2 + QFontMetricsF(t.font(kHeaderLineSize)).height() + 4 +
                         QFontMetricsF(t.font(kHeaderTotalSize, 700)).height();
    u.height = std::max(t.scaled(128), std::ceil(2 * pad + titleBlock + below));
    return u;
}

// Works out the height once per width and takes it from m_heights afterwards. Stacked tiles add
// one tile and one gap: with a tile of 70 the card grows by 80, from 278 to 358.
int InvoiceHeaderCard::heightForWidth(int width) const
{
    return m_heights.at(width, [this](int w) {
        const Theme &t = currentTheme();
        const int base = int(upperAt(w).height) + t.scaledInt(150);
        return tilesAt(w).stacked ? base + int(std::ceil(tileHeight() + t.scaled(10))) : base;
    });
}

void InvoiceHeaderCard::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRtl(this);
    // Half a pixel in at each side; this is the 1 that upperAt() and tilesAt() take off the width.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintCard(p, card);
    const Upper shape = upperAt(width());
    const double upperH = shape.height;
    QPainterPath clip;
    clip.addRoundedRect(card, t.cardRadius, t.cardRadius);
    // The clip gives the gradient the card's round top corners. It is lifted again before the
    // texts are drawn.
    p.save();
    p.setClipPath(clip);
    const QRectF upper(card.left(), card.top(), card.width(), upperH);
    QLinearGradient gradient(upper.topRight(), upper.bottomLeft());
    gradient.setColorAt(0, m_color);
    // Three quarters of each channel, so 200 becomes 150: the gradient stays in the status
    // colour's hue and only darkens toward the bottom left.
    const QColor dark =
        QColor::fromRgbF(m_color.redF() * 0.75, m_color.greenF() * 0.75, m_color.blueF() * 0.75);
    gradient.setColorAt(1, dark);
    p.fillRect(upper, gradient);
    p.restore();

    const double pad = t.scaled(18);
    const QRectF inner = upper.adjusted(pad, pad, -pad, -pad);
    const QFont titleFont = t.font(kHeaderTitleSize, 700);
    const QFont pillFont = t.font(kHeaderPillSize, 700);
    const double titleH = QFontMetricsF(titleFont).height();
    const double pillW = textWidth(m_label, pillFont) + t.scaled(20);
    // One line's rectangle that moves down through the title lines, the place line and the total.
    // Each step starts from where the last one ended, so their order matters.
    QRectF row(inner.left(), inner.top(), inner.width(), titleH);
    for (qsizetype i = 0; i < shape.titleLines.size(); ++i) {
        if (i > 0)
            row.translate(0, titleH);
        paintLine(p, fromStart(row, 0, shape.lineWidths[i], rtl), shape.titleLines[i], titleFont, Qt::white,
                  TextAlign::start, rtl);
    }
    // Beside the title's last line, or at the start of a line of its own under it.
    const double pillX =
        shape.pillUnder ? 0 : (shape.lineWidths.isEmpty() ? 0 : shape.lineWidths.last()) + 10;
    if (shape.pillUnder)
        row.translate(0, titleH);
    // The cap keeps a very long status inside the card. The pill is 3 lower at the top and 3
    // higher at the bottom than the title line it stands on.
    const QRectF pill = fromStart(row, pillX, std::min(pillW, inner.width()), rtl).adjusted(0, 3, 0, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(Qt::white, 0.18));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    paintLine(p, pill, m_label, pillFont, Qt::white, TextAlign::centre, rtl);
    row.translate(0, titleH + 2);
    const QFont lineFont = t.font(kHeaderLineSize);
    row.setHeight(QFontMetricsF(lineFont).height());
    paintLine(p, row, m_place, lineFont, withOpacity(Qt::white, 0.85), TextAlign::start, rtl);
    row.translate(0, row.height() + 4);
    const QFont totalFont = t.font(kHeaderTotalSize, 700);
    row.setHeight(QFontMetricsF(totalFont).height());
    paintLine(p, row, formatAmount(m_total) + texts::kToman, totalFont, Qt::white, TextAlign::start, rtl);

    // The lower part on the card's surface.
    const QRectF lower(card.left() + pad, upper.bottom() + t.scaled(16), card.width() - 2 * pad,
                       card.bottom() - upper.bottom() - t.scaled(16) - pad);
    paintProgressBar(p, QRectF(lower.left(), lower.top(), lower.width(), t.scaled(8)), m_ratio, m_color, rtl);
    const QFont paidFont = t.font(12.5, 600);
    const double paidH = QFontMetricsF(paidFont).height();
    paintLine(p, QRectF(lower.left(), lower.top() + t.scaled(16), lower.width(), paidH), m_paidLine, paidFont,
              t.textColor(TextTone::muted), TextAlign::start, rtl);
    const double tileTop = lower.top() + t.scaled(16) + paidH + t.scaled(10);
    const double gap = t.scaled(10);
    const Tiles arrangement = tilesAt(width());
    const double tileW = arrangement.stacked ? lower.width() : (lower.width() - gap) / 2;
    const double tileH = tileHeight();
    const QRectF tiles(lower.left(), tileTop, lower.width(), tileH);
    struct Tile {
        QString label;
        qint64 amount;
        QColor color;
        QString icon;
    };
    // The sums are whole numbers, so this is true for zero and for a negative rest; the tile then
    // takes the settled colour and the tick icon.
    const bool settledOpen = m_openSum < 1;
    const Tile list[2] = {
        {QStringLiteral("پرداخت شده"), m_paidSum, status::kSettled, QStringLiteral("check_circle")},
        {QStringLiteral("مانده از کل"), m_openSum, settledOpen ? status::kSettled : status::kDebt,
         settledOpen ? QStringLiteral("done") : QStringLiteral("hourglass_bottom")},
    };
    for (int i = 0; i < 2; ++i) {
        const Tile &tile = list[i];
        const QRectF box = arrangement.stacked ? tiles.translated(0, i * (tileH + gap))
                                               : fromStart(tiles, i * (tileW + gap), tileW, rtl);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tile.color, 0.08));
        p.drawRoundedRect(box, 14, 14);
        const QRectF in = box.adjusted(12, 10, -12, -10);
        const double icon = t.scaled(18);
        const QFont labelFont = t.font(kTileLabelSize);
        const double lh = qMax(icon, QFontMetricsF(labelFont).height());
        QRectF first(in.left(), in.top(), in.width(), lh);
        // On the tile's tint; in high contrast as dark (light) as the texts around it.
        const QColor ink = readableTextColor(tile.color, t, overSurface(withOpacity(tile.color, 0.08)));
        drawIcon(p, fromStart(first, 0, icon, rtl), tile.icon, ink, icon);
        paintLine(p, fromStart(first, icon + 6, in.width() - icon - 6, rtl), tile.label, labelFont,
                  t.textColor(TextTone::muted), TextAlign::start, rtl);
        // Both tiles take the size tilesAt() agreed on, even if one amount alone could be larger.
        const QFont amountFont = atPixelSize(t.font(kTileAmountSize, 700), arrangement.pixelSize);
        const QString amount = tileAmount(i);
        paintLine(p, QRectF(in.left(), first.bottom() + 4, in.width(), QFontMetricsF(amountFont).height()),
                  amount, amountFont, ink, TextAlign::start, rtl);
    }
}

namespace {

// Brings a part of a widget into sight in the page's column (the scroll area around
// it). Also once more after the focus came: the scroll area brings the whole widget
// into sight then, its top for a list taller than the window.
void revealInColumn(QWidget *widget, const QRect &part)
{
    // Climbs until an ancestor is the viewport of a scroll area. Outside of one the loop ends and
    // nothing is scrolled.
    for (QWidget *p = widget->parentWidget(); p; p = p->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(p->parentWidget());
        if (area && area->viewport() == p && area->widget()) {
            const QPoint centre = widget->mapTo(area->widget(), part.center());
            // Scrolls by the part's middle with a margin of half its height and 8. A part 66 high
            // around y 500 gets a margin of 41, so 459 to 541 comes into sight.
            area->ensureVisible(0, centre.y(), 0, part.height() / 2 + 8);
            return;
        }
    }
}

} // namespace

// ---- CostItemList ----

CostItemList::CostItemList(const AppStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("costItems"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Turns the items into ready texts, so that measuring and painting need no store. The shares are
// fetched once for the whole invoice and then picked out per item.
void CostItemList::setInvoice(const Invoice &invoice, const QList<InvoiceItem> &items)
{
    // Keeps the keyboard's row within the new list; an empty list gives -1, which means no current
    // row.
    m_current = std::min(m_current, int(items.size()) - 1);
    // m_expanded is left alone on purpose: it holds item ids, not row numbers, so an open item
    // stays open when its row moves or the page is refreshed.
    m_rows.clear();
    m_heights.forget();
    const QList<ItemShare> shares = sharesOfInvoice(m_store, invoice.id);
    for (const InvoiceItem &item : items) {
        Row row;
        row.item = item;
        QStringList parts{splitMethodLabel(item.splitMethod)};
        if (item.responsible == ItemResponsible::owner)
            parts << QStringLiteral("به عهده مالک");
        // A payer whose unit is not found is left out of the subtitle.
        if (const std::optional<Unit> payer = unitById(m_store, item.payerUnitId))
            parts << QStringLiteral("پرداخت توسط ") + toPersianDigits(unitLabel(*payer));
        if (!item.description.isEmpty())
            parts << item.description;
        row.subtitle = parts.join(kSep);
        for (const ItemShare &share : shares) {
            if (share.itemId != item.id)
                continue;
            ShareLine line;
            // A share whose unit cannot be found still gets its line, with a dash as the label, so
            // the amounts shown remain complete.
            const Unit *unit = m_store.unitIncludingPending(share.unitId);
            line.label = unit ? toPersianDigits(unitLabelWithNumbers(*unit, unitSubsetLabels(item, *unit)))
                              : QStringLiteral("—");
            // The unit that paid for the item also owes a share of it; this marks that line for
            // its own wording and colour.
            line.own = item.payerUnitId && *item.payerUnitId == share.unitId;
            line.amount = line.own ? QStringLiteral("سهم خودش ") + formatAmount(share.amount)
                                   : formatAmount(share.amount) + texts::kToman;
            row.shares.append(line);
        }
        m_rows.append(row);
    }
    updateGeometry();
    update();
}

// What is left for a subtitle on the amount's level: at width 360 with an amount of 90 wide it is
// 360 - 28 - 52 - 90 - 20 - 18 = 152. The index must be valid. paintEvent() works out the title's
// width from the same parts.
double CostItemList::roomBesideAmount(int index, int width) const
{
    const Theme &t = currentTheme();
    const MoneyStyle money{14, std::nullopt, 700};
    const double moneyW = moneyTextSize(m_rows[index].item.amount, money).width();
    return width - 28 - (t.scaled(40) + 12) - moneyW - t.scaled(20) - 18;
}

bool CostItemList::amountsOnTitleLineAt(int width) const
{
    // Where a subtitle does not fit on one line beside its amount, every amount rises to its
    // title's line and the subtitles have the rows' width from the text on.
    const QFont font = currentTheme().font(kItemSubtitleSize);
    // One long subtitle decides for the whole list, so the amounts stay in line with each other:
    // with a room of 152, a single subtitle of 160 moves them all.
    for (int i = 0; i < m_rows.size(); ++i)
        if (textWidth(m_rows[i].subtitle, font) > roomBesideAmount(i, width))
            return true;
    return false;
}

// The forms without "At" use the width the widget has now. Those with it take a width, because
// heightForWidth() is asked about widths the widget has not been given.
bool CostItemList::amountsOnTitleLine() const
{
    return amountsOnTitleLineAt(width());
}

// With the amounts on the title's line only the margins and the icon are taken off: 360 - 28 - 52
// = 280 instead of 152.
double CostItemList::subtitleRoomAt(int index, int width, bool amountsOnTitleLine) const
{
    if (amountsOnTitleLine)
        return width - 28 - (currentTheme().scaled(40) + 12);
    return roomBesideAmount(index, width);
}

double CostItemList::subtitleRoom(int index) const
{
    return subtitleRoomAt(index, width(), amountsOnTitleLine());
}

// Between one and three lines; an empty subtitle still counts as one, so rows keep their least
// height. The answer is also 1 for an index out of range or before the widget has a width, and the
// room is never taken below 40.
int CostItemList::subtitleLinesAt(int index, int width, bool amountsOnTitleLine) const
{
    if (index < 0 || index >= m_rows.size() || width <= 0)
        return 1;
    // The kit's text cache keeps the lines: the layout's widths and the paint ask them again and again.
    const double room = qMax(40.0, subtitleRoomAt(index, width, amountsOnTitleLine));
    return qMax(
        1, int(wrapLines(m_rows[index].subtitle, currentTheme().font(kItemSubtitleSize), room, 3).size()));
}

int CostItemList::subtitleLines(int index) const
{
    return subtitleLinesAt(index, width(), amountsOnTitleLine());
}

// The height of a row's head, which is the part that can be clicked. One subtitle line is in the
// 66 already; with lines of 18, three of them give 66 + 2 * 18 = 102.
double CostItemList::collapsedHeightAt(int index, int width, bool amountsOnTitleLine) const
{
    // A subtitle (method, owner, payer, description) wraps rather than losing its end.
    const double sh = QFontMetricsF(currentTheme().font(kItemSubtitleSize)).height();
    return currentTheme().scaled(66) + (subtitleLinesAt(index, width, amountsOnTitleLine) - 1) * sh;
}

double CostItemList::collapsedHeight(int index) const
{
    return collapsedHeightAt(index, width(), amountsOnTitleLine());
}

double CostItemList::lineHeight() const
{
    return currentTheme().scaled(28);
}

// An open row adds 28 for each share and 8 below them: a head of 66 with three shares makes 66 +
// 84 + 8 = 158.
double CostItemList::heightAt(int index, int width, bool amountsOnTitleLine) const
{
    const Row &row = m_rows[index];
    double h = collapsedHeightAt(index, width, amountsOnTitleLine);
    if (m_expanded.contains(row.item.id))
        h += row.shares.size() * lineHeight() + 8;
    return h;
}

double CostItemList::heightOf(int index) const
{
    return heightAt(index, width(), amountsOnTitleLine());
}

int CostItemList::heightForWidth(int width) const
{
    return m_heights.at(width, [this](int w) {
        // Asked once for the width and passed on, since the answer depends on all rows and would
        // otherwise be worked out again for each of them.
        const bool onTitleLine = amountsOnTitleLineAt(w);
        double h = 0;
        for (int i = 0; i < m_rows.size(); ++i)
            h += heightAt(i, w, onTitleLine);
        // Rounded up, so the last row does not lose a part of a pixel.
        return qCeil(h);
    });
}

QSize CostItemList::sizeHint() const
{
    return {360, heightForWidth(width() > 0 ? width() : 360)};
}

// Adds up the rows above, as rows differ in height. It does not check the index; callers pass one
// that is in the list.
QRect CostItemList::rowRect(int index) const
{
    double y = 0;
    for (int i = 0; i < index; ++i)
        y += heightOf(i);
    return QRectF(0, y, width(), heightOf(index)).toRect();
}

// value() gives an empty row for an index out of range, so the result is then an empty text.
QString CostItemList::subtitleOf(int index) const
{
    return m_rows.value(index).subtitle;
}

// One text per share, its label and amount with a tab between them, in the order they are painted.
QStringList CostItemList::shareLinesOf(int index) const
{
    QStringList lines;
    for (const ShareLine &l : m_rows.value(index).shares)
        lines << l.label + QLatin1Char('\t') + l.amount;
    return lines;
}

// remove() tells whether the id was there: if it was, the row is now closed, and if not, it is
// opened. The kept heights go before updateGeometry(), or the layout would get the old height
// back.
void CostItemList::toggle(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    const QString id = m_rows[index].item.id;
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    m_heights.forget();
    updateGeometry();
    update();
}

void CostItemList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QRect r = rowRect(i);
        // Only the head opens or closes a row. In a row 158 high with a head of 66, a click at 100
        // falls on the share lines and does nothing.
        if (r.contains(event->position().toPoint()) && event->position().y() < r.top() + collapsedHeight(i)) {
            m_current = i;
            toggle(i);
            return;
        }
    }
}

// Brings only the head into sight, because an open row with many shares can be taller than the
// window. The index must be valid.
void CostItemList::setCurrent(int index)
{
    m_current = index;
    update();
    const QRect row = rowRect(index);
    revealInColumn(this, QRect(row.left(), row.top(), row.width(), qCeil(collapsedHeight(index))));
}

void CostItemList::focusInEvent(QFocusEvent *event)
{
    // Tab returns to the row the list was left at, Shift+Tab enters at the last row. Other
    // reasons, such as a click, leave a valid current row alone; an empty list has none.
    const int last = int(m_rows.size()) - 1;
    if (last < 0)
        m_current = -1;
    else if (event->reason() == Qt::BacktabFocusReason)
        setCurrent(last);
    else if (event->reason() == Qt::TabFocusReason || m_current < 0 || m_current > last)
        setCurrent(std::clamp(m_current, 0, last));
    QWidget::focusInEvent(event);
    // Runs when control is back in the event loop, after the scroll area has moved for the focus.
    // The focus and the index are checked again, as both may have changed by then, and the timer
    // is dropped if the list is deleted.
    QTimer::singleShot(0, this, guarded([this] {
                           if (hasFocus() && m_current >= 0 && m_current < m_rows.size())
                               setCurrent(m_current);
                       }));
}

void CostItemList::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const int last = int(m_rows.size()) - 1;
    // Keys of the number pad carry KeypadModifier, so it is let through. Any other modifier sends
    // the key on, which leaves shortcuts to the page.
    if (last < 0 || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int current = std::clamp(m_current, 0, last);
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int to = std::clamp(current + (key == Qt::Key_Down ? 1 : -1), 0, last);
        // At either end the row stays the same, so the key falls through to the base class and can
        // scroll the page.
        if (to != m_current) {
            setCurrent(to);
            return event->accept();
        }
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        m_current = current;
        toggle(current);
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

void CostItemList::paintEvent(QPaintEvent *event)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRtl(this);
    double y = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        const double h = heightOf(i);
        const QRectF all(0, y, width(), h);
        y += h;
        // y has moved on before this check, so a skipped row still pushes down the ones after it.
        if (!all.intersects(event->rect()))
            continue;
        const QRectF head(14, all.top(), width() - 28, collapsedHeight(i));
        if (i == m_current && showsFocusRing(this))
            paintFocusRing(p, QRectF(0, all.top(), width(), collapsedHeight(i)), t.scaled(10));
        const double icon = t.scaled(40);
        paintCategoryIcon(p,
                          fromStart(head, 0, icon, rtl)
                              .adjusted(0, (head.height() - icon) / 2, 0, -(head.height() - icon) / 2),
                          row.item.category);
        const MoneyStyle money{14, std::nullopt, 700};
        const double moneyW = moneyTextSize(row.item.amount, money).width();
        const double chevron = t.scaled(20);
        const double textX = icon + 12;
        // The title always ends before the amount, also when the subtitles run under it; this is
        // the room roomBesideAmount() gives.
        const double textW = head.width() - textX - moneyW - chevron - 18;
        const QFont titleFont = t.font(kItemTitleSize, 600);
        const QFont subFont = t.font(kItemSubtitleSize);
        const double th = QFontMetricsF(titleFont).height();
        const double sh = QFontMetricsF(subFont).height();
        const int subLines = subtitleLines(i);
        // Centres the title and its subtitle lines in the head: for a head of 66, a title of 20
        // and one line of 18 the text starts 14 below the top.
        const double top = head.top() + (head.height() - th - subLines * sh) / 2;
        // The amount and the chevron stand in the middle of the head, or on the title's line
        // when the subtitles take the width under them.
        const QRectF amountLine = amountsOnTitleLine() ? QRectF(head.left(), top, head.width(), th) : head;
        // From the row's end inward come the chevron, a gap of 6 and then the amount.
        paintMoneyText(p, fromEnd(amountLine, chevron + 6, moneyW, rtl), row.item.amount, money,
                       Qt::AlignLeading, rtl);
        drawIcon(p, fromEnd(amountLine, 0, chevron, rtl),
                 m_expanded.contains(row.item.id) ? QStringLiteral("expand_less")
                                                  : QStringLiteral("expand_more"),
                 t.textColor(TextTone::muted), chevron);
        const QRectF textBox = fromStart(head, textX, textW, rtl);
        paintLine(p, QRectF(textBox.left(), top, textBox.width(), th), row.item.title, titleFont,
                  t.onSurface(), TextAlign::start, rtl);
        const QRectF subBox = fromStart(head, textX, subtitleRoom(i), rtl);
        paintWrapped(p, QRectF(subBox.left(), top + th, subBox.width(), subLines * sh), row.subtitle, subFont,
                     t.textColor(TextTone::muted), subLines, rtl);
        if (m_expanded.contains(row.item.id)) {
            // The share lines start right under the head and each takes lineHeight(), as
            // heightAt() counted them.
            double ly = head.bottom();
            const QFont lineFont = t.font(kShareLineSize);
            for (const ShareLine &line : row.shares) {
                const QRectF lr(head.left() + t.scaled(16), ly, head.width() - t.scaled(16), lineHeight());
                const double arrow = t.scaled(14);
                drawIcon(p, fromStart(lr, 0, arrow, rtl),
                         rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                         t.textColor(TextTone::muted), arrow);
                // The amount gets the width it needs and the label what remains between it and the
                // arrow.
                const double amountW = textWidth(line.amount, lineFont) + 2;
                paintLine(p, fromEnd(lr, 0, amountW, rtl), line.amount, lineFont,
                          line.own ? status::kAllPaid : t.onSurface(), TextAlign::end, rtl);
                paintLine(p, fromStart(lr, arrow + 6, lr.width() - arrow - amountW - 16, rtl), line.label,
                          lineFont, t.onSurface(), TextAlign::start, rtl);
                ly += lineHeight();
            }
        }
        if (i + 1 < m_rows.size())
            paintDivider(p, all);
    }
}

// ---- CreditorList ----

CreditorList::CreditorList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("creditors"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Takes a new list and drops the kept heights first, since both the number of rows and the place
// of the badges may differ.
void CreditorList::setCreditors(const QList<CreditorFigures> &creditors)
{
    m_creditors = creditors;
    m_heights.forget();
    updateGeometry();
    update();
}

namespace {

// This and the next two make the texts of a row. badgesStacked() measures them and paintEvent()
// draws them, so a change of wording reaches both.
QString creditorTitle(const CreditorFigures &c)
{
    return toPersianDigits(unitLabel(c.unit));
}

QString creditorCard(const CreditorFigures &c)
{
    // A card number made only of spaces counts as missing.
    return c.unit.cardNumber.trimmed().isEmpty()
               ? QStringLiteral("شماره کارت ثبت نشده")
               : QStringLiteral("کارت: ") + ltrIsolate(formatCardNumber(c.unit.cardNumber));
}

QString creditorBadge(const CreditorFigures &c)
{
    return QStringLiteral("بستانکار ") + formatAmount(c.credit);
}

} // namespace

// True as soon as one title or card line does not fit beside its badge. All badges then go under
// their texts, which keeps the rows equally high.
bool CreditorList::badgesStacked(const QList<CreditorFigures> &creditors, int width)
{
    const Theme &t = currentTheme();
    for (const CreditorFigures &c : creditors) {
        const double room = textRoom(width, statusBadgeSize(creditorBadge(c)).width());
        if (textWidth(creditorTitle(c), t.font(13.5, 600)) > room ||
            textWidth(creditorCard(c), t.font(11.5)) > room)
            return true;
    }
    return false;
}

// The text's width after the margins, the icon box and its gap. At width 360 that is 360 - 28 - 40
// - 12 = 280; a badge of 110 beside it takes 122 more and leaves 158. A badge width of 0 means the
// badge is not beside the text.
double CreditorList::textRoom(int width, double badgeWidth)
{
    const double box = currentTheme().scaled(40);
    return width - 28 - box - 12 - (badgeWidth > 0 ? 12 + badgeWidth : 0);
}

// One height for all rows, with the first badge standing for the others. The check for an empty
// list comes before front(), which needs an element. A stacked badge of 24 makes the row 66 + 24 +
// 6 = 96.
double CreditorList::rowHeight(bool stacked) const
{
    const Theme &t = currentTheme();
    const double badge =
        m_creditors.isEmpty() ? 0 : statusBadgeSize(creditorBadge(m_creditors.front())).height();
    return t.scaled(kCreditorRowHeight) + (stacked ? badge + 6 : 0);
}

bool CreditorList::isStacked() const
{
    return badgesStacked(m_creditors, width());
}

// Rows are equally high, so the height is the count times one row, and 0 for an empty list.
int CreditorList::heightForWidth(int width) const
{
    return m_heights.at(width, [this](int w) {
        return qCeil(m_creditors.size() * rowHeight(badgesStacked(m_creditors, w)));
    });
}

QSize CreditorList::sizeHint() const
{
    return {360, heightForWidth(width() > 0 ? width() : 360)};
}

void CreditorList::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRtl(this);
    const bool stacked = isStacked();
    const double h = rowHeight(stacked);
    for (int i = 0; i < m_creditors.size(); ++i) {
        const CreditorFigures &c = m_creditors[i];
        // Equal rows need no running sum: row i starts at i * h.
        const QRectF all(0, i * h, width(), h);
        const QRectF row = all.adjusted(14, 0, -14, 0);
        const double box = t.scaled(40);
        const QRectF boxRect = fromStart(row, 0, box, rtl).adjusted(0, (h - box) / 2, 0, -(h - box) / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(status::kAllPaid, 0.12));
        p.drawRoundedRect(boxRect, 12, 12);
        drawIcon(p, boxRect, QStringLiteral("volunteer_activism"), status::kAllPaid, t.scaled(21));
        const QString badge = creditorBadge(c);
        const QSizeF badgeSize = statusBadgeSize(badge);
        const QFont titleFont = t.font(13.5, 600);
        const QFont subFont = t.font(11.5);
        const double th = QFontMetricsF(titleFont).height();
        const double sh = QFontMetricsF(subFont).height();
        // Where the texts do not fit beside the badge, the badge goes under them.
        const double below = stacked ? badgeSize.height() + 6 : 0;
        const QRectF text = fromStart(row, box + 12, textRoom(width(), stacked ? 0 : badgeSize.width()), rtl);
        // Centres both text lines, with the badge under them when stacked. In a row of 96 with
        // lines of 20 and 18 and a badge part of 30, the text starts 14 below the row's top.
        const double top = row.top() + (h - th - sh - below) / 2;
        const QRectF badgeRect =
            stacked ? fromStart(QRectF(row.left(), top + th + sh + 6, row.width(), badgeSize.height()),
                                box + 12, badgeSize.width(), rtl)
                    : fromEnd(row, 0, badgeSize.width(), rtl)
                          .adjusted(0, (h - badgeSize.height()) / 2, 0, -(h - badgeSize.height()) / 2);
        paintStatusBadge(p, badgeRect, badge, status::kAllPaid, {}, rtl);
        paintLine(p, QRectF(text.left(), top, text.width(), th), creditorTitle(c), titleFont, t.onSurface(),
                  TextAlign::start, rtl);
        paintLine(p, QRectF(text.left(), top + th, text.width(), sh), creditorCard(c), subFont,
                  t.textColor(TextTone::muted), TextAlign::start, rtl);
        if (i + 1 < m_creditors.size())
            paintDivider(p, all);
    }
}

// ---- UnitShareList ----

UnitShareList::UnitShareList(AppStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("unitShares"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // One shot for each press: holding on does not run longPress() again.
    m_press.setSingleShot(true);
    m_press.setInterval(kLongPressMs);
    connect(&m_press, &QTimer::timeout, this, guarded([this] { longPress(); }));
}

// Puts in new figures while keeping the keyboard's place as far as it still exists, and disturbs
// the page's layout only for a new height.
void UnitShareList::setRows(const Invoice &invoice, const QList<UnitShareFigures> &rows)
{
    // The height with the old rows, so it has to be read before m_rows changes; -1 when the widget
    // has no width yet.
    const int before = width() > 0 ? heightForWidth(width()) : -1;
    m_invoice = invoice;
    m_rows = rows;
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    // A row that has just been paid has no partial button any more. If the keyboard stood on it,
    // it goes back to the row itself; with no rows partsOf() is empty and the result is the same.
    if (!partsOf(m_current).contains(m_part))
        m_part = Part::row;
    // Forces layOutRows() to measure again. New rows can come in the same number and at the same
    // width, which its own check would take for no change.
    m_rowsWidth = -1;
    m_heights.forget();
    // The page is laid out again only when the rows' height changes.
    if (before < 0 || heightForWidth(width()) != before)
        updateGeometry();
    update();
}

namespace {

// The fixed measures of a share row for the current theme, in one place for the functions that
// decide on stacking and the one that lays out.
struct ShareRowMeasures {
    double inset, box, button, labelX, lineTop, secondTop, labelLine, statusLine;
    QFont labelFont;
};

ShareRowMeasures shareRowMeasures()
{
    const Theme &t = currentTheme();
    ShareRowMeasures m;
    m.inset = 14;
    m.box = t.scaled(28);
    m.button = t.scaled(30);
    // Tick and avatar, each 28 wide and followed by a gap of 10, so the label starts at 2 * 28 +
    // 20 = 76.
    m.labelX = 2 * m.box + 20;
    m.lineTop = t.scaled(10);
    // The buttons' line, measured up from the bottom of a plain row: 68 - 30 - 4 = 34.
    m.secondTop = t.scaled(kShareRowHeight) - m.button - t.scaled(4);
    m.labelFont = t.font(kRowLabelSize, 600);
    m.labelLine = QFontMetricsF(m.labelFont).height();
    m.statusLine = QFontMetricsF(t.font(kRowStatusSize, 600)).height();
    return m;
}

// Must use the size and weight that paintEvent() gives the amount; its colour does not matter for
// the width.
double shareMoneyWidth(const UnitShareFigures &row)
{
    return moneyTextSize(row.share, MoneyStyle{14, std::nullopt, 700}).width();
}

} // namespace

// One label that does not fit beside its amount stacks all rows, so the amounts stay in one
// column. At width 360 with an amount of 90 the label has 332 - 76 - 90 - 10 = 156.
bool UnitShareList::rowsStacked(const QList<UnitShareFigures> &rows, int width)
{
    const ShareRowMeasures m = shareRowMeasures();
    const double rowWidth = width - 2 * m.inset;
    for (const UnitShareFigures &row : rows) {
        if (textWidth(row.label, m.labelFont) > rowWidth - m.labelX - shareMoneyWidth(row) - 10)
            return true;
    }
    return false;
}

// Compares the label with the room it has when no amount stands beside it: 360 - 28 - 76 = 256. A
// label wider than that needs a second line even in a stacked row.
bool UnitShareList::labelTakesTwoLines(const UnitShareFigures &row, int width)
{
    const ShareRowMeasures m = shareRowMeasures();
    return textWidth(row.label, m.labelFont) > width - 2 * m.inset - m.labelX;
}

// Works out where each part of one row goes, with the row's top at 0. rowRect() and the others add
// the row's place from m_tops later. Nothing of the widget is read, so any width can be tried.
UnitShareList::RowLayout UnitShareList::layoutRow(const UnitShareFigures &row, int width, bool stacked,
                                                  bool rtl)
{
    const Theme &t = currentTheme();
    const ShareRowMeasures m = shareRowMeasures();
    const QRectF line(m.inset, 0, width - 2 * m.inset, 0);
    const auto at = [&](double top, double height) { return QRectF(line.left(), top, line.width(), height); };
    RowLayout l;
    l.stacked = stacked;
    const QRectF first = at(m.lineTop, m.box);
    l.tick = fromStart(first, 0, m.box, rtl);
    l.avatar = fromStart(first, m.box + 10, m.box, rtl);
    const double moneyW = shareMoneyWidth(row);
    // The room beside the amount, or up to the row's end when the amount goes below. It is the
    // comparison rowsStacked() makes, which is why the two must agree on the gap of 10.
    const double labelRoom = line.width() - m.labelX - (stacked ? 0 : moneyW + 10);
    l.labelLines = textWidth(row.label, m.labelFont) > labelRoom ? 2 : 1;
    const double labelExtra = (l.labelLines - 1) * m.labelLine;
    // The label's first line is level with the middle of the tick and a second one grows downward.
    // With the tick's middle at 10 + 14 = 24 and lines of 20, the label starts at 14.
    l.label = fromStart(
        QRectF(line.left(), first.center().y() - m.labelLine / 2, line.width(), l.labelLines * m.labelLine),
        m.labelX, labelRoom, rtl);
    // The second line keeps clear of the label's last line.
    const QRectF second =
        at(qMax(m.secondTop + labelExtra, stacked ? l.label.bottom() + t.scaled(2) : 0.0), m.button);
    // Both buttons stand at the end of the second line in either layout: sms outermost, the
    // partial payment 4 further in.
    l.sms = fromEnd(second, 0, m.button, rtl);
    l.partial = fromEnd(second, m.button + 4, m.button, rtl);
    const QString status = statusText(row);
    // The same weights as in paintEvent(). A different one there could break the text into other
    // lines than were counted here.
    const QFont statusFont = t.font(kRowStatusSize, row.partial ? 600 : 400);
    if (stacked) {
        // The share under the label; the status below both, with the row's width from the label on.
        l.money = fromStart(second, m.labelX, moneyW, rtl);
        const double room = line.width() - m.labelX;
        l.statusLines = int(wrapLines(status, statusFont, room, 2).size());
        l.status =
            fromStart(at(second.bottom() + t.scaled(2), l.statusLines * m.statusLine), m.labelX, room, rtl);
        // For a second line from 56 to 86, the row is 90 high without a status and 90 + 16 + 4 =
        // 110 with one line of 16.
        l.height = second.bottom() + t.scaled(4) +
                   (l.statusLines > 0 ? l.statusLines * m.statusLine + t.scaled(4) : 0);
    } else {
        l.money = fromEnd(first, 0, moneyW, rtl);
        // Keeps clear of the two buttons, with 4 between them and 8 before them: at width 360 the
        // room is 332 - 76 - 60 - 12 = 184.
        const double room = line.width() - m.labelX - 2 * m.button - 12;
        l.statusLines = int(wrapLines(status, statusFont, room, 2).size());
        const double statusH = l.statusLines * m.statusLine;
        // One line stands in the middle of the buttons' line; a second makes the row taller by a line.
        const double statusTop = second.center().y() - m.statusLine / 2;
        l.status = fromStart(at(statusTop, statusH), m.labelX, room, rtl);
        // With buttons from 34 to 64 and status lines of 16 the text starts at 41. One line ends
        // at 57 and with 6 more fits in 68; two lines end at 73 and make the row 79 high.
        l.height = qMax(t.scaled(kShareRowHeight) + labelExtra, statusTop + statusH + t.scaled(6));
    }
    return l;
}

// Lays out all rows for a width. tops, if given, gets each row's top and then the total height,
// one entry more than there are rows: rows of 68, 68 and 79 give 0, 68, 136 and 215.
QList<UnitShareList::RowLayout> UnitShareList::rowsAt(const QList<UnitShareFigures> &rows, int width,
                                                      bool rtl, QList<double> *tops)
{
    QList<RowLayout> layouts;
    layouts.reserve(rows.size());
    const bool stacked = width > 0 && rowsStacked(rows, width);
    double y = 0;
    for (const UnitShareFigures &row : rows) {
        if (tops)
            tops->append(y);
        // Rows are laid out for at least 200, so that a widget that is very narrow or has no width
        // yet still gives usable rooms for the texts.
        layouts.append(layoutRow(row, qMax(width, 200), stacked, rtl));
        y += layouts.back().height;
    }
    if (tops)
        tops->append(y);
    return layouts;
}

// Brings m_layouts and m_tops up to date when the width, the theme or the number of rows has
// changed, and otherwise costs three comparisons. Whatever reads those two lists has to call it
// first.
void UnitShareList::layOutRows() const
{
    if (m_rowsWidth == width() && m_rowsGeneration == themeGeneration() && m_layouts.size() == m_rows.size())
        return;
    // rowsAt() appends to the list it is given, so the old tops must go first.
    m_tops.clear();
    m_layouts = rowsAt(m_rows, width(), isRtl(this), &m_tops);
    m_rowsWidth = width();
    m_rowsGeneration = themeGeneration();
}

// Measures into lists of its own and leaves m_layouts alone, as the layout may ask about other
// widths than the one on screen. tops.back() is there even with no rows, when it is 0.
int UnitShareList::heightForWidth(int width) const
{
    return m_heights.at(width, [this](int w) {
        QList<double> tops;
        rowsAt(m_rows, w, isRtl(this), &tops);
        return qCeil(tops.back());
    });
}

// Empty for an unpaid row and for a paid one without a date. For a partial payment it names the
// amount paid, the share and the rest: 200,000 of 500,000 leaves 300,000.
QString UnitShareList::statusText(const UnitShareFigures &row)
{
    if (row.paid)
        return row.paidAt ? QStringLiteral("پرداخت در ") + formatJalaliLong(*row.paidAt) : QString();
    if (row.partial)
        return QStringLiteral("پرداخت ناقص: ") + formatAmount(row.paidAmount) + QStringLiteral(" از ") +
               formatAmount(row.share) + QStringLiteral(" — مانده ") +
               formatToman(row.share - row.paidAmount);
    return {};
}

QSize UnitShareList::sizeHint() const
{
    return {360, heightForWidth(width() > 0 ? width() : 360)};
}

QRect UnitShareList::rowRect(int index) const
{
    layOutRows();
    // The last entry of m_tops is the total height and not a row, hence index + 1. An index out of
    // range gives an empty rectangle.
    if (index < 0 || index + 1 >= m_tops.size())
        return {};
    return QRectF(0, m_tops[index], width(), m_tops[index + 1] - m_tops[index]).toRect();
}

// This and the next two move a part from its row's coordinates into the widget's. For an index out
// of range they return an empty rectangle, which contains no point, so hit tests simply fail.
QRect UnitShareList::tickRect(int index) const
{
    layOutRows();
    if (index < 0 || index >= m_layouts.size())
        return {};
    return m_layouts[index].tick.translated(0, m_tops[index]).toRect();
}

QRect UnitShareList::smsRect(int index) const
{
    layOutRows();
    if (index < 0 || index >= m_layouts.size())
        return {};
    return m_layouts[index].sms.translated(0, m_tops[index]).toRect();
}

QRect UnitShareList::partialRect(int index) const
{
    layOutRows();
    if (index < 0 || index >= m_layouts.size())
        return {};
    return m_layouts[index].partial.translated(0, m_tops[index]).toRect();
}

// A row owns its top edge but not its bottom one: with a first row of 68, y 67 is row 0 and y 68
// is row 1. Only y counts; below the last row the result is -1.
int UnitShareList::rowAt(const QPoint &pos) const
{
    layOutRows();
    for (int i = 0; i + 1 < m_tops.size() && i < m_rows.size(); ++i) {
        if (pos.y() >= m_tops[i] && pos.y() < m_tops[i + 1])
            return i;
    }
    return -1;
}

void UnitShareList::paintEvent(QPaintEvent *event)
{
    const Theme &t = currentTheme();
    // A new width or look measures the rows again before they are drawn.
    layOutRows();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRtl(this);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QRectF all = rowRect(i);
        if (!all.intersects(event->rect()))
            continue;
        const UnitShareFigures &r = m_rows[i];
        const RowLayout &l = m_layouts[i];
        // Moves a part of the layout, whose row starts at 0, to where this row is.
        const auto place = [&](const QRectF &rect) { return rect.translated(0, all.top()); };
        // Tick box.
        const QRectF tick = place(l.tick).adjusted(1, 1, -1, -1);
        // Paid is asked before partial, here and in the colours below, so a row with both marks is
        // drawn as paid.
        if (r.paid) {
            p.setPen(QPen(status::kSettled, 2));
            p.setBrush(status::kSettled);
            p.drawRoundedRect(tick, 9, 9);
            drawIcon(p, tick, QStringLiteral("check"), Qt::white, t.scaled(18));
        } else if (r.partial) {
            p.setPen(QPen(status::kPartial, 2));
            p.setBrush(withOpacity(status::kPartial, 0.18));
            p.drawRoundedRect(tick, 9, 9);
            drawIcon(p, tick, QStringLiteral("timelapse"), status::kPartial, t.scaled(16));
        } else {
            p.setPen(QPen(withOpacity(t.onSurface(), 0.3), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(tick, 9, 9);
        }
        // Avatar, label and share.
        const QRectF avatar = place(l.avatar);
        paintUnitAvatar(p, avatar.topLeft(), avatar.width() / 2, unitAvatarText(r.unit), unitColor(r.unit));
        const MoneyStyle money{14, r.paid ? std::optional<QColor>(status::kSettled) : std::nullopt, 700};
        paintMoneyText(p, place(l.money), r.share, money, Qt::AlignLeading, rtl);
        QFont labelFont = t.font(kRowLabelSize, 600);
        labelFont.setStrikeOut(r.paid);
        const QColor labelColor = withOpacity(t.onSurface(), r.paid ? 0.5 : 1.0);
        if (l.labelLines > 1)
            paintWrapped(p, place(l.label), r.label, labelFont, labelColor, l.labelLines, rtl, r.paid);
        else
            paintLine(p, place(l.label), r.label, labelFont, labelColor, TextAlign::start, rtl);
        // The status, then the two buttons.
        if (l.statusLines > 0) {
            const QFont statusFont = t.font(kRowStatusSize, r.partial ? 600 : 400);
            paintWrapped(p, place(l.status), statusText(r), statusFont,
                         r.partial ? status::kPartial : t.textColor(TextTone::muted), l.statusLines, rtl);
        }
        // Faintest on a paid row, where the button does nothing.
        const QColor partialColor = r.paid      ? withOpacity(t.onSurface(), 0.18)
                                    : r.partial ? status::kPartial
                                                : withOpacity(t.onSurface(), 0.4);
        drawIcon(p, place(l.partial), QStringLiteral("pie_chart"), partialColor, t.scaled(19));
        drawIcon(p, place(l.sms), QStringLiteral("sms"), t.primary(), t.scaled(19));
        if (i + 1 < m_rows.size())
            paintDivider(p, all);
        if (i == m_current && showsFocusRing(this)) {
            // The ring goes around what the next Enter or Space would press: the whole row or one
            // of its buttons, where half the height as radius makes it a circle.
            const QRectF ring = m_part == Part::row       ? all
                                : m_part == Part::partial ? place(l.partial)
                                                          : place(l.sms);
            paintFocusRing(p, ring, m_part == Part::row ? t.scaled(10) : ring.height() / 2);
        }
    }
}

// Only remembers the row and starts the long-press timer. What the click does is decided on
// release, when it is known where the mouse ended and whether the press was long.
void UnitShareList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = rowAt(event->position().toPoint());
    m_longPressed = false;
    if (m_pressed >= 0) {
        // The keyboard goes on from the row the mouse pressed.
        m_current = m_pressed;
        m_part = Part::row;
    }
    if (m_pressed >= 0)
        m_press.start();
}

void UnitShareList::longPress()
{
    if (m_pressed < 0 || m_pressed >= m_rows.size())
        return;
    // Set before the dialog and also for a paid row, so the release that follows a long press does
    // not toggle the payment as well.
    m_longPressed = true;
    // A copy, because new figures may replace m_rows while the call below is running.
    const UnitShareFigures row = m_rows[m_pressed];
    if (!row.paid)
        showPartialPaymentDialog(this, m_store, m_invoice, row.unit);
}

// A click counts only if the left button goes down and up on the same row and the long press has
// not run. The two buttons are tried first; the rest of the row toggles the payment.
void UnitShareList::mouseReleaseEvent(QMouseEvent *event)
{
    m_press.stop();
    const QPoint pos = event->position().toPoint();
    const int index = rowAt(pos);
    // Read before the flag is cleared for the next press.
    const bool wasLong = m_longPressed;
    m_longPressed = false;
    if (event->button() != Qt::LeftButton || index < 0 || index != m_pressed || wasLong)
        return;
    m_pressed = -1;
    const UnitShareFigures row = m_rows[index];
    if (smsRect(index).contains(pos)) {
        sendInvoiceShareSms(this, m_store, m_invoice, row.unit);
        return;
    }
    if (partialRect(index).contains(pos)) {
        // On a paid row the button does nothing, and the return below keeps the click from
        // toggling the payment instead.
        if (!row.paid)
            showPartialPaymentDialog(this, m_store, m_invoice, row.unit);
        return;
    }
    toggleUnitPaid(m_store, m_invoice.id, row.unit.id);
}

// The parts the keyboard can stand on, in the order Tab and the arrows walk them. A paid row
// leaves out the partial payment.
QList<UnitShareList::Part> UnitShareList::partsOf(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    if (m_rows[index].paid)
        return {Part::row, Part::sms};
    return {Part::row, Part::partial, Part::sms};
}

void UnitShareList::setCurrent(int index, Part part)
{
    m_current = index;
    m_part = part;
    update();
    revealInColumn(this, rowRect(index));
}

// Moves to the neighbouring part of the current row: on an unpaid row from the row to partial and
// then to sms. False past either end or without a current row, which lets the caller pass the key
// on.
bool UnitShareList::stepPart(bool forward)
{
    const QList<Part> parts = partsOf(m_current);
    const qsizetype at = parts.indexOf(m_part);
    const qsizetype to = forward ? at + 1 : at - 1;
    if (at < 0 || to < 0 || to >= parts.size())
        return false;
    setCurrent(m_current, parts[to]);
    return true;
}

// The keyboard's counterpart of mouseReleaseEvent(), with the same effect for each part. The row
// is copied for the same reason as in longPress().
void UnitShareList::press(int index, Part part)
{
    if (index < 0 || index >= m_rows.size())
        return;
    const UnitShareFigures row = m_rows[index];
    switch (part) {
    case Part::row:
        toggleUnitPaid(m_store, m_invoice.id, row.unit.id);
        break;
    case Part::partial:
        if (!row.paid)
            showPartialPaymentDialog(this, m_store, m_invoice, row.unit);
        break;
    case Part::sms:
        sendInvoiceShareSms(this, m_store, m_invoice, row.unit);
        break;
    }
}

void UnitShareList::focusInEvent(QFocusEvent *event)
{
    // Tab comes to the row it left (the first at first), Shift+Tab to the last row's
    // last button, as it comes from below.
    const int last = int(m_rows.size()) - 1;
    if (last < 0)
        m_current = -1;
    else if (event->reason() == Qt::BacktabFocusReason)
        setCurrent(last, partsOf(last).constLast());
    else if (event->reason() == Qt::TabFocusReason || m_current < 0 || m_current > last)
        setCurrent(std::clamp(m_current, 0, last), Part::row);
    QWidget::focusInEvent(event);
    // As in CostItemList: repeated once the scroll area has moved for the focus, and only if the
    // focus and the row are still there.
    QTimer::singleShot(0, this, guarded([this] {
                           if (hasFocus() && m_current >= 0 && m_current < m_rows.size())
                               setCurrent(m_current, m_part);
                       }));
}

bool UnitShareList::focusNextPrevChild(bool next)
{
    // Tab walks the current row's buttons before it leaves the list.
    if (hasFocus() && stepPart(next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void UnitShareList::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (!plain || m_rows.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int last = int(m_rows.size()) - 1;
    const int current = std::clamp(m_current, 0, last);
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Up and Down always land on the row itself, not on the same button of the next row.
        const int to = std::clamp(current + (key == Qt::Key_Down ? 1 : -1), 0, last);
        if (to == m_current)
            break; // at an end: the key goes on, so the page scrolls
        setCurrent(to, Part::row);
        return event->accept();
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Toward the row's end: the next button (the end is at the left in right to left).
        if (stepPart((key == Qt::Key_Left) == isRtl(this)))
            return event->accept();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        // If the remembered row was not valid, m_part does not belong to the row now chosen, so
        // the row itself is pressed.
        press(current, m_current == current ? m_part : Part::row);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool UnitShareList::event(QEvent *event)
{
    // The painted buttons are no widgets with tooltips of their own, so the text is chosen by the
    // mouse's place, and any open one is hidden elsewhere.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = rowAt(help->pos());
        if (index >= 0 && smsRect(index).contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("ارسال پیامک سهم"), this);
        else if (index >= 0 && partialRect(index).contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("پرداخت جزئی"), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- InvoiceDetailPage ----

namespace {

QToolButton *textButton(const QString &label, const QString &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(label);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    setThemedIcon(button, icon, TextTone::primary, 18);
    button->setProperty("tone", QStringLiteral("primary"));
    return button;
}

// The layout makes the content a child of the card, which then owns it. The 4 above and below keep
// the first and last rows off its round corners.
QWidget *cardWith(QWidget *content)
{
    QWidget *card = makeCard();
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(content);
    return card;
}

} // namespace

// Builds all widgets once, in the order they appear on the page, and connects them. They hold no
// invoice yet: refresh() fills them and decides which sections and which bottom button show.
InvoiceDetailPage::InvoiceDetailPage(AppStore &store, QString invoiceId, bool embedded,
                                     std::function<void()> onClose, QWidget *parent)
    : Page(store, parent), m_invoiceId(std::move(invoiceId)), m_embedded(embedded),
      m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("invoiceDetailPage"));
    setTitle(QStringLiteral("فاکتور"));
    if (m_embedded) {
        // Beside the list it has no way back: the close button takes the back arrow's place.
        appBar()->setBackVisible(false);
        appBar()->setLeadingAction(QStringLiteral("close"), QStringLiteral("بستن"), [this] {
            if (m_onClose)
                m_onClose();
        });
    }
    addAppBarAction(QStringLiteral("edit"), QStringLiteral("ویرایش"), [this] { edit(); });
    QToolButton *del =
        addAppBarAction(QStringLiteral("delete_outline"), QStringLiteral("حذف فاکتور"), [this] { remove(); });
    setThemedIcon(del, QStringLiteral("delete_outline"), TextTone::error, 22);
    if (!m_embedded) {
        addShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { edit(); });
    }
    // When the invoice no longer exists, an embedded page tells its host through m_onClose, the
    // same way as the close button.
    connect(this, &Page::gone, this, [this] {
        if (m_embedded && m_onClose)
            m_onClose();
    });

    QVBoxLayout *column = scrollColumn();
    if (m_embedded)
        setBodyPadding(12, 120);
    else
        setBodyPadding(12, 120);
    const int gap = currentTheme().spaceInt(Space::l);

    m_header = new InvoiceHeaderCard;
    column->addWidget(m_header);
    column->addSpacing(gap);

    m_quickPay = new InvoiceActionChip(QStringLiteral("checklist"), QStringLiteral("تیک سریع پرداخت"),
                                       status::kSettled);
    m_quickPay->setObjectName(QStringLiteral("quickPayChip"));
    m_copy = new InvoiceActionChip(QStringLiteral("content_copy"), QStringLiteral("کپی به ماه بعد"));
    m_copy->setObjectName(QStringLiteral("copyChip"));
    m_image = new InvoiceActionChip(QStringLiteral("image"), QStringLiteral("خروجی عکس فاکتور"));
    m_image->setObjectName(QStringLiteral("imageChip"));
    m_active =
        new InvoiceActionChip(QStringLiteral("pause"), QStringLiteral("غیرفعال کردن"), status::kPartial);
    m_active->setObjectName(QStringLiteral("activeChip"));
    // The order here is the order on screen: quick payment and copy in the first row, image and
    // active in the second.
    m_chips = new InvoiceActionChips({m_quickPay, m_copy, m_image, m_active});
    column->addWidget(m_chips);
    column->addSpacing(kChipRowGap);
    // The constructor's parameter store hides the member function of that name and is not
    // captured, so the lambdas go through this->store().
    connect(m_quickPay, &QAbstractButton::clicked, this,
            [this] { pushQuickPaymentPage(this->store(), m_invoiceId); });
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        // m_figures is empty before the first refresh() and once the invoice is gone; the click
        // then does nothing.
        if (m_figures)
            duplicateInvoiceToNextMonth(this, this->store(), m_figures->invoice);
    });
    connect(m_image, &QAbstractButton::clicked, this,
            [this] { openInvoiceImageExport(this->store(), m_invoiceId); });
    connect(m_active, &QAbstractButton::clicked, this, [this] { toggleActive(); });

    m_items = new CostItemList(store);
    column->addWidget(section(new SectionHeader(QStringLiteral("اقلام هزینه")), cardWith(m_items)));

    // The section's box is kept in m_creditorsSection, so refresh() can hide the heading and the
    // card together when there are no creditors.
    m_creditors = new CreditorList;
    column->addWidget(section(new SectionHeader(QStringLiteral(
                                  "بستانکارها (پرداخت‌کننده هزینه‌ها)")),
                              cardWith(m_creditors), &m_creditorsSection));

    QToolButton *sms = textButton(QStringLiteral("ارسال پیامک"), QStringLiteral("sms"), nullptr);
    sms->setObjectName(QStringLiteral("smsSheetButton"));
    connect(sms, &QToolButton::clicked, this, [this] {
        if (m_figures)
            showInvoiceSmsSheet(this, this->store(), m_figures->invoice);
    });
    m_shares = new UnitShareList(store);
    column->addWidget(section(new SectionHeader(QStringLiteral("سهم واحدها"), sms), cardWith(m_shares)));

    QToolButton *addPhoto =
        textButton(QStringLiteral("افزودن"), QStringLiteral("add_photo_alternate"), nullptr);
    addPhoto->setObjectName(QStringLiteral("addPhotoButton"));
    connect(addPhoto, &QToolButton::clicked, this,
            [this] { addInvoicePhotos(this, this->store(), m_invoiceId); });
    auto *photos = new QWidget;
    auto *photoColumn = new QVBoxLayout(photos);
    photoColumn->setContentsMargins(0, 0, 0, 0);
    m_photos = new AttachmentGrid(store);
    photoColumn->addWidget(m_photos);
    auto *hint = new TextLabel(
        QStringLiteral(
            "عکس رسید پرداخت قبض‌ها و هزینه‌ها را اینجا ثبت کنید تا به‌عنوان مدرک بماند."),
        kHintSize);
    hint->setTone(TextTone::muted);
    hint->setWordWrap(true);
    hint->setLineHeight(1.7);
    // Stands in for the grid while there are no photos; refresh() shows one of the two.
    m_photoHint = makeCard();
    auto *hintLayout = new QVBoxLayout(m_photoHint);
    hintLayout->setContentsMargins(16, 14, 16, 14);
    hintLayout->addWidget(hint);
    photoColumn->addWidget(m_photoHint);
    column->addWidget(section(new SectionHeader(QStringLiteral("مدارک و رسیدها"), addPhoto), photos));

    QToolButton *copyNoteButton = textButton(QStringLiteral("کپی"), QStringLiteral("content_copy"), nullptr);
    copyNoteButton->setObjectName(QStringLiteral("copyNoteButton"));
    connect(copyNoteButton, &QToolButton::clicked, this, [this] { copyNote(); });
    m_note = new TextLabel(QString(), kNoteSize);
    m_note->setObjectName(QStringLiteral("noteText"));
    m_note->setWordWrap(true);
    m_note->setLineHeight(1.9);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QWidget *noteCard = makeCard();
    auto *noteLayout = new QVBoxLayout(noteCard);
    noteLayout->setContentsMargins(16, 14, 16, 14);
    noteLayout->addWidget(m_note);
    column->addWidget(
        section(new SectionHeader(QStringLiteral("یادداشت"), copyNoteButton), noteCard, &m_noteSection));

    // The bottom bar, below the scrolling body, its shadow cast up over it.
    m_bottomBar = new BottomBar(this);
    m_bottomBar->setObjectName(QStringLiteral("invoiceBottomBar"));
    auto *bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(20, kBarTop, 20, 14);
    m_reopen = new QPushButton(QStringLiteral("بازگشایی فاکتور"), m_bottomBar);
    m_reopen->setObjectName(QStringLiteral("reopenButton"));
    setButtonVariant(m_reopen, ButtonVariant::outlined);
    setThemedIcon(m_reopen, QStringLiteral("lock_open"), TextTone::primary, 20);
    m_settle = new QPushButton(QStringLiteral("تسویه نهایی فاکتور"), m_bottomBar);
    m_settle->setObjectName(QStringLiteral("settleButton"));
    setFilledButtonColor(m_settle, status::kSettled);
    m_settle->setIcon(makeIcon(QStringLiteral("done"), Qt::white, 20));
    m_waiting = new QPushButton(QStringLiteral("در انتظار پرداخت همه واحدها"), m_bottomBar);
    m_waiting->setObjectName(QStringLiteral("waitingButton"));
    setButtonVariant(m_waiting, ButtonVariant::filled);
    setThemedIcon(m_waiting, QStringLiteral("done"), TextTone::onPrimary, 20);
    // Three buttons share the bar and refresh() shows the one that suits the invoice. All lead to
    // bottomAction(), which goes by the figures and not by the button that was pressed.
    for (QPushButton *b : {m_reopen, m_settle, m_waiting}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        bar->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this] { bottomAction(); });
    }
    setBottomBar(m_bottomBar);
    // A snackbar (the copy's, a payment's) stands above the bar, never over its button.
    keepClearOfSnackbars(m_bottomBar);
}

// Stacks a heading and its content in a box that owns both. Pass holder when the section must be
// hidden later; it receives the box, so the space above the heading goes too.
QWidget *InvoiceDetailPage::section(SectionHeader *header, QWidget *content, QWidget **holder)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, currentTheme().spaceInt(Space::l), 0, 0);
    layout->setSpacing(currentTheme().spaceInt(Space::m));
    layout->addWidget(header);
    layout->addWidget(content);
    if (holder)
        *holder = box;
    return box;
}

// Asks isHidden(), which looks at the button alone. isVisible() would be false for all three as
// long as the page itself is not on screen.
QPushButton *InvoiceDetailPage::bottomButton() const
{
    for (QPushButton *b : {m_reopen, m_settle, m_waiting})
        if (!b->isHidden())
            return b;
    return nullptr;
}

// Comes after the base class, so the margins set here for an embedded page are the last ones
// written. Otherwise the bar takes the page's side padding, which lines its button up with the
// content.
void InvoiceDetailPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    if (m_embedded) {
        scrollColumn()->setContentsMargins(besideScrollBar(QMargins(16, 12, 16, 120), scrollArea()));
        m_bottomBar->layout()->setContentsMargins(16, kBarTop, 16, 14);
    } else {
        const QMargins pad = padding();
        m_bottomBar->layout()->setContentsMargins(pad.left(), kBarTop, pad.right(), 14);
    }
}

// Reads the invoice's figures anew and passes them to the widgets. The button handlers use the
// same m_figures, so they act on what is shown.
void InvoiceDetailPage::refresh()
{
    m_figures = invoiceDetailFigures(store(), m_invoiceId);
    // Without figures there is nothing to fill in: the bar is hidden, the page closes, and
    // m_figures stays empty, so handlers that check it do nothing.
    if (!m_figures) {
        m_bottomBar->hide();
        closeBecauseRecordIsGone();
        return;
    }
    const InvoiceDetailFigures &f = *m_figures;
    m_header->setFigures(f);
    if (f.invoice.active)
        m_active->set(QStringLiteral("pause"), QStringLiteral("غیرفعال کردن"), status::kPartial);
    else
        m_active->set(QStringLiteral("play_arrow"), QStringLiteral("فعال کردن"), status::kSettled);
    // After the active chip's set(), as its new label may change the size or the lines of all
    // four.
    m_chips->labelsChanged();
    m_items->setInvoice(f.invoice, f.items);
    m_creditorsSection->setVisible(!f.creditors.isEmpty());
    m_creditors->setCreditors(f.creditors);
    m_shares->setRows(f.invoice, f.units);
    m_photos->setAttachments(f.attachments);
    m_photos->setVisible(!f.attachments.isEmpty());
    m_photoHint->setVisible(f.attachments.isEmpty());
    m_noteSection->setVisible(!f.invoice.note.isEmpty());
    m_note->setPlainText(f.invoice.note);
    m_reopen->setVisible(f.bottom == InvoiceDetailFigures::BottomAction::reopen);
    m_settle->setVisible(f.bottom == InvoiceDetailFigures::BottomAction::settle);
    m_waiting->setVisible(f.bottom == InvoiceDetailFigures::BottomAction::waiting);
}

void InvoiceDetailPage::edit()
{
    if (m_figures)
        openInvoiceEditorPage(store(), m_figures->invoice.buildingId, m_figures->invoice);
}

void InvoiceDetailPage::remove()
{
    if (m_figures)
        deleteInvoiceWithUndo(store(), m_figures->invoice);
}

// Switching on happens at once; switching off takes the invoice's amounts out of the units'
// accounts and therefore asks first.
void InvoiceDetailPage::toggleActive()
{
    if (!m_figures)
        return;
    // A copy, since the store call may lead to a refresh() that replaces m_figures.
    const Invoice invoice = m_figures->invoice;
    if (!invoice.active) {
        store().setInvoiceActive(invoice.id, true);
        showSnack(
            QStringLiteral(
                "فاکتور فعال شد و دوباره در بدهی واحدها حساب می‌شود."),
            kSuccessColor);
        return;
    }
    // The answer comes later, when the page may already be deleted. The guarded pointer tells, and
    // the lambda keeps only the invoice's id.
    QPointer<InvoiceDetailPage> self(this);
    confirmDialog(
        QStringLiteral("فاکتور «") + invoice.title +
            QStringLiteral(
                "» غیرفعال می‌شود و مبالغ آن از بدهی/بستانکاری واحدها کنار گذاشته می‌شود. "
                "هر زمان خواستید می‌توانید دوباره فعالش کنید."),
        QStringLiteral("غیرفعال کردن فاکتور"),
        [self, id = invoice.id](bool yes) {
            if (!yes || !self)
                return;
            self->store().setInvoiceActive(id, false);
            // Checked once more, because the store call just made may have closed the page.
            if (self)
                showSnack(QStringLiteral("فاکتور غیرفعال شد و از حساب واحدها کنار رفت."));
        },
        status::kPartial, QStringLiteral("غیرفعال کن"), this);
}

void InvoiceDetailPage::copyNote()
{
    if (!m_figures)
        return;
    QApplication::clipboard()->setText(m_figures->invoice.note);
    showSnack(QStringLiteral("یادداشت کپی شد."), kSuccessColor);
}

// Goes by the figures of the last refresh(). Reopening and settling only set the status in the
// store; while units still have to pay, the button stays clickable and answers with the reason.
void InvoiceDetailPage::bottomAction()
{
    if (!m_figures)
        return;
    switch (m_figures->bottom) {
    case InvoiceDetailFigures::BottomAction::reopen:
        store().setInvoiceStatus(m_invoiceId, InvoiceStatus::open);
        break;
    case InvoiceDetailFigures::BottomAction::settle:
        store().setInvoiceStatus(m_invoiceId, InvoiceStatus::settled);
        break;
    case InvoiceDetailFigures::BottomAction::waiting:
        showSnack(payment_texts::kSettleBlocked);
        break;
    }
}

} // namespace ravelto::ui
