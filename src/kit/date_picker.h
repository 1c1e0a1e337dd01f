#pragma once

// Picking one day in the Jalali calendar: a month grid whose weeks start on
// Saturday, month navigation, a year chooser, and shortcuts to today and to the
// first day of the shown month.

#include "core/jalali.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class QToolButton;

namespace ravelto::ui {

class ChoiceChip;
class TextLabel;

// The weekday letters, Saturday first.
const QStringList &jalaliWeekdayLetters();
// Empty cells before day 1 of a month: its weekday counted Saturday = 0 … Friday = 6.
int jalaliLeadingEmptyCells(int year, int month);
// The years the year chooser lists around a Jalali year: year − 12 … year + 8.
QList<int> jalaliPickerYears(int currentYear);

// The day grid of one month: the weekday letters, then seven square columns.
class JalaliMonthGrid : public QWidget {
    Q_OBJECT
public:
    explicit JalaliMonthGrid(QWidget *parent = nullptr);
    void setMonth(int year, int month);
    void setSelected(const JalaliDate &date);
    int year() const { return m_year; }
    int month() const { return m_month; }
    int leadingEmptyCells() const;
    int dayCount() const;
    // The cell rectangle of a day (1 … dayCount) in the widget's coordinates.
    QRectF dayRect(int day) const;
    // The day under a point, or 0.
    int dayAt(const QPointF &pos) const;

    enum class CellLook { plain, today, selected };
    CellLook lookOf(int day) const;
    QColor numberColor(int day) const;
    bool isFriday(int day) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void dayClicked(int day);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    double headerHeight() const;
    double cellSide(double width) const;
    int m_year = 1403;
    int m_month = 1;
    JalaliDate m_selected;
    JalaliDate m_previousSelected; // fades out while the new selection fades in
    double m_fade = 1.0;
    QVariantAnimation *m_fadeAnimation = nullptr;
    int m_hover = 0;
};

// The picker panel shown in the dialog.
class JalaliDatePicker : public QWidget {
    Q_OBJECT
public:
    explicit JalaliDatePicker(const QDateTime &initial, QWidget *parent = nullptr);

    // The selection as a local date-time, with its time of day.
    QDateTime selection() const { return m_selection; }
    JalaliDate selectedDate() const;
    int shownYear() const { return m_year; }
    int shownMonth() const { return m_month; }
    bool yearMode() const { return m_yearMode; }

    void showPreviousMonth();
    void showNextMonth();
    void toggleYearMode();
    void chooseYear(int year);
    void selectToday();
    void selectFirstOfMonth();
    void selectDay(int day);

    JalaliMonthGrid *grid() const { return m_grid; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QPushButton *titleButton() const { return m_title; }
    ChoiceChip *todayChip() const { return m_today; }
    ChoiceChip *firstOfMonthChip() const { return m_firstOfMonth; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }
    QList<QPushButton *> yearButtons() const { return m_yearButtons; }
    QString titleText() const;
    QString selectionText() const;
    // 380 wide (the dialog's widest), as tall as the content at that width.
    QSize sizeHint() const override;

Q_SIGNALS:
    void accepted(const QDateTime &selection);
    void cancelled();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateStackHeight();
    void select(const QDateTime &dateTime);
    void rebuild();
    void rebuildYears();

    QDateTime m_selection;
    int m_year = 0;
    int m_month = 0;
    bool m_yearMode = false;

    QToolButton *m_previous;
    QToolButton *m_next;
    QPushButton *m_title;
    QStackedWidget *m_stack;
    JalaliMonthGrid *m_grid;
    QScrollArea *m_yearScroll;
    QWidget *m_yearBox;
    int m_yearCellHeight = 46;
    QList<QPushButton *> m_yearButtons;
    ChoiceChip *m_today;
    ChoiceChip *m_firstOfMonth;
    TextLabel *m_selectionLabel;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

class Overlay;

// Opens the picker in a dialog (at most 380 wide) and reports the chosen local
// date-time, or none when it was cancelled or dismissed (a tap outside, Escape).
// initial none means now. Returns the open dialog at once; the answer comes
// through the callback. host: the window content to cover (the main window's
// unless given).
Overlay *pickJalaliDate(std::optional<QDateTime> initial,
                        std::function<void(std::optional<QDateTime>)> onPicked, QWidget *host = nullptr);

} // namespace ravelto::ui
