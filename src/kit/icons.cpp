/*
 * Draws icons as glyphs of the bundled icon font: a name is looked up in a table of code points
 * and painted as a line of text with one character. The painting itself happens in drawIcon, which
 * IconLabel calls for its own surface and makeIcon for a pixmap; setThemedIcon renders such a
 * pixmap anew when the theme changes. A name that the table lacks paints nothing. The lookup
 * tables and the font cache are static, filled at first use and shared by all callers, and the
 * cache has no lock, so callers have to stay on one thread.
 */
#include "kit/icons.h"

#include "kit/fonts.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <cmath>

namespace ravelto::ui {

namespace {

// One row of the icon table. The name is written without the "_rounded" suffix, because lookups
// strip it before they compare; a row that carried it would not be found.
struct GlyphEntry {
    const char *name;
    char32_t codePoint;
};

// Code points of the Material Icons Round font for the icons the application draws.
const GlyphEntry kGlyphs[] = {
    {"access_time", 0xe192},
    {"account_balance", 0xe84f},
    {"account_balance_wallet", 0xe850},
    {"account_circle", 0xe853},
    {"add", 0xe145},
    {"add_a_photo", 0xe439},
    {"add_business", 0xe729},
    {"add_card", 0xeb86},
    {"add_circle_outline", 0xe148},
    {"add_comment", 0xe266},
    {"add_home", 0xf8eb},
    {"add_photo_alternate", 0xe43e},
    {"admin_panel_settings", 0xef3d},
    {"alternate_email", 0xe0e6},
    {"analytics", 0xef3e},
    {"apartment", 0xea40},
    {"archive", 0xe149},
    {"arrow_back", 0xe5c4},
    {"arrow_back_ios_new", 0xe2ea},
    {"arrow_downward", 0xe5db},
    {"arrow_drop_down", 0xe5c5},
    {"arrow_forward", 0xe5c8},
    {"arrow_forward_ios", 0xe5e1},
    {"arrow_upward", 0xe5d8},
    {"assignment", 0xe85d},
    {"attach_file", 0xe226},
    {"autorenew", 0xe863},
    {"backspace", 0xe14a},
    {"backup", 0xe864},
    {"balance", 0xeaf6},
    {"balcony", 0xe58f},
    {"bar_chart", 0xe26b},
    {"block", 0xe14b},
    {"bolt", 0xea0b},
    {"bookmark", 0xe866},
    {"bookmark_add", 0xe598},
    {"bookmarks", 0xe98b},
    {"brightness_auto", 0xe1ab},
    {"broken_image", 0xe3ad},
    {"bug_report", 0xe868},
    {"build", 0xe869},
    {"business", 0xe0af},
    {"calculate", 0xea5f},
    {"calendar_month", 0xebcc},
    {"calendar_today", 0xe935},
    {"call", 0xe0b0},
    {"cancel", 0xe5c9},
    {"cast", 0xe307},
    {"category", 0xe574},
    {"chat", 0xe0b7},
    {"chat_bubble", 0xe0ca},
    {"chat_bubble_outline", 0xe0cb},
    {"check", 0xe5ca},
    {"check_box", 0xe834},
    {"check_box_outline_blank", 0xe835},
    {"check_circle", 0xe86c},
    {"check_circle_outline", 0xe92d},
    {"checklist", 0xe6b1},
    {"chevron_left", 0xe5cb},
    {"chevron_right", 0xe5cc},
    {"cleaning_services", 0xf0ff},
    {"clear", 0xe14c},
    {"close", 0xe5cd},
    {"cloud", 0xe2bd},
    {"cloud_done", 0xe2bf},
    {"cloud_download", 0xe2c0},
    {"cloud_off", 0xe2c1},
    {"cloud_sync", 0xeb5a},
    {"cloud_upload", 0xe2c3},
    {"code", 0xe86f},
    {"computer", 0xe30a},
    {"content_copy", 0xe14d},
    {"content_paste", 0xe14f},
    {"contrast", 0xeb37},
    {"credit_card", 0xe870},
    {"currency_exchange", 0xeb70},
    {"dark_mode", 0xe51c},
    {"dashboard", 0xe871},
    {"date_range", 0xe916},
    {"delete", 0xe872},
    {"delete_forever", 0xe92b},
    {"delete_outline", 0xe92e},
    {"description", 0xe873},
    {"device_hub", 0xe335},
    {"devices", 0xe1b1},
    {"devices_other", 0xe337},
    {"do_not_disturb", 0xe612},
    {"domain", 0xe7ee},
    {"done", 0xe876},
    {"door_front", 0xeffd},
    {"download", 0xf090},
    {"drafts", 0xe151},
    {"drag_handle", 0xe25d},
    {"drag_indicator", 0xe945},
    {"edit", 0xe3c9},
    {"edit_calendar", 0xe742},
    {"edit_note", 0xe745},
    {"electric_bolt", 0xec1c},
    {"elevator", 0xf1a0},
    {"email", 0xe0be},
    {"engineering", 0xea3d},
    {"error", 0xe000},
    {"error_outline", 0xe001},
    {"event", 0xe878},
    {"event_note", 0xe616},
    {"event_repeat", 0xeb7b},
    {"exit_to_app", 0xe879},
    {"expand_less", 0xe5ce},
    {"expand_more", 0xe5cf},
    {"fact_check", 0xf0c5},
    {"file_download", 0xe2c4},
    {"file_open", 0xeaf3},
    {"file_upload", 0xe2c6},
    {"filter_alt_off", 0xeb32},
    {"filter_list", 0xe152},
    {"first_page", 0xe5dc},
    {"folder", 0xe2c7},
    {"folder_open", 0xe2c8},
    {"format_paint", 0xe243},
    {"format_size", 0xe245},
    {"forum", 0xe0bf},
    {"functions", 0xe24a},
    {"garage", 0xf011},
    {"gpp_good", 0xf013},
    {"grid_view", 0xe9b0},
    {"group", 0xe7ef},
    {"groups", 0xf233},
    {"handyman", 0xf10b},
    {"help", 0xe887},
    {"help_outline", 0xe8fd},
    {"history", 0xe889},
    {"home", 0xe88a},
    {"home_repair_service", 0xf100},
    {"home_work", 0xea09},
    {"hourglass_bottom", 0xea5c},
    {"hourglass_empty", 0xe88b},
    {"house", 0xea44},
    {"image", 0xe3f4},
    {"image_not_supported", 0xf116},
    {"inbox", 0xe156},
    {"info", 0xe88e},
    {"info_outline", 0xe88f},
    {"insights", 0xf092},
    {"inventory_2", 0xe1a1},
    {"ios_share", 0xe6b8},
    {"key", 0xe73c},
    {"keyboard", 0xe312},
    {"key_off", 0xeb84},
    {"keyboard_arrow_down", 0xe313},
    {"keyboard_arrow_left", 0xe314},
    {"keyboard_arrow_right", 0xe315},
    {"keyboard_return", 0xe31b},
    {"lan", 0xeb2f},
    {"language", 0xe894},
    {"laptop", 0xe31e},
    {"last_page", 0xe5dd},
    {"light_mode", 0xe518},
    {"lightbulb", 0xe0f0},
    {"link", 0xe157},
    {"list", 0xe896},
    {"list_alt", 0xe0ee},
    {"local_atm", 0xe53e},
    {"local_fire_department", 0xef55},
    {"local_gas_station", 0xe546},
    {"location_city", 0xe7f1},
    {"lock", 0xe897},
    {"lock_open", 0xe898},
    {"lock_outline", 0xe899},
    {"lock_reset", 0xeade},
    {"login", 0xea77},
    {"logout", 0xe9ba},
    {"mail", 0xe158},
    {"mail_outline", 0xe0e1},
    {"manage_accounts", 0xf02e},
    {"manage_search", 0xf02f},
    {"mark_chat_unread", 0xf189},
    {"mark_email_read", 0xf18c},
    {"mark_email_unread", 0xf18a},
    {"meeting_room", 0xeb4f},
    {"menu", 0xe5d2},
    {"message", 0xe0c9},
    {"monetization_on", 0xe263},
    {"more_horiz", 0xe5d3},
    {"more_vert", 0xe5d4},
    {"move_up", 0xeb64},
    {"navigate_before", 0xe408},
    {"navigate_next", 0xe409},
    {"new_releases", 0xe031},
    {"north_east", 0xf1e1},
    {"note_add", 0xe89c},
    {"note_alt", 0xf040},
    {"notes", 0xe26c},
    {"notifications", 0xe7f4},
    {"notifications_active", 0xe7f7},
    {"open_in_new", 0xe89e},
    {"paid", 0xf041},
    {"park", 0xea63},
    {"password", 0xf042},
    {"pause", 0xe034},
    {"pause_circle", 0xe1a2},
    {"pause_circle_outline", 0xe036},
    {"payments", 0xef63},
    {"pending", 0xef64},
    {"pending_actions", 0xf1bb},
    {"people", 0xe7fb},
    {"percent", 0xeb58},
    {"person", 0xe7fd},
    {"person_add", 0xe7fe},
    {"person_add_alt_1", 0xef65},
    {"person_off", 0xe510},
    {"person_outline", 0xe7ff},
    {"person_remove", 0xef66},
    {"pest_control", 0xf0fa},
    {"phone", 0xe0cd},
    {"phone_iphone", 0xe325},
    {"phonelink", 0xe326},
    {"photo_camera", 0xe412},
    {"photo_library", 0xe413},
    {"picture_as_pdf", 0xe415},
    {"pie_chart", 0xe6c4},
    {"pin", 0xf045},
    {"place", 0xe55f},
    {"play_arrow", 0xe037},
    {"play_circle", 0xe1c4},
    {"play_circle_outline", 0xe039},
    {"playlist_add", 0xe03b},
    {"plumbing", 0xf107},
    {"pool", 0xeb48},
    {"post_add", 0xea20},
    {"price_check", 0xf04b},
    {"print", 0xe8ad},
    {"privacy_tip", 0xf0dc},
    {"qr_code", 0xef6b},
    {"qr_code_2", 0xe00a},
    {"qr_code_scanner", 0xf206},
    {"radio_button_checked", 0xe085},
    {"radio_button_unchecked", 0xe084},
    {"receipt", 0xe8b0},
    {"receipt_long", 0xef6e},
    {"redo", 0xe15a},
    {"refresh", 0xe5d5},
    {"remove", 0xe15b},
    {"remove_circle_outline", 0xe15d},
    {"reorder", 0xe8fe},
    {"report", 0xe160},
    {"report_problem", 0xe8b2},
    {"request_quote", 0xf1b6},
    {"restore", 0xe8b3},
    {"rocket_launch", 0xeb9b},
    {"router", 0xe328},
    {"save", 0xe161},
    {"save_alt", 0xe171},
    {"savings", 0xe2eb},
    {"schedule", 0xe8b5},
    {"search", 0xe8b6},
    {"search_off", 0xea76},
    {"security", 0xe32a},
    {"sell", 0xf05b},
    {"send", 0xe163},
    {"send_to_mobile", 0xf05c},
    {"settings", 0xe8b8},
    {"settings_backup_restore", 0xe8ba},
    {"share", 0xe80d},
    {"shield", 0xe9e0},
    {"show_chart", 0xe6e1},
    {"smart_toy", 0xf06c},
    {"smartphone", 0xe32c},
    {"sms", 0xe625},
    {"sms_failed", 0xe626},
    {"sort", 0xe164},
    {"south_west", 0xf1e5},
    {"square_foot", 0xea49},
    {"stairs", 0xf1a9},
    {"star", 0xe838},
    {"stop", 0xe047},
    {"store", 0xe8d1},
    {"summarize", 0xf071},
    {"supervisor_account", 0xe8d3},
    {"support", 0xef73},
    {"support_agent", 0xf0e2},
    {"swap_horiz", 0xe8d4},
    {"swap_vert", 0xe8d5},
    {"sync", 0xe627},
    {"system_update", 0xe62a},
    {"table_view", 0xf1be},
    {"tag", 0xe9ef},
    {"task_alt", 0xe2e6},
    {"text_fields", 0xe262},
    {"timelapse", 0xe422},
    {"timer", 0xe425},
    {"title", 0xe264},
    {"today", 0xe8df},
    {"toggle_off", 0xe9f5},
    {"toggle_on", 0xe9f6},
    {"touch_app", 0xe913},
    {"translate", 0xe8e2},
    {"trending_down", 0xe8e3},
    {"trending_up", 0xe8e5},
    {"tune", 0xe429},
    {"unarchive", 0xe169},
    {"undo", 0xe166},
    {"unfold_more", 0xe5d7},
    {"update", 0xe923},
    {"upload", 0xf09b},
    {"verified", 0xef76},
    {"videocam", 0xe04b},
    {"view_list", 0xe8ef},
    {"visibility", 0xe8f4},
    {"visibility_off", 0xe8f5},
    {"volunteer_activism", 0xea70},
    {"vpn_key_off", 0xeb7a},
    {"wallet", 0xf8ff},
    {"warehouse", 0xebb8},
    {"warning", 0xe002},
    {"warning_amber", 0xf083},
    {"water", 0xf084},
    {"water_drop", 0xe798},
    {"wifi", 0xe63e},
    {"wifi_off", 0xe648},
    {"wifi_tethering", 0xe1e2},
};

// Turns the rows into a hash at the first call, so a paint does not scan the whole list. Were a
// name listed twice, the later code point would win here, while iconNames() would give the name
// twice.
const QHash<QString, char32_t> &glyphTable()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        for (const GlyphEntry &e : kGlyphs)
            t.insert(QString::fromLatin1(e.name), e.codePoint);
        return t;
    }();
    return table;
}

