#pragma once

// The two charts of the building report: twelve monthly bars of expenses with
// the collected part laid over each (a tap picks the month named in the
// header), and a ring of expense categories with a legend of whole
// percentages. Both are painted directly, one painter per chart; colours come
// from the current theme each time they paint.

#include "kit/components.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace ravelto::ui {

struct MonthBar {
    QString label; // the Jalali month name
    qint64 expenses = 0;
    std::optional<qint64> collected;
    bool operator==(const MonthBar &) const = default;
};

// The bar a tap at x (from the area's left edge) picks: bars are counted from
// the right edge, the oldest month rightmost; none outside 0 … count − 1 (a tap
// exactly on the left edge picks nothing).
std::optional<int> barIndexAt(double x, double width, int count);

// Where one bar and its collected part go in an area of width × height.
struct BarGeometry {
    QRectF bar;            // empty when the bar has no height
    QRectF collected;      // empty when nothing collected is drawn
    bool collectedRounded; // the collected part reaches the bar's top (within 1)
    double centerX;
    double slot;
};
// Slot = width ÷ n, bars at most 34 wide (0.56 of the slot), the lowest 22 kept for labels.
QList<BarGeometry> barGeometry(const QList<MonthBar> &bars, double width, double height);

class MonthlyBarChart : public ThemedWidget {
    Q_OBJECT
public:
    explicit MonthlyBarChart(QWidget *parent = nullptr);
    // New bars keep the selection (an index that no longer exists shows the last bar).
    void setBars(const QList<MonthBar> &bars);
    const QList<MonthBar> &bars() const { return m_bars; }
    // The shown bar: the picked one, else the last.
    int shownIndex() const;
    std::optional<int> selected() const { return m_selected; }
    // Bar colour: the theme's primary unless set; the collected part #10B981 unless set.
    void setBarColor(std::optional<QColor> color);
    void setCollectedColor(std::optional<QColor> color);
    void setAreaHeight(double height);
    // The painted area below the header, in widget coordinates.
    QRectF areaRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

Q_SIGNALS:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double headerHeight() const;
    QColor barColor() const;
    QColor collectedColor() const;

    QList<MonthBar> m_bars;
    std::optional<int> m_selected;
    std::optional<QColor> m_barColor;
    std::optional<QColor> m_collectedColor;
    double m_areaHeight = 180;
};

struct DonutSlice {
    QString label;
    qint64 amount = 0;
    QColor color;
    bool operator==(const DonutSlice &) const = default;
};

// One arc of the ring, in radians, clockwise from the top (start −π/2).
struct DonutArc {
    int slice; // index into the sorted slices
    double start;
    double sweep; // the drawn sweep: the slice's share less the gap, at least 0.01
};
// The slices largest first (stable for equal amounts).
QList<DonutSlice> sortedSlices(const QList<DonutSlice> &slices);
// The arcs of sorted slices over their total; a slice of 0 gets none.
QList<DonutArc> donutArcs(const QList<DonutSlice> &sorted);
// "۳۳٪": the whole percentage of amount in total, halves away from zero.
QString slicePercentText(qint64 amount, qint64 total);

class CategoryDonutCard : public ThemedWidget {
    Q_OBJECT
public:
    explicit CategoryDonutCard(QWidget *parent = nullptr);
    void setSlices(const QList<DonutSlice> &slices);
    const QList<DonutSlice> &slices() const { return m_sorted; }
    void setRingSize(double size);
    qint64 total() const { return m_total; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double legendRowHeight() const;
    int legendRows() const;

    QList<DonutSlice> m_sorted;
    qint64 m_total = 0;
    double m_ringSize = 150;
};

// A small coloured square and a label: one entry of a chart's legend.
class ChartLegendItem : public ThemedWidget {
    Q_OBJECT
public:
    ChartLegendItem(const QColor &color, const QString &label, QWidget *parent = nullptr);
    // A colour that follows the theme (the primary of the bar chart).
    void setColorProvider(std::function<QColor()> provider);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
    std::function<QColor()> m_provider;
    QString m_label;
};

} // namespace ravelto::ui
