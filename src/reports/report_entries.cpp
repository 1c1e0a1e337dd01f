#include "reports/report_entries.h"

#include "reports/share_panel.h"

namespace ravelto::ui {

void installReportEntries()
{
    installSharePanel();
}

} // namespace ravelto::ui
