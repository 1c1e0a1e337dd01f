#include "invoices/invoice_paint.h"

#include "kit/layout.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace ravelto::ui {

QRectF fromStart(const QRectF &row, double x, double width, bool rtl)
{
    return rtl ? QRectF(row.right() - x - width, row.top(), width, row.height())
               : QRectF(row.left() + x, row.top(), width, row.height());
}

QRectF fromEnd(const QRectF &row, double x, double width, bool rtl)
{
    return fromStart(row, x, width, !rtl);
}

double textWidth(const QString &text, const QFont &font)
{
    return text_cache::advance(text, font);
}

TextWidths::TextWidths(const QFont &font)
    : m_font(font), m_metrics(font), m_blank(m_metrics.horizontalAdvance(QLatin1Char(' ')))
{
}

double TextWidths::wordWidth(QStringView word)
{
    if (word.isEmpty())
        return 0;
    const bool digits = std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
    if (digits && word.size() > 1) {
        double sum = 0;
        for (const QChar c : word)
            sum += wordWidth(QStringView(&c, 1));
        return sum;
    }
    const QString key = word.toString();
    const auto it = m_words.constFind(key);
    if (it != m_words.cend())
        return it.value();
    const double w = m_metrics.horizontalAdvance(key);
    m_words.insert(key, w);
    return w;
}

double TextWidths::width(const QString &text)
{
    const auto kept = m_texts.constFind(text);
    if (kept != m_texts.cend())
        return kept.value();
    double sum = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype blank = text.indexOf(QLatin1Char(' '), start);
        sum += wordWidth(QStringView(text).mid(start, blank < 0 ? -1 : blank - start));
        if (blank < 0)
            break;
        sum += m_blank;
        start = blank + 1;
    }
    m_texts.insert(text, sum);
    return sum;
}

bool TextWidths::widerThan(const QString &text, double room)
{
    // The sum of the words leaves out what the shaping does across them and to digits
    // apart: a few per cent either way. Near the room the text is measured whole, as the
    // paint lays it out (the kit's text cache), so a title the paint would shorten on one
    // line is never told that it fits there.
    const double sum = width(text);
    if (qAbs(sum - room) > 2.0 + 0.06 * sum)
        return sum > room;
    auto whole = m_whole.constFind(text);
    if (whole == m_whole.cend())
        whole = m_whole.insert(text, text_cache::advance(text, m_font));
    return whole.value() > room;
}

double paintLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                 const QColor &color, TextAlign align, bool rtl)
{
    // Shortened and laid out once (the kit's text cache), placed as drawText would place it.
    const QString shown = text_cache::elided(text, font, rect.width());
    const Qt::Alignment side = align == TextAlign::start ? Qt::AlignLeading
                               : align == TextAlign::end ? Qt::AlignTrailing
                                                         : Qt::AlignHCenter;
    paintTextLine(painter, rect, shown, font, color, side, rtl);
    return qMin(rect.width(), text_cache::advance(shown, font));
}

double paintWrapped(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                    const QColor &color, int maxLines, bool rtl, bool strikeOut)
{
    QFont f = font;
    f.setStrikeOut(strikeOut);
    // The lines the rows were measured with (the kit's text cache), the last shortened with "…".
    const QStringList lines = wrapLines(text, f, rect.width(), maxLines);
    const double lineHeight = QFontMetricsF(f).height();
    double y = 0;
    for (const QString &line : lines) {
        paintTextLine(painter, QRectF(rect.left(), rect.top() + y, rect.width(), lineHeight), line, f, color,
                      Qt::AlignLeading, rtl);
        y += lineHeight;
    }
    return y;
}

void paintProgressBar(QPainter &painter, const QRectF &rect, double ratio, const QColor &color, bool rtl)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = rect.height() / 2;
    painter.setBrush(withOpacity(color, 0.12));
    painter.drawRoundedRect(rect, radius, radius);
    const double r = qBound(0.0, ratio, 1.0);
    if (r > 0) {
        const double w = qMax(rect.height(), rect.width() * r);
        painter.setBrush(color);
        painter.drawRoundedRect(fromStart(rect, 0, w, rtl), radius, radius);
    }
    painter.restore();
}

} // namespace ravelto::ui
