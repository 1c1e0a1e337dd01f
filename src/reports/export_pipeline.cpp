#include "reports/export_pipeline.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/jalali.h"
#include "core/texts.h"
#include "kit/button_row.h"
#include "kit/components.h"
#include "kit/date_picker.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "platform/picture_files.h"
#include "reports/report_frame.h"
#include "reports/report_views.h"
#include "reports/share_file.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>
#include <algorithm>

namespace ravelto::ui {

namespace {

constexpr int kSpinnerSide = 16;

// The small white ring that turns on the image button while an export runs.
class BusySpinner : public QWidget {
public:
    explicit BusySpinner(QWidget *parent) : QWidget(parent), m_turn(new QVariantAnimation(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kSpinnerSide, kSpinnerSide);
        m_turn->setStartValue(0);
        m_turn->setEndValue(360);
        m_turn->setDuration(900);
        m_turn->setLoopCount(-1);
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    void setVisible(bool visible) override
    {
        QWidget::setVisible(visible);
        if (visible)
            m_turn->start();
        else
            m_turn->stop();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const int angle = m_turn->currentValue().toInt();
        p.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), -angle * 16, 270 * 16);
    }

private:
    QVariantAnimation *m_turn;
};

} // namespace

// ---- Capture and files ----

double capturePixelRatio(double reportHeight)
{
    // Whole pixels on the longer side (the height, but for a picture shorter than its width).
    return qMin(report::kPixelRatio, report::kMaxPictureSide / qMax(report::kWidth, reportHeight));
}

namespace {

// The rows of a picture drawn at a time when it is streamed to its file.
constexpr int kBandRows = 512;

// The picture's pixel size at its capture ratio; throws when there is nothing to draw.
QSize capturePixels(const ReportView *view, double *ratio)
{
    if (!view || view->reportHeight() <= 0)
        throw Error(QStringLiteral("تصویر گزارش آماده نیست."));
    *ratio = capturePixelRatio(view->reportHeight());
    // At the limit the product may round a hair above it.
    return {qMin(qCeil(report::kWidth * *ratio), report::kMaxPictureSide),
            qMin(qCeil(view->reportHeight() * *ratio), report::kMaxPictureSide)};
}

QImage newBand(const QSize &pixels)
{
    QImage band(pixels, QImage::Format_RGB32);
    if (band.isNull())
        throw Error(QStringLiteral("حافظه کافی برای تصویر گزارش نیست."));
    return band;
}

// The picture's pixel rows from `top` on drawn into the band, only what reaches
// the band painted. The picture is scaled, then moved up by a whole number of
// pixels, so each band shows its rows exactly as the whole picture would.
void drawBand(const ReportView &view, QImage &band, int top, double ratio)
{
    band.fill(Qt::white);
    QPainter painter(&band);
    painter.setClipRect(band.rect());
    painter.setWorldTransform(QTransform(ratio, 0, 0, ratio, 0, -top));
    view.paintReport(painter);
}

} // namespace

QImage captureImage(const ReportView *view)
{
    double ratio = 0;
    QImage image = newBand(capturePixels(view, &ratio));
    drawBand(*view, image, 0, ratio);
    return image;
}

QByteArray capturePng(const ReportView *view)
{
    double ratio = 0;
    const QSize pixels = capturePixels(view, &ratio);
    platform::PngWriter png(pixels.width(), pixels.height());
    QImage band = newBand(QSize(pixels.width(), qMin(kBandRows, pixels.height())));
    for (int top = 0; top < pixels.height(); top += band.height()) {
        drawBand(*view, band, top, ratio);
        png.addRows(band, qMin(band.height(), pixels.height() - top));
    }
    return png.finish();
}

// ---- The document ----

