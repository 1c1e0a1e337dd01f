#include "reports/report_frame.h"

#include "core/format.h"
#include "core/jalali.h"
#include "kit/fonts.h"
#include "kit/icons.h"
#include "platform/barcodes.h"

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

// The device every measurement is made on, so both passes lay out alike
// whatever device they paint on.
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

QFont makeFont(double pixelSize, int weight, double dpi)
{
    QFont f(kTextFontFamily);
    f.setPointSizeF(qMax(0.5, pixelSize * 72.0 / dpi));
    f.setWeight(fontWeight(weight));
    return f;
}

quint64 fontKey(double pixelSize, int weight)
{
    return (quint64(qRound(pixelSize * 100)) << 16) | quint64(weight);
}

std::optional<QImage> &logoOverride()
{
    static std::optional<QImage> logo;
    return logo;
}

} // namespace

// ---- ReportPainter ----

ReportPainter::ReportPainter(QPainter *painter)
    : m_painter(painter), m_dpi(painter && painter->device() ? painter->device()->logicalDpiY() : kMeasureDpi)
{
    if (m_dpi <= 0)
        m_dpi = kMeasureDpi;
    if (painter && painter->hasClipping()) {
        const QRectF clip = painter->clipBoundingRect();
        if (!clip.isEmpty())
            m_clip = clip;
    }
}

bool ReportPainter::visible(double top, double bottom) const
{
    // A little beyond the clip, for glyphs and strokes that reach out of their rectangles.
    return m_painter &&
           (!m_clip || (bottom + kVisibleSlack >= m_clip->top() && top - kVisibleSlack <= m_clip->bottom()));
}

QFont ReportPainter::font(double pixelSize, int weight) const
{
    const quint64 key = fontKey(pixelSize, weight);
    auto it = m_fonts.constFind(key);
    if (it == m_fonts.constEnd())
        it = m_fonts.insert(key, makeFont(pixelSize, weight, m_dpi));
    return *it;
}

double ReportPainter::lineHeight(double pixelSize, int weight) const
{
    static QHash<quint64, double> cache;
    const quint64 key = fontKey(pixelSize, weight);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const double h = QFontMetricsF(makeFont(pixelSize, weight, kMeasureDpi), measureDevice()).height();
    cache.insert(key, h);
    return h;
}

double ReportPainter::textWidth(const QString &text, double pixelSize, int weight) const
{
    return QFontMetricsF(makeFont(pixelSize, weight, kMeasureDpi), measureDevice()).horizontalAdvance(text);
}

double ReportPainter::wrappedHeight(const QString &text, double width, double pixelSize, int weight) const
{
    const QFontMetricsF fm(makeFont(pixelSize, weight, kMeasureDpi), measureDevice());
    const QRectF r =
        fm.boundingRect(QRectF(0, 0, qMax(1.0, width), 1e6), Qt::TextWordWrap | Qt::AlignRight, text);
    return qMax(fm.height(), r.height());
}

