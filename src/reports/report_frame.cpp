#include "reports/report_frame.h"

#include "core/format.h"
#include "core/jalali.h"
#include "kit/fonts.h"
#include "kit/icons.h"
#include "platform/barcodes.h"
#include "platform/pdf_text_log.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>
#include <algorithm>
#include <memory>
#include <utility>

namespace ravelto::ui {

using namespace report;

namespace {

constexpr double kMeasureDpi = 96.0;
constexpr double kLogoSide = 62;
constexpr double kQrSide = 76;
constexpr double kQrPadding = 6;
constexpr double kPreviewRadius = 16;
constexpr double kVisibleSlack = 8;                // logical pixels
constexpr quint64 kIconFontKey = quint64(1) << 63; // marks the icon font among the cached fonts
// Shaped texts kept at most (about a kilobyte each); past it the cache starts
// again. The all-units statement of 40 units over five years holds about 2,500.
constexpr qsizetype kShapesKept = 20'000;

// The device every text is shaped on, so both passes lay out alike whatever
// device they paint on.
QPaintDevice *measureDevice()
{
    static QImage image = [] {
        loadBundledFonts(); // before the first measurement, so no fallback font is measured
        QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dpm = qRound(kMeasureDpi / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return &image;
}

quint64 fontKey(double pixelSize, int weight)
{
    return (quint64(qRound(pixelSize * 100)) << 16) | quint64(weight);
}

// The caches below live until the process ends and are never destroyed: their
// fonts and glyphs must not outlive the application's font database at exit.
const QFont &fontOf(quint64 key, double pixelSize, int weight)
{
    static auto &fonts = *new QHash<quint64, QFont>;
    auto it = fonts.constFind(key);
    if (it == fonts.constEnd()) {
        QFont f(key & kIconFontKey ? kIconFontFamily : kTextFontFamily);
        f.setPointSizeF(qMax(0.5, pixelSize * 72.0 / kMeasureDpi));
        if (key & kIconFontKey)
            f.setStyleStrategy(QFont::NoFontMerging);
        else
            f.setWeight(fontWeight(weight));
        it = fonts.insert(key, f);
    }
    return *it;
}

// A text shaped once on the measuring device: its glyphs placed from the
// top-left corner of its box, its height and the width of its widest line. What
// its glyphs stand for is worked out only when a document's text needs it.
struct Shaped {
    QList<QGlyphRun> runs;
    double height = 0;
    double width = 0;
    // How it was shaped, to shape it again for its glyphs' characters.
    QString text;
    QFont font;
    double wrapWidth = -1;
    Qt::Alignment alignment;
    mutable std::optional<QList<QList<platform::PdfTextLog::GlyphText>>> glyphTexts;
};

struct ShapeKey {
    QString text;
    quint64 font = 0;
    qint64 width = -1; // the wrapping width in 1/64 pixels; -1 for one line that never wraps
    int alignment = 0;
    bool operator==(const ShapeKey &other) const = default;
};

size_t qHash(const ShapeKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.alignment);
}

// Lays the text out in lines as every picture draws it: right to left, wrapped
// at words into wrapWidth (one line that never wraps when it is negative).
void layOutText(QTextLayout &layout, double wrapWidth, Qt::Alignment alignment, Shaped *out)
{
    const bool wraps = wrapWidth >= 0;
    const double lineH = QFontMetricsF(layout.font(), measureDevice()).height();
    QTextOption option((wraps ? alignment : Qt::AlignLeft) | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    option.setUseDesignMetrics(true);
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    for (int n = 0;; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (wraps) {
            line.setLineWidth(qMax(1.0, wrapWidth));
        } else {
            // As wide as the words, so they start at the left edge whatever their direction.
            line.setLineWidth(1e6);
            line.setLineWidth(line.naturalTextWidth());
        }
        line.setPosition(QPointF(0, n * lineH));
        if (out) {
            out->width = qMax(out->width, line.naturalTextWidth());
            out->height += lineH;
        }
    }
    layout.endLayout();
    if (out)
        out->height = qMax(out->height, lineH);
}

// Characters a document's text leaves out: the direction marks and isolates
// (a reader works the direction out again), the byte-order mark.
bool leftOutOfText(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xFEFF;
}

// Characters that draw nothing of their own: those left out, the zero-width space,
// the joiners and non-joiners, a soft hyphen.
bool drawsNothing(char16_t c)
{
    return leftOutOfText(c) || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0x00AD;
}

// What each glyph of the shaped text stands for. A cluster (the glyphs that one
// run of characters became: a joined letter, a ligature of two or more) stands
// for its characters; a cluster of characters that draw nothing (a zero-width
// non-joiner) joins the cluster before it in reading order, its own glyph then
// standing for nothing, so the text keeps it where it was typed.
QList<QList<platform::PdfTextLog::GlyphText>> glyphTextsOf(const Shaped &s)
{
    QTextLayout layout(s.text, s.font, measureDevice());
    layOutText(layout, s.wrapWidth, s.alignment, nullptr);
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QList<QList<platform::PdfTextLog::GlyphText>> out(s.runs.size());
    // The same text shaped the same way gives the same glyphs; anything else stands for nothing.
    bool same = runs.size() == s.runs.size();
    for (qsizetype r = 0; same && r < runs.size(); ++r)
        same = runs[r].glyphIndexes() == s.runs[r].glyphIndexes();
    for (qsizetype r = 0; r < s.runs.size(); ++r)
        out[r].resize(s.runs[r].glyphIndexes().size());
    if (!same)
        return out;

    // Each glyph by its run and place: the characters it comes from (first and last).
    const auto place = [](quint32 glyph, const QPointF &at) {
        return std::pair<quint64, quint64>(glyph, (quint64(qRound64(at.x() * 64)) << 32) ^
                                                      quint64(quint32(qRound64(at.y() * 64))));
    };
    QHash<std::pair<quint64, quint64>, std::pair<qsizetype, qsizetype>> where;
    QList<QList<std::pair<int, int>>> charsOf(runs.size());
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const QList<quint32> glyphs = runs[r].glyphIndexes();
        const QList<QPointF> positions = runs[r].positions();
        charsOf[r].fill({-1, -1}, glyphs.size());
        for (qsizetype g = 0; g < glyphs.size(); ++g)
            where.insert(place(glyphs[g], positions[g]), {r, g});
    }
    for (int i = 0; i < s.text.size(); ++i) {
        for (const QGlyphRun &run : layout.glyphRuns(i, 1)) {
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype g = 0; g < glyphs.size(); ++g) {
                const auto it = where.constFind(place(glyphs[g], positions[g]));
                if (it == where.constEnd())
                    continue;
                auto &range = charsOf[it->first][it->second];
                range.first = range.first < 0 ? i : qMin(range.first, i);
                range.second = qMax(range.second, i);
            }
        }
    }

    // The clusters in reading order, each with its first glyph.
    struct Cluster {
        int first = 0;
        int last = 0;
        qsizetype run = 0;
        qsizetype glyph = 0;
        QString text;
    };
    std::vector<Cluster> clusters;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        for (qsizetype g = 0; g < charsOf[r].size(); ++g) {
            const auto range = charsOf[r][g];
            if (range.first < 0)
                continue;
            if (g > 0 && charsOf[r][g - 1] == range) {
                out[r][g].continues = true;
                continue;
            }
            clusters.push_back({range.first, range.second, r, g, {}});
        }
    }
    std::sort(clusters.begin(), clusters.end(),
              [](const Cluster &a, const Cluster &b) { return a.first < b.first; });
    const auto nothing = [&](const Cluster &c) {
        for (int i = c.first; i <= c.last; ++i)
            if (!drawsNothing(s.text[i].unicode()))
                return false;
        return true;
    };
    const auto kept = [&](int first, int last) {
        QString t;
        for (int i = first; i <= last; ++i)
            if (!leftOutOfText(s.text[i].unicode()))
                t += s.text[i];
        return t;
    };
    // Into the cluster before it, or the one after when nothing drawn comes before.
    Cluster *last = nullptr;
    QString leading;
    for (Cluster &cluster : clusters) {
        if (nothing(cluster)) {
            (last ? last->text : leading) += kept(cluster.first, cluster.last);
            continue;
        }
        cluster.text = std::exchange(leading, QString()) + kept(cluster.first, cluster.last);
        last = &cluster;
    }
    for (const Cluster &cluster : clusters)
        out[cluster.run][cluster.glyph].text = cluster.text;
    return out;
}

// Every text is shaped once: the measuring pass, the painting passes (the
// preview after each notification, the picture's bands, the document's pages)
// and the pages of a later export find it here.
const Shaped &shaped(const QString &text, quint64 key, double pixelSize, int weight, double wrapWidth,
                     Qt::Alignment alignment)
{
    static auto &cache = *new QHash<ShapeKey, std::shared_ptr<const Shaped>>;
    const bool wraps = wrapWidth >= 0;
    ShapeKey k{text, key, wraps ? qint64(qRound64(wrapWidth * 64)) : -1, wraps ? int(alignment) : 0};
    auto it = cache.constFind(k);
    if (it != cache.constEnd())
        return **it;
    if (cache.size() >= kShapesKept)
        cache.clear();

    auto out = std::make_shared<Shaped>();
    out->text = text;
    out->font = fontOf(key, pixelSize, weight);
    out->wrapWidth = wraps ? wrapWidth : -1;
    out->alignment = wraps ? alignment : Qt::Alignment();
    QTextLayout layout(text, out->font, measureDevice());
    layOutText(layout, out->wrapWidth, out->alignment, out.get());
    out->runs = layout.glyphRuns();
    return **cache.insert(k, std::move(out));
}

// The glyph runs rather than QTextLayout::draw or QPainter::drawText, which
// save and restore the painter (replaying its clip) for every line. On a
// document's page each run is told to its text log with what its glyphs stand
// for (an icon's, for nothing).
void drawRuns(QPainter &painter, platform::PdfTextLog *log, const QPointF &at, const Shaped &s, bool icon)
{
    if (log && !icon && !s.glyphTexts)
        s.glyphTexts = glyphTextsOf(s);
    for (qsizetype r = 0; r < s.runs.size(); ++r) {
        painter.drawGlyphRun(at, s.runs[r]);
        if (log)
            log->addRun(s.runs[r], icon ? QList<platform::PdfTextLog::GlyphText>() : s.glyphTexts->at(r));
    }
}

QList<DrawnText> *g_drawnTexts = nullptr;

std::optional<QImage> &logoOverride()
{
    static std::optional<QImage> logo;
    return logo;
}

// The outline of a rectangle with rounded corners.
QPainterPath roundedPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

QString documentText(const QString &text)
{
    const auto control = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
    };
    if (std::none_of(text.cbegin(), text.cend(), control))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!control(text[i])) {
            out += text[i];
            continue;
        }
        // A carriage return and the line feed after it end one line: one space.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        out += QLatin1Char(' ');
    }
    return out;
}

