/*
 * Lays out and paints the three report pictures: one unit's statement, all units of a building,
 * and one invoice. rebuild() leads through gather() to gatherFigures(), which stores the figures;
 * header(), tiles() and draw() then only read them, so the figures must be gathered before
 * drawing. Each draw() runs from the header through its sections to the summary and footer,
 * handing a y coordinate down from block to block. The same code runs for measuring and painting,
 * so each height is computed from the same widths, sizes and paddings as the drawing below it, and
 * the two must change together.
 */
#include "reports/report_views.h"

#include "core/clock.h"
#include "core/format.h"
#include "core/jalali.h"
#include "core/labels.h"
#include "core/store.h"
#include "kit/category_style.h"

#include <QPainter>
#include <QPainterPath>
#include <limits>

namespace ravelto::ui {

using namespace report;

namespace {

// The minus sign U+2212, set before a debit entry of the ledger; a credit entry takes a plain "+".
const QString kMinus = QStringLiteral("\u2212");
// What a page of the invoice repeats: the column header of the table of shares.
constexpr int kTableHeadRepeat = 0;
// Starts with a space, so it is appended straight to a number.
const QString kToman = QStringLiteral(" تومان");

// The amount without its sign, for places where words or colour tell debt from credit. The
// smallest qint64 has no positive counterpart, and negating it would overflow, so it becomes the
// largest value instead: -500 gives 500, and the minimum gives 9223372036854775807.
qint64 magnitude(qint64 v)
{
    return v == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : (v < 0 ? -v : v);
}

// Measuring and painting both call this for an amount, so the width reserved is that of the very
// string drawn.
QString groupedToman(qint64 amount)
{
    return toPersianDigits(groupThousands(amount)) + kToman;
}

// For counts of units and people: Persian digits without the grouping that amounts get.
QString count(qint64 n)
{
    return toPersianDigits(QString::number(n));
}

// A box with a thin border and rounded corners that clips what is drawn in it.
// On a page that shows only part of it, the part shown is closed at the page's edge.
class ClippedBox {
public:
    // The clip lasts as long as the object, so it must be a named local that outlives the drawing
    // of the box's content. While measuring there is no painter and nothing happens.
    ClippedBox(ReportPainter &rp, const QRectF &rect, double radius)
        : m_rp(rp), m_rect(rp.boxOnPage(rect)), m_radius(radius)
    {
        if (QPainter *p = rp.painter()) {
            p->save();
            QPainterPath path;
            path.addRoundedRect(m_rect, radius, radius);
            // Intersecting keeps the clip already set, such as a page's band; replacing it would
            // let the content paint outside.
            p->setClipPath(path, Qt::IntersectClip);
        }
    }
    ~ClippedBox()
    {
        if (QPainter *p = m_rp.painter()) {
            // The clip goes before the border is drawn: under it, the half of the line that lies
            // outside the path would be cut off.
            p->restore();
            m_rp.strokeBox(m_rect, m_radius, kBorder);
        }
    }

private:
    ReportPainter &m_rp;
    // The box as this page shows it, not the full rectangle handed in, so the clip and the border
    // close at the same edges.
    QRectF m_rect;
    double m_radius;
};

// On a page that goes on with a card, its head says so.
QString continuedLabel(const QString &label)
{
    return label + QStringLiteral(" (ادامه)");
}

// The top of a box whose head a page repeats: its corners rounded as the box's,
// its bottom edge open to the rest of the box below it.
class RepeatedHead {
public:
    RepeatedHead(ReportPainter &rp, const QRectF &head, double radius) : m_rp(rp)
    {
        if (QPainter *p = rp.painter()) {
            p->save();
            QPainterPath path;
            // The path runs two radii below the head, and the second clip cuts it back to the
            // head. With a radius of 14 it ends 28 lower, so its bottom curves begin 14 below the
            // head and are cut away, which leaves the lower corners square.
            path.addRoundedRect(head.adjusted(0, 0, 0, 2 * radius), radius, radius);
            p->setClipPath(path, Qt::IntersectClip);
            p->setClipRect(head, Qt::IntersectClip);
        }
    }
    ~RepeatedHead()
    {
        // No border is drawn here: the box's own strokeBox goes around the repeated head as well,
        // since boxOnPage reaches up over it.
        if (QPainter *p = m_rp.painter())
            p->restore();
    }

private:
    ReportPainter &m_rp;
};

// The three columns of a table row (weights 5, 3, 3), from the start side.
struct Columns {
    QRectF first, second, third;
};
// Splits the row into elevenths, from the right because the text reads right to left. A 720-wide
// picture leaves 632 inside a row (720 - 56 of side padding - 32 of row padding), so a unit is
// about 57.5, the first column about 287 and the others about 172 each. Header cells and rows line
// up because both pass through here with the same side padding.
Columns columnsOf(const QRectF &inner)
{
    const double unit = inner.width() / 11;
    const double right = inner.right();
    return {QRectF(right - 5 * unit, inner.top(), 5 * unit, inner.height()),
            QRectF(right - 8 * unit, inner.top(), 3 * unit, inner.height()),
            QRectF(inner.left(), inner.top(), 3 * unit, inner.height())};
}

// What keeps a text of the first column off the amount beside it.
constexpr double kColumnGap = 8;

// The first column's room for text: the column less the gap on its end side,
// where the amount begins.
QRectF firstColumnText(const Columns &c)
{
    // The gap is taken from the left edge, where the second column begins; the right edge stays
    // flush with the row's padding.
    return c.first.adjusted(kColumnGap, 0, 0, 0);
}

// ---- The unit statement's line ----

struct StatementLineSpec {
    qint64 amount = 0;
    // The colour of the status pill; the amount itself is painted in the default text colour.
    QColor color;
    QString statusWords;
    QString date;
    QString title;
    // Empty for invoice rows; only ledger entries carry a sign.
    QString sign;
    // The parts listed in a shaded box under the line; empty means no box and no extra height.
    QList<StatementDetail> details;
};

// A line measured in a row of the given width: the title and the date wrap in
// the first column, each detail's label in the room its amount leaves.
struct StatementLineLayout {
    double titleH = 0;
    double dateH = 0;
    // The tallest of the three columns: title over date, the amount, or the pill.
    double content = 0;
    // One height per detail, in the order of the details, each including 5 of spacing.
    QList<double> detailHeights;
    // The whole row with its padding and, if there is one, the details box.
    double height = 0;
};

// The details box stops this much short of the row's content on the right, so it reads as
// belonging to the line above.
constexpr double kDetailIndent = 8;

// What is left for a detail's label: from the right 12 of padding, the dot's 5 and a gap of 8,
// then the label, a gap of 8, the amount and 12 of padding. In a box 624 wide with an amount that
// measures 100, that is 624 - 45 - 102 = 477. The 2 added to the amount is slack, so that text()
// need not shrink it to fit.
double detailLabelWidth(const ReportPainter &rp, double boxWidth, qint64 amount)
{
    return boxWidth - 12 - 5 - 8 - (rp.textWidth(groupedToman(amount), 11.5, 600) + 2) - 8 - 12;
}

// Computes the heights that drawStatementLine() later relies on, from the row width alone. The
// row's 16 of padding on each side is the 32 taken off here, and must stay equal to the adjustment
// made there.
StatementLineLayout statementLineLayout(const ReportPainter &rp, double rowWidth,
                                        const StatementLineSpec &line)
{
    StatementLineLayout l;
    const QRectF inner(0, 0, rowWidth - 32, 0);
    const double textW = firstColumnText(columnsOf(inner)).width();
    l.titleH = rp.textHeight(line.title, textW, 13, 600);
    l.dateH = rp.textHeight(line.date, textW, 11);
    l.content = std::max({l.titleH + l.dateH, rp.lineHeight(13, 700), rp.pillHeight()});
    // Ten of padding above and below, as in drawStatementLine()'s inner rectangle.
    l.height = 10 + l.content + 10;
    if (!line.details.isEmpty()) {
        const double boxW = inner.width() - kDetailIndent;
        const double amountH = rp.lineHeight(11.5, 600);
        double detailsH = 0;
        for (const StatementDetail &detail : line.details) {
            const double labelH =
                rp.textHeight(detail.label, detailLabelWidth(rp, boxW, detail.amount), 11.5);
            // A label of several lines makes the entry taller than its amount; the amount's line
            // height is the least it can be.
            l.detailHeights.append(qMax(labelH, amountH) + 5);
            detailsH += l.detailHeights.last();
        }
        // A gap of 8 above the box and 8 of padding at its top and bottom. With a content of 40
        // and details of 50 the row is 60 + 74 = 134 high: the box ends at 124 and the last 10 are
        // the row's bottom padding.
        l.height += 8 + 8 + detailsH + 8;
    }
    return l;
}

// Expects the layout measured for this same line and a rectangle of the same width and height;
// with another width the text would wrap differently from the room kept for it.
void drawStatementLine(ReportPainter &rp, const QRectF &rect, const StatementLineSpec &line,
                       const StatementLineLayout &l)
{
    const QRectF inner = rect.adjusted(16, 10, -16, -10);
    const double pillH = rp.pillHeight();
    const Columns c = columnsOf(QRectF(inner.left(), inner.top(), inner.width(), l.content));
    const QRectF textRoom = firstColumnText(c);
    // Title and date are centred as one block, so a short text sits level with the amount and the
    // pill when these are taller.
    const double textTop = inner.top() + (l.content - l.titleH - l.dateH) / 2;
    rp.paragraph(QRectF(textRoom.left(), textTop, textRoom.width(), l.titleH), line.title, 13, 600, kText);
    rp.paragraph(QRectF(textRoom.left(), textTop + l.titleH, textRoom.width(), l.dateH), line.date, 11, 400,
                 kGrey);
    const QString amount =
        (line.sign.isEmpty() ? QString() : line.sign + QLatin1Char(' ')) + formatAmount(line.amount);
    rp.text(c.second, amount, 13, 700, kText, Qt::AlignRight);
    const QSizeF pill = rp.pillSize(line.statusWords);
    // Words too long for the column narrow the pill to the column's width instead of letting it
    // run into the amount.
    const double pillW = qMin(pill.width(), c.third.width());
    rp.pill(QRectF(c.third.left(), c.third.center().y() - pillH / 2, pillW, pillH), line.statusWords,
            line.color);

    if (line.details.isEmpty())
        return;
    const double boxTop = inner.top() + l.content + 8;
    double detailsH = 0;
    for (const double h : l.detailHeights)
        detailsH += h;
    const QRectF box(inner.left(), boxTop, inner.width() - kDetailIndent, 8 + detailsH + 8);
    rp.fillRounded(box, 10, kBoxFill);
    double y = box.top() + 8;
    const double amountH = rp.lineHeight(11.5, 600);
    for (qsizetype i = 0; i < line.details.size(); ++i) {
        const StatementDetail &detail = line.details[i];
        const double lineH = l.detailHeights[i];
        const double right = box.right() - 12;
        const double top = y + 2.5;
        // The dot is centred on the label's first line, not on the whole label, so it stays at the
        // top when the label wraps.
        const double firstMid = top + rp.lineHeight(11.5) / 2;
        rp.ellipse(QRectF(right - 5, firstMid - 2.5, 5, 5), kDot);
        const double amountW = rp.textWidth(groupedToman(detail.amount), 11.5, 600) + 2;
        rp.text(QRectF(box.left() + 12, top, amountW, amountH), groupedToman(detail.amount), 11.5, 600, kText,
                Qt::AlignLeft);
        // The amount lies at the left edge and the label starts 8 after it. With the width from
        // detailLabelWidth() the label ends 8 before the dot.
        const double labelLeft = box.left() + 12 + amountW + 8;
        // The 5 taken off is the spacing included in the entry's height: 2.5 above the text,
        // already in top, and 2.5 below.
        rp.paragraph(QRectF(labelLeft, top, detailLabelWidth(rp, box.width(), detail.amount), lineH - 5),
                     detail.label, 11.5, 400, kGrey);
        y += lineH;
    }
}

// The head of a section's box on a page that goes on with it: the section's
// title marked as continued.
double sectionRepeatHeight(const ReportPainter &rp, const QString &title)
{
    // Measured with the continued mark, since the longer title may wrap onto one line more. The 28
    // is the 14 of padding on each side that drawSectionRepeat() leaves.
    return 10 + rp.textHeight(continuedLabel(title), rp.width() - 2 * kSide - 28, 13.5, 700) + 10;
}

void drawSectionRepeat(ReportPainter &rp, const QString &title, double y)
{
    const QRectF head(kSide, y, rp.width() - 2 * kSide, sectionRepeatHeight(rp, title));
    RepeatedHead clip(rp, head, 14);
    rp.fillRect(head, kHeadStrip);
    rp.paragraph(head.adjusted(14, 10, -14, -10), continuedLabel(title), 13.5, 700, kText);
}

// A section of the unit's statement; a page that goes on with its rows repeats
// (as `repeat`) its title at the top of the box.
double drawStatementSection(ReportPainter &rp, double y, const QString &title,
                            const QList<StatementLineSpec> &lines, int repeat)
{
    // The 20 above the title lies before the break, so a page that begins with this section does
    // not begin with the gap.
    y += 20;
    // A section begins a page with its title and its first row.
    rp.allowBreak(y, true);
    y = drawSectionTitle(rp, y, title, 14.5);
    y += 10;
    const double rowW = rp.width() - 2 * kSide;
    // Only a measuring pass records breaks, so a painting pass skips shaping the title for this
    // height.
    const double repeatH = rp.measuring() ? sectionRepeatHeight(rp, title) : 0;
    double h = 0;
    // Each row is a block: a page passes over the rows it does not show by
    // their measured heights.
    QList<double> heights;
    // Stays empty for a row whose height is already known; such a row is laid out below only if it
    // shows.
    QList<std::optional<StatementLineLayout>> layouts(lines.size());
    heights.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // No break before the first row, which keeps it on the page of its title.
        if (i > 0)
            rp.allowBreak(y + h, false, repeat, repeatH);
        // Taken for each row, shown or not: blocks are matched between the passes by number alone,
        // and a skipped one would give all later rows the wrong heights.
        const qsizetype block = rp.beginBlock();
        if (const std::optional<double> known = rp.knownBlockHeight(block)) {
            heights.append(*known);
        } else {
            layouts[i] = statementLineLayout(rp, rowW, lines[i]);
            heights.append(layouts[i]->height);
            rp.setBlockHeight(block, heights.last());
        }
        h += heights.last();
    }
    const QRectF box(kSide, y, rowW, h);
    if (rp.visible(box.top(), box.bottom())) {
        ClippedBox clip(rp, box, 14);
        double ly = y;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRectF row(box.left(), ly, box.width(), heights[i]);
            if (rp.visible(row.top(), row.bottom())) {
                // The height came from the measuring pass, but painting also needs the heights of
                // the title, date and details.
                if (!layouts[i])
                    layouts[i] = statementLineLayout(rp, rowW, lines[i]);
                // Stripes follow the row's index in the section, so they carry on unchanged across
                // a page break.
                rp.fillRect(row, i % 2 == 0 ? QColor(Qt::white) : kRowAlt);
                drawStatementLine(rp, row, lines[i], *layouts[i]);
            }
            ly += heights[i];
        }
    }
    // Returned whether or not the box was painted, so everything below keeps its place on each
    // page.
    return y + h;
}

} // namespace

