#pragma once

// Where the other screens open the exports: installed once at start.

namespace ravelto::ui {

// The desktop share panel as the share sheet. (The unit page reaches the
// statement export through shell/destinations.h.)
void installReportEntries();

} // namespace ravelto::ui