void recordDrawnTextsForTesting(QList<DrawnText> *texts)
{
    g_drawnTexts = texts;
}

// ---- ReportPainter ----

ReportPainter::ReportPainter(QPainter *painter, double width, double minimumTextSize)
    : m_painter(painter), m_width(width), m_minimumTextSize(minimumTextSize)
{
    if (painter && painter->hasClipping()) {
        const QRectF clip = painter->clipBoundingRect();
        if (!clip.isEmpty())
            m_clip = clip;
    }
}

bool ReportPainter::visible(double top, double bottom) const
{
    if (!m_painter)
        return false;
    // A page shows what lies on it, nothing of its neighbours.
    if (m_band)
        return bottom > m_band->first && top < m_band->second;
    // A little beyond the clip, for glyphs and strokes that reach out of their rectangles.
    return !m_clip || (bottom + kVisibleSlack >= m_clip->top() && top - kVisibleSlack <= m_clip->bottom());
}

void ReportPainter::setPageBand(double top, double bottom, double boxReach)
{
    m_band = std::make_pair(top, bottom);
    m_boxReach = boxReach;
}

QRectF ReportPainter::boxOnPage(const QRectF &rect) const
{
    QRectF r = onPage(rect);
    if (m_band && rect.top() < m_band->first)
        r.setTop(qMax(rect.top(), m_band->first - m_boxReach));
    return r;
}

