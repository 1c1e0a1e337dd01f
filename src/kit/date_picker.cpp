/*
 * Builds a Jalali date picker and opens it in a dialog. The picker keeps two separate things: the
 * month being shown and the selected date-time. Paging or choosing a year changes just the month,
 * while picking a day or a shortcut changes the selection and moves the month to it. Each of these
 * paths ends in rebuild(), which pushes the state into the title, the day grid and the labels. The
 * grid paints the cells itself and reports clicks by day number. Confirming or cancelling emits a
 * signal that pickJalaliDate turns into a result for the caller's callback.
 */
#include "kit/date_picker.h"

#include "core/clock.h"
#include "core/format.h"
#include "kit/components.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/overlay.h"
#include "kit/painters.h"
#include "kit/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace ravelto::ui {

namespace {

const QColor kFridayRed(0xEF, 0x44, 0x44);

// The clock is read on each call and nothing is cached, so after midnight the next repaint already
// marks the new day.
JalaliDate todayJalali()
{
    return jalaliOfMillis(nowMillis());
}

// Pads the year to four digits before swapping them, so year 99 gives the Persian form of 0099.
QString yearText(int year)
{
    return toPersianDigits(QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')));
}

} // namespace

// The index is the grid column: 0 is Saturday, where the Jalali week starts, and 6 is Friday.
// jalaliLeadingEmptyCells and isFriday count columns the same way, so the three must change
// together.
const QStringList &jalaliWeekdayLetters()
{
    static const QStringList letters = {QStringLiteral("ش"), QStringLiteral("ی"), QStringLiteral("د"),
                                        QStringLiteral("س"), QStringLiteral("چ"), QStringLiteral("پ"),
                                        QStringLiteral("ج")};
    return letters;
}

// Gives the column, 0 to 6, in which day 1 of the month falls, which is also the number of blank
// cells before it. A month that has no valid first day gives 0.
int jalaliLeadingEmptyCells(int year, int month)
{
    const QDate first = fromJalali(year, month, 1);
    if (!first.isValid())
        return 0;
    const qint64 julianDay = first.toJulianDay();
    // A Julian day divided by 7 leaves 0 on a Monday, so adding 2 moves Saturday (5) to 0 and
    // Friday (4) to 6. A month starting on a Wednesday (2) gets 4 empty cells. The second +7 and
    // %7 keep the result from going negative for negative day numbers.
    return int(((julianDay + 2) % 7 + 7) % 7);
}

// Both ends are included, which makes 21 years: for 1403 the list runs from 1391 to 1411.
QList<int> jalaliPickerYears(int currentYear)
{
    QList<int> years;
    for (int y = currentYear - 12; y <= currentYear + 8; ++y)
        years.append(y);
    return years;
}

// ---- JalaliMonthGrid ----

namespace {
// The most weeks a month spans: 31 days from a Friday.
constexpr int kWeekRows = 6;
} // namespace

JalaliMonthGrid::JalaliMonthGrid(QWidget *parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the hover fill would
    // not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth(), since the cells are square and the height therefore
    // depends on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void JalaliMonthGrid::setMonth(int year, int month)
{
    m_year = year;
    m_month = month;
    updateGeometry();
    update();
}

// Changes the selected date and, if the grid is on screen, starts the cross-fade from the old cell
// to the new one. A hidden grid takes the new state at once.
void JalaliMonthGrid::setSelected(const JalaliDate &date)
{
    // The picker calls this on each rebuild, including when it only pages to another month.
    // Leaving early keeps an unchanged date from starting the fade again.
    if (date == m_selected)
        return;
    // One previous date is kept, so a change in the middle of a fade drops the older cell's fill
    // and fades from the latest one.
    m_previousSelected = m_selected;
    m_selected = date;
    if (isVisible()) {
        // The change of cell is animated over 200 ms.
        if (!m_fadeAnimation) {
            m_fadeAnimation = new QVariantAnimation(this);
            m_fadeAnimation->setDuration(200);
            m_fadeAnimation->setStartValue(0.0);
            m_fadeAnimation->setEndValue(1.0);
            connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_fade = v.toDouble();
                update();
            });
        }
        // Stopping first makes start() begin again from 0 when a fade is still running, since
        // start() does nothing on a running animation.
        m_fadeAnimation->stop();
        m_fade = 0.0;
        m_fadeAnimation->start();
    } else {
        m_fade = 1.0;
    }
    update();
}

