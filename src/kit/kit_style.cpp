/*
 * Paints and measures the application's widgets as a proxy over Qt's Fusion style, reading colours
 * and scaled sizes from currentTheme() on every call. A widget picks its look through dynamic
 * properties ("variant", "segment", "card") or its object name; for a button the helpers turn
 * these into a ButtonBox of geometry and a ButtonLook of colours. Measuring (sizeFromContents,
 * subElementRect, subControlRect) and painting (the draw methods) read the same helpers, so a
 * padding or label width changed on one side alone makes text clip or drift. polish sets a widget
 * up and installs the style as event filter on menus and scroll-area viewports; unpolish removes
 * those filters. Whatever a switch does not answer goes on to QProxyStyle.
 */
#include "kit/kit_style.h"

#include "kit/icons.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <optional>

namespace ravelto::ui {

namespace {

// Rounds to a whole pixel and stops at 0, so a difference that turns negative gives no negative
// margin: px(10.4) is 10, px(1.0 - 2.0) is 0.
int px(double value)
{
    return qMax(0, qRound(value));
}

// Qt may ask a style to draw without a widget, so null is answered like an unset property: the
// empty text, which callers read as "not set".
QString textProperty(const QWidget *w, const char *name)
{
    return w ? w->property(name).toString() : QString();
}

// An unset property is an invalid QVariant, whose toBool() is false, so a widget opts in to a look
// by setting the flag.
bool flagProperty(const QWidget *w, const char *name)
{
    return w && w->property(name).toBool();
}

enum class Variant { outlined, filled, tonal, text };

// A missing or misspelt "variant" ends up as outlined, without a warning.
Variant variantOf(const QWidget *w)
{
    const QString v = textProperty(w, "variant");
    if (v == QLatin1String("filled"))
        return Variant::filled;
    if (v == QLatin1String("tonal"))
        return Variant::tonal;
    if (v == QLatin1String("text"))
        return Variant::text;
    return Variant::outlined;
}

// Tested ahead of the variant by the button helpers, so a "variant" set on a snackbar's action has
// no effect on its box, colours or font.
bool isSnackAction(const QWidget *w)
{
    return w && w->objectName() == QLatin1String("snackAction");
}

// The colour of the snackbar the widget stands on when it has one of its own.
QColor snackColorAround(const QWidget *w)
{
    // The walk starts at the widget itself and stops at the nearest snackbar: one without a
    // "snackColor" answers an invalid colour, and nothing further out is looked at.
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p->objectName() == QLatin1String("snackbar"))
            return p->property("snackColor").value<QColor>();
    return {};
}

// The two editors share no text base class, only QAbstractScrollArea, so both casts are needed.
bool isTextEdit(const QWidget *w)
{
    return qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

// The container of a drop-down's list is a private Qt class without a public header, so it can be
// told only by its class name.
bool isComboPopup(const QWidget *w)
{
    return w && w->inherits("QComboBoxPrivateContainer");
}

// Whether the control shows its focus ring: it has the focus and its window is
// worked from the keyboard (showsFocusRing in painters.h).
bool ringShows(const QStyleOption *option)
{
    // QStyleOption::initFrom takes the second flag from the window, so a button focused by a mouse
    // click alone shows no ring.
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

// A rounded rectangle whose four corners have radii of their own.
QPainterPath roundedPath(const QRectF &r, double topLeft, double topRight, double bottomRight,
                         double bottomLeft)
{
    // The outline runs clockwise from the top edge. Path angles count anticlockwise from three
    // o'clock, hence the arcs start at 90, 0, 270 and 180 and each sweeps -90. A radius of 0 skips
    // its arc, since the line before it already reaches the corner. The radii are used as given:
    // two that add up to more than their side make the outline cross itself, so a caller has to
    // cap them where that can happen.
    QPainterPath path;
    path.moveTo(r.left() + topLeft, r.top());
    path.lineTo(r.right() - topRight, r.top());
    if (topRight > 0)
        path.arcTo(QRectF(r.right() - 2 * topRight, r.top(), 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottomRight);
    if (bottomRight > 0)
        path.arcTo(QRectF(r.right() - 2 * bottomRight, r.bottom() - 2 * bottomRight, 2 * bottomRight,
                          2 * bottomRight),
                   0, -90);
    path.lineTo(r.left() + bottomLeft, r.bottom());
    if (bottomLeft > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + topLeft);
    if (topLeft > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * topLeft, 2 * topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

// ---- fields ----

// The border a text field draws when focused, and the room inside it before the text.
int fieldBorder()
{
    // At least one pixel even when the theme's focus width is 0, so that focus has a border to
    // show and PM_DefaultFrameWidth of a line edit stays above 0.
    return px(qMax(1.0, currentTheme().fieldFocusWidth));
}

// The border's room is kept whether or not the field has the focus, so the text does not move when
// the focus comes. With a padding of 16 and a focus width of 2 the side is 2 + 14 = 16. The two
// parts are rounded apart, so a width of 1.5 gives 2 + 15 = 17. A padding smaller than the border
// leaves the border alone.
QMargins fieldInset()
{
    const Theme &t = currentTheme();
    const double focus = qMax(1.0, t.fieldFocusWidth);
    const int h = fieldBorder() + px(t.fieldPaddingH - focus);
    const int v = fieldBorder() + px(t.fieldPaddingV - focus);
    return QMargins(h, v, h, v);
}

// Draws the fill and, with the focus, the border inside the same rectangle, so gaining the focus
// changes neither the field's size nor its neighbours. Line edits, text edits and drop-downs share
// it.
void paintField(QPainter *p, const QRectF &rect, bool focused, bool enabled)
{
    const Theme &t = currentTheme();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Capped at half the height, so a large theme radius gives round ends on a low field.
    const double radius = qMin(t.fieldRadius, rect.height() / 2);
    p->setPen(Qt::NoPen);
    p->setBrush(enabled ? t.fieldFill : withOpacity(t.fieldFill, 0.6));
    p->drawRoundedRect(rect, radius, radius);
    if (focused) {
        const double w = fieldBorder();
        p->setPen(QPen(t.scheme.primary, w));
        p->setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle moves in by half the width to keep the
        // stroke inside the field, and the radius shrinks with it: for a border of 2, a radius of
        // 12 becomes 11.
        p->drawRoundedRect(rect.adjusted(w / 2, w / 2, -w / 2, -w / 2), radius - w / 2, radius - w / 2);
    }
    p->restore();
}

// Read by the size, the arrow's rectangle and the words' rectangle of a drop-down; the three agree
// because the number lives here.
int comboArrowWidth()
{
    return px(currentTheme().scaled(32));
}

// ---- buttons ----

// The box of a push button: padding at the sides and above and below, its border
// and the least size of its contents (the label and icon), as the variants give them.
struct ButtonBox {
    int padH = 0;
    int padV = 0;
    int border = 0;
    // The least size before padding and border are added. Left unset it is QSize(-1, -1), which
    // expandedTo passes over, so a snackbar's action or a year cell takes just the size of its
    // contents.
    QSize minContent;
    // May exceed half the button's height; the painting caps it.
    double radius = 0;
};

// The order of the tests decides: snackbar action, year cell, segment, then the variant.
// buttonLook tests in the same order, and the two must stay in step or a button gets the box of
// one kind and the colours of another. A given `compact` overrides the widget's property, which
// lets pushButtonSize measure a state the button is not in; the three kinds that return early
// ignore it.
ButtonBox buttonBox(const QWidget *w, std::optional<bool> compact = std::nullopt)
{
    const Theme &t = currentTheme();
    ButtonBox b;
    b.radius = t.buttonRadius;
    if (isSnackAction(w)) {
        // Plain pixels here and for the segments below, where the variants pass their numbers
        // through Theme::scaled.
        b.padH = 10;
        b.padV = 6;
        b.radius = 8;
        return b;
    }
    if (flagProperty(w, "yearCell")) {
        b.radius = 12;
        return b;
    }
    if (!textProperty(w, "segment").isEmpty()) {
        b.padH = 10;
        b.padV = 6;
        b.border = 1;
        // The least height comes to 28 + 2 * (6 + 1) = 42, and the radius of 21 is half of that,
        // so the outer ends are half circles at that height.
        b.minContent = QSize(0, 28);
        b.radius = 21;
        return b;
    }
    switch (variantOf(w)) {
    case Variant::outlined:
        b.border = 1;
        b.padH = px(t.scaled(20));
        // The least width counts padding and border, so both are taken off before it serves as
        // content width. For a buttonMinWidth of 64 and a scaled padding of 20 the content is 64 -
        // 40 - 2 = 22, and adding 2 * (20 + 1) brings back 64.
        b.minContent = QSize(px(t.buttonMinWidth - 2 * t.scaled(20) - 2), px(t.buttonMinHeight - 2));
        break;
    case Variant::filled:
    case Variant::tonal:
        b.padH = px(t.scaled(20));
        // No border, so nothing is taken off for one: 64 - 40 = 24, and with the padding 64 again.
        // Filled and outlined buttons therefore line up side by side.
        b.minContent = QSize(px(t.buttonMinWidth - 2 * t.scaled(20)), px(t.buttonMinHeight));
        break;
    case Variant::text:
        b.padH = px(t.scaled(12));
        b.minContent = QSize(px(t.scaled(64) - 2 * t.scaled(12)), px(t.scaled(40)));
        break;
    }
    // Changes the padding after minContent was worked out from the wider one, so the least width
    // shrinks as well: a filled button with 24 of content goes from 64 to 24 + 2 * 8 = 40.
    if (compact.value_or(flagProperty(w, "compact")))
        b.padH = px(t.scaled(8));
    // Comes last, so it wins over "compact". The content becomes a square of the least button
    // height, and an outlined button still gets its border round that square.
    if (flagProperty(w, "iconOnly")) {
        b.padH = 0;
        b.minContent = QSize(px(t.buttonMinHeight), px(t.buttonMinHeight));
    }
    return b;
}

// What a push button looks like in its state: the fill, the words' colour and the border.
struct ButtonLook {
    // Transparent stands for "paint nothing": drawPushButtonShape tests the alpha before it fills
    // or strokes a plain button.
    QColor fill = Qt::transparent;
    // Has no usable default, so every branch of buttonLook has to set it; a new kind of button
    // must do so too.
    QColor text;
    QColor border = Qt::transparent;
    bool filledShape = false; // a fill that a focus ring must stand apart from
};

// Turns the state flags and the widget's marks into colours, in the same order of tests as
// buttonBox. Pressed goes before hovered where both hold. buttonLabelColor calls this as well, so
// a change here also reaches whoever asks for the colour of a button's words.
ButtonLook buttonLook(const QStyleOption *option, const QWidget *w)
{
    const Theme &t = currentTheme();
    const ColorScheme &c = t.scheme;
    const bool enabled = option->state & QStyle::State_Enabled;
    // Tied to `enabled`, so a disabled button shows no reaction even if the option still carries
    // the pointer's flags.
    const bool pressed = enabled && (option->state & QStyle::State_Sunken);
    const bool hovered = enabled && (option->state & QStyle::State_MouseOver);
    const QColor disabledText = withOpacity(c.onSurface, 0.38);
    const QColor disabledFill = withOpacity(c.onSurface, 0.12);
    const QString tone = textProperty(w, "tone");
    ButtonLook look;

    if (isSnackAction(w)) {
        // The theme's inversePrimary goes with the theme's snackbar background; on a snackbar with
        // a colour of its own the words are white. The veil under the pointer is made from the
        // words' colour and so follows either case.
        const bool ownColour = snackColorAround(w).isValid();
        look.text = ownColour ? QColor(Qt::white) : c.inversePrimary;
        if (pressed || hovered)
            look.fill = withOpacity(look.text, pressed ? 0.2 : 0.12);
        if (!enabled)
            look.text = withOpacity(look.text, 0.38);
        return look;
    }
    if (flagProperty(w, "yearCell")) {
        const bool current = flagProperty(w, "current");
        look.text = enabled ? (current ? c.primary : c.onSurface) : disabledText;
        // The current year keeps its tint whatever the pointer does; the reaction to hover and
        // press is for the other years.
        if (current)
            look.fill = withOpacity(c.primary, 0.12);
        else if (pressed || hovered)
            look.fill = withOpacity(c.onSurface, pressed ? 0.12 : 0.08);
        return look;
    }
    if (!textProperty(w, "segment").isEmpty()) {
        // Set by Qt for a checked button, so a segment has to be checkable to show as chosen.
        const bool on = option->state & QStyle::State_On;
        look.border = enabled ? c.outline : disabledFill;
        look.text = !enabled ? disabledText : on ? c.onSecondaryContainer : c.onSurface;
        look.filledShape = on;
        if (on)
            look.fill = enabled ? c.secondaryContainer : disabledFill;
        else if (pressed || hovered)
            look.fill = withOpacity(c.onSurface, pressed ? 0.12 : 0.06);
        return look;
    }
    switch (variantOf(w)) {
    case Variant::filled: {
        look.filledShape = true;
        if (!enabled) {
            look.fill = disabledFill;
            look.text = disabledText;
            break;
        }
        // An unset or invalid "fillColor" means the theme's primary. The null test matters because
        // Qt may paint without a widget.
        const QColor own = w ? w->property("fillColor").value<QColor>() : QColor();
        if (own.isValid()) {
            const QColor ownText = w->property("fillTextColor").value<QColor>();
            // darker(112) divides the colour's brightness by 1.12 and lighter(110) multiplies it
            // by 1.10, so any own colour gets its pressed and hovered shades without further
            // properties.
            look.fill = pressed ? own.darker(112) : hovered ? own.lighter(110) : own;
            look.text = ownText.isValid() ? ownText : QColor(Qt::white);
        } else {
            // Same scheme on the theme's primary, with a smaller lift under the pointer in a dark
            // theme (108 against 115).
            look.fill = pressed   ? c.primary.darker(112)
                        : hovered ? c.primary.lighter(t.dark ? 108 : 115)
                                  : c.primary;
            look.text = c.onPrimary;
        }
        break;
    }
    case Variant::tonal:
        look.filledShape = true;
        if (!enabled) {
            look.fill = disabledFill;
            look.text = disabledText;
            break;
        }
        look.fill = c.secondaryContainer;
        if (pressed || hovered) {
            // The container with the words' colour over it.
            const QColor veil = withOpacity(c.onSecondaryContainer, pressed ? 0.12 : 0.08);
            // Mixed channel by channel into one opaque colour, as the shape is filled once. A
            // container channel of 0.8 under words of 0.2 with a = 0.08 gives 0.8 * 0.92 + 0.2 *
            // 0.08 = 0.752.
            const double a = veil.alphaF();
            look.fill = QColor::fromRgbF(look.fill.redF() * (1 - a) + veil.redF() * a,
                                         look.fill.greenF() * (1 - a) + veil.greenF() * a,
                                         look.fill.blueF() * (1 - a) + veil.blueF() * a);
        }
        look.text = c.onSecondaryContainer;
        break;
    case Variant::outlined:
        look.border = enabled ? c.outline : disabledFill;
        // Disabled is tested first, so a disabled button loses its error tone.
        look.text = !enabled ? disabledText : tone == QLatin1String("error") ? c.error : c.primary;
        if (pressed || hovered)
            look.fill = withOpacity(c.primary, pressed ? 0.14 : 0.08);
        break;
    case Variant::text: {
        // The title of the date picker is a text button that reads as a heading: its words and
        // veil take onSurface, and naturalButtonFont gives it a font of its own. For the other
        // text buttons the veil has the words' colour, so an error button gets an error veil.
        const bool title = w && w->objectName() == QLatin1String("datePickerTitle");
        look.text = !enabled                         ? disabledText
                    : title                          ? c.onSurface
                    : tone == QLatin1String("error") ? c.error
                                                     : c.primary;
        if (pressed || hovered)
            look.fill = withOpacity(title ? c.onSurface : look.text, pressed ? 0.12 : 0.08);
        break;
    }
    }
    return look;
}

// The corners of a part of a segmented choice: the outer ones rounded, the inner
// ones square; the first part stands at the start (the right in right to left).
struct SegmentShape {
    // Radii of the left and right side on the screen, with reading direction already worked in.
    double left = 0;
    double right = 0;
    bool startEdge = true; // whether it draws the edge towards the part before it
};

// Any text but "first", "last" and "only" makes an inner part with square corners. In right to
// left with a radius of 21 and a height of 42, "first" gets left 0 and right 21, and "last" the
// reverse; "only" is rounded on both sides.
SegmentShape segmentShape(const QString &segment, const QRectF &rect, bool rtl, double radius)
{
    const double r = qMin(radius, rect.height() / 2);
    const bool first = segment == QLatin1String("first") || segment == QLatin1String("only");
    const bool last = segment == QLatin1String("last") || segment == QLatin1String("only");
    SegmentShape s;
    const bool roundLeft = rtl ? last : first;
    const bool roundRight = rtl ? first : last;
    s.left = roundLeft ? r : 0;
    s.right = roundRight ? r : 0;
    s.startEdge = first;
    return s;
}

// Takes off just what the size calculation added round the contents, so a button at its own size
// hint gets back the room its words were measured for.
QRect buttonContents(const QRect &rect, const ButtonBox &box)
{
    const int h = box.border + box.padH;
    const int v = box.border + box.padV;
    return rect.adjusted(h, v, -h, -v);
}

// Whether the letter a text's "&" marks is one of the Arabic script: underlined, it is
// shaped apart from its neighbours, so the word breaks ("ـازکردن" for "&بازکردن") and
// grows past the width measured for it.
bool mnemonicInJoinedScript(const QString &text)
{
    // The first single "&" decides and later ones are not looked at. The loop ends before the last
    // character, since an "&" there has no letter to mark.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        // Both characters of "&&" are stepped over; otherwise the second one would pass for the
        // mark of the letter behind it.
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].script() == QChar::Script_Arabic;
    }
    return false;
}

// TextShowMnemonic is set in either case, so the "&" is not printed as a character;
// TextHideMnemonic on top drops the underline. The underline stays when the style hint asks for it
// and the marked letter is not of the Arabic script.
int mnemonicFlags(const QStyle *style, const QStyleOption *option, const QWidget *w, const QString &text)
{
    const bool underline =
        style->styleHint(QStyle::SH_UnderlineShortcut, option, w) && !mnemonicInJoinedScript(text);
    return Qt::TextShowMnemonic | (underline ? 0 : int(Qt::TextHideMnemonic));
}

// The words of a label as they show: a mnemonic's "&" left out, "&&" one "&".
QString shownLabel(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Drops the "&" and lets the next character through unread, which handles both forms at
        // once: "&Open" becomes "Open" and "A && B" becomes "A & B". A lone "&" at the very end
        // stays.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// The width a label's words take, as its button is measured and as it is painted:
// the kit's fractional advance (text_cache.h), rounded up to the pixel.
int labelWidth(const QString &text, const QFont &font)
{
    // Measured on the shown words, without the "&", and rounded up: an advance of 40.2 takes 41
    // pixels, so the last glyph is not cut.
    return text.isEmpty() ? 0 : int(std::ceil(text_cache::advance(shownLabel(text), font)));
}

// What the words of a button take more in the kit's measure than in Qt's own, which
// measures a button's label in whole pixels (QPushButton::sizeHint,
// QToolButton::sizeHint): the style answers with the kit's measure, so a row that
// measured the label (ButtonRow) and the paint agree with the button's size.
int labelWidthOverQt(const QString &text, const QFontMetrics &qtMetrics, const QFont &font)
{
    // A correction to add to a width Qt has already measured, which may also hold an icon. If Qt
    // counted 52 for the words and the kit needs 54.3, the answer is 55 - 52 = 3, and contents of
    // 80 become 83. It can be negative.
    if (text.isEmpty())
        return 0;
    return labelWidth(text, font) - qtMetrics.size(Qt::TextShowMnemonic, text).width();
}

// The icon then the words (in reading order), as one group centred in the
// rectangle, or at its start.
void paintIconAndText(QPainter *p, const QRect &room, const QIcon &icon, const QSize &iconSize,
                      const QString &text, const QColor &color, bool enabled, Qt::LayoutDirection direction,
                      bool atStart, int textFlags)
{
    // Shared by push buttons and tool buttons. The group is placed by whole pixels from the left
    // for both directions, and direction decides just which of the two parts comes first.
    const bool rtl = direction == Qt::RightToLeft;
    // An icon whose size was not set is neither drawn nor given room.
    const bool hasIcon = !icon.isNull() && iconSize.isValid();
    const int textWidth = labelWidth(text, p->font());
    const int iconWidth = hasIcon ? iconSize.width() : 0;
    // The same 4 pixels that pushButtonSize and QPushButton::sizeHint count between icon and
    // words; another number here would make the group wider or narrower than its button allows
    // for.
    const int gap = hasIcon && !text.isEmpty() ? 4 : 0;
    const int total = iconWidth + gap + textWidth;
    // For a room from 10 with a width of 100, an icon of 20 and words of 36, the total is 60 and
    // the group starts at 30. Left to right puts the icon at 30 and the words at 54; right to left
    // puts the words at 30 and the icon at 70. A group wider than the room runs over equally at
    // both sides when centred.
    int left =
        atStart ? (rtl ? room.right() + 1 - total : room.left()) : room.left() + (room.width() - total) / 2;
    const int iconLeft = rtl ? left + textWidth + gap : left;
    const int textLeft = rtl ? left : left + iconWidth + gap;
    if (hasIcon) {
        // The normal pixmap is asked for even when disabled, and the fade comes from the painter's
        // opacity. That is the same 0.38 the disabled words use, so icon and words fade alike.
        const QPixmap pixmap = icon.pixmap(iconSize, p->device()->devicePixelRatio(), QIcon::Normal);
        const QRect target(iconLeft, room.top() + (room.height() - iconSize.height()) / 2, iconSize.width(),
                           iconSize.height());
        p->save();
        if (!enabled)
            p->setOpacity(0.38);
        p->drawPixmap(target, pixmap);
        p->restore();
    }
    if (text.isEmpty())
        return;
    const QString shown = shownLabel(text);
    // The words differ from the text just when it holds an "&" to resolve. With the underline
    // hidden such a label takes the common path below.
    if (shown != text && !(textFlags & Qt::TextHideMnemonic)) {
        // A mnemonic shown underlined (a Latin label): Qt draws the underline.
        p->save();
        p->setLayoutDirection(direction);
        p->setPen(color);
        // textLeft is already the place for this direction, so the alignment is absolute; without
        // that flag Qt would turn left into right in a right-to-left layout. The rectangle is one
        // pixel wider than the kit's measure, as Qt lays these words out itself.
        p->drawText(QRect(textLeft, room.top(), textWidth + 1, room.height()),
                    Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine | textFlags,
                    text);
        p->restore();
        return;
    }
    // The words laid out once (text_cache.h), in the width they were measured at.
    paintTextLine(*p, QRectF(textLeft, room.top(), textWidth, room.height()), shown, p->font(), color,
                  rtl ? Qt::AlignTrailing : Qt::AlignLeading, rtl);
}

// Paints the button without its words. CE_PushButton passes withRing as true; the bevel and panel
// requests pass false and so draw neither the ring nor the changes made to give it room.
void drawPushButtonShape(const QStyleOptionButton *option, QPainter *p, const QWidget *w, bool withRing)
{
    const Theme &t = currentTheme();
    const ButtonBox box = buttonBox(w);
    const ButtonLook look = buttonLook(option, w);
    const bool ring = withRing && ringShows(option);
    const QRectF r = QRectF(option->rect);
    const double radius = qMin(box.radius, r.height() / 2);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    const QString segment = textProperty(w, "segment");
    // A part of a segmented choice has its own outline and its own way to show the ring, so it is
    // finished here and returns.
    if (!segment.isEmpty()) {
        const bool rtl = option->direction == Qt::RightToLeft;
        const SegmentShape s = segmentShape(segment, r, rtl, box.radius);
        // Half a pixel in, so that the 1-pixel line covers whole pixels and stays sharp.
        const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = roundedPath(inner, s.left, s.right, s.right, s.left);
        p->setPen(Qt::NoPen);
        p->setBrush(look.fill);
        p->drawPath(shape);
        // One shared line between neighbours: a part after the first leaves out its start edge.
        p->setPen(QPen(look.border, 1));
        p->setBrush(Qt::NoBrush);
        if (s.startEdge) {
            p->drawPath(shape);
        } else {
            // The whole outline is drawn, but clipped by one pixel at the start side (the right in
            // right to left), where the neighbour's end edge already stands. The inner save and
            // restore keep the clip away from the ring drawn next.
            p->save();
            const double cut = 1.0;
            p->setClipRect(rtl ? r.adjusted(0, 0, -cut, 0) : r.adjusted(cut, 0, 0, 0));
            p->drawPath(shape);
            p->restore();
        }
        if (ring) {
            // The ring runs inside the part, a pixel clear of its edge: a ring 2 wide is inset by
            // 2 / 2 + 1 = 2 and a corner of 21 becomes 19. The radii stop at 0 for the square
            // corners. The brush is still empty from the edge above, so the ring is not filled.
            const double inset = focusRingWidth() / 2 + 1;
            const QRectF ringRect = inner.adjusted(inset, inset, -inset, -inset);
            QPen pen(focusRingColor(), focusRingWidth());
            p->setPen(pen);
            p->drawPath(roundedPath(ringRect, qMax(0.0, s.left - inset), qMax(0.0, s.right - inset),
                                    qMax(0.0, s.right - inset), qMax(0.0, s.left - inset)));
        }
        p->restore();
        return;
    }

    QRectF fillRect = r;
    double fillRadius = radius;
    // The fill draws back to leave a gap between itself and the ring, and its radius shrinks by
    // the same inset to stay parallel. A button without a fill of its own keeps its size, and a
    // hover veil reaches the edge.
    if (ring && look.filledShape) {
        const double inset = focusRingInset();
        fillRect = r.adjusted(inset, inset, -inset, -inset);
        fillRadius = qMax(0.0, radius - inset);
    }
    if (look.fill.alpha() > 0) {
        p->setPen(Qt::NoPen);
        p->setBrush(look.fill);
        p->drawRoundedRect(fillRect, fillRadius, fillRadius);
    }
    // The ring takes the border's place, so the two are not drawn over each other.
    if (box.border > 0 && look.border.alpha() > 0 && !ring) {
        // High contrast thickens the stroke to 1.5 but not the box, which still counts 1 pixel;
        // the extra goes inwards into the padding and the layout does not move.
        const double bw = box.border * (t.highContrast ? 1.5 : 1.0);
        p->setPen(QPen(look.border, bw));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), radius - bw / 2, radius - bw / 2);
    }
    // A snackbar's action takes the colour of its words for the ring, as it stands on the
    // snackbar's background and not on the page.
    if (ring)
        paintFocusRing(*p, r, radius, isSnackAction(w) ? look.text : focusRingColor());
    p->restore();
}

void drawPushButtonLabel(const QStyle *style, const QStyleOptionButton *option, QPainter *p, const QWidget *w)
{
    const ButtonBox box = buttonBox(w);
    const ButtonLook look = buttonLook(option, w);
    const QRect room = buttonContents(option->rect, box);
    p->save();
    // Clipped to the whole button, not to the room inside the padding: words a little too long use
    // the padding before they are cut.
    p->setClipRect(option->rect);
    paintIconAndText(p, room, option->icon, option->iconSize, option->text, look.text,
                     option->state & QStyle::State_Enabled, option->direction,
                     textProperty(w, "contentAlign") == QLatin1String("start"),
                     mnemonicFlags(style, option, w, option->text));
    p->restore();
}

// ---- tool buttons ----

QColor toolButtonText(const QStyleOption *option, const QWidget *w)
{
    // Disabled is tested before the tone, so a disabled tool button looks the same whatever its
    // "tone"; an unknown tone falls to onSurfaceVariant.
    const ColorScheme &c = currentTheme().scheme;
    if (!(option->state & QStyle::State_Enabled))
        return withOpacity(c.onSurface, 0.38);
    const QString tone = textProperty(w, "tone");
    if (tone == QLatin1String("primary"))
        return c.primary;
    if (tone == QLatin1String("error"))
        return c.error;
    return c.onSurfaceVariant;
}

// Added on both sides when a tool button is measured and taken off again when its contents are
// placed.
int toolButtonPadding()
{
    return px(currentTheme().scaled(8));
}

// ---- menus ----

constexpr double kMenuRadius = 12;
// These base sizes pass through Theme::scaled where they are used. CE_MenuItem paints with the
// same constants CT_MenuItem measures with, so a new part of an item has to be added in both
// places.
constexpr double kMenuItemRadius = 8;
constexpr double kMenuItemPadV = 8;
constexpr double kMenuItemPadH = 16;
constexpr double kMenuIconGap = 12;
constexpr double kMenuCheckSize = 18;

// Used for the painted panel and for the mask of SH_Menu_Mask, so the window is cut along the
// curve that is painted.
int menuRadius()
{
    return px(currentTheme().scaled(kMenuRadius));
}

// A region holds whole pixels, so the curve is flattened into a polygon with integer corners and
// its edge is stepped, not smoothed.
QRegion roundedRegion(const QRect &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// One call paints either the fill or the line, because Qt asks for a menu's panel and its frame
// separately. A caller that needs both calls with false first, since the fill covers the whole
// rectangle and would hide the line.
void paintMenuPanel(QPainter *p, const QRect &rect, bool border)
{
    const Theme &t = currentTheme();
    const double r = menuRadius();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (border) {
        const QColor line = t.highContrast ? t.scheme.outline : t.scheme.outlineVariant;
        p->setPen(QPen(line, 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(t.surfaceColor);
        p->drawRoundedRect(QRectF(rect), r, r);
    }
    p->restore();
}

// The column a menu item keeps for an icon: the menu's, or none in a drop-down
// whose item has no icon (a drop-down always names one).
int menuIconColumn(const QStyleOptionMenuItem *item, const QWidget *w)
{
    if (qobject_cast<const QComboBox *>(w) && item->icon.isNull())
        return 0;
    return qMax(0, item->maxIconWidth);
}

// ---- scroll bars ----

constexpr int kScrollBarExtent = 10;
// Kept free on each side of the slider: of the bar's 10 pixels the slider gets 6, and the corner
// radius of 3 it is painted with makes its ends half circles.
constexpr int kScrollBarMargin = 2;
constexpr int kScrollBarSliderMin = 24;

// The one source for the slider's place: CC_ScrollBar paints it and subControlRect gives it to Qt
// for the mouse, so what is seen is what can be grabbed. A groove of 200, values 0 to 300 and a
// page of 100 give a slider of 200 * 100 / 400 = 50; at position 150 it starts 75 into the 150
// that are left.
QRect scrollSliderRect(const QStyleOptionSlider *s)
{
    const bool horizontal = s->orientation == Qt::Horizontal;
    const QRect groove =
        s->rect.adjusted(kScrollBarMargin, kScrollBarMargin, -kScrollBarMargin, -kScrollBarMargin);
    const int length = horizontal ? groove.width() : groove.height();
    // Widened before subtracting, as the distance between two int bounds may not fit an int; the
    // product with the length below is in 64 bits for the same reason.
    const qint64 range = qint64(s->maximum) - s->minimum;
    int slider = length;
    // With nothing to scroll, or a groove no longer than the least slider, the slider fills the
    // groove. The length test also keeps the lower bound of qBound from passing its upper one.
    if (range > 0 && length > kScrollBarSliderMin)
        slider = int(qBound(qint64(kScrollBarSliderMin), qint64(length) * s->pageStep / (range + s->pageStep),
                            qint64(length)));
    const int start = QStyle::sliderPositionFromValue(s->minimum, s->maximum, s->sliderPosition,
                                                      length - slider, s->upsideDown);
    if (horizontal) {
        // In right to left the start counts from the right end; the + 1 is there because
        // QRect::right() is the last pixel inside. For an upside-down bar sliderPositionFromValue
        // has already turned the position round, so it is not mirrored a second time.
        const int x = s->direction == Qt::RightToLeft && !s->upsideDown ? groove.right() + 1 - start - slider
                                                                        : groove.left() + start;
        return QRect(x, groove.top(), slider, groove.height());
    }
    return QRect(groove.left(), groove.top() + start, groove.width(), slider);
}

} // namespace

// Answers the colour the style would paint the button's words in right now, by filling in an
// option as a paint would. initFrom covers enabled, focus and hover but knows nothing of down or
// checked, so those flags are added by hand. The button must not be null.
QColor buttonLabelColor(const QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    if (button->isDown())
        option.state |= QStyle::State_Sunken;
    if (button->isChecked())
        option.state |= QStyle::State_On;
    // Tool buttons take their colours from the "tone" alone and know no variants, so they must not
    // reach buttonLook.
    if (qobject_cast<const QToolButton *>(button))
        return toolButtonText(&option, button);
    return buttonLook(&option, button).text;
}

// ---- KitStyle ----

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// The natural font brought to the size in "fittedPixelSize". An unset property reaches atPixelSize
// as 0.
QFont KitStyle::buttonFont(const QWidget *w)
{
    const int fitted = w ? w->property("fittedPixelSize").toInt() : 0;
    return atPixelSize(naturalButtonFont(w), fitted);
}

// Works out the size the button would have with another font or compactness, without touching the
// button, so a layout can try several. It ends in the same sum as CT_PushButton, and the two must
// stay alike. An icon of 20 and words of 50 make 74; with the filled padding of 20 the width is
// 114.
QSize KitStyle::pushButtonSize(const QPushButton *button, const QFont &font, bool compact)
{
    // As QPushButton::sizeHint measures: the icon and 4 pixels, then the words.
    int w = 0, h = 0;
    if (!button->icon().isNull()) {
        w += button->iconSize().width() + 4;
        h = button->iconSize().height();
    }
    const QString text = button->text();
    const QFontMetrics metrics(font);
    // The font's height also counts when there is neither text nor icon, so an empty button does
    // not collapse.
    if (!text.isEmpty() || h == 0) {
        w += labelWidth(text, font);
        h = qMax(h, metrics.height());
    }
    const ButtonBox box = buttonBox(button, compact);
    const QSize content = QSize(w, h).expandedTo(box.minContent);
    return QSize(content.width() + 2 * (box.padH + box.border),
                 content.height() + 2 * (box.padV + box.border));
}

// The font before any fitting. The title of the date picker, the segments and the snackbar's
// action are tested ahead of the variant, as each has a font of its own whatever variant it
// carries.
QFont KitStyle::naturalButtonFont(const QWidget *w)
{
    const Theme &t = currentTheme();
    QFont font;
    if (w && w->objectName() == QLatin1String("datePickerTitle"))
        font = t.font(15, 700);
    else if (!textProperty(w, "segment").isEmpty())
        font = t.font(14, 600);
    else if (isSnackAction(w))
        font = t.font(15, 600);
    else if (variantOf(w) == Variant::text)
        font = t.font(textProperty(w, "textSize") == QLatin1String("small") ? 12 : 14, 600);
    else
        font = t.font(15, 600);
    return font;
}

// Qt calls this before a widget is first shown and again when the style is set anew, so each step
// has to bear being repeated.
void KitStyle::polish(QWidget *w)
{
    // The base style goes first, so that what is set below has the last word.
    QProxyStyle::polish(w);
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        // Makes Qt repaint the button when the pointer enters or leaves; without it the hover
        // colours would show late or not at all.
        button->setAttribute(Qt::WA_Hover);
        const QFont font = buttonFont(button);
        // Setting the font sends change events, so it is skipped when nothing would change. The
        // attribute is tested too: a font that merely matches by inheritance is set all the same,
        // so it stops following the parent's.
        if (button->font() != font || !button->testAttribute(Qt::WA_SetFont))
            button->setFont(font);
    } else if (qobject_cast<QToolButton *>(w) || qobject_cast<QComboBox *>(w) ||
               qobject_cast<QAbstractButton *>(w)) {
        w->setAttribute(Qt::WA_Hover);
    }
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
        // Text fields draw their fill behind the text; scroll areas and lists show
        // what is behind them (the page, a card or a dialog).
        // A drop-down's list shows the menu panel it stands in.
        if (isTextEdit(w) || qobject_cast<QScrollArea *>(w) || flagProperty(w, "recordList") ||
            w->inherits("QComboBoxListView")) {
            // The viewport paints the background of a scroll area, so the fill has to go there;
            // the drop-down's list drops its own fill as well.
            area->viewport()->setAutoFillBackground(false);
            if (w->inherits("QComboBoxListView"))
                area->setAutoFillBackground(false);
        }
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            // QScrollArea::setWidget fills its widget's background: the one it
            // has now, and any it is given later.
            if (scroll->widget())
                scroll->widget()->setAutoFillBackground(false);
            // The filter catches content added after this point; eventFilter then clears its fill.
            area->viewport()->installEventFilter(this);
            // A column or a strip that scrolls is no Tab stop of its own: it draws no
            // ring and does nothing with Enter or Space. Tab goes to the controls it
            // holds, and the area scrolls the one it reaches into sight; a click still
            // gives it the keys that scroll it.
            if (scroll->focusPolicy() == Qt::StrongFocus)
                scroll->setFocusPolicy(Qt::ClickFocus);
        }
    }
    // The column inside a scroll area (QScrollArea::setWidget fills it).
    if (QWidget *parent = w->parentWidget()) {
        // The content's parent is the viewport and its grandparent the area, hence the two steps
        // up. Comparing with viewport() leaves out widgets that sit in the area's other children,
        // such as those that hold its scroll bars.
        if (auto *area = qobject_cast<QScrollArea *>(parent->parentWidget());
            area && area->viewport() == parent)
            w->setAutoFillBackground(false);
    }
    // The stack of pages paints its own background, which the see-through scroll areas on its
    // pages can then let show.
    if (qobject_cast<QStackedWidget *>(w) && w->objectName() == QLatin1String("pageStack"))
        w->setAutoFillBackground(true);
    // The filter waits for the menu's Show event, to move it into the window it was opened from.
    if (qobject_cast<QMenu *>(w))
        w->installEventFilter(this);
}

// Takes back the two event filters of polish. Fonts, focus policies and background flags set there
// are not restored here.
void KitStyle::unpolish(QWidget *w)
{
    if (qobject_cast<QMenu *>(w))
        w->removeEventFilter(this);
    if (auto *area = qobject_cast<QScrollArea *>(w))
        area->viewport()->removeEventFilter(this);
    QProxyStyle::unpolish(w);
}

bool KitStyle::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        // QScrollArea::setWidget fills its widget's background after it is added.
        auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
        // Children that are no widgets, such as a layout, give null and are passed over.
        if (child) {
            QPointer<QWidget> guard(child);
            // A timer of 0 runs once control is back in the event loop, by when setWidget has
            // finished and set the fill that is to be cleared. The child is the timer's context,
            // so the call is dropped if it dies first, and the parents are looked up afresh
            // because it may have moved meanwhile.
            QTimer::singleShot(0, child, [guard] {
                if (guard && guard->parentWidget() &&
                    qobject_cast<QScrollArea *>(guard->parentWidget()->parentWidget()))
                    guard->setAutoFillBackground(false);
            });
        }
    } else if (event->type() == QEvent::Show) {
        // A menu stays inside the window it was opened from when it fits there.
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            // A menu without a parent has no window to stay inside and is left where Qt put it.
            QWidget *owner = menu->parentWidget() ? menu->parentWidget()->window() : nullptr;
            if (owner && owner != menu && owner->isVisible()) {
                const QRect area(owner->mapToGlobal(QPoint(0, 0)), owner->size());
                QRect g = menu->geometry();
                if (g.width() <= area.width() && g.height() <= area.height()) {
                    // Right is corrected before left and bottom before top; as the menu fits, one
                    // correction does not undo the other. In a window from x 100 to 499, a menu
                    // 200 wide at 350 ends at 549 and is moved to 300, so that it ends at 499.
                    if (g.right() > area.right())
                        g.moveRight(area.right());
                    if (g.left() < area.left())
                        g.moveLeft(area.left());
                    if (g.bottom() > area.bottom())
                        g.moveBottom(area.bottom());
                    if (g.top() < area.top())
                        g.moveTop(area.top());
                    // Moves the menu just when the place has changed, which spares it a needless
                    // move event.
                    if (g != menu->geometry())
                        menu->move(g.topLeft());
                }
            }
        }
    }
    // The events are watched, not swallowed: the base style still gets them.
    return QProxyStyle::eventFilter(watched, event);
}

