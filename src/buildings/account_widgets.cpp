#include "buildings/account_widgets.h"

#include "kit/icons.h"
#include "kit/painters.h"
#include "kit/theme.h"

#include <QEnterEvent>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace ravelto::ui {

namespace {
constexpr double kActionIconSize = 17;
constexpr double kActionLabelSize = 13.5;
constexpr double kActionIconGap = 5;
constexpr double kActionMinHeight = 46;
constexpr double kRowPaddingH = 16;
constexpr double kLeadingBox = 40;
constexpr double kLeadingIcon = 20;
constexpr double kTextGap = 12;
constexpr double kTitleSize = 14;
constexpr double kSubtitleSize = 12;
constexpr double kAmountSize = 15;

// The text in at most two lines of the width, the second cut with an ellipsis.
QStringList twoLines(const QString &text, const QFont &font, double width, bool rtl)
{
    const QFontMetricsF fm(font);
    if (fm.horizontalAdvance(text) <= width)
        return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.isEmpty())
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        else
            lines.append(fm.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width));
    }
    layout.endLayout();
    return lines;
}
} // namespace

void paintCardSlice(QPainter &p, const QRectF &rect, bool first, bool last)
{
    const double radius = currentTheme().cardRadius;
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    paintCard(p, rect.adjusted(0, first ? 0 : -2 * radius, 0, last ? 0 : 2 * radius));
    p.restore();
}

QRectF rowContentRect(const QRectF &row)
{
    const double pad = currentTheme().scaled(kRowPaddingH);
    return row.adjusted(pad, 0, -pad, 0);
}

QRectF leadingSpan(const QRectF &content, double fromLeading, double width, bool rtl)
{
    const double x = rtl ? content.right() - fromLeading - width : content.left() + fromLeading;
    return QRectF(x, content.top(), width, content.height());
}

double paintLeadingIcon(QPainter &p, const QRectF &content, const QString &icon, const QColor &color,
                        bool rtl)
{
    const Theme &t = currentTheme();
    const double box = t.scaled(kLeadingBox);
    const QRectF span = leadingSpan(content, 0, box, rtl);
    const QRectF boxRect(span.left(), content.center().y() - box / 2, box, box);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(color, 0.12));
    p.drawRoundedRect(boxRect, t.scaled(12), t.scaled(12));
    drawIcon(p, boxRect, icon, color, t.scaled(kLeadingIcon), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    p.restore();
    return box;
}

void paintRowTexts(QPainter &p, const QRectF &content, double leadingWidth, double trailingWidth,
                   const QString &title, const QString &subtitle, bool rtl)
{
    const Theme &t = currentTheme();
    const double start = leadingWidth + t.scaled(kTextGap);
    const double width = qMax(10.0, content.width() - start - trailingWidth - t.scaled(kTextGap));
    const QFont titleFont = t.font(kTitleSize, 600);
    const QFont subFont = t.font(kSubtitleSize);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subMetrics(subFont);
    const QStringList lines = twoLines(title, titleFont, width, rtl);
    const double lineHeight = titleMetrics.height();
    const double gap = t.scaled(2);
    const double total = lineHeight * lines.size() + (subtitle.isEmpty() ? 0 : gap + subMetrics.height());
    const QRectF span = leadingSpan(content, start, width, rtl);
    const int align = int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter) | Qt::TextSingleLine;
    double y = content.center().y() - total / 2;
    p.save();
    p.setFont(titleFont);
    p.setPen(t.onSurface());
    for (const QString &line : lines) {
        p.drawText(QRectF(span.left(), y, width, lineHeight), align, line);
        y += lineHeight;
    }
    if (!subtitle.isEmpty()) {
        p.setFont(subFont);
        p.setPen(t.textColor(TextTone::muted));
        p.drawText(QRectF(span.left(), y + gap, width, subMetrics.height()), align,
                   subMetrics.elidedText(subtitle, Qt::ElideRight, width));
    }
    p.restore();
}

double paintTrailingAmount(QPainter &p, const QRectF &content, const QString &text, const QColor &color,
                           bool rtl)
{
    const QFont font = currentTheme().font(kAmountSize, 700);
    const double width = QFontMetricsF(font).horizontalAdvance(text) + 1;
    const double x = rtl ? content.left() : content.right() - width;
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(x, content.top(), width, content.height()), Qt::AlignVCenter | Qt::TextSingleLine,
               text);
    p.restore();
    return width;
}

void paintRowDivider(QPainter &p, const QRectF &row, double leadingWidth, bool rtl)
{
    const Theme &t = currentTheme();
    const QRectF content = rowContentRect(row);
    const double start = leadingWidth + t.scaled(kTextGap);
    const QRectF span = leadingSpan(content, start, content.width() - start, rtl);
    p.fillRect(QRectF(span.left(), row.bottom() + 1 - t.dividerThickness, span.width(), t.dividerThickness),
               t.divider);
}

// ---- GradientBand ----

GradientBand::GradientBand(QWidget *parent) : QWidget(parent) {}

void GradientBand::setColors(const QColor &from, const QColor &to)
{
    if (from == m_from && to == m_to)
        return;
    m_from = from;
    m_to = to;
    update();
}

