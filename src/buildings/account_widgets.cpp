/*
 * Paints the header band, its tags and the action buttons by hand from the current theme, and
 * sizes the button row and the page-scrolled list. The row asks its buttons whether their labels
 * fit an equal share, and the same test decides both the height it reports and the way it places
 * them, so the two agree. The list measures its rows in fit() and keeps the total, which its size
 * hint then returns. A change of rows or theme therefore has to end in fit(), or the page keeps
 * the old height.
 */
#include "buildings/account_widgets.h"

#include "kit/icons.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QEnterEvent>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace ravelto::ui {

namespace {
// Sizes before theme scaling. Painting, the size hint and labelFitsAt() read the same values; if
// they drifted apart, a label judged to fit could still be shortened when painted.
constexpr double kActionIconSize = 17;
constexpr double kActionLabelSize = 13.5;
constexpr double kActionIconGap = 5;
constexpr double kActionMinHeight = 46;
} // namespace

// ---- GradientBand ----

GradientBand::GradientBand(QWidget *parent) : QWidget(parent) {}

void GradientBand::setColors(const QColor &from, const QColor &to)
{
    // Setting the same pair again costs no repaint.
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
    // The corner cannot take more than half the height: a band 20 high with a card radius of 16
    // gets 10.
    const double radius = qMin(t.cardRadius, r.height() / 2);
    QPainterPath path;
    // Runs clockwise from the bottom left. The bottom corners stay square, so the band meets what
    // lies under it in the card without a notch; each top corner is a curve whose control point is
    // the corner itself.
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

// What the tag's own tint (its colour at 12 %) makes of the surface.
QColor tintedSurface(const QColor &ink)
{
    // A plain mix per channel: on the white surface, black ink gives 0.88 in each.
    const QColor s = BandTag::surface();
    const double a = 0.12;
    return QColor::fromRgbF(float(s.redF() * (1 - a) + ink.redF() * a),
                            float(s.greenF() * (1 - a) + ink.greenF() * a),
                            float(s.blueF() * (1 - a) + ink.blueF() * a));
}

} // namespace

// The tint is worked out again for each darker ink, because the ground darkens along with the
// text. Each step divides the brightness by 1.08; after 40 steps it is down to about 1/22, and the
// loop ends there even if the contrast has not been reached.
QColor bandTagInk(const QColor &color)
{
    QColor ink = color;
    for (int i = 0; i < 40 && contrastRatio(ink, tintedSurface(ink)) < 4.5; ++i)
        ink = ink.darker(108);
    return ink;
}

// The ink is settled once, here. That is enough because surface() is a fixed white and does not
// follow the theme.
BandTag::BandTag(const RoleTag &tag, QWidget *parent)
    : MiniTag(tag.label, tag.icon, bandTagInk(tag.color), parent)
{
    setObjectName(QStringLiteral("bandTag"));
}

