/*
 * Implements the kit's basic widgets: labels, badges, amounts in tabular figures, headers, choice
 * chips, the month row, loading placeholders, cards and the drop-down. They read colours and fonts
 * from currentTheme() when they measure or paint; where a measure is kept, it is thrown away on a
 * new theme generation or a change event. New colours need a repaint, new sizes also a call to
 * updateGeometry(). Text is measured and drawn through shared caches, so that the size a widget
 * asks for and the lines it paints come from one layout.
 */
#include "kit/components.h"

#include "core/format.h"
#include "core/jalali.h"
#include "core/texts.h"
#include "kit/form_keys.h"
#include "kit/icons.h"
#include "kit/page.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace ravelto::ui {

namespace {

// A change that may move sizes: a new text scale (the style and the fonts) or
// direction. New colours come as palette changes and need a repaint alone.
bool isThemeEvent(const QEvent *event)
{
    // PaletteChange is left out on purpose: listing it would make each colour switch lay out the
    // widgets again.
    switch (event->type()) {
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        return true;
    default:
        return false;
    }
}

bool isPaletteEvent(const QEvent *event)
{
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
}

// A choice chip: filled with primary when selected, else outlined; with the
// focus ring, the fill of a selected chip stands in from it.
void paintChipShape(QPainter &p, const QRectF &r, double radius, bool selected, bool hovered, bool ring)
{
    const Theme &t = currentTheme();
    p.save();
    if (selected) {
        // The radius shrinks with the fill, so its corners stay parallel to the ring's; zero is
        // the least a radius may be.
        const double inset = ring ? focusRingInset() : 0;
        p.setPen(Qt::NoPen);
        p.setBrush(t.scheme.primary);
        p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), qMax(0.0, radius - inset),
                          qMax(0.0, radius - inset));
    } else {
        p.setPen(ring ? QPen(Qt::NoPen)
                      : QPen(t.highContrast ? t.scheme.outline : t.scheme.outlineVariant, 1));
        p.setBrush(hovered ? withOpacity(t.scheme.onSurface, 0.06) : QColor(Qt::transparent));
        p.drawRoundedRect(r, radius, radius);
    }
    // Callers pass a rectangle half a pixel inside the widget for the sake of a sharp outline; the
    // ring is grown back to the full edge.
    if (ring)
        paintFocusRing(p, r.adjusted(-0.5, -0.5, 0.5, 0.5), radius);
    p.restore();
}

} // namespace

// ---- TextLabel ----

TextLabel::TextLabel(const QString &text, TextRole role, QWidget *parent)
    : QLabel(parent), m_text(text), m_size(textStyle(role).size), m_weight(textStyle(role).weight),
      m_lineHeight(textStyle(role).lineHeight)
{
    // The words wait in m_text; restyle() hands them to QLabel together with the font and colour.
    setTextFormat(Qt::PlainText);
    restyle();
}

TextLabel::TextLabel(const QString &text, double size, int weight, QWidget *parent)
    : QLabel(parent), m_text(text), m_size(size), m_weight(weight)
{
    setTextFormat(Qt::PlainText);
    restyle();
}

TextLabel &TextLabel::setRole(TextRole role)
{
    const TextStyle style = textStyle(role);
    m_size = style.size;
    m_weight = style.weight;
    m_lineHeight = style.lineHeight;
    restyle();
    return *this;
}

TextLabel &TextLabel::setTone(TextTone tone)
{
    m_tone = tone;
    // An invalid colour is what lets the tone through in effectiveColor(); a colour left from
    // setColor() or setInk() would go on hiding it.
    m_color = QColor();
    restyle();
    return *this;
}

TextLabel &TextLabel::setOpacity(double opacity)
{
    m_opacity = opacity;
    restyle();
    return *this;
}

TextLabel &TextLabel::setColor(const QColor &color)
{
    m_color = color;
    // Drawn exactly as given, where setInk() lets the theme adjust the colour to be readable.
    m_ink = false;
    restyle();
    return *this;
}

TextLabel &TextLabel::setInk(const QColor &color)
{
    m_color = color;
    m_ink = true;
    restyle();
    return *this;
}

TextLabel &TextLabel::setLineHeight(double factor)
{
    m_lineHeight = factor;
    restyle();
    return *this;
}

void TextLabel::setPlainText(const QString &text)
{
    // m_text is the source of the words: restyle() writes it over whatever QLabel holds, so text
    // set on the base class would be lost at the next theme change.
    m_text = text;
    restyle();
}

QColor TextLabel::effectiveColor() const
{
    const Theme &t = currentTheme();
    const QColor base = !m_color.isValid() ? t.textColor(m_tone)
                        : m_ink            ? readableTextColor(m_color, t)
                                           : m_color;
    // The label's opacity multiplies the colour's own: a colour at 0.5 with an opacity of 0.6 is
    // drawn at 0.3.
    return withOpacity(base, base.alphaF() * m_opacity);
}

bool TextLabel::event(QEvent *event)
{
    // A label made before a theme switch and shown after it.
    if (event->type() == QEvent::Polish && m_styledFor != themeGeneration())
        restyle();
    return QLabel::event(event);
}

// What a height depends on besides the width. QLabel's setters for margin, wrapping and the like
// are not hooked here, so heightForWidth() compares this key to notice such a change. Whatever
// else comes to affect the height has to be added.
TextLabel::HeightKey TextLabel::heightKey() const
{
    return {text(),   font(),   textFormat(), alignment(),       layoutDirection(), wordWrap(),
            margin(), indent(), frameWidth(), contentsMargins(), minimumSize(),     m_lineHeight};
}

// Decides for measuring and painting alike whether the kit or QLabel does the work. Both sides
// must ask the same question, or a label would be painted with other lines than it was measured
// with.
bool TextLabel::laysOutItself() const
{
    // Plain text with no frame, indent, picture or selection: the kit's text cache lays
    // it out for the size and the paint alike (QLabel would lay it out anew for each).
    return textFormat() == Qt::PlainText && !text().isEmpty() && pixmap().isNull() && !buddy() &&
           frameWidth() == 0 && indent() <= 0 &&
           !(textInteractionFlags() &
             (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable));
}

text_cache::Wrapped TextLabel::wrappedAt(int width) const
{
    if (!wordWrap()) // broken at its line ends only
        return text_cache::wrapped(text(), font(), 1e6, 0, text_cache::Breaks::words);
    const QMargins m = contentsMargins();
    // At least 1, since a layout may ask about a width smaller than the margins. margin() counts
    // once at each side.
    const double room = qMax(1, width - m.left() - m.right() - 2 * margin());
    return text_cache::wrapped(text(), font(), room, 0, text_cache::Breaks::words);
}