// Cases that return have drawn the element completely; those that break, and elements not named,
// are drawn by the base style below.
void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *p,
                             const QWidget *w) const
{
    const Theme &t = currentTheme();
    switch (element) {
    case PE_Widget:
        // Without a widget there is no property or object name to go by.
        if (!w)
            break;
        if (flagProperty(w, "card")) {
            paintCard(*p, QRectF(option->rect));
            // A card that Tab reaches (it opens something) shows the ring with the focus.
            if (showsFocusRing(w))
                paintFocusRing(*p, QRectF(option->rect), t.cardRadius);
            return;
        }
        if (flagProperty(w, "divider")) {
            p->fillRect(option->rect, t.divider);
            return;
        }
        if (w->objectName() == QLatin1String("overlayPanel")) {
            const bool sheet = textProperty(w, "overlayKind") == QLatin1String("sheet");
            const double r = sheet ? t.sheetRadius : t.dialogRadius;
            const QRectF rect(option->rect);
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            // The outline belongs to high contrast; otherwise the width is 0, the pen is off and
            // the shape fills the whole rectangle.
            const double bw = t.highContrast ? qMax(1.0, t.cardBorderWidth) : 0;
            // A sheet's lower edge is pushed below the rectangle: with a width of 2 it lies 2
            // pixels outside, so no line shows there and the sheet seems to go on past the edge. A
            // dialog keeps its line on all four sides, half a width in.
            const QRectF inner = rect.adjusted(bw / 2, bw / 2, -bw / 2, sheet ? bw : -bw / 2);
            const QPainterPath shape =
                sheet ? roundedPath(inner, r, r, 0, 0) : roundedPath(inner, r, r, r, r);
            p->setPen(bw > 0 ? QPen(t.cardBorder, bw) : QPen(Qt::NoPen));
            p->setBrush(t.surfaceColor);
            p->drawPath(shape);
            p->restore();
            return;
        }
        if (w->objectName() == QLatin1String("sheetHandle")) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(withOpacity(t.scheme.onSurfaceVariant, 0.4));
            p->drawRoundedRect(QRectF(option->rect), 2, 2);
            p->restore();
            return;
        }
        if (w->objectName() == QLatin1String("snackbar")) {
            const QColor own = w->property("snackColor").value<QColor>();
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            // The same "snackColor" that buttonLook looks up for the action's words, so the words
            // and the background under them change together.
            p->setBrush(own.isValid() ? own : t.snackBackground);
            p->drawRoundedRect(QRectF(option->rect), t.snackRadius, t.snackRadius);
            p->restore();
            return;
        }
        break;
    case PE_FrameFocusRect:
        // Controls of the kit draw their own ring; what is left (the rows of Qt's
        // own views) gets the same ring.
        paintFocusRing(*p, QRectF(option->rect), qMin(6.0, option->rect.height() / 2.0));
        return;
    case PE_FrameDefaultButton:
        // Returning here, where a break would go on to the base style, is what leaves the default
        // button without an extra frame.
        return;
    case PE_PanelButtonCommand:
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            // The panel alone, without ring or words; CE_PushButton draws those.
            drawPushButtonShape(button, p, w, false);
            return;
        }
        break;
    case PE_PanelLineEdit:
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option)) {
            // A line edit with its frame switched off has a line width of 0 and paints no field,
            // so one that stands inside another control shows that control's background.
            if (frame->lineWidth > 0)
                paintField(p, QRectF(option->rect), option->state & State_HasFocus,
                           option->state & State_Enabled);
            return;
        }
        break;
    case PE_FrameLineEdit:
        // Nothing is left to draw: paintField has already painted fill and border for
        // PE_PanelLineEdit.
        return;
    case PE_PanelMenu:
        // Panel and frame come as two requests, so the fill is painted here and the line under
        // PE_FrameMenu.
        paintMenuPanel(p, option->rect, false);
        return;
    case PE_FrameMenu:
        paintMenuPanel(p, option->rect, true);
        return;
    case PE_PanelTipLabel:
        p->fillRect(option->rect, t.scheme.inverseSurface);
        return;
    case PE_IndicatorCheckBox: {
        const ColorScheme &c = t.scheme;
        const bool enabled = option->state & State_Enabled;
        // A partly checked box counts as on for its filled square; the mark inside then tells the
        // two apart.
        const bool on = option->state & (State_On | State_NoChange);
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        const double radius = t.scaled(3);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QColor accent = enabled ? c.primary : withOpacity(c.onSurface, 0.38);
        if (on) {
            p->setPen(Qt::NoPen);
            p->setBrush(accent);
            p->drawRoundedRect(box, radius, radius);
            // The dash is half the box wide and 2 high, in the middle: in a box of 16 it runs from
            // 4 to 12.
            if (option->state & State_NoChange)
                p->fillRect(
                    QRectF(box.left() + box.width() * 0.25, box.center().y() - 1, box.width() * 0.5, 2),
                    c.onPrimary);
            else
                drawIcon(*p, box, QStringLiteral("check"), c.onPrimary, box.width() * 0.8);
        } else {
            const QColor line = !enabled                            ? withOpacity(c.onSurface, 0.38)
                                : (option->state & State_MouseOver) ? c.primary
                                                                    : c.onSurfaceVariant;
            p->setPen(QPen(line, 2));
            p->setBrush(Qt::NoBrush);
            // One more pixel in for the pen of 2, so the outer edge of the empty box is the edge
            // of the filled one and the box keeps its size when toggled.
            p->drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
        }
        p->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        const ColorScheme &c = t.scheme;
        const bool enabled = option->state & State_Enabled;
        const bool on = option->state & State_On;
        // The pen of 2 reaches one pixel beyond this circle, so an indicator of 18 gives a circle
        // of 14 and an outer width of 16, the same as the check box.
        const QRectF box = QRectF(option->rect).adjusted(2, 2, -2, -2);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QColor line = !enabled                            ? withOpacity(c.onSurface, 0.38)
                            : on                                ? c.primary
                            : (option->state & State_MouseOver) ? c.primary
                                                                : c.onSurfaceVariant;
        p->setPen(QPen(line, 2));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(box);
        if (on) {
            p->setPen(Qt::NoPen);
            p->setBrush(line);
            // The two numbers are radii: a quarter of a circle 14 wide is 3.5, which makes a dot 7
            // across.
            p->drawEllipse(box.center(), box.width() / 4, box.height() / 4);
        }
        p->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, p, w);
}

void KitStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *p,
                           const QWidget *w) const
{
    const Theme &t = currentTheme();
    switch (element) {
    case CE_PushButton:
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            // Shape first, then the words over it. The ring is part of the shape, so it is asked
            // for here and not in the separate bevel and label requests.
            drawPushButtonShape(button, p, w, true);
            drawPushButtonLabel(this, button, p, w);
            return;
        }
        break;
    case CE_PushButtonBevel:
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            drawPushButtonShape(button, p, w, false);
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            drawPushButtonLabel(this, button, p, w);
            return;
        }
        break;
    case CE_ComboBoxLabel:
        // The painter reads its words in the application's direction; a drop-down set
        // left to right (a path in the file picker) reads them in its own.
        if (option->direction != p->layoutDirection()) {
            p->save();
            p->setLayoutDirection(option->direction);
            QProxyStyle::drawControl(element, option, p, w);
            p->restore();
            return;
        }
        break;
    case CE_CheckBox:
    case CE_RadioButton:
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            // The indicator and the words as Fusion lays them out; the ring round both.
            QStyleOptionButton plain(*button);
            // With the focus flag left on, the base style would draw a focus frame of its own
            // round the words, besides the ring round the whole control.
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawControl(element, &plain, p, w);
            if (ringShows(option))
                paintFocusRing(*p, QRectF(option->rect), t.scaled(8));
            return;
        }
        break;
    case CE_ShapedFrame:
        if (isTextEdit(w)) {
            paintField(p, QRectF(option->rect), option->state & State_HasFocus,
                       option->state & State_Enabled);
            return;
        }
        if (isComboPopup(w)) {
            // A drop-down's list has no separate panel and frame requests as a menu has, so both
            // are painted here, the fill before the line.
            paintMenuPanel(p, option->rect, false);
            paintMenuPanel(p, option->rect, true);
            return;
        }
        // Scroll areas and record lists have no frame; SE_FrameContents gives them the whole
        // rectangle to match.
        if (qobject_cast<const QScrollArea *>(w) || flagProperty(w, "recordList"))
            return;
        break;
    case CE_MenuItem:
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            const ColorScheme &c = t.scheme;
            const QRect r = item->rect;
            // A separator is inset by the items' side padding and is at least one pixel thick,
            // even when the theme's thickness rounds to 0.
            if (item->menuItemType == QStyleOptionMenuItem::Separator) {
                const int y = r.center().y();
                p->fillRect(QRect(r.left() + px(t.scaled(kMenuItemPadH)), y,
                                  r.width() - 2 * px(t.scaled(kMenuItemPadH)),
                                  qMax(1, qRound(t.dividerThickness))),
                            t.divider);
                return;
            }
            const bool enabled = item->state & State_Enabled;
            const bool selected = enabled && (item->state & State_Selected);
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            if (selected) {
                p->setPen(Qt::NoPen);
                p->setBrush(withOpacity(c.onSurface, 0.08));
                const double radius = t.scaled(kMenuItemRadius);
                // One pixel is left free above and below, so the highlight does not touch the
                // neighbouring items.
                p->drawRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), radius, radius);
            }
            const bool rtl = item->direction == Qt::RightToLeft;
            const QColor text = enabled ? c.onSurface : withOpacity(c.onSurface, 0.38);
            const int padH = px(t.scaled(kMenuItemPadH));
            // `room` is what is still free. Check, submenu arrow and icon each cut their part off
            // it, and the words get the rest; CT_MenuItem adds the same parts to the width.
            QRect room = r.adjusted(padH, 0, -padH, 0);
            // The check of the chosen item stands at the end.
            const int checkSize = px(t.scaled(kMenuCheckSize));
            // The column is kept when any item of the menu can be checked, so the words of the
            // items end alike; the mark itself is drawn for a checked one.
            if (item->menuHasCheckableItems || item->checkType != QStyleOptionMenuItem::NotCheckable) {
                const QRect check =
                    rtl ? QRect(room.left(), room.top(), checkSize, room.height())
                        : QRect(room.right() + 1 - checkSize, room.top(), checkSize, room.height());
                if (item->checked)
                    drawIcon(*p, QRectF(check), QStringLiteral("check"), enabled ? c.primary : text,
                             checkSize);
                // From a room of 200, a check of 18 and a gap of 12 leave 170.
                room = rtl ? room.adjusted(checkSize + px(t.scaled(kMenuIconGap)), 0, 0, 0)
                           : room.adjusted(0, 0, -(checkSize + px(t.scaled(kMenuIconGap))), 0);
            }
            if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
                const int arrow = px(t.scaled(18));
                const QRect a = rtl ? QRect(room.left(), room.top(), arrow, room.height())
                                    : QRect(room.right() + 1 - arrow, room.top(), arrow, room.height());
                // The chevron is picked by direction here because drawIcon draws chevrons as named
                // and does not mirror them.
                drawIcon(*p, QRectF(a),
                         rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"), text, arrow);
                room = rtl ? room.adjusted(arrow, 0, 0, 0) : room.adjusted(0, 0, -arrow, 0);
            }
            // The icon at the start, in the column every item of the menu keeps for one.
            const int iconColumn = menuIconColumn(item, w);
            if (iconColumn > 0) {
                // Asked with the item's own widget: in a QMenu it is the scaled 22, while a
                // drop-down gets the base style's size. CT_MenuItem asks the same way.
                const int side = pixelMetric(PM_SmallIconSize, option, w);
                const QRect column =
                    rtl ? QRect(room.right() + 1 - iconColumn, room.top(), iconColumn, room.height())
                        : QRect(room.left(), room.top(), iconColumn, room.height());
                if (!item->icon.isNull()) {
                    const QPixmap pixmap =
                        item->icon.pixmap(QSize(side, side), p->device()->devicePixelRatio(), QIcon::Normal);
                    const QRect target(column.left() + (column.width() - side) / 2,
                                       column.top() + (column.height() - side) / 2, side, side);
                    if (!enabled)
                        p->setOpacity(0.38);
                    p->drawPixmap(target, pixmap);
                    p->setOpacity(1.0);
                }
                const int gap = px(t.scaled(kMenuIconGap));
                room = rtl ? room.adjusted(0, 0, -(iconColumn + gap), 0)
                           : room.adjusted(iconColumn + gap, 0, 0, 0);
            }
            QString label = item->text;
            QString shortcut;
            // Qt hands over the words and the shortcut in one text, parted by a tab. The split
            // comes before the mnemonic flags, so those look at the words alone.
            if (const qsizetype tab = label.indexOf(QLatin1Char('\t')); tab >= 0) {
                shortcut = label.mid(tab + 1);
                label = label.left(tab);
            }
            p->setFont(item->font);
            p->setLayoutDirection(item->direction);
            const int flags = Qt::AlignVCenter | Qt::TextSingleLine | mnemonicFlags(this, option, w, label);
            if (!shortcut.isEmpty()) {
                p->setPen(enabled ? c.onSurfaceVariant : text);
                // The shortcut is set at the end of the same room the words start in. They stay
                // apart because CT_MenuItem added the reserved shortcut width and a gap.
                p->drawText(room, flags | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight),
                            shortcut);
            }
            p->setPen(text);
            if (shownLabel(label) != label && !(flags & Qt::TextHideMnemonic))
                p->drawText(room, flags | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), label);
            else // laid out once (text_cache.h), as the item was measured
                paintTextLine(*p, QRectF(room), shownLabel(label), item->font, text, Qt::AlignLeading, rtl);
            p->restore();
            return;
        }
        break;
    case CE_MenuEmptyArea:
        // A drop-down's list fills what its items leave with the menu panel's colour.
        if (w && w->inherits("QComboBoxListView"))
            p->fillRect(option->rect, t.surfaceColor);
        // In an ordinary menu nothing is drawn, as PE_PanelMenu has already filled the panel.
        return;
    case CE_MenuHMargin:
    case CE_MenuVMargin:
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, p, w);
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *p,
                                  const QWidget *w) const
{
    const Theme &t = currentTheme();
    switch (control) {
    case CC_ComboBox:
        if (const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option)) {
            const bool enabled = option->state & State_Enabled;
            paintField(p, QRectF(option->rect), option->state & State_HasFocus, enabled);
            // Taken from subControlRect, so the arrow is painted where Qt places that part, on the
            // left in right to left. The words are drawn apart from this, under CE_ComboBoxLabel.
            const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, w);
            const QColor colour = enabled ? t.scheme.onSurfaceVariant : withOpacity(t.scheme.onSurface, 0.38);
            drawIcon(*p, QRectF(arrow), QStringLiteral("expand_more"), colour, t.scaled(22));
            return;
        }
        break;
    case CC_ToolButton:
        if (const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option)) {
            const bool enabled = option->state & State_Enabled;
            // A checked tool button looks the same as one held down.
            const bool pressed = enabled && (option->state & (State_Sunken | State_On));
            const bool hovered = enabled && (option->state & State_MouseOver);
            const QRectF r(option->rect);
            const double radius = qMin(t.scaled(20), r.height() / 2);
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            if (pressed || hovered) {
                p->setPen(Qt::NoPen);
                p->setBrush(withOpacity(t.scheme.onSurface, pressed ? 0.12 : 0.08));
                p->drawRoundedRect(r, radius, radius);
            }
            const int pad = toolButtonPadding();
            QRect room = option->rect.adjusted(pad, pad, -pad, -pad);
            if (tool->features & QStyleOptionToolButton::MenuButtonPopup) {
                const int arrow = pixelMetric(PM_MenuButtonIndicator, option, w);
                room = tool->direction == Qt::RightToLeft ? room.adjusted(arrow, 0, 0, 0)
                                                          : room.adjusted(0, 0, -arrow, 0);
            }
            p->setFont(tool->font);
            const bool iconShown = tool->toolButtonStyle != Qt::ToolButtonTextOnly;
            // An icon-only button passes an empty text, which drops the gap as well, so the icon
            // is centred by itself.
            const bool textShown = tool->toolButtonStyle != Qt::ToolButtonIconOnly && !tool->text.isEmpty();
            paintIconAndText(p, room, iconShown ? tool->icon : QIcon(), tool->iconSize,
                             textShown ? tool->text : QString(), toolButtonText(option, w), enabled,
                             tool->direction, false, mnemonicFlags(this, option, w, tool->text));
            if (ringShows(option))
                paintFocusRing(*p, r, radius);
            p->restore();
            return;
        }
        break;
    case CC_ScrollBar:
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            // With nothing to scroll not even the slider is painted, and what is behind the bar
            // shows.
            if (bar->maximum <= bar->minimum)
                return;
            const QRect slider = scrollSliderRect(bar);
            // The slider darkens when the pointer is on it, not for the empty groove. The pressed
            // state is tested apart, so a drag keeps it dark even when the pointer slips off the
            // bar.
            const bool hot =
                (option->state & State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider);
            const bool dragged =
                (option->state & State_Sunken) && (bar->activeSubControls & SC_ScrollBarSlider);
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(withOpacity(t.scheme.onSurface, hot || dragged ? 0.38 : 0.22));
            p->drawRoundedRect(QRectF(slider), 3, 3);
            p->restore();
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, p, w);
}

