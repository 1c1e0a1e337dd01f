/*
 * Draws the report's monthly bar chart, the category donut with its legend, and the small
 * colour-and-label items of a chart legend. The geometry is kept in free functions that need no
 * widget: barGeometry and barIndexAt share one right-to-left slot layout, so a press finds the
 * column that was painted, and donutArcs turns sorted amounts into angles. The widgets hold the
 * data and recompute the geometry when they paint. Bar chart and donut give a size hint of 0 when
 * they have nothing to show, so setters that can change the height call updateGeometry besides
 * update.
 */
#include "buildings/report_charts.h"

#include "core/accounting.h"
#include "core/format.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace ravelto::ui {
namespace {

constexpr double kLabelBand = 22; // below the baseline, for the month labels
constexpr double kMaxBarWidth = 34;
constexpr double kBarRadius = 6;
constexpr double kHeaderGap = 8;
constexpr double kRingWidth = 18;
constexpr double kRingMargin = 4;
constexpr double kArcGap = 0.035;
constexpr double kMinArc = 0.01;
constexpr int kLegendMax = 6;
const QColor kCollected(0x10, 0xB9, 0x81);

// A rectangle with only its top corners rounded.
QPainterPath topRounded(const QRectF &r, double radius)
{
    QPainterPath path;
    // Capped at half the width, so the two corners do not cross, and at the height, so they do not
    // start below the base: a bar 33.6 wide and 3 high gets a radius of 3 instead of 6.
    const double rad = std::min({radius, r.width() / 2, r.height()});
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + rad);
    path.quadTo(r.left(), r.top(), r.left() + rad, r.top());
    path.lineTo(r.right() - rad, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + rad);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

// ---- bar chart ----

std::optional<int> barIndexAt(double x, double width, int count)
{
    if (count <= 0 || width <= 0)
        return std::nullopt;
    // Counted from the right edge, where bar 0 stands. With width 360 and 6 bars a slot is 60: x =
    // 350 gives 10 / 60, bar 0; x = 10 gives 350 / 60, bar 5; x = 0 gives exactly 6, which is
    // outside.
    const int k = int(std::floor((width - x) / (width / count)));
    if (k < 0 || k >= count)
        return std::nullopt;
    return k;
}

QList<BarGeometry> barGeometry(const QList<MonthBar> &bars, double width, double height)
{
    QList<BarGeometry> out;
    const int n = int(bars.size());
    if (n == 0)
        return out;
    const double slot = width / n;
    // Six bars on 360 have slots of 60 and are 33.6 wide; fewer bars reach the cap of 34 and leave
    // more room between them.
    const double barWidth = std::min(0.56 * slot, kMaxBarWidth);
    qint64 max = 0;
    for (const MonthBar &b : bars)
        max = std::max(max, b.expenses);
    const double base = height - kLabelBand;
    out.reserve(n);
    for (int j = 0; j < n; ++j) {
        const MonthBar &b = bars[j];
        BarGeometry g{};
        g.slot = slot;
        // Bar 0 is centred in the rightmost slot: at 330 for width 360 and 6 bars, then 270, 210
        // and so on to 30.
        g.centerX = width - (j + 0.5) * slot;
        const double left = g.centerX - barWidth / 2;
        const double bh = max > 0 ? double(std::max<qint64>(b.expenses, 0)) * base / double(max) : 0.0;
        if (bh > 0)
            g.bar = QRectF(left, base - bh, barWidth, bh);
        if (b.collected && max > 0) {
            // The collected amount is held between 0 and the month's expenses, so its bar cannot
            // rise above the one it is drawn over. With a largest month of 200 and a base of 100,
            // expenses of 100 with 120 collected give a height of 50 for both.
            const double ch = double(std::clamp<qint64>(*b.collected, 0, std::max<qint64>(b.expenses, 0))) *
                              base / double(max);
            if (ch > 0)
                g.collected = QRectF(left, base - ch, barWidth, ch);
            // Within one pixel of the bar's top the collected part needs the same round corners,
            // or its square ones would stick out of the bar.
            g.collectedRounded = ch >= bh - 1;
        }
        out.append(g);
    }
    return out;
}

MonthlyBarChart::MonthlyBarChart(QWidget *parent) : ThemedWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; Left and Right show the month beside, as a tap on its bar does.
    setFocusPolicy(Qt::StrongFocus);
}

