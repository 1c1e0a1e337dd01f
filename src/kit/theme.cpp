#include "kit/theme.h"

#include "kit/fonts.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/text_cache.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ravelto::ui {

namespace {

struct RoleValues {
    QColor ColorScheme::*role;
    QRgb values[4]; // light, dark, light high contrast, dark high contrast
};

// The tonal scheme of the seed #4F46E5 (tonal spot), contrast 0 and 1.
const RoleValues kRoles[] = {
    {&ColorScheme::primary, {0x5A5892, 0xC3C0FF, 0x27255B, 0xF1EEFF}},
    {&ColorScheme::onPrimary, {0xFFFFFF, 0x2B2A60, 0xFFFFFF, 0x000000}},
    {&ColorScheme::primaryContainer, {0xE2DFFF, 0x424178, 0x44437B, 0xBFBCFD}},
    {&ColorScheme::onPrimaryContainer, {0x424178, 0xE2DFFF, 0xFFFFFF, 0x05003A}},
    {&ColorScheme::secondary, {0x5E5C71, 0xC7C4DD, 0x2B2A3D, 0xF1EEFF}},
    {&ColorScheme::onSecondary, {0xFFFFFF, 0x2F2E42, 0xFFFFFF, 0x000000}},
    {&ColorScheme::secondaryContainer, {0xE3E0F9, 0x464559, 0x48475B, 0xC3C0D9}},
    {&ColorScheme::onSecondaryContainer, {0x464559, 0xE3E0F9, 0xFFFFFF, 0x0A091B}},
    {&ColorScheme::tertiary, {0x7A5368, 0xEAB9D1, 0x422135, 0xFFEBF3}},
    {&ColorScheme::onTertiary, {0xFFFFFF, 0x472639, 0xFFFFFF, 0x000000}},
    {&ColorScheme::tertiaryContainer, {0xFFD8EA, 0x603C50, 0x623E52, 0xE6B5CE}},
    {&ColorScheme::onTertiaryContainer, {0x603C50, 0xFFD8EA, 0xFFFFFF, 0x1B0312}},
    {&ColorScheme::error, {0xBA1A1A, 0xFFB4AB, 0x600004, 0xFFECE9}},
    {&ColorScheme::onError, {0xFFFFFF, 0x690005, 0xFFFFFF, 0x000000}},
    {&ColorScheme::errorContainer, {0xFFDAD6, 0x93000A, 0x98000A, 0xFFAEA4}},
    {&ColorScheme::onErrorContainer, {0x93000A, 0xFFDAD6, 0xFFFFFF, 0x220001}},
    {&ColorScheme::surface, {0xFCF8FF, 0x131318, 0xFCF8FF, 0x131318}},
    {&ColorScheme::onSurface, {0x1B1B21, 0xE5E1E9, 0x000000, 0xFFFFFF}},
    {&ColorScheme::surfaceVariant, {0xE4E1EC, 0x47464F, 0xE4E1EC, 0x47464F}},
    {&ColorScheme::onSurfaceVariant, {0x47464F, 0xC8C5D0, 0x000000, 0xFFFFFF}},
    {&ColorScheme::surfaceDim, {0xDCD9E0, 0x131318, 0xBAB7BF, 0x131318}},
    {&ColorScheme::surfaceBright, {0xFCF8FF, 0x39383F, 0xFCF8FF, 0x514F56}},
    {&ColorScheme::surfaceContainerLowest, {0xFFFFFF, 0x0E0E13, 0xFFFFFF, 0x000000}},
    {&ColorScheme::surfaceContainerLow, {0xF6F2FA, 0x1B1B21, 0xF3EFF7, 0x201F25}},
    {&ColorScheme::surfaceContainer, {0xF0ECF4, 0x201F25, 0xE5E1E9, 0x313036}},
    {&ColorScheme::surfaceContainerHigh, {0xEAE7EF, 0x2A292F, 0xD6D3DB, 0x3C3B41}},
    {&ColorScheme::surfaceContainerHighest, {0xE5E1E9, 0x35343A, 0xC8C5CD, 0x47464C}},
    {&ColorScheme::outline, {0x787680, 0x928F9A, 0x2C2B34, 0xF2EEFA}},
    {&ColorScheme::outlineVariant, {0xC8C5D0, 0x47464F, 0x494851, 0xC4C1CC}},
    {&ColorScheme::shadow, {0x000000, 0x000000, 0x000000, 0x000000}},
    {&ColorScheme::scrim, {0x000000, 0x000000, 0x000000, 0x000000}},
    {&ColorScheme::inverseSurface, {0x313036, 0xE5E1E9, 0x313036, 0xE5E1E9}},
    {&ColorScheme::inverseOnSurface, {0xF3EFF7, 0x313036, 0xFFFFFF, 0x000000}},
    {&ColorScheme::inversePrimary, {0xC3C0FF, 0x5A5892, 0xC3C0FF, 0x434279}},
    {&ColorScheme::surfaceTint, {0x5A5892, 0xC3C0FF, 0x5A5892, 0xC3C0FF}},
};

int variantIndex(bool dark, bool highContrast)
{
    return (highContrast ? 2 : 0) + (dark ? 1 : 0);
}

QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

Theme &themeStorage()
{
    static Theme theme = buildTheme(false, false, 1.0);
    return theme;
}

quint64 &generationStorage()
{
    static quint64 generation = 0;
    return generation;
}

// Runs a widget's theme hook once per new look: the first of the events a theme
// switch sends (palette, font, style) after the generation moved on.
class ThemeHook : public QObject {
public:
    ThemeHook(QWidget *widget, std::function<void()> fn)
        : QObject(widget), m_fn(std::move(fn)), m_seen(themeGeneration())
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::Polish:
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::ApplicationFontChange:
        case QEvent::Show:
            if (m_seen != themeGeneration()) {
                m_seen = themeGeneration();
                if (m_fn)
                    m_fn();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> m_fn;
    quint64 m_seen;
};

// The palette the platform gave before the first theme was applied.
QPalette &platformPalette()
{
    static QPalette palette = QGuiApplication::palette();
    return palette;
}

// A line edit aligns its text by the text's own direction: in a right-to-left window an
// amount (digits only, no strong letter) would sit on the left; a plain text edit puts
// even Persian text on the left. Fields that keep the default (leading) alignment are
// pinned to the right while their layout runs right to left, and given back the leading
// alignment when it turns left to right.
const char *const kPinnedRight = "raveltoPinnedRight";

// The alignment a field should have now, or none to leave it as it is.
std::optional<Qt::Alignment> leadingAlignment(QWidget *field, Qt::Alignment align)
{
    const Qt::Alignment horizontal = align & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
    const Qt::Alignment vertical = align & Qt::AlignVertical_Mask;
    const bool pinned = field->property(kPinnedRight).toBool();
    if (field->layoutDirection() == Qt::RightToLeft) {
        if (horizontal == Qt::AlignLeft) {
            field->setProperty(kPinnedRight, true);
            return Qt::AlignRight | Qt::AlignAbsolute | vertical;
        }
    } else if (pinned) {
        field->setProperty(kPinnedRight, false);
        if (horizontal == (Qt::AlignRight | Qt::AlignAbsolute))
            return Qt::AlignLeft | vertical;
    }
    return std::nullopt;
}

void alignDocument(QWidget *field, QTextDocument *document)
{
    QTextOption option = document->defaultTextOption();
    if (const auto align = leadingAlignment(field, option.alignment())) {
        option.setAlignment(*align);
        document->setDefaultTextOption(option);
    }
}

void alignToLeadingEdge(QObject *object)
{
    if (auto *edit = qobject_cast<QLineEdit *>(object)) {
        if (const auto align = leadingAlignment(edit, edit->alignment()))
            edit->setAlignment(*align);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(object)) {
        alignDocument(plain, plain->document());
    } else if (auto *rich = qobject_cast<QTextEdit *>(object)) {
        alignDocument(rich, rich->document());
    }
}

class LeadingEdgeAligner : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::LayoutDirectionChange:
            if (watched->isWidgetType())
                alignToLeadingEdge(watched);
            break;
        default:
            break;
        }
        return false;
    }
};

