#include "kit/theme.h"

#include "kit/fonts.h"
#include "kit/icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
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

QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString px(double value)
{
    return QString::number(qMax(0, qRound(value))) + QStringLiteral("px");
}

QString pt(double pixels)
{
    return QString::number(pixelsToPoints(pixels), 'f', 2) + QStringLiteral("pt");
}

// The arrows of combo and spin boxes: glyphs of the icon font rendered once per
// colour into a private folder of this process, since a style sheet takes images
// only from files.
QString arrowImage(const QString &glyph, const QColor &color, int size)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ravelto-ui-XXXXXX"));
    if (!dir.isValid())
        return {};
    const QString base = QStringLiteral("%1-%2-%3").arg(glyph, color.name(QColor::HexArgb).mid(1)).arg(size);
    const QString path = dir.filePath(base + QStringLiteral(".png"));
    if (!QFileInfo::exists(path)) {
        for (int ratio : {1, 2}) {
            QImage image(size * ratio, size * ratio, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::TextAntialiasing);
                drawIcon(p, QRectF(0, 0, size * ratio, size * ratio), glyph, color, size * ratio);
            }
            image.save(ratio == 1 ? path : dir.filePath(base + QStringLiteral("@2x.png")));
        }
    }
    return path;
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

QString themeStyleSheet(const Theme &t)
{
    const ColorScheme &c = t.scheme;
    const QString onSurface = rgba(c.onSurface);
    QString css;
    css += QStringLiteral("QMainWindow, QStackedWidget#pageStack { background: %1; }\n")
               .arg(rgba(t.pageBackground));

    // Cards: surface colour, radius 20, a border only in high contrast.
    css +=
        QStringLiteral("QFrame[card=\"true\"] { background: %1; border-radius: %2; border: %3 solid %4; }\n")
            .arg(rgba(t.surfaceColor), px(t.cardRadius),
                 px(t.highContrast ? qMax(1.0, t.cardBorderWidth) : 0), rgba(t.cardBorder));
    css += QStringLiteral("QFrame[listRow=\"true\"] { border-radius: %1; }\n").arg(px(t.listRowRadius));

    // Filled text fields.
    const QString field =
        QStringLiteral("background: %1; color: %2; border: %3 solid transparent; "
                       "border-radius: %4; padding: %5 %6; selection-background-color: %7; "
                       "selection-color: %8;")
            .arg(rgba(t.fieldFill), onSurface, px(qMax(1.0, t.fieldFocusWidth)), px(t.fieldRadius),
                 px(t.fieldPaddingV - qMax(1.0, t.fieldFocusWidth)),
                 px(t.fieldPaddingH - qMax(1.0, t.fieldFocusWidth)), rgba(c.primary), rgba(c.onPrimary));
    css +=
        QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox { %1 }\n")
            .arg(field);
    css += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, "
                          "QDoubleSpinBox:focus, QComboBox:focus { border-color: %1; }\n")
               .arg(rgba(c.primary));
    css += QStringLiteral("QComboBox::drop-down { border: none; width: %1; }\n").arg(px(t.scaled(32)));
    const QColor arrow = c.onSurfaceVariant;
    const auto arrowRule = [&](const char *selector, const char *glyph, int size) {
        const QString file = arrowImage(QString::fromLatin1(glyph), arrow, size);
        return QStringLiteral("%1 { image: url(%2); width: %3px; height: %3px; }\n")
            .arg(QString::fromLatin1(selector), file)
            .arg(size);
    };
    css += arrowRule("QComboBox::down-arrow", "expand_more", qRound(t.scaled(22)));
    // Spin boxes keep room for their arrows.
    css += QStringLiteral("QSpinBox, QDoubleSpinBox { padding: %1 %2; }\n")
               .arg(px(t.scaled(8)), px(t.scaled(10)));
    css += QStringLiteral("QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, "
                          "QDoubleSpinBox::down-button { border: none; width: %1; }\n")
               .arg(px(t.scaled(22)));
    css += arrowRule("QSpinBox::up-arrow, QDoubleSpinBox::up-arrow", "expand_less", qRound(t.scaled(18)));
    css += arrowRule("QSpinBox::down-arrow, QDoubleSpinBox::down-arrow", "expand_more", qRound(t.scaled(18)));
    css +=
        QStringLiteral("QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: "
                       "%3; selection-color: %2; border: none; }\n")
            .arg(rgba(t.surfaceColor), onSurface, rgba(withOpacity(c.primary, 0.12)));

    // Buttons: filled by variant, outlined, text and tonal.
    // Qt's min-width and min-height leave out padding and border: the outlined button's
    // 1 px line comes off its minimum so that every variant is at least 64 x 50.
    const QString buttonBase =
        QStringLiteral("border-radius: %1; min-width: %2; min-height: %3; padding: 0 %4; font-size: %5; "
                       "font-weight: 600;")
            .arg(px(t.buttonRadius), px(t.buttonMinWidth - 2 * t.scaled(20) - 2), px(t.buttonMinHeight - 2),
                 px(t.scaled(20)), pt(t.buttonTextSize));
    const QString borderless = QStringLiteral("border: none; min-width: %1; min-height: %2;")
                                   .arg(px(t.buttonMinWidth - 2 * t.scaled(20)), px(t.buttonMinHeight));
    // The label and its icon are centred together as one group. Without an
    // alignment of its own the style lays a wide button out from its left edge
    // and mirrors only the icon in right to left, which parts the two.
    css += QStringLiteral("QPushButton { %1 background: transparent; color: %2; border: 1px solid %3; "
                          "text-align: center; }\n")
               .arg(buttonBase, rgba(c.primary), rgba(c.outline));
    css += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(rgba(withOpacity(c.primary, 0.08)));
    css +=
        QStringLiteral("QPushButton:pressed { background: %1; }\n").arg(rgba(withOpacity(c.primary, 0.14)));
    css += QStringLiteral("QPushButton[variant=\"filled\"] { background: %1; color: %2; %3 }\n")
               .arg(rgba(c.primary), rgba(c.onPrimary), borderless);
    css += QStringLiteral("QPushButton[variant=\"filled\"]:hover { background: %1; }\n")
               .arg(rgba(c.primary.lighter(t.dark ? 108 : 115)));
    css += QStringLiteral("QPushButton[variant=\"filled\"]:pressed { background: %1; }\n")
               .arg(rgba(c.primary.darker(112)));
    css += QStringLiteral("QPushButton[variant=\"tonal\"] { background: %1; color: %2; %3 }\n")
               .arg(rgba(c.secondaryContainer), rgba(c.onSecondaryContainer), borderless);
    css +=
        QStringLiteral(
            "QPushButton[variant=\"text\"] { background: transparent; border: none; min-height: %1; "
            "min-width: %2; padding: 0 %3; font-size: %4; }\n")
            .arg(px(t.scaled(40)), px(t.scaled(64) - 2 * t.scaled(12)), px(t.scaled(12)), pt(t.scaled(14)));
    // A text button in the smaller caption size (a tile's secondary action).
    css += QStringLiteral("QPushButton[variant=\"text\"][textSize=\"small\"] { font-size: %1; }\n")
               .arg(px(t.scaled(12)));
    css +=
        QStringLiteral("QPushButton[variant=\"text\"][tone=\"error\"] { color: %1; }\n").arg(rgba(c.error));
    // An outlined delete button: its words take the error colour, as its icon does.
    css += QStringLiteral("QPushButton[variant=\"outlined\"][tone=\"error\"] { color: %1; }\n")
               .arg(rgba(c.error));
    css += QStringLiteral("QPushButton[compact=\"true\"] { padding: 0 %1; }\n").arg(px(t.scaled(8)));
    // A button that shows only its icon: a square of the buttons' height, no label's padding.
    css += QStringLiteral("QPushButton[iconOnly=\"true\"] { min-width: %1; min-height: %1; padding: 0; }\n")
               .arg(px(t.buttonMinHeight));
    // The date picker's month title and its year cells.
    css += QStringLiteral("QPushButton#datePickerTitle { font-size: %1; font-weight: 700; color: %2; }\n")
               .arg(pt(t.scaled(15)), rgba(c.onSurface));
    css += QStringLiteral("QPushButton[yearCell=\"true\"] { min-width: 0; min-height: 0; padding: 0; "
                          "border: none; border-radius: 12px; color: %1; background: transparent; }\n"
                          "QPushButton[yearCell=\"true\"][current=\"true\"] { color: %2; background: %3; }\n")
               .arg(rgba(c.onSurface), rgba(c.primary), rgba(withOpacity(c.primary, 0.12)));
    css += QStringLiteral("QPushButton:disabled { color: %1; border-color: %2; }\n")
               .arg(rgba(withOpacity(c.onSurface, 0.38)), rgba(withOpacity(c.onSurface, 0.12)));
    css +=
        QStringLiteral("QPushButton[variant=\"filled\"]:disabled, QPushButton[variant=\"tonal\"]:disabled { "
                       "background: %1; color: %2; }\n")
            .arg(rgba(withOpacity(c.onSurface, 0.12)), rgba(withOpacity(c.onSurface, 0.38)));
    css += QStringLiteral("QPushButton[variant=\"text\"]:disabled { background: transparent; }\n");
    css +=
        QStringLiteral("QToolButton { background: transparent; border: none; border-radius: %1; padding: %2; "
                       "color: %3; }\n")
            .arg(px(t.scaled(20)), px(t.scaled(8)), rgba(c.onSurfaceVariant));
    css +=
        QStringLiteral("QToolButton:hover { background: %1; }\n").arg(rgba(withOpacity(c.onSurface, 0.08)));

    // Tooltips, menus and scroll areas.
    css += QStringLiteral(
               "QToolTip { background: %1; color: %2; border: none; border-radius: %3; padding: %4; }\n")
               .arg(rgba(c.inverseSurface), rgba(c.inverseOnSurface), px(t.scaled(6)), px(t.scaled(6)));
    css += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4; "
                          "padding: %5 0; }\n")
               .arg(rgba(t.surfaceColor), onSurface, rgba(t.divider), px(t.scaled(12)), px(t.scaled(6)));
    css += QStringLiteral("QMenu::item { padding: %1 %2; }\n").arg(px(t.scaled(8)), px(t.scaled(16)));
    css += QStringLiteral("QMenu::item:selected { background: %1; }\n")
               .arg(rgba(withOpacity(c.onSurface, 0.08)));
    css += QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }\n");
    css += QStringLiteral("QListView[recordList=\"true\"] { background: transparent; border: none; }\n");
    // Thin scroll bars: a rounded handle, no arrows, no track.
    css +=
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1; margin: 2px; }\n"
                       "QScrollBar:horizontal { background: transparent; height: %1; margin: 2px; }\n"
                       "QScrollBar::handle { background: %2; border-radius: %3; }\n"
                       "QScrollBar::handle:hover { background: %4; }\n"
                       "QScrollBar::handle:vertical { min-height: %5; }\n"
                       "QScrollBar::handle:horizontal { min-width: %5; }\n"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }\n"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
            .arg(px(10), rgba(withOpacity(c.onSurface, 0.22)), px(3), rgba(withOpacity(c.onSurface, 0.38)),
                 px(24));
    css += QStringLiteral(
               "QFrame[divider=\"true\"] { background: %1; border: none; min-height: %2; max-height: %2; "
               "}\n")
               .arg(rgba(t.divider), px(qMax(1.0, t.dividerThickness)));

    // Dialog and sheet panels: the surface colour, and in high contrast the border
    // cards have, so that a panel keeps its edge on the dark barrier.
    const QString panelBorder =
        t.highContrast
            ? QStringLiteral("border: %1 solid %2;").arg(px(qMax(1.0, t.cardBorderWidth)), rgba(t.cardBorder))
            : QStringLiteral("border: none;");
    css += QStringLiteral(
               "QFrame#overlayPanel[overlayKind=\"dialog\"] { background: %1; border-radius: %2; %3 }\n")
               .arg(rgba(t.surfaceColor), px(t.dialogRadius), panelBorder);
    css += QStringLiteral(
               "QFrame#overlayPanel[overlayKind=\"sheet\"] { background: %1; border-top-left-radius: %2; "
               "border-top-right-radius: %2; %3 border-bottom: none; }\n")
               .arg(rgba(t.surfaceColor), px(t.sheetRadius), panelBorder);
    css += QStringLiteral("QFrame#sheetHandle { background: %1; border: none; border-radius: 2px; }\n")
               .arg(rgba(withOpacity(c.onSurfaceVariant, 0.4)));

    // Snackbars: the inverse surface with its text; one in a colour of its own
    // (a failure, a success) sets that colour on itself.
    css += QStringLiteral("QFrame#snackbar { background: %1; border-radius: %2; }\n"
                          "QFrame#snackbar QLabel { color: %3; background: transparent; }\n")
               .arg(rgba(t.snackBackground), px(t.snackRadius), rgba(t.snackText));
    css +=
        QStringLiteral("QPushButton#snackAction { color: %1; background: transparent; border: none; padding: "
                       "%2 %3; min-height: 0; min-width: 0; font-size: %4; font-weight: 600; }\n"
                       "QPushButton#snackAction:hover { background: %5; border-radius: %6; }\n")
            .arg(rgba(c.inversePrimary), px(6), px(10), pt(t.buttonTextSize),
                 rgba(withOpacity(c.inversePrimary, 0.12)), px(8));

    // Check boxes and radio buttons in the theme's colours (Fusion's own are nearly
    // invisible on a dark surface).
    const int box = qRound(t.scaled(18));
    const QString check = arrowImage(QStringLiteral("check"), c.onPrimary, qRound(t.scaled(14)));
    css += QStringLiteral("QCheckBox, QRadioButton { color: %1; spacing: %2; background: transparent; }\n"
                          "QCheckBox:disabled, QRadioButton:disabled { color: %3; }\n")
               .arg(onSurface, px(t.scaled(8)), rgba(withOpacity(c.onSurface, 0.38)));
    css += QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: %1px; height: %1px; "
                          "border: %2 solid %3; background: transparent; }\n"
                          "QCheckBox::indicator { border-radius: %4; }\n"
                          "QRadioButton::indicator { border-radius: %5px; }\n"
                          "QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: %6; }\n")
               .arg(box - 4)
               .arg(px(2), rgba(c.onSurfaceVariant), px(t.scaled(3)))
               .arg(box / 2)
               .arg(rgba(c.primary));
    css += QStringLiteral(
               "QCheckBox::indicator:checked { background: %1; border-color: %1; image: url(%2); }\n"
               "QCheckBox::indicator:indeterminate { background: %1; border-color: %1; }\n"
               "QRadioButton::indicator:checked { border-color: %1; background: qradialgradient(cx:0.5, "
               "cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 %1, stop:0.5 %1, stop:0.56 transparent, stop:1 "
               "transparent); }\n")
               .arg(rgba(c.primary), check);
    css += QStringLiteral(
               "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: %1; }\n"
               "QCheckBox::indicator:checked:disabled { background: %1; }\n")
               .arg(rgba(withOpacity(c.onSurface, 0.38)));
    return css;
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