void MonthlyBarChart::setBars(const QList<MonthBar> &bars)
{
    if (bars == m_bars)
        return;
    // The height depends on the bars only through there being any, so the layout is asked again
    // just when that changes. The selected index stays as it is and may then stand for another
    // month.
    const bool resize = bars.isEmpty() != m_bars.isEmpty();
    m_bars = bars;
    if (resize)
        updateGeometry();
    update();
}

int MonthlyBarChart::shownIndex() const
{
    const int n = int(m_bars.size());
    // A selection left over from a longer list falls back to the last bar, the newest month. An
    // empty list gives -1, so callers check for bars before they use the result as an index.
    if (m_selected && *m_selected >= 0 && *m_selected < n)
        return *m_selected;
    return n - 1;
}

void MonthlyBarChart::setBarColor(std::optional<QColor> color)
{
    m_barColor = color;
    update();
}

void MonthlyBarChart::setCollectedColor(std::optional<QColor> color)
{
    m_collectedColor = color;
    update();
}

void MonthlyBarChart::setAreaHeight(double height)
{
    m_areaHeight = height;
    updateGeometry();
    update();
}

QColor MonthlyBarChart::barColor() const
{
    // Read from the theme at each call, so a chart without a colour of its own follows a theme
    // change at its next paint.
    return m_barColor.value_or(currentTheme().primary());
}

QColor MonthlyBarChart::collectedColor() const
{
    return m_collectedColor.value_or(kCollected);
}

double MonthlyBarChart::headerHeight() const
{
    const Theme &t = currentTheme();
    return std::ceil(
        std::max({QFontMetricsF(t.font(12, 700)).height(), QFontMetricsF(t.font(13, 700)).height(),
                  QFontMetricsF(t.font(11.5)).height()}));
}

QRectF MonthlyBarChart::areaRect() const
{
    const double top = headerHeight() + kHeaderGap;
    return QRectF(0, top, width(), m_areaHeight);
}

QSize MonthlyBarChart::sizeHint() const
{
    if (m_bars.isEmpty())
        return QSize(0, 0);
    return QSize(360, int(std::ceil(headerHeight() + kHeaderGap + m_areaHeight)));
}

QSize MonthlyBarChart::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void MonthlyBarChart::mousePressEvent(QMouseEvent *event)
{
    const QRectF area = areaRect();
    if (event->button() != Qt::LeftButton || !area.contains(event->position())) {
        ThemedWidget::mousePressEvent(event);
        return;
    }
    // The whole column counts, the label band and the space above a short bar included, so a month
    // without expenses can be picked too.
    const std::optional<int> k =
        barIndexAt(event->position().x() - area.left(), area.width(), int(m_bars.size()));
    if (!k)
        return;
    m_selected = *k;
    update();
    // A press on the month already shown emits again; the arrow keys emit only on a change.
    Q_EMIT selectionChanged(*k);
}

