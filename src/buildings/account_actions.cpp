/*
 * Asks for confirmation before two changes to a building's accounts: issuing the monthly charge
 * invoice and settling one unit. Each entry point first builds a dialog from the figures known at
 * that moment, and the store is changed only from the callback after a yes. Callbacks keep ids and
 * a store pointer instead of the objects passed in, so the work is done on the data as it stands
 * when the user answers. The outcome is reported in a snack, or for a new invoice by handing its
 * id to the caller's callback.
 */
#include "buildings/account_actions.h"

#include "core/accounting.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/dialog_builder.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/overlay.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>

namespace ravelto::ui {

namespace {

// Sizes the monthly charge dialog gives its rows.
constexpr double kRowTextSize = 13.5;
constexpr double kRowsMaxHeight = 320;

// One line of text cut with an ellipsis when it does not fit.
class ElidedLabel : public TextLabel {
public:
    // The ignored horizontal policy lets the layout make the label narrower than its text, which
    // is what brings the ellipsis into play. The tooltip keeps the full text within reach.
    ElidedLabel(const QString &text, double size, QWidget *parent) : TextLabel(text, size, 400, parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
    }

protected:
    // Replaces the base class's painting and cuts the text to the current width on each paint, so
    // a resize needs no extra handling. A name with no right-to-left letters is still drawn right
    // to left when the layout runs that way.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The direction of the text itself decides where the ellipsis goes.
        const QString full = plainText();
        const bool rtl = full.isRightToLeft() || layoutDirection() == Qt::RightToLeft;
        const QRectF room = contentsRect();
        paintTextLine(painter, room, text_cache::elided(full, font(), room.width()), font(), effectiveColor(),
                      Qt::AlignLeading, rtl);
    }
};

// Adds up the charges for the total row; an empty list gives 0, and a sum beyond qint64 stops at
// its largest value instead of wrapping round.
qint64 sumOf(const QList<ChargeLine> &lines)
{
    qint64 total = 0;
    for (const ChargeLine &line : lines) {
        // The builtin stores the wrapped result in total even when it reports an overflow, so the
        // loop has to be left at once.
        if (__builtin_add_overflow(total, line.amount, &total))
            return std::numeric_limits<qint64>::max();
    }
    return total;
}

// The unit rows (they scroll once taller than 320), a divider and the total.
QWidget *chargeRows(const QList<ChargeLine> &lines)
{
    const Theme &theme = currentTheme();
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme.spaceInt(Space::l));

    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("chargeRows"));
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(theme.spaceInt(Space::m));
    for (const ChargeLine &line : lines) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme.spaceInt(Space::l));
        auto *name = new ElidedLabel(toPersianDigits(unitLabel(line.unit)), kRowTextSize, rows);
        name->setObjectName(QStringLiteral("chargeUnit"));
        auto *amount = new TextLabel(formatToman(line.amount), kRowTextSize, 600, rows);
        amount->setObjectName(QStringLiteral("chargeAmount"));
        // The stretch gives the name whatever width the amount leaves over. A long unit name is
        // cut while the figure stays whole.
        row->addWidget(name, 1);
        row->addWidget(amount, 0);
        rowsLayout->addLayout(row);
    }
    auto *scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("chargeScroll"));
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(scroll);
    scroll->setMaximumHeight(theme.scaledInt(kRowsMaxHeight));
    // Asks for the full height of a short list and stops at the cap for a long one. With the cap
    // at 320, rows 90 high give a minimum of 90 and rows 500 high give 320. It must follow the
    // filling of the rows, whose size hint it reads.
    scroll->setMinimumHeight(std::min(rows->sizeHint().height(), theme.scaledInt(kRowsMaxHeight)));
    layout->addWidget(scroll);

    layout->addWidget(makeDivider(box));

    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(new TextLabel(QStringLiteral("جمع"), TextRole::title, box), 1);
    auto *total = new TextLabel(formatToman(sumOf(lines)), 14, 800, box);
    total->setObjectName(QStringLiteral("chargeTotal"));
    totalRow->addWidget(total, 0);
    layout->addLayout(totalRow);
    return box;
}

} // namespace