double TextLabel::linePitch() const
{
    // Zero stands for the font's own line spacing; linesHeight() and paintEvent() then take the
    // positions from the laid out lines.
    if (m_lineHeight <= 0)
        return 0;
    // A multiple of the font size, as a rich text's line height of that many percent of
    // the font's own line would be: the words at the top of each line, the room below.
    const QFontMetricsF fm(font());
    // With a factor of 1.7, a scaled size of 13 and a font line of 17 without leading, the
    // percentage is 130 and the pitch 17 × 130 / 100 = 22.1. Rounding to whole percents keeps it
    // equal to the rich text value.
    const double percent = qMax(1, qRound(m_lineHeight * currentTheme().scaled(m_size) / fm.height() * 100));
    return std::ceil(fm.ascent() + fm.descent() + qMax(0.0, fm.leading())) * percent / 100;
}

double TextLabel::linesHeight(const text_cache::Wrapped &lines) const
{
    const double pitch = linePitch();
    return pitch > 0 ? lines.lines.size() * pitch : lines.height();
}

int TextLabel::heightOfLines(const text_cache::Wrapped &lines) const
{
    const QMargins m = contentsMargins();
    // Rounded up, so the last line does not lose a fraction of a pixel.
    return int(std::ceil(linesHeight(lines))) + 2 * margin() + m.top() + m.bottom();
}

QSize TextLabel::sizeHint() const
{
    // The width stays QLabel's; only the height is replaced, measured at that same width.
    QSize hint = QLabel::sizeHint();
    // Lines of a height of their own: QLabel measured the font's.
    if (m_lineHeight > 0 && laysOutItself())
        hint.setHeight(qMax(minimumHeight(), heightOfLines(wrappedAt(hint.width()))));
    return hint;
}

QSize TextLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    // As QLabel's: the height of the text at the widest (a line per paragraph), never
    // more than the preferred height; the narrowest width's lines are heightForWidth's.
    if (m_lineHeight > 0 && laysOutItself())
        hint.setHeight(
            qMax(minimumHeight(), qMin(heightOfLines(wrappedAt(QWIDGETSIZE_MAX)), sizeHint().height())));
    return hint;
}

int TextLabel::heightForWidth(int width) const
{
    // Layouts ask again for the same few widths, so the last four answers are kept in a short list
    // and the oldest is dropped for a fifth. The list belongs to one key: any difference in the
    // key empties it.
    constexpr qsizetype kWidthsKept = 4;
    HeightKey key = heightKey();
    if (!(key == m_heightKey)) {
        m_heightKey = std::move(key);
        m_heights.clear();
    }
    for (const auto &[w, h] : std::as_const(m_heights)) {
        if (w == width)
            return h;
    }
    int height = 0;
    if (wordWrap() && laysOutItself()) {
        height = qMax(minimumHeight(), heightOfLines(wrappedAt(width)));
    } else {
        height = QLabel::heightForWidth(width);
    }
    if (m_heights.size() == kWidthsKept)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

void TextLabel::changeEvent(QEvent *event)
{
    // A change of style or font may move what the key does not name; new colours do not.
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ApplicationPaletteChange)
        m_heights.clear();
    QLabel::changeEvent(event);
    // A new text scale polishes every widget again (StyleChange); new colours come
    // as the palette the label inherits (its own palette names only its text colour),
    // once per new look.
    switch (event->type()) {
    // restyle() sets a font, which sends FontChange; that type is not among these cases, so it
    // does not lead back here.
    case QEvent::StyleChange:
    case QEvent::ApplicationFontChange:
        restyle();
        break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        if (m_styledFor != themeGeneration())
            restyle();
        break;
    default:
        break;
    }
}

void TextLabel::restyle()
{
    const Theme &t = currentTheme();
    // Noted before the font and palette are set: setPalette() sends a PaletteChange straight back
    // into changeEvent(), which restyles while the generation differs. Noted later, restyle()
    // would call itself.
    m_styledFor = themeGeneration();
    const QFont themed = t.font(m_size, m_weight);
    // Compared first, because setting a font sends events and relayouts. The attribute tells
    // whether the label has a font of its own yet; without one it would follow its parent's font
    // even when the two are equal now.
    if (font() != themed || !testAttribute(Qt::WA_SetFont))
        setFont(themed);
    const QColor colour = effectiveColor();
    // Both text roles get the colour, so the result does not depend on which of them the label
    // draws with. Unchanged colours are left alone to spare a round of change events.
    if (palette().color(QPalette::WindowText) != colour || palette().color(QPalette::Text) != colour ||
        !testAttribute(Qt::WA_SetPalette)) {
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, colour);
        pal.setColor(QPalette::Text, colour);
        setPalette(pal);
    }
    // Plain text always, a line height of its own too: laid out and drawn through the
    // kit's text cache (paintEvent), never as a rich text document.
    setTextFormat(Qt::PlainText);
    if (text() != m_text)
        setText(m_text);
    else
        updateGeometry(); // a new font or line height, the same words
}

void TextLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = text();
    if (!laysOutItself()) {
        QLabel::paintEvent(event);
        return;
    }
    // As QLabel places it: its contents less the margin, aligned as the words read.
    QPainter p(this);
    QRect room = contentsRect();
    room.adjust(margin(), margin(), -margin(), -margin());
    // The reading direction comes from the words, not from the window: a left-aligned label with
    // Persian text stands at the right even in a left-to-right window, as visualAlignment() swaps
    // the sides.
    const bool rtl = shown.isRightToLeft();
    const Qt::Alignment align = QStyle::visualAlignment(rtl ? Qt::RightToLeft : Qt::LeftToRight, alignment());
    const QRectF r(room);
    const auto xFor = [&](double lineWidth) {
        return (align & Qt::AlignHCenter) ? r.left() + (r.width() - lineWidth) / 2
               : (align & Qt::AlignRight) ? r.right() - lineWidth
                                          : r.left();
    };
    const auto yFor = [&](double height) {
        return (align & Qt::AlignTop)      ? r.top()
               : (align & Qt::AlignBottom) ? r.bottom() - height
                                           : r.top() + (r.height() - height) / 2;
    };
    p.setPen(isEnabled() ? palette().color(foregroundRole())
                         : palette().color(QPalette::Disabled, foregroundRole()));
    const double pitch = linePitch();
    // The usual case, one line at the font's own spacing, is a single cached line and skips the
    // wrapping.
    if (!wordWrap() && !shown.contains(QLatin1Char('\n')) && pitch <= 0) {
        const text_cache::Line line = text_cache::line(shown, font(), rtl);
        const double height = line.leading + std::ceil(line.ascent + line.descent);
        // Clipped only when the text is really larger than its room. Half a pixel of excess is let
        // through, so rounded sizes do not shave the glyphs' edges.
        if (line.width > r.width() + 0.5 || height > r.height() + 0.5)
            p.setClipRect(room);
        text_cache::draw(p, QPointF(xFor(line.width), yFor(height)), line, font());
        return;
    }
    // Wrapped (or broken at its line ends): the lines the height was measured with.
    const text_cache::Wrapped lines =
        wordWrap() ? wrappedAt(width())
                   : text_cache::wrapped(shown, font(), 1e6, 0, text_cache::Breaks::words);
    const double height = linesHeight(lines);
    const double top = yFor(height);
    // The widest line and the full height decide together, as the clip applies to the whole block
    // rather than to single lines.
    if (lines.widest() > r.width() + 0.5 || height > r.height() + 0.5)
        p.setClipRect(room);
    p.setFont(font());
    // Each line is aligned by its own width, so centred or right-aligned lines may start at
    // different places. With a pitch of 22.1 the third line stands 44.2 below the top.
    for (qsizetype i = 0; i < lines.lines.size(); ++i) {
        const text_cache::Line line = text_cache::line(lines.lines[i], font(), rtl);
        // A line height of its own: each line's words at the top of its pitch.
        const double lineTop = pitch > 0 ? i * pitch : lines.lineTop(i);
        p.drawStaticText(QPointF(xFor(line.width), top + lineTop), line.text);
    }
}

