#pragma once

// A row of a list or a card that a tap anywhere on it answers (a press and a
// release inside it), or Enter or Space once Tab has reached it, with the
// theme's faint hover highlight behind its children (and a ring with the focus). The answer runs after the
// release has been handled, so it may close or rebuild what holds the row.

#include <QWidget>
#include <functional>

namespace ravelto::ui {

class TappableRow : public QWidget {
public:
    // `hoverOpacity`: the share of the on-surface colour the hovered row is tinted with.
    TappableRow(std::function<void()> onTap, double hoverOpacity, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    std::function<void()> m_onTap;
    double m_hoverOpacity;
};

} // namespace ravelto::ui