void ReportPainter::strokeBox(const QRectF &rect, double radius, const QColor &color)
{
    if (!m_painter)
        return;
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setPen(QPen(color, 1));
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
}

QRectF ReportPainter::onPage(const QRectF &rect) const
{
    if (!m_band)
        return rect;
    QRectF r = rect;
    r.setTop(qMax(r.top(), m_band->first));
    r.setBottom(qMin(r.bottom(), m_band->second));
    return r;
}

std::optional<double> ReportPainter::knownBlockHeight(qsizetype block) const
{
    if (measuring() || !m_blockHeights || block >= m_blockHeights->size())
        return std::nullopt;
    return m_blockHeights->at(block);
}

void ReportPainter::setBlockHeight(qsizetype block, double height)
{
    if (!measuring() || !m_blockHeights)
        return;
    if (m_blockHeights->size() <= block)
        m_blockHeights->resize(block + 1);
    (*m_blockHeights)[block] = height;
}

void ReportPainter::allowBreak(double y, bool betweenGroups, int repeat, double repeatHeight)
{
    if (measuring())
        m_breaks.append({y, betweenGroups, repeat, repeatHeight});
}

double ReportPainter::lineHeight(double pixelSize, int weight) const
{
    static QHash<quint64, double> cache;
    const double size = textSize(pixelSize);
    const quint64 key = fontKey(size, weight);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const double h = QFontMetricsF(fontOf(key, size, weight), measureDevice()).height();
    cache.insert(key, h);
    return h;
}

