#pragma once

// The sheet in which a manual debit or credit of a unit is recorded, edited,
// marked settled or deleted (with undo), and the sheet of the building fund's
// manual deposits and withdrawals. Both open over the page that asks (the
// context) and report nothing back: what they write reaches the page through
// the store.

#include "core/records.h"

#include <optional>

class QWidget;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

Overlay *showLedgerEntryEditor(QWidget *context, AppStore &store, const Unit &unit,
                               const std::optional<LedgerEntry> &entry = std::nullopt);

Overlay *showFundEntryEditor(QWidget *context, AppStore &store, const QString &buildingId,
                             const std::optional<FundEntry> &entry = std::nullopt);

} // namespace ravelto::ui
