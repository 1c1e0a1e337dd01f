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

const QString kMinus = QStringLiteral("\u2212");
const QString kToman = QStringLiteral(" تومان");

qint64 magnitude(qint64 v)
{
    return v == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : (v < 0 ? -v : v);
}

QString groupedToman(qint64 amount)
{
    return toPersianDigits(groupThousands(amount)) + kToman;
}

QString count(qint64 n)
{
    return toPersianDigits(QString::number(n));
}

// A box with a thin border and rounded corners that clips what is drawn in it.
class ClippedBox {
public:
    ClippedBox(ReportPainter &rp, const QRectF &rect, double radius)
        : m_rp(rp), m_rect(rect), m_radius(radius)
    {
        if (QPainter *p = rp.painter()) {
            p->save();
            QPainterPath path;
            path.addRoundedRect(rect, radius, radius);
            p->setClipPath(path, Qt::IntersectClip);
        }
    }
    ~ClippedBox()
    {
        if (QPainter *p = m_rp.painter()) {
            p->restore();
            m_rp.strokeRounded(m_rect, m_radius, kBorder);
        }
    }

private:
    ReportPainter &m_rp;
    QRectF m_rect;
    double m_radius;
};

// The three columns of a table row (weights 5, 3, 3), from the start side.
struct Columns {
    QRectF first, second, third;
};
Columns columnsOf(const QRectF &inner)
{
    const double unit = inner.width() / 11;
    const double right = inner.right();
    return {QRectF(right - 5 * unit, inner.top(), 5 * unit, inner.height()),
            QRectF(right - 8 * unit, inner.top(), 3 * unit, inner.height()),
            QRectF(inner.left(), inner.top(), 3 * unit, inner.height())};
}

// ---- The unit statement's line ----

struct StatementLineSpec {
    qint64 amount = 0;
    QColor color;
    QString statusWords;
    QString date;
    QString title;
    QString sign;
    QList<StatementDetail> details;
};

double detailLineHeight(const ReportPainter &rp)
{
    return rp.lineHeight(11.5, 600) + 5;
}

double statementLineHeight(const ReportPainter &rp, const StatementLineSpec &line)
{
    const double content =
        std::max({rp.lineHeight(13, 600) + rp.lineHeight(11), rp.lineHeight(13, 700), rp.pillHeight()});
    double h = 10 + content + 10;
    if (!line.details.isEmpty())
        h += 8 + 8 + line.details.size() * detailLineHeight(rp) + 8;
    return h;
}

void drawStatementLine(ReportPainter &rp, const QRectF &rect, const StatementLineSpec &line)
{
    const QRectF inner = rect.adjusted(16, 10, -16, -10);
    const double titleH = rp.lineHeight(13, 600);
    const double dateH = rp.lineHeight(11);
    const double pillH = rp.pillHeight();
    const double content = std::max({titleH + dateH, rp.lineHeight(13, 700), pillH});
    const Columns c = columnsOf(QRectF(inner.left(), inner.top(), inner.width(), content));
    const double textTop = inner.top() + (content - titleH - dateH) / 2;
    rp.text(QRectF(c.first.left(), textTop, c.first.width() - 6, titleH), line.title, 13, 600, kText);
    rp.text(QRectF(c.first.left(), textTop + titleH, c.first.width() - 6, dateH), line.date, 11, 400, kGrey);
    const QString amount =
        (line.sign.isEmpty() ? QString() : line.sign + QLatin1Char(' ')) + formatAmount(line.amount);
    rp.text(c.second, amount, 13, 700, kText, Qt::AlignRight, ReportPainter::Fit::shrink);
    const QSizeF pill = rp.pillSize(line.statusWords);
    const double pillW = qMin(pill.width(), c.third.width());
    rp.pill(QRectF(c.third.left(), c.third.center().y() - pillH / 2, pillW, pillH), line.statusWords,
            line.color);

    if (line.details.isEmpty())
        return;
    const double boxTop = inner.top() + content + 8;
    const double lineH = detailLineHeight(rp);
    const QRectF box(inner.left(), boxTop, inner.width() - 8, 8 + line.details.size() * lineH + 8);
    rp.fillRounded(box, 10, kBoxFill);
    double y = box.top() + 8;
    const double textH = rp.lineHeight(11.5, 600);
    for (const StatementDetail &detail : line.details) {
        const double right = box.right() - 12;
        const double mid = y + lineH / 2;
        rp.ellipse(QRectF(right - 5, mid - 2.5, 5, 5), kDot);
        const double amountW =
            rp.text(QRectF(box.left() + 12, mid - textH / 2, right - box.left() - 12, textH),
                    groupedToman(detail.amount), 11.5, 600, kText, Qt::AlignLeft) +
            2;
        rp.text(QRectF(box.left() + 12 + amountW + 8, mid - textH / 2,
                       right - 5 - 8 - (box.left() + 12 + amountW + 8), textH),
                detail.label, 11.5, 400, kGrey);
        y += lineH;
    }
}

