#pragma once

// One invoice with everything done to it after it was issued: its status and
// collection progress, paid and open sums, cost items with every unit's share,
// the units owed money for items they paid, the unit share rows with their
// payment controls, document photos and the note; settle or reopen at the
// bottom. A full page, or embedded in the invoices tab's side pane.

#include "core/records.h"
#include "invoices/invoice_figures.h"
#include "kit/fitted_group.h"
#include "kit/layout.h"
#include "kit/page.h"

#include <QAbstractButton>
#include <QColor>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

class QPushButton;

namespace ravelto::ui {

class AttachmentGrid;
class SectionHeader;
class TextLabel;

// An outlined button taking an equal part of its row: icon and label, in a colour when given.
class InvoiceActionChip : public QAbstractButton {
    Q_OBJECT
public:
    InvoiceActionChip(const QString &icon, const QString &label, std::optional<QColor> color = std::nullopt,
                      QWidget *parent = nullptr);
    void set(const QString &icon, const QString &label, std::optional<QColor> color);
    QSize sizeHint() const override;
    // The label's size and lines, which its group chooses (InvoiceActionChips), and the
    // room it measured them in: the paint breaks the label where the group did (the
    // chip's own room is a rounding wider).
    void setLabelLayout(int pixelSize, bool wrapped, double room = 0);
    int labelPixelSize() const { return m_pixelSize; }
    bool labelWrapped() const { return m_wrapped; }
    // The label's font before any fitting, and its room in a chip of that width.
    static QFont labelFont();
    static double labelRoom(double chipWidth);

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString m_icon;
    std::optional<QColor> m_color;
    int m_pixelSize = 0; // 0: the label's own size
    bool m_wrapped = false;
    double m_room = 0; // 0: the chip's own
};

// The action chips, two by two in equal parts, their labels at one size: their own,
// or where a label does not fit its chip, the size the longest needs, never below the
// legible floor; where one does not fit even there, every label breaks over two
// lines at its own size and every chip is as tall as the tallest. The arrangement
// is a pure function of the width and the labels; a changed label is measured again
// by labelsChanged().
class InvoiceActionChips : public FittedGroup {
    Q_OBJECT
public:
    explicit InvoiceActionChips(const QList<InvoiceActionChip *> &chips, QWidget *parent = nullptr);
    // How the chips stand at a width (never stacked nor compact).
    Arrangement arrangementAt(int width) const;
    void labelsChanged();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    int heightAt(int width) const override;
    void place() override;

private:
    int rows() const { return int(m_chips.size() + 1) / 2; }
    // The room of a label in its half of the group at that width.
    static double labelRoomAt(int width);
    QList<InvoiceActionChip *> m_chips;
};

// The coloured header: title, status pill, building and date, total; progress,
// the paid-units line and the paid / open tiles.
class InvoiceHeaderCard : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceHeaderCard(QWidget *parent = nullptr);
    void setFigures(const InvoiceDetailFigures &figures);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // How the paid and open tiles stand at a width of the card: side by side, their
    // amounts at one size (their own, or the smaller one the longer needs, never
    // below the legible floor), or one under the other where an amount does not fit
    // its half even at the floor.
    struct Tiles {
        bool stacked = false;
        int pixelSize = 0; // 0: the amounts' own size
    };
    Tiles tilesAt(int width) const;
    // The upper part at a width of the card: the title on one line with the status pill
    // beside it where both fit, else the title over as many lines as it takes (at most
    // four) and the pill beside its last line, or under it where the line leaves too
    // little; the part grows with the lines.
    struct Upper {
        QStringList titleLines;
        QList<double> lineWidths;
        bool pillUnder = false;
        double height = 0;
    };
    Upper upperAt(int width) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString tileAmount(int tile) const;
    double tileHeight() const;
    HeightsByWidth m_heights;
    QString m_title, m_label, m_place, m_paidLine;
    QColor m_color;
    qint64 m_total = 0, m_paidSum = 0, m_openSum = 0;
    double m_ratio = 0;
};

