#pragma once

// The frame the three report pictures share (unit statement, all-units
// statement, invoice image): one right-to-left column 720 logical pixels wide on
// white, a header band with a gradient, the logo, the title block, an optional
// status block and the QR code of the deposit card, the sections of the picture,
// a row of summary tiles and the footer with the deposit-card box.
//
// The pictures go to residents as files, so they keep their own fixed colours
// whatever the application's theme: every colour below is painted as it
// stands. A picture is drawn by one function that runs twice: once without a
// painter to measure its height, once with one to paint.

#include "core/records.h"
#include "kit/theme.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace ravelto::platform {
class PdfTextLog;
}

namespace ravelto::ui {

namespace report {
// Colours that carry a meaning in the pictures.
inline const QColor kGreen = status::kSettled;        // paid, received, settled, the paid total
inline const QColor kBlue = status::kAllPaid;         // a credit of the unit; all units paid
inline const QColor kAmber = status::kPartial;        // some units paid
inline const QColor kRed = status::kDebt;             // unpaid, open debt
inline const QColor kGrey = QColor(0x6B, 0x72, 0x80); // nothing open; dates, captions, footer
inline const QColor kText = QColor(0x1E, 0x1B, 0x4B); // default text; the invoice total
inline const QColor kBorder = QColor(0xE8, 0xE9, 0xF3);
inline const QColor kRowAlt = QColor(0xFA, 0xFA, 0xFE);
inline const QColor kBoxFill = QColor(0xF4, 0xF5, 0xFB);
inline const QColor kHeadStrip = QColor(0xF8, 0xF8, 0xFD);
inline const QColor kDot = QColor(0x9C, 0xA3, 0xAF);
inline const QColor kIndigo = QColor(0x63, 0x66, 0xF1);
inline const QColor kViolet = QColor(0x8B, 0x5C, 0xF6);
inline const QColor kSky = QColor(0x0E, 0xA5, 0xE9);
inline const QColor kRose = QColor(0xF4, 0x3F, 0x5E);
inline const QColor kOrange = QColor(0xF9, 0x73, 0x16);

constexpr double kWidth = 720;        // logical width of every picture
constexpr double kSide = 28;          // side padding of every block below the header
constexpr double kBottomPadding = 22; // the white below the footer line
constexpr double kPixelRatio = 2.5;
// The longest side of a captured picture: 16384 pixels, what ImageMagick's
// default policy, many GPU-drawn viewers and the PDF's readers all take. A
// 720-wide picture then holds at most 1800 × 16384 pixels (118 MB at four bytes
// a pixel), so a long statement neither fails to open nor takes unbounded memory.
constexpr int kMaxPictureSide = 16384;
} // namespace report

// Where a page of a document may begin. Breaks between the picture's groups
// (after the header, between sections and unit cards, before the summary and
// the footer) are preferred to breaks between the rows of one group. A page that
// begins inside a group may repeat the group's head at its top (a unit card's
// head marked as continued, a table's column header): the view's number for
// what it repeats (ReportView::drawRepeat) and the height it takes.
struct ReportBreak {
    double y = 0;
    bool betweenGroups = false;
    int repeat = -1;
    double repeatHeight = 0;
};

// One page's part of the picture, from top to bottom (logical pixels), and what
// the page repeats above it (a ReportBreak's).
struct PageSpan {
    double top = 0;
    double bottom = 0;
    int repeat = -1;
    double repeatHeight = 0;
    bool operator==(const PageSpan &) const = default;
};

// Drawing in a report picture: every call does nothing while measuring (no
// painter), and every height a call needs comes from one shaping of the text on
// a fixed measuring device, so the measuring pass and the painting pass lay out
// alike whatever they paint on (a PNG band, the preview, a PDF page). Fonts are
// Vazirmatn at logical pixel sizes, independent of the application's text
// scale. Texts that can be long (names, titles, addresses, row titles) wrap at
// words onto as many lines as they need: nothing is cut.
//
// The picture is laid out at a width of its own: 720 for the picture and the
// preview, narrower for a document, whose texts are then larger on the page. A
// document may also raise every text below a floor to it.
//
// A painter that clips (a band of a long picture, the part of the preview on
// screen) paints only what reaches its clip: every call outside it returns at
// once, before any text is shaped. A page of a document shows one band exactly:
// nothing outside it is drawn at all, and a box the band cuts is closed at its
// edge.
class ReportPainter {
public:
    explicit ReportPainter(QPainter *painter = nullptr, double width = report::kWidth,
                           double minimumTextSize = 0);