// The words of a button sized to fit: the room is what the style leaves inside
// the padding and border, less the icon and the 4 pixels after it (and a pixel
// for rounding). Whole pixels, rounded down: a style sheet's size is drawn at a
// whole pixel size.
void fitButtonLabel(QPushButton *button)
{
    const Theme &t = currentTheme();
    const double base = t.scaled(t.buttonTextSize);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const double iconRoom = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    const double room = contents.width() - iconRoom - 1;
    const double needed = QFontMetricsF(t.font(t.buttonTextSize, 600)).horizontalAdvance(button->text());
    const double size = needed > room && room > 0 ? std::max(9.0, std::floor(base * room / needed)) : base;
    const QString sheet = size < base ? QStringLiteral("font-size: %1px;").arg(size, 0, 'f', 0) : QString();
    if (button->styleSheet() != sheet)
        button->setStyleSheet(sheet);
}

namespace {

class LabelFitter : public QObject {
public:
    explicit LabelFitter(QPushButton *button) : QObject(button), m_button(button) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A new theme restyles the button; its own style sheet (set here) does too,
        // and settles at once since the size it asks for is then the same.
        if (watched == m_button && (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange))
            fitButtonLabel(m_button);
        return QObject::eventFilter(watched, event);
    }

private:
    QPushButton *m_button;
};

} // namespace