double ReportPainter::textWidth(const QString &text, double pixelSize, int weight) const
{
    const double size = textSize(pixelSize);
    return shaped(documentText(text), fontKey(size, weight), size, weight, -1, {}).width;
}

double ReportPainter::textHeight(const QString &text, double width, double pixelSize, int weight) const
{
    const double size = textSize(pixelSize);
    const quint64 key = fontKey(size, weight);
    const QString shown = documentText(text);
    // Most texts fit on their line: measured once, whatever the width.
    if (shaped(shown, key, size, weight, -1, {}).width <= width)
        return lineHeight(size, weight);
    return shaped(shown, key, size, weight, width, Qt::AlignRight).height;
}

void ReportPainter::noteTextDrawn(double pixelSize)
{
    const QTransform &t = m_painter->worldTransform();
    const double drawn = pixelSize * std::sqrt(qAbs(t.determinant()));
    if (m_smallestText == 0 || drawn < m_smallestText)
        m_smallestText = drawn;
}

double ReportPainter::text(const QRectF &rect, const QString &text, double pixelSize, int weight,
                           const QColor &color, Qt::Alignment horizontal)
{
    if (!visible(rect.top(), rect.bottom()) || text.isEmpty())
        return 0;
    const QString shown = documentText(text);
    double size = textSize(pixelSize);
    const Shaped *s = &shaped(shown, fontKey(size, weight), size, weight, -1, {});
    if (s->width > rect.width() && rect.width() > 0) {
        // Too long: smaller, down to the floor.
        size = qMax(textSize(0.5), qMax(1.0, size * rect.width() / s->width));
        s = &shaped(shown, fontKey(size, weight), size, weight, -1, {});
    }
    double x = rect.left();
    if (horizontal & Qt::AlignRight)
        x = rect.right() - s->width;
    else if (horizontal & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - s->width) / 2;
    const QPointF at(x, rect.top() + (rect.height() - s->height) / 2);
    m_painter->setPen(color);
    drawRuns(*m_painter, m_textLog, at, *s, false);
    noteTextDrawn(size);
    if (g_drawnTexts)
        g_drawnTexts->append({shown, rect});
    return qMin(s->width, rect.width());
}

double ReportPainter::paragraph(const QRectF &rect, const QString &text, double pixelSize, int weight,
                                const QColor &color, Qt::Alignment horizontal)
{
    const double height = textHeight(text, rect.width(), pixelSize, weight);
    if (!visible(rect.top(), rect.top() + height) || text.isEmpty())
        return height;
    const double size = textSize(pixelSize);
    const quint64 key = fontKey(size, weight);
    const QString shown = documentText(text);
    const Shaped &one = shaped(shown, key, size, weight, -1, {});
    m_painter->setPen(color);
    if (one.width <= rect.width()) {
        double x = rect.left();
        if (horizontal & Qt::AlignRight)
            x = rect.right() - one.width;
        else if (horizontal & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - one.width) / 2;
        drawRuns(*m_painter, m_textLog, QPointF(x, rect.top()), one, false);
    } else {
        const Shaped &lines = shaped(shown, key, size, weight, rect.width(), horizontal);
        drawRuns(*m_painter, m_textLog, rect.topLeft(), lines, false);
    }
    noteTextDrawn(size);
    if (g_drawnTexts)
        g_drawnTexts->append({shown, QRectF(rect.topLeft(), QSizeF(rect.width(), height))});
    return height;
}

void ReportPainter::fillRect(const QRectF &rect, const QColor &color)
{
    if (visible(rect.top(), rect.bottom()))
        m_painter->fillRect(onPage(rect), color);
}

// The shapes set the pen, brush and antialiasing they need rather than saving
// and restoring the painter: a restore under a clip replays the clip, which for
// a rounded box means rasterising its outline again for every dot of a line.

void ReportPainter::fillRounded(const QRectF &rect, double radius, const QColor &color)
{
    if (!visible(rect.top(), rect.bottom()))
        return;
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(color);
    m_painter->drawRoundedRect(onPage(rect), radius, radius);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
}