// Adds to Qt's measured contents the room that the painting methods later take off again.
QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                                 const QWidget *w) const
{
    const Theme &t = currentTheme();
    switch (type) {
    case CT_PushButton: {
        const ButtonBox box = buttonBox(w);
        QSize words = contents;
        // The button's option carries font metrics but no font, so the kit's measure needs the
        // widget's; without a widget Qt's width stands.
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option); button && w)
            words.rwidth() += labelWidthOverQt(button->text, button->fontMetrics, w->font());
        const QSize content = words.expandedTo(box.minContent);
        return QSize(content.width() + 2 * (box.padH + box.border),
                     content.height() + 2 * (box.padV + box.border));
    }
    case CT_ToolButton: {
        const int pad = toolButtonPadding();
        QSize words = contents;
        if (const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option);
            tool && (tool->toolButtonStyle == Qt::ToolButtonTextOnly ||
                     tool->toolButtonStyle == Qt::ToolButtonTextBesideIcon))
            words.rwidth() += labelWidthOverQt(tool->text, tool->fontMetrics, tool->font);
        // For contents of 24 and a padding of 8 the side is 24 + 3 + 16 = 43.
        return words + QSize(3 + 2 * pad, 3 + 2 * pad);
    }
    case CT_LineEdit: {
        const QMargins m = fieldInset();
        return contents + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    case CT_ComboBox: {
        const QMargins m = fieldInset();
        // Counts the full inset on both sides besides the arrow. With insets of 16, an arrow of
        // 32, a border of 2 and contents of 100 the width is 166, and SC_ComboBoxEditField then
        // gives the words 166 - 16 - 32 - 2 = 116, enough for the 100.
        return contents + QSize(m.left() + m.right() + comboArrowWidth() + 2, m.top() + m.bottom());
    }
    case CT_MenuItem:
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            if (item->menuItemType == QStyleOptionMenuItem::Separator)
                return QSize(contents.width(), px(t.scaled(9)));
            const QFontMetrics fm(item->font);
            QString label = item->text;
            // The shortcut behind the tab is not measured with the words; its room comes from
            // reservedShortcutWidth below.
            if (const qsizetype tab = label.indexOf(QLatin1Char('\t')); tab >= 0)
                label = label.left(tab);
            // The larger of Qt's measure and the kit's, as the words are painted at the kit's
            // width.
            int width = qMax(contents.width(), labelWidth(label, item->font));
            width += 2 * px(t.scaled(kMenuItemPadH));
            const int iconColumn = menuIconColumn(item, w);
            if (iconColumn > 0)
                width += iconColumn + px(t.scaled(kMenuIconGap));
            if (item->reservedShortcutWidth > 0)
                width += item->reservedShortcutWidth + px(t.scaled(24));
            // The same condition as in CE_MenuItem: the room is added for an unchecked item too.
            if (item->menuHasCheckableItems || item->checkType != QStyleOptionMenuItem::NotCheckable)
                width += px(t.scaled(kMenuCheckSize)) + px(t.scaled(kMenuIconGap));
            if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
                width += px(t.scaled(18));
            const int icon = iconColumn > 0 ? pixelMetric(PM_SmallIconSize, option, w) : 0;
            // The height from the words and the icon alone: a drop-down's items are
            // measured with the whole view as their contents.
            const int height = qMax(fm.height(), icon) + 2 * px(t.scaled(kMenuItemPadV));
            return QSize(width, height);
        }
        break;
    case CT_ScrollBar:
        return contents;
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, contents, w);
}