// ---- StoreReportView, PeriodStatementView ----

StoreReportView::StoreReportView(const AppStore &store, QWidget *parent) : ReportView(parent), m_store(store)
{
}

// The time is read once here and kept, so the header and the footer show the same day in the
// measuring pass and in every page painted from it. The day, the card and the figures stay as they
// are until the next rebuild.
void StoreReportView::gather()
{
    m_today = nowMillis();
    m_card = m_store.defaultBankCard();
    gatherFigures();
}

// The part of the header that does not depend on the picture. Without a default card qrText stays
// empty, which leaves out the QR block.
ReportHeader StoreReportView::frameHeader(const QColor &from, const QColor &to, const QString &title,
                                          const QString &subtitle) const
{
    ReportHeader h;
    h.gradientFrom = from;
    h.gradientTo = to;
    h.title = title;
    h.subtitle = subtitle;
    if (m_card)
        h.qrText = digitsOnly(m_card->cardNumber);
    return h;
}

// Ends a picture: summaryTop and footerTop are the gaps above the tiles and the footer. The break
// is recorded below the first gap, so a page that begins with the summary starts at the tiles. The
// footer gets no card when depositCard is false or when there is no default card.
double StoreReportView::drawSummaryAndFooter(ReportPainter &rp, double y, double summaryTop, double footerTop,
                                             bool depositCard) const
{
    ReportTile t[3];
    tiles(t);
    rp.allowBreak(y + summaryTop, true);
    y = drawSummaryRow(rp, y + summaryTop, t);
    return drawReportFooter(rp, y + footerTop, depositCard ? m_card : std::nullopt, m_today);
}