// Lets callers use either form of a name: "arrow_back_rounded" has 18 characters, loses the last 8
// and becomes "arrow_back". A name without the suffix comes back unchanged.
QString baseName(const QString &name)
{
    static const QString suffix = QStringLiteral("_rounded");
    return name.endsWith(suffix) ? name.left(name.size() - suffix.size()) : name;
}

// Pairs the key of a category with the name of the icon drawn for it; "water", for example, gives
// "water_drop". The icon has to be a name in kGlyphs, or nothing is drawn.
struct KeyEntry {
    const char *key;
    const char *icon;
};

// The icon-key map of custom categories.
const KeyEntry kCategoryIconKeys[] = {
    {"receipt", "receipt_long"},
    {"water", "water_drop"},
    {"bolt", "bolt"},
    {"fire", "local_fire_department"},
    {"clean", "cleaning_services"},
    {"build", "build"},
    {"elevator", "elevator"},
    {"wallet", "account_balance_wallet"},
    {"shield", "shield"},
    {"park", "park"},
    {"garage", "garage"},
    {"camera", "videocam"},
    {"wifi", "wifi"},
    {"paint", "format_paint"},
    {"plumbing", "plumbing"},
    {"lightbulb", "lightbulb"},
    {"security", "security"},
    {"pool", "pool"},
    {"pest", "pest_control"},
    {"people", "groups"},
    {"door", "door_front"}, // the font names the front door "door_front"
    {"phone", "phone"},
};

