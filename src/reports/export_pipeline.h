#pragma once

// How a report picture leaves the application: as a PNG drawn off screen at 2.5
// times its logical size (never grabbed from the screen; less for a picture too
// tall for the pixel budget) and encoded while it is drawn, or as a PDF whose
// A4 pages are drawn from the same painting, laid out for the page; then
// written into a private export folder and handed to the share sheet. And the pieces the three export pages
// share: the bottom bar with its two buttons, the period chips of the two statements, and the page itself.

#include "core/report_figures.h"
#include "kit/page.h"
#include "reports/report_frame.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QPushButton;
class QHBoxLayout;

namespace ravelto::ui {

class ButtonRow;
class ChoiceChip;
class PeriodStatementView;

// ---- Capture and files ----

// The pixels per logical pixel of a 720-wide picture of that height: 2.5
// while its height stays within report::kMaxPictureSide pixels, less for a
// picture so tall that it would not.
double capturePixelRatio(double reportHeight);
// The picture drawn into an image at capturePixelRatio: a 720-wide view gives
// 1800 pixels (height rounded up) unless it is too tall for the budget. Throws
// an Error when there is no view or it has no height.
QImage captureImage(const ReportView *view);
// The same picture as PNG bytes, drawn and encoded a band of rows at a time
// (the picture is never held whole), the one rendering an export makes.
QByteArray capturePng(const ReportView *view);

// ---- The document ----

// The pages of a document: A4 portrait, 24 pt margins on every side, the
// picture laid out at kDocumentWidth across the width inside them, a scale at
// which no text is smaller than kSmallestPoints.
namespace document {
// A4 (210 × 297 mm) as a PDF page carries it, in whole points.
constexpr double kPageWidth = 595;     // points
constexpr double kPageHeight = 842;    // points
constexpr double kMargin = 24;         // points, every side
constexpr double kDocumentWidth = 636; // logical pixels
constexpr double kSmallestPoints = 9;
// Points a logical pixel.
constexpr double kScale = (kPageWidth - 2 * kMargin) / kDocumentWidth;
} // namespace document

// The picture cut into pages of pageHeight at its breaks: each page ends at
// the last break that fits, or earlier at the last break between groups when
// that still fills two thirds of it; a row taller than a whole page is cut
// where the page ends. A page that begins at a break with a repeat has that
// much less room below it.
QList<PageSpan> paginate(double height, const QList<ReportBreak> &breaks, double pageHeight);

struct ReportPdf {
    QByteArray bytes;
    int pages = 0;
    QList<PageSpan> spans;         // what each page shows of the picture laid out for it
    double smallestTextPoints = 0; // the smallest text drawn on any page
    bool textMapped = false;       // its text reads back as drawn (PdfPages::textMapped)
};
// The picture as a PDF over as many pages as it needs: the header at the top
// of the first page, cut only between rows, "صفحه N از M" at the foot of every
// page, its texts as text that reads back as drawn. Throws an Error when there is no view or it has no
// height.
// Without its text layer (textLayer false) the glyphs read back only as Qt
// maps them, which only the benchmarks ask for, to weigh what the layer costs.
ReportPdf reportPdf(const ReportView *view, const QString &title, bool textLayer = true);
// "صفحه N از M" in Persian digits.
QString pageNumberText(int page, int pages);

// ---- The bar at the bottom of an export page ----

class ExportActionBar : public QWidget {
    Q_OBJECT
public:
    explicit ExportActionBar(QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QPushButton *imageButton() const { return m_image; }
    QPushButton *pdfButton() const { return m_pdf; }
    // The side padding of the row (the page's, so the buttons line up with the content).
    void setSidePadding(int left, int right);
    // The spinner shown on the image button while busy.
    QWidget *spinner() const { return m_spinner; }

Q_SIGNALS:
    void shareImage();
    void exportPdf();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSpinner();
    QPushButton *m_image;
    QPushButton *m_pdf;
    QWidget *m_spinner;
    bool m_busy = false;
};

// ---- The period of the statements ----

// The chosen period of a statement page: a range and the two custom days (kept
// while another range is chosen, shown again when custom comes back).
struct PeriodChoice {
    ReportRange mode = ReportRange::all;
    std::optional<qint64> customFrom;
    std::optional<qint64> customTo;
};

// The bounds at the instant: all none; month and year from the first day of the
// current Jalali month or year, no end; custom from the start of the first day
// to the last millisecond of the last day.
ReportPeriod statementPeriodBounds(const PeriodChoice &choice, qint64 now);
// "همه سوابق", "ماه جاری", "سال جاری", or "از … تا …" ("ابتدا" / "امروز" for a
// day not picked).
QString periodLabel(const PeriodChoice &choice);

// The four chips ("همه", "ماه جاری", "سال جاری", "بازه دلخواه") and, for a custom
// range, the two day buttons that open the date picker.
class PeriodFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit PeriodFilterBar(QWidget *parent = nullptr);
    const PeriodChoice &choice() const { return m_choice; }
    void setMode(ReportRange mode);
    void setCustomFrom(std::optional<qint64> millis);
    void setCustomTo(std::optional<qint64> millis);
    QList<ChoiceChip *> chips() const { return m_chips; }
    QPushButton *fromButton() const { return m_from; }
    QPushButton *toButton() const { return m_to; }

Q_SIGNALS:
    void changed();

private:
    void sync();
    PeriodChoice m_choice;
    QList<ChoiceChip *> m_chips;
    ButtonRow *m_customRow;
    QPushButton *m_from;
    QPushButton *m_to;
};

// ---- The export page ----

// What the export pages say of a picture too tall for one PNG: the statements
// (a shorter period helps) and the invoice image.
QString tallStatementNotice();
QString tallInvoiceNotice();

// The page of one picture: the app bar, optionally the period chips, the
// preview, and the bar with "اشتراک تصویر" and "خروجی PDF". An export draws the
// picture, makes the PDF when asked, names the file with today's Jalali date
// and opens the share sheet; the page stays open. While it runs both buttons
// are disabled and a second press does nothing. A failure shows
// "خطا در تهیه خروجی: " and the error in red.
class ExportPage : public Page {
    Q_OBJECT
public:
    // A statement's page: its period chips choose the period the view covers.
    ExportPage(AppStore &store, const QString &title, PeriodStatementView *view, const QString &filePrefix,
               const QString &shareText);
    // A page without a period (the invoice image).
    ExportPage(AppStore &store, const QString &title, ReportView *view, const QString &filePrefix,
               const QString &shareText);

