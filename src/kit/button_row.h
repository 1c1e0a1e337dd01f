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
// row answers heightForWidth from it and places its buttons on every resize
// (FittedGroup, as the invoice page's action chips do). A
// label changed after it was added is measured again by labelsChanged(). Its
// contents margins stand around the buttons.

#include "kit/fitted_group.h"

#include <QList>

class QPushButton;

namespace ravelto::ui {

class ButtonRow : public FittedGroup {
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

    // How the row stands at a width (never wrapped).
    Arrangement arrangementAt(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    int heightAt(int width) const override;
    void place() override;

private:
    // What every label needs at the floor, on the compact padding: the narrowest a
    // button may be.
    int leastButtonWidth() const;
    int buttonHeight() const;
    QStringList measuredLabels() const;
    QList<QPushButton *> m_buttons;
    int m_spacing;
    bool m_stacks = true;
};

} // namespace ravelto::ui