// Only stores the values. The figures follow at the next rebuild(), while the period's words are
// read whenever the header is drawn, so a rebuild has to come before the next drawing or the words
// and the figures disagree.
void PeriodStatementView::setPeriod(const ReportPeriod &period, const QString &periodText)
{
    m_period = period;
    m_periodText = periodText;
}

ReportHeader PeriodStatementView::frameHeader(const QColor &from, const QColor &to, const QString &title,
                                              const QString &subtitle) const
{
    ReportHeader h = StoreReportView::frameHeader(from, to, title, subtitle);
    h.periodText = m_periodText;
    return h;
}

// ---- UnitStatementView ----

UnitStatementView::UnitStatementView(const AppStore &store, QWidget *parent)
    : PeriodStatementView(store, parent)
{
    setObjectName(QStringLiteral("unitStatementView"));
}

void UnitStatementView::gatherFigures()
{
    m_figures = unitStatementFigures(m_store, m_unit, m_period);
}

// The balance decides the gradient, the status words and their colour. The amount is shown without
// its sign, since the words already tell debt from credit.
ReportHeader UnitStatementView::header() const
{
    const StatementStatus status = unitStatementStatus(m_figures.balance);
    const QString dot = QStringLiteral("  •  ");
    QString subtitle =
        (m_figures.building ? m_figures.building->name : QString()) + dot + formatJalaliLong(m_today);
    // The number of units is told only from two up; a single unit shows just its residents.
    if (m_unit.unitCount >= 2)
        subtitle += dot + count(m_unit.unitCount) + QStringLiteral(" واحد");
    subtitle += dot + count(m_unit.residents) + QStringLiteral(" نفر");
    ReportHeader h = frameHeader(
        status.gradientFrom, status.gradientTo,
        QStringLiteral("صورت‌وضعیت مالی — ") + toPersianDigits(unitLabel(m_unit)), subtitle);
    h.status = ReportHeader::Status{status.words, status.color, magnitude(m_figures.balance)};
    return h;
}