QList<PageSpan> paginate(double height, const QList<ReportBreak> &breaks, double pageHeight)
{
    QList<PageSpan> pages;
    if (height <= 0 || pageHeight <= 0)
        return pages;
    constexpr double kSlack = 0.01; // what rounding leaves of a break at the page's very end
    PageSpan page;
    qsizetype next = 0; // the first break past the page's top
    while (height - page.top > kSlack) {
        // What the page repeats at its top takes its room.
        const double room = pageHeight - (page.repeat >= 0 ? page.repeatHeight : 0);
        const double limit = page.top + room;
        if (height <= limit + kSlack) {
            page.bottom = height;
            pages.append(page);
            break;
        }
        while (next < breaks.size() && breaks[next].y <= page.top + kSlack)
            ++next;
        const ReportBreak *last = nullptr;
        const ReportBreak *lastBetween = nullptr;
        for (qsizetype i = next; i < breaks.size() && breaks[i].y <= limit + kSlack; ++i) {
            last = &breaks[i];
            if (breaks[i].betweenGroups)
                lastBetween = &breaks[i];
        }
        const ReportBreak *end = last;
        if (lastBetween && lastBetween->y - page.top >= room * 2 / 3)
            end = lastBetween;
        page.bottom = end ? end->y : limit; // a row taller than the page: cut where the page ends
        pages.append(page);
        PageSpan following;
        following.top = page.bottom;
        // A repeat is kept only while it leaves the page most of its room.
        if (end && end->repeat >= 0 && end->repeatHeight > 0 && end->repeatHeight < pageHeight / 3) {
            following.repeat = end->repeat;
            following.repeatHeight = end->repeatHeight;
        }
        page = following;
    }
    return pages;
}

QString pageNumberText(int page, int pages)
{
    return QStringLiteral("صفحه ") + toPersianDigits(QString::number(page)) + QStringLiteral(" از ") +
           toPersianDigits(QString::number(pages));
}

ReportPdf reportPdf(const ReportView *view, const QString &title, bool textLayer)
{
    using namespace document;
    if (!view || view->reportHeight() <= 0)
        throw Error(QStringLiteral("تصویر گزارش آماده نیست."));
    // The floor lifts the few texts drawn smaller than the body (the QR code's caption).
    const double floor = kSmallestPoints / kScale;
    const ReportView::Layout layout = view->layOut(kDocumentWidth, floor);
    QList<ReportBreak> breaks = layout.breaks;
    std::stable_sort(breaks.begin(), breaks.end(),
                     [](const ReportBreak &a, const ReportBreak &b) { return a.y < b.y; });

    const ReportPainter metrics(nullptr, kDocumentWidth, floor);
    const double footerGap = 10;
    const double footerH = metrics.lineHeight(11);
    const double areaH = (kPageHeight - 2 * kMargin) / kScale;
    const double bodyH = areaH - footerGap - footerH;
    // The picture's white foot below its last line is the page's own margin here.
    const double height = qMax(0.0, layout.height - report::kBottomPadding);
    const QList<PageSpan> spans = paginate(height, breaks, bodyH);

    platform::PdfPages pdf(QSizeF(kPageWidth, kPageHeight), title);
    ReportPdf out;
    out.pages = int(spans.size());
    out.spans = spans;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        if (i > 0)
            pdf.newPage();
        QPainter &painter = pdf.painter();
        painter.save();
        painter.translate(kMargin, kMargin);
        painter.scale(kScale, kScale);
        painter.save();
        const double repeated = spans[i].repeat >= 0 ? spans[i].repeatHeight : 0;
        painter.setClipRect(QRectF(0, 0, kDocumentWidth, repeated + spans[i].bottom - spans[i].top));
        platform::PdfTextLog *log = textLayer ? &pdf.textLog() : nullptr;
        const double smallest = view->paintBand(painter, kDocumentWidth, floor, spans[i], log);
        painter.restore();
        ReportPainter foot(&painter, kDocumentWidth, floor);
        foot.setTextLog(log);
        foot.text(QRectF(0, areaH - footerH, kDocumentWidth, footerH), pageNumberText(int(i) + 1, out.pages),
                  11, 400, report::kGrey, Qt::AlignHCenter);
        painter.restore();
        for (const double drawn : {smallest, foot.smallestTextDrawn()}) {
            if (drawn > 0 && (out.smallestTextPoints == 0 || drawn < out.smallestTextPoints))
                out.smallestTextPoints = drawn;
        }
    }
    out.bytes = pdf.finish();
    out.textMapped = pdf.textMapped();
    return out;
}

// ---- ExportActionBar ----

