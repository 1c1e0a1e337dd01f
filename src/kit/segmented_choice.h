#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace ravelto::ui {

// A row of connected segments, exactly one selected.
class SegmentedChoice : public QWidget {
    Q_OBJECT
    // What an editor remembers of it to tell whether it changed.
    Q_PROPERTY(int selected READ selected WRITE setSelected USER true)
public:
    struct Segment {
        QString label;
        QString icon; // empty: none
    };
    SegmentedChoice(const QList<Segment> &segments, bool checkMark, QWidget *parent = nullptr);
    void setSelected(int index);
    int selected() const { return m_selected; }
    QList<QAbstractButton *> buttons() const { return m_buttons; }
    const QList<Segment> &segments() const { return m_segments; }

Q_SIGNALS:
    // A segment other than the selected one was chosen.
    void chosen(int index);

protected:
    // A theme switch makes the segments' icons again.
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QList<Segment> m_segments;
    QList<QAbstractButton *> m_buttons;
    bool m_checkMark;
    int m_selected = -1;
};

} // namespace ravelto::ui
