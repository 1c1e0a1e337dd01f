/*
 * Binds three report views to the shared export page, one per kind of record. Each page keeps only
 * the id of its record. On every refresh the base class calls prepareView, which fetches the
 * record and hands it to the view; the base then sets the period, where there is one, and rebuilds
 * the picture. The open functions push a new page for the given id.
 */
#include "reports/export_pages.h"

#include "core/store.h"
#include "kit/navigator.h"

namespace ravelto::ui {

// The view is created inside the base call, so the typed pointer can only be taken from view()
// afterwards. The cast relies on that being the same type as the one created here.
UnitStatementExportPage::UnitStatementExportPage(AppStore &store, QString unitId)
    : ExportPage(store, QStringLiteral("خروجی صورت‌وضعیت واحد"),
                 new UnitStatementView(store), QStringLiteral("unit-statement-"),
                 QStringLiteral("صورت‌وضعیت مالی واحد")),
      m_unitId(std::move(unitId)), m_statement(static_cast<UnitStatementView *>(view()))
{
    setObjectName(QStringLiteral("unitStatementExportPage"));
}

bool UnitStatementExportPage::prepareView()
{
    const Unit *unit = store().unit(m_unitId);
    // False makes refresh close the page, as its record no longer exists.
    if (!unit)
        return false;
    m_statement->setUnit(*unit);
    return true;
}

UnitsStatementExportPage::UnitsStatementExportPage(AppStore &store, QString buildingId)
    : ExportPage(store, QStringLiteral("صورت‌وضعیت کلیه واحدها"),
                 new UnitsStatementView(store), QStringLiteral("units-statement-"),
                 QStringLiteral("صورت‌وضعیت مالی واحدهای ساختمان")),
      m_buildingId(std::move(buildingId)), m_statement(static_cast<UnitsStatementView *>(view()))
{
    setObjectName(QStringLiteral("unitsStatementExportPage"));
}

bool UnitsStatementExportPage::prepareView()
{
    const Building *building = store().building(m_buildingId);
    if (!building)
        return false;
    m_statement->setBuilding(*building);
    return true;
}

// This view selects the base constructor without a period, so the page has no period chips and
// shows the invoice wording of the too-tall notice.
InvoiceImageExportPage::InvoiceImageExportPage(AppStore &store, QString invoiceId)
    : ExportPage(store, QStringLiteral("خروجی عکس فاکتور"), new InvoiceImageView(store),
                 QStringLiteral("invoice-"),
                 QStringLiteral("فاکتور هزینه‌های ساختمان")),
      m_invoiceId(std::move(invoiceId)), m_image(static_cast<InvoiceImageView *>(view()))
{
    setObjectName(QStringLiteral("invoiceImageExportPage"));
}

bool InvoiceImageExportPage::prepareView()
{
    const Invoice *invoice = store().invoiceIncludingPending(m_invoiceId);
    if (!invoice)
        return false;
    m_image->setInvoice(*invoice);
    return true;
}

void openUnitStatement(AppStore &store, const QString &unitId)
{
    pushPage(new UnitStatementExportPage(store, unitId));
}

void openUnitsStatement(AppStore &store, const QString &buildingId)
{
    pushPage(new UnitsStatementExportPage(store, buildingId));
}

void openInvoiceImageExport(AppStore &store, const QString &invoiceId)
{
    pushPage(new InvoiceImageExportPage(store, invoiceId));
}

} // namespace ravelto::ui
