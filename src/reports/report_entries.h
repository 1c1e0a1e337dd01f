#pragma once

// Where the other screens open the exports: installed once at start.

namespace ravelto::ui {

// The desktop share panel as the share sheet, and the unit page's
// "خروجی عکس صورت‌وضعیت" opening the unit's statement export page.
void installReportEntries();

} // namespace ravelto::ui
