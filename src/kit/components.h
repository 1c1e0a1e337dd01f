#pragma once

// The small building blocks every screen draws: headers, badges, money, tags,
// the empty-list view, month chips, the shortcut wrapper and the loading
// placeholder. They read the current theme whenever they measure or paint, so a
// change of theme or text size reaches them without rebuilding.

#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <climits>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QPainter;
class QScrollArea;
class QVariantAnimation;

namespace ravelto::ui {

// A label in Vazirmatn in a named text style (or a base size and weight), at the
// theme's text scale, in a tone of the theme at an opacity or in a colour of its
// own. It restyles itself whenever the look changes.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TextLabel(const QString &text, TextRole role = TextRole::body, QWidget *parent = nullptr);
    TextLabel(const QString &text, double size, int weight = 400, QWidget *parent = nullptr);
    TextLabel &setRole(TextRole role);
    TextLabel &setTone(TextTone tone);
    TextLabel &setOpacity(double opacity);
    // A colour that stays the same in every theme (a status colour, white on a colour).
    TextLabel &setColor(const QColor &color);
    // A status colour for a text on the card surface: as given, but in high contrast as
    // dark (light) as readableTextColor makes it.
    TextLabel &setInk(const QColor &color);
    // Line height as a multiple of the font size; 0 for the font's own.
    TextLabel &setLineHeight(double factor);
    void setPlainText(const QString &text);
    QString plainText() const { return m_text; }
    double baseSize() const { return m_size; }
    int weight() const { return m_weight; }
    TextTone tone() const { return m_tone; }
    QColor effectiveColor() const;
    // The height a wrapped text takes at that width, kept for the few widths a layout
    // asks on every pass while the label keeps its text, font and geometry settings.
    // Plain text is laid out by the kit's text cache (text_cache.h), and painted from
    // the same lines.
    int heightForWidth(int width) const override;
    // QLabel's, with the height of lines of their own height (setLineHeight).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Plain text is drawn from its kept lines (text_cache.h), where QLabel lays it out
    // again on every paint; rich text, pictures and selectable text are QLabel's.
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();
    bool laysOutItself() const;
    text_cache::Wrapped wrappedAt(int width) const;
    // The height of each line when a line height is set (0: the font's own line).
    double linePitch() const;
    double linesHeight(const text_cache::Wrapped &lines) const;
    int heightOfLines(const text_cache::Wrapped &lines) const;
    // What the height of a width follows besides the width.
    struct HeightKey {
        QString text;
        QFont font;
        Qt::TextFormat format = Qt::PlainText;
        Qt::Alignment alignment;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool wordWrap = false;
        int margin = 0;
        int indent = -1;
        int frameWidth = 0;
        QMargins contents;
        QSize minimum;
        double lineHeight = 0;
        bool operator==(const HeightKey &o) const = default;
    };
    HeightKey heightKey() const;
    mutable HeightKey m_heightKey;
    mutable QList<QPair<int, int>> m_heights; // (width, height), the latest last
    QString m_text;
    double m_size;
    int m_weight;
    TextTone m_tone = TextTone::normal;
    double m_opacity = 1.0;
    QColor m_color;
    bool m_ink = false; // m_color is a status colour on the surface
    double m_lineHeight = 0;
    quint64 m_styledFor = 0; // the theme generation of the last restyle
};

// Base of the painted components: re-measures and repaints when the theme changes.
class ThemedWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void changeEvent(QEvent *event) override;
};

