#pragma once

// The bar pinned under a page's scrolling body (an editor's total and save button, an
// invoice's settle button): the card surface with a soft shadow cast upward over the
// body, and in high contrast the card border along its top. Its layout keeps
// kShadowHeight free above the content.

#include <QWidget>

namespace ravelto::ui {

class BottomBar : public QWidget {
public:
    static constexpr int kShadowHeight = 10;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ravelto::ui
