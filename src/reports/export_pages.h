#pragma once

// The three export pages: a unit's statement (from the unit page), the
// statement of every unit of a building (from the building page's actions) and
// one invoice (from the invoice detail page and the invoice actions). Each shows
// its picture as a preview and shares it as a PNG picture or a PDF of as many A4
// pages as it needs; the two statements first offer the period chips.

#include "reports/export_pipeline.h"
#include "reports/report_views.h"

namespace ravelto::ui {

class UnitStatementExportPage : public ExportPage {
    Q_OBJECT
public:
    UnitStatementExportPage(AppStore &store, QString unitId);
    UnitStatementView *statementView() const { return m_statement; }

protected:
    bool prepareView() override;

private:
    QString m_unitId;
    UnitStatementView *m_statement;
};

class UnitsStatementExportPage : public ExportPage {
    Q_OBJECT
public:
    UnitsStatementExportPage(AppStore &store, QString buildingId);
    UnitsStatementView *statementView() const { return m_statement; }

protected:
    bool prepareView() override;

private:
    QString m_buildingId;
    UnitsStatementView *m_statement;
};

// An invoice whose deletion waits behind its undo snackbar is still shown.
class InvoiceImageExportPage : public ExportPage {
    Q_OBJECT
public:
    InvoiceImageExportPage(AppStore &store, QString invoiceId);
    InvoiceImageView *imageView() const { return m_image; }

protected:
    bool prepareView() override;

private:
    QString m_invoiceId;
    InvoiceImageView *m_image;
};

// Push the export pages: one unit's statement, the all-units statement of a
// building, the image of an invoice.
void openUnitStatement(AppStore &store, const QString &unitId);
void openUnitsStatement(AppStore &store, const QString &buildingId);
void openInvoiceImageExport(AppStore &store, const QString &invoiceId);

} // namespace ravelto::ui
