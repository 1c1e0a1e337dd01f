#pragma once

// Pieces the unit page and the fund page share: the coloured band at the top of
// their header card, the outlined action button of equal width, and a list view
// that stands inside a page's scrolling column (as tall as its rows, scrolled
// by the page). Their rows are painted with the kit's row painters (painters.h).

#include "kit/comp_unit.h"
#include "kit/components.h"
#include "kit/painters.h"
#include "kit/record_list_view.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <optional>

class QPainter;
class QVBoxLayout;

namespace ravelto::ui {

// A gradient from the top right corner to the bottom left one, with the card's
// rounded top corners. Its children are laid out in contentLayout().
class GradientBand : public QWidget {
    Q_OBJECT
public:
    explicit GradientBand(QWidget *parent = nullptr);
    void setColors(const QColor &from, const QColor &to);
    QColor from() const { return m_from; }
    QColor to() const { return m_to; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_from;
    QColor m_to;
};

// A role tag on the band: the gradient under it changes with the balance, so the tag
// stands on a solid light surface of its own, in its colour deepened until it reads
// there (the same in every theme, as the band is).
class BandTag : public MiniTag {
    Q_OBJECT
public:
    explicit BandTag(const RoleTag &tag, QWidget *parent = nullptr);
    static QColor surface() { return Qt::white; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A tag colour made dark enough for its text to read on the band tag's surface
// (a contrast of at least 4.5 to 1); a colour that already reads stays as it is.
QColor bandTagInk(const QColor &color);

// An outlined button that takes an equal share of its row: the icon (17) and,
// 5 after it, the label on one line, made smaller in whole pixels when the button
// is narrow, never below the legible floor (fitFont), and shortened there. With a
// colour of its own, the border and the content take it; else the theme's.
class UnitActionButton : public QAbstractButton {
    Q_OBJECT
public:
    UnitActionButton(const QString &icon, const QString &label, std::optional<QColor> color = std::nullopt,
                     QWidget *parent = nullptr);
    QString label() const { return text(); }
    QString iconName() const { return m_icon; }
    // Filled with the colour, the content white (the settlement button).
    void setFilled(bool filled);
    bool isFilled() const { return m_filled; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the label fits on one line, at the floor at least, in a button that wide.
    bool labelFitsAt(int width) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    std::optional<QColor> m_color;
    bool m_filled = false;
    bool m_hovered = false;
};

// Action buttons side by side in equal shares, the first at the start; one under the
// other, each the row's width, where a label does not fit its share even at the
// legible floor. The arrangement is a pure function of the width.
class UnitActionRow : public QWidget {
    Q_OBJECT
public:
    explicit UnitActionRow(QList<UnitActionButton *> buttons, QWidget *parent = nullptr);
    bool stackedAt(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int buttonHeight() const;
    int shareAt(int width) const;
    QList<UnitActionButton *> m_buttons;
};

// A RecordListView inside a scrolling column: no scroll bars of its own, as tall
// as all its rows, wheel turns left to the column around it. Rows may differ in
// height (the delegate's sizeHint per row).
class FittedListView : public RecordListView {
    Q_OBJECT
public:
    explicit FittedListView(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The rows' total height, as last measured (the rows or the theme changed).
    int contentHeight() const { return m_contentHeight; }
    void setModel(QAbstractItemModel *model) override;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    int measureContent() const;
    void fit();

    int m_contentHeight = 0;
};

} // namespace ravelto::ui
