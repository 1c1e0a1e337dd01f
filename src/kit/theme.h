#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>

class QAbstractButton;
class QPalette;
class QPushButton;
class QWidget;

namespace ravelto::ui {

// The appearance mode chosen in the settings ("themeMode").
enum class ThemeMode { system, light, dark };

// The tonal colour scheme of the seed #4F46E5 (one of four variants).
struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, inverseOnSurface, inversePrimary, surfaceTint;
};

// The scheme of one variant, straight from the constants.
ColorScheme colorScheme(bool dark, bool highContrast);

// Colours shared by every screen whatever the theme.
namespace status {
inline const QColor kDebt = QColor(0xEF, 0x44, 0x44);     // unpaid, debt, failure
inline const QColor kPartial = QColor(0xF5, 0x9E, 0x0B);  // partial, pending, fund withdrawal
inline const QColor kAllPaid = QColor(0x0E, 0xA5, 0xE9);  // all units paid, open credit, deposit
inline const QColor kSettled = QColor(0x10, 0xB9, 0x81);  // settled, paid, success
inline const QColor kInactive = QColor(0x9C, 0xA3, 0xAF); // inactive
} // namespace status

// ---- Named text styles ----
// The kit's texts take one of these roles; a screen whose description gives
// another size uses Theme::font(size, weight) with a named constant beside it.
enum class TextRole {
    headline,     // 20, bold: the splash title
    pageTitle,    // 17, bold: app bar titles
    dialogTitle,  // 16, bold
    sectionTitle, // 15, bold: section headers
    title,        // 14, bold: card titles
    body,         // 14: running text, dialog messages
    bodyStrong,   // 14, semi-bold
    bodySmall,    // 13: supporting text, empty-state messages
    label,        // 12.5, bold: group headers
    caption,      // 12: small print, trailing texts
    badge,        // 12, bold: status pills
    chip,         // 11.5, semi-bold: filter chips
    tag,          // 10.5, bold: mini tags
    button,       // 15, semi-bold
    amount,       // 15, bold: amounts in rows
    amountLarge,  // 18, bold: the amount a card is about
};
struct TextStyle {
    double size;       // logical pixels before the text scale
    int weight;        // CSS-like: 400 regular, 600 semi-bold, 700 bold
    double lineHeight; // a multiple of the size; 0 for the font's own
};
TextStyle textStyle(TextRole role);

// The colour of a text or an icon, resolved against the current theme whenever
// it is drawn (so a theme switch reaches it).
enum class TextTone {
    normal,         // on surface
    muted,          // on surface variant
    primary,        // primary
    onPrimary,      // on primary (text on a filled button)
    inverse,        // on inverse surface (snackbars)
    inversePrimary, // inverse primary (a snackbar's action)
    error,          // the scheme's error colour
};

// ---- Named spacings ----
// Logical pixels before the text scale; Theme::space gives them scaled.
enum class Space : int { x2s = 2, xs = 4, s = 6, m = 8, l = 12, xl = 16, x2l = 20, x3l = 24, x4l = 32 };

// One complete appearance: the scheme, the fixed colours and every size, already
// multiplied by the text scale. Rebuilt whenever the appearance settings change.
struct Theme {
    bool dark = false;
    bool highContrast = false;
    double textScale = 1.0;

    ColorScheme scheme;

    // Fixed colours of the theme.
    QColor pageBackground;  // behind the pages and the app bar
    QColor surfaceColor;    // cards, dialogs, bottom sheets
    QColor fieldFill;       // filled text fields
    QColor divider;         // dividers and thin lines
    QColor cardBorder;      // transparent unless high contrast
    QColor snackBackground; // = inverse surface
    QColor snackText;       // = on inverse surface

    // Corner radii.
    double cardRadius = 20;
    double dialogRadius = 24;
    double sheetRadius = 28; // top corners only
    double fieldRadius = 14;
    double buttonRadius = 14;
    double fabRadius = 18;
    double chipRadius = 12;
    double snackRadius = 14;
    double listRowRadius = 16;

    // Sizes and widths.
    double cardBorderWidth = 0; // 1 in high contrast
    double dividerThickness = 1;
    double fieldPaddingH = 16;
    double fieldPaddingV = 14;
    double fieldFocusWidth = 1.6;
    double buttonMinWidth = 64;
    double buttonMinHeight = 50;
    double chipIconSize = 18;

    // Text sizes (logical pixels).
    double appBarTitleSize = 17;
    double buttonTextSize = 15;
    double chipTextSize = 13;
    double snackTextSize = 14;
    double bodyTextSize = 14;

    // A base size in logical pixels multiplied by the text scale.
    double scaled(double base) const { return base * textScale; }
    int scaledInt(double base) const;
    // Vazirmatn at a base pixel size (scaled) and a CSS-like weight (400 regular, 700 bold).
    QFont font(double basePixelSize, int weight = 400) const;
    // The icon font at a base pixel size (scaled).
    QFont iconFont(double basePixelSize) const;

    // A named text style at this theme's text scale.
    QFont font(TextRole role) const;
    QColor textColor(TextTone tone) const;
    // A named spacing at this theme's text scale.
    double space(Space space) const { return scaled(static_cast<int>(space)); }
    int spaceInt(Space space) const { return scaledInt(static_cast<int>(space)); }