QFont glyphFont(double pixelSize)
{
    // Lists paint many icons of a few sizes: the fonts are made once per size.
    static QHash<double, QFont> fonts;
    // QFont refuses a point size of zero or less, so a size that converts to under one point
    // becomes 1. The points, not the pixels, are the cache key, so a change in the conversion
    // leads to a new font rather than a stale one.
    const double points = qMax(1.0, pixelsToPoints(pixelSize));
    const auto it = fonts.constFind(points);
    // The font goes out as an implicitly shared copy, which stays valid when the cache is cleared
    // later.
    if (it != fonts.cend())
        return it.value();
    // The icon font has to be registered with Qt before a QFont can find it by its family name.
    loadBundledFonts();
    QFont font(kIconFontFamily);
    font.setPointSizeF(points);
    // Without merging, Qt does not fetch a glyph that the icon font lacks from some other font,
    // where the same private code point may hold an unrelated sign.
    font.setStyleStrategy(QFont::NoFontMerging);
    // Keeps a run of ever new sizes from growing the cache without end. The test comes before the
    // insert, so the cache reaches 65 fonts, and the next new size empties it and starts again
    // with one.
    if (fonts.size() > 64)
        fonts.clear();
    fonts.insert(points, font);
    return font;
}

} // namespace

// Gives out the same cached font that drawIcon paints with, so a caller who lays out iconGlyph()
// with it gets the same measures.
QFont drawnIconFont(double pixelSize)
{
    return glyphFont(pixelSize);
}

