#include "kit/text_cache.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextOption>
#include <QTransform>
#include <cmath>

namespace ravelto::ui::text_cache {

namespace {

struct Key {
    QString text;
    QFont font;
    bool rtl = false;
    bool operator==(const Key &o) const { return rtl == o.rtl && text == o.text && font == o.font; }
};

size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.rtl);
}

constexpr qsizetype kMostLines = 4096;

// One store per thread: a report may be drawn away from the window's thread.
QHash<Key, Line> &lines()
{
    thread_local QHash<Key, Line> kept;
    return kept;
}

} // namespace

Line line(const QString &text, const QFont &font, bool rtl)
{
    QHash<Key, Line> &kept = lines();
    Key key{text, font, rtl};
    if (auto it = kept.find(key); it != kept.end())
        return it.value();
    if (kept.size() >= kMostLines)
        kept.clear();
    const QFontMetricsF metrics(font);
    Line made;
    made.width = metrics.horizontalAdvance(text);
    made.ascent = metrics.ascent();
    made.descent = metrics.descent();
    made.leading = std::ceil(qMax(0.0, metrics.leading()));
    // One line as wide as the words, read in the given direction.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    made.text.setTextFormat(Qt::PlainText);
    made.text.setTextOption(option);
    made.text.setTextWidth(std::ceil(made.width) + 1);
    made.text.setText(text);
    made.text.prepare(QTransform(), font);
    return kept.insert(std::move(key), std::move(made)).value();
}

void draw(QPainter &painter, const QPointF &topLeft, const Line &line, const QFont &font)
{
    painter.setFont(font);
    painter.drawStaticText(QPointF(topLeft.x(), topLeft.y() + line.leading), line.text);
}

int size()
{
    return int(lines().size());
}

void clear()
{
    lines().clear();
}

} // namespace ravelto::ui::text_cache