int JalaliMonthGrid::leadingEmptyCells() const
{
    return jalaliLeadingEmptyCells(m_year, m_month);
}

int JalaliMonthGrid::dayCount() const
{
    return jalaliDaysInMonth(m_year, m_month);
}

// The 4 added here is the gap between the weekday letters and the first row of days. paintEvent
// takes the same 4 off again when it places the letters.
double JalaliMonthGrid::headerHeight() const
{
    return QFontMetricsF(currentTheme().font(12, 700)).height() + 4;
}

double JalaliMonthGrid::cellSide(double width) const
{
    return width / 7.0;
}

int JalaliMonthGrid::heightForWidth(int width) const
{
    // Six weeks whatever the month, so that the dialog keeps one height from
    // month to month (a month of five weeks leaves its last row empty).
    return qCeil(headerHeight() + kWeekRows * cellSide(width));
}

QSize JalaliMonthGrid::sizeHint() const
{
    return QSize(7 * 44, heightForWidth(7 * 44));
}

// Lays the days out as one run of cells that begins after the empty ones. With 4 empty cells, day
// 1 has index 4 (row 0, column 4) and day 4 has index 7 (row 1, column 0). A day outside the month
// gives an empty rectangle.
QRectF JalaliMonthGrid::dayRect(int day) const
{
    if (day < 1 || day > dayCount())
        return {};
    const int index = leadingEmptyCells() + day - 1;
    const int row = index / 7;
    const int column = index % 7;
    const double side = cellSide(width());
    // Right to left counts the columns from the right edge. At width 350 a side is 50, so column 0
    // starts at x 300 and column 6 at x 0.
    const double x = isRightToLeft() ? width() - (column + 1) * side : column * side;
    return QRectF(x, headerHeight() + row * side, side, side);
}

// Returns 0 when the point is on no day, which callers use as "none" because days start at 1.
// Testing the painted rectangles keeps hits in step with the drawing in both directions. QRectF
// counts its edges as inside, so a point on a shared edge goes to the lower day.
int JalaliMonthGrid::dayAt(const QPointF &pos) const
{
    for (int day = 1; day <= dayCount(); ++day) {
        if (dayRect(day).contains(pos))
            return day;
    }
    return 0;
}

bool JalaliMonthGrid::isFriday(int day) const
{
    return (leadingEmptyCells() + day - 1) % 7 == 6;
}

// The selected test comes first, so today looks selected, not outlined, once it is the selection.
JalaliMonthGrid::CellLook JalaliMonthGrid::lookOf(int day) const
{
    const JalaliDate date{m_year, m_month, day};
    if (date == m_selected)
        return CellLook::selected;
    if (date == todayJalali())
        return CellLook::today;
    return CellLook::plain;
}

QColor JalaliMonthGrid::numberColor(int day) const
{
    const Theme &t = currentTheme();
    if (lookOf(day) == CellLook::selected)
        return t.scheme.onPrimary;
    return isFriday(day) ? kFridayRed : t.scheme.onSurface;
}