void ReportPainter::strokeRounded(const QRectF &rect, double radius, const QColor &color, double width)
{
    if (!visible(rect.top(), rect.bottom()))
        return;
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setPen(QPen(color, width));
    m_painter->setBrush(Qt::NoBrush);
    const double h = width / 2;
    m_painter->drawRoundedRect(onPage(rect).adjusted(h, h, -h, -h), radius, radius);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
}

void ReportPainter::ellipse(const QRectF &rect, const QColor &color)
{
    if (!visible(rect.top(), rect.bottom()))
        return;
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(color);
    m_painter->drawEllipse(rect);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
}

void ReportPainter::icon(const QRectF &rect, const QString &name, const QColor &color, double pixelSize)
{
    const QString glyph = iconGlyph(name);
    if (!visible(rect.top(), rect.bottom()) || glyph.isEmpty())
        return;
    // The icon font at the picture's own pixel size (not the screen's).
    const Shaped &s = shaped(glyph, fontKey(pixelSize, 0) | kIconFontKey, pixelSize, 0, -1, {});
    const QPointF at(rect.left() + (rect.width() - s.width) / 2, rect.top() + (rect.height() - s.height) / 2);
    const QTransform transform = m_painter->transform();
    if (isMirroredInRightToLeft(name)) {
        m_painter->translate(rect.center().x() * 2, 0);
        m_painter->scale(-1, 1);
    }
    m_painter->setPen(color);
    drawRuns(*m_painter, m_textLog, at, s, true);
    m_painter->setTransform(transform);
}

void ReportPainter::hline(double x1, double x2, double y, const QColor &color)
{
    if (!visible(y - 1, y + 1))
        return;
    m_painter->setPen(QPen(color, 1));
    m_painter->drawLine(QPointF(x1, y), QPointF(x2, y));
}

QSizeF ReportPainter::pillSize(const QString &words, const QString &icon, double iconSize) const
{
    const double textW = textWidth(words, 11.5, 700);
    const double iconW = icon.isEmpty() ? 0 : iconSize + 5;
    return {textW + iconW + 20, pillHeight(icon, iconSize)};
}

double ReportPainter::pillHeight(const QString &icon, double iconSize) const
{
    return qMax(lineHeight(11.5, 700), icon.isEmpty() ? 0.0 : iconSize) + 8;
}

void ReportPainter::pill(const QRectF &rect, const QString &words, const QColor &color, const QString &icon,
                         double iconSize)
{
    if (!visible(rect.top(), rect.bottom()))
        return;
    fillRounded(rect, rect.height() / 2, withOpacity(color, 0.12));
    QRectF inner = rect.adjusted(10, 4, -10, -4);
    if (!icon.isEmpty()) {
        this->icon(QRectF(inner.right() - iconSize, inner.center().y() - iconSize / 2, iconSize, iconSize),
                   icon, color, iconSize);
        inner.setRight(inner.right() - iconSize - 5);
    }
    text(inner, words, 11.5, 700, color, Qt::AlignRight);
}

// ---- Frame pieces ----

QString depositCardText(const BankCard &card)
{
    QString text = QStringLiteral("شماره کارت واریز: ") + ltrIsolate(formatCardNumber(card.cardNumber)) +
                   QStringLiteral(" به نام ") + card.holderName;
    if (!card.bankName.isEmpty())
        text += QStringLiteral(" (") + card.bankName + QStringLiteral(")");
    return text;
}

const QImage &reportLogo()
{
    if (logoOverride())
        return *logoOverride();
    static const QImage logo(QStringLiteral(":/assets/icon/logo.png"));
    return logo;
}

void setReportLogoForTesting(std::optional<QImage> logo)
{
    logoOverride() = std::move(logo);
}

void drawReportBackground(ReportPainter &rp, double height)
{
    rp.fillRect(QRectF(0, 0, rp.width(), height), Qt::white);
}

namespace {

// The QR code's modules as squares, sharp at any scale and on any device.
void drawQr(QPainter &painter, const QRectF &rect, const QString &text)
{
    const QImage modules = platform::qrModules(text);
    if (modules.isNull())
        return;
    const double side = rect.width() / modules.width();
    // Rows of dark runs, each reaching a hair into the row below, so no seam shows
    // between rows where a viewer smooths the edges; the overlaps fill once.
    const double overlap = side * 0.02;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < modules.height(); ++y) {
        const uchar *line = modules.constScanLine(y);
        for (int x = 0; x < modules.width();) {
            if (line[x] >= 128) {
                ++x;
                continue;
            }
            int end = x;
            while (end < modules.width() && line[end] < 128)
                ++end;
            const bool lastRow = y + 1 == modules.height();
            path.addRect(QRectF(rect.left() + x * side, rect.top() + y * side, (end - x) * side,
                                side + (lastRow ? 0 : overlap)));
            x = end;
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, Qt::black);
}

} // namespace

