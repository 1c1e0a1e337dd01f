/*
 * Answers a group's height for a width from a cache over heightAt, and has the subclass place its
 * buttons after a resize, a style, font or direction change, or a call of follow.
 */
#include "kit/fitted_group.h"

#include <QEvent>

namespace ravelto::ui {

bool GroupArrangement::take(const FittedFont &fitted)
{
    const int size = fitted.font.pixelSize();
    // Zero stands for no size taken yet, so sizes 14, 12 and 13 in turn leave 12. A font set in
    // points reports -1 and is skipped.
    if (size > 0 && (pixelSize == 0 || size < pixelSize))
        pixelSize = size;
    return fitted.fits;
}

FittedGroup::FittedGroup(QSizePolicy::Policy horizontal, QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(horizontal, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int FittedGroup::heightForWidth(int width) const
{
    return m_heights.at(width, [this](int w) { return heightAt(w); });
}

void FittedGroup::follow(const QStringList &measured, bool always)
{
    if (always || measured != m_measured) {
        m_measured = measured;
        measureAgain();
    }
    place();
}

void FittedGroup::measureAgain()
{
    // The cache is emptied before updateGeometry, so a parent layout that asks again gets fresh
    // heights.
    m_heights.forget();
    updateGeometry();
}

void FittedGroup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void FittedGroup::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new text size or direction: measured and placed again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutDirectionChange ||
        event->type() == QEvent::ApplicationFontChange) {
        measureAgain();
        place();
    }
}

} // namespace ravelto::ui