// Debt and credit fall back to grey below 1, when nothing is open. The last tile changes its label
// with the sign: a balance of -500 reads as a debt of 500, while zero takes the credit label.
void UnitStatementView::tiles(ReportTile (&out)[3]) const
{
    const StatementStatus status = unitStatementStatus(m_figures.balance);
    out[0] = {QStringLiteral("جمع بدهی باز"), m_figures.openDebt, m_figures.openDebt < 1 ? kGrey : kRed};
    out[1] = {QStringLiteral("جمع طلب باز"), m_figures.openCredit, m_figures.openCredit < 1 ? kGrey : kBlue};
    out[2] = {m_figures.balance < 0 ? QStringLiteral("مانده نهایی (بدهی)")
                                    : QStringLiteral("مانده نهایی (طلب)"),
              magnitude(m_figures.balance), status.color};
}

// The footer asks for a deposit only from a unit that owes. The QR code in the header does not
// follow this: frameHeader() sets it whenever there is a default card.
bool UnitStatementView::showsDepositCard() const
{
    return m_figures.balance < 0 && m_card.has_value();
}

namespace {

// The sections of a unit's statement, by the number a page that goes on with
// one repeats.
enum UnitSection { kSharesSection, kCreditsSection, kLedgerSection, kSectionCount };

// Used for the title on the section's first page and for the repeated one, so both read the same.
QString unitSectionTitle(int section)
{
    switch (section) {
    case kSharesSection:
        return QStringLiteral("سهم فاکتورها");
    case kCreditsSection:
        return QStringLiteral(
            "بستانکاری‌ها (هزینه‌هایی که این واحد پرداخت کرده)");
    default:
        return QStringLiteral("ثبت‌های دستی بدهکاری / بستانکاری");
    }
}

} // namespace

void UnitStatementView::drawRepeat(ReportPainter &rp, int repeat, double y) const
{
    if (repeat >= 0 && repeat < kSectionCount)
        drawSectionRepeat(rp, unitSectionTitle(repeat), y);
}

