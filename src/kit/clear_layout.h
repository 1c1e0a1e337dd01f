#pragma once

class QLayout;

namespace ravelto::ui {

// Takes every item out of the layout: widgets are hidden and deleted once the
// event loop runs again (a click being handled on one of them stays safe),
// nested layouts are emptied and deleted.
void clearLayout(QLayout *layout);

} // namespace ravelto::ui
