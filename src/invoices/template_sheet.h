#pragma once

// The sheet of a building's invoice templates: pick one to fill the editor,
// or delete one.

#include "core/records.h"

#include <QList>
#include <functional>

class QObject;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

// "<n> قلم — <sum> تومان" under a template's title.
QString templateSummaryText(const InvoiceTemplate &tpl);

// Lists the templates (as they are now) in a bottom sheet bound to the context
// (the editor page). A tapped row closes the sheet and hands its template to
// onPicked; a deleted template (after its question) closes the sheet with none.
Overlay *pickInvoiceTemplate(QObject *context, AppStore &store, const QList<InvoiceTemplate> &templates,
                             std::function<void(const InvoiceTemplate &)> onPicked);

} // namespace ravelto::ui