double drawReportHeader(ReportPainter &rp, double y, const ReportHeader &h)
{
    const double width = rp.width();
    const double titleSize = h.large ? 22 : 19;
    const double subtitleSize = h.large ? 13.5 : 12.5;

    const double pillH = rp.lineHeight(12.5, 700) + 8;
    const double amountH = rp.lineHeight(19, 700);
    double statusW = 0;
    QString amountText;
    if (h.status) {
        amountText = formatAmount(h.status->amount) + QStringLiteral(" تومان");
        statusW = qMax(rp.textWidth(h.status->words, 12.5, 700) + 20, rp.textWidth(amountText, 19, 700));
    }
    const double statusH = h.status ? pillH + 8 + amountH : 0;
    const bool qr = !h.qrText.isEmpty();
    const double qrBoxSide = kQrSide + 2 * kQrPadding;
    const double captionH = rp.lineHeight(9);
    const double qrH = qr ? qrBoxSide + 3 + captionH : 0;

    // From the start side: the logo, the title block, the status block, the QR block.
    const double logoLeft = width - kSide - kLogoSide;
    const double blockRight = logoLeft - 16;
    const double blockLeft = kSide + (qr ? qrBoxSide + 14 : 0) + (h.status ? statusW + 12 : 0);
    const double blockW = qMax(1.0, blockRight - blockLeft);
    // The title, the subtitle and the period wrap onto as many lines as they need.
    const QString period = h.periodText ? QStringLiteral("بازه گزارش: ") + *h.periodText : QString();
    const double titleH = rp.textHeight(h.title, blockW, titleSize, 700);
    const double subtitleH = rp.textHeight(h.subtitle, blockW, subtitleSize);
    const double periodH = h.periodText ? rp.textHeight(period, blockW, 11.5) : 0;
    const double blockH = titleH + 5 + subtitleH + (h.periodText ? 3 + periodH : 0);

    const double rowH = std::max({kLogoSide, blockH, statusH, qrH});
    const double bandH = 26 + rowH + 24;
    const double rowTop = y + 26;
    if (!rp.visible(y, y + bandH))
        return y + bandH;

    if (QPainter *p = rp.painter()) {
        QLinearGradient gradient(QPointF(width, y), QPointF(0, y + bandH));
        gradient.setColorAt(0, h.gradientFrom);
        gradient.setColorAt(1, h.gradientTo);
        p->fillRect(rp.onPage(QRectF(0, y, width, bandH)), gradient);
    }

    const QRectF logoRect(logoLeft, rowTop + (rowH - kLogoSide) / 2, kLogoSide, kLogoSide);
    if (QPainter *p = rp.painter()) {
        const QImage &logo = reportLogo();
        if (!logo.isNull()) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->setClipPath(roundedPath(logoRect, 16), Qt::IntersectClip);
            p->drawImage(logoRect, logo);
            p->restore();
        } else {
            // logoFallback: white at 18 % with a white apartment icon.
            rp.fillRounded(logoRect, 16, withOpacity(Qt::white, 0.18));
            rp.icon(logoRect, QStringLiteral("apartment"), Qt::white, 34);
        }
    }

    double left = kSide;
    if (qr) {
        const double qrTop = rowTop + (rowH - qrH) / 2;
        const QRectF box(left, qrTop, qrBoxSide, qrBoxSide);
        rp.fillRounded(box, 12, Qt::white);
        if (QPainter *p = rp.painter())
            drawQr(*p, box.adjusted(kQrPadding, kQrPadding, -kQrPadding, -kQrPadding), h.qrText);
        rp.text(QRectF(left, qrTop + qrBoxSide + 3, qrBoxSide, captionH), QStringLiteral("کارت واریز"), 9,
                400, QColor(0x37, 0x41, 0x51), Qt::AlignHCenter);
        left += qrBoxSide + 14;
    }
    if (h.status) {
        const double top = rowTop + (rowH - statusH) / 2;
        const double pillW = rp.textWidth(h.status->words, 12.5, 700) + 20;
        const QRectF pillRect(left, top, pillW, pillH);
        rp.fillRounded(pillRect, pillH / 2, Qt::white);
        rp.text(pillRect.adjusted(10, 0, -10, 0), h.status->words, 12.5, 700, h.status->color,
                Qt::AlignHCenter);
        rp.text(QRectF(left, top + pillH + 8, statusW, amountH), amountText, 19, 700, Qt::white,
                Qt::AlignLeft);
    }

    double ty = rowTop + (rowH - blockH) / 2;
    ty += rp.paragraph(QRectF(blockLeft, ty, blockW, titleH), h.title, titleSize, 700, Qt::white) + 5;
    ty += rp.paragraph(QRectF(blockLeft, ty, blockW, subtitleH), h.subtitle, subtitleSize, 400,
                       withOpacity(Qt::white, 0.88));
    if (h.periodText)
        rp.paragraph(QRectF(blockLeft, ty + 3, blockW, periodH), period, 11.5, 400,
                     withOpacity(Qt::white, 0.75));
    return y + bandH;
}