// Returns the opened dialog, or null after a snack when the building has no charge lines, so
// callers must expect null. The lines read here serve the preview; the invoice is made from the
// building's id after the confirmation and can therefore differ from the total shown.
Overlay *issueMonthlyCharge(QWidget *context, AppStore &store, const Building &building,
                            std::function<void(const QString &invoiceId)> openInvoice)
{
    const QList<ChargeLine> lines = monthlyChargeLines(store, building.id);
    if (lines.isEmpty()) {
        showSnack(QStringLiteral("ابتدا مبلغ شارژ ماهانه را در ویرایش ساختمان (یا هر واحد) تعیین کنید."));
        return nullptr;
    }
    AppStore *storePtr = &store;
    // Copied because the caller's building may be gone or replaced before the answer comes.
    const QString buildingId = building.id;
    auto onAnswer = [storePtr, buildingId, openInvoice = std::move(openInvoice)](bool yes) {
        if (!yes)
            return;
        // The charges are read again: the units may have changed while the dialog was open.
        try {
            const Invoice invoice = createMonthlyChargeInvoice(*storePtr, buildingId);
            // The callback may be empty; the invoice is then created without being opened.
            if (openInvoice)
                openInvoice(invoice.id);
        } catch (const std::exception &e) {
            showSnack(errorText(e), kDangerColor);
        }
    };
    return DialogBuilder()
        .objectName(QStringLiteral("monthlyChargeDialog"))
        .title(monthlyChargeTitle(nowMillis()))
        .body(chargeRows(lines))
        .spacing(Space::l)
        .preferredWidth(360)
        .cancelButton()
        .confirmButton(QStringLiteral("صدور فاکتور"), std::nullopt, QStringLiteral("post_add"))
        .ask(context, guarded(std::move(onAnswer)));
}

// Words the confirmation by the sign of the balance: negative is what the unit owes, otherwise it
// is in credit. A balance of -250000 is shown as a debt of 250000, negated so that no minus sign
// appears beside the word for debt. The empty strings in the list become blank lines once joined.
QString settleUnitMessage(qint64 balance)
{
    QStringList lines;
    if (balance < 0) {
        lines
            << QStringLiteral("مانده بدهی این واحد ") + formatToman(-balance) + QStringLiteral(" است.")
            << QString() << QStringLiteral("با تایید تسویه:")
            << QStringLiteral(
                   "• تیک پرداخت همه فاکتورهای پرداخت‌نشده این "
                   "واحد "
                   "زده "
                   "می‌شود")
            << QStringLiteral(
                   "• ثبت‌های دستی بدهکاری/بستانکاری تسویه می‌شود");
    } else {
        lines << QStringLiteral("این واحد ") + formatToman(balance) + QStringLiteral(" بستانکار است.")
              << QString() << QStringLiteral("با تایید تسویه:")
              << QStringLiteral(
                     "• بستانکاری‌های این واحد «دریافت‌شده» علامت "
                     "می‌خورد")
              << QStringLiteral(
                     "• تیک پرداخت فاکتورهای باقی‌مانده زده می‌شود")
              << QStringLiteral("• ثبت‌های دستی تسویه می‌شود");
    }
    lines << QString() << QStringLiteral("ادامه می‌دهید؟");
    return lines.join(QLatin1Char('\n'));
}

// The balance passed in serves the wording of the question alone. The settlement gets just the
// unit's id, so a stale balance affects the text and not what is settled.
Overlay *confirmSettleUnit(QWidget *context, AppStore &store, const Unit &unit, qint64 balance)
{
    AppStore *storePtr = &store;
    const QString unitId = unit.id;
    auto onAnswer = [storePtr, unitId](bool yes) {
        if (!yes)
            return;
        // No catch here, unlike the monthly charge: an exception leaves the callback and is
        // handled by the guarded wrapper, and neither success message is shown. The returned count
        // decides between them, with anything below 1 meaning there was nothing to settle.
        const int changed = settleUnitAccount(*storePtr, unitId);
        if (changed < 1)
            showSnack(QStringLiteral("موردی برای تسویه وجود نداشت."), kSuccessColor);
        else
            showSnack(QStringLiteral("تسویه انجام شد؛ ") + toPersianDigits(QString::number(changed)) +
                          QStringLiteral(" مورد به‌روزرسانی شد."),
                      kSuccessColor);
    };
    return confirmDialog(settleUnitMessage(balance),
                         QStringLiteral("تسویه کامل ") + toPersianDigits(unitLabel(unit)),
                         guarded(std::move(onAnswer)), kSuccessColor, QStringLiteral("تسویه"), context);
}

} // namespace ravelto::ui