ExportActionBar::ExportActionBar(QWidget *parent)
    : QWidget(parent), m_image(new QPushButton(QStringLiteral("اشتراک تصویر"), this)),
      m_pdf(new QPushButton(QStringLiteral("خروجی PDF"), this))
{
    setObjectName(QStringLiteral("exportActionBar"));
    m_image->setObjectName(QStringLiteral("shareImageButton"));
    m_pdf->setObjectName(QStringLiteral("exportPdfButton"));
    setButtonVariant(m_image, ButtonVariant::filled);
    setButtonVariant(m_pdf, ButtonVariant::outlined);
    setThemedIcon(m_image, QStringLiteral("image"), TextTone::onPrimary, 20);
    setThemedIcon(m_pdf, QStringLiteral("picture_as_pdf"), TextTone::primary, 20);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 16);
    row->setSpacing(10);
    row->addWidget(m_image, 1);
    row->addWidget(m_pdf, 1);
    m_spinner = new BusySpinner(m_image);
    m_spinner->hide();
    connect(m_image, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            Q_EMIT shareImage();
    });
    connect(m_pdf, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            Q_EMIT exportPdf();
    });
}

void ExportActionBar::setBusy(bool busy)
{
    m_busy = busy;
    m_image->setEnabled(!busy);
    m_pdf->setEnabled(!busy);
    if (busy) {
        m_image->setText(QStringLiteral("در حال آماده‌سازی…"));
        // A blank icon of the spinner's size keeps its room in the centred group of
        // icon and words; the spinner turns over it.
        QPixmap blank(kSpinnerSide, kSpinnerSide);
        blank.fill(Qt::transparent);
        m_image->setIcon(QIcon(blank));
        m_image->setIconSize(QSize(kSpinnerSide, kSpinnerSide));
    } else {
        m_image->setText(QStringLiteral("اشتراک تصویر"));
        setThemedIcon(m_image, QStringLiteral("image"), TextTone::onPrimary, 20);
    }
    m_spinner->setVisible(busy);
    placeSpinner();
}

void ExportActionBar::setSidePadding(int left, int right)
{
    layout()->setContentsMargins(left, 12, right, 16);
}

void ExportActionBar::placeSpinner()
{
    // Where the style puts the icon: the group of icon, 4 pixels and words is
    // centred, the icon at its start side (the right).
    const int textW = qCeil(text_cache::advance(m_image->text(), m_image->font()));
    const int group = kSpinnerSide + 4 + textW;
    // On a narrow bar the busy words and the spinner take the room of the side padding.
    const int padding = qRound(currentTheme().scaled(20));
    setButtonCompact(m_image, m_busy && group > m_image->width() - 2 * padding);
    if (!m_spinner->isVisible())
        return;
    const int x = (m_image->width() + group) / 2 - kSpinnerSide;
    m_spinner->move(x, (m_image->height() - m_spinner->height()) / 2);
}

void ExportActionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSpinner();
}

void ExportActionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Theme &theme = currentTheme();
    p.fillRect(rect(), theme.surfaceColor);
    // The soft shadow above the bar.
    QLinearGradient shade(0, 0, 0, 8);
    shade.setColorAt(0, withOpacity(theme.scheme.shadow, theme.dark ? 0.35 : 0.10));
    shade.setColorAt(1, withOpacity(theme.scheme.shadow, 0));
    p.fillRect(QRect(0, 0, width(), 8), shade);
    if (theme.highContrast)
        p.fillRect(QRect(0, 0, width(), 1), theme.divider);
}

// ---- Period ----

ReportPeriod statementPeriodBounds(const PeriodChoice &choice, qint64 now)
{
    return reportPeriodBounds(choice.mode, choice.customFrom, choice.customTo, now);
}

QString periodLabel(const PeriodChoice &choice)
{
    switch (choice.mode) {
    case ReportRange::all:
        return QStringLiteral("همه سوابق");
    case ReportRange::month:
        return QStringLiteral("ماه جاری");
    case ReportRange::year:
        return QStringLiteral("سال جاری");
    case ReportRange::custom:
        break;
    }
    return QStringLiteral("از ") +
           (choice.customFrom ? formatJalaliDate(*choice.customFrom) : QStringLiteral("ابتدا")) +
           QStringLiteral(" تا ") +
           (choice.customTo ? formatJalaliDate(*choice.customTo) : QStringLiteral("امروز"));
}

