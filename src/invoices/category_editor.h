#pragma once

// The editor of a custom expense category: a name, one of the offered icons and
// one of the twelve colours, in a bottom sheet; delete for an existing one.

#include "core/records.h"
#include "invoices/category_editor_state.h"

#include <QWidget>
#include <functional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

// A wrapping grid of square choices (the icon tiles or the colour swatches).
class ChoiceGrid : public QWidget {
    Q_OBJECT
public:
    enum class Kind { icons, swatches };
    ChoiceGrid(Kind kind, CategoryEditorState &state, std::function<void()> onChosen,
               QWidget *parent = nullptr);
    int count() const;
    QRect cellRect(int index) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double side() const;
    int columns(int width) const;
    Kind m_kind;
    CategoryEditorState &m_state;
    std::function<void()> m_onChosen;
};

// Opens the sheet for a new category (none) or to edit one.
Overlay *showCategoryEditor(AppStore &store, const CustomCategory *existing);

} // namespace ravelto::ui