// ---- ThemedWidget ----

void ThemedWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // New colours need a repaint; a new text size or direction a new size too.
    if (isPaletteEvent(event)) {
        update();
    } else if (isThemeEvent(event)) {
        updateGeometry();
        update();
    }
}

// ---- StatusBadge ----

StatusBadge::StatusBadge(const QString &label, const QColor &color, const QString &icon, QWidget *parent)
    : ThemedWidget(parent), m_label(label), m_color(color), m_icon(icon)
{
    // The shape is painted over the whole widget, so a layout must not stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusBadge::set(const QString &label, const QColor &color, const QString &icon)
{
    m_label = label;
    m_color = color;
    m_icon = icon;
    updateGeometry();
    update();
}

QColor StatusBadge::fillColor() const
{
    return statusBadgeFill(m_color);
}

QColor StatusBadge::borderColor() const
{
    return statusBadgeBorder(m_color);
}

double StatusBadge::borderWidth() const
{
    return statusBadgeBorderWidth();
}

QSize StatusBadge::sizeHint() const
{
    // toSize() rounds to the nearest pixel and can lose almost half of one: 40.4 becomes 40. The
    // extra pixel of width gives it back.
    return statusBadgeSize(m_label, m_icon).toSize() + QSize(1, 0);
}

void StatusBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintStatusBadge(p, QRectF(rect()), m_label, m_color, m_icon, isRightToLeft());
}

// ---- MiniTag ----

MiniTag::MiniTag(const QString &label, const QString &icon, const QColor &color, QWidget *parent)
    : ThemedWidget(parent), m_label(label), m_icon(icon), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MiniTag::sizeHint() const
{
    // One pixel more for the same rounding as in StatusBadge.
    return miniTagSize(m_label).toSize() + QSize(1, 0);
}

void MiniTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintMiniTag(p, QRectF(rect()), m_label, m_icon, m_color, isRightToLeft());
}

// ---- MoneyText ----

MoneyText::MoneyText(qint64 amount, double size, std::optional<QColor> color, std::optional<int> weight,
                     QWidget *parent)
    : ThemedWidget(parent), m_amount(amount), m_style{size, color, weight}
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MoneyText::setAmount(qint64 amount)
{
    m_amount = amount;
    // The number of digits decides the width, so a new amount needs a new layout; a new colour,
    // below, needs a repaint alone.
    updateGeometry();
    update();
}

void MoneyText::setColor(std::optional<QColor> color)
{
    m_style.color = color;
    update();
}

QString MoneyText::amountText() const
{
    return formatAmount(m_amount);
}

QString MoneyText::currencyText()
{
    return texts::kToman;
}

QColor MoneyText::amountColor() const
{
    return moneyAmountColor(m_style);
}

QColor MoneyText::currencyColor() const
{
    return moneyCurrencyColor(m_style);
}

void MoneyText::setFitsWidth(bool fits)
{
    m_fits = fits;
    // Preferred lets a layout narrow the text down to minimumSizeHint(), which Fixed forbids. The
    // height stays fixed either way.
    setSizePolicy(fits ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void MoneyText::fitTogether(const QList<MoneyText *> &texts)
{
    // The members share ownership of one list, which goes with the last of them. Its guarded
    // pointers turn null when a member is deleted, so nobody has to sign off, but each reader has
    // to check for null.
    auto group = std::make_shared<QList<QPointer<MoneyText>>>();
    for (MoneyText *text : texts) {
        group->append(text);
        text->m_group = group;
        // paintedStyle() looks at the group only for a text that fits its width.
        text->setFitsWidth(true);
    }
}

MoneyStyle MoneyText::paintedStyle() const
{
    if (!m_fits)
        return m_style;
    // The own fit comes first; it is also the whole answer for a text without a group.
    MoneyStyle style = fitMoneyStyle(m_amount, m_style, width());
    if (!m_group)
        return style;
    // One size for the group: the smallest any of them needs, where it is below this one's own.
    int common = style.pixelSize;
    for (const QPointer<MoneyText> &other : *m_group) {
        // Hidden members have no say: their width may be stale and would shrink the visible ones
        // for nothing.
        if (!other || other == this || other->isHidden())
            continue;
        // A pixel size of 0 means no size was forced and sets no limit; the smallest positive one
        // wins. Sizes of 0, 14 and 12 give 12.
        const int pixels = fitMoneyStyle(other->m_amount, other->m_style, other->width()).pixelSize;
        if (pixels > 0 && (common == 0 || pixels < common))
            common = pixels;
    }
    // Starts from the plain style, so the group's size can only shrink a member, never enlarge it.
    // With a common size of 12, a text designed at 16 pixels is drawn at 12 and one designed at 11
    // keeps its 11.
    MoneyStyle shared = m_style;
    if (common > 0 && common < fontPixels(currentTheme().font(m_style.size, m_style.weight.value_or(400))))
        shared.pixelSize = common;
    return shared;
}

QSize MoneyText::sizeHint() const
{
    return moneyTextSize(m_amount, m_style).toSize();
}

QSize MoneyText::minimumSizeHint() const
{
    // Without fitting there is no smaller form, so the minimum is the full size.
    if (!m_fits)
        return sizeHint();
    // At the floor, or at its design where that is smaller.
    MoneyStyle least = m_style;
    const int floor = legibleFloorPixels();
    if (fontPixels(currentTheme().font(m_style.size, m_style.weight.value_or(400))) > floor)
        least.pixelSize = floor;
    return moneyTextSize(m_amount, least).toSize();
}

void MoneyText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintMoneyText(p, QRectF(rect()), m_amount, paintedStyle(), Qt::AlignHCenter, isRightToLeft());
}

void MoneyText::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The others of its group may take another size now.
    if (m_group)
        for (const QPointer<MoneyText> &other : *m_group)
            if (other && other != this)
                other->update();
}

// ---- tabular numbers ----

