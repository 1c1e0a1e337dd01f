#pragma once

// The three report pictures: one unit's statement, the statement of every unit
// of a building, and one invoice. Each is given its record (and the statements
// their period) and then rebuilt; it gathers its figures from the store and
// draws them in the report frame.

#include "core/records.h"
#include "core/report_figures.h"
#include "reports/report_frame.h"
#include "reports/statement_figures.h"

#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// What the three pictures share: the store they read, the default bank card
// (its QR code in the header, the deposit-card box in the footer) and the day
// they are drawn on, gathered again with the picture's own figures on every
// rebuild. Each picture gives its header and its three summary tiles, and
// draws its sections between them.
class StoreReportView : public ReportView {
    Q_OBJECT
public:
    virtual ReportHeader header() const = 0;
    // The summary row's three tiles, from the start side.
    virtual void tiles(ReportTile (&out)[3]) const = 0;

protected:
    StoreReportView(const AppStore &store, QWidget *parent);
    virtual void gatherFigures() = 0;
    // A header band in the two colours with its title, its subtitle and the
    // deposit card's QR code (when the card has a number).
    virtual ReportHeader frameHeader(const QColor &from, const QColor &to, const QString &title,
                                     const QString &subtitle) const;
    // The summary row `summaryTop` below y and the footer `footerTop` below the
    // row, with the deposit-card box when asked and there is a card; returns the
    // picture's height.
    double drawSummaryAndFooter(ReportPainter &rp, double y, double summaryTop, double footerTop,
                                bool depositCard) const;

    const AppStore &m_store;
    std::optional<BankCard> m_card;
    qint64 m_today = 0;

private:
    void gather() final;
};

// The two statements: the period they cover, and its label in the header.
class PeriodStatementView : public StoreReportView {
    Q_OBJECT
public:
    void setPeriod(const ReportPeriod &period, const QString &periodText);

protected:
    using StoreReportView::StoreReportView;
    ReportHeader frameHeader(const QColor &from, const QColor &to, const QString &title,
                             const QString &subtitle) const override;

    ReportPeriod m_period;
    QString m_periodText;
};

class UnitStatementView : public PeriodStatementView {
    Q_OBJECT
public:
    explicit UnitStatementView(const AppStore &store, QWidget *parent = nullptr);
    void setUnit(const Unit &unit) { m_unit = unit; }
    const UnitStatementFigures &figures() const { return m_figures; }
    ReportHeader header() const override;
    // Open debt, open credit, the final balance.
    void tiles(ReportTile (&out)[3]) const override;
    bool showsDepositCard() const;

protected:
    void gatherFigures() override;
    double draw(ReportPainter &rp) const override;
    // A page that goes on with a section's rows repeats its title, marked as continued.
    void drawRepeat(ReportPainter &rp, int repeat, double y) const override;

private:
    Unit m_unit;
    UnitStatementFigures m_figures;
};

class UnitsStatementView : public PeriodStatementView {
    Q_OBJECT
public:
    explicit UnitsStatementView(const AppStore &store, QWidget *parent = nullptr);
    void setBuilding(const Building &building) { m_building = building; }
    const UnitsStatementFigures &figures() const { return m_figures; }
    ReportHeader header() const override;
    void tiles(ReportTile (&out)[3]) const override;

protected:
    void gatherFigures() override;
    double draw(ReportPainter &rp) const override;
    // A page that goes on with a card repeats its head, marked as continued.
    void drawRepeat(ReportPainter &rp, int repeat, double y) const override;

private:
    double drawCard(ReportPainter &rp, double y, const UnitsStatementCard &card, int index) const;
    Building m_building;
    UnitsStatementFigures m_figures;
};

class InvoiceImageView : public StoreReportView {
    Q_OBJECT
public:
    explicit InvoiceImageView(const AppStore &store, QWidget *parent = nullptr);
    void setInvoice(const Invoice &invoice) { m_invoice = invoice; }
    const InvoiceImageFigures &figures() const { return m_figures; }
    ReportHeader header() const override;
    void tiles(ReportTile (&out)[3]) const override;

protected:
    void gatherFigures() override;
    double draw(ReportPainter &rp) const override;
    // A page that goes on with the table of shares repeats its column header.
    void drawRepeat(ReportPainter &rp, int repeat, double y) const override;

private:
    Invoice m_invoice;
    InvoiceImageFigures m_figures;
};

} // namespace ravelto::ui