// Every window is to be painted again whole, as one region, before its widgets
// hear of a new look: a widget that then asks for its own repaint finds it asked
// already. Asked piece by piece, by each widget, a window is painted twice over
// and each widget's piece is weighed against all its siblings (the cost grows with
// the square of the widgets). A hidden child as large as the window, shown and
// hidden again, marks the window so.
void markWindowsForRepaint()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->updatesEnabled())
            continue;
        QWidget marker(window);
        marker.setAttribute(Qt::WA_TransparentForMouseEvents);
        marker.setGeometry(window->rect());
        marker.show();
        marker.hide();
    }
}

void installLeadingEdgeAligner(QApplication *app)
{
    static QPointer<LeadingEdgeAligner> aligner;
    if (aligner)
        return;
    aligner = new LeadingEdgeAligner(app);
    app->installEventFilter(aligner);
    // Fields polished before the aligner came.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *edit = qobject_cast<QLineEdit *>(widget);
            edit && edit->testAttribute(Qt::WA_WState_Polished))
            alignToLeadingEdge(edit);
}

} // namespace

ColorScheme colorScheme(bool dark, bool highContrast)
{
    ColorScheme scheme;
    const int index = variantIndex(dark, highContrast);
    for (const RoleValues &entry : kRoles)
        scheme.*(entry.role) = QColor::fromRgb(entry.values[index]);
    return scheme;
}