// The cost items, each a row that expands to its unit shares: a tap on a row's
// head, or Enter or Space on the current row once Tab has reached the list (Up and
// Down move it).
class CostItemList : public QWidget {
    Q_OBJECT
public:
    CostItemList(const AppStore &store, QWidget *parent = nullptr);
    int currentRow() const { return m_current; }
    void setInvoice(const Invoice &invoice, const QList<InvoiceItem> &items);
    bool isExpanded(const QString &itemId) const { return m_expanded.contains(itemId); }
    void toggle(int index);
    QRect rowRect(int index) const;
    // What a row shows (tests): its subtitle and its share lines ("label\tamount").
    QString subtitleOf(int index) const;
    QStringList shareLinesOf(int index) const;
    // The lines a row's subtitle takes at the list's width (at most three), and the
    // width it wraps in: beside the amount, or under the title when any subtitle
    // would not fit on one line beside its amount and the amounts stand on the titles' line.
    int subtitleLines(int index) const;
    double subtitleRoom(int index) const;
    bool amountsOnTitleLine() const;
    // The rows' height at a width (kept per width).
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void setCurrent(int index);
    struct ShareLine {
        QString label;
        QString amount;
        bool own = false;
    };
    struct Row {
        InvoiceItem item;
        QString subtitle;
        QList<ShareLine> shares;
    };
    // The measures at a width (the list's own, or one a layout asks about).
    double roomBesideAmount(int index, int width) const;
    bool amountsOnTitleLineAt(int width) const;
    double subtitleRoomAt(int index, int width, bool amountsOnTitleLine) const;
    int subtitleLinesAt(int index, int width, bool amountsOnTitleLine) const;
    double collapsedHeightAt(int index, int width, bool amountsOnTitleLine) const;
    double heightAt(int index, int width, bool amountsOnTitleLine) const;
    double collapsedHeight(int index) const;
    double lineHeight() const;
    double heightOf(int index) const;
    const AppStore &m_store;
    QList<Row> m_rows;
    QSet<QString> m_expanded;
    HeightsByWidth m_heights;
    int m_current = -1;
};

// The units that paid items for the others and are owed for them.
class CreditorList : public QWidget {
    Q_OBJECT
public:
    explicit CreditorList(QWidget *parent = nullptr);
    void setCreditors(const QList<CreditorFigures> &creditors);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }
    // Whether the badges stand under the texts (a narrow list, where a title or a
    // card line would not fit beside its badge), and the room of the texts.
    bool isStacked() const;
    static bool badgesStacked(const QList<CreditorFigures> &creditors, int width);
    static double textRoom(int width, double badgeWidth);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double rowHeight(bool stacked) const;
    QList<CreditorFigures> m_creditors;
    HeightsByWidth m_heights;
};