PeriodFilterBar::PeriodFilterBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("periodFilterBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *chips = new QWidget(this);
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    const std::pair<ReportRange, QString> labels[] = {
        {ReportRange::all, QStringLiteral("همه")},
        {ReportRange::month, QStringLiteral("ماه جاری")},
        {ReportRange::year, QStringLiteral("سال جاری")},
        {ReportRange::custom, QStringLiteral("بازه دلخواه")},
    };
    for (const auto &[mode, label] : labels) {
        auto *chip = new ChoiceChip(label, chips);
        chipRow->addWidget(chip);
        m_chips.append(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, mode = mode] { setMode(mode); });
    }
    chipRow->addStretch(1);
    column->addWidget(chips);

    // The two days share a label size, smaller where a date needs it, or stand one
    // under the other.
    m_customRow = new ButtonRow(this);
    m_from = new QPushButton(m_customRow);
    m_to = new QPushButton(m_customRow);
    m_from->setObjectName(QStringLiteral("periodFromButton"));
    m_to->setObjectName(QStringLiteral("periodToButton"));
    for (QPushButton *button : {m_from, m_to}) {
        setButtonVariant(button, ButtonVariant::outlined);
        setThemedIcon(button, QStringLiteral("calendar_today"), TextTone::primary, 18);
        m_customRow->addButton(button);
    }
    const auto pick = [this](bool start) {
        const std::optional<qint64> current = start ? m_choice.customFrom : m_choice.customTo;
        std::optional<QDateTime> initial;
        if (current)
            initial = QDateTime::fromMSecsSinceEpoch(*current);
        QPointer<PeriodFilterBar> self(this);
        pickJalaliDate(initial, [self, start](std::optional<QDateTime> picked) {
            if (!self || !picked)
                return;
            if (start)
                self->setCustomFrom(picked->toMSecsSinceEpoch());
            else
                self->setCustomTo(picked->toMSecsSinceEpoch());
        });
    };
    connect(m_from, &QPushButton::clicked, this, [pick] { pick(true); });
    connect(m_to, &QPushButton::clicked, this, [pick] { pick(false); });
    column->addWidget(m_customRow);
    sync();
}

void PeriodFilterBar::setMode(ReportRange mode)
{
    m_choice.mode = mode;
    sync();
    Q_EMIT changed();
}

void PeriodFilterBar::setCustomFrom(std::optional<qint64> millis)
{
    m_choice.customFrom = millis;
    sync();
    Q_EMIT changed();
}

void PeriodFilterBar::setCustomTo(std::optional<qint64> millis)
{
    m_choice.customTo = millis;
    sync();
    Q_EMIT changed();
}

void PeriodFilterBar::sync()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(static_cast<int>(m_choice.mode) == i);
    m_customRow->setVisible(m_choice.mode == ReportRange::custom);
    m_from->setText(m_choice.customFrom ? QStringLiteral("از ") + formatJalaliDate(*m_choice.customFrom)
                                        : QStringLiteral("از تاریخ"));
    m_to->setText(m_choice.customTo ? QStringLiteral("تا ") + formatJalaliDate(*m_choice.customTo)
                                    : QStringLiteral("تا تاریخ"));
    m_customRow->labelsChanged();
}

// ---- ExportPage ----

QString tallStatementNotice()
{
    return QStringLiteral(
        "تصویر این صورت‌وضعیت آن‌قدر بلند است که کوچک و ناخوانا می‌شود. "
        "برای این طول، خروجی PDF را بگیرید یا بازه کوتاه‌تری انتخاب کنید.");
}

QString tallInvoiceNotice()
{
    return QStringLiteral(
        "تصویر این فاکتور آن‌قدر بلند است که کوچک و ناخوانا می‌شود. برای این "
        "طول، خروجی PDF را بگیرید.");
}

ExportPage::ExportPage(AppStore &store, const QString &title, PeriodStatementView *view,
                       const QString &filePrefix, const QString &shareText)
    : ExportPage(store, title, view, view, filePrefix, shareText)
{
}