void JalaliMonthGrid::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());

    const double side = cellSide(width());
    const QStringList &letters = jalaliWeekdayLetters();
    const bool rtl = isRightToLeft();
    const QFont letterFont = t.font(12, 700);
    for (int column = 0; column < 7; ++column) {
        const double x = rtl ? width() - (column + 1) * side : column * side;
        paintTextLine(p, QRectF(x, 0, side, headerHeight() - 4), letters[column], letterFont,
                      withOpacity(t.scheme.onSurface, 0.5), Qt::AlignHCenter, rtl);
    }

    // Blends two colours channel by channel: 0 gives a and 1 gives b. Its parameter t is the share
    // and hides the theme of the same name outside.
    const auto mix = [](const QColor &a, const QColor &b, double t) {
        return QColor::fromRgbF(
            a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    const QColor plainFriday = kFridayRed;
    for (int day = 1; day <= dayCount(); ++day) {
        const QRectF cell = dayRect(day).adjusted(2, 2, -2, -2);
        const CellLook look = lookOf(day);
        const JalaliDate date{m_year, m_month, day};
        // The whole date is compared, not just the day number, so nothing fades out in this month
        // if the previous selection lies in another one.
        const bool fadingOut = m_fade < 1.0 && date == m_previousSelected;
        const QColor plainNumber = isFriday(day) ? plainFriday : t.scheme.onSurface;
        // The two cells of a change share one progress value. At m_fade 0.25 the new cell is
        // filled to 0.25 and the old one to 0.75.
        double fill = 0; // share of the selected look
        if (look == CellLook::selected)
            fill = m_fade;
        else if (fadingOut)
            fill = 1.0 - m_fade;
        if (look != CellLook::selected && day == m_hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(t.scheme.onSurface, 0.06));
            p.drawRoundedRect(cell, 10, 10);
        }
        if (look == CellLook::today) {
            // The outline gets stronger as the fill leaves, so when the selection moves away from
            // today its ring fades in while the filled square fades out.
            p.setPen(QPen(withOpacity(t.scheme.primary, 1.0 - fill), 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cell.adjusted(0.7, 0.7, -0.7, -0.7), 10, 10);
        }
        if (fill > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(t.scheme.primary, fill));
            p.drawRoundedRect(cell, 10, 10);
        }
        // The cell that is fading out stays bold until the fade ends, then drops to the plain
        // weight unless it is today.
        const int weight = (look == CellLook::plain && !fadingOut) ? 500 : 700;
        paintTextLine(p, cell, toPersianDigits(QString::number(day)), t.font(13.5, weight),
                      fill > 0 ? mix(plainNumber, t.scheme.onPrimary, fill) : numberColor(day),
                      Qt::AlignHCenter, rtl);
    }
}

void JalaliMonthGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int day = dayAt(event->position());
    // Clicks on the weekday letters or on empty cells give 0 and are ignored.
    if (day > 0)
        Q_EMIT dayClicked(day);
}

void JalaliMonthGrid::mouseMoveEvent(QMouseEvent *event)
{
    const int day = dayAt(event->position());
    // Repaints only when the pointer crosses into another cell, not on each pixel of movement.
    if (day != m_hover) {
        m_hover = day;
        update();
    }
}

void JalaliMonthGrid::leaveEvent(QEvent *)
{
    m_hover = 0;
    update();
}

void JalaliMonthGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ApplicationFontChange ||
        event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        // The header height comes from the theme's font metrics, so a style or font change can
        // alter the height this grid needs.
        updateGeometry();
        update();
    }
}

// ---- JalaliDatePicker ----

