/*
 * Shows a building's debtors as a list that is thrown away and computed again from the store at
 * every change. The constructor lays out the hint, the wrapping day chips and an empty rows
 * column, and rebuild fills that column. Choosing a chip goes through setMinDays to rebuild.
 * Pressing a row's button goes through send to the SMS sender, whose callback leads to markSent
 * and again to rebuild. The day limit and the set of sent unit ids live outside the rows, so they
 * survive each rebuild. The store is held by reference and must outlive the sheet.
 */
#include "reports/debt_reminder_sheet.h"

#include "core/format.h"
#include "core/store.h"
#include "kit/clear_layout.h"
#include "kit/components.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/overlay.h"
#include "kit/theme.h"
#include "reports/message_senders.h"
#include "reports/sheet_rows.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {

// Shares of the window's height: the sheet opens at the first and drags between the others.
constexpr double kSheetOpenHeight = 0.7;
constexpr double kSheetMinHeight = 0.25;
constexpr double kSheetMaxHeight = 0.92;
const QColor kSentColor = status::kSettled;

// Chips that wrap onto further lines when the row is too narrow.
class ChipWrap : public QWidget {
public:
    explicit ChipWrap(QWidget *parent) : QWidget(parent)
    {
        // Without the height-for-width flag in the size policy, a parent layout would give the
        // chips a height that ignores wrapping.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Only records the chip for arranging; the caller has already made it a child of this widget.
    // Its place is set at the next resize.
    void add(QWidget *chip) { m_chips.append(chip); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    // Asks for the width of all chips on one line. Chips 60 and 80 wide give 60 + 8 + 80 + 8 =
    // 156, the last gap being spare, so arrange finds a single line at that width.
    QSize sizeHint() const override
    {
        int w = 0;
        for (QWidget *chip : m_chips)
            w += chip->sizeHint().width() + kGap;
        return {w, arrange(w, false)};
    }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    static constexpr int kGap = 8;
    // Lays the chips out from the start side (right); returns the height used.
    int arrange(int width, bool place) const
    {
        int x = 0;
        int y = 0;
        int lineH = 0;
        for (QWidget *chip : m_chips) {
            const QSize s = chip->sizeHint();
            // A chip at the start of a line never wraps, so one wider than the row still gets a
            // line of its own. At width 200, chips of 90, 90 and 60 put two on the first line (98
            // + 90 = 188), and the third wraps because 196 + 60 is 256.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += lineH + kGap;
                lineH = 0;
            }
            // Measuring and placing share this loop, so the height reported always matches the
            // layout drawn. x counts from the right: at width 200 a first chip 90 wide gets its
            // left edge at 110.
            if (place)
                chip->setGeometry(width - x - s.width(), y, s.width(), s.height());
            x += s.width() + kGap;
            lineH = qMax(lineH, s.height());
        }
        return y + lineH;
    }
    QList<QWidget *> m_chips;
};

} // namespace