namespace {

// One line of right-to-left text laid out as wide as the rectangle (without
// wrapping) and aligned in it.
void layOutLine(QTextLayout &layout, double width, Qt::Alignment horizontal)
{
    QTextOption option(horizontal | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // Kept after the layout, so the glyph runs drawn are the ones shaped here.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(qMax(0.0, width));
    layout.endLayout();
}

} // namespace

double ReportPainter::text(const QRectF &rect, const QString &text, double pixelSize, int weight,
                           const QColor &color, Qt::Alignment horizontal, Fit fit)
{
    if (!visible(rect.top(), rect.bottom()) || text.isEmpty())
        return 0;
    QPaintDevice *device = m_painter->device();
    QFont f = font(pixelSize, weight);
    QTextLayout layout(text, f, device);
    layOutLine(layout, rect.width(), horizontal);
    double width = layout.lineCount() ? layout.lineAt(0).naturalTextWidth() : 0;
    if (width > rect.width()) {
        // Too long: smaller, or cut with an ellipsis, laid out again.
        const QString shown = fit == Fit::shrink
                                  ? text
                                  : QFontMetricsF(f, device).elidedText(text, Qt::ElideRight, rect.width());
        if (fit == Fit::shrink)
            f = font(qMax(1.0, pixelSize * rect.width() / width), weight);
        layout.setText(shown);
        layout.setFont(f);
        layOutLine(layout, rect.width(), horizontal);
        width = qMin(width, rect.width());
    }
    drawLine(layout, rect, color);
    return width;
}

void ReportPainter::drawLine(const QTextLayout &layout, const QRectF &rect, const QColor &color)
{
    if (!layout.lineCount())
        return;
    const QPointF at(rect.left(), rect.top() + (rect.height() - layout.lineAt(0).height()) / 2);
    m_painter->setPen(color);
    // The glyph runs rather than QTextLayout::draw or QPainter::drawText, which
    // save and restore the painter (replaying its clip) for every line.
    for (const QGlyphRun &run : layout.glyphRuns())
        m_painter->drawGlyphRun(at, run);
}

void ReportPainter::wrappedText(const QRectF &rect, const QString &text, double pixelSize, int weight,
                                const QColor &color, Qt::Alignment horizontal)
{
    if (!visible(rect.top(), rect.bottom()) || text.isEmpty())
        return;
    QTextOption option(horizontal | Qt::AlignTop | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    m_painter->setLayoutDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WordWrap);
    m_painter->setFont(font(pixelSize, weight));
    m_painter->setPen(color);
    m_painter->drawText(rect, text, option);
}

void ReportPainter::fillRect(const QRectF &rect, const QColor &color)
{
    if (visible(rect.top(), rect.bottom()))
        m_painter->fillRect(rect, color);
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
    m_painter->drawRoundedRect(rect, radius, radius);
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
    m_painter->drawRoundedRect(rect.adjusted(h, h, -h, -h), radius, radius);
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
    const quint64 key = fontKey(pixelSize, 0) | kIconFontKey;
    auto it = m_fonts.constFind(key);
    if (it == m_fonts.constEnd()) {
        QFont f(kIconFontFamily);
        f.setPointSizeF(qMax(0.5, pixelSize * 72.0 / m_dpi));
        f.setStyleStrategy(QFont::NoFontMerging);
        it = m_fonts.insert(key, f);
    }
    QTextLayout layout(glyph, *it, m_painter->device());
    layOutLine(layout, rect.width(), Qt::AlignHCenter);
    const QTransform transform = m_painter->transform();
    if (isMirroredInRightToLeft(name)) {
        m_painter->translate(rect.center().x() * 2, 0);
        m_painter->scale(-1, 1);
    }
    drawLine(layout, rect, color);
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
    text(inner, words, 11.5, 700, color, Qt::AlignRight, Fit::shrink);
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
    rp.fillRect(QRectF(0, 0, kWidth, height), Qt::white);
}

double drawReportHeader(ReportPainter &rp, double y, const ReportHeader &h)
{
    const double titleSize = h.large ? 22 : 19;
    const double subtitleSize = h.large ? 13.5 : 12.5;
    const double titleH = rp.lineHeight(titleSize, 700);
    const double subtitleH = rp.lineHeight(subtitleSize);
    const double periodH = rp.lineHeight(11.5);
    const double blockH = titleH + 5 + subtitleH + (h.periodText ? 3 + periodH : 0);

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

    const double rowH = std::max({kLogoSide, blockH, statusH, qrH});
    const double bandH = 26 + rowH + 24;
    const double rowTop = y + 26;
    if (!rp.visible(y, y + bandH))
        return y + bandH;

    if (QPainter *p = rp.painter()) {
        QLinearGradient gradient(QPointF(kWidth, y), QPointF(0, y + bandH));
        gradient.setColorAt(0, h.gradientFrom);
        gradient.setColorAt(1, h.gradientTo);
        p->fillRect(QRectF(0, y, kWidth, bandH), gradient);
    }

    // From the start side: the logo, the title block, the status block, the QR block.
    const double logoLeft = kWidth - kSide - kLogoSide;
    const QRectF logoRect(logoLeft, rowTop + (rowH - kLogoSide) / 2, kLogoSide, kLogoSide);
    if (QPainter *p = rp.painter()) {
        const QImage &logo = reportLogo();
        if (!logo.isNull()) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            QPainterPath clip;
            clip.addRoundedRect(logoRect, 16, 16);
            p->setClipPath(clip);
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
        if (QPainter *p = rp.painter()) {
            const QImage modules = platform::qrModules(h.qrText);
            if (!modules.isNull()) {
                p->save();
                p->setRenderHint(QPainter::SmoothPixmapTransform, false);
                p->drawImage(box.adjusted(kQrPadding, kQrPadding, -kQrPadding, -kQrPadding), modules);
                p->restore();
            }
        }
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
        left += statusW + 12;
    }

    const double blockRight = logoLeft - 16;
    const double blockW = qMax(1.0, blockRight - left);
    double ty = rowTop + (rowH - blockH) / 2;
    rp.text(QRectF(left, ty, blockW, titleH), h.title, titleSize, 700, Qt::white);
    ty += titleH + 5;
    rp.text(QRectF(left, ty, blockW, subtitleH), h.subtitle, subtitleSize, 400, withOpacity(Qt::white, 0.88));
    ty += subtitleH;
    if (h.periodText) {
        ty += 3;
        rp.text(QRectF(left, ty, blockW, periodH), QStringLiteral("بازه گزارش: ") + *h.periodText, 11.5, 400,
                withOpacity(Qt::white, 0.75));
    }
    return y + bandH;
}

double drawSectionTitle(ReportPainter &rp, double y, const QString &title, double size)
{
    const double h = rp.lineHeight(size, 700);
    rp.text(QRectF(kSide, y, kWidth - 2 * kSide, h), title, size, 700, kText);
    return y + h;
}

double drawSummaryRow(ReportPainter &rp, double y, const ReportTile (&tiles)[3])
{
    const double gap = 10;
    const double tileW = (kWidth - 2 * kSide - 2 * gap) / 3;
    const double labelH = rp.lineHeight(11.5);
    const double amountH = rp.lineHeight(14.5, 700);
    const double tileH = 12 + labelH + 4 + amountH + 12;
    for (int i = 0; i < 3; ++i) {
        const ReportTile &tile = tiles[i];
        const double right = kWidth - kSide - i * (tileW + gap);
        const QRectF box(right - tileW, y, tileW, tileH);
        rp.fillRounded(box, 12, withOpacity(tile.color, 0.07));
        const QRectF inner = box.adjusted(12, 12, -12, -12);
        rp.text(QRectF(inner.left(), inner.top(), inner.width(), labelH), tile.label, 11.5, 400, kGrey);
        rp.text(QRectF(inner.left(), inner.top() + labelH + 4, inner.width(), amountH),
                formatAmount(tile.amount) + QStringLiteral(" تومان"), 14.5, 700, tile.color, Qt::AlignRight,
                ReportPainter::Fit::shrink);
    }
    return y + tileH;
}

double drawReportFooter(ReportPainter &rp, double y, const std::optional<BankCard> &card, qint64 today)
{
    if (card) {
        const QString text = depositCardText(*card);
        const double innerW = kWidth - 2 * kSide - 32;
        const double textW = innerW - 18 - 8;
        const double textH = rp.wrappedHeight(text, textW, 12.5);
        const double innerH = qMax(18.0, textH);
        const QRectF box(kSide, y, kWidth - 2 * kSide, innerH + 24);
        rp.fillRounded(box, 12, kBoxFill);
        const double right = box.right() - 16;
        rp.icon(QRectF(right - 18, y + 12 + (innerH - 18) / 2, 18, 18), QStringLiteral("credit_card"),
                kIndigo, 18);
        rp.wrappedText(QRectF(box.left() + 16, y + 12 + (innerH - textH) / 2, textW, textH), text, 12.5, 400,
                       kText);
        y = box.bottom();
    }
    y += 12;
    // A right-to-left mark before the date keeps it after the name in reading order.
    const QString line = QStringLiteral("Ravelto  •  \u200F") + formatJalaliDate(today);
    const double lineH = rp.lineHeight(11);
    const double textW = rp.textWidth(line, 11) + 2;
    const double rowW = 14 + 5 + textW;
    const double rowLeft = (kWidth - rowW) / 2;
    rp.icon(QRectF(rowLeft + textW + 5, y + (lineH - 14) / 2, 14, 14), QStringLiteral("apartment"), kGrey,
            14);
    rp.text(QRectF(rowLeft, y, textW, lineH), line, 11, 400, kGrey, Qt::AlignHCenter);
    return y + lineH + 22;
}

// ---- ReportView ----

ReportView::ReportView(QWidget *parent) : QWidget(parent)
{
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ReportView::rebuild()
{
    gather();
    ReportPainter measure;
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
    drawReportBackground(rp, m_height);
    draw(rp);
    painter.restore();
}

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