// For fields and buttons the reverse of sizeFromContents: what was added there round the contents
// is taken off here.
QRect KitStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *w) const
{
    switch (element) {
    case SE_PushButtonContents:
        return buttonContents(option->rect, buttonBox(w));
    case SE_PushButtonFocusRect:
        return option->rect;
    case SE_LineEditContents:
        return option->rect.marginsRemoved(fieldInset());
    case SE_ShapedFrameContents:
    case SE_FrameContents:
        if (isTextEdit(w))
            return option->rect.marginsRemoved(fieldInset());
        if (isComboPopup(w))
            return option->rect.adjusted(1, 1, -1, -1);
        if (qobject_cast<const QScrollArea *>(w) || flagProperty(w, "recordList"))
            return option->rect;
        break;
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, w);
}

QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                               const QWidget *w) const
{
    switch (control) {
    case CC_ComboBox: {
        const QRect r = option->rect;
        const int arrow = comboArrowWidth();
        switch (sub) {
        case SC_ComboBoxFrame:
        case SC_ComboBoxListBoxPopup:
            return r;
        case SC_ComboBoxArrow:
            // Laid out as for left to right and then mirrored by visualRect. In a width of 200
            // with a border of 2 and an arrow of 32 the arrow starts at 200 - 2 - 32 = 166.
            return visualRect(option->direction, r,
                              QRect(r.right() + 1 - fieldBorder() - arrow, r.top(), arrow, r.height()));
        case SC_ComboBoxEditField: {
            const QMargins m = fieldInset();
            // Ends where the arrow begins: with an inset of 16 the width is 200 - 16 - 32 - 2 =
            // 150, from 16 to 166.
            const QRect field(r.left() + m.left(), r.top() + m.top(),
                              r.width() - m.left() - arrow - fieldBorder(),
                              r.height() - m.top() - m.bottom());
            return visualRect(option->direction, r, field);
        }
        default:
            break;
        }
        break;
    }
    case CC_ScrollBar:
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            const QRect slider = scrollSliderRect(bar);
            const bool horizontal = bar->orientation == Qt::Horizontal;
            switch (sub) {
            case SC_ScrollBarAddLine:
            case SC_ScrollBarSubLine:
                // The bar has no arrow buttons; empty rectangles leave them no room and nothing to
                // click.
                return QRect();
            case SC_ScrollBarGroove:
                return option->rect;
            case SC_ScrollBarSlider:
                return slider;
            case SC_ScrollBarSubPage:
                if (horizontal) {
                    // The same test as in scrollSliderRect, so that the page areas change sides
                    // together with the slider.
                    const bool rtl = bar->direction == Qt::RightToLeft && !bar->upsideDown;
                    // Slider and page areas share out the bar's whole length. In a bar of 200 with
                    // the slider from 52 to 101, left to right gives 52 pixels before it and 200 -
                    // 101 - 1 = 98 behind it. The areas count from 0, so the option's rectangle is
                    // taken to start there.
                    return rtl ? QRect(slider.right() + 1, 0, option->rect.width() - slider.right() - 1,
                                       option->rect.height())
                               : QRect(0, 0, slider.left(), option->rect.height());
                }
                return QRect(0, 0, option->rect.width(), slider.top());
            case SC_ScrollBarAddPage:
                if (horizontal) {
                    const bool rtl = bar->direction == Qt::RightToLeft && !bar->upsideDown;
                    return rtl ? QRect(0, 0, slider.left(), option->rect.height())
                               : QRect(slider.right() + 1, 0, option->rect.width() - slider.right() - 1,
                                       option->rect.height());
                }
                return QRect(0, slider.bottom() + 1, option->rect.width(),
                             option->rect.height() - slider.bottom() - 1);
            default:
                break;
            }
        }
        break;
    default:
        break;
    }
    return QProxyStyle::subControlRect(control, option, sub, w);
}

