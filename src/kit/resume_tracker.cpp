/*
 * Remembers from when the application has been away and whether it was hidden meanwhile; becoming
 * active answers from both and clears them.
 */
#include "kit/resume_tracker.h"

namespace ravelto::ui {

bool ResumeTracker::onStateChanged(Qt::ApplicationState state, qint64 nowMs)
{
    if (state == Qt::ApplicationActive) {
        const bool resumed = m_away && (m_hidden || nowMs - m_awaySince >= kLongAbsenceMs);
        m_away = false;
        m_hidden = false;
        return resumed;
    }
    // Only the first change away sets the time: inactive at 0, then hidden at 5000, still counts
    // from 0.
    if (!m_away) {
        m_away = true;
        m_awaySince = nowMs;
    }
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        m_hidden = true;
    return false;
}

void ResumeTracker::onWindowHidden(qint64 nowMs)
{
    if (!m_away) {
        m_away = true;
        m_awaySince = nowMs;
    }
    m_hidden = true;
}

} // namespace ravelto::ui
