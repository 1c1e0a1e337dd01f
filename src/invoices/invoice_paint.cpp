#include "invoices/invoice_paint.h"

#include "shell/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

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
    return QFontMetricsF(font).horizontalAdvance(text);
}

double paintLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                 const QColor &color, TextAlign align, bool rtl)
{
    const QFontMetricsF fm(font);
    const QString shown = fm.elidedText(text, Qt::ElideRight, rect.width());
    Qt::Alignment h = Qt::AlignHCenter;
    if (align == TextAlign::start)
        h = rtl ? Qt::AlignRight : Qt::AlignLeft;
    else if (align == TextAlign::end)
        h = rtl ? Qt::AlignLeft : Qt::AlignRight;
    QTextOption option(h | Qt::AlignVCenter | Qt::AlignAbsolute);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, shown, option);
    return qMin(rect.width(), fm.horizontalAdvance(shown));
}

double paintWrapped(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                    const QColor &color, int maxLines, bool rtl, bool strikeOut)
{
    QFont f = font;
    f.setStrikeOut(strikeOut);
    QTextLayout layout(text, f);
    QTextOption option((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF fm(f);
    double y = 0;
    int lines = 0;
    layout.beginLayout();
    QList<QPair<int, int>> ranges;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        ranges.append({line.textStart(), line.textLength()});
        ++lines;
        if (lines >= maxLines)
            break;
    }
    layout.endLayout();
    painter.setFont(f);
    painter.setPen(color);
    for (int i = 0; i < ranges.size(); ++i) {
        QString part = text.mid(ranges[i].first, i + 1 == ranges.size() ? -1 : ranges[i].second);
        if (i + 1 == ranges.size())
            part = fm.elidedText(part.trimmed(), Qt::ElideRight, rect.width());
        QTextOption lineOption(option);
        lineOption.setWrapMode(QTextOption::NoWrap);
        painter.drawText(QRectF(rect.left(), rect.top() + y, rect.width(), fm.height()), part.trimmed(),
                         lineOption);
        y += fm.height();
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
