#pragma once

// A layout that puts its widgets (chips) in a row and starts a new row when the
// width is used up, from the start side of the layout's direction.

#include <QLayout>
#include <QList>

namespace ravelto::ui {

class ChipFlow : public QLayout {
public:
    explicit ChipFlow(QWidget *parent = nullptr, int hGap = 8, int vGap = 8);
    ~ChipFlow() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
    int m_hGap;
    int m_vGap;
};

} // namespace ravelto::ui