QColor withOpacity(const QColor &color, double opacity)
{
    QColor c = color;
    c.setAlphaF(qBound(0.0, opacity, 1.0));
    return c;
}

namespace {
double relativeLuminance(const QColor &c)
{
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mixed(const QColor &from, const QColor &to, double share)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share), from.alphaF());
}

constexpr double kHighContrastText = 7.0;
} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a.toRgb());
    const double lb = relativeLuminance(b.toRgb());
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextColor(const QColor &color, const Theme &theme, const QColor &background)
{
    if (!theme.highContrast || !color.isValid())
        return color;
    const QColor behind = background.isValid() ? background : theme.surfaceColor;
    const QColor text = color.toRgb();
    if (contrastRatio(text, behind) >= kHighContrastText)
        return color;
    // The least share of the text colour that reaches the ratio: the colour stays
    // recognisable (a deep red, not black).
    const QColor toward = theme.scheme.onSurface;
    double low = 0, high = 1;
    for (int i = 0; i < 12; ++i) {
        const double mid = (low + high) / 2;
        (contrastRatio(mixed(text, toward, mid), behind) >= kHighContrastText ? high : low) = mid;
    }
    return mixed(text, toward, high);
}

QFont::Weight fontWeight(int cssWeight)
{
    if (cssWeight >= 850)
        return QFont::Black;
    if (cssWeight >= 750)
        return QFont::ExtraBold;
    if (cssWeight >= 650)
        return QFont::Bold;
    if (cssWeight >= 550)
        return QFont::DemiBold;
    if (cssWeight >= 450)
        return QFont::Medium;
    if (cssWeight >= 350)
        return QFont::Normal;
    if (cssWeight >= 250)
        return QFont::Light;
    if (cssWeight >= 150)
        return QFont::ExtraLight;
    return QFont::Thin;
}

double pixelsToPoints(double pixels)
{
    double dpi = 96.0;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            dpi = screen->logicalDotsPerInchY();
    }
    if (dpi <= 0)
        dpi = 96.0;
    return pixels * 72.0 / dpi;
}

