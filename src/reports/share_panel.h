#pragma once

// The share sheet of the desktop: a bottom sheet in the calling view's window
// that offers what can be done with a shared file (save a copy where the
// manager picks, open it with the default application, copy its path) or a
// shared text (save it as a file, copy it). The calling page stays open.

#include "platform/share_sheet.h"

namespace ravelto::ui {

class SharePanel : public platform::ShareSheet {
public:
    void share(QWidget *context, const platform::ShareRequest &request) override;
};

// Installs the panel as the system share sheet (once, at start).
void installSharePanel();

} // namespace ravelto::ui
