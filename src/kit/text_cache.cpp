/*
 * Looks each text up in the calling thread's store and shapes it only on a miss, so a repeated
 * layout or paint costs a hash lookup. The lookups share one order: find the key, make room,
 * shape, insert, and hand back a copy. Widths rest on advance(): line() takes its width from it,
 * while wrapped() (through layOut()) and elided() ask it first whether the text fits as it stands.
 * Alongside the kept entries runs a record of the shaping done: a counter shared by the threads
 * and, while noting is on, a list per thread.
 */
#include "kit/text_cache.h"

#include "kit/text_cache_notes.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>
#include <atomic>
#include <cmath>

namespace ravelto::ui::text_cache {

namespace {

struct LineKey {
    QString text;
    QFont font;
    bool rtl = false;
    // The cheap comparison comes first, the text and the font after it.
    bool operator==(const LineKey &o) const { return rtl == o.rtl && text == o.text && font == o.font; }
};

// Equal keys must hash alike: a field hashed here has to be compared in operator== too, or a kept
// line would not be found again.
size_t qHash(const LineKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.rtl);
}

struct AdvanceKey {
    QString text;
    QFont font;
    bool operator==(const AdvanceKey &o) const { return text == o.text && font == o.font; }
};

size_t qHash(const AdvanceKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font);
}

struct WrapKey {
    QString text;
    QFont font;
    // Whole units make the width safe to compare and hash: 100 and 100.004 both become 6400 and
    // share an entry.
    qint64 width = 0; // in 1/64 of a pixel, as the text engine counts
    int maxLines = 0;
    Breaks breaks = Breaks::wordsOrAnywhere;
    bool operator==(const WrapKey &o) const
    {
        return width == o.width && maxLines == o.maxLines && breaks == o.breaks && text == o.text &&
               font == o.font;
    }
};

size_t qHash(const WrapKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.maxLines, int(key.breaks));
}

constexpr qsizetype kMostLines = 4096;
constexpr qsizetype kMostAdvances = 8192;
constexpr qsizetype kMostWrapped = 2048;

// One store per thread: a report may be drawn away from the window's thread.
struct Store {
    QHash<LineKey, Line> lines;
    QHash<AdvanceKey, double> advances;
    QHash<WrapKey, Wrapped> wrapped;
    QHash<WrapKey, QString> elided;
    bool noting = false;
    QList<Shaping> noted;
};

// Made at a thread's first call and gone when the thread ends; a reference to it must not be
// passed to another thread.
Store &store()
{
    thread_local Store kept;
    return kept;
}

std::atomic<quint64> g_shapings{0};

// Called where a miss is about to be, or has just been, laid out. The count covers the process,
// the note only the thread that asked for notes.
void shaped(Shaping::Kind kind, const QString &text, const QFont &font, double width = 0, int maxLines = 0)
{
    ++g_shapings;
    if (Store &s = store(); s.noting)
        s.noted.append({kind, text, font, width, maxLines});
}

// Drops the whole table instead of single entries, so no order of use has to be kept. Iterators
// into the hash die here: callers call it only after a failed find and before the insert. With a
// limit of 4096, the 4097th line is kept alone in a fresh table.
template <class Hash> void makeRoom(Hash &hash, qsizetype most)
{
    if (hash.size() >= most)
        hash.clear();
}