// A section without rows is left out together with its title. The order of the sections also
// numbers their rows as blocks, so it must be the same in both passes; it is, because both read
// the same stored figures.
double UnitStatementView::draw(ReportPainter &rp) const
{
    double y = drawReportHeader(rp, 0, header());
    if (!m_figures.shares.isEmpty()) {
        QList<StatementLineSpec> lines;
        for (const StatementInvoiceRow &row : m_figures.shares)
            lines.append({row.amount, row.done ? kGreen : kRed,
                          row.done ? QStringLiteral("پرداخت شد") : QStringLiteral("پرداخت نشده"),
                          formatJalaliLong(row.invoice.date), row.invoice.title, QString(), row.details});
        y = drawStatementSection(rp, y, unitSectionTitle(kSharesSection), lines, kSharesSection);
    }
    if (!m_figures.credits.isEmpty()) {
        QList<StatementLineSpec> lines;
        for (const StatementInvoiceRow &row : m_figures.credits)
            lines.append({row.amount, row.done ? kGreen : kBlue,
                          row.done ? QStringLiteral("دریافت شد") : QStringLiteral("در انتظار دریافت"),
                          formatJalaliLong(row.invoice.date), row.invoice.title, QString(), row.details});
        y = drawStatementSection(rp, y, unitSectionTitle(kCreditsSection), lines, kCreditsSection);
    }
    if (!m_figures.ledger.isEmpty()) {
        QList<StatementLineSpec> lines;
        for (const LedgerEntry &entry : m_figures.ledger) {
            const bool credit = entry.type == LedgerType::credit;
            QString words = QStringLiteral("تسویه شده");
            QColor color = kGreen;
            // A settled entry is green whatever its type; only an open one is told apart as credit
            // or debt.
            if (!entry.settled) {
                words = credit ? QStringLiteral("طلب باز") : QStringLiteral("بدهی باز");
                color = credit ? kBlue : kRed;
            }
            // An entry without a title is named by its type, so the row does not start with an
            // empty line.
            const QString title = entry.title.isEmpty()
                                      ? (credit ? QStringLiteral("بستانکاری") : QStringLiteral("بدهکاری"))
                                      : entry.title;
            lines.append({entry.amount,
                          color,
                          words,
                          formatJalaliLong(entry.date),
                          title,
                          credit ? QStringLiteral("+") : kMinus,
                          {}});
        }
        y = drawStatementSection(rp, y, unitSectionTitle(kLedgerSection), lines, kLedgerSection);
    }
    return drawSummaryAndFooter(rp, y, 20, 18, showsDepositCard());
}

// ---- UnitsStatementView ----

UnitsStatementView::UnitsStatementView(const AppStore &store, QWidget *parent)
    : PeriodStatementView(store, parent)
{
    setObjectName(QStringLiteral("unitsStatementView"));
}

void UnitsStatementView::gatherFigures()
{
    m_figures = unitsStatementFigures(m_store, m_building.id, m_period);
}

ReportHeader UnitsStatementView::header() const
{
    return frameHeader(kIndigo, kViolet,
                       QStringLiteral("صورت‌وضعیت کلیه واحدها — ") + m_building.name,
                       formatJalaliLong(m_today) + QStringLiteral("  •  ") + count(m_figures.cards.size()) +
                           QStringLiteral(" واحد/شخص"));
}

void UnitsStatementView::tiles(ReportTile (&out)[3]) const
{
    // A total below 1 turns grey, as nothing is then paid or open.
    const auto tile = [](const QString &label, qint64 amount, const QColor &color) {
        return ReportTile{label, amount, amount < 1 ? kGrey : color};
    };
    out[0] = tile(QStringLiteral("جمع پرداخت‌شده"), m_figures.paidTotal, kGreen);
    out[1] = tile(QStringLiteral("جمع بدهی باز"), m_figures.openDebtTotal, kRed);
    out[2] = tile(QStringLiteral("جمع طلب باز"), m_figures.openCreditTotal, kBlue);
}

namespace {

// One line of a unit card: its words and its amount, and the width the words wrap in.
struct CardLineText {
    QString words;
    QString amount;
    // The measured width plus 2 of slack, which keeps the amount at its full size.
    double amountW = 0;
    double wordsW = 0;
    // Includes 5 of spacing, which drawCard() splits into 2.5 above and 2.5 below.
    double height = 0;
};

CardLineText cardLineText(const ReportPainter &rp, const UnitsStatementLine &line, double boxWidth)
{
    CardLineText t;
    // A debt is shown as negative even if it is stored as positive: 250000 becomes -250000. Taking
    // the magnitude first also keeps an already negative amount from turning positive.
    t.amount = formatSignedAmount(line.isCredit ? line.amount : -magnitude(line.amount)) + kToman;
    t.words = line.title + QStringLiteral(" — ") + line.date;
    if (line.done)
        t.words += line.isCredit ? QStringLiteral("  •  دریافت شد") : QStringLiteral("  •  پرداخت شد");
    t.amountW = rp.textWidth(t.amount, 11.5, 600) + 2;
    // From the marker's side: 14 of padding, the marker's 12 and a gap of 8; then the words,
    // a gap of 8 and the amount, 14 from the card's other edge.
    t.wordsW = boxWidth - 14 - 12 - 8 - 8 - t.amountW - 14;
    // The words may wrap, the amount never does, so one line of the amount is the least height.
    t.height = qMax(rp.textHeight(t.words, t.wordsW, 11.5), rp.lineHeight(11.5, 600)) + 5;
    return t;
}

QString unitCardLine(const Unit &unit)
{
    QString unitLine;
    if (unit.unitCount >= 2)
        unitLine = count(unit.unitCount) + QStringLiteral(" واحد  •  ");
    return unitLine + count(unit.residents) + QStringLiteral(" نفر");
}

} // namespace

