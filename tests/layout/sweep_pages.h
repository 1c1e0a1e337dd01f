#pragma once

// The pages of the sweep and how each is reached from the home.

#include "layout/layout_sweep.h"

namespace layout_sweep {

SweepPage homePage();
// The home and what opens over it without a record: settings, search, the data screens.
QList<SweepPage> framePages();
// The building page on each of its four tabs.
QList<SweepPage> buildingTabs();
// The pages of one record: unit, fund, invoice, its editor and cost-item sheet.
QList<SweepPage> recordPages();
SweepPage quickPaymentPage();

} // namespace layout_sweep