    // Short hands for the most used scheme roles.
    QColor primary() const { return scheme.primary; }
    QColor onPrimary() const { return scheme.onPrimary; }
    QColor onSurface() const { return scheme.onSurface; }
};

// A colour with its opacity set to the given fraction (0.14 for 14 %).
QColor withOpacity(const QColor &color, double opacity);

// How far apart two colours stand for the eye (the WCAG contrast ratio, 1 to 21),
// their opacity set aside.
double contrastRatio(const QColor &a, const QColor &b);
// A colour of its own that text is written in (a status colour on an amount or a
// badge) as the theme writes it: as given, but in high contrast mixed toward the
// theme's text colour until it stands out from `background` at least 7:1, as the
// scheme's own texts do, so a small red «تومان» reads as well as the black beside it.
// The background is the card surface unless given.
QColor readableTextColor(const QColor &color, const Theme &theme, const QColor &background = QColor());

// Qt weight from a CSS-like weight (100..900).
QFont::Weight fontWeight(int cssWeight);

// Converts logical pixels into the point size Qt wants for the screen in use.
double pixelsToPoints(double pixels);
// The pixel size a font is drawn at (its pixel size, or its point size on the screen in use).
double fontPixels(const QFont &font);

// ---- Texts fitted to their room ----
// Where a screen lets a text shrink to fit (a button's label, a tile's amount), it
// shrinks in whole pixels, and never below the legible floor: 11 pixels at text
// scale 1, scaled with the text (rounded to a whole pixel). A text designed smaller
// than the floor does not shrink at all. A text that does not fit at the floor is
// for its control to wrap, or for its row to arrange otherwise: fitFont says
// whether it fits. Only a fitted font has a pixel size (Theme::font gives point
// sizes): that is how a fitted text is told from a designed one.
constexpr double kLegibleTextSize = 11;
int legibleFloorPixels();
struct FittedFont {
    QFont font;       // the font given, or the same at a smaller pixel size
    bool fits = true; // the text fits the room on one line in that font
};
FittedFont fitFont(const QFont &font, const QString &text, double room);
// The same font at a pixel size (a size fitFont chose for a sibling), or as given for 0.
QFont atPixelSize(const QFont &font, int pixelSize);

Theme buildTheme(bool dark, bool highContrast, double textScale = 1.0);

// The process-wide theme that components read while they build and paint.
const Theme &currentTheme();
void setCurrentTheme(const Theme &theme);
// Grows by one whenever the current theme changes its look (sameLook false).
quint64 themeGeneration();

// The theme change hook: calls fn each time the widget is restyled for a new
// look, once per change, after the current theme (and in an application its
// palette, and for a new text scale its style) has been replaced. Widgets that keep something made
// from theme colours (a QIcon, a pixmap, a palette of their own) rebuild it
// here; everything painted from currentTheme() needs nothing. The hook lives as
// long as the widget.
void onThemeChanged(QWidget *widget, std::function<void()> fn);

// Whether high contrast is on: that of the current theme, which the frame sets on
// every rebuild before anything reads it.
bool highContrastActive();

// The brightness a mode resolves to; System follows the platform palette.
bool isDarkMode(ThemeMode mode);
ThemeMode themeModeFromSetting(const QString &value);

// The kit's style (KitStyle, kit_style.h), the palette of the theme and the
// Vazirmatn font at the scaled size. Every control draws from the current theme
// when it paints, so a new variant (light, dark, high contrast) is the new
// palette and a repaint; a new text scale polishes every widget again.
// Line edits of a right-to-left layout that keep the default alignment sit on the
// right whatever they hold (an amount of digits alone included).
// Applying the look that is already applied does nothing (it is cheap to call on
// every rebuild of the frame).
void applyThemeToApplication(const Theme &theme);
// The application palette of a theme.
QPalette themePalette(const Theme &theme);
// Whether two themes give the same look (same variant and text scale).
bool sameLook(const Theme &a, const Theme &b);

// Buttons take their look from the kit's style through a variant: outlined is the
// default, filled (primary), tonal and text (no frame).
enum class ButtonVariant { outlined, filled, tonal, text };
void setButtonVariant(QAbstractButton *button, ButtonVariant variant);
// A button whose label needs the room of its side padding (a long label in a
// narrow window): 8 instead of 20 on each side.
void setButtonCompact(QAbstractButton *button, bool compact);
// A filled button in a colour of its own (a red "delete", a green "restore").
void setFilledButtonColor(QAbstractButton *button, const QColor &background, const QColor &text = Qt::white);
// A text button whose label takes the theme's error colour (a red "continue" of a warning).
void setErrorTextButton(QAbstractButton *button);
// A wide button whose icon and words stand at its start instead of its centre.
void setButtonContentAtStart(QAbstractButton *button);
// The colour the kit's style gives a button's words as it stands now (its variant,
// tone, own colour, and whether it is enabled, pressed or under the mouse): for a
// piece drawn over a button in the colour of its label.
QColor buttonLabelColor(const QAbstractButton *button);

} // namespace ravelto::ui
