#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <Qt>
#include <array>
#include <utility>

class QAbstractScrollArea;
class QLayout;
class QWidget;

namespace ravelto::ui {

// Padding of a page body: the sides centre the content at most 880 wide and are
// never below 20 (nor above 4000); top and bottom as given.
QMargins pagePaddingForWidth(int windowWidth, int top = 12, int bottom = 100);
// The same for the window that holds the widget.
QMargins pagePadding(const QWidget *context, int top = 12, int bottom = 100);

// A window at least 1000 logical pixels wide.
bool isWideWidth(int windowWidth);
bool isWideLayout(const QWidget *context);

// The width of the window that holds the widget (the widget's own when it has none).
int windowWidthOf(const QWidget *context);

// The start side of a line in that direction, as an absolute side: a Latin text
// (which would otherwise sit on the left in right to left) and a painter that
// follows a right-to-left direction (which would mirror a side that is not
// absolute) keep it there.
Qt::Alignment startSide(bool rightToLeft);

// The start side of a line in the application's direction, for Latin text too
// (which would otherwise sit on the left in right to left), vertically centred.
Qt::Alignment startAlignment();

// The heights a widget has answered for the widths a layout asked. QBoxLayout
// remembers the height of one width only, and one pass of a layout asks several
// (the column's, the row's, the scroll area's): a widget whose height depends on
// wrapped text keeps its answers here, so a pass costs one computation per width.
// The answers are kept while the look (themeGeneration) stays; the widget calls
// forget() whenever what its height follows changes (its texts, its figures).
class HeightsByWidth {
public:
    template <class Compute> int at(int width, Compute &&compute) const
    {
        sync();
        for (int i = 0; i < m_count; ++i)
            if (m_kept[i].first == width)
                return m_kept[i].second;
        const int height = std::forward<Compute>(compute)(width);
        m_kept[m_next] = {width, height};
        m_next = (m_next + 1) % kKept;
        m_count = m_count < kKept ? m_count + 1 : kKept;
        return height;
    }
    void forget() const { m_count = 0, m_next = 0; }

private:
    static constexpr int kKept = 4;
    void sync() const;
    mutable std::array<std::pair<int, int>, kKept> m_kept{};
    mutable int m_count = 0;
    mutable int m_next = 0;
    mutable quint64 m_look = 0;
};

// A vertical scroll bar that keeps its room whether or not there is anything to
// scroll: it is always laid out (the kit's style draws nothing while nothing
// scrolls), so the width of the content never depends on its height. A bar that
// came and went with the content's height would narrow the content, which wraps
// taller, or widen it, and a height that sits at the viewport's edge would show and
// hide it for ever. Every area that scrolls a page's or a sheet's column is set so.
void keepScrollBarRoom(QAbstractScrollArea *area);
// The room that bar takes (0 for an area that does not keep it).
int scrollBarRoom(const QAbstractScrollArea *area);
// Scrolls every column around the widget (each vertical scroll area it stands in,
// the innermost first) so that it is in sight. Qt does this only when Tab moves
// within one column; the window calls it when Tab or Shift+Tab brings the focus in
// from outside (from a page's floating button round to the first control of its
// column, scrolled out of sight).
void revealInColumns(QWidget *widget);
// Padding inside such an area: the side the bar stands on (the left in right to
// left) leaves it its room out of the padding, so the content stands where it would
// in the window without a bar.
QMargins besideScrollBar(const QMargins &padding, const QAbstractScrollArea *area);

// Holds the layouts of a shown view while one refresh changes many of its parts.
// Qt lays out every layout above a widget it shows at once, so a refresh that adds
// forty cards to a shown column (each shown after the refresh, one by one) or shows
// a few sections laid the whole view out forty times. Held, the layouts wait; at the
// end the widgets the refresh added are shown, still held, and the layouts are let
// go: one pass lays the view out, before its next frame is painted. A hidden view
// holds nothing (nothing is laid out until it shows). StoreListener holds its view
// around every refresh, so every view and page gets it by construction.
//
//   {
//       const LayoutHold hold(this);
//       rebuildRows();
//   }
class LayoutHold {
public:
    explicit LayoutHold(QWidget *view);
    ~LayoutHold();
    LayoutHold(const LayoutHold &) = delete;
    LayoutHold &operator=(const LayoutHold &) = delete;

private:
    QList<QPointer<QLayout>> m_held;
};

// Tab follows the reading order of these parts of a page, one after another: the Tab
// stops inside each (its own included) come after those of the parts before it. Qt
// puts a widget made later (a row a refresh made anew) after every control made
// before it, wherever it stands; a page that rebuilds rows calls this after the
// rebuild with the part before them and the part that holds them.
void keepTabStopsInOrder(const QList<QWidget *> &parts);
// Puts the Tab stops of `part` (its own and those inside it, in the order they were
// made) right after the last stop of `after` (the same), where Qt put a widget made
// later after everything: a card made after the others stands after the card before it.
void placeTabStopsAfter(QWidget *after, QWidget *part);

} // namespace ravelto::ui