// The rows of the units' shares: tick box, avatar, label, share; the payment
// state under it with the partial-payment and SMS buttons. A tap anywhere ticks
// or unticks; a long press opens the partial-payment dialog. From the keyboard,
// as a list of records answers it: Tab reaches the list at its current row,
// Up and Down move the row, Enter or Space ticks or unticks it, and Tab (or Left
// and Right) walks the row's partial-payment and SMS buttons before it leaves.
class UnitShareList : public QWidget {
    Q_OBJECT
public:
    enum class Part { row, partial, sms };
    UnitShareList(AppStore &store, QWidget *parent = nullptr);
    void setRows(const Invoice &invoice, const QList<UnitShareFigures> &rows);
    const QList<UnitShareFigures> &rows() const { return m_rows; }
    // Where the keyboard is: the current row (-1 before the list had the focus) and
    // the part of it Enter presses.
    int currentRow() const { return m_current; }
    Part currentPart() const { return m_part; }
    QRect rowRect(int index) const;
    QRect tickRect(int index) const;
    QRect partialRect(int index) const;
    QRect smsRect(int index) const;
    // The status line of a row (tests).
    static QString statusText(const UnitShareFigures &row);
    // Where a row's parts stand, measured from the row's own top left. A list
    // whose every label fits on its first line beside the share keeps the share
    // there and the status beside the buttons; otherwise (a narrow window) every
    // row is stacked: the label has the first line to itself, the share and the
    // buttons the second, the status the lines below. A label or a status takes
    // at most two lines and its row grows with them.
    struct RowLayout {
        bool stacked = false;
        int labelLines = 1;
        int statusLines = 0;
        QRectF tick, avatar, label, money, status, partial, sms;
        double height = 0;
    };
    static bool rowsStacked(const QList<UnitShareFigures> &rows, int width);
    static RowLayout layoutRow(const UnitShareFigures &row, int width, bool stacked, bool rtl);
    // Whether a label wraps onto a second line in a list of that width.
    static bool labelTakesTwoLines(const UnitShareFigures &row, int width);
    const RowLayout &rowLayout(int index) const
    {
        layOutRows();
        return m_layouts[index];
    }
    // The rows' height at a width: the rows laid out there (kept per width).
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;

private:
    int rowAt(const QPoint &pos) const;
    void longPress();
    // The parts of a row the keyboard stops at, in reading order.
    QList<Part> partsOf(int index) const;
    bool stepPart(bool forward);
    void setCurrent(int index, Part part);
    void press(int index, Part part);
    // The rows at the widget's width, laid out when the width, the look or the rows changed.
    void layOutRows() const;
    static QList<RowLayout> rowsAt(const QList<UnitShareFigures> &rows, int width, bool rtl,
                                   QList<double> *tops);
    AppStore &m_store;
    Invoice m_invoice;
    QList<UnitShareFigures> m_rows;
    mutable QList<double> m_tops;       // the top of every row, then the bottom of the last
    mutable QList<RowLayout> m_layouts; // every row's, at the width and look below
    mutable int m_rowsWidth = -1;
    mutable quint64 m_rowsGeneration = 0;
    HeightsByWidth m_heights;
    QTimer m_press;
    int m_pressed = -1;
    bool m_longPressed = false;
    int m_current = -1;
    Part m_part = Part::row;
};

class InvoiceDetailPage : public Page {
    Q_OBJECT
public:
    InvoiceDetailPage(AppStore &store, QString invoiceId, bool embedded = false,
                      std::function<void()> onClose = {}, QWidget *parent = nullptr);

    const QString &invoiceId() const { return m_invoiceId; }
    bool isEmbedded() const { return m_embedded; }
    const std::optional<InvoiceDetailFigures> &figures() const { return m_figures; }

    InvoiceHeaderCard *header() const { return m_header; }
    CostItemList *items() const { return m_items; }
    UnitShareList *shares() const { return m_shares; }
    AttachmentGrid *photos() const { return m_photos; }
    // The bottom button that shows now.
    QPushButton *bottomButton() const;
    InvoiceActionChip *quickPayChip() const { return m_quickPay; }
    InvoiceActionChip *copyChip() const { return m_copy; }
    InvoiceActionChip *imageChip() const { return m_image; }
    InvoiceActionChip *activeChip() const { return m_active; }
    QWidget *creditorsSection() const { return m_creditorsSection; }
    QWidget *noteSection() const { return m_noteSection; }
    TextLabel *noteText() const { return m_note; }
    QWidget *photoHint() const { return m_photoHint; }

    // The actions of the page (buttons and shortcuts call these).
    void edit();
    void remove();
    void toggleActive();
    void copyNote();
    void bottomAction();

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *section(SectionHeader *header, QWidget *content, QWidget **holder = nullptr);

    QString m_invoiceId;
    bool m_embedded;
    std::function<void()> m_onClose;
    std::optional<InvoiceDetailFigures> m_figures;

    InvoiceHeaderCard *m_header;
    InvoiceActionChip *m_quickPay;
    InvoiceActionChip *m_copy;
    InvoiceActionChip *m_image;
    InvoiceActionChip *m_active;
    InvoiceActionChips *m_chips;
    CostItemList *m_items;
    QWidget *m_creditorsSection;
    CreditorList *m_creditors;
    UnitShareList *m_shares;
    AttachmentGrid *m_photos;
    QWidget *m_photoHint;
    QWidget *m_noteSection;
    TextLabel *m_note;
    QWidget *m_bottomBar;
    QPushButton *m_reopen;
    QPushButton *m_settle;
    QPushButton *m_waiting;
};

} // namespace ravelto::ui