double drawSectionTitle(ReportPainter &rp, double y, const QString &title, double size)
{
    return y + rp.paragraph(QRectF(kSide, y, rp.width() - 2 * kSide, 0), title, size, 700, kText);
}

double drawSummaryRow(ReportPainter &rp, double y, const ReportTile (&tiles)[3])
{
    const double gap = 10;
    const double tileW = (rp.width() - 2 * kSide - 2 * gap) / 3;
    const double innerW = tileW - 24;
    double labelH = 0;
    for (const ReportTile &tile : tiles)
        labelH = qMax(labelH, rp.textHeight(tile.label, innerW, 11.5));
    const double amountH = rp.lineHeight(14.5, 700);
    const double tileH = 12 + labelH + 4 + amountH + 12;
    for (int i = 0; i < 3; ++i) {
        const ReportTile &tile = tiles[i];
        const double right = rp.width() - kSide - i * (tileW + gap);
        const QRectF box(right - tileW, y, tileW, tileH);
        rp.fillRounded(box, 12, withOpacity(tile.color, 0.07));
        const QRectF inner = box.adjusted(12, 12, -12, -12);
        rp.paragraph(QRectF(inner.left(), inner.top(), inner.width(), labelH), tile.label, 11.5, 400, kGrey);
        rp.text(QRectF(inner.left(), inner.top() + labelH + 4, inner.width(), amountH),
                formatAmount(tile.amount) + QStringLiteral(" تومان"), 14.5, 700, tile.color, Qt::AlignRight);
    }
    return y + tileH;
}

double drawReportFooter(ReportPainter &rp, double y, const std::optional<BankCard> &card, qint64 today)
{
    const double width = rp.width();
    if (card) {
        // The box and the line under it stay on one page.
        rp.allowBreak(y, true);
        const QString text = depositCardText(*card);
        const double innerW = width - 2 * kSide - 32;
        const double textW = innerW - 18 - 8;
        const double textH = rp.textHeight(text, textW, 12.5);
        const double innerH = qMax(18.0, textH);
        const QRectF box(kSide, y, width - 2 * kSide, innerH + 24);
        rp.fillRounded(box, 12, kBoxFill);
        const double right = box.right() - 16;
        rp.icon(QRectF(right - 18, y + 12 + (innerH - 18) / 2, 18, 18), QStringLiteral("credit_card"),
                kIndigo, 18);
        rp.paragraph(QRectF(box.left() + 16, y + 12 + (innerH - textH) / 2, textW, textH), text, 12.5, 400,
                     kText);
        y = box.bottom();
    }
    y += 12;
    // A right-to-left mark before the date keeps it after the name in reading order.
    const QString line = QStringLiteral("Ravelto  •  \u200F") + formatJalaliDate(today);
    const double lineH = rp.lineHeight(11);
    const double textW = rp.textWidth(line, 11) + 2;
    const double rowW = 14 + 5 + textW;
    const double rowLeft = (width - rowW) / 2;
    rp.icon(QRectF(rowLeft + textW + 5, y + (lineH - 14) / 2, 14, 14), QStringLiteral("apartment"), kGrey,
            14);
    rp.text(QRectF(rowLeft, y, textW, lineH), line, 11, 400, kGrey, Qt::AlignHCenter);
    return y + lineH + kBottomPadding;
}

// ---- ReportView ----

