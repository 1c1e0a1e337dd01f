#pragma once

#include <Qt>
#include <QtGlobal>

namespace ravelto::ui {

// Tells a real return to the application from a mere focus change: the window
// becomes active again after it was minimised or hidden, or after at least a
// minute inactive. A focus change between dialogs is no resume.
class ResumeTracker {
public:
    static constexpr qint64 kLongAbsenceMs = 60000;
    // Returns true when this change is a resume.
    bool onStateChanged(Qt::ApplicationState state, qint64 nowMs);
    // The window was minimised or hidden.
    void onWindowHidden(qint64 nowMs);

private:
    bool m_away = false;
    bool m_hidden = false;
    qint64 m_awaySince = 0;
};

} // namespace ravelto::ui