namespace {

// A unit card's head strip: the unit's label over its unit line, the status pill
// at the end side.
struct CardHead {
    QString label;
    QString unitLine;
    QString words;
    QColor color;
    QSizeF pill;
    // The width left for the label and the unit line: the box less 14 of padding on each side, the
    // pill and a gap of 10.
    double textW = 0;
    double labelH = 0;
    double unitLineH = 0;
    double height = 0;
};

// Measures the head once for drawing and, with continued set, once for the repeated one. The mark
// added to the label can push it onto another line, so the two heights may differ and are not
// interchangeable.
CardHead cardHead(const ReportPainter &rp, const UnitsStatementCard &card, bool continued)
{
    CardHead h;
    const double boxW = rp.width() - 2 * kSide;
    const auto [words, color] = unitCardStatus(card.total);
    h.words = words;
    h.color = color;
    h.pill = rp.pillSize(words);
    h.textW = boxW - 28 - h.pill.width() - 10;
    h.label = toPersianDigits(unitLabel(card.unit));
    if (continued)
        h.label = continuedLabel(h.label);
    h.unitLine = unitCardLine(card.unit);
    h.labelH = rp.textHeight(h.label, h.textW, 13.5, 700);
    h.unitLineH = rp.textHeight(h.unitLine, h.textW, 10.5);
    // The taller of the two text lines and the pill, with 10 above and below; drawCardHead() takes
    // the same 10 off again.
    h.height = 10 + std::max(h.labelH + h.unitLineH, h.pill.height()) + 10;
    return h;
}

void drawCardHead(ReportPainter &rp, const QRectF &head, const CardHead &h)
{
    rp.fillRect(head, kHeadStrip);
    const QRectF headInner = head.adjusted(14, 10, -14, -10);
    rp.pill(QRectF(headInner.left(), headInner.center().y() - h.pill.height() / 2, h.pill.width(),
                   h.pill.height()),
            h.words, h.color);
    // The two lines are centred together, which matters when the pill is the taller side.
    const double textTop = headInner.top() + (headInner.height() - h.labelH - h.unitLineH) / 2;
    rp.paragraph(QRectF(headInner.right() - h.textW, textTop, h.textW, h.labelH), h.label, 13.5, 700, kText);
    rp.paragraph(QRectF(headInner.right() - h.textW, textTop + h.labelH, h.textW, h.unitLineH), h.unitLine,
                 10.5, 400, kGrey);
}

} // namespace

// Draws one card and returns its bottom edge. The index is the card's place in m_figures.cards and
// is recorded as the number to repeat, by which drawRepeat() finds the card again.
double UnitsStatementView::drawCard(ReportPainter &rp, double y, const UnitsStatementCard &card,
                                    int index) const
{
    // A card a page does not show is passed over by its measured height.
    const qsizetype block = rp.beginBlock();
    // The block number is taken before this exit, so the cards after a skipped one keep theirs.
    // While measuring, visible() is false, so a height known in that pass would end the card here
    // before its breaks are recorded.
    if (const std::optional<double> known = rp.knownBlockHeight(block); known && !rp.visible(y, y + *known))
        return y + *known;
    const double boxW = rp.width() - 2 * kSide;
    const CardHead head = cardHead(rp, card, false);

    // A card begins a page with its head and its first line; it may go on
    // over the next page between its lines, that page repeating its head.
    rp.allowBreak(y, true);
    // The repeated head plus the 8 that separates a head from its first line, so the lines below
    // it start at the usual distance.
    const double repeatH = rp.measuring() ? cardHead(rp, card, true).height + 8 : 0;
    QList<CardLineText> lines;
    lines.reserve(card.lines.size());
    double linesH = 0;
    for (const UnitsStatementLine &line : card.lines) {
        if (!lines.isEmpty())
            rp.allowBreak(y + head.height + 8 + linesH, false, index, repeatH);
        lines.append(cardLineText(rp, line, boxW));
        linesH += lines.last().height;
    }
    // Padding of 8 above and 8 below the lines. A card without lines is just its head.
    if (!lines.isEmpty())
        linesH += 16;
    const QRectF box(kSide, y, boxW, head.height + linesH);
    // Without the gap between cards, which draw() adds itself; the early exit above must return
    // the same bottom edge as this box.
    rp.setBlockHeight(block, box.height());
    if (!rp.visible(box.top(), box.bottom()))
        return box.bottom();

    ClippedBox clip(rp, box, 14);
    drawCardHead(rp, QRectF(box.left(), y, box.width(), head.height), head);

    double ly = y + head.height + 8;
    const double firstLineH = rp.lineHeight(11.5);
    for (qsizetype i = 0; i < card.lines.size(); ++i) {
        const UnitsStatementLine &line = card.lines[i];
        const CardLineText &t = lines[i];
        if (rp.visible(ly, ly + t.height)) {
            const double right = box.right() - 14;
            const double top = ly + 2.5;
            // The marker is centred on the first line of the words, so it stays at the top when
            // they wrap.
            const double mid = top + firstLineH / 2;
            if (line.done)
                rp.icon(QRectF(right - 12, mid - 6, 12, 12), QStringLiteral("check_circle"), kGreen, 12);
            else
                rp.ellipse(QRectF(right - 9, mid - 3, 6, 6), line.isCredit ? kBlue : kRed);
            const QColor amountColor = line.done ? kGreen : (line.isCredit ? kBlue : kRed);
            rp.text(QRectF(box.left() + 14, top, t.amountW, firstLineH), t.amount, 11.5, 600, amountColor,
                    Qt::AlignLeft);
            rp.paragraph(QRectF(right - 12 - 8 - t.wordsW, top, t.wordsW, t.height - 5), t.words, 11.5, 400,
                         line.done ? kGreen : kGrey);
        }
        ly += t.height;
    }
    return box.bottom();
}

void UnitsStatementView::drawRepeat(ReportPainter &rp, int repeat, double y) const
{
    // The number must be a card's index in the figures of the last rebuild; -1, nothing to repeat,
    // ends here too.
    if (repeat < 0 || repeat >= m_figures.cards.size())
        return;
    const CardHead head = cardHead(rp, m_figures.cards[repeat], true);
    const QRectF rect(kSide, y, rp.width() - 2 * kSide, head.height);
    RepeatedHead clip(rp, rect, 14);
    drawCardHead(rp, rect, head);
}