namespace {

int digitValue(QChar c)
{
    // Only the Persian digits U+06F0 to U+06F9 count. Latin digits, separators and the minus give
    // -1 and keep their natural widths.
    if (c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9)
        return c.unicode() - 0x06F0;
    return -1;
}

// The characters of a number as they stand from left to right: digits and
// separators keep their order, a minus written last stands at the left.
QString visualNumber(const QString &text)
{
    // "500-" becomes "-500". The glyphs are placed by hand from the left, without the
    // bidirectional reordering that text drawing would do.
    if (text.endsWith(QLatin1Char('-')))
        return QLatin1Char('-') + text.left(text.size() - 1);
    return text;
}

quint16 readU16(const QByteArray &data, qsizetype at)
{
    // Big-endian, as font tables are: the bytes 1 and 2 give 258. The casts keep bytes above 127
    // from turning negative. The caller must have checked that both bytes are there.
    return quint16((quint8(data[at]) << 8) | quint8(data[at + 1]));
}

// Glyph indexes of the tabular Persian digits ("uni06F0.tnum" …) read from the
// font's glyph names; empty when the font has none. Qt 6.4 cannot switch the
// OpenType feature on, so the glyphs are drawn by index.
QList<quint32> tabularGlyphsFromPost(const QRawFont &raw)
{
    const QByteArray post = raw.fontTable("post");
    // Only version 2 of the table carries glyph names. Its 32-byte header and the glyph count make
    // up the first 34 bytes, read right below.
    if (post.size() < 34 || readU16(post, 0) != 2)
        return {};
    const int count = readU16(post, 32);
    const qsizetype namesAt = 34 + 2 * qsizetype(count);
    // From here on the name index of each glyph below count can be read without a further check.
    if (post.size() < namesAt)
        return {};
    QList<QByteArray> names; // the font's own names, index 258 on
    for (qsizetype at = namesAt; at < post.size();) {
        // Each name is a length byte followed by that many characters. A name that would run past
        // the table ends the reading, and the names found so far are still used.
        const int length = quint8(post[at]);
        if (at + 1 + length > post.size())
            break;
        names.append(post.mid(at + 1, length));
        at += 1 + length;
    }
    QList<quint32> glyphs(10, 0);
    int found = 0;
    for (int glyph = 0; glyph < count; ++glyph) {
        const int nameIndex = readU16(post, 34 + 2 * glyph);
        // Indexes below 258 stand for the standard glyph names, which are not stored in the table;
        // an index past the names that were read is passed over too.
        if (nameIndex < 258 || nameIndex - 258 >= names.size())
            continue;
        const QByteArray &name = names[nameIndex - 258];
        // "uni06F3.tnum" has 12 characters and its digit at position 6, so this glyph is the 3. A
        // letter there, as in "uni06FA.tnum", falls outside 0 to 9. The first glyph found for a
        // digit is kept.
        if (name.size() == 12 && name.startsWith("uni06F") && name.endsWith(".tnum")) {
            const int digit = name[6] - '0';
            if (digit >= 0 && digit <= 9 && glyphs[digit] == 0) {
                glyphs[digit] = quint32(glyph);
                ++found;
            }
        }
    }
    // All ten or none: a mix of tabular and ordinary digits would not line up, and an empty list
    // sends layoutNumber() to its own equal cells.
    return found == 10 ? glyphs : QList<quint32>{};
}

struct TabularFace {
    QRawFont raw;
    QList<quint32> digits; // empty: no tabular glyphs, use the widest digit's cell
};

TabularFace tabularFace(const QFont &font)
{
    // A raw font is costly to make: kept per font (a few sizes and weights).
    thread_local QHash<QFont, TabularFace> faces;
    // Kept per thread, because a QRawFont may be used only in the thread that made it.
    if (auto it = faces.constFind(font); it != faces.constEnd())
        return it.value();
    TabularFace face{QRawFont::fromFont(font), {}};
    if (face.raw.isValid()) {
        thread_local QHash<QString, QList<quint32>> cache;
        // The glyph indexes belong to the face, not to the size, so the fonts of one family and
        // style share a single reading of the table.
        const QString key = face.raw.familyName() + QLatin1Char('/') + face.raw.styleName();
        auto it = cache.constFind(key);
        if (it == cache.constEnd())
            it = cache.insert(key, tabularGlyphsFromPost(face.raw));
        face.digits = it.value();
    }
    // A simple bound: the whole cache is dropped at 64 fonts and fills again. Callers hold copies,
    // so nothing they use goes away.
    if (faces.size() >= 64)
        faces.clear();
    faces.insert(font, face);
    return face;
}

// Glyph and advance of each character, left to right.
struct PlacedGlyph {
    quint32 glyph;
    double advance;
};

// Works character by character, without shaping, which is enough for digits and separators but not
// for words in a joined script.
QList<PlacedGlyph> layoutNumber(const QString &text, const TabularFace &face)
{
    QList<PlacedGlyph> out;
    const QString visual = visualNumber(text);
    double fallbackCell = 0;
    // Without tabular glyphs the widest digit sets one cell for all ten: with advances between 7
    // and 9, each digit takes 9.
    if (face.digits.isEmpty()) {
        for (char16_t d = 0; d < 10; ++d) {
            const auto g = face.raw.glyphIndexesForString(QString(QChar(char16_t(0x06F0 + d))));
            if (!g.isEmpty())
                fallbackCell = qMax(fallbackCell, face.raw.advancesForGlyphIndexes(g).value(0).x());
        }
    }
    for (const QChar c : visual) {
        const int digit = digitValue(c);
        // Stays 0, the font's missing-glyph sign, when the font has no glyph for the character.
        quint32 glyph = 0;
        if (digit >= 0 && !face.digits.isEmpty())
            glyph = face.digits[digit];
        else
            glyph = face.raw.glyphIndexesForString(QString(c)).value(0);
        const double advance = face.raw.advancesForGlyphIndexes({glyph}).value(0).x();
        out.append({glyph, (digit >= 0 && face.digits.isEmpty()) ? fallbackCell : advance});
    }
    return out;
}

} // namespace

namespace {

// A number laid out in tabular figures: its glyphs placed and its width, kept per
// text and font (an amount is drawn again on every paint of its row).
struct TabularRun {
    bool valid = false; // false: the font has no raw font, draw it as text
    QGlyphRun run;
    double width = 0;
};

TabularRun tabularRun(const QString &text, const QFont &font)
{
    using Key = QPair<QString, QFont>;
    thread_local QHash<Key, TabularRun> runs;
    const Key key(text, font);
    if (auto it = runs.constFind(key); it != runs.constEnd())
        return it.value();
    TabularRun made;
    const TabularFace face = tabularFace(font);
    if (face.raw.isValid()) {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        double x = 0;
        for (const PlacedGlyph &g : layoutNumber(text, face)) {
            // The glyph's own advance, to centre it in its cell: one of 7 in a cell of 9 starts 1
            // further right. Tabular digits and separators fill their cells, so their shift is 0.
            const double natural = face.raw.advancesForGlyphIndexes({g.glyph}).value(0).x();
            glyphs.append(g.glyph);
            positions.append(QPointF(x + (g.advance - natural) / 2, 0));
            x += g.advance;
        }
        made.valid = true;
        made.run.setRawFont(face.raw);
        made.run.setGlyphIndexes(glyphs);
        made.run.setPositions(positions);
        made.width = x;
    } else {
        // Without a raw font only the width is known; drawTabularNumber() sees valid as false and
        // draws plain text.
        made.width = text_cache::advance(text, font);
    }
    // Amounts change without end, so the cache needs a limit; it starts over at 4096 entries.
    if (runs.size() >= 4096)
        runs.clear();
    runs.insert(key, made);
    return made;
}

} // namespace

