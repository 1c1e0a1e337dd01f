#pragma once

// The extended floating button of a page: an icon and a label on the primary
// container colour, with a soft shadow, kept at the bottom corner on the end
// side of its host (the left in right-to-left) above the host's content. A
// page that shows a side pane keeps the button to the part beside it: the
// button then sits in the corner of its area, a widget inside the host. While
// a snackbar shows under it, the button rises above the snackbar, so a click
// aimed at it never lands on the snackbar.

#include <QAbstractButton>
#include <QPointer>
#include <QString>

namespace ravelto::ui {

class FloatingButton : public QAbstractButton {
    Q_OBJECT
public:
    FloatingButton(const QString &icon, const QString &label, QWidget *host);

    // Another icon and label (a page whose tabs each have their own button).
    void setAction(const QString &icon, const QString &label);
    QString icon() const { return m_icon; }
    QString label() const { return m_label; }

    // The part of the host the button keeps to, while that part is shown;
    // none (or a hidden one) means the whole host.
    void setArea(QWidget *area);
    // The height at the foot of its area the button stands in, with a gap above it: what
    // must stay in reach (the last card, an empty state's own button) ends above it.
    int footRoom() const;
    // The width from its area's end side to the button's far side, with the same gap:
    // what stands nearer that side than this, low enough, is under the button.
    int sideRoom() const;
    QWidget *area() const { return m_area; }

    // Takes its place again with the snackbar that shows now (the messenger calls it).
    void followSnackbar() { place(); }

    // Comes after every other control of its host in the Tab order, as it comes last in
    // reading order, however late they were made (cards added after the button was).
    void takeLastTabPlace();
    // Every shown floating button of the window does so (the window asks it before a Tab
    // or Shift+Tab moves the focus).
    static void keepLastInTabOrder(QWidget *window);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();
    QString m_icon;
    QString m_label;
    QPointer<QWidget> m_area;
};

} // namespace ravelto::ui