// Lies outside the unnamed namespace, so that other code can size a field's icon by the same
// number PM_LineEditIconSize answers.
int fieldIconSize()
{
    return px(currentTheme().scaled(20));
}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *w) const
{
    const Theme &t = currentTheme();
    switch (metric) {
    case PM_ScrollBarExtent:
        return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
        return kScrollBarSliderMin;
    case PM_ScrollView_ScrollBarOverlap:
        // No overlap: the bar stands beside the content and takes room of its own.
        return 0;
    case PM_DefaultFrameWidth:
        // QLineEdit passes this on as the frame's line width, which PE_PanelLineEdit tests for
        // being above 0; a 0 here would leave line edits without their fill.
        if (qobject_cast<const QLineEdit *>(w))
            return fieldBorder();
        if (isComboPopup(w))
            return 1;
        break;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
    case PM_ButtonDefaultIndicator:
        // Keeps the words in place when a button is pressed and adds no margin for a default
        // button.
        return 0;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return px(t.scaled(18));
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return px(t.scaled(8));
    case PM_LineEditIconSize:
        return fieldIconSize();
    case PM_LineEditIconMargin:
        // The field's side widget stands this far from its edge; the text stands the
        // field's padding, QLineEdit's own 2 px and its caret's pixel further from the
        // widget: the icon in the middle of its side.
        return fieldInset().left() + 3;
    case PM_SmallIconSize:
        // Larger icons are for menus; other widgets asking for the small size keep the base
        // style's.
        if (qobject_cast<const QMenu *>(w))
            return px(t.scaled(22));
        break;
    case PM_MenuPanelWidth:
        // Room for the 1-pixel line of PE_FrameMenu.
        return 1;
    case PM_MenuHMargin:
        return px(t.scaled(6));
    case PM_MenuVMargin:
        return px(t.scaled(6));
    case PM_MenuDesktopFrameWidth:
        return 0;
    case PM_SubMenuOverlap:
        return 0;
    case PM_ToolTipLabelFrameWidth:
        return 5;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, w);
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *w,
                        QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_ComboBox_Popup:
        // Makes a drop-down open its list in the manner of a menu. Qt then draws the entries as
        // menu items, which is how CE_MenuItem and CT_MenuItem come to be called with a QComboBox.
        return 1;
    case SH_ComboBox_PopupFrameStyle:
        // With a styled panel Qt draws the list's container through CE_ShapedFrame, where the menu
        // panel is painted.
        return QFrame::StyledPanel | QFrame::Plain;
    case SH_Menu_Mask:
        // The hint is also asked without a place for the mask, or with one of another type; the
        // cast then gives null and the answer is "no mask". The region cuts the window's corners
        // along the painted radius.
        if (auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(returnData)) {
            if (option)
                mask->region = roundedRegion(option->rect, menuRadius());
            return 1;
        }
        return 0;
    case SH_ToolTipLabel_Opacity:
        return 255;
    case SH_Menu_Scrollable:
        // A menu too tall for the screen scrolls instead of breaking into columns.
        return 1;
    case SH_ScrollBar_ContextMenu:
        return 0;
    case SH_FocusFrame_Mask:
        return 0;
    default:
        break;
    }
    return QProxyStyle::styleHint(hint, option, w, returnData);
}

} // namespace ravelto::ui