void GradientBand::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Top right to bottom left, whatever the direction of the text.
    QLinearGradient gradient(r.topRight(), r.bottomLeft());
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    const double radius = qMin(t.cardRadius, r.height() / 2);
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.fillPath(path, gradient);
}

// ---- BandTag ----

namespace {

double relativeLuminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the tag's own tint (its colour at 12 %) makes of the surface.
QColor tintedSurface(const QColor &ink)
{
    const QColor s = BandTag::surface();
    const double a = 0.12;
    return QColor::fromRgbF(float(s.redF() * (1 - a) + ink.redF() * a),
                            float(s.greenF() * (1 - a) + ink.greenF() * a),
                            float(s.blueF() * (1 - a) + ink.blueF() * a));
}

} // namespace

QColor bandTagInk(const QColor &color)
{
    QColor ink = color;
    for (int i = 0; i < 40 && contrastRatio(ink, tintedSurface(ink)) < 4.5; ++i)
        ink = ink.darker(108);
    return ink;
}

BandTag::BandTag(const RoleTag &tag, QWidget *parent)
    : MiniTag(tag.label, tag.icon, bandTagInk(tag.color), parent)
{
    setObjectName(QStringLiteral("bandTag"));
}

void BandTag::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(surface());
        const double radius = std::min(8.0, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    MiniTag::paintEvent(event);
}

// ---- UnitActionButton ----

UnitActionButton::UnitActionButton(const QString &icon, const QString &label, std::optional<QColor> color,
                                   QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_color(color)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
}

void UnitActionButton::setFilled(bool filled)
{
    m_filled = filled;
    update();
}

QSize UnitActionButton::sizeHint() const
{
    const Theme &t = currentTheme();
    const QFontMetricsF fm(t.font(kActionLabelSize, 600));
    const double width = t.scaled(kActionIconSize) + t.scaled(kActionIconGap) + fm.horizontalAdvance(text()) +
                         2 * t.scaled(12);
    return QSize(qCeil(width), t.scaledInt(kActionMinHeight));
}

QSize UnitActionButton::minimumSizeHint() const
{
    return QSize(40, currentTheme().scaledInt(kActionMinHeight));
}

void UnitActionButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void UnitActionButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void UnitActionButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void UnitActionButton::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = m_color ? *m_color : t.primary();
    const QColor content = m_filled ? (m_color ? QColor(Qt::white) : t.onPrimary()) : accent;
    const QColor border = m_color || m_filled ? accent : t.scheme.outline;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? accent.darker(112) : m_hovered ? accent.lighter(108) : accent);
        p.drawRoundedRect(r, t.buttonRadius, t.buttonRadius);
    } else if (isDown() || m_hovered || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(content, isDown() ? 0.16 : 0.08));
        p.drawRoundedRect(r, t.buttonRadius, t.buttonRadius);
    }
    if (!m_filled || t.highContrast) {
        p.setPen(QPen(m_filled ? t.onSurface() : border, t.highContrast ? 2 : 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, t.buttonRadius, t.buttonRadius);
    }

    // Icon then label in the reading direction, centred; scaled down to fit.
    const QFont font = t.font(kActionLabelSize, 600);
    const QFontMetricsF fm(font);
    const double iconSize = t.scaled(kActionIconSize);
    const double gap = t.scaled(kActionIconGap);
    const double natural = iconSize + gap + fm.horizontalAdvance(text());
    const double room = width() - 2 * t.scaled(8);
    const double scale = natural > room && natural > 0 ? qMax(0.5, room / natural) : 1.0;
    p.save();
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double left = -natural / 2;
    const QRectF iconRect = rtl ? QRectF(natural / 2 - iconSize, -iconSize / 2, iconSize, iconSize)
                                : QRectF(left, -iconSize / 2, iconSize, iconSize);
    const QRectF textRect =
        rtl ? QRectF(left, -fm.height() / 2, natural - iconSize - gap, fm.height())
            : QRectF(left + iconSize + gap, -fm.height() / 2, natural - iconSize - gap, fm.height());
    drawIcon(p, iconRect, m_icon, content, iconSize, layoutDirection());
    p.setFont(font);
    p.setPen(content);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
    p.restore();
}

// ---- FittedListView ----

FittedListView::FittedListView(QWidget *parent) : RecordListView(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    onThemeChanged(this, [this] { fit(); });
}

int FittedListView::measureContent() const
{
    if (!model())
        return 0;
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0)
        return 0;
    if (uniformItemSizes())
        return rows * sizeHintForRow(0);
    int total = 0;
    for (int row = 0; row < rows; ++row)
        total += sizeHintForRow(row);
    return total;
}

QSize FittedListView::sizeHint() const
{
    return QSize(100, m_contentHeight + contentPadding().top());
}

// Every row is measured here, once per change of the rows or the theme: the layout
// asks for the size hints many times over.
void FittedListView::fit()
{
    m_contentHeight = measureContent();
    const int height = m_contentHeight + contentPadding().top();
    if (height != this->height())
        setFixedHeight(height);
    updateGeometry();
}

void FittedListView::setModel(QAbstractItemModel *model)
{
    RecordListView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, [this] { fit(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { fit(); });
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { fit(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { fit(); });
    }
    fit();
}

void FittedListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    RecordListView::rowsInserted(parent, start, end);
    fit();
}

void FittedListView::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

} // namespace ravelto::ui