double tabularNumberWidth(const QString &text, const QFont &font)
{
    // Taken from the same kept run that drawTabularNumber() paints, so a number fills exactly the
    // width it was measured at.
    return tabularRun(text, font).width;
}

void drawTabularNumber(QPainter &painter, const QPointF &baselineLeft, const QString &text, const QFont &font)
{
    const TabularRun laid = tabularRun(text, font);
    if (!laid.valid) {
        painter.save();
        painter.setFont(font);
        painter.drawText(baselineLeft, text);
        painter.restore();
        return;
    }
    // The painter holds the font the run is drawn in, for a device that reads it.
    const QFont before = painter.font();
    painter.setFont(font);
    painter.drawGlyphRun(baselineLeft, laid.run);
    painter.setFont(before);
}

// ---- SectionHeader ----

namespace {

class AccentBar : public ThemedWidget {
public:
    explicit AccentBar(QWidget *parent) : ThemedWidget(parent) { setFixedSize(4, 18); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Read on each paint, so the repaint that ThemedWidget asks for on a palette change is
        // enough to recolour the bar.
        p.setBrush(currentTheme().scheme.primary);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

class ThinLine : public ThemedWidget {
public:
    explicit ThinLine(QWidget *parent) : ThemedWidget(parent)
    {
        // Takes up the width the texts beside it leave, at a constant height of one pixel.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(currentTheme().scheme.onSurface, 0.08));
    }
};

} // namespace

SectionHeader::SectionHeader(const QString &title, QWidget *trailing, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 20, 4, 10);
    row->setSpacing(0);
    row->addWidget(new AccentBar(this), 0, Qt::AlignVCenter);
    row->addSpacing(8);
    m_title = new TextLabel(title, 15, 700, this);
    // A title longer than the room beside its trailing button breaks over lines.
    m_title->setWordWrap(true);
    // With the stretch of 1 the title takes the spare width, which pushes the trailing widget to
    // the end side.
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    // The row is this widget's layout, so adding the trailing widget makes it a child of the
    // header, which then deletes it.
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

// ---- GroupHeader ----

GroupHeader::GroupHeader(const QString &title, const QString &trailing, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 10);
    row->setSpacing(0);
    m_title = new TextLabel(title, 12.5, 700, this);
    m_title->setOpacity(0.60);
    row->addWidget(m_title);
    row->addSpacing(10);
    row->addWidget(new ThinLine(this), 1, Qt::AlignVCenter);
    // Without trailing text neither the gap nor the label is made, and the line runs to the end
    // margin.
    if (!trailing.isEmpty()) {
        row->addSpacing(10);
        m_trailing = new TextLabel(trailing, 12, 600, this);
        m_trailing->setOpacity(0.55);
        row->addWidget(m_trailing);
    }
}

// ---- EmptyState ----

namespace {

class IconCircle : public ThemedWidget {
public:
    IconCircle(const QString &icon, QWidget *parent) : ThemedWidget(parent), m_icon(icon)
    {
        setFixedSize(88, 88);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor primary = currentTheme().scheme.primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(primary, 0.08));
        p.drawEllipse(QRectF(rect()));
        drawIcon(p, QRectF(rect()), m_icon, primary, 40);
    }

private:
    QString m_icon;
};

} // namespace

EmptyState::EmptyState(const QString &icon, const QString &title, const QString &message,
                       const QString &actionLabel, std::function<void()> onAction, const QString &actionIcon,
                       QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    // This stretch and the equal one at the end keep the contents in the middle of the height.
    column->addStretch(1);
    column->addWidget(new IconCircle(icon, this), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    m_title = new TextLabel(title, 16, 700, this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    if (!message.isEmpty()) {
        column->addSpacing(8);
        m_message = new TextLabel(message, 13, 400, this);
        m_message->setOpacity(0.55).setLineHeight(1.7);
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        column->addWidget(m_message);
    }
    // A button needs both words and something to call; with either missing, none is made.
    if (!actionLabel.isEmpty() && onAction) {
        column->addSpacing(22);
        m_button = new QPushButton(actionLabel, this);
        setButtonVariant(m_button, ButtonVariant::filled);
        // Stored before refreshButtonIcon() reads it, and kept so the icon can be made again after
        // a change of theme.
        m_actionIcon = actionIcon.isEmpty() ? QStringLiteral("add") : actionIcon;
        refreshButtonIcon();
        m_button->setIconSize(QSize(19, 19));
        m_button->setCursor(Qt::PointingHandCursor);
        // The callback is captured by value and so lives as long as the connection, past the end
        // of this constructor.
        connect(m_button, &QPushButton::clicked, this, [onAction] { onAction(); });
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

void EmptyState::refreshButtonIcon()
{
    // The icon is made in one fixed colour and does not follow the theme by itself, so
    // changeEvent() comes here again. There is nothing to do in a state without a button.
    if (m_button)
        m_button->setIcon(makeIcon(m_actionIcon, currentTheme().scheme.onPrimary, 19));
}

void EmptyState::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange)
        refreshButtonIcon();
}

// ---- ChoiceChip ----

ChoiceChip::ChoiceChip(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reached with Tab only: a click picks the chip without taking the focus from where the user
    // is typing.
    setFocusPolicy(Qt::TabFocus);
    // Space or a click picks it; Enter on it goes to its form's button.
    markChoiceButton(this);
}

void ChoiceChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void ChoiceChip::setChipIcon(const QString &icon, double size)
{
    m_icon = icon;
    m_iconSize = size;
    // sizeHint() checks its kept size against the theme generation and the text alone, so a change
    // of icon has to drop it here; setLabelFont() does the same for the font.
    m_hint = QSize();
    updateGeometry();
    update();
}

void ChoiceChip::setChipIconColor(const QColor &color)
{
    m_iconColor = color;
    // A colour moves nothing, so the kept size remains valid.
    update();
}

void ChoiceChip::setLabelFont(double size, int weight)
{
    m_labelSize = size;
    m_labelWeight = weight;
    m_hint = QSize();
    updateGeometry();
    update();
}

QSize ChoiceChip::sizeHint() const
{
    // Layouts ask often (a month bar of sixty chips asks each several times): the size
    // is measured again only when the label, the font or the look changed.
    const quint64 generation = themeGeneration();
    // setText() is QAbstractButton's and does not drop the kept size, so the words are compared as
    // well.
    if (m_hint.isValid() && m_hintGeneration == generation && m_hintText == text())
        return m_hint;
    const Theme &t = currentTheme();
    const QFont font = t.font(m_labelSize, m_labelWeight);
    // The icon brings a gap of 6 with it. A 16 pixel icon beside a label of 40 makes 12 + 22 + 40
    // + 12 + 1 = 87.
    const double icon = m_icon.isEmpty() ? 0 : m_iconSize + 6;
    // Compact: 12 of padding at each side, 24 high at the least.
    m_hint = QSizeF(12 + icon + text_cache::advance(text(), font) + 12 + 1,
                    qMax(24.0, QFontMetricsF(font).height() + 4))
                 .toSize();
    m_hintGeneration = generation;
    m_hintText = text();
    return m_hint;
}

void ChoiceChip::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (isThemeEvent(event)) {
        m_hint = QSize();
        updateGeometry();
        update();
    }
}

void ChoiceChip::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that a one pixel outline falls on whole pixels instead of blurring over
    // two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // No more than half the height: a theme radius of 20 on a shape 23 high becomes 11.5, a full
    // round end.
    const double radius = qMin(t.chipRadius, r.height() / 2);
    paintChipShape(p, r, radius, m_selected, underMouse(), showsFocusRing(this));
    p.setLayoutDirection(layoutDirection());
    const QColor textColor = m_selected ? t.scheme.onPrimary : t.scheme.onSurface;
    if (m_icon.isEmpty()) {
        paintTextLine(p, QRectF(rect()), text(), t.font(m_labelSize, m_labelWeight), textColor,
                      Qt::AlignHCenter, isRightToLeft());
        return;
    }
    const bool rtl = isRightToLeft();
    // The same 12 at the sides and 6 after the icon as in sizeHint(); a change to one needs the
    // other, or the label loses room.
    const QRectF row = QRectF(rect()).adjusted(12, 0, -12, 0);
    const QColor iconColor = m_iconColor.isValid() ? m_iconColor : t.scheme.primary;
    drawIcon(p, leadingSpan(row, 0, m_iconSize, rtl), m_icon, m_selected ? t.scheme.onPrimary : iconColor,
             m_iconSize);
    paintTextLine(p, leadingSpan(row, m_iconSize + 6, row.width() - m_iconSize - 6, rtl), text(),
                  t.font(m_labelSize, m_labelWeight), textColor, Qt::AlignLeading, rtl);
}