void MonthlyBarChart::paintEvent(QPaintEvent *)
{
    if (m_bars.isEmpty())
        return;
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int shown = shownIndex();
    const MonthBar &bar = m_bars[shown];
    const bool rtl = isRightToLeft();

    // Header: the month at the start side; its expenses and the collected part at the end side.
    const double hh = headerHeight();
    const QFont labelFont = t.font(12, 700);
    const QFont amountFont = t.font(13, 700);
    const QFont collectedFont = t.font(11.5);
    paintTextLine(p, QRectF(0, 0, width(), hh), bar.label, labelFont, withOpacity(t.onSurface(), 0.6),
                  Qt::AlignLeading, rtl);

    const QString amountText = formatToman(bar.expenses);
    const QString collectedText =
        bar.collected ? QStringLiteral("(وصول ") + formatAmount(*bar.collected) + QStringLiteral(")")
                      : QString();
    const double amountWidth = text_cache::advance(amountText, amountFont);
    const double collectedWidth = text_cache::advance(collectedText, collectedFont);
    // In a right-to-left row the end side is the left: the collected text is outermost.
    double x = rtl ? 0 : width();
    // Hands out boxes from the outer edge inwards: each call takes the next w pixels and moves x
    // past them. Called with kHeaderGap and the result unused, it only leaves a gap, so the order
    // of the calls is the order of the texts.
    auto place = [&](double w) {
        const QRectF r = rtl ? QRectF(x, 0, w, hh) : QRectF(x - w, 0, w, hh);
        x = rtl ? x + w : x - w;
        return r;
    };
    if (!collectedText.isEmpty()) {
        paintTextLine(p, place(collectedWidth), collectedText, collectedFont, kCollected, Qt::AlignHCenter,
                      rtl);
        place(kHeaderGap);
    }
    paintTextLine(p, place(amountWidth), amountText, amountFont, t.onSurface(), Qt::AlignHCenter, rtl);

    // The drawing area.
    const QRectF area = areaRect();
    p.translate(area.topLeft());
    const double w = area.width();
    const double h = area.height();
    const double base = h - kLabelBand;
    p.setPen(QPen(withOpacity(t.onSurface(), 0.08), 1));
    for (int j = 1; j <= 3; ++j) {
        const double y = base - base * j / 3.0;
        p.drawLine(QPointF(0, y), QPointF(w, y));
    }
    p.drawLine(QPointF(0, base), QPointF(w, base));

    const QList<BarGeometry> geometry = barGeometry(m_bars, w, h);
    const QColor barFill = barColor();
    const QColor collectedFill = collectedColor();
    p.setPen(Qt::NoPen);
    const QColor labelColor = withOpacity(t.onSurface(), 0.55);
    for (int j = 0; j < int(geometry.size()); ++j) {
        const BarGeometry &g = geometry[j];
        const bool selected = j == shown;
        if (!g.bar.isEmpty()) {
            p.setBrush(selected ? barFill : withOpacity(barFill, 0.45));
            p.drawPath(topRounded(g.bar, kBarRadius));
        }
        // Painted second, since it covers the lower part of the expense bar.
        if (!g.collected.isEmpty()) {
            p.setBrush(selected ? collectedFill : withOpacity(collectedFill, 0.7));
            if (g.collectedRounded)
                p.drawPath(topRounded(g.collected, kBarRadius));
            else
                p.drawRect(g.collected);
        }
    }
    for (int j = 0; j < int(geometry.size()); ++j) {
        const BarGeometry &g = geometry[j];
        const QFont font = t.font(10.5, j == shown ? 700 : 500);
        paintTextLine(p, QRectF(g.centerX - g.slot / 2, base + 5, g.slot, QFontMetricsF(font).height()),
                      text_cache::elided(m_bars[j].label, font, g.slot), font, labelColor, Qt::AlignHCenter,
                      rtl);
    }
    if (showsFocusRing(this)) {
        // Around the shown month's column, the keyboard's place in the chart.
        const BarGeometry &g = geometry[shown];
        // The ring spans the widget's full height, header included, so the shift to the drawing
        // area has to be undone first.
        p.resetTransform();
        paintFocusRing(p, QRectF(area.left() + g.centerX - g.slot / 2, 0, g.slot, height()), t.scaled(8));
    }
}

void MonthlyBarChart::keyPressEvent(QKeyEvent *event)
{
    // The months run from the right (the oldest) to the left: Left shows the next one.
    const int key = event->key();
    const int n = int(m_bars.size());
    // The keypad flag is ignored because arrow keys may carry it; with another modifier the key is
    // left to the base class.
    if (n > 0 && (key == Qt::Key_Left || key == Qt::Key_Right) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        // At either end the clamp gives the index already shown: nothing is emitted, but the key
        // is still accepted and not passed on.
        const int to = std::clamp(shownIndex() + (key == Qt::Key_Left ? 1 : -1), 0, n - 1);
        if (to != shownIndex()) {
            m_selected = to;
            update();
            Q_EMIT selectionChanged(to);
        }
        return event->accept();
    }
    ThemedWidget::keyPressEvent(event);
}

// ---- donut ----

QList<DonutSlice> sortedSlices(const QList<DonutSlice> &slices)
{
    QList<DonutSlice> sorted = slices;
    // Stable, so slices of equal amount keep the order they were given in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DonutSlice &a, const DonutSlice &b) { return a.amount > b.amount; });
    return sorted;
}

