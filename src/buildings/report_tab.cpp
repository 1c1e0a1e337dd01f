/*
 * Lays out and keeps up to date the report of one building: period chips, custom days, export and
 * fund buttons, fund card, debtors and the figures of the chosen period. The constructor makes the
 * lasting widgets once; a change of range, of a custom day or of the store then goes through
 * refresh(), which recomputes m_figures and passes it on to the fund card, rebuildDebtors() and
 * rebuildPeriod(). Those two throw away their rows and build new ones, except for the bar chart,
 * which is moved out and back in so that its picked month survives. Taps that lead elsewhere leave
 * the tab as signals carrying a building or unit id.
 */
#include "buildings/report_tab.h"

#include "buildings/report_charts.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/store.h"
#include "kit/button_row.h"
#include "kit/category_style.h"
#include "kit/chip_flow.h"
#include "kit/clear_layout.h"
#include "kit/comp_unit.h"
#include "kit/components.h"
#include "kit/date_picker.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/painters.h"
#include "kit/row_or_column.h"
#include "kit/store_listener.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"
#include "reports/building_report.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravelto::ui {
namespace {

// Red stands for money owed: a negative fund, the debtors' sums and late ages, and the tile of
// what still awaits collection.
const QColor kDebt(0xEF, 0x44, 0x44);
// Used only for the tile of open invoices; the tile awaiting collection is red, despite this name.
const QColor kPending(0xF5, 0x9E, 0x0B);
// Green stands for money received: the collected tile, the chart's legend entry and a fund at zero
// or above.
const QColor kPaid(0x10, 0xB9, 0x81);

// A rounded square in a colour at 12 % with an icon in that colour.
class IconBox : public ThemedWidget {
public:
    IconBox(const QString &icon, const QColor &color, double size, double iconSize, double radius,
            QWidget *parent = nullptr)
        : ThemedWidget(parent), m_icon(icon), m_color(color), m_size(size), m_iconSize(iconSize),
          m_radius(radius)
    {
        // The widget is fixed to whole pixels while painting uses the full m_size, so pass whole
        // sizes, as the callers do with 40 and 36; a fraction would be cut off at the right and
        // bottom.
        setFixedSize(int(size), int(size));
    }
    // Lets the fund card's square change colour in place, since that card is not rebuilt on a
    // refresh.
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_color, 0.12));
        p.drawRoundedRect(QRectF(0, 0, m_size, m_size), m_radius, m_radius);
        drawIcon(p, QRectF(0, 0, m_size, m_size), m_icon, m_color, m_iconSize);
    }

private:
    QString m_icon;
    QColor m_color;
    double m_size, m_iconSize, m_radius;
};

// The share bar under a category row: a track in the colour at 12 %, the value in the colour.
class ShareBar : public ThemedWidget {
public:
    // The value is a share from 0 to 1; anything beyond is clamped, so the filled part cannot
    // outgrow its track.
    ShareBar(double value, const QColor &color, QWidget *parent = nullptr)
        : ThemedWidget(parent), m_value(std::clamp(value, 0.0, 1.0)), m_color(color)
    {
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_color, 0.12));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        const double w = width() * m_value;
        // Painter coordinates are not mirrored for right-to-left layouts, so the fill is placed by
        // hand to grow from the reading start. At a width of 200 and a value of 0.25, w is 50: the
        // bar covers 150 to 200 in right-to-left and 0 to 50 otherwise.
        const QRectF bar = isRightToLeft() ? QRectF(width() - w, 0, w, height()) : QRectF(0, 0, w, height());
        p.setBrush(m_color);
        p.drawRoundedRect(bar, 4, 4);
    }

private:
    double m_value;
    QColor m_color;
};

// The layout is installed on the card, which then owns it, so the card must not have a layout yet.
// Widgets added to the returned column become the card's children.
QVBoxLayout *cardColumn(QWidget *card, int left, int top, int right, int bottom, int spacing = 0)
{
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(left, top, right, bottom);
    column->setSpacing(spacing);
    return column;
}

