#pragma once

// A layout that sets its items side by side, the first at the start, while they
// fit the width (at their size hints, a stretched item at its least width), and one
// under the other, each the full width,
// when they do not: a bottom bar's total beside its button, or above it in a narrow
// window at a large text size. Which of the two is decided from the width and the
// items' hints alone, so a pass settles; the heights it answers are kept per width
// until the layout is invalidated.

#include <QLayout>
#include <QList>

namespace ravelto::ui {

class RowOrColumn : public QLayout {
public:
    explicit RowOrColumn(QWidget *parent = nullptr, int spacing = 16, int perRow = 0);
    ~RowOrColumn() override;

    // An item with a stretch takes what the others leave of a row.
    void addWidget(QWidget *widget, int stretch = 0);
    void addLayout(QLayout *layout, int stretch = 0);
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void invalidate() override;

    // Whether the items stand one under the other at that width (the layout's own).
    bool stacksAt(int width) const;

private:
    struct Entry {
        QLayoutItem *item;
        int stretch;
    };
    int itemHeight(QLayoutItem *item, int width) const;
    // The shown items, in rows as they stand side by side.
    QList<QList<Entry>> rows() const;
    // Each item's width in a row of that width.
    QList<int> widthsInRow(const QList<Entry> &row, int width) const;
    QList<Entry> m_items;
    int m_spacing;
    int m_perRow;
    mutable QList<QPair<int, int>> m_heights; // (width, height) since the last invalidate
};

} // namespace ravelto::ui