// Lines are counted across paragraphs, so the limit covers the whole text and not each paragraph.
// An empty text returns with the font's metrics but no lines, which makes its height 0.
Wrapped layOut(const QString &text, const QFont &font, double width, int maxLines, Breaks breaks)
{
    const QFontMetricsF metrics(font);
    Wrapped out;
    out.lineHeight = metrics.ascent() + metrics.descent();
    out.leading = metrics.leading();
    if (text.isEmpty())
        return out;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    // A text whose lines all fit the width (most, at most of the widths a layout
    // passes through) is its lines as they stand: their advances, kept, say so
    // without shaping the text again for every width.
    if (maxLines <= 0 || paragraphs.size() <= maxLines) {
        QList<double> advances;
        for (const QString &paragraph : paragraphs) {
            const double whole = advance(paragraph, font);
            if (whole > width)
                break;
            advances << whole;
        }
        // Fewer advances than paragraphs means one was wider than the width, and the text goes on
        // to be broken.
        if (advances.size() == paragraphs.size()) {
            out.lines = paragraphs;
            out.widths = advances;
            return out;
        }
    }
    shaped(Shaping::Kind::wrap, text, font, width, maxLines);
    const auto full = [&] { return maxLines > 0 && out.lines.size() >= maxLines; };
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs[p];
        // The limit was used up by earlier paragraphs; what remains is left out, even if it is
        // only an empty line.
        if (full()) {
            out.cut = true;
            break;
        }
        const bool lastParagraph = p == paragraphs.size() - 1;
        const double whole = advance(paragraph, font);
        if (whole <= width) {
            out.lines << paragraph;
            out.widths << whole;
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(breaks == Breaks::words ? QTextOption::WordWrap
                                                   : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width must be set before the line is read: it decides where the line ends, and
            // so its textLength().
            line.setLineWidth(width);
            if (maxLines > 0 && out.lines.size() == maxLines - 1) {
                // The last line the limit allows: what is left, shortened to fit.
                const QString rest = paragraph.mid(line.textStart()).trimmed();
                const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
                // Even a remainder that fits counts as cut when paragraphs follow it.
                out.cut = shown != rest || !lastParagraph;
                out.lines << shown;
                out.widths << advance(shown, font);
                break;
            }
            // Trimming takes off the space the line was broken at.
            out.lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
            out.widths << line.naturalTextWidth();
        }
        layout.endLayout();
    }
    return out;
}

} // namespace

double Wrapped::lineTop(qsizetype line) const
{
    // As drawText sets them: the leading above each line, each line on a whole pixel.
    double y = 0;
    for (qsizetype i = 0; i <= line; ++i) {
        y = std::ceil(y + qMax(0.0, leading));
        if (i < line)
            y += lineHeight;
    }
    return y;
}

double Wrapped::height() const
{
    return lines.isEmpty() ? 0 : lineTop(lines.size() - 1) + lineHeight;
}

double Wrapped::widest() const
{
    double most = 0;
    for (const double w : widths)
        most = std::max(most, w);
    return most;
}

namespace {

QFont undecorated(const QFont &font)
{
    if (!font.strikeOut() && !font.underline() && !font.overline())
        return font;
    QFont plain = font;
    plain.setStrikeOut(false);
    plain.setUnderline(false);
    plain.setOverline(false);
    return plain;
}

} // namespace

// A new, non-empty text may count as two shapings, one for its advance and one for the line. The
// reference into the lines stays good across advance(), which changes another table.
Line line(const QString &text, const QFont &font, bool rtl)
{
    QHash<LineKey, Line> &kept = store().lines;
    LineKey key{text, font, rtl};
    if (auto it = kept.find(key); it != kept.end())
        return it.value();
    makeRoom(kept, kMostLines);
    const QFontMetricsF metrics(font);
    Line made;
    made.width = advance(text, font);
    made.ascent = metrics.ascent();
    made.descent = metrics.descent();
    made.leading = std::ceil(qMax(0.0, metrics.leading()));
    // One line as wide as the words, read in the given direction.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    // The absolute alignment above keeps right-to-left words at the left edge too, where draw()
    // starts its strokes.
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    made.text.setTextFormat(Qt::PlainText);
    made.text.setTextOption(option);
    made.text.setTextWidth(std::ceil(made.width) + 1);
    made.text.setText(text);
    // Laid out without its lines (strike-out, underline): a static text drawn by a
    // translated painter starts them where the translation does not reach, apart from
    // its words; draw() adds them across the words.
    made.text.prepare(QTransform(), undecorated(font));
    shaped(Shaping::Kind::line, text, font);
    return kept.insert(std::move(key), std::move(made)).value();
}

