#pragma once

// What the kit's text cache (text_cache.h) shapes, for tests: while noting, every
// text laid out anew (not drawn from what was kept) is noted with what it was laid
// out for, so a test sees what a layout pass shaped and at which widths. Apart from
// text_cache.h, which every widget includes, so that it stays out of their builds.

#include <QFont>
#include <QList>
#include <QString>

namespace ravelto::ui::text_cache {

struct Shaping {
    enum class Kind { line, advance, wrap, elide };
    Kind kind = Kind::line;
    QString text;
    QFont font;
    double width = 0; // of a wrap or a shortening
    int maxLines = 0; // of a wrap
};

// Starts (forgetting what was noted) or stops noting, on this thread.
void noteShapings(bool note);
QList<Shaping> notedShapings();

} // namespace ravelto::ui::text_cache