double UnitsStatementView::draw(ReportPainter &rp) const
{
    double y = drawReportHeader(rp, 0, header());
    y += 18;
    // The 10 after each card lies outside its box and its measured height. With the 8 handed to
    // the summary below, the tiles stand 18 under the last card.
    for (qsizetype i = 0; i < m_figures.cards.size(); ++i)
        y = drawCard(rp, y, m_figures.cards[i], int(i)) + 10;
    return drawSummaryAndFooter(rp, y, 8, 16, true);
}

// ---- InvoiceImageView ----

InvoiceImageView::InvoiceImageView(const AppStore &store, QWidget *parent) : StoreReportView(store, parent)
{
    setObjectName(QStringLiteral("invoiceImageView"));
}

void InvoiceImageView::gatherFigures()
{
    m_figures = invoiceImageFigures(m_store, m_invoice);
}

// Shows the invoice's own date, where the two statements show today's. The total goes into the
// status block.
ReportHeader InvoiceImageView::header() const
{
    ReportHeader h = frameHeader(kIndigo, kViolet, m_invoice.title,
                                 (m_figures.building ? m_figures.building->name : QString()) +
                                     QStringLiteral("  •  ") + formatJalaliLong(m_invoice.date));
    h.large = true;
    h.status = ReportHeader::Status{m_figures.statusWords, m_figures.statusColor, m_figures.total};
    return h;
}

void InvoiceImageView::tiles(ReportTile (&out)[3]) const
{
    out[0] = {QStringLiteral("جمع کل فاکتور"), m_figures.total, kText};
    out[1] = {QStringLiteral("پرداخت شده"), m_figures.paidSum, kGreen};
    out[2] = {QStringLiteral("مانده"), m_figures.remainingSum, m_figures.remainingSum < 1 ? kGrey : kRed};
}

namespace {

// The column header of the table of shares.
void drawShareTableHead(ReportPainter &rp, const QRectF &head)
{
    rp.fillRect(head, kBoxFill);
    const Columns hc = columnsOf(head.adjusted(16, 10, -16, -10));
    rp.text(firstColumnText(hc), QStringLiteral("واحد"), 12, 700, kGrey);
    rp.text(hc.second, QStringLiteral("سهم (تومان)"), 12, 700, kGrey);
    rp.text(hc.third, QStringLiteral("وضعیت پرداخت"), 12, 700, kGrey, Qt::AlignLeft);
}

// One line with 10 above and below. The first head, the repeated one and the breaks between rows
// all take their height from here.
double shareTableHeadHeight(const ReportPainter &rp)
{
    return 10 + rp.lineHeight(12, 700) + 10;
}

} // namespace

void InvoiceImageView::drawRepeat(ReportPainter &rp, int repeat, double y) const
{
    // The table of shares is the one group here that records something to repeat; breaks between
    // items or creditors keep the default -1.
    if (repeat != kTableHeadRepeat)
        return;
    const QRectF head(kSide, y, rp.width() - 2 * kSide, shareTableHeadHeight(rp));
    RepeatedHead clip(rp, head, 14);
    drawShareTableHead(rp, head);
}