// An unknown name gives an empty string, which drawIcon takes as the sign to paint nothing. The
// string for "add" is the single character U+E145.
QString iconGlyph(const QString &name)
{
    const auto it = glyphTable().constFind(baseName(name));
    if (it == glyphTable().constEnd())
        return {};
    const char32_t cp = it.value();
    return QString::fromUcs4(&cp, 1);
}

// Names come in the order of the table, without the suffix, in a list made anew at each call.
QStringList iconNames()
{
    QStringList names;
    for (const GlyphEntry &e : kGlyphs)
        names.append(QString::fromLatin1(e.name));
    return names;
}

// Strips the suffix as iconGlyph does, so the two agree on which names exist.
bool hasIcon(const QString &name)
{
    return glyphTable().contains(baseName(name));
}

// Only answers whether a name is of the kind that turns; drawIcon does the turning, and only when
// the direction is right to left. The set holds names without the suffix, so "send_rounded" is
// matched as "send".
bool isMirroredInRightToLeft(const QString &name)
{
    // Icons that point the way of reading or of going back; chevrons are drawn
    // as named, since where they point is given with them.
    static const QSet<QString> names = {
        QStringLiteral("arrow_back"),
        QStringLiteral("arrow_forward"),
        QStringLiteral("arrow_back_ios_new"),
        QStringLiteral("arrow_forward_ios"),
        QStringLiteral("first_page"),
        QStringLiteral("last_page"),
        QStringLiteral("logout"),
        QStringLiteral("login"),
        QStringLiteral("exit_to_app"),
        QStringLiteral("send"),
        QStringLiteral("reply"),
        QStringLiteral("undo"),
        QStringLiteral("redo"),
        QStringLiteral("open_in_new"),
        QStringLiteral("read_more"),
    };
    return names.contains(baseName(name));
}