DebtReminderSheet::DebtReminderSheet(const AppStore &store, QString buildingId, QWidget *parent)
    : QWidget(parent), m_store(store), m_buildingId(std::move(buildingId))
{
    setObjectName(QStringLiteral("debtReminderSheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("debtReminderContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(besideScrollBar(QMargins(20, 4, 20, 32), scroll));
    column->setSpacing(0);

    column->addWidget(new TextLabel(QStringLiteral("پیامک یادآوری بدهی"), TextRole::dialogTitle, content));
    column->addSpacing(6);
    auto *hint = new TextLabel(
        QStringLiteral(
            "برای هر واحد بدهکار، اپ پیامک با صورت‌وضعیت مالی‌اش باز می‌شود. "
            "واحد مدیر در لیست نیست."),
        TextRole::caption, content);
    hint->setTone(TextTone::muted);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(12);

    auto *wrap = new ChipWrap(content);
    // Chips are appended in the order of debtDayChoices, and rebuild pairs the two lists by index,
    // so this order must stay the same. The handler copies the day count because the loop variable
    // is gone by the time of a click.
    for (const DebtDayChoice &choice : debtDayChoices()) {
        auto *chip = new ChoiceChip(choice.label, wrap);
        wrap->add(chip);
        m_chips.append(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, days = choice.days] { setMinDays(days); });
    }
    column->addWidget(wrap);
    column->addSpacing(12);

    auto *rows = new QWidget(content);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    column->addWidget(rows);
    // A stretch below the rows, not a top alignment: an aligned layout keeps the
    // height of its one-line size hint, and the wrapped hint and chips of a
    // narrow sheet would squeeze the rows.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Has to come last: rebuild uses both m_chips and m_rows.
    rebuild();
}

QSize DebtReminderSheet::sizeHint() const
{
    // A fixed wish, so rows coming and going don't change the size the sheet asks for.
    return {560, 480};
}

void DebtReminderSheet::setMinDays(int days)
{
    // The value isn't checked against the choices; one that matches none filters the list but
    // leaves no chip selected.
    m_minDays = days;
    rebuild();
}

void DebtReminderSheet::send(const QString &unitId)
{
    // Looked up afresh because the rows may be older than the store; a unit that is gone by now is
    // ignored.
    const Unit *unit = m_store.unit(unitId);
    if (!unit)
        return;
    // The sender reports its own failures; the copy it offers may be taken
    // after the sheet has closed.
    const QPointer<DebtReminderSheet> self(this);
    // The callback owns a copy of the id, since the reference may point into the click handler of
    // a button that rebuild clears away.
    sendStatementSms(this, m_store, *unit, [self, unitId] {
        if (self)
            self->markSent(unitId);
    });
}

void DebtReminderSheet::markSent(const QString &unitId)
{
    // A set, so sending again adds nothing. The mark stays even while the day choice hides the
    // unit, and shows again when its row returns.
    m_sent.insert(unitId);
    rebuild();
}

void DebtReminderSheet::rebuild()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(debtDayChoices()[i].days == m_minDays);
    // The rows and m_shown are emptied together so that they keep describing the same list; with
    // no debtors m_shown stays empty.
    clearLayout(m_rows);
    m_shown.clear();
    QWidget *host = m_rows->parentWidget();
    const QList<DebtReminderRow> rows = debtReminderRows(m_store, m_buildingId, m_minDays);
    if (rows.isEmpty()) {
        auto *empty = new QWidget(host);
        auto *col = new QVBoxLayout(empty);
        col->setContentsMargins(0, 24, 0, 24);
        col->setSpacing(8);
        auto *icon = new IconLabel(QStringLiteral("check_circle"), 40, kSentColor, empty);
        col->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = new TextLabel(QStringLiteral("بدهکاری با این شرط وجود ندارد."), TextRole::body, empty);
        text->setAlignment(Qt::AlignHCenter);
        col->addWidget(text);
        m_rows->addWidget(empty);
        return;
    }
    for (const DebtReminderRow &row : rows) {
        const bool sent = m_sent.contains(row.unit.id);
        m_shown.append(row.unit.id);
        auto *line = new QWidget(host);
        line->setObjectName(QStringLiteral("debtRow-") + row.unit.id);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(4, 8, 4, 8);
        h->setSpacing(12);
        auto *icon = sent ? new IconLabel(QStringLiteral("drafts"), 24, kSentColor, line)
                          : new IconLabel(QStringLiteral("mail_outline"), 24, TextTone::primary, line);
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new TextLabel(toPersianDigits(row.title), TextRole::bodyStrong, line);
        auto *subtitle = new TextLabel(row.subtitle, TextRole::caption, line);
        subtitle->setTone(TextTone::muted);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        h->addLayout(texts, 1);
        auto *button = new QPushButton(sent ? QStringLiteral("ارسال مجدد") : QStringLiteral("ارسال"), line);
        button->setObjectName(QStringLiteral("sendButton"));
        setButtonVariant(button, ButtonVariant::tonal);
        // The id is copied because row refers to a list local to this call.
        connect(button, &QPushButton::clicked, this, [this, id = row.unit.id] { send(id); });
        h->addWidget(button);
        m_rows->addWidget(line);
    }
}

Overlay *showDebtReminderSheet(QWidget *context, const AppStore &store, const QString &buildingId)
{
    auto *sheet = new DebtReminderSheet(store, buildingId);
    const OverlayOptions options =
        OverlayOptions::draggableSheet(kSheetOpenHeight, kSheetMinHeight, kSheetMaxHeight);
    // Without a calling view, the overload that takes no context is used.
    if (!context)
        return Overlay::open(sheet, {}, options);
    return Overlay::open(sheet, context, {}, options);
}

} // namespace ravelto::ui
