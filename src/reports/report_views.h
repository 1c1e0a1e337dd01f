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

class UnitStatementView : public ReportView {
    Q_OBJECT
public:
    explicit UnitStatementView(const AppStore &store, QWidget *parent = nullptr);
    void setUnit(const Unit &unit) { m_unit = unit; }
    void setPeriod(const ReportPeriod &period, const QString &periodText);
    const UnitStatementFigures &figures() const { return m_figures; }
    ReportHeader header() const;
    // The three tiles: open debt, open credit, the final balance.
    void tiles(ReportTile (&out)[3]) const;
    bool showsDepositCard() const;

protected:
    void gather() override;
    double draw(ReportPainter &rp) const override;

private:
    const AppStore &m_store;
    Unit m_unit;
    ReportPeriod m_period;
    QString m_periodText;
    UnitStatementFigures m_figures;
    std::optional<BankCard> m_card;
    qint64 m_today = 0;
};

class UnitsStatementView : public ReportView {
    Q_OBJECT
public:
    explicit UnitsStatementView(const AppStore &store, QWidget *parent = nullptr);
    void setBuilding(const Building &building) { m_building = building; }
    void setPeriod(const ReportPeriod &period, const QString &periodText);
    const UnitsStatementFigures &figures() const { return m_figures; }
    ReportHeader header() const;
    void tiles(ReportTile (&out)[3]) const;

protected:
    void gather() override;
    double draw(ReportPainter &rp) const override;

private:
    double drawCard(ReportPainter &rp, double y, const UnitsStatementCard &card) const;
    const AppStore &m_store;
    Building m_building;
    ReportPeriod m_period;
    QString m_periodText;
    UnitsStatementFigures m_figures;
    std::optional<BankCard> m_card;
    qint64 m_today = 0;
};

class InvoiceImageView : public ReportView {
    Q_OBJECT
public:
    explicit InvoiceImageView(const AppStore &store, QWidget *parent = nullptr);
    void setInvoice(const Invoice &invoice) { m_invoice = invoice; }
    const InvoiceImageFigures &figures() const { return m_figures; }
    ReportHeader header() const;
    void tiles(ReportTile (&out)[3]) const;

protected:
    void gather() override;
    double draw(ReportPainter &rp) const override;

private:
    const AppStore &m_store;
    Invoice m_invoice;
    InvoiceImageFigures m_figures;
    std::optional<BankCard> m_card;
    qint64 m_today = 0;
};

} // namespace ravelto::ui