ExportPage::ExportPage(AppStore &store, const QString &title, ReportView *view, const QString &filePrefix,
                       const QString &shareText)
    : ExportPage(store, title, view, nullptr, filePrefix, shareText)
{
}

ExportPage::ExportPage(AppStore &store, const QString &title, ReportView *view,
                       PeriodStatementView *statement, const QString &filePrefix, const QString &shareText)
    : Page(store), m_view(view), m_statement(statement), m_prefix(filePrefix), m_shareText(shareText)
{
    setTitle(title);
    setBodyPadding(12, 24);
    QVBoxLayout *column = scrollColumn();
    if (m_statement) {
        m_period = new PeriodFilterBar(this);
        column->addWidget(m_period);
        column->addSpacing(14);
        connect(m_period, &PeriodFilterBar::changed, this, [this] { refreshNow(); });
    }
    // A picture too tall for one PNG is drawn smaller than its own width: say so,
    // and how to mend it, before the manager sends a picture nobody can read.
    m_tallNotice = new QWidget(this);
    m_tallNotice->setObjectName(QStringLiteral("tallPictureNotice"));
    auto *row = new QHBoxLayout(m_tallNotice);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new IconLabel(QStringLiteral("warning_amber"), 20, TextTone::error, m_tallNotice), 0,
                   Qt::AlignTop);
    auto *text = new TextLabel(m_statement ? tallStatementNotice() : tallInvoiceNotice(), TextRole::bodySmall,
                               m_tallNotice);
    text->setTone(TextTone::error);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    m_tallNotice->hide();
    column->addWidget(m_tallNotice);
    column->addSpacing(10);
    m_preview = new ReportPreview(m_view, this);
    m_preview->setObjectName(QStringLiteral("reportPreview"));
    column->addWidget(m_preview);
    m_bar = new ExportActionBar(this);
    setBottomBar(m_bar);
    connect(m_bar, &ExportActionBar::shareImage, this, [this] { runExport(false); });
    connect(m_bar, &ExportActionBar::exportPdf, this, [this] { runExport(true); });
}

void ExportPage::refresh()
{
    if (!prepareView())
        return closeBecauseRecordIsGone();
    if (m_statement) {
        const PeriodChoice &choice = m_period->choice();
        m_statement->setPeriod(statementPeriodBounds(choice, nowMillis()), periodLabel(choice));
    }
    m_view->rebuild();
    m_tallNotice->setVisible(capturePixelRatio(m_view->reportHeight()) < 1.0);
}

void ExportPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    const QMargins margins = padding();
    m_bar->setSidePadding(margins.left(), margins.right());
}

void ExportPage::runExport(bool asPdf)
{
    if (m_busy)
        return;
    m_busy = true;
    m_bar->setBusy(true);
    // The picture is drawn on the next turn, after the bar has shown its busy state
    // and any pending refresh has brought the view up to date.
    QTimer::singleShot(0, this, guarded([this, asPdf] { finishExport(asPdf); }));
}

void ExportPage::finishExport(bool asPdf)
{
    const QPointer<ExportPage> self(this);
    // A page that was closed meanwhile shares nothing and shows nothing.
    const auto shown = [&self] { return self && !self->isClosing() && self->isVisible(); };
    try {
        const QByteArray bytes = asPdf ? reportPdf(m_view, m_shareText).bytes : capturePng(m_view);
        // The date after the drawing: an export across midnight takes the new day.
        const QString name =
            datedFileName(m_prefix, nowMillis(), asPdf ? QStringLiteral("pdf") : QStringLiteral("png"));
        if (!shown())
            return;
        shareFile(this, bytes, name, asPdf ? QStringLiteral("application/pdf") : QStringLiteral("image/png"),
                  m_shareText);
    } catch (const std::exception &e) {
        if (shown())
            showSnack(QStringLiteral("خطا در تهیه خروجی: ") + errorText(e), kDangerColor);
    }
    if (!shown())
        return;
    m_busy = false;
    m_bar->setBusy(false);
    Q_EMIT exportFinished();
}

} // namespace ravelto::ui