double drawStatementSection(ReportPainter &rp, double y, const QString &title,
                            const QList<StatementLineSpec> &lines)
{
    y += 20;
    y = drawSectionTitle(rp, y, title, 14.5);
    y += 10;
    double h = 0;
    QList<double> heights;
    heights.reserve(lines.size());
    for (const StatementLineSpec &line : lines) {
        heights.append(statementLineHeight(rp, line));
        h += heights.last();
    }
    const QRectF box(kSide, y, kWidth - 2 * kSide, h);
    if (rp.visible(box.top(), box.bottom())) {
        ClippedBox clip(rp, box, 14);
        double ly = y;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRectF row(box.left(), ly, box.width(), heights[i]);
            if (rp.visible(row.top(), row.bottom())) {
                rp.fillRect(row, i % 2 == 0 ? QColor(Qt::white) : kRowAlt);
                drawStatementLine(rp, row, lines[i]);
            }
            ly += heights[i];
        }
    }
    return y + h;
}

} // namespace

// ---- StoreReportView, PeriodStatementView ----

StoreReportView::StoreReportView(const AppStore &store, QWidget *parent) : ReportView(parent), m_store(store)
{
}

void StoreReportView::gather()
{
    m_today = nowMillis();
    m_card = m_store.defaultBankCard();
    gatherFigures();
}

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

double StoreReportView::drawSummaryAndFooter(ReportPainter &rp, double y, double summaryTop, double footerTop,
                                             bool depositCard) const
{
    ReportTile t[3];
    tiles(t);
    y = drawSummaryRow(rp, y + summaryTop, t);
    return drawReportFooter(rp, y + footerTop, depositCard ? m_card : std::nullopt, m_today);
}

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

ReportHeader UnitStatementView::header() const
{
    const StatementStatus status = unitStatementStatus(m_figures.balance);
    const QString dot = QStringLiteral("  •  ");
    QString subtitle =
        (m_figures.building ? m_figures.building->name : QString()) + dot + formatJalaliLong(m_today);
    if (m_unit.unitCount >= 2)
        subtitle += dot + count(m_unit.unitCount) + QStringLiteral(" واحد");
    subtitle += dot + count(m_unit.residents) + QStringLiteral(" نفر");
    ReportHeader h = frameHeader(
        status.gradientFrom, status.gradientTo,
        QStringLiteral("صورت‌وضعیت مالی — ") + toPersianDigits(unitLabel(m_unit)), subtitle);
    h.status = ReportHeader::Status{status.words, status.color, magnitude(m_figures.balance)};
    return h;
}

void UnitStatementView::tiles(ReportTile (&out)[3]) const
{
    const StatementStatus status = unitStatementStatus(m_figures.balance);
    out[0] = {QStringLiteral("جمع بدهی باز"), m_figures.openDebt, m_figures.openDebt < 1 ? kGrey : kRed};
    out[1] = {QStringLiteral("جمع طلب باز"), m_figures.openCredit, m_figures.openCredit < 1 ? kGrey : kBlue};
    out[2] = {m_figures.balance < 0 ? QStringLiteral("مانده نهایی (بدهی)")
                                    : QStringLiteral("مانده نهایی (طلب)"),
              magnitude(m_figures.balance), status.color};
}

