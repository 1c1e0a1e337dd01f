#pragma once

#include <QAbstractButton>
#include <QString>

namespace ravelto::ui {

// A switch row's switch: a pill with a knob, primary when on.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(52, 32); }

protected:
    void paintEvent(QPaintEvent *) override;
};

// A full-width row: title, optional subtitle, and a switch at the end; a click anywhere toggles.
QWidget *makeSwitchRow(const QString &title, const QString &subtitle, SwitchButton **switchOut,
                       QWidget *parent = nullptr, const QString &icon = {});

} // namespace ravelto::ui
