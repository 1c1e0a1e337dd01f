#pragma once

// Laid-out lines of text for the painters, kept between paints. A row, a badge
// or a label draws the same words in the same font on every paint; laying them
// out (shaping, bidi, glyph look-ups) is most of what such a paint costs, so each
// line is laid out once and drawn from its QStaticText after that.
//
// A line is kept by its text, font and direction, not by its colour (the pen
// gives that when it is drawn), so a switch between light and dark keeps every
// line; a new text scale asks for new fonts and so for new lines. The cache holds
// a few thousand lines and starts afresh when it is full.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QStaticText>
#include <QString>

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

// How many lines are kept now (for tests and benchmarks), and forgetting them.
int size();
void clear();

} // namespace ravelto::ui::text_cache
