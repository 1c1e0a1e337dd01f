#pragma once

// Push buttons side by side in equal parts, their words at one size.
//
// A row of sibling buttons (the two days of a period, "CSV" and "fund", the
// segments of a choice) keeps one size for all its labels: the theme's, with
// the side padding made compact where a label needs that room, and where a label
// still does not fit its part, the size the longest needs, in whole pixels and
// never below the legible floor (fitFont, theme.h). Where a label does not fit
// even at the floor, the buttons stand one under the other, each the row's width;
// a row that may not stack (the connected segments of a choice) asks the width its
// labels need at the floor instead.
//
// The arrangement is a pure function of the width, the labels and the theme: the
// row answers heightForWidth from it and places its buttons in resizeEvent. A
// label changed after it was added is measured again by labelsChanged(). Its
// contents margins stand around the buttons.

#include "kit/layout.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QPushButton;

namespace ravelto::ui {

class ButtonRow : public QWidget {
    Q_OBJECT
public:
    explicit ButtonRow(QWidget *parent = nullptr, int spacing = 8);
    // The button becomes the row's and goes at its end.
    void addButton(QPushButton *button);
    QList<QPushButton *> buttons() const { return m_buttons; }
    // Whether the buttons stand one under the other where their labels do not fit side
    // by side at the floor (on by default).
    void setStacks(bool stacks);
    // A label or icon changed: the row measures again.
    void labelsChanged();

    // How the row stands at a width.
    struct Arrangement {
        bool stacked = false;
        bool compact = false;
        int pixelSize = 0; // the labels' fitted size, 0 for the theme's own
        int buttonHeight = 0;
    };
    Arrangement arrangementAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What every label needs at the floor, on the compact padding: the narrowest a
    // button may be.
    int leastButtonWidth() const;
    int buttonHeight() const;
    void place();
    QList<QPushButton *> m_buttons;
    int m_spacing;
    bool m_stacks = true;
    QStringList m_measured; // the labels as last measured
    HeightsByWidth m_heights;
};

} // namespace ravelto::ui