// ---- MonthFilterBar ----

namespace {

// The room between a month chip's name (and year) and its count: wider than the
// font's narrow blank, so the count does not read as one number with the year.
double countGap(const QFont &font)
{
    return qMax(text_cache::advance(QStringLiteral(" "), font), QFontMetricsF(font).height() * 0.4);
}

} // namespace

QList<MonthChip> monthFilterChips(const QList<int> &months, const QMap<int, int> &counts)
{
    QList<MonthChip> chips;
    // The first chip has no month key, which stands for no filter.
    chips.append({std::nullopt, texts::kAll});
    int previousYear = 0;
    for (qsizetype i = 0; i < months.size(); ++i) {
        const int key = months[i];
        // A key is year × 100 + month: 140309 is month 9 of 1403.
        const int year = key / 100;
        QString label = jalaliMonthNameOf(key % 100);
        // The year is written on the first chip and wherever it changes: for 140311, 140312 and
        // 140401 it stands on the first and third.
        if (i == 0 || year != previousYear)
            label +=
                QLatin1Char(' ') + toPersianDigits(QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')));
        const int count = counts.value(key, 0);
        const QString countText = count > 0 ? toPersianDigits(QString::number(count)) : QString();
        if (count > 0)
            label += QLatin1Char(' ') + countText;
        // The count is stored both at the end of the label and by itself: measure() and
        // paintEvent() use the separate text to set it apart from the name.
        chips.append({key, label, countText});
        previousYear = year;
    }
    return chips;
}

MonthFilterBar::MonthFilterBar(const QList<int> &months, std::optional<int> selected,
                               const QMap<int, int> &counts,
                               std::function<void(std::optional<int>)> onSelected, QWidget *parent)
    : QWidget(parent), m_onSelected(std::move(onSelected))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, move events would come only while a button is held, and hovering would not
    // show.
    setMouseTracking(true);
    setData(months, selected, counts);
}

void MonthFilterBar::setData(const QList<int> &months, std::optional<int> selected,
                             const QMap<int, int> &counts)
{
    m_chips.clear();
    // An empty selection equals the empty key of the first chip, so that chip is the selected one
    // when no month is chosen.
    for (const MonthChip &chipInfo : monthFilterChips(months, counts))
        m_chips.append({chipInfo.monthKey, chipInfo.label, chipInfo.count, chipInfo.monthKey == selected});
    // The new chips have no widths yet. Only the height is measured at once; the widths follow as
    // they are needed.
    m_measured = false;
    measure(0, -1);
    // Stays in range because there is at least the "all" chip.
    m_focus = qBound(0, m_focus, int(m_chips.size()) - 1);
    m_hovered = -1;
    m_pressed = -1;
    // The old position is kept as far as the new row allows, so refreshing the counts does not
    // jump back to the start.
    setOffset(m_offset);
    setFixedHeight(m_chipHeight + 4);
    updateGeometry();
    update();
}

// Measures chips from the start of the row, going on where the last call stopped, until the given
// number is done or the row is wider than x. A long row thus costs only what is shown. With 0 and
// -1 it refreshes the height and measures no chip. Reading start or width of a chip needs a call
// that covers it first.
void MonthFilterBar::measure(qsizetype chips, int x) const
{
    // Each chip as a compact ChoiceChip: 12 of padding at each side, 24 high at the
    // least, followed by a 6 gap.
    const quint64 generation = themeGeneration();
    if (!m_measured || m_generation != generation) {
        m_measured = true;
        m_generation = generation;
        m_chipHeight = qMax(24, qRound(qMax(24.0, QFontMetricsF(chipFont()).height() + 4)));
        m_chipsMeasured = 0;
        m_rowWidth = 0;
    }
    chips = qMin(chips, m_chips.size());
    if (m_chipsMeasured >= chips || m_rowWidth > x)
        return;
    const QFont font = chipFont();
    const double blank = text_cache::advance(QStringLiteral(" "), font);
    for (; m_chipsMeasured < chips && m_rowWidth <= x; ++m_chipsMeasured) {
        Chip &chip = m_chips[m_chipsMeasured];
        chip.start = m_rowWidth;
        // The label already holds a plain blank before the count, while paintEvent() draws the
        // wider countGap(), so the difference is added: 4 more for a blank of 3 and a gap of 7.
        chip.width = qRound(12 + text_cache::advance(chip.label, font) + 12 + 1 +
                            (chip.count.isEmpty() ? 0 : countGap(font) - blank));
        // The 6 is the gap to the next chip and is counted after the last one too: widths of 50
        // and 70 start at 0 and 56 and make a row of 132.
        m_rowWidth += chip.width + 6;
    }
}

QFont MonthFilterBar::chipFont()
{
    return currentTheme().font(11.5, 600);
}

bool MonthFilterBar::pastEnd(int chip) const
{
    measure(chip + 1);
    // Distances run from the start side in both directions. As chips follow in order, loops may
    // stop at the first one past the end, which leaves the rest unmeasured.
    return m_chips[chip].start - m_offset >= width();
}

QRect MonthFilterBar::chipRect(int chip) const
{
    measure(chip + 1);
    const Chip &c = m_chips[chip];
    const int from = c.start - m_offset;
    // Mirrored for right-to-left: 10 from the start, a chip of 50 in a bar of 300 stands at x =
    // 240.
    const int x = isRightToLeft() ? width() - from - c.width : from;
    // The bar is 4 higher than its chips, so 2 of it lies above them.
    return QRect(x, 2, c.width, m_chipHeight);
}

