#pragma once

// Laid-out text, kept between layouts and paints: the one place the widgets and
// painters measure and shape text.
//
// A row, a badge or a label draws the same words in the same font on every paint,
// and a layout asks the same widget its height at the same few widths over and over;
// laying text out (shaping, bidi, glyph look-ups, line breaking) is most of what
// either costs. So:
//  - line() lays one line out once and draws it from its QStaticText after that;
//  - advance() is a line's width, without making the QStaticText;
//  - wrapped() breaks a text into the lines it takes at a width, once per text, font,
//    width and line limit: a size computation (heightForWidth, sizeHint) asks it, and
//    the paint that follows draws the same lines (each through line()). A text whose
//    lines all fit the width is answered from their kept advances, so the many wide
//    widths a layout passes through shape nothing; only a width that breaks it does.
//
// What is kept is keyed by text and font (and direction, width, limit), not by
// colour, so a switch between light and dark keeps it all; a new text scale asks for
// new fonts, and the theme forgets everything kept then (clear()). Each kind holds a
// few thousand entries and starts afresh when full. One store per thread (a report
// may be drawn away from the window's thread), so there is no lock.

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>

class QPainter;

namespace ravelto::ui::text_cache {

struct Line {
    QStaticText text;
    double width = 0;   // the advance of the line
    double ascent = 0;  // of the font
    double descent = 0; // of the font
    double leading = 0; // of the font, rounded up as drawText places the first line
};

// The line, laid out left to right or right to left as a paragraph.
Line line(const QString &text, const QFont &font, bool rtl);

// Draws the line with its top-left corner at the point (the top of the
// ascent, the leading above it as drawText leaves it), in the painter's pen.
void draw(QPainter &painter, const QPointF &topLeft, const Line &line, const QFont &font);

// The advance of a text on one line.
double advance(const QString &text, const QFont &font);

// How a text breaks: at word boundaries, and inside a word only when the word alone
// is wider than the line (the painted rows), or at word boundaries only, a longer
// word running past the width (as a word-wrapped QLabel does).
enum class Breaks { wordsOrAnywhere, words };

struct Wrapped {
    QStringList lines;     // as shown: trimmed, the last ending in "…" when the limit cut the text
    QList<double> widths;  // the advance of each line
    double lineHeight = 0; // ascent + descent of the font
    double leading = 0;    // between two lines, as drawText puts it
    bool cut = false;      // the limit left words out
    // The height of the lines one under the other, as drawText sets them, and
    // where the top of each line is (the leading above it, on a whole pixel).
    double height() const;
    double lineTop(qsizetype line) const;
    double widest() const;
};

// The lines of the text at the width, at most `maxLines` of them (0: no limit). Hard
// line breaks ('\n') start a new line.
Wrapped wrapped(const QString &text, const QFont &font, double width, int maxLines = 0,
                Breaks breaks = Breaks::wordsOrAnywhere);

// The text shortened with "…" at its end to fit the width (the text itself when it fits).
QString elided(const QString &text, const QFont &font, double width);

// A line of parts joined by the separator whose last part (a number a manager reads or
// dials: a mobile, an amount) must stand whole: the parts before it give way first,
// each from the first on shortened with "…" or, with no room for a word of it, left
// out; the last part alone stands whole whatever the width.
QString elidedBeforeLast(const QStringList &parts, const QString &separator, const QFont &font, double width);

// How many texts have been laid out since the start (a line, an advance, or a wrap
// or a shortening that was not kept yet and needed breaking): tests and benchmarks
// count the shaping a pass does.
quint64 shapings();

// How many entries are kept now (for tests and benchmarks), and forgetting them.
int size();
void clear();

} // namespace ravelto::ui::text_cache