void BandTag::paintEvent(QPaintEvent *event)
{
    {
        // The inner scope ends this painter before the base class paints: two painters must not be
        // active on one widget at the same time.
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

// The width holds the label at full size with 12 of padding on each side. Painting sets aside just
// 8, so a button at its hinted width has a little room to spare.
QSize UnitActionButton::sizeHint() const
{
    const Theme &t = currentTheme();
    const double width = t.scaled(kActionIconSize) + t.scaled(kActionIconGap) +
                         text_cache::advance(text(), t.font(kActionLabelSize, 600)) + 2 * t.scaled(12);
    return QSize(qCeil(width), t.scaledInt(kActionMinHeight));
}

QSize UnitActionButton::minimumSizeHint() const
{
    // Far narrower than most labels need, so that a layout can squeeze the button; the label then
    // shrinks, or the row stacks.
    return QSize(40, currentTheme().scaledInt(kActionMinHeight));
}

void UnitActionButton::changeEvent(QEvent *event)
{
    // The hint depends on the theme's font and scale, so the layout has to ask for it again after
    // these events.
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
    // Four cases: filled with an own colour gives white on that colour, filled without one gives
    // onPrimary on primary, outlined with an own colour uses it for border and content, and
    // outlined without one puts primary content inside the neutral outline.
    const QColor content = m_filled ? (m_color ? QColor(Qt::white) : t.onPrimary()) : accent;
    const QColor border = m_color || m_filled ? accent : t.scheme.outline;
    // Half a pixel in, so that a border 1 wide covers whole pixels and is not cut at the widget's
    // edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_filled) {
        p.setPen(Qt::NoPen);
        // Pressed is tested before hovered, since a button held down with the mouse is usually
        // both.
        p.setBrush(isDown() ? accent.darker(112) : m_hovered ? accent.lighter(108) : accent);
        p.drawRoundedRect(r, t.buttonRadius, t.buttonRadius);
    } else if (isDown() || m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(content, isDown() ? 0.16 : 0.08));
        p.drawRoundedRect(r, t.buttonRadius, t.buttonRadius);
    }
    // A filled button needs no border, except in high contrast, where it gets one in the text
    // colour.
    if (!m_filled || t.highContrast) {
        p.setPen(QPen(m_filled ? t.onSurface() : border, t.highContrast ? 2 : 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, t.buttonRadius, t.buttonRadius);
    }
    // On the filled button a ring in the fill's colour would not show.
    if (showsFocusRing(this))
        paintFocusRing(p, QRectF(rect()), t.buttonRadius, m_filled ? content : focusRingColor());

    // Icon then label in the reading direction, centred; the label fitted to the room.
    const double iconSize = t.scaled(kActionIconSize);
    const double gap = t.scaled(kActionIconGap);
    // Unscaled, a button 120 wide leaves 120 - 16 - 17 - 5 = 82 for the label. The clamp keeps a
    // very narrow button from asking for a negative width.
    const double room = std::max(0.0, width() - 2 * t.scaled(8) - iconSize - gap);
    const FittedFont fitted = fitFont(t.font(kActionLabelSize, 600), text(), room);
    const QString label = fitted.fits ? text() : text_cache::elided(text(), fitted.font, room);
    const double labelWidth = std::min(room, text_cache::advance(label, fitted.font));
    const QFontMetricsF fm(fitted.font);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double natural = iconSize + gap + labelWidth;
    // Icon, gap and label are centred as one group. At 120 wide with a label of 60 the group is 82
    // and starts at 19: left to right the icon stands at 19 and the text at 41; right to left the
    // text stands at 19 and the icon at 84.
    const double left = (width() - natural) / 2;
    const double middle = height() / 2.0;
    const QRectF iconRect = rtl ? QRectF(left + natural - iconSize, middle - iconSize / 2, iconSize, iconSize)
                                : QRectF(left, middle - iconSize / 2, iconSize, iconSize);
    const QRectF textRect =
        rtl ? QRectF(left, middle - fm.height() / 2, labelWidth + 1, fm.height())
            : QRectF(left + iconSize + gap, middle - fm.height() / 2, labelWidth + 1, fm.height());
    drawIcon(p, iconRect, m_icon, content, iconSize, layoutDirection());
    paintTextLine(p, textRect, label, fitted.font, content, Qt::AlignCenter, rtl);
}

// Must use the same room as paintEvent(). No room at all counts as not fitting, whatever the
// label.
bool UnitActionButton::labelFitsAt(int width) const
{
    const Theme &t = currentTheme();
    const double room = width - 2 * t.scaled(8) - t.scaled(kActionIconSize) - t.scaled(kActionIconGap);
    return room > 0 && fitFont(t.font(kActionLabelSize, 600), text(), room).fits;
}

// ---- UnitActionRow ----

namespace {
constexpr int kRowGap = 8;
} // namespace

UnitActionRow::UnitActionRow(QList<UnitActionButton *> buttons, QWidget *parent)
    : QWidget(parent), m_buttons(std::move(buttons))
{
    // Reparenting hands the buttons to this row, which deletes them with itself.
    for (UnitActionButton *button : m_buttons)
        button->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A theme change can alter the button height and the label widths, and with them whether the
    // row stacks.
    onThemeChanged(this, [this] { updateGeometry(); });
}

int UnitActionRow::buttonHeight() const
{
    return currentTheme().scaledInt(kActionMinHeight);
}

int UnitActionRow::shareAt(int width) const
{
    // At least 1, so an empty row does not divide by zero. Three buttons in 300 get (300 - 16) / 3
    // = 94 each.
    const int n = std::max<int>(1, int(m_buttons.size()));
    return (width - (n - 1) * kRowGap) / n;
}

bool UnitActionRow::stackedAt(int width) const
{
    // One label that does not fit stacks the whole row, so the buttons keep equal widths.
    const int share = shareAt(width);
    return std::any_of(m_buttons.begin(), m_buttons.end(),
                       [share](const UnitActionButton *b) { return !b->labelFitsAt(share); });
}

int UnitActionRow::heightForWidth(int width) const
{
    // Three stacked buttons of 46 need 3 * 46 + 2 * 8 = 154.
    const int n = int(m_buttons.size());
    return stackedAt(width) ? n * buttonHeight() + (n - 1) * kRowGap : buttonHeight();
}

QSize UnitActionRow::sizeHint() const
{
    // Wide enough for the widest label in every share, which is the side-by-side arrangement.
    int widest = 0;
    for (const UnitActionButton *button : m_buttons)
        widest = std::max(widest, button->sizeHint().width());
    const int n = int(m_buttons.size());
    return {n * widest + (n - 1) * kRowGap, buttonHeight()};
}

QSize UnitActionRow::minimumSizeHint() const
{
    // Stacked buttons need no more than one button's width; the extra height of stacking is
    // reported by heightForWidth().
    return {m_buttons.isEmpty() ? 0 : m_buttons.first()->minimumSizeHint().width(), buttonHeight()};
}

void UnitActionRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int h = buttonHeight();
    if (stackedAt(width())) {
        for (int i = 0; i < m_buttons.size(); ++i)
            m_buttons[i]->setGeometry(0, i * (h + kRowGap), width(), h);
        return;
    }
    const int share = shareAt(width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_buttons.size(); ++i) {
        // The last share takes the pixels the division left over, so the row ends flush.
        const int start = i * (share + kRowGap);
        const int w = i + 1 == m_buttons.size() ? width() - start : share;
        // Right to left mirrors the positions: in 300 with shares of 94 the first button stands at
        // 206, and the last, 96 wide, at 0.
        m_buttons[i]->setGeometry(rtl ? width() - start - w : start, 0, w, h);
    }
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
    // Without this, asking for the height of row 0 in an empty model would give -1.
    if (rows == 0)
        return 0;
    // Uniform rows need one measurement instead of one for each row.
    if (uniformItemSizes())
        return rows * sizeHintForRow(0);
    int total = 0;
    for (int row = 0; row < rows; ++row)
        total += sizeHintForRow(row);
    return total;
}

QSize FittedListView::sizeHint() const
{
    // The height must be the same sum that fit() sets; the width is a nominal value.
    return QSize(100, m_contentHeight + contentPadding().top());
}

// Every row is measured here, once per change of the rows or the theme: the layout
// asks for the size hints many times over.
void FittedListView::fit()
{
    // Stored first, because the size hint that updateGeometry() makes the layout ask for reads it.
    m_contentHeight = measureContent();
    const int height = m_contentHeight + contentPadding().top();
    if (height != this->height())
        setFixedHeight(height);
    updateGeometry();
}

void FittedListView::setModel(QAbstractItemModel *model)
{
    // The base class goes first, so that model() is already the new one when fit() measures. A
    // null model measures as 0.
    RecordListView::setModel(model);
    if (model) {
        // Insertions are missing here because the rowsInserted() override handles them. These
        // connections come after the view's own, so the view has dealt with a change before it is
        // measured.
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
    // An ignored wheel event travels on to the parent, which lets the page scroll; passing it to
    // the base class could consume it.
    event->ignore();
}

} // namespace ravelto::ui