QSize MonthFilterBar::sizeHint() const
{
    // The preferred width is capped at 36 text lines' height, and measuring stops there as well.
    const int most = 36 * fontMetrics().height();
    measure(m_chips.size(), most);
    return QSize(qMin(m_rowWidth, most), m_chipHeight + 4);
}

QSize MonthFilterBar::minimumSizeHint() const
{
    measure(0, -1);
    // Width 0 lets the bar be narrower than its chips; the rest is reached by scrolling.
    return QSize(0, m_chipHeight + 4);
}

int MonthFilterBar::chipAt(const QPoint &pos) const
{
    for (int i = 0; i < chipCount() && !pastEnd(i); ++i) {
        if (chipRect(i).contains(pos))
            return i;
    }
    return -1;
}

int MonthFilterBar::maxOffset() const
{
    measure(m_chips.size());
    // A row of 500 in a bar of 300 can move by 200; one that fits cannot move.
    return qMax(0, m_rowWidth - width());
}

void MonthFilterBar::setOffset(int offset)
{
    offset = offset > 0 ? qMin(offset, maxOffset()) : 0; // no need to measure every chip for the start
    // An unchanged offset asks for no repaint, so calling this after each resize is cheap.
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

void MonthFilterBar::focusChip(int chip)
{
    // Arrow keys at either end arrive here with a chip out of range and leave the focus where it
    // is.
    if (chip < 0 || chip >= chipCount())
        return;
    m_focus = chip;
    // Into sight, the gap after it left out.
    measure(chip + 1);
    const Chip &c = m_chips[chip];
    // Moves only as far as needed: in a bar of 300 at offset 0, a chip from 280 to 340 sets the
    // offset to 40.
    if (c.start < m_offset)
        setOffset(c.start);
    else if (c.start + c.width > m_offset + width())
        setOffset(c.start + c.width - width());
    update();
}

void MonthFilterBar::setHovered(int chip)
{
    // Move events come in numbers; only a change of chip touches the cursor and repaints.
    if (chip == m_hovered)
        return;
    m_hovered = chip;
    if (chip >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void MonthFilterBar::report(int chip)
{
    if (chip >= 0 && chip < chipCount() && m_onSelected)
        m_onSelected(m_chips[chip].monthKey);
}

void MonthFilterBar::paintEvent(QPaintEvent *event)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    const QFont font = chipFont();
    const QRect dirty = event->rect();
    for (int i = 0; i < chipCount() && !pastEnd(i); ++i) {
        const QRect rect = chipRect(i);
        // Hovering and focus changes may repaint a part only; chips outside it are passed over.
        if (!rect.intersects(dirty))
            continue;
        const Chip &chip = m_chips[i];
        const QRectF r = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = qMin(t.chipRadius, r.height() / 2);
        paintChipShape(p, r, radius, chip.selected, i == m_hovered, showsFocusRing(this) && i == m_focus);
        const QColor color = chip.selected ? t.scheme.onPrimary : t.scheme.onSurface;
        if (chip.count.isEmpty()) {
            paintTextLine(p, QRectF(rect), chip.label, font, color, Qt::AlignHCenter, isRightToLeft());
            continue;
        }
        // "آذر ۱۴۰۳ ۱": the count drawn lighter at the end side, so that it does not read
        // as one number with the year before it.
        const QString name = chip.label.chopped(chip.count.size() + 1);
        const double nameW = text_cache::advance(name, font);
        const double gap = countGap(font);
        const double countW = text_cache::advance(chip.count, font);
        // Name, gap and count are centred as one group. The half pixel makes up for QRect's centre
        // being a whole number: parts of 40, 7 and 6 around 100.5 start at 74.
        const double left = rect.center().x() + 0.5 - (nameW + gap + countW) / 2;
        const bool rtl = isRightToLeft();
        const QRectF nameRect(rtl ? left + countW + gap : left, rect.top(), nameW, rect.height());
        const QRectF countRect(rtl ? left : left + nameW + gap, rect.top(), countW, rect.height());
        // A pixel wider on each side, so rounding cannot leave the box narrower than its text.
        paintTextLine(p, nameRect.adjusted(-1, 0, 1, 0), name, font, color, Qt::AlignHCenter, rtl);
        paintTextLine(p, countRect.adjusted(-1, 0, 1, 0), chip.count, font, withOpacity(color, 0.6),
                      Qt::AlignHCenter, rtl);
    }
}

void MonthFilterBar::mousePressEvent(QMouseEvent *event)
{
    // Any other button, or a press between chips, leaves -1 and goes on to the base class, so the
    // parent can have it.
    m_pressed = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : -1;
    if (m_pressed < 0)
        QWidget::mousePressEvent(event);
}

void MonthFilterBar::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    // Cleared before report(), whose callback may bring new data into this bar.
    m_pressed = -1;
    // As a button: reported when released over the chip it was pressed on.
    if (event->button() == Qt::LeftButton && pressed >= 0 && chipAt(event->position().toPoint()) == pressed)
        report(pressed);
    else
        QWidget::mouseReleaseEvent(event);
}

void MonthFilterBar::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(chipAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void MonthFilterBar::leaveEvent(QEvent *event)
{
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void MonthFilterBar::wheelEvent(QWheelEvent *event)
{
    // The row has no scroll bar: a mouse wheel scrolls it sideways.
    const QPoint delta = event->angleDelta();
    // A sideways movement takes precedence; a plain wheel gives only the vertical one.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    // Half the angle in pixels: one notch down, -120, moves the row 60 further from its start.
    setOffset(m_offset - step / 2);
    // The row has moved under a pointer that stands still, so no move event will find the chip now
    // below it.
    if (m_hovered >= 0)
        setHovered(chipAt(event->position().toPoint()));
    // Accepted even at the end of the row, so that the page around it does not start to scroll.
    event->accept();
}

void MonthFilterBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        report(m_focus);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The arrows go the way they point: the next chip lies to the left in a right-to-left row.
        const bool towardsEnd = (event->key() == Qt::Key_Right) != isRightToLeft();
        focusChip(m_focus + (towardsEnd ? 1 : -1));
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void MonthFilterBar::focusInEvent(QFocusEvent *event)
{
    // Coming in from either side starts at the near end, so Tab and Shift+Tab both pass over all
    // the chips. Focus gained in another way returns to the chip that had it.
    if (event->reason() == Qt::TabFocusReason)
        focusChip(0);
    else if (event->reason() == Qt::BacktabFocusReason)
        focusChip(chipCount() - 1);
    else
        focusChip(m_focus);
    QWidget::focusInEvent(event);
}

void MonthFilterBar::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

bool MonthFilterBar::focusNextPrevChild(bool next)
{
    // Tab goes from chip to chip before it leaves the row.
    if (hasFocus()) {
        // Past the first or last chip the base class takes over and moves the focus out of the
        // bar.
        const int chip = m_focus + (next ? 1 : -1);
        if (chip >= 0 && chip < chipCount()) {
            focusChip(chip);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void MonthFilterBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A wider bar has a smaller largest offset; setting the same one again brings it into range.
    setOffset(m_offset);
}

void MonthFilterBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeEvent(event)) {
        // The measures must be dropped before the height is read again, and the offset comes after
        // both, as its limit depends on the new widths.
        m_measured = false;
        measure(0, -1);
        setFixedHeight(m_chipHeight + 4);
        setOffset(m_offset);
        updateGeometry();
        update();
    }
}

// ---- ShortcutScope ----

QWidget *ShortcutScope::wrap(QWidget *child, const ShortcutBindings &bindings, QWidget *parent)
{
    // Without bindings the child is returned unwrapped, which saves a widget; callers must use the
    // returned pointer and not assume a ShortcutScope.
    if (bindings.isEmpty()) {
        if (parent && child->parentWidget() != parent)
            child->setParent(parent);
        return child;
    }
    return new ShortcutScope(child, bindings, parent);
}

ShortcutScope::ShortcutScope(QWidget *child, const ShortcutBindings &bindings, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Makes the scope itself able to hold the focus. The shortcuts work only while the focus is in
    // it or in one of its children, which is why showEvent() brings the focus here.
    setFocusPolicy(Qt::StrongFocus);
    for (const auto &binding : bindings)
        addShortcuts(this, binding.first, Qt::WidgetWithChildrenShortcut, this, binding.second);
}

void ShortcutScope::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show does this; a scope hidden and shown again does not pull the focus away.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        // Take the focus unless something inside already has it.
        QWidget *focus = window() ? window()->focusWidget() : nullptr;
        if (!focus || !isAncestorOf(focus))
            setFocus(Qt::OtherFocusReason);
    }
}

// ---- SkeletonList ----

SkeletonList::SkeletonList(int count, double height, QWidget *parent)
    : ThemedWidget(parent), m_count(qMax(0, count)), m_height(height)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QSize SkeletonList::sizeHint() const
{
    // Each card takes its height and a gap of 12, the last one too: three cards of 80 make 276.
    return QSize(320, qCeil(m_count * (m_height + 12)));
}

bool SkeletonList::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void SkeletonList::showEvent(QShowEvent *)
{
    // Made at the first show and reused. hideEvent() stops it, so a hidden list causes no
    // repaints, and a later show starts it from the beginning.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        // 900 ms from 0.35 to 0.8 and 900 ms back, without end.
        m_animation->setDuration(1800);
        m_animation->setStartValue(0.35);
        m_animation->setKeyValueAt(0.5, 0.8);
        m_animation->setEndValue(0.35);
        m_animation->setEasingCurve(QEasingCurve::Linear);
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_opacity = value.toDouble();
            update();
        });
    }
    m_animation->start();
}