JalaliDatePicker::JalaliDatePicker(const QDateTime &initial, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("datePicker"));
    // The Jalali day is taken from the local calendar date, so other time zones are converted
    // first: 21:00 UTC at an offset of +03:30 is 00:30 on the next day. An invalid date-time falls
    // back to now.
    m_selection = initial.isValid() ? initial.toLocalTime() : QDateTime::fromMSecsSinceEpoch(nowMillis());
    const JalaliDate start = toJalali(m_selection.date());
    m_year = start.year;
    m_month = start.month;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(0);

    // Header: previous month at the start, the title in the middle, next month at the
    // end; each chevron points away from the title, towards its own side (in right
    // to left the previous month's at the right points right).
    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    m_previous = new QToolButton(this);
    m_previous->setToolTip(QStringLiteral("ماه قبل"));
    m_previous->setIconSize(QSize(24, 24));
    m_previous->setCursor(Qt::PointingHandCursor);
    m_next = new QToolButton(this);
    m_next->setToolTip(QStringLiteral("ماه بعد"));
    m_next->setIconSize(QSize(24, 24));
    m_next->setCursor(Qt::PointingHandCursor);
    // Both arrow buttons must exist by now, as updateArrows() sets an icon on each of them.
    updateArrows();
    m_title = new QPushButton(this);
    setButtonVariant(m_title, ButtonVariant::text);
    m_title->setObjectName(QStringLiteral("datePickerTitle"));
    m_title->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_previous);
    header->addWidget(m_title, 1);
    header->addWidget(m_next);
    column->addLayout(header);
    column->addSpacing(6);

    // The day grid or the year chooser.
    m_stack = new QStackedWidget(this);
    m_grid = new JalaliMonthGrid(m_stack);
    m_stack->addWidget(m_grid);
    m_yearScroll = new QScrollArea(m_stack);
    m_yearScroll->setFrameShape(QFrame::NoFrame);
    m_yearScroll->setWidgetResizable(true);
    m_yearScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(m_yearScroll);
    // updateStackHeight() reads this height back for the stack while the year chooser is showing.
    m_yearScroll->setFixedHeight(220);
    m_yearBox = new QWidget(m_yearScroll);
    auto *years = new QGridLayout(m_yearBox);
    years->setContentsMargins(0, 0, 0, 0);
    years->setSpacing(0);
    // The years are counted from today, not from the initial date. If the shown year lies outside
    // them, no button is marked and the list does not scroll to one.
    const QList<int> yearList = jalaliPickerYears(todayJalali().year);
    for (qsizetype i = 0; i < yearList.size(); ++i) {
        auto *button = new QPushButton(yearText(yearList[i]), m_yearBox);
        setButtonVariant(button, ButtonVariant::text);
        // rebuildYears() reads this property to find the button of the shown year.
        button->setProperty("year", yearList[i]);
        button->setProperty("yearCell", true);
        button->setCursor(Qt::PointingHandCursor);
        const int year = yearList[i];
        connect(button, &QPushButton::clicked, this, [this, year] { chooseYear(year); });
        // Four years to a row: index 5 goes to row 1, column 1, and the 21 years fill five rows
        // and one cell of a sixth.
        years->addWidget(button, int(i / 4), int(i % 4));
        m_yearButtons.append(button);
    }
    m_yearScroll->setWidget(m_yearBox);
    m_stack->addWidget(m_yearScroll);
    column->addWidget(m_stack);
    column->addSpacing(8);

    // Shortcuts and the selection.
    auto *shortcuts = new QHBoxLayout;
    shortcuts->setSpacing(0);
    m_today = new ChoiceChip(QStringLiteral("امروز"), this);
    m_today->setChipIcon(QStringLiteral("today"), 16);
    m_today->setLabelFont(13, 500);
    m_firstOfMonth = new ChoiceChip(QStringLiteral("اول ماه"), this);
    m_firstOfMonth->setChipIcon(QStringLiteral("first_page"), 16);
    m_firstOfMonth->setLabelFont(13, 500);
    m_selectionLabel = new TextLabel(QString(), 12.5, 600, this);
    m_selectionLabel->setOpacity(0.6);
    shortcuts->addWidget(m_today);
    shortcuts->addSpacing(8);
    shortcuts->addWidget(m_firstOfMonth);
    shortcuts->addStretch(1);
    shortcuts->addWidget(m_selectionLabel);
    column->addLayout(shortcuts);
    column->addSpacing(8);

    auto *actions = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("انصراف"), this);
    setButtonVariant(m_cancel, ButtonVariant::text);
    m_confirm = new QPushButton(QStringLiteral("تایید"), this);
    setButtonVariant(m_confirm, ButtonVariant::filled);
    m_confirm->setDefault(true);
    actions->addWidget(m_cancel);
    actions->addStretch(1);
    actions->addWidget(m_confirm);
    column->addLayout(actions);

    connect(m_previous, &QToolButton::clicked, this, &JalaliDatePicker::showPreviousMonth);
    connect(m_next, &QToolButton::clicked, this, &JalaliDatePicker::showNextMonth);
    connect(m_title, &QPushButton::clicked, this, &JalaliDatePicker::toggleYearMode);
    connect(m_today, &QAbstractButton::clicked, this, &JalaliDatePicker::selectToday);
    connect(m_firstOfMonth, &QAbstractButton::clicked, this, &JalaliDatePicker::selectFirstOfMonth);
    connect(m_grid, &JalaliMonthGrid::dayClicked, this, &JalaliDatePicker::selectDay);
    connect(m_cancel, &QPushButton::clicked, this, [this] { Q_EMIT cancelled(); });
    // m_selection is read at the moment of the click, so the signal carries the latest choice. If
    // no day was picked, that is still the initial value with its own time of day.
    connect(m_confirm, &QPushButton::clicked, this, [this] { Q_EMIT accepted(m_selection); });
    // Has to come last, because it writes to the title, grid, label and stack created above.
    rebuild();
}