double fontPixels(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() / pixelsToPoints(1.0);
}

int legibleFloorPixels()
{
    return qRound(kLegibleTextSize * currentTheme().textScale);
}

QFont atPixelSize(const QFont &font, int pixelSize)
{
    if (pixelSize <= 0)
        return font;
    QFont sized = font;
    sized.setPixelSize(pixelSize);
    return sized;
}

FittedFont fitFont(const QFont &font, const QString &text, double room)
{
    const double needed = text_cache::advance(text, font);
    if (needed <= room)
        return {font, true};
    const double natural = fontPixels(font);
    const int floor = legibleFloorPixels();
    // Designed at the floor or below it: never smaller.
    if (natural <= floor || room <= 0)
        return {font, false};
    // The size the room asks, in whole pixels below the natural one, then a pixel at a
    // time down where hinting makes the words a little wider than the ratio says, or up
    // where they come out narrower: the largest size that fits.
    const int largest = qMax(floor, int(std::ceil(natural)) - 1);
    const auto widthAt = [&](int pixels) { return text_cache::advance(text, atPixelSize(font, pixels)); };
    int pixels = qBound(floor, int(std::floor(natural * room / needed)), largest);
    while (pixels > floor && widthAt(pixels) > room)
        --pixels;
    while (pixels < largest && widthAt(pixels + 1) <= room)
        ++pixels;
    return {atPixelSize(font, pixels), widthAt(pixels) <= room};
}

int Theme::scaledInt(double base) const
{
    return qRound(base * textScale);
}

QFont Theme::font(double basePixelSize, int weight) const
{
    QFont f(kTextFontFamily);
    f.setPointSizeF(qMax(1.0, pixelsToPoints(basePixelSize * textScale)));
    f.setWeight(fontWeight(weight));
    return f;
}