void SkeletonList::hideEvent(QHideEvent *)
{
    if (m_animation)
        m_animation->stop();
}

void SkeletonList::paintEvent(QPaintEvent *)
{
    const QColor onSurface = currentTheme().scheme.onSurface;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    p.setPen(Qt::NoPen);
    const bool rtl = isRightToLeft();
    for (int i = 0; i < m_count; ++i) {
        // Steps by the same height plus 12 that sizeHint() reckons with.
        const QRectF card(0, i * (m_height + 12), width(), m_height);
        p.setBrush(withOpacity(onSurface, 0.07));
        p.drawRoundedRect(card, 20, 20);
        const QRectF inner = card.adjusted(16, 16, -16, -16);
        // Half of the 40 high block lies above the centre of the card.
        const double blockY = inner.center().y() - 20;
        const QRectF block =
            rtl ? QRectF(inner.right() - 40, blockY, 40, 40) : QRectF(inner.left(), blockY, 40, 40);
        p.setBrush(withOpacity(onSurface, 0.08));
        p.drawRoundedRect(block, 12, 12);
        // The two bars and the space between them are 12 + 8 + 10 = 30 high and centred together:
        // around 50, the first runs from 35 to 47 and the second from 55 to 65.
        const double barsTop = inner.center().y() - (12 + 8 + 10) / 2.0;
        const double start = 40 + 12;
        // In a narrow list the bars shorten to the room left beside the block.
        const double w1 = qMin(140.0, inner.width() - start);
        const double w2 = qMin(90.0, inner.width() - start);
        const QRectF bar1 = rtl ? QRectF(inner.right() - start - w1, barsTop, w1, 12)
                                : QRectF(inner.left() + start, barsTop, w1, 12);
        const QRectF bar2 = rtl ? QRectF(inner.right() - start - w2, barsTop + 20, w2, 10)
                                : QRectF(inner.left() + start, barsTop + 20, w2, 10);
        p.setBrush(withOpacity(onSurface, 0.10));
        p.drawRoundedRect(bar1, 6, 6);
        p.setBrush(withOpacity(onSurface, 0.07));
        p.drawRoundedRect(bar2, 6, 6);
    }
}

// ---- cards and dividers ----

QWidget *makeCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    // The property is a mark that a style sheet can select on, and the attribute below lets the
    // widget draw a style sheet's background.
    card->setProperty("card", true);
    card->setAttribute(Qt::WA_StyledBackground, true);
    return card;
}

QWidget *makeDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setProperty("divider", true);
    // The line is the one pixel of background, so the frame must add nothing of its own.
    line->setFrameShape(QFrame::NoFrame);
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setFixedHeight(1);
    return line;
}

void ChoiceBox::wheelEvent(QWheelEvent *event)
{
    // An ignored event goes on to the parent: the wheel scrolls the page and does not change the
    // chosen entry in passing.
    event->ignore();
}

void ChoiceBox::showPopup()
{
    // The base class goes first, since the list's window has its final place and size only once it
    // is shown.
    QComboBox::showPopup();
    // Qt keeps the list inside the screen; a drop-down keeps it inside its window,
    // 8 in from its edges: moved up or down as little as it can, and shortened (it
    // scrolls) when the window is lower than the list.
    QWidget *popup = view() ? view()->window() : nullptr;
    QWidget *host = window();
    // Only a list in a visible window of its own can be moved; otherwise this would move the host
    // itself.
    if (!popup || popup == host || !popup->isVisible())
        return;
    constexpr int kMargin = 8;
    const QRect room =
        QRect(host->mapToGlobal(QPoint(0, 0)), host->size()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (room.width() <= 0 || room.height() <= 0)
        return;
    QRect g = popup->geometry();
    // Shrunk before it is moved: once it fits the room, moving one edge in cannot push the
    // opposite one out.
    g.setHeight(qMin(g.height(), room.height()));
    g.setWidth(qMin(g.width(), room.width()));
    // In a window 600 high at the screen's top, the room ends at 591. A list 200 high opened at
    // 500 would end at 699 and moves up to start at 392.
    if (g.bottom() > room.bottom())
        g.moveBottom(room.bottom());
    if (g.top() < room.top())
        g.moveTop(room.top());
    if (g.right() > room.right())
        g.moveRight(room.right());
    if (g.left() < room.left())
        g.moveLeft(room.left());
    if (g != popup->geometry())
        popup->setGeometry(g);
}

} // namespace ravelto::ui