ReportView::ReportView(QWidget *parent) : QWidget(parent)
{
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QList<double> *ReportView::blockHeights(double width, double minimumTextSize) const
{
    return &m_blockHeights[qMakePair(width, minimumTextSize)];
}

void ReportView::rebuild()
{
    gather();
    m_blockHeights.clear();
    ReportPainter measure;
    measure.keepBlockHeights(blockHeights(kWidth, 0));
    m_height = draw(measure);
    setFixedSize(int(kWidth), qCeil(m_height));
    update();
    Q_EMIT rebuilt();
}

void ReportView::paintReport(QPainter &painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false); // the shapes turn it on for themselves
    ReportPainter rp(&painter);
    rp.keepBlockHeights(blockHeights(kWidth, 0));
    drawReportBackground(rp, m_height);
    draw(rp);
    painter.restore();
}

ReportView::Layout ReportView::layOut(double width, double minimumTextSize) const
{
    ReportPainter measure(nullptr, width, minimumTextSize);
    QList<double> *heights = blockHeights(width, minimumTextSize);
    heights->clear();
    measure.keepBlockHeights(heights);
    Layout layout;
    layout.height = draw(measure);
    layout.breaks = measure.breaks();
    return layout;
}

double ReportView::paintBand(QPainter &painter, double width, double minimumTextSize, const PageSpan &band,
                             platform::PdfTextLog *textLog) const
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double reach = band.repeat >= 0 ? band.repeatHeight : 0;
    painter.translate(0, reach - band.top);
    double smallest = 0;
    if (reach > 0) {
        // What the page repeats stands just above the band, where the page before ended.
        ReportPainter head(&painter, width, minimumTextSize);
        head.setTextLog(textLog);
        head.setPageBand(band.top - reach, band.top);
        head.fillRect(QRectF(0, band.top - reach, width, reach), Qt::white);
        drawRepeat(head, band.repeat, band.top - reach);
        smallest = head.smallestTextDrawn();
    }
    ReportPainter rp(&painter, width, minimumTextSize);
    rp.keepBlockHeights(blockHeights(width, minimumTextSize));
    rp.setTextLog(textLog);
    // A box the band cuts at its top reaches up around what was repeated.
    rp.setPageBand(band.top, band.bottom, reach);
    rp.fillRect(QRectF(0, band.top, width, band.bottom - band.top), Qt::white);
    draw(rp);
    painter.restore();
    const double body = rp.smallestTextDrawn();
    return smallest == 0 || (body > 0 && body < smallest) ? body : smallest;
}

void ReportView::drawRepeat(ReportPainter &, int, double) const {}

QSize ReportView::sizeHint() const
{
    return {int(kWidth), qCeil(m_height)};
}

void ReportView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintReport(painter);
}

// ---- ReportPreview ----

ReportPreview::ReportPreview(ReportView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    // The picture keeps its own size: it is never laid out by the page, only drawn scaled.
    m_view->setParent(this);
    m_view->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_view, &ReportView::rebuilt, this, [this] {
        updateGeometry();
        update();
    });
}

double ReportPreview::scaleFor(int width) const
{
    return qMin(1.0, qMax(1, width) / kWidth);
}

int ReportPreview::heightForWidth(int width) const
{
    return qCeil(m_view->reportHeight() * scaleFor(width));
}

QSize ReportPreview::sizeHint() const
{
    return {int(kWidth), qCeil(m_view->reportHeight())};
}

QSize ReportPreview::minimumSizeHint() const
{
    return {100, heightForWidth(width())};
}

void ReportPreview::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = scaleFor(width());
    const QRectF box((width() - kWidth * s) / 2, 0, kWidth * s, m_view->reportHeight() * s);
    // The outline of a long picture only near the part repainted: the corners
    // and edges cut off there lie outside it, and no stroke or clip is made
    // along the picture's whole height.
    const double reach = 2 * kPreviewRadius + 16;
    QRectF outline = box;
    outline.setTop(qMax(box.top(), event->rect().top() - reach));
    outline.setBottom(qMin(box.bottom(), event->rect().bottom() + reach));
    const auto cut = [&](double radius) {
        QPainterPath path;
        path.addRoundedRect(outline, radius, radius);
        return path;
    };
    // A soft shadow: a few widening rings of the theme's shadow colour.
    const QColor shadow = currentTheme().scheme.shadow;
    painter.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 4; ++i) {
        painter.setPen(QPen(withOpacity(shadow, 0.05), 2.0 * i));
        painter.drawPath(cut(kPreviewRadius).translated(0, 2));
    }
    const QPainterPath clip = cut(kPreviewRadius * s + 4);
    painter.setClipPath(clip);
    painter.setClipRect(event->rect(), Qt::IntersectClip);
    painter.translate(box.topLeft());
    painter.scale(s, s);
    m_view->paintReport(painter);
}

} // namespace ravelto::ui
