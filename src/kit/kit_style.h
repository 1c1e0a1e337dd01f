#pragma once

// The kit's look: one style over Fusion that draws every standard control from
// the current theme at the moment it paints — buttons by their variant, text
// fields, choice boxes, menus and their items, scroll bars, check boxes, tool
// buttons, cards, dividers, dialog and sheet panels, snackbars — and gives every
// control the keyboard reaches one focus ring, rounded like the control.
//
// Nothing made from a theme's colours is kept: a switch from light to dark (or
// to high contrast) needs the new palette and a repaint, never a new polish of
// every widget. Sizes follow the text scale; a new scale polishes again
// (applyThemeToApplication installs a new KitStyle).
//
// Widgets tell the style what they are by dynamic properties, which the kit's
// helpers in theme.h set: "variant" (outlined, filled, tonal, text), "tone"
// (error, primary), "compact", "iconOnly", "textSize" (small), "fillColor" and
// "fillTextColor" (a filled button in a colour of its own), "contentAlign"
// (start), "segment" (first, middle, last, only: the parts of a segmented
// choice), "card", "divider", "yearCell" and "current"; dialog and sheet panels,
// sheet handles and snackbars by their object names.

#include <QFont>
#include <QProxyStyle>

class QPushButton;

namespace ravelto::ui {

// The side of an icon inside a text field (QLineEdit::addAction: a search glass, a
// clear cross, a padlock): it follows the text size, as the field's text does.
// KitStyle gives the field's side widgets this size and stands the icon in the middle
// of its side, as far from the field's edge as from the text; setThemedIcon makes a
// field action's icon at it.
int fieldIconSize();

class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    KitStyle();

    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    // The font a push button's words take: its variant's size and weight at the
    // theme's text scale (naturalButtonFont), or the smaller pixel size its row
    // fitted them to ("fittedPixelSize", ButtonRow).
    static QFont buttonFont(const QWidget *button);
    static QFont naturalButtonFont(const QWidget *button);
    // The size a push button asks with its words in that font, its side padding
    // compact or not: its sizeHint, asked before anything is set on it.
    static QSize pushButtonSize(const QPushButton *button, const QFont &font, bool compact);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace ravelto::ui
