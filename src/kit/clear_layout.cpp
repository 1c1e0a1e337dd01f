/*
 * Empties a layout recursively: its widgets go later through the event loop, its items and nested
 * layouts at once.
 */
#include "kit/clear_layout.h"

#include <QLayout>
#include <QWidget>

namespace ravelto::ui {

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
            delete inner; // the item is the layout itself
            continue;
        }
        // A widget's item does not own it.
        delete item;
    }
}

} // namespace ravelto::ui