void keepButtonLabelFitted(QPushButton *button)
{
    button->installEventFilter(new LabelFitter(button));
    fitButtonLabel(button);
}

void setErrorTextButton(QAbstractButton *button)
{
    button->setProperty("tone", QStringLiteral("error"));
    setButtonVariant(button, ButtonVariant::text);
}

void setFilledButtonColor(QAbstractButton *button, const QColor &background, const QColor &text)
{
    setButtonVariant(button, ButtonVariant::filled);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:pressed { background: %4; }")
            .arg(rgba(background), rgba(text), rgba(background.lighter(110)), rgba(background.darker(112))));
}

void applyThemeToApplication(const Theme &theme)
{
    platformPalette(); // remember the platform's own palette before it is replaced
    setCurrentTheme(theme);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    installLeadingEdgeAligner(app);
    // The frame asks for its theme on every store notification; a new style sheet
    // re-polishes every widget, so an unchanged look is not applied again.
    static bool applied = false;
    static Theme last;
    if (applied && sameLook(last, theme))
        return;
    applied = true;
    last = theme;
    loadBundledFonts();
    // Fusion draws palettes and style sheets the same on every platform. Once the sheet
    // is set, style() answers with the sheet's wrapper, so remember that it was done.
    static bool fusionSet = false;
    if (!fusionSet) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        fusionSet = true;
    }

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
    QApplication::setPalette(p);

    QApplication::setFont(theme.font(14));
    app->setStyleSheet(themeStyleSheet(theme));
}

} // namespace ravelto::ui