bool UnitStatementView::showsDepositCard() const
{
    return m_figures.balance < 0 && m_card.has_value();
}

double UnitStatementView::draw(ReportPainter &rp) const
{
    double y = drawReportHeader(rp, 0, header());
    if (!m_figures.shares.isEmpty()) {
        QList<StatementLineSpec> lines;
        for (const StatementInvoiceRow &row : m_figures.shares)
            lines.append({row.amount, row.done ? kGreen : kRed,
                          row.done ? QStringLiteral("پرداخت شد") : QStringLiteral("پرداخت نشده"),
                          formatJalaliLong(row.invoice.date), row.invoice.title, QString(), row.details});
        y = drawStatementSection(rp, y, QStringLiteral("سهم فاکتورها"), lines);
    }
    if (!m_figures.credits.isEmpty()) {
        QList<StatementLineSpec> lines;
        for (const StatementInvoiceRow &row : m_figures.credits)
            lines.append({row.amount, row.done ? kGreen : kBlue,
                          row.done ? QStringLiteral("دریافت شد") : QStringLiteral("در انتظار دریافت"),
                          formatJalaliLong(row.invoice.date), row.invoice.title, QString(), row.details});
        y = drawStatementSection(
            rp, y,
            QStringLiteral(
                "بستانکاری‌ها (هزینه‌هایی که این واحد پرداخت کرده)"),
            lines);
    }
    if (!m_figures.ledger.isEmpty()) {
        QList<StatementLineSpec> lines;
        for (const LedgerEntry &entry : m_figures.ledger) {
            const bool credit = entry.type == LedgerType::credit;
            QString words = QStringLiteral("تسویه شده");
            QColor color = kGreen;
            if (!entry.settled) {
                words = credit ? QStringLiteral("طلب باز") : QStringLiteral("بدهی باز");
                color = credit ? kBlue : kRed;
            }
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
        y = drawStatementSection(
            rp, y, QStringLiteral("ثبت‌های دستی بدهکاری / بستانکاری"), lines);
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
    const auto tile = [](const QString &label, qint64 amount, const QColor &color) {
        return ReportTile{label, amount, amount < 1 ? kGrey : color};
    };
    out[0] = tile(QStringLiteral("جمع پرداخت‌شده"), m_figures.paidTotal, kGreen);
    out[1] = tile(QStringLiteral("جمع بدهی باز"), m_figures.openDebtTotal, kRed);
    out[2] = tile(QStringLiteral("جمع طلب باز"), m_figures.openCreditTotal, kBlue);
}

double UnitsStatementView::drawCard(ReportPainter &rp, double y, const UnitsStatementCard &card) const
{
    const double labelH = rp.lineHeight(13.5, 700);
    const double unitLineH = rp.lineHeight(10.5);
    // Measured from font metrics alone: the cards a band does not reach cost nothing more.
    const double headH = 10 + std::max(labelH + unitLineH, rp.pillHeight()) + 10;
    const double lineH = rp.lineHeight(11.5) + 5;
    const double linesH = card.lines.isEmpty() ? 0 : 8 + card.lines.size() * lineH + 8;
    const QRectF box(kSide, y, kWidth - 2 * kSide, headH + linesH);
    if (!rp.visible(box.top(), box.bottom()))
        return box.bottom();
    const auto [words, color] = unitCardStatus(card.total);
    const QSizeF pill = rp.pillSize(words);

    ClippedBox clip(rp, box, 14);
    const QRectF head(box.left(), y, box.width(), headH);
    rp.fillRect(head, kHeadStrip);
    const QRectF headInner = head.adjusted(14, 10, -14, -10);
    rp.pill(QRectF(headInner.left(), headInner.center().y() - pill.height() / 2, pill.width(), pill.height()),
            words, color);
    const double textW = headInner.width() - pill.width() - 10;
    const double textTop = headInner.top() + (headInner.height() - labelH - unitLineH) / 2;
    QString unitLine;
    if (card.unit.unitCount >= 2)
        unitLine = count(card.unit.unitCount) + QStringLiteral(" واحد  •  ");
    unitLine += count(card.unit.residents) + QStringLiteral(" نفر");
    rp.text(QRectF(headInner.right() - textW, textTop, textW, labelH), toPersianDigits(unitLabel(card.unit)),
            13.5, 700, kText);
    rp.text(QRectF(headInner.right() - textW, textTop + labelH, textW, unitLineH), unitLine, 10.5, 400,
            kGrey);

    double ly = head.bottom() + 8;
    const double textH = rp.lineHeight(11.5);
    for (const UnitsStatementLine &line : card.lines) {
        if (rp.visible(ly, ly + lineH)) {
            const double right = box.right() - 14;
            const double mid = ly + lineH / 2;
            if (line.done)
                rp.icon(QRectF(right - 12, mid - 6, 12, 12), QStringLiteral("check_circle"), kGreen, 12);
            else
                rp.ellipse(QRectF(right - 9, mid - 3, 6, 6), line.isCredit ? kBlue : kRed);
            const QString amount =
                (line.isCredit ? QStringLiteral("+") : kMinus) + QLatin1Char(' ') + groupedToman(line.amount);
            const QColor amountColor = line.done ? kGreen : (line.isCredit ? kBlue : kRed);
            const double amountW =
                rp.text(QRectF(box.left() + 14, mid - textH / 2, right - box.left() - 14, textH), amount,
                        11.5, 600, amountColor, Qt::AlignLeft) +
                2;
            QString text = line.title + QStringLiteral(" — ") + line.date;
            if (line.done)
                text += line.isCredit ? QStringLiteral("  •  دریافت شد") : QStringLiteral("  •  پرداخت شد");
            const double textLeft = box.left() + 14 + amountW + 8;
            rp.text(QRectF(textLeft, mid - textH / 2, right - 12 - 8 - textLeft, textH), text, 11.5, 400,
                    line.done ? kGreen : kGrey);
        }
        ly += lineH;
    }
    return box.bottom();
}

double UnitsStatementView::draw(ReportPainter &rp) const
{
    double y = drawReportHeader(rp, 0, header());
    y += 18;
    for (const UnitsStatementCard &card : m_figures.cards)
        y = drawCard(rp, y, card) + 10;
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

double InvoiceImageView::draw(ReportPainter &rp) const
{
    double y = drawReportHeader(rp, 0, header());
    const double contentW = kWidth - 2 * kSide;
    const double right = kWidth - kSide;

    // Items.
    y = drawSectionTitle(rp, y + 22, QStringLiteral("اقلام هزینه"), 15) + 12;
    const double titleH = rp.lineHeight(13.5, 600);
    const double payerH = rp.lineHeight(11);
    for (const InvoiceImageItem &row : m_figures.items) {
        const double textH = titleH + (row.payerLine ? payerH : 0);
        const double h = std::max(34.0, textH);
        if (rp.visible(y, y + h)) {
            const CategoryStyle style = categoryStyle(row.item.category);
            const QRectF badge(right - 34, y + (h - 34) / 2, 34, 34);
            rp.fillRounded(badge, 10, withOpacity(style.color, 0.13));
            rp.icon(badge, style.icon, style.color, 18);
            const double amountW = rp.text(QRectF(kSide, y, badge.left() - kSide, h),
                                           groupedToman(row.item.amount), 13.5, 700, kText, Qt::AlignLeft) +
                                   2;
            const double textRight = badge.left() - 10;
            const double textLeft = kSide + amountW + 10;
            const double top = y + (h - textH) / 2;
            rp.text(QRectF(textLeft, top, textRight - textLeft, titleH), row.item.title, 13.5, 600, kText);
            if (row.payerLine)
                rp.text(QRectF(textLeft, top + titleH, textRight - textLeft, payerH), *row.payerLine, 11, 400,
                        kGrey);
        }
        y += h + 10;
    }
    rp.hline(kSide, right, y + 9, kBorder);
    y += 18;

    // Units.
    y = drawSectionTitle(rp, y + 8, QStringLiteral("سهم واحدها"), 15) + 12;
    const double headerTextH = rp.lineHeight(12, 700);
    const double headerH = 10 + headerTextH + 10;
    const double pillH = rp.pillHeight(QStringLiteral("check_circle"));
    const double rowContent = std::max({rp.lineHeight(13, 600), rp.lineHeight(13, 700), pillH});
    const double rowH = 10 + rowContent + 10;
    const QRectF table(kSide, y, contentW, headerH + m_figures.rows.size() * rowH);
    if (rp.visible(table.top(), table.bottom())) {
        ClippedBox clip(rp, table, 14);
        const QRectF head(table.left(), y, table.width(), headerH);
        rp.fillRect(head, kBoxFill);
        const Columns hc = columnsOf(head.adjusted(16, 10, -16, -10));
        rp.text(hc.first, QStringLiteral("واحد"), 12, 700, kGrey);
        rp.text(hc.second, QStringLiteral("سهم (تومان)"), 12, 700, kGrey);
        rp.text(hc.third, QStringLiteral("وضعیت پرداخت"), 12, 700, kGrey, Qt::AlignLeft);
        double ry = head.bottom();
        for (qsizetype i = 0; i < m_figures.rows.size(); ++i) {
            const InvoiceImageRow &row = m_figures.rows[i];
            const QRectF r(table.left(), ry, table.width(), rowH);
            if (rp.visible(r.top(), r.bottom())) {
                rp.fillRect(r, i % 2 == 0 ? QColor(Qt::white) : kRowAlt);
                const Columns c = columnsOf(r.adjusted(16, 10, -16, -10));
                rp.text(c.first.adjusted(0, 0, -6, 0), row.label, 13, 600, kText);
                rp.text(c.second, formatAmount(row.share), 13, 700, kText, Qt::AlignRight,
                        ReportPainter::Fit::shrink);
                const QString words = row.paid ? QStringLiteral("پرداخت شد") : QStringLiteral("پرداخت نشده");
                const QString icon = row.paid ? QStringLiteral("check_circle") : QStringLiteral("cancel");
                const QSizeF pill = rp.pillSize(words, icon);
                rp.pill(QRectF(c.third.left(), c.third.center().y() - pill.height() / 2,
                               qMin(pill.width(), c.third.width()), pill.height()),
                        words, row.paid ? kGreen : kRed, icon);
            }
            ry += rowH;
        }
    }
    y = table.bottom();

    // Units the invoice owes for costs they paid.
    if (!m_figures.creditors.isEmpty()) {
        y += 18;
        const double textH = rp.lineHeight(12.5, 700);
        const double lineH = std::max(17.0, textH) + 6;
        const QRectF box(kSide, y, contentW, 14 + m_figures.creditors.size() * lineH + 14);
        rp.fillRounded(box, 14, withOpacity(kBlue, 0.08));
        double ly = box.top() + 14;
        for (const auto &[unit, credit] : m_figures.creditors) {
            const double mid = ly + lineH / 2;
            rp.icon(QRectF(box.right() - 14 - 17, mid - 8.5, 17, 17), QStringLiteral("volunteer_activism"),
                    kBlue, 17);
            const double amountW =
                rp.text(QRectF(box.left() + 14, mid - textH / 2, box.width() - 28 - 17, textH),
                        groupedToman(credit), 12.5, 700, kBlue, Qt::AlignLeft) +
                2;
            const double textLeft = box.left() + 14 + amountW + 8;
            rp.text(QRectF(textLeft, mid - textH / 2, box.right() - 14 - 17 - 8 - textLeft, textH),
                    toPersianDigits(unitLabel(unit)) +
                        QStringLiteral(" — بستانکار بابت پرداخت هزینه‌ها"),
                    12.5, 400, kText);
            ly += lineH;
        }
        y = box.bottom();
    }

    return drawSummaryAndFooter(rp, y, 18, 18, true);
}

} // namespace ravelto::ui