// Takes the same font that line() was given: the strokes are placed by its metrics but from the
// line's own ascent. The painter is left with the undecorated font.
void draw(QPainter &painter, const QPointF &topLeft, const Line &line, const QFont &font)
{
    // Has to equal the font the static text was prepared with, or Qt lays the text out again at
    // the paint.
    painter.setFont(undecorated(font));
    painter.drawStaticText(QPointF(topLeft.x(), topLeft.y() + line.leading), line.text);
    if (!font.strikeOut() && !font.underline() && !font.overline())
        return;
    // The lines across the words, where the font puts them, in the pen's colour.
    const QFontMetricsF metrics(font);
    const double baseline = topLeft.y() + line.leading + line.ascent;
    const double thickness = std::max(1.0, metrics.lineWidth());
    const auto across = [&](double y) {
        painter.fillRect(QRectF(topLeft.x(), y - thickness / 2, line.width, thickness),
                         painter.pen().color());
    };
    if (font.strikeOut())
        across(baseline - metrics.strikeOutPos());
    if (font.underline())
        across(baseline + metrics.underlinePos());
    if (font.overline())
        across(baseline - metrics.overlinePos());
}

double advance(const QString &text, const QFont &font)
{
    if (text.isEmpty())
        return 0;
    QHash<AdvanceKey, double> &kept = store().advances;
    AdvanceKey key{text, font};
    if (auto it = kept.constFind(key); it != kept.cend())
        return it.value();
    makeRoom(kept, kMostAdvances);
    shaped(Shaping::Kind::advance, text, font);
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    kept.insert(std::move(key), width);
    return width;
}

Wrapped wrapped(const QString &text, const QFont &font, double width, int maxLines, Breaks breaks)
{
    QHash<WrapKey, Wrapped> &kept = store().wrapped;
    WrapKey key{text, font, qint64(std::llround(width * 64)), qMax(0, maxLines), breaks};
    if (auto it = kept.constFind(key); it != kept.cend())
        return it.value();
    makeRoom(kept, kMostWrapped);
    // Uses the key's limit, where a negative one has become 0, so that the entry matches its key.
    Wrapped made = layOut(text, font, width, key.maxLines, breaks);
    kept.insert(std::move(key), made);
    return made;
}

QString elided(const QString &text, const QFont &font, double width)
{
    if (advance(text, font) <= width)
        return text;
    QHash<WrapKey, QString> &kept = store().elided;
    // The limit and the breaks mean nothing for a shortening and are fixed, so only text, font and
    // width tell entries apart.
    WrapKey key{text, font, qint64(std::llround(width * 64)), 0, Breaks::words};
    if (auto it = kept.constFind(key); it != kept.cend())
        return it.value();
    makeRoom(kept, kMostWrapped);
    shaped(Shaping::Kind::elide, text, font, width);
    const QString made = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
    kept.insert(std::move(key), made);
    return made;
}

// Say the parts are 80, 50 and 40 wide, the gap 10 and the least room 24. At a width of 150 the
// others take 110, and the first part is shortened to 40. At 130 only 20 is left, so the first
// part is dropped and the rest, 100 wide, fits. Each turn returns or removes a part, so the loop
// ends.
QString elidedBeforeLast(const QStringList &parts, const QString &separator, const QFont &font, double width)
{
    QStringList kept = parts;
    const double gap = advance(separator, font);
    // Less than a letter and the "…" is no word of a part.
    const double least = 2 * advance(QStringLiteral("…"), font);
    for (;;) {
        const QString line = kept.join(separator);
        if (kept.size() <= 1 || advance(line, font) <= width)
            return line;
        double others = 0;
        for (qsizetype i = 1; i < kept.size(); ++i)
            others += advance(kept[i], font) + gap;
        const double room = width - others;
        if (room >= least) {
            kept[0] = elided(kept[0], font, room);
            return kept.join(separator);
        }
        kept.removeFirst();
    }
}

quint64 shapings()
{
    // Relaxed is enough for a bare count: no other data is read on the strength of it.
    return g_shapings.load(std::memory_order_relaxed);
}

// Stopping keeps the list, so it can be read afterwards; starting again empties it.
void noteShapings(bool note)
{
    store().noting = note;
    if (note)
        store().noted.clear();
}

QList<Shaping> notedShapings()
{
    return store().noted;
}

int size()
{
    const Store &s = store();
    return int(s.lines.size() + s.advances.size() + s.wrapped.size() + s.elided.size());
}

// Empties the calling thread's tables only; the notes and the shaping count stay.
void clear()
{
    Store &s = store();
    s.lines.clear();
    s.advances.clear();
    s.wrapped.clear();
    s.elided.clear();
}

} // namespace ravelto::ui::text_cache