// Centres the glyph in rect and leaves the painter's state as it was. Without a direction the
// application's layout direction decides on mirroring; IconLabel passes its own, so a
// left-to-right label inside a right-to-left application keeps its arrows as named.
void drawIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
              double pixelSize, std::optional<Qt::LayoutDirection> direction)
{
    const QString glyph = iconGlyph(name);
    // Leaving before save() keeps save() and restore() in pairs.
    if (glyph.isEmpty())
        return;
    painter.save();
    if (direction.value_or(QGuiApplication::layoutDirection()) == Qt::RightToLeft &&
        isMirroredInRightToLeft(name)) {
        // Mirrored about the rectangle's vertical centre line.
        painter.translate(rect.center().x() * 2, 0);
        // The painter applies the later transform to a point first, so x becomes 2 * centre - x.
        // For a rectangle from 10 to 30 the centre is 20: the edge at 10 lands on 30 and the one
        // at 30 on 10, so the icon turns within its own place. With the two calls swapped it would
        // land outside the rectangle.
        painter.scale(-1, 1);
    }
    // The glyph laid out once (text_cache.h), centred as drawText centres it.
    const QFont font = glyphFont(pixelSize);
    const text_cache::Line line = text_cache::line(glyph, font, false);
    // Ascent and descent are rounded up together, not one by one: 21.6 and 2.1 with no leading
    // give 24. In a rectangle 40 high the line then starts 8 below the top.
    const double height = line.leading + std::ceil(line.ascent + line.descent);
    painter.setPen(color);
    // A glyph larger than the rectangle gets a negative offset and so sticks out equally on both
    // sides; nothing here clips it.
    text_cache::draw(
        painter,
        QPointF(rect.left() + (rect.width() - line.width) / 2, rect.top() + (rect.height() - height) / 2),
        line, font);
    painter.restore();
}

