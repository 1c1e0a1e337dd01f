#pragma once

// The widgets of the building page's tabs, one factory each: the place where a
// tab is plugged in when its screen exists. A tab that has none shows an empty page.

#include "buildings/building_page.h"

namespace ravelto::ui {

BuildingTabFactory builtInBuildingTab(BuildingTab tab);

} // namespace ravelto::ui