// Keeps no block heights: items, share rows and creditors are measured again in every pass, and a
// page skips only the painting of what it does not show.
double InvoiceImageView::draw(ReportPainter &rp) const
{
    double y = drawReportHeader(rp, 0, header());
    const double width = rp.width();
    const double contentW = width - 2 * kSide;
    const double right = width - kSide;

    // Items.
    rp.allowBreak(y + 22, true);
    y = drawSectionTitle(rp, y + 22, QStringLiteral("اقلام هزینه"), 15) + 12;
    for (qsizetype i = 0; i < m_figures.items.size(); ++i) {
        const InvoiceImageItem &row = m_figures.items[i];
        if (i > 0)
            rp.allowBreak(y);
        const QString amount = groupedToman(row.item.amount);
        // From the right an item holds the 34 wide badge, a gap of 10, the text, a gap of 10 and
        // the amount. At a width of 720 with an amount that measures 100, the text runs from 140
        // to 648 and wraps within 508.
        const double amountW = rp.textWidth(amount, 13.5, 700) + 2;
        const double textRight = right - 34 - 10;
        const double textLeft = kSide + amountW + 10;
        const double textW = textRight - textLeft;
        const double titleH = rp.textHeight(row.item.title, textW, 13.5, 600);
        const double payerH = row.payerLine ? rp.textHeight(*row.payerLine, textW, 11) : 0;
        const double textH = titleH + payerH;
        // Never lower than the badge; a shorter text is centred beside it.
        const double h = std::max(34.0, textH);
        if (rp.visible(y, y + h)) {
            const CategoryStyle style = categoryStyle(row.item.category);
            const QRectF badge(right - 34, y + (h - 34) / 2, 34, 34);
            rp.fillRounded(badge, 10, withOpacity(style.color, 0.13));
            rp.icon(badge, style.icon, style.color, 18);
            rp.text(QRectF(kSide, y, amountW, h), amount, 13.5, 700, kText, Qt::AlignLeft);
            const double top = y + (h - textH) / 2;
            rp.paragraph(QRectF(textLeft, top, textW, titleH), row.item.title, 13.5, 600, kText);
            if (row.payerLine)
                rp.paragraph(QRectF(textLeft, top + titleH, textW, payerH), *row.payerLine, 11, 400, kGrey);
        }
        y += h + 10;
    }
    // The last item has already added its gap of 10, and the line lies in the middle of the 18
    // that follow.
    rp.hline(kSide, right, y + 9, kBorder);
    y += 18;

    // Units.
    rp.allowBreak(y + 8, true);
    y = drawSectionTitle(rp, y + 8, QStringLiteral("سهم واحدها"), 15) + 12;
    const double headerH = shareTableHeadHeight(rp);
    const double pillH = rp.pillHeight(QStringLiteral("check_circle"));
    // The least height of a row's content. It is taken with the same icon for paid and unpaid
    // rows, so a row's height depends on its label alone.
    const double fixedContent = std::max({rp.lineHeight(13, 700), pillH});
    // The same width as the rows get below (32 is their 16 on each side), so the labels wrap when
    // painted as they did when measured.
    const Columns widths = columnsOf(QRectF(0, 0, contentW - 32, 0));
    const double labelW = firstColumnText(widths).width();
    QList<double> rowHeights;
    rowHeights.reserve(m_figures.rows.size());
    double rowsH = 0;
    for (qsizetype i = 0; i < m_figures.rows.size(); ++i) {
        // The table's head stays with its first row, and every page it goes on over repeats it.
        if (i > 0)
            rp.allowBreak(y + headerH + rowsH, false, kTableHeadRepeat, headerH);
        const double labelH = rp.textHeight(m_figures.rows[i].label, labelW, 13, 600);
        rowHeights.append(10 + qMax(labelH, fixedContent) + 10);
        rowsH += rowHeights.last();
    }
    // Without rows the table still shows its head.
    const QRectF table(kSide, y, contentW, headerH + rowsH);
    if (rp.visible(table.top(), table.bottom())) {
        ClippedBox clip(rp, table, 14);
        const QRectF head(table.left(), y, table.width(), headerH);
        drawShareTableHead(rp, head);
        double ry = head.bottom();
        for (qsizetype i = 0; i < m_figures.rows.size(); ++i) {
            const InvoiceImageRow &row = m_figures.rows[i];
            const QRectF r(table.left(), ry, table.width(), rowHeights[i]);
            if (rp.visible(r.top(), r.bottom())) {
                rp.fillRect(r, i % 2 == 0 ? QColor(Qt::white) : kRowAlt);
                const Columns c = columnsOf(r.adjusted(16, 10, -16, -10));
                const QRectF labelRoom = firstColumnText(c);
                const double labelH = rp.textHeight(row.label, labelRoom.width(), 13, 600);
                rp.paragraph(
                    QRectF(labelRoom.left(), labelRoom.center().y() - labelH / 2, labelRoom.width(), labelH),
                    row.label, 13, 600, kText);
                rp.text(c.second, formatAmount(row.share), 13, 700, kText, Qt::AlignRight);
                const QString words = row.paid ? QStringLiteral("پرداخت شد") : QStringLiteral("پرداخت نشده");
                const QString icon = row.paid ? QStringLiteral("check_circle") : QStringLiteral("cancel");
                const QSizeF pill = rp.pillSize(words, icon);
                rp.pill(QRectF(c.third.left(), c.third.center().y() - pill.height() / 2,
                               qMin(pill.width(), c.third.width()), pill.height()),
                        words, row.paid ? kGreen : kRed, icon);
            }
            ry += rowHeights[i];
        }
    }
    y = table.bottom();

    // Units the invoice owes for costs they paid.
    if (!m_figures.creditors.isEmpty()) {
        // The gap lies above the break, so a page that begins with this box does not begin with
        // it.
        y += 18;
        rp.allowBreak(y, true);
        const double amountH = rp.lineHeight(12.5, 700);
        QList<QString> texts;
        QList<QString> amounts;
        QList<double> textWidths;
        QList<double> heights;
        double linesH = 0;
        for (const auto &[unit, credit] : m_figures.creditors) {
            // The 14 is the padding at the top of the box, added to y when the lines are painted.
            if (!heights.isEmpty())
                rp.allowBreak(y + 14 + linesH);
            texts.append(toPersianDigits(unitLabel(unit)) +
                         QStringLiteral(" — بستانکار بابت پرداخت هزینه‌ها"));
            amounts.append(groupedToman(credit));
            const double amountW = rp.textWidth(amounts.last(), 12.5, 700) + 2;
            // The box less 14 of padding on each side, the icon's 17, a gap of 8, the amount and
            // another gap of 8: at 664 wide with an amount of 102 that leaves 501.
            textWidths.append(contentW - 28 - 17 - 8 - amountW - 8);
            // The 6 is 3 above and 3 below the line's content; the painting loop starts 3 lower
            // and takes 6 off the paragraph's height.
            heights.append(std::max({17.0, amountH, rp.textHeight(texts.last(), textWidths.last(), 12.5)}) +
                           6);
            linesH += heights.last();
        }
        const QRectF box(kSide, y, contentW, 14 + linesH + 14);
        rp.fillRounded(box, 14, withOpacity(kBlue, 0.08));
        double ly = box.top() + 14;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const double top = ly + 3;
            // Icon and amount share this middle, that of the first line's height, so they stay at
            // the top beside a text that wraps.
            const double firstMid = top + qMax(17.0, amountH) / 2;
            if (rp.visible(ly, ly + heights[i])) {
                rp.icon(QRectF(box.right() - 14 - 17, firstMid - 8.5, 17, 17),
                        QStringLiteral("volunteer_activism"), kBlue, 17);
                rp.text(QRectF(box.left() + 14, firstMid - amountH / 2, box.width() - 28 - 17, amountH),
                        amounts[i], 12.5, 700, kBlue, Qt::AlignLeft);
                const double textRight = box.right() - 14 - 17 - 8;
                rp.paragraph(QRectF(textRight - textWidths[i], top, textWidths[i], heights[i] - 6), texts[i],
                             12.5, 400, kText);
            }
            ly += heights[i];
        }
        y = box.bottom();
    }

    return drawSummaryAndFooter(rp, y, 18, 18, true);
}

} // namespace ravelto::ui