QList<DonutArc> donutArcs(const QList<DonutSlice> &sorted)
{
    QList<DonutArc> arcs;
    qint64 total = 0;
    for (const DonutSlice &s : sorted)
        total += std::max<qint64>(s.amount, 0);
    if (total < 1)
        return arcs;
    // Twelve o'clock: the angles here run clockwise from three o'clock.
    double start = -M_PI / 2;
    for (int i = 0; i < int(sorted.size()); ++i) {
        const double sweep = double(sorted[i].amount) * 2 * M_PI / double(total);
        if (sweep <= 0)
            continue;
        // Each arc gives up half the gap at either end while start moves on by the full sweep, so
        // the gaps do not add up. Amounts of 3 and 1 give sweeps of 4.712 and 1.571 and arcs of
        // 4.677 and 1.536. A sweep below the gap would turn negative, hence kMinArc. The index is
        // the one in sorted, so a skipped slice does not shift the colours.
        arcs.append(DonutArc{i, start + kArcGap / 2, std::max(sweep - kArcGap, kMinArc)});
        start += sweep;
    }
    return arcs;
}

QString slicePercentText(qint64 amount, qint64 total)
{
    return toPersianDigits(QString::number(roundedPercent(amount, total))) + QStringLiteral("٪");
}

CategoryDonutCard::CategoryDonutCard(QWidget *parent) : ThemedWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CategoryDonutCard::setSlices(const QList<DonutSlice> &slices)
{
    // Sorted before the comparison, so the same slices in another order cause no repaint, ties
    // aside.
    QList<DonutSlice> sorted = sortedSlices(slices);
    if (sorted == m_sorted)
        return;
    m_sorted = std::move(sorted);
    m_total = 0;
    for (const DonutSlice &s : m_sorted)
        m_total += s.amount;
    updateGeometry();
    update();
}

void CategoryDonutCard::setRingSize(double size)
{
    m_ringSize = size;
    updateGeometry();
    update();
}

double CategoryDonutCard::legendRowHeight() const
{
    const Theme &t = currentTheme();
    return std::max(10.0, QFontMetricsF(t.font(12, 700)).height()) + 6;
}

int CategoryDonutCard::legendRows() const
{
    return int(std::min<qsizetype>(m_sorted.size(), kLegendMax));
}

QSize CategoryDonutCard::sizeHint() const
{
    if (m_total < 1)
        return QSize(0, 0);
    const Theme &t = currentTheme();
    double legend = legendRows() * legendRowHeight();
    if (m_sorted.size() > kLegendMax)
        legend += QFontMetricsF(t.font(11)).height();
    // Ring, a gap of 16 and 160 for the legend. With 8 slices the legend is six rows and a line
    // for the other two; the taller of ring and legend sets the height.
    return QSize(int(m_ringSize) + 16 + 160, int(std::ceil(std::max(m_ringSize, legend))));
}

