#pragma once

// A row of action in a card: the icon in a box tinted with the row's colour
// (taken when painting), the title, an optional subtitle; a click runs it, and
// so do Enter and Space once Tab has reached it.
// The settings screen's rows and the data entries of the other screens share it.

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;

namespace ravelto::ui {

class TextLabel;

class EntryRow : public QWidget {
public:
    // fill: the opacity of the colour behind the icon.
    EntryRow(const QString &icon, std::function<QColor()> color, double fill, const QString &title,
             const QString &subtitle, std::function<void()> onClick, QWidget *parent);
    TextLabel *title() const { return m_title; }
    QHBoxLayout *row() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onClick;
    TextLabel *m_title;
};

// An entry row of the data screens (the icon box at 12 %), without a parent yet.
QWidget *makeEntryRow(const QString &icon, std::function<QColor()> color, const QString &title,
                      const QString &subtitle, std::function<void()> onClick);

} // namespace ravelto::ui