// The order here is the order on screen and also the link to m_chips: refresh() pairs chip i with
// entry i to find the selected one.
const QList<QPair<ReportRange, QString>> &rangeChips()
{
    static const QList<QPair<ReportRange, QString>> chips = {
        {ReportRange::all, QStringLiteral("همه")},
        {ReportRange::month, QStringLiteral("ماه جاری")},
        {ReportRange::year, QStringLiteral("سال جاری")},
        {ReportRange::custom, QStringLiteral("بازه دلخواه")},
    };
    return chips;
}

} // namespace

// ---- TapCard ----

TapCard::TapCard(QWidget *parent) : QFrame(parent)
{
    // Read back in paintEvent() to decide who draws the focus ring. A row placed inside another
    // card sets it to false after construction.
    setProperty("card", true);
    setAttribute(Qt::WA_StyledBackground, true);
    setCursor(Qt::PointingHandCursor);
    // Focus comes from the Tab key and not from a click, so a mouse tap leaves no focus behind.
    setFocusPolicy(Qt::TabFocus);
}

void TapCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap counts on release and only while the pointer is still inside, so pressing, dragging
    // off the card and letting go cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QFrame::mouseReleaseEvent(event);
}

void TapCard::keyPressEvent(QKeyEvent *event)
{
    // The handled keys return without the base call, so they do not travel on to the parent; other
    // keys keep their usual handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TapCard::paintEvent(QPaintEvent *event)
{
    // The frame is painted first so that the ring lies over it.
    QFrame::paintEvent(event);
    // A card's ring is the style's; a row inside a card (no card of its own) draws its own.
    if (property("card").toBool() || !showsFocusRing(this))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFocusRing(p, QRectF(rect()), currentTheme().scaled(10));
}

// ---- the tab ----

BuildingReportTab::BuildingReportTab(AppStore &store, QString buildingId, QWidget *parent)
    : QWidget(parent), m_store(store), m_buildingId(std::move(buildingId))
{
    setObjectName(QStringLiteral("buildingReportTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The empty notice and the scroll area share the outer layout; refresh() shows exactly one of
    // them.
    m_empty = new EmptyState(
        QStringLiteral("insights"), QStringLiteral("گزارشی موجود نیست"),
        QStringLiteral(
            "پس از صدور اولین فاکتور، آمار هزینه‌ها اینجا نمایش داده می‌شود."),
        {}, {}, {}, this);
    outer->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    // The content takes the viewport's width. With the horizontal bar switched off, whatever is
    // too wide has to wrap or shrink, which is why many labels below turn word wrap on.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(m_scroll);
    outer->addWidget(m_scroll);
    m_content = new QWidget;
    m_scroll->setWidget(m_content);
    // The margins are not set here because they depend on the tab's width; refresh() and
    // resizeEvent() set them.
    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(0);

    // 1. Period chips.
    auto *chipRow = new QWidget(m_content);
    // Wrapped: a chip that does not fit the line starts the next one.
    auto *chips = new ChipFlow(chipRow, 8, 8);
    for (const auto &[range, label] : rangeChips()) {
        auto *chip = new ChoiceChip(label, chipRow);
        chip->setLabelFont(13, 600);
        // The init-capture gives each button its own copy of the range, so the lambda does not
        // depend on the loop's binding.
        connect(chip, &ChoiceChip::clicked, this, [this, range = range] { setRange(range); });
        chips->addWidget(chip);
        // Appended in the order of rangeChips(), which refresh() relies on when it marks the
        // selected chip.
        m_chips.append(chip);
    }
    m_column->addWidget(chipRow);

    // 2. Custom days.
    // The two days share a label size, smaller where a date needs it, or stand one
    // under the other.
    m_customRow = new ButtonRow(m_content);
    // The gap above the row is part of the row itself, so it disappears with it when the range is
    // not custom.
    m_customRow->setContentsMargins(0, 10, 0, 0);
    m_fromButton = new QPushButton(m_customRow);
    m_toButton = new QPushButton(m_customRow);
    m_fromButton->setObjectName(QStringLiteral("fromDayButton"));
    m_toButton->setObjectName(QStringLiteral("toDayButton"));
    for (QPushButton *b : {m_fromButton, m_toButton}) {
        setThemedIcon(
            b, QStringLiteral("calendar_month"), [] { return currentTheme().primary(); }, 18);
        m_customRow->addButton(b);
    }
    connect(m_fromButton, &QPushButton::clicked, this, [this] { pickDay(true); });
    connect(m_toButton, &QPushButton::clicked, this, [this] { pickDay(false); });
    m_column->addWidget(m_customRow);

    // 3. CSV and fund.
    auto *actions = new ButtonRow(m_content);
    actions->setContentsMargins(0, 10, 0, 0);
    auto *csv = new QPushButton(QStringLiteral("خروجی اکسل (CSV)"), actions);
    csv->setObjectName(QStringLiteral("csvButton"));
    setThemedIcon(
        csv, QStringLiteral("table_view"), [] { return currentTheme().primary(); }, 18);
    auto *fund = new QPushButton(QStringLiteral("صندوق ساختمان"), actions);
    fund->setObjectName(QStringLiteral("fundButton"));
    setThemedIcon(
        fund, QStringLiteral("savings"), [] { return currentTheme().primary(); }, 18);
    actions->addButton(csv);
    actions->addButton(fund);
    connect(csv, &QPushButton::clicked, this, [this] {
        // Looked up at the moment of the click, as the store may have changed since the tab was
        // built; with no such building nothing is exported.
        const Building *building = m_store.buildingIncludingPending(m_buildingId);
        if (!building)
            return;
        // Asked for again at the click, so the export covers the range and custom days chosen now.
        const ReportPeriod period = periodBounds();
        exportBuildingReportCsv(this, m_store, *building, period.from, period.to);
    });
    connect(fund, &QPushButton::clicked, this, [this] { Q_EMIT fundRequested(m_buildingId); });
    m_column->addWidget(actions);
    m_column->addSpacing(14);

    // 4. The fund card.
    m_fundCard = new TapCard(m_content);
    m_fundCard->setObjectName(QStringLiteral("fundCard"));
    auto *fundRow = new QHBoxLayout(m_fundCard);
    fundRow->setContentsMargins(16, 14, 16, 14);
    fundRow->setSpacing(12);
    // refresh() casts m_fundIconBox back to IconBox without a check, so this must stay an IconBox.
    // The green is only a start value until the first refresh.
    m_fundIconBox = new IconBox(QStringLiteral("savings"), kPaid, 40, 21, 12, m_fundCard);
    fundRow->addWidget(m_fundIconBox);
    auto *fundText = new QVBoxLayout;
    fundText->setSpacing(2);
    auto *fundLabel = new TextLabel(QStringLiteral("موجودی صندوق ساختمان"), 12, 400, m_fundCard);
    fundLabel->setOpacity(0.55);
    // At the start, beside the square (a narrow text is centred in its column otherwise).
    fundText->addWidget(fundLabel, 0, Qt::AlignLeading);
    m_fundBalance = new MoneyText(0, 16, std::nullopt, 700, m_fundCard);
    // At the start of a column that takes the row's free width, so the chevron keeps to
    // the card's end however wide the window (a balance of fixed width would otherwise
    // spread the row's pieces over the card).
    fundText->addWidget(m_fundBalance, 0, Qt::AlignLeading);
    fundRow->addLayout(fundText, 1);
    m_fundIcon = themedIconLabel(
        QStringLiteral("chevron_left"), 22, [] { return withOpacity(currentTheme().onSurface(), 0.4); },
        m_fundCard);
    fundRow->addWidget(m_fundIcon);
    connect(m_fundCard, &TapCard::clicked, this, [this] { Q_EMIT fundRequested(m_buildingId); });
    m_column->addWidget(m_fundCard);

    // 5. Debtors, 6. the period: rebuilt on every refresh.
    m_debtorsHost = new QWidget(m_content);
    m_debtorsLayout = new QVBoxLayout(m_debtorsHost);
    m_debtorsLayout->setContentsMargins(0, 0, 0, 0);
    m_debtorsLayout->setSpacing(0);
    m_column->addWidget(m_debtorsHost);
    m_periodHost = new QWidget(m_content);
    m_periodLayout = new QVBoxLayout(m_periodHost);
    m_periodLayout->setContentsMargins(0, 14, 0, 0);
    m_periodLayout->setSpacing(0);
    m_column->addWidget(m_periodHost);
    m_column->addStretch(1);

    // The chart keeps its picked month across refreshes, so it is made once.
    m_chart = new MonthlyBarChart;
    m_chart->setObjectName(QStringLiteral("monthlyBarChart"));

    // refresh() uses the widgets and layouts made above without null checks, so the listener and
    // the first fill come last.
    m_listener = new StoreListener(m_store, this, [this] { refresh(); });
    refresh();
}

// A chart that sits in its card is deleted with the widget tree; only a parentless one needs the
// explicit delete.
BuildingReportTab::~BuildingReportTab()
{
    // Out of the layout while the period shows no trend.
    if (!m_chart->parent())
        delete m_chart;
}

// Worked out afresh on each call from the present time, not stored, so a tab left open does not
// hold on to old bounds.
ReportPeriod BuildingReportTab::periodBounds() const
{
    return reportPeriodBounds(m_range, m_customFrom, m_customTo, nowMillis());
}

// The custom days are left alone, so going to another range and back to the custom one finds them
// as they were.
void BuildingReportTab::setRange(ReportRange range)
{
    m_range = range;
    refresh();
}

// An empty value clears the day, and its button goes back to the plain prompt without a date.
void BuildingReportTab::setCustomFrom(std::optional<qint64> millis)
{
    m_customFrom = millis;
    refresh();
}

void BuildingReportTab::setCustomTo(std::optional<qint64> millis)
{
    m_customTo = millis;
    refresh();
}

void BuildingReportTab::refreshNow()
{
    refresh();
}

void BuildingReportTab::pickDay(bool from)
{
    const std::optional<qint64> stored = from ? m_customFrom : m_customTo;
    // Stays empty when no day has been picked yet, and the picker then gets no day to start from.
    std::optional<QDateTime> initial;
    if (stored)
        initial = QDateTime::fromMSecsSinceEpoch(*stored);
    // The answer may arrive after the tab is gone; the QPointer then reads as null and the answer
    // is dropped. An empty answer leaves the stored day unchanged.
    QPointer<BuildingReportTab> self(this);
    pickJalaliDate(initial, [self, from](std::optional<QDateTime> picked) {
        if (!self || !picked)
            return;
        if (from)
            self->setCustomFrom(picked->toMSecsSinceEpoch());
        else
            self->setCustomTo(picked->toMSecsSinceEpoch());
    });
}

// Only the margins depend on the width, so a resize sets them without recomputing any figures.
void BuildingReportTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_column->setContentsMargins(besideScrollBar(pagePadding(this, 16, 40), m_scroll));
}

void BuildingReportTab::refresh()
{
    const QMargins pad = besideScrollBar(pagePadding(this, 16, 40), m_scroll);
    m_column->setContentsMargins(pad);
    // The one place m_figures is replaced. The rebuild steps read it, so it must be set before
    // them, and references into it must not be kept past a refresh.
    m_figures = reportFigures(m_store, m_buildingId, periodBounds(), nowMillis());
    // This asks whether the building has invoices at all; a building with invoices but none in the
    // chosen period keeps its chips and gets the small notice from rebuildPeriod() instead. On the
    // early return the old content stays as it was, only hidden, until a later refresh finds
    // invoices.
    const bool empty = !m_figures.hasInvoices;
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    if (empty)
        return;

    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(rangeChips()[i].first == m_range);
    m_customRow->setVisible(m_range == ReportRange::custom);
    m_fromButton->setText(m_customFrom ? QStringLiteral("از ") + formatJalaliDate(*m_customFrom)
                                       : QStringLiteral("از تاریخ"));
    m_toButton->setText(m_customTo ? QStringLiteral("تا ") + formatJalaliDate(*m_customTo)
                                   : QStringLiteral("تا تاریخ"));
    // Told only after both texts are set, because the two buttons share one label size.
    m_customRow->labelsChanged();

    // Zero is not negative: a balance of 0 keeps the green square and the amount's default colour,
    // while −1 turns both red.
    const bool negative = m_figures.fundBalance < 0;
    static_cast<IconBox *>(m_fundIconBox)->setColor(negative ? kDebt : kPaid);
    m_fundBalance->setAmount(m_figures.fundBalance);
    m_fundBalance->setColor(negative ? std::optional<QColor>(kDebt) : std::nullopt);

    rebuildDebtors();
    rebuildPeriod();
}

void BuildingReportTab::rebuildDebtors()
{
    // Cleared before the check for debtors, so a list that has become empty leaves neither an old
    // card nor its spacing.
    clearLayout(m_debtorsLayout);
    const QList<DebtorEntry> &debtors = m_figures.debtors;
    if (debtors.isEmpty())
        return;
    // Caps the rows, not the count in the title: with 7 debtors the title says 7, five rows follow
    // and the last line speaks of 2 more.
    constexpr int maxRows = 5;
    const int threshold = m_store.overdueDays();
    m_debtorsLayout->addSpacing(12);
    QWidget *card = makeCard(m_debtorsHost);
    card->setObjectName(QStringLiteral("debtorsCard"));
    QVBoxLayout *column = cardColumn(card, 14, 12, 14, 10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconLabel(QStringLiteral("notifications"), 19, kDebt, card));
    auto *title =
        new TextLabel(QStringLiteral("بدهکاران (") + toPersianDigits(QString::number(debtors.size())) +
                          QStringLiteral(" واحد)"),
                      13.5, 700, card);
    // Beside the reminder button in a narrow window the title breaks over lines.
    title->setWordWrap(true);
    header->addWidget(title, 1);
    auto *remind = new QPushButton(QStringLiteral("پیامک یادآوری"), card);
    remind->setObjectName(QStringLiteral("debtReminderButton"));
    setThemedIcon(
        remind, QStringLiteral("sms"), [] { return currentTheme().primary(); }, 16);
    setButtonVariant(remind, ButtonVariant::text);
    connect(remind, &QPushButton::clicked, this, [this] { Q_EMIT debtReminderRequested(m_buildingId); });
    header->addWidget(remind);
    column->addLayout(header);
    column->addSpacing(4);
    for (int i = 0; i < std::min<int>(maxRows, int(debtors.size())); ++i) {
        const DebtorEntry &d = debtors[i];
        auto *row = new TapCard(card);
        // Turned off so that the row does not count as a card inside the card, and so that TapCard
        // draws the focus ring itself.
        row->setProperty("card", false);
        row->setObjectName(QStringLiteral("debtorRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 5, 0, 5);
        line->setSpacing(8);
        line->addWidget(new UnitAvatar(d.unit, 15, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *label = new TextLabel(toPersianDigits(unitLabel(d.unit)), 12.5, 600, row);
        // With its horizontal size hint ignored, a long name cannot widen the row and push the
        // debt out; it takes the width left over and wraps.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The unit and its resident whole, over two lines beside a large debt.
        label->setWordWrap(true);
        texts->addWidget(label);
        // Measured against the time stored with the figures, so all rows of one rebuild are aged
        // from the same moment.
        const qint64 days = debtAgeDays(d, m_figures.now);
        // Ages below one day read as today. From the threshold on the line is bold and red: with a
        // threshold of 30, day 30 is marked and day 29 is still faint. With a threshold of 0 even
        // today's debts are marked.
        auto *age = new TextLabel(days > 0 ? toPersianDigits(QString::number(days)) +
                                                 QStringLiteral(" روز از قدیمی‌ترین بدهی")
                                           : QStringLiteral("امروز"),
                                  10.5, days >= threshold ? 700 : 400, row);
        // The age breaks over lines where the debt beside it leaves too little room.
        age->setWordWrap(true);
        if (days >= threshold)
            age->setInk(kDebt);
        else
            age->setOpacity(0.5);
        texts->addWidget(age);
        line->addLayout(texts, 1);
        line->addWidget(new MoneyText(d.debt, 13, kDebt, 700, row));
        // The id is copied because d points into m_figures, which the next refresh replaces while
        // the row may still be connected.
        const QString unitId = d.unit.id;
        connect(row, &TapCard::clicked, this, [this, unitId] { Q_EMIT unitRequested(unitId); });
        column->addWidget(row);
    }
    if (debtors.size() > maxRows) {
        auto *more =
            new TextLabel(QStringLiteral("و ") + toPersianDigits(QString::number(debtors.size() - maxRows)) +
                              QStringLiteral(" واحد دیگر…"),
                          11, 400, card);
        more->setOpacity(0.5);
        more->setContentsMargins(0, 4, 0, 0);
        column->addWidget(more);
    }
    m_debtorsLayout->addWidget(card);
}

// Returns a card parented to m_periodHost but not yet in a layout; the caller places it. The
// amount gets an object name so that rebuildPeriod() can find it inside the tile and size the four
// together.
QWidget *BuildingReportTab::statTile(const QString &label, qint64 amount, const QString &icon,
                                     const QColor &color)
{
    QWidget *card = makeCard(m_periodHost);
    QVBoxLayout *column = cardColumn(card, 14, 14, 14, 14);
    column->addWidget(new IconBox(icon, color, 36, 20, 10, card), 0, Qt::AlignLeading);
    column->addSpacing(10);
    auto *text = new TextLabel(label, 12, 400, card);
    text->setOpacity(0.55);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(4);
    auto *money = new MoneyText(amount, 16, std::nullopt, 700, card);
    money->setObjectName(QStringLiteral("statAmount"));
    column->addWidget(money, 0, Qt::AlignLeading);
    return card;
}

void BuildingReportTab::rebuildPeriod()
{
    // The chart lives on: take it out before the rest goes.
    m_chart->setParent(nullptr);
    clearLayout(m_periodLayout);
    const ReportFigures &r = m_figures;
    // Returns with the chart still detached; it waits without a parent until a later rebuild shows
    // a trend or the tab is destroyed.
    if (r.count == 0) {
        QWidget *card = makeCard(m_periodHost);
        card->setObjectName(QStringLiteral("emptyPeriodCard"));
        QVBoxLayout *column = cardColumn(card, 24, 24, 24, 24, 8);
        column->addWidget(themedIconLabel(
                              QStringLiteral("event"), 34,
                              [] { return withOpacity(currentTheme().onSurface(), 0.35); }, card),
                          0, Qt::AlignHCenter);
        auto *text =
            new TextLabel(QStringLiteral("در این بازه زمانی فاکتور فعالی وجود ندارد."), 13, 400, card);
        text->setOpacity(0.6);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        m_periodLayout->addWidget(card);
        return;
    }

    // Two by two, their amounts at one size (smaller where the longest needs it, never
    // below the floor), or one under the other where an amount does not fit its half.
    auto *grid = new RowOrColumn(nullptr, 12, 2);
    QList<MoneyText *> amounts;
    // A braced list is evaluated from left to right, so the tiles are made and placed in the order
    // written: total and open first, then collected and awaiting.
    for (QWidget *tile :
         {statTile(QStringLiteral("مجموع هزینه‌ها"), r.total, QStringLiteral("functions"),
                   currentTheme().primary()),
          statTile(QStringLiteral("فاکتورهای باز"), r.openTotal, QStringLiteral("hourglass_empty"), kPending),
          statTile(QStringLiteral("وصول شده از واحدها"), r.collected, QStringLiteral("check_circle"), kPaid),
          statTile(QStringLiteral("در انتظار وصول"), r.pending, QStringLiteral("schedule"), kDebt)}) {
        grid->addWidget(tile, 1);
        // Relies on the name given in statTile(); renaming it there alone would put null pointers
        // into the list.
        amounts << tile->findChild<MoneyText *>(QStringLiteral("statAmount"));
    }
    // Comes after the loop because a common size can only be found once all the amounts are known.
    MoneyText::fitTogether(amounts);
    m_periodLayout->addLayout(grid);

    if (r.showTrend) {
        m_periodLayout->addWidget(
            new SectionHeader(QStringLiteral("روند ۱۲ ماه اخیر"), nullptr, m_periodHost));
        QWidget *card = makeCard(m_periodHost);
        QVBoxLayout *column = cardColumn(card, 16, 14, 16, 12);
        QList<MonthBar> bars;
        // The last two digits of the key are the month: 140307 % 100 gives 7, the seventh Jalali
        // month. The order of the trend is kept, and since the chart counts from the right edge
        // with the oldest month there, the trend has to run from oldest to newest.
        for (const TrendMonth &m : r.trend)
            bars.append({jalaliMonthNameOf(m.monthKey % 100), m.expenses, m.collected});
        // The selection is an index, not a month, so it stays at the same position when the bars
        // are replaced.
        m_chart->setBars(bars);
        m_chart->setAreaHeight(180);
        // Adding the chart makes it a child of this card, which is why the next rebuild must
        // detach it before the card goes.
        column->addWidget(m_chart);
        column->addSpacing(8);
        auto *legend = new QHBoxLayout;
        legend->setSpacing(14);
        auto *expenses = new ChartLegendItem(currentTheme().primary(), QStringLiteral("هزینه ماه"), card);
        // With a provider the square follows a theme change without waiting for a rebuild; the
        // collected entry beside it has a fixed colour and needs none.
        expenses->setColorProvider([] { return currentTheme().primary(); });
        legend->addWidget(expenses);
        legend->addWidget(new ChartLegendItem(kPaid, QStringLiteral("وصول‌شده"), card));
        auto *hint = new TextLabel(QStringLiteral("برای دیدن مبلغ، روی میله بزنید"), 10.5, 400, card);
        hint->setOpacity(0.45);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        legend->addWidget(hint, 1);
        column->addLayout(legend);
        m_periodLayout->addWidget(card);
    }

    m_periodLayout->addWidget(new SectionHeader(
        QStringLiteral("هزینه‌ها بر اساس دسته‌بندی"), nullptr, m_periodHost));
    // A ring of a single category would be one full circle and tell nothing, so it needs at least
    // two; the rows below appear either way.
    if (r.categories.size() >= 2) {
        QWidget *card = makeCard(m_periodHost);
        QVBoxLayout *column = cardColumn(card, 16, 16, 16, 16);
        auto *donut = new CategoryDonutCard(card);
        donut->setObjectName(QStringLiteral("categoryDonut"));
        QList<DonutSlice> slices;
        // Label and colour come from the same lookups as in the rows below, so a slice and its row
        // can be matched by colour.
        for (const CategoryTotal &c : r.categories)
            slices.append({categoryByKey(c.key).label, c.amount, categoryStyle(c.key).color});
        donut->setSlices(slices);
        column->addWidget(donut);
        m_periodLayout->addWidget(card);
        m_periodLayout->addSpacing(12);
    }
    QWidget *card = makeCard(m_periodHost);
    card->setObjectName(QStringLiteral("categoryRows"));
    QVBoxLayout *column = cardColumn(card, 16, 16, 16, 16, 14);
    for (const CategoryTotal &c : r.categories) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new CategoryIcon(c.key, 34, card));
        auto *right = new QVBoxLayout;
        right->setSpacing(6);
        auto *top = new QHBoxLayout;
        auto *name = new TextLabel(categoryByKey(c.key).label, 13, 600, card);
        name->setWordWrap(true);
        top->addWidget(name, 1);
        top->addWidget(new TextLabel(formatAmount(c.amount) + QStringLiteral(" تومان"), 12.5, 700, card));
        right->addLayout(top);
        // The bar compares a category with categoryMax, not with the total: for amounts of 600 and
        // 300 and a maximum of 600 the bars fill to 1.0 and 0.5, while the ring's legend says 67
        // and 33 percent. The casts keep the division from dropping the fraction, which would turn
        // 300 / 600 into 0.
        right->addWidget(
            new ShareBar(double(c.amount) / double(r.categoryMax), categoryStyle(c.key).color, card));
        row->addLayout(right, 1);
        column->addLayout(row);
    }
    m_periodLayout->addWidget(card);
}

} // namespace ravelto::ui