// Uses the width that pickJalaliDate sets as the dialog's maximum and asks the layout for the
// height at that width.
QSize JalaliDatePicker::sizeHint() const
{
    const int width = 380;
    return QSize(width, hasHeightForWidth() ? heightForWidth(width) : QWidget::sizeHint().height());
}

JalaliDate JalaliDatePicker::selectedDate() const
{
    return toJalali(m_selection.date());
}

// Names the month being shown, while selectionText() names the selected day. The two differ after
// paging until something is selected.
QString JalaliDatePicker::titleText() const
{
    return jalaliMonthNameOf(m_month) + QLatin1Char(' ') + yearText(m_year);
}

QString JalaliDatePicker::selectionText() const
{
    const JalaliDate d = selectedDate();
    return toPersianDigits(QString::number(d.day)) + QLatin1Char(' ') + jalaliMonthNameOf(d.month);
}

// Steps the shown month and leaves the selection alone. Month 1 of 1403 wraps to month 12 of 1402,
// and showNextMonth() wraps the other way.
void JalaliDatePicker::showPreviousMonth()
{
    if (--m_month < 1) {
        m_month = 12;
        --m_year;
    }
    rebuild();
}

void JalaliDatePicker::showNextMonth()
{
    if (++m_month > 12) {
        m_month = 1;
        ++m_year;
    }
    rebuild();
}

void JalaliDatePicker::toggleYearMode()
{
    m_yearMode = !m_yearMode;
    rebuild();
}

// Keeps the shown month number and the selection, and returns to the day grid.
void JalaliDatePicker::chooseYear(int year)
{
    m_year = year;
    m_yearMode = false;
    rebuild();
}

// The one place where the selection changes after construction. The shown month follows the new
// date, but the year mode is left as it is, so a shortcut used in the year chooser keeps the
// chooser open.
void JalaliDatePicker::select(const QDateTime &dateTime)
{
    m_selection = dateTime;
    const JalaliDate d = toJalali(dateTime.date());
    m_year = d.year;
    m_month = d.month;
    rebuild();
}

void JalaliDatePicker::selectToday()
{
    // Keeps the current time of day, unlike selectDay() and selectFirstOfMonth(), which set
    // midnight.
    select(QDateTime::fromMSecsSinceEpoch(nowMillis()));
}

// Takes the first day of the month being shown, which need not be the month of the current
// selection.
void JalaliDatePicker::selectFirstOfMonth()
{
    select(QDateTime(fromJalali(m_year, m_month, 1), QTime(0, 0)));
}

void JalaliDatePicker::selectDay(int day)
{
    if (day < 1 || day > jalaliDaysInMonth(m_year, m_month))
        return;
    select(QDateTime(fromJalali(m_year, m_month, day), QTime(0, 0)));
}

// Marks the button of the shown year, applies the current cell height to all of them and scrolls
// the marked one into view.
void JalaliDatePicker::rebuildYears()
{
    for (QPushButton *button : std::as_const(m_yearButtons)) {
        const bool shown = button->property("year").toInt() == m_year;
        // The kit's style draws the shown year in its colours by this property.
        if (button->property("current").toBool() != shown) {
            button->setProperty("current", shown);
            button->update();
        }
        button->setFixedHeight(m_yearCellHeight);
        if (shown)
            m_yearScroll->ensureWidgetVisible(button, 0, 60);
    }
}