    bool measuring() const { return m_painter == nullptr; }
    // A document's page: every glyph drawn is told to its text log.
    void setTextLog(platform::PdfTextLog *log) { m_textLog = log; }
    QPainter *painter() const { return m_painter; }
    // The width the picture is laid out at (logical pixels).
    double width() const { return m_width; }
    // Whether anything between the two heights can show in what is painted
    // (false while measuring).
    bool visible(double top, double bottom) const;

    // A page of a document shows the picture from top to bottom; a box that
    // begins above the band reaches boxReach above it, around what the page
    // repeats of it there.
    void setPageBand(double top, double bottom, double boxReach = 0);
    // The rectangle as the page shows it: cut to the page's band, if any.
    QRectF onPage(const QRectF &rect) const;
    // A box (a card, a table) as the page shows it: cut to the band, but reaching
    // up around a repeated head.
    QRectF boxOnPage(const QRectF &rect) const;
    // The thin border of a box already placed on the page.
    void strokeBox(const QRectF &rect, double radius, const QColor &color);

    // Records, while measuring, that a page may begin at y, and what a page that
    // begins there repeats at its top.
    void allowBreak(double y, bool betweenGroups = false, int repeat = -1, double repeatHeight = 0);
    const QList<ReportBreak> &breaks() const { return m_breaks; }

    // The size a text of that size is drawn at (the document's floor applied).
    double textSize(double pixelSize) const { return qMax(pixelSize, m_minimumTextSize); }
    double lineHeight(double pixelSize, int weight = 400) const;
    double textWidth(const QString &text, double pixelSize, int weight = 400) const;
    // The height of the text wrapped at words into the width (one line at least).
    double textHeight(const QString &text, double width, double pixelSize, int weight = 400) const;

    // One line, right to left, vertically centred in the rectangle, aligned
    // horizontally as asked; too long, it is scaled down to fit (amounts, the
    // words of a pill), never below the document's floor. Returns the width the
    // words take (0 when nothing is painted).
    double text(const QRectF &rect, const QString &text, double pixelSize, int weight, const QColor &color,
                Qt::Alignment horizontal = Qt::AlignRight);
    // Wrapped at words into the rectangle's width from its top, each line
    // aligned as asked. Returns its height (textHeight).
    double paragraph(const QRectF &rect, const QString &text, double pixelSize, int weight,
                     const QColor &color, Qt::Alignment horizontal = Qt::AlignRight);
    void fillRect(const QRectF &rect, const QColor &color);
    void fillRounded(const QRectF &rect, double radius, const QColor &color);
    void strokeRounded(const QRectF &rect, double radius, const QColor &color, double width = 1);
    void ellipse(const QRectF &rect, const QColor &color);
    void icon(const QRectF &rect, const QString &name, const QColor &color, double pixelSize);
    void hline(double x1, double x2, double y, const QColor &color);

    // A pill: fully rounded, the colour at 12 %, padding 10 by 4, the words in
    // the colour (11.5 bold), optionally an icon before them.
    QSizeF pillSize(const QString &words, const QString &icon = {}, double iconSize = 14) const;
    // Its height alone, whatever the words.
    double pillHeight(const QString &icon = {}, double iconSize = 14) const;
    void pill(const QRectF &rect, const QString &words, const QColor &color, const QString &icon = {},
              double iconSize = 14);

    // The blocks of a picture (a unit card, a row of a section), counted in the
    // order they are drawn. While measuring, each block's height is kept in the
    // heights handed over; a painting pass over the same layout finds them, so a
    // block that does not reach what it paints is passed over without laying
    // out its texts again.
    void keepBlockHeights(QList<double> *heights) { m_blockHeights = heights; }
    // The next block's number.
    qsizetype beginBlock() { return m_nextBlock++; }
    // The block's height as measured, when this pass knows it.
    std::optional<double> knownBlockHeight(qsizetype block) const;
    void setBlockHeight(qsizetype block, double height);

    // The smallest text drawn so far, in the units of the painter's device (a
    // PDF page's points), the painter's scale applied; 0 before any text.
    double smallestTextDrawn() const { return m_smallestText; }

private:
    void noteTextDrawn(double pixelSize);