// A pill with a dot or an icon and a label, all in one colour.
class StatusBadge : public ThemedWidget {
    Q_OBJECT
public:
    StatusBadge(const QString &label, const QColor &color, const QString &icon = {},
                QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    QString icon() const { return m_icon; }
    void set(const QString &label, const QColor &color, const QString &icon = {});
    // The fill and the border it draws now (the border is transparent unless high contrast).
    QColor fillColor() const;
    QColor borderColor() const;
    double borderWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    QColor m_color;
    QString m_icon;
};

// A small box: icon, a 3 gap and a label, on the colour at 12 %.
class MiniTag : public ThemedWidget {
    Q_OBJECT
public:
    MiniTag(const QString &label, const QString &icon, const QColor &color, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QString icon() const { return m_icon; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    QString m_icon;
    QColor m_color;
};

// An amount with its currency word: formatAmount at the size, then " تومان"
// smaller and fainter, on one line.
class MoneyText : public ThemedWidget {
    Q_OBJECT
public:
    MoneyText(qint64 amount, double size, std::optional<QColor> color = std::nullopt,
              std::optional<int> weight = std::nullopt, QWidget *parent = nullptr);
    void setAmount(qint64 amount);
    void setColor(std::optional<QColor> color);
    qint64 amount() const { return m_amount; }
    QString amountText() const;
    static QString currencyText();
    QColor amountColor() const;
    QColor currencyColor() const;
    // The amount shrinks to the width its layout gives (in whole pixels, never below
    // the legible floor, which is then its least width); texts fitted together
    // (fitTogether) take one size, the smallest any of them needs.
    void setFitsWidth(bool fits);
    static void fitTogether(const QList<MoneyText *> &texts);
    // The style it paints with at its width (fitted or not).
    MoneyStyle paintedStyle() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qint64 m_amount;
    MoneyStyle m_style;
    bool m_fits = false;
    std::shared_ptr<QList<QPointer<MoneyText>>> m_group;
};

// Numbers with tabular figures (the font's tabular Persian digits, or cells as wide
// as the widest digit when it has none). drawTabularNumber writes a formatAmount
// text from the left edge at the baseline, its trailing minus at the left as
// right-to-left text shows it; the painter's pen gives the colour.
double tabularNumberWidth(const QString &text, const QFont &font);
void drawTabularNumber(QPainter &painter, const QPointF &baselineLeft, const QString &text,
                       const QFont &font);

// An accent bar, the title and an optional trailing widget: opens a section of a page.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    TextLabel *titleLabel() const { return m_title; }

private:
    TextLabel *m_title;
};

// A faint title, a thin line and an optional trailing text: opens a group in a list.
class GroupHeader : public QWidget {
    Q_OBJECT
public:
    explicit GroupHeader(const QString &title, const QString &trailing = {}, QWidget *parent = nullptr);
    TextLabel *titleLabel() const { return m_title; }
    TextLabel *trailingLabel() const { return m_trailing; }

private:
    TextLabel *m_title;
    TextLabel *m_trailing = nullptr;
};

// The view of an empty list: a round icon, a title, a message and an optional button.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString &icon, const QString &title, const QString &message,
               const QString &actionLabel = {}, std::function<void()> onAction = {},
               const QString &actionIcon = {}, QWidget *parent = nullptr);
    QPushButton *actionButton() const { return m_button; }
    TextLabel *titleLabel() const { return m_title; }
    TextLabel *messageLabel() const { return m_message; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshButtonIcon();
    TextLabel *m_title;
    TextLabel *m_message = nullptr;
    QPushButton *m_button = nullptr;
    QString m_actionIcon;
};

// A compact chip of a row of choice chips (MonthFilterBar paints its own alike).
class ChoiceChip : public QAbstractButton {
    Q_OBJECT
    // What an editor remembers of it to tell whether it changed.
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected USER true)
public:
    explicit ChoiceChip(const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    // An icon in primary before the label, and the label's size and weight
    // (11.5 semi-bold unless set).
    void setChipIcon(const QString &icon, double size);
    // The icon in a colour of its own (a category's) while the chip is not chosen.
    void setChipIconColor(const QColor &color);
    void setLabelFont(double size, int weight);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_selected = false;
    QString m_icon;
    double m_iconSize = 0;
    QColor m_iconColor; // invalid: the theme's primary
    double m_labelSize = 11.5;
    int m_labelWeight = 600;
    mutable QSize m_hint; // the last size measured, for m_hintText in that look
    mutable QString m_hintText;
    mutable quint64 m_hintGeneration = 0;
};

// The chips of a month filter: "همه" (none) first, then one per month key.
struct MonthChip {
    std::optional<int> monthKey; // none for "همه"
    QString label;
    QString count; // the count that ends the label, empty when it shows none
};
QList<MonthChip> monthFilterChips(const QList<int> &months, const QMap<int, int> &counts);

// A horizontally scrolling row of month chips, painted by this one widget: a tap on
// a chip, or Space or Enter on the chip reached with Tab (or the arrow keys), reports
// its month; the mouse wheel scrolls the row sideways, and the chip the keyboard
// reaches scrolls into sight.
class MonthFilterBar : public QWidget {
    Q_OBJECT
public:
    MonthFilterBar(const QList<int> &months, std::optional<int> selected, const QMap<int, int> &counts,
                   std::function<void(std::optional<int>)> onSelected, QWidget *parent = nullptr);
    // Shows these chips instead (a refresh of the page that shows it).
    void setData(const QList<int> &months, std::optional<int> selected, const QMap<int, int> &counts);
    int chipCount() const { return int(m_chips.size()); }
    QString chipText(int chip) const { return m_chips[chip].label; }
    bool isChipSelected(int chip) const { return m_chips[chip].selected; }
    // Where the chip is drawn now, scrolled, in the bar's coordinates.
    QRect chipRect(int chip) const;
    // The chip the keyboard is on while the bar has the focus, else -1.
    int focusedChip() const { return hasFocus() ? m_focus : -1; }
    // How far the row is scrolled from its start.
    int scrollOffset() const { return m_offset; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Chip {
        std::optional<int> monthKey;
        QString label;
        QString count; // the end of label, drawn lighter so it stands apart from a year
        bool selected = false;
        int start = 0; // from the row's start, unscrolled
        int width = 0;
    };
    // Measures the chips from the first on, the look changed since, until `chips` of
    // them are measured or the next starts beyond `x` of the row: only the chips in
    // sight are measured until the row scrolls.
    void measure(qsizetype chips, int x = INT_MAX) const;
    static QFont chipFont();
    // Whether the chip starts beyond the end of the bar's room at the present scroll.
    bool pastEnd(int chip) const;
    int chipAt(const QPoint &pos) const;
    int maxOffset() const;
    void setOffset(int offset);
    void focusChip(int chip);
    void setHovered(int chip);
    void report(int chip);
    mutable QList<Chip> m_chips;
    mutable int m_chipHeight = 24;
    mutable qsizetype m_chipsMeasured = 0;
    mutable int m_rowWidth = 0; // where the chip after the last measured one starts
    mutable quint64 m_generation = 0;
    mutable bool m_measured = false;
    int m_offset = 0;
    int m_focus = 0;
    int m_hovered = -1;
    int m_pressed = -1;
    std::function<void(std::optional<int>)> m_onSelected;
};

// A drop-down that the mouse wheel never turns: the wheel scrolls the page or sheet
// around it, so scrolling past it never changes a choice by accident. Its list opens
// as the kit's menu does (a rounded panel, padded items, a check at the chosen one)
// and stays inside the window, shortened to fit when the window is low.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

protected:
    void wheelEvent(QWheelEvent *event) override;
};

// Key bindings that act while the focus is inside the child.
using ShortcutBindings = QList<QPair<QKeySequence, std::function<void()>>>;

class ShortcutScope : public QWidget {
    Q_OBJECT
public:
    // The child itself when there are no bindings, else the child wrapped in a scope
    // that takes the focus when it is first shown.
    static QWidget *wrap(QWidget *child, const ShortcutBindings &bindings, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    ShortcutScope(QWidget *child, const ShortcutBindings &bindings, QWidget *parent);
    QWidget *m_child;
    bool m_focusedOnce = false;
};

// The loading placeholder: count cards that fade in and out.
class SkeletonList : public ThemedWidget {
    Q_OBJECT
public:
    SkeletonList(int count, double height, QWidget *parent = nullptr);
    double opacity() const { return m_opacity; }
    bool isAnimating() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int m_count;
    double m_height;
    double m_opacity = 0.35;
    QVariantAnimation *m_animation = nullptr;
};

// A round-cornered frame in the theme's surface colour (the look of a card).
QWidget *makeCard(QWidget *parent = nullptr);
// A one-pixel divider in the theme's divider colour.
QWidget *makeDivider(QWidget *parent = nullptr);

} // namespace ravelto::ui
