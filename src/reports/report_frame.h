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
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;
class QTextLayout;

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

constexpr double kWidth = 720; // logical width of every picture
constexpr double kSide = 28;   // side padding of every block below the header
constexpr double kPixelRatio = 2.5;
// The longest side of a captured picture: 16384 pixels, what ImageMagick's
// default policy, many GPU-drawn viewers and the PDF's readers all take. A
// 720-wide picture then holds at most 1800 × 16384 pixels (118 MB at four bytes
// a pixel), so a long statement neither fails to open nor takes unbounded memory.
constexpr int kMaxPictureSide = 16384;
} // namespace report

// Drawing in a report picture: every call does nothing while measuring (no
// painter), and every height a call needs comes from font metrics alone, so the
// measuring pass and the painting pass lay out alike. Fonts are Vazirmatn at
// logical pixel sizes, independent of the application's text scale.
//
// A painter that clips (a band of a long picture, the part of the preview on
// screen) paints only what reaches its clip: every call outside it returns at
// once, before any text is shaped.
class ReportPainter {
public:
    explicit ReportPainter(QPainter *painter = nullptr);

    bool measuring() const { return m_painter == nullptr; }
    QPainter *painter() const { return m_painter; }
    // Whether anything between the two heights can show in what is painted
    // (false while measuring).
    bool visible(double top, double bottom) const;

    QFont font(double pixelSize, int weight = 400) const;
    double lineHeight(double pixelSize, int weight = 400) const;
    double textWidth(const QString &text, double pixelSize, int weight = 400) const;
    // The height of the text wrapped at words into the width.
    double wrappedHeight(const QString &text, double width, double pixelSize, int weight = 400) const;

    enum class Fit { elide, shrink };
    // One line, right to left, vertically centred in the rectangle, aligned
    // horizontally as asked; too long, it is elided or scaled down. Returns the
    // width the words take (0 when nothing is painted), shaped once for both.
    double text(const QRectF &rect, const QString &text, double pixelSize, int weight, const QColor &color,
                Qt::Alignment horizontal = Qt::AlignRight, Fit fit = Fit::elide);
    // Wrapped at words from the top of the rectangle.
    void wrappedText(const QRectF &rect, const QString &text, double pixelSize, int weight,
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

private:
    // The laid-out line drawn vertically centred in the rectangle.
    void drawLine(const QTextLayout &layout, const QRectF &rect, const QColor &color);

    QPainter *m_painter;
    double m_dpi;
    std::optional<QRectF> m_clip; // what the painter clips to, in the picture's coordinates
    mutable QHash<quint64, QFont> m_fonts;
};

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
    QSize sizeHint() const override;

Q_SIGNALS:
    void rebuilt();

protected:
    virtual void gather() = 0;
    // Draws the whole picture from y = 0 (background aside) and returns its height.
    virtual double draw(ReportPainter &rp) const = 0;
    void paintEvent(QPaintEvent *event) override;

private:
    double m_height = 0;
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
