#pragma once

// The building editor, a bottom sheet: name, address, note and the fixed monthly
// charge per unit; for an existing building also its deletion.

#include "core/records.h"

#include <optional>

class QWidget;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

// Opens the editor of the building, or of a new one when none is given. The sheet
// closes after the save (or the delete); a failed write leaves it open with what was
// typed and reaches the error guard.
Overlay *showBuildingEditor(QWidget *context, AppStore &store,
                            const std::optional<Building> &building = std::nullopt);

} // namespace ravelto::ui