    QPainter *m_painter;
    platform::PdfTextLog *m_textLog = nullptr;
    double m_width;
    double m_minimumTextSize;
    std::optional<QRectF> m_clip; // what the painter clips to, in the picture's coordinates
    std::optional<std::pair<double, double>> m_band;
    double m_boxReach = 0;
    QList<ReportBreak> m_breaks;
    QList<double> *m_blockHeights = nullptr;
    qsizetype m_nextBlock = 0;
    double m_smallestText = 0;
};

// Tests see every text drawn, whole as it was handed over, with the rectangle
// it was given (nullptr: nothing kept).
struct DrawnText {
    QString text;
    QRectF rect;
};
void recordDrawnTextsForTesting(QList<DrawnText> *texts);

// The text as a document shows it: a carriage return or a line feed (a pair of
// them counted once), a tab and any other control character read as one space.
QString documentText(const QString &text);

// The header band.
struct ReportHeader {
    QColor gradientFrom;
    QColor gradientTo;
    QString title;
    QString subtitle;
    std::optional<QString> periodText; // "بازه گزارش: " + the label, on the statements
    bool large = false;                // the invoice image: title 22, subtitle 13.5
    struct Status {
        QString words;
        QColor color;
        qint64 amount = 0;
    };
    std::optional<Status> status;
    QString qrText; // digitsOnly of the default card's number; empty: no QR block
};

struct ReportTile {
    QString label;
    qint64 amount = 0;
    QColor color;
};

// The picture's pieces, each drawn at y and returning the y below it.
double drawReportHeader(ReportPainter &rp, double y, const ReportHeader &header);
double drawSummaryRow(ReportPainter &rp, double y, const ReportTile (&tiles)[3]);
double drawReportFooter(ReportPainter &rp, double y, const std::optional<BankCard> &card, qint64 today);
// The deposit-card sentence: "شماره کارت واریز: " + the card number (isolated
// left to right) + " به نام " + holder + (" (" + bank + ")").
QString depositCardText(const BankCard &card);
// A section title (bold) at the side padding; returns the y below it.
double drawSectionTitle(ReportPainter &rp, double y, const QString &title, double size);
// The white background of the whole picture.
void drawReportBackground(ReportPainter &rp, double height);

// The logo of the pictures (the bundled image), or a null image when it cannot
// be loaded (logoFallback stands in).
const QImage &reportLogo();
void setReportLogoForTesting(std::optional<QImage> logo);

// The base of the three pictures: a widget exactly 720 wide, as tall as its
// content, that paints the picture in its fixed colours. A subclass gathers its
// figures in rebuild() and draws them in draw().
class ReportView : public QWidget {
    Q_OBJECT
public:
    explicit ReportView(QWidget *parent = nullptr);

    // Gathers the figures again and lays the picture out (the height may change).
    void rebuild();
    // Draws the whole picture at logical coordinates (0, 0)–(720, height).
    void paintReport(QPainter &painter) const;
    double reportHeight() const { return m_height; }

    // The picture laid out at another width (a document's), with the document's
    // floor for its texts: its height and where its pages may begin. The figures
    // are the last rebuild's.
    struct Layout {
        double height = 0;
        QList<ReportBreak> breaks;
    };
    Layout layOut(double width, double minimumTextSize) const;
    // Draws the band of the picture laid out so, with (0, top) at the painter's
    // origin, or what it repeats there and the band below it. Returns the
    // smallest text drawn (see ReportPainter). On a document's page the glyphs
    // drawn are told to its text log.
    double paintBand(QPainter &painter, double width, double minimumTextSize, const PageSpan &band,
                     platform::PdfTextLog *textLog = nullptr) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void rebuilt();

protected:
    virtual void gather() = 0;
    // Draws the whole picture from y = 0 (background aside) and returns its height.
    virtual double draw(ReportPainter &rp) const = 0;
    // Draws, from y down, what a page repeats at its top (a ReportBreak's repeat).
    virtual void drawRepeat(ReportPainter &rp, int repeat, double y) const;
    void paintEvent(QPaintEvent *event) override;

private:
    // The heights of the blocks of a layout (see ReportPainter::beginBlock),
    // measured at its width and floor since the last rebuild.
    QList<double> *blockHeights(double width, double minimumTextSize) const;

    double m_height = 0;
    mutable QHash<QPair<double, double>, QList<double>> m_blockHeights;
};

// The preview of a picture on its page: a rounded box with a soft shadow holding
// the picture scaled to the width at hand (never wider than its own 720). It
// takes the view over as a hidden child: the view is drawn, never laid out.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(ReportView *view, QWidget *parent = nullptr);
    ReportView *view() const { return m_view; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double scaleFor(int width) const;
    ReportView *m_view;
};

} // namespace ravelto::ui