// Renders the icon once into a square, transparent pixmap. Colour, size and mirroring are fixed in
// it from then on, so a change of theme or layout direction needs a new icon, as setThemedIcon
// makes for the theme.
QIcon makeIcon(const QString &name, const QColor &color, double pixelSize, qreal devicePixelRatio)
{
    // A ratio of zero or less means the application's own, or 1 while no application object
    // exists.
    if (devicePixelRatio <= 0)
        devicePixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
    const int side = qMax(1, qCeil(pixelSize));
    // The pixmap is sized in device pixels: a side of 24 at a ratio of 1.5 gives 36. Once the
    // ratio is set on it, the painter counts in logical units again, so the drawing below still
    // uses 24.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, so without the fill stray pixels could show around the
    // glyph.
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the pixmap before
        // the icon takes it.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawIcon(p, QRectF(0, 0, side, side), name, color, pixelSize);
    }
    return QIcon(pixmap);
}

void setThemedIcon(QAbstractButton *button, const QString &name, TextTone tone, double pixelSize)
{
    // The lambda runs again after this call has returned, so it captures copies. The theme is read
    // inside it and not captured, so each run takes the colour and scale in force at that moment.
    const auto apply = [button, name, tone, pixelSize] {
        const Theme &t = currentTheme();
        button->setIcon(makeIcon(name, t.textColor(tone), t.scaled(pixelSize)));
        // Rounded up just as makeIcon rounds the pixmap's side: a scaled size of 22.4 gives 23 for
        // both, so the button has no need to shrink the picture.
        button->setIconSize(QSize(qCeil(t.scaled(pixelSize)), qCeil(t.scaled(pixelSize))));
    };
    apply();
    onThemeChanged(button, apply);
}

// Holds a fixed colour, which wins over the theme until setTone() drops it.
IconLabel::IconLabel(const QString &name, double pixelSize, const QColor &color, QWidget *parent)
    : QWidget(parent), m_name(name), m_size(pixelSize), m_color(color)
{
    resize();
}

// Holds a tone instead of a colour; the theme turns it into one at each paint.
IconLabel::IconLabel(const QString &name, double pixelSize, TextTone tone, QWidget *parent)
    : QWidget(parent), m_name(name), m_size(pixelSize), m_tone(tone)
{
    resize();
}

// The widget's size depends on m_size alone, so another icon needs a repaint but no new layout.
void IconLabel::setIcon(const QString &name)
{
    m_name = name;
    update();
}

// An invalid colour is allowed: it hands the choice back to the tone stored last.
void IconLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconLabel::setTone(TextTone tone)
{
    m_tone = tone;
    // color() prefers a valid colour, so without this reset the new tone would not show.
    m_color = QColor();
    update();
}

void IconLabel::setPixelSize(double pixelSize)
{
    m_size = pixelSize;
    resize();
    // The size can change without a new widget size: 18.2 and 18.6 both give a side of 19, so the
    // repaint has to be asked for here.
    update();
}

QColor IconLabel::color() const
{
    return m_color.isValid() ? m_color : currentTheme().textColor(m_tone);
}

// Fixes a square whose side is rounded up, 17.5 to 18 for example, and is at least 1, so a layout
// neither stretches nor squeezes it. The constructors call it once m_size is set.
void IconLabel::resize()
{
    const int side = qMax(1, qCeil(m_size));
    setFixedSize(side, side);
}

void IconLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawIcon(p, QRectF(rect()), m_name, color(), m_size, layoutDirection());
}

// No colour is cached, so a repaint is enough to pick up a new theme. A new layout direction needs
// one as well, because paintEvent uses it to decide on mirroring.
void IconLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::LayoutDirectionChange)
        update();
}

// The keys keep the order of the table. The list is built once and lives as long as the program,
// so the reference stays valid.
const QStringList &categoryIconKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const KeyEntry &e : kCategoryIconKeys)
            k << QString::fromLatin1(e.key);
        return k;
    }();
    return keys;
}

// The match is exact, with case counted. An empty or unknown key gets the same icon as "receipt",
// and every icon named in the map is in kGlyphs, so the result can always be drawn.
QString iconForKey(const QString &key)
{
    for (const KeyEntry &e : kCategoryIconKeys) {
        if (key == QLatin1String(e.key))
            return QString::fromLatin1(e.icon);
    }
    return QStringLiteral("receipt_long");
}

} // namespace ravelto::ui
