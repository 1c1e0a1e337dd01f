#pragma once

// A tonal button painted from the current theme: the secondary container with
// its on-colour, an optional icon and an optional label. Compact buttons are 34
// high with a label of 11.5 bold (the action cards, the building card); an icon
// button without a label is a circle (the home header's search, contacts and
// settings).

#include <QAbstractButton>
#include <QString>

namespace ravelto::ui {

class TonalButton : public QAbstractButton {
    Q_OBJECT
public:
    // A label (with an optional icon before it), compact.
    TonalButton(const QString &label, const QString &icon = {}, QWidget *parent = nullptr);
    // An icon alone, in a circle of `diameter` (the icon at `iconSize`).
    static TonalButton *iconOnly(const QString &icon, const QString &tooltip, double iconSize = 21,
                                 double diameter = 40, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QString iconName() const { return m_icon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_label;
    QString m_icon;
    double m_iconSize = 18;
    double m_diameter = 0; // above 0: an icon button of that size
};

} // namespace ravelto::ui
