#pragma once

// Where the other screens open the exports: installed once at start.

namespace ravelto::ui {

// The desktop share panel as the share sheet; the invoice page's "خروجی عکس فاکتور"
// opening the invoice image export page and its "ارسال پیامک" the invoice SMS sheet.
// (The unit page reaches the statement export through app/destinations.h.)
void installReportEntries();

} // namespace ravelto::ui
