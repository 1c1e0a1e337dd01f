#include "reports/report_entries.h"

#include "buildings/unit_page.h"
#include "reports/export_pages.h"
#include "reports/share_panel.h"
#include "shell/navigator.h"
#include "shell/page.h"

namespace ravelto::ui {

namespace {

// The store of the page a view belongs to.
AppStore *storeOf(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *page = qobject_cast<Page *>(w))
            return &page->store();
    return nullptr;
}

} // namespace

void installReportEntries()
{
    installSharePanel();
    unitPageOpeners().exportStatement = [](QWidget *context, const QString &unitId) {
        AppStore *store = storeOf(context);
        if (store && Navigator::instance())
            Navigator::instance()->push(new UnitStatementExportPage(*store, unitId));
    };
}

} // namespace ravelto::ui
