#pragma once

// Small painting helpers of the invoice screens' painted rows and cards: rows
// are laid out from the start edge and mirrored in right to left, texts are
// drawn in the row's direction, and the rounded progress bar.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRectF>
#include <QString>

class QPainter;

namespace ravelto::ui {

// The rectangle x..x+w measured from the start edge of `row`, mirrored when rtl.
QRectF fromStart(const QRectF &row, double x, double width, bool rtl);
// The same measured from the end edge.
QRectF fromEnd(const QRectF &row, double x, double width, bool rtl);

// One line of text in the rectangle, aligned at its start (or end, or centre),
// elided at the end when it does not fit; returns the width it took.
enum class TextAlign { start, end, centre };
double paintLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                 const QColor &color, TextAlign align, bool rtl);
// Wrapped text of at most maxLines lines (elided in the last); returns the height taken.
double paintWrapped(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                    const QColor &color, int maxLines, bool rtl, bool strikeOut = false);
double textWidth(const QString &text, const QFont &font);

// The widths of the many texts of a long list in one font (the titles of its
// cards). A text is measured as its words, the runs between blanks, each word
// shaped once and a word of digits digit by digit; shaping reaches across
// neither a blank nor a digit, so the sum is the text's width. A sum within a
// pixel of the room it is compared with is measured whole. Every text asked for is kept.
class TextWidths {
public:
    explicit TextWidths(const QFont &font = QFont());
    const QFont &font() const { return m_font; }
    // How many texts it keeps.
    qsizetype size() const { return m_texts.size(); }
    double width(const QString &text);
    bool widerThan(const QString &text, double room);

private:
    double wordWidth(QStringView word);
    QFont m_font;
    QFontMetricsF m_metrics;
    double m_blank;
    QHash<QString, double> m_words;
    QHash<QString, double> m_texts; // sums
    QHash<QString, double> m_whole; // measured whole
};

// A rounded bar: the track in the colour at 12 %, the value from the start edge.
void paintProgressBar(QPainter &painter, const QRectF &rect, double ratio, const QColor &color, bool rtl);

} // namespace ravelto::ui
