#pragma once

// A group of buttons laid out by the group itself, their labels at one size (the
// kit's ButtonRow, the invoice page's action chips). How it stands at a width (side
// by side or one under the other, at what size its labels are drawn, how tall each
// button is) is a pure function of the width, the labels and the theme: the group
// answers heightForWidth from it, keeping its answers per width, and places its
// buttons on every resize. A new text size or direction is measured and placed
// again; a changed label, once the group is told of it (follow()).

#include "kit/layout.h"
#include "kit/theme.h"

#include <QSizePolicy>
#include <QStringList>
#include <QWidget>

namespace ravelto::ui {

// How a group stands at a width.
struct GroupArrangement {
    bool stacked = false; // the buttons one under the other, each the group's width
    bool compact = false; // on the compact side padding
    bool wrapped = false; // every label over two lines at its own size
    int pixelSize = 0;    // the labels' one fitted size, 0 for their own
    int itemHeight = 0;   // the height of each button
    // Takes one label's fitting (fitFont) into the one size, the smallest any label
    // needs; whether that label fits.
    bool take(const FittedFont &fitted);
};

class FittedGroup : public QWidget {
    Q_OBJECT
public:
    using Arrangement = GroupArrangement;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // Its height is the one of its width (a fixed policy would hold it to its hint's).
    FittedGroup(QSizePolicy::Policy horizontal, QWidget *parent);
    // The height at a width, the contents margins included.
    virtual int heightAt(int width) const = 0;
    // Puts the buttons where the arrangement at the present width has them.
    virtual void place() = 0;
    // What the arrangement follows besides the width and the theme (the labels, as
    // the group writes them down): measured again where it changed (or `always`),
    // then placed.
    void follow(const QStringList &measured, bool always = false);

    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void measureAgain();
    QStringList m_measured;
    HeightsByWidth m_heights;
};

} // namespace ravelto::ui