// Brings the widgets in line with the shown month, the selection and the mode. The methods that
// change any of these call it afterwards. The stack height is updated before the years because
// that step works out the cell height rebuildYears() applies.
void JalaliDatePicker::rebuild()
{
    m_title->setText(titleText());
    m_grid->setMonth(m_year, m_month);
    m_grid->setSelected(selectedDate());
    m_selectionLabel->setPlainText(selectionText());
    m_stack->setCurrentIndex(m_yearMode ? 1 : 0);
    updateStackHeight();
    if (m_yearMode)
        rebuildYears();
}

// Runs on each rebuild and resize. For one mode and theme the results depend only on the width, so
// a resize caused by the new height gives the same numbers and the sizes settle.
void JalaliDatePicker::updateStackHeight()
{
    // The stack takes the height of the page it shows; the grid's follows its width.
    const QMargins m = layout()->contentsMargins();
    // The lower limit of 280 gives usable sizes when the picker is still very narrow. At width 380
    // the side margins of 16 leave 348.
    const int gridWidth = qMax(width() - m.left() - m.right(), 7 * 40);
    m_stack->setFixedHeight(m_yearMode ? m_yearScroll->height() : m_grid->heightForWidth(gridWidth));
    // Year cells are 1.9 times as wide as high; the years always overflow the box, so
    // its scroll bar takes its share of the width.
    const int cellWidth = (gridWidth - m_yearScroll->verticalScrollBar()->sizeHint().width()) / 4;
    // With 348 available and a scroll bar 12 wide, a cell is 84 wide and 84 / 1.9 rounds to 44
    // high. The minimum of 1 keeps the height above zero.
    const int cellHeight = qMax(1, qRound(cellWidth / 1.9));
    if (cellHeight != m_yearCellHeight) {
        m_yearCellHeight = cellHeight;
        if (m_yearMode)
            rebuildYears();
    }
}

void JalaliDatePicker::updateArrows()
{
    const Theme &t = currentTheme();
    const QColor colour = t.textColor(TextTone::normal);
    const bool rtl = isRightToLeft();
    m_previous->setIcon(makeIcon(rtl ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left"),
                                 colour, t.scaled(24)));
    m_next->setIcon(makeIcon(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"), colour,
                             t.scaled(24)));
}

void JalaliDatePicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The arrows' pixmaps carry their colour and their direction.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        updateArrows();
}

void JalaliDatePicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateStackHeight();
}

// Opens the picker as a dialog and reports through onPicked: a date-time when confirmed, nullopt
// when the overlay ends without a valid result. onPicked may be empty, and then the result is
// dropped.
Overlay *pickJalaliDate(std::optional<QDateTime> initial,
                        std::function<void(std::optional<QDateTime>)> onPicked, QWidget *host)
{
    // A missing and an invalid initial value are treated alike: the picker starts at the present
    // moment.
    const QDateTime start =
        initial && initial->isValid() ? *initial : QDateTime::fromMSecsSinceEpoch(nowMillis());
    auto *picker = new JalaliDatePicker(start);
    OverlayOptions options;
    options.kind = OverlayKind::dialog;
    options.maxWidth = 380;
    options.inset = 20;
    options.openAnimationMs = 100;
    // A day is chosen, not typed: Escape and a tap outside cancel at once.
    options.asksBeforeDiscard = false;
    Overlay *overlay = Overlay::open(
        picker,
        [onPicked = std::move(onPicked)](const QVariant &result) {
            if (!onPicked)
                return;
            if (result.isValid())
                onPicked(result.toDateTime());
            else
                onPicked(std::nullopt);
        },
        options, host);
    // The picker is also the context object, so the connection ends with it and the captured
    // pointer is not used after its destruction. The overlay is looked up when the signal fires,
    // and nothing happens if there is none.
    QObject::connect(picker, &JalaliDatePicker::accepted, picker, [picker](const QDateTime &selection) {
        if (Overlay *o = Overlay::of(picker))
            o->finish(selection);
    });
    QObject::connect(picker, &JalaliDatePicker::cancelled, picker, [picker] {
        if (Overlay *o = Overlay::of(picker))
            o->finish();
    });
    return overlay;
}

} // namespace ravelto::ui