    ReportView *view() const { return m_view; }
    ReportPreview *preview() const { return m_preview; }
    ExportActionBar *actionBar() const { return m_bar; }
    PeriodFilterBar *periodBar() const { return m_period; }
    // Shown while the picture is too tall to stay legible as one PNG (the PDF
    // keeps its size over more pages).
    QWidget *tallNotice() const { return m_tallNotice; }
    bool isBusy() const { return m_busy; }
    // Starts an export; returns at once (the picture is drawn on the next turn).
    void runExport(bool asPdf);

Q_SIGNALS:
    // An export ended, shared or failed (tests).
    void exportFinished();

protected:
    // Looks the record up; false when it has gone (the page then closes).
    virtual bool prepareView() = 0;
    void refresh() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ExportPage(AppStore &store, const QString &title, ReportView *view, PeriodStatementView *statement,
               const QString &filePrefix, const QString &shareText);
    void finishExport(bool asPdf);

    ReportView *m_view;
    PeriodStatementView *m_statement;
    ReportPreview *m_preview;
    ExportActionBar *m_bar;
    PeriodFilterBar *m_period = nullptr;
    QWidget *m_tallNotice = nullptr;
    QString m_prefix;
    QString m_shareText;
    bool m_busy = false;
};

} // namespace ravelto::ui
