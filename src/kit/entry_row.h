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
class QVBoxLayout;

namespace ravelto::ui {

class TextLabel;

class EntryIcon;

class EntryRow : public QWidget {
public:
    // fill: the opacity of the colour behind the icon.
    EntryRow(const QString &icon, std::function<QColor()> color, double fill, const QString &title,
             const QString &subtitle, std::function<void()> onClick, QWidget *parent);
    TextLabel *title() const { return m_title; }
    // nullptr without a subtitle.
    TextLabel *subtitle() const { return m_subtitle; }
    QHBoxLayout *row() const;
    // The icon in its box at another size than 20.
    void setIconSize(double size);
    double iconSize() const;
    QString iconName() const;
    // The subtitle at another size than 11.5.
    void setSubtitleSize(double size);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onClick;
    EntryIcon *m_icon;
    QVBoxLayout *m_texts;
    TextLabel *m_title;
    TextLabel *m_subtitle = nullptr;
};

// An entry row of the data screens (the icon box at 12 %), without a parent yet.
QWidget *makeEntryRow(const QString &icon, std::function<QColor()> color, const QString &title,
                      const QString &subtitle, std::function<void()> onClick);

} // namespace ravelto::ui