QFont Theme::iconFont(double basePixelSize) const
{
    QFont f(kIconFontFamily);
    f.setPointSizeF(qMax(1.0, pixelsToPoints(basePixelSize * textScale)));
    f.setWeight(QFont::Normal);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

Theme buildTheme(bool dark, bool highContrast, double textScale)
{
    Theme t;
    t.dark = dark;
    t.highContrast = highContrast;
    // Sizes are multiplied by the scale and some are rounded to integers: a
    // non-finite or absurd scale (the stored one is bounded already) must not
    // get that far.
    t.textScale = std::isfinite(textScale) && textScale > 0 ? std::clamp(textScale, 0.5, 4.0) : 1.0;
    t.scheme = colorScheme(dark, highContrast);

    if (highContrast) {
        t.pageBackground = dark ? QColor::fromRgb(0x000000) : QColor::fromRgb(0xFFFFFF);
        t.surfaceColor = dark ? QColor::fromRgb(0x111111) : QColor::fromRgb(0xFFFFFF);
        t.divider = dark ? argb(0x62FFFFFF) : argb(0x61000000);
        t.cardBorder = dark ? argb(0x8AFFFFFF) : argb(0x8A000000);
    } else {
        t.pageBackground = dark ? QColor::fromRgb(0x15161E) : QColor::fromRgb(0xF4F5FB);
        t.surfaceColor = dark ? QColor::fromRgb(0x1E2029) : QColor::fromRgb(0xFFFFFF);
        t.divider = dark ? argb(0x1AFFFFFF) : QColor::fromRgb(0xE8E9F3);
        t.cardBorder = QColor(Qt::transparent);
    }
    t.fieldFill = dark ? QColor::fromRgb(0x262835) : QColor::fromRgb(0xF1F2F9);
    t.snackBackground = t.scheme.inverseSurface;
    t.snackText = t.scheme.inverseOnSurface;

    const double s = t.textScale;
    t.cardRadius = 20 * s;
    t.dialogRadius = 24 * s;
    t.sheetRadius = 28 * s;
    t.fieldRadius = 14 * s;
    t.buttonRadius = 14 * s;
    t.fabRadius = 18 * s;
    t.chipRadius = 12 * s;
    t.snackRadius = 14 * s;
    t.listRowRadius = 16 * s;
    t.cardBorderWidth = highContrast ? 1 * s : 0;
    t.dividerThickness = 1 * s;
    t.fieldPaddingH = 16 * s;
    t.fieldPaddingV = 14 * s;
    t.fieldFocusWidth = 1.6 * s;
    t.buttonMinWidth = 64 * s;
    t.buttonMinHeight = 50 * s;
    t.chipIconSize = 18 * s;
    t.appBarTitleSize = 17 * s;
    t.buttonTextSize = 15 * s;
    t.chipTextSize = 13 * s;
    t.snackTextSize = 14 * s;
    t.bodyTextSize = 14 * s;
    return t;
}

bool sameLook(const Theme &a, const Theme &b)
{
    return a.dark == b.dark && a.highContrast == b.highContrast && a.textScale == b.textScale &&
           a.scheme.primary == b.scheme.primary && a.pageBackground == b.pageBackground &&
           a.surfaceColor == b.surfaceColor;
}

const Theme &currentTheme()
{
    return themeStorage();
}

void setCurrentTheme(const Theme &theme)
{
    if (!sameLook(themeStorage(), theme))
        ++generationStorage();
    themeStorage() = theme;
}

quint64 themeGeneration()
{
    return generationStorage();
}

void onThemeChanged(QWidget *widget, std::function<void()> fn)
{
    new ThemeHook(widget, std::move(fn));
}

TextStyle textStyle(TextRole role)
{
    switch (role) {
    case TextRole::headline:
        return {20, 700, 0};
    case TextRole::pageTitle:
        return {17, 700, 0};
    case TextRole::dialogTitle:
        return {16, 700, 0};
    case TextRole::sectionTitle:
        return {15, 700, 0};
    case TextRole::title:
        return {14, 700, 0};
    case TextRole::body:
        return {14, 400, 0};
    case TextRole::bodyStrong:
        return {14, 600, 0};
    case TextRole::bodySmall:
        return {13, 400, 0};
    case TextRole::label:
        return {12.5, 700, 0};
    case TextRole::caption:
        return {12, 400, 0};
    case TextRole::badge:
        return {12, 700, 0};
    case TextRole::chip:
        return {11.5, 600, 0};
    case TextRole::tag:
        return {10.5, 700, 0};
    case TextRole::button:
        return {15, 600, 0};
    case TextRole::amount:
        return {15, 700, 0};
    case TextRole::amountLarge:
        return {18, 700, 0};
    }
    return {14, 400, 0};
}

QFont Theme::font(TextRole role) const
{
    const TextStyle style = textStyle(role);
    return font(style.size, style.weight);
}

QColor Theme::textColor(TextTone tone) const
{
    switch (tone) {
    case TextTone::normal:
        return scheme.onSurface;
    case TextTone::muted:
        return scheme.onSurfaceVariant;
    case TextTone::primary:
        return scheme.primary;
    case TextTone::onPrimary:
        return scheme.onPrimary;
    case TextTone::inverse:
        return snackText;
    case TextTone::inversePrimary:
        return scheme.inversePrimary;
    case TextTone::error:
        return scheme.error;
    }
    return scheme.onSurface;
}

bool highContrastActive()
{
    return themeStorage().highContrast;
}

ThemeMode themeModeFromSetting(const QString &value)
{
    if (value == QLatin1String("light"))
        return ThemeMode::light;
    if (value == QLatin1String("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

bool isDarkMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return false;
    case ThemeMode::dark:
        return true;
    case ThemeMode::system:
        break;
    }
    // Qt 6.4 cannot ask for the colour scheme: a dark window colour means a dark platform.
    const QPalette &palette = platformPalette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void setButtonVariant(QAbstractButton *button, ButtonVariant variant)
{
    static const char *const names[] = {"outlined", "filled", "tonal", "text"};
    button->setProperty("variant", QString::fromLatin1(names[static_cast<int>(variant)]));
    if (QStyle *style = button->style()) {
        style->unpolish(button);
        style->polish(button);
    }
    button->update();
}

void setButtonCompact(QAbstractButton *button, bool compact)
{
    if (button->property("compact").toBool() == compact)
        return;
    button->setProperty("compact", compact);
    if (QStyle *style = button->style()) {
        style->unpolish(button);
        style->polish(button);
    }
    button->update();
}

void setErrorTextButton(QAbstractButton *button)
{
    button->setProperty("tone", QStringLiteral("error"));
    setButtonVariant(button, ButtonVariant::text);
}

void setFilledButtonColor(QAbstractButton *button, const QColor &background, const QColor &text)
{
    button->setProperty("fillColor", background);
    button->setProperty("fillTextColor", text);
    setButtonVariant(button, ButtonVariant::filled);
}

void setButtonContentAtStart(QAbstractButton *button)
{
    button->setProperty("contentAlign", QStringLiteral("start"));
    button->update();
}

QPalette themePalette(const Theme &theme)
{
    const ColorScheme &c = theme.scheme;
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const QColor &color) { p.setColor(role, color); };
    set(QPalette::Window, theme.pageBackground);
    set(QPalette::WindowText, c.onSurface);
    set(QPalette::Base, theme.surfaceColor);
    set(QPalette::AlternateBase, c.surfaceContainerLow);
    set(QPalette::Text, c.onSurface);
    set(QPalette::PlaceholderText, withOpacity(c.onSurfaceVariant, 0.7));
    set(QPalette::Button, c.surfaceContainerHigh);
    set(QPalette::ButtonText, c.onSurface);
    set(QPalette::BrightText, c.error);
    set(QPalette::Highlight, c.primary);
    set(QPalette::HighlightedText, c.onPrimary);
    set(QPalette::Link, c.primary);
    set(QPalette::LinkVisited, c.tertiary);
    set(QPalette::ToolTipBase, c.inverseSurface);
    set(QPalette::ToolTipText, c.inverseOnSurface);
    set(QPalette::Light, c.surfaceBright);
    set(QPalette::Midlight, c.surfaceContainerHighest);
    set(QPalette::Mid, c.outlineVariant);
    set(QPalette::Dark, c.outline);
    set(QPalette::Shadow, c.shadow);
    const QColor disabled = withOpacity(c.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

void applyThemeToApplication(const Theme &theme)
{
    platformPalette(); // remember the platform's own palette before it is replaced
    setCurrentTheme(theme);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    installLeadingEdgeAligner(app);
    // The frame asks for its theme on every store notification: an unchanged look
    // is not applied again.
    static bool applied = false;
    static Theme last;
    if (applied && sameLook(last, theme))
        return;
    const bool newSizes =
        !applied || last.textScale != theme.textScale || !qobject_cast<KitStyle *>(QApplication::style());
    applied = true;
    last = theme;
    loadBundledFonts();
    // The style draws from the current theme: new colours need only the palette,
    // whose change repaints every widget. New sizes need the widgets polished again.
    markWindowsForRepaint();
    const QPalette palette = themePalette(theme);
    QApplication::setPalette(palette);
    // Menus (and the lists of drop-downs, whose items take the menus' palette)
    // stand on the surface colour.
    QPalette menus = palette;
    menus.setColor(QPalette::Window, theme.surfaceColor);
    QApplication::setPalette(menus, "QMenu");
    QToolTip::setPalette(palette);
    // The windows hear of a new palette through posted events: handed out now, so
    // that every open page and dialog has its colours when this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    if (newSizes) {
        // What was laid out in the old sizes is not asked for again.
        text_cache::clear();
        QApplication::setFont(theme.font(14));
        QApplication::setStyle(new KitStyle);
    }
}

} // namespace ravelto::ui