QSize CategoryDonutCard::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void CategoryDonutCard::paintEvent(QPaintEvent *)
{
    if (m_total < 1)
        return;
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool rtl = isRightToLeft();
    const double ring = m_ringSize;
    const double top = (height() - ring) / 2;
    const QRectF box(rtl ? width() - ring : 0, top, ring, ring);

    // The ring.
    const double r = std::min(box.width(), box.height()) / 2 - (kRingMargin + kRingWidth / 2);
    const QRectF ringRect(box.center().x() - r, box.center().y() - r, 2 * r, 2 * r);
    QPen pen(withOpacity(t.onSurface(), 0.06), kRingWidth);
    // Round or square caps would reach past the ends of an arc and fill the gaps.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ringRect);
    // Both angles change sign for Qt: -π/2 becomes 90 degrees, or 1440 sixteenths, and a negative
    // span runs clockwise.
    for (const DonutArc &arc : donutArcs(m_sorted)) {
        pen.setColor(m_sorted[arc.slice].color);
        p.setPen(pen);
        // Qt counts 1/16 degrees counter-clockwise from three o'clock.
        p.drawArc(ringRect, int(std::lround(-arc.start * 180 / M_PI * 16)),
                  int(std::lround(-arc.sweep * 180 / M_PI * 16)));
    }

    // The count in the middle.
    const QFont countFont = t.font(20, 800);
    const QFont wordFont = t.font(11);
    const double countH = QFontMetricsF(countFont).height();
    const double wordH = QFontMetricsF(wordFont).height();
    const double y0 = box.center().y() - (countH + wordH) / 2;
    paintTextLine(p, QRectF(box.left(), y0, box.width(), countH),
                  toPersianDigits(QString::number(m_sorted.size())), countFont, t.onSurface(),
                  Qt::AlignHCenter, rtl);
    paintTextLine(p, QRectF(box.left(), y0 + countH, box.width(), wordH), QStringLiteral("دسته"), wordFont,
                  withOpacity(t.onSurface(), 0.55), Qt::AlignHCenter, rtl);

    // The legend, beside the ring.
    const double legendLeft = rtl ? 0 : ring + 16;
    const double legendWidth = std::max(0.0, width() - ring - 16);
    const double rowH = legendRowHeight();
    const bool more = m_sorted.size() > kLegendMax;
    const double moreH = more ? QFontMetricsF(t.font(11)).height() : 0;
    // Centres the rows and the closing line as one block beside the ring.
    double y = (height() - (legendRows() * rowH + moreH)) / 2;
    const QFont labelFont = t.font(12);
    const QFont pctFont = t.font(12, 700);
    for (int i = 0; i < legendRows(); ++i) {
        const DonutSlice &s = m_sorted[i];
        const QRectF row(legendLeft, y, legendWidth, rowH);
        const double cy = row.center().y();
        const QString pct = slicePercentText(s.amount, m_total);
        const double pctW = text_cache::advance(pct, pctFont);
        // start side: square, gap 8, label; end side: the percentage
        const QRectF square(rtl ? row.right() - 10 : row.left(), cy - 5, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(s.color);
        p.drawRoundedRect(square, 3, 3);
        // 18 is the square with its gap, 8 the space before the percentage. With a legend of 160
        // and a percentage of 30 the label gets 104; on a narrow card it stops at 0 instead of
        // going negative.
        const double labelW = std::max(0.0, legendWidth - 18 - pctW - 8);
        const QRectF labelRect(rtl ? square.left() - 8 - labelW : square.right() + 8, row.top(), labelW,
                               rowH);
        const QRectF pctRect(rtl ? row.left() : row.right() - pctW, row.top(), pctW, rowH);
        paintTextLine(p, labelRect, text_cache::elided(s.label, labelFont, labelW), labelFont, t.onSurface(),
                      Qt::AlignLeading, rtl);
        paintTextLine(p, pctRect, pct, pctFont, t.onSurface(), Qt::AlignHCenter, rtl);
        y += rowH;
    }
    if (more) {
        paintTextLine(p, QRectF(legendLeft, y, legendWidth, moreH),
                      QStringLiteral("و ") + toPersianDigits(QString::number(m_sorted.size() - kLegendMax)) +
                          QStringLiteral(" دسته دیگر"),
                      t.font(11), withOpacity(t.onSurface(), 0.5), Qt::AlignLeading, rtl);
    }
}

// ---- legend item ----

ChartLegendItem::ChartLegendItem(const QColor &color, const QString &label, QWidget *parent)
    : ThemedWidget(parent), m_color(color), m_label(label)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChartLegendItem::setColorProvider(std::function<QColor()> provider)
{
    // The provider is asked at each paint and outranks the fixed colour, so a colour taken from
    // the theme stays current; an empty one brings m_color back.
    m_provider = std::move(provider);
    update();
}

QSize ChartLegendItem::sizeHint() const
{
    const QFont font = currentTheme().font(11);
    // 10 for the square and 5 for the gap, the same 15 that paintEvent keeps clear of the text.
    return QSize(int(std::ceil(10 + 5 + text_cache::advance(m_label, font))),
                 int(std::ceil(std::max(10.0, QFontMetricsF(font).height()))));
}

void ChartLegendItem::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRightToLeft();
    const QRectF square(rtl ? width() - 10 : 0, (height() - 10) / 2.0, 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(m_provider ? m_provider() : m_color);
    p.drawRoundedRect(square, 3, 3);
    const QRectF text(rtl ? 0 : 15, 0, width() - 15, height());
    paintTextLine(p, text, m_label, t.font(11), t.onSurface(), Qt::AlignLeading, rtl);
}

} // namespace ravelto::ui
