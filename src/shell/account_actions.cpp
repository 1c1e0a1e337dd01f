/*
 * Asks for confirmation before two changes to the accounts: issuing a building's monthly charge as
 * an invoice, and settling a unit. Each function opens a dialog and returns at once; the store is
 * changed only in the callback that runs after a positive answer. The callbacks copy the ids they
 * need and watch the context widget through a QPointer, so they do nothing more once the page
 * behind the dialog is gone. They hold the store by plain pointer, so it must outlive an open
 * dialog.
 */
#include "shell/account_actions.h"

#include "core/accounting.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/store.h"
#include "shell/dialogs.h"
#include "shell/error_guard.h"
#include "shell/icons.h"
#include "shell/overlay.h"
#include "shell/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>

namespace ravelto::ui {

namespace {

// One line of text cut with an ellipsis when it does not fit.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), m_full(text)
    {
        // The base label gets the text for its size hint, while painting works from m_full.
        setText(text);
        // The ignored width lets the layout make the label narrower than its text; otherwise a
        // long name would widen the row instead of being cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Keeps the whole text readable when the painted one is cut.
        setToolTip(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        // The direction of the text itself decides where the ellipsis goes.
        painter.setLayoutDirection(m_full.isRightToLeft() ? Qt::RightToLeft : layoutDirection());
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width());
        // AlignLeading follows the painter's layout direction, so Persian text starts at the right
        // edge even in a left-to-right window.
        painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shown);
    }

private:
    QString m_full;
};

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Stops QLabel from detecting rich text, so a title that contains markup characters is shown
    // as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // HexArgb keeps the colour's alpha, which the default colour name drops.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return label;
}

qint64 sumOf(const QList<ChargeLine> &lines)
{
    qint64 total = 0;
    for (const ChargeLine &line : lines) {
        // On overflow the builtin has already stored the wrapped value in total, so the maximum is
        // returned at once and total is not used again.
        if (__builtin_add_overflow(total, line.amount, &total))
            return std::numeric_limits<qint64>::max();
    }
    return total;
}

// Builds the dialog's content from the lines it is given and returns it without a parent, for the
// caller to hand to an overlay. The answer leaves through Overlay::finish: true from the confirm
// button, false from cancel, which is the result issueMonthlyCharge checks.
QWidget *chargeDialogContent(const QString &title, const QList<ChargeLine> &lines)
{
    const Theme &theme = currentTheme();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("monthlyChargeDialog"));
    content->setMinimumWidth(theme.scaledInt(360));
    auto *layout = new QVBoxLayout(content);
    const int pad = theme.scaledInt(24);
    layout->setContentsMargins(pad, pad, pad, theme.scaledInt(20));
    layout->setSpacing(theme.scaledInt(14));

    QLabel *titleLabel = plainLabel(title, theme.font(16, 700), theme.onSurface(), content);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(titleLabel);

    // The unit rows scroll once they are taller than 320.
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("chargeRows"));
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(theme.scaledInt(8));
    for (const ChargeLine &line : lines) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme.scaledInt(12));
        auto *name = new ElidedLabel(unitLabel(line.unit), rows);
        name->setObjectName(QStringLiteral("chargeUnit"));
        name->setFont(theme.font(13.5));
        auto *amount = plainLabel(formatAmount(line.amount) + QStringLiteral(" تومان"), theme.font(13.5, 600),
                                  theme.onSurface(), rows);
        amount->setObjectName(QStringLiteral("chargeAmount"));
        // The name takes all spare width and the amount keeps its own, so in a narrow dialog the
        // name is shortened and the figure stays whole.
        row->addWidget(name, 1);
        row->addWidget(amount, 0);
        rowsLayout->addLayout(row);
    }
    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("chargeScroll"));
    scroll->setWidget(rows);
    // Lets the rows follow the width of the scroll area, which the shortening of names depends on
    // as there is no horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(theme.scaledInt(320));
    // Keeps a short list from being squeezed into scrolling: at scale 1, rows 200 high ask for
    // 200, while rows 500 high ask for 320 and scroll.
    scroll->setMinimumHeight(std::min(rows->sizeHint().height(), theme.scaledInt(320)));
    // The second selector reaches the rows widget, which is a child of the scroll area's viewport,
    // so the dialog's own surface shows through behind the rows.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    layout->addWidget(scroll);

    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                               .arg(theme.scheme.outlineVariant.name(QColor::HexArgb)));
    layout->addWidget(divider);

    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(plainLabel(QStringLiteral("جمع"), theme.font(14, 700), theme.onSurface(), content),
                        1);
    QLabel *total = plainLabel(formatToman(sumOf(lines)), theme.font(14, 800), theme.onSurface(), content);
    total->setObjectName(QStringLiteral("chargeTotal"));
    totalRow->addWidget(total, 0);
    layout->addLayout(totalRow);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(theme.scaledInt(8));
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("انصراف"), content);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    setButtonVariant(cancel, ButtonVariant::Text);
    auto *confirm = new QPushButton(QStringLiteral("صدور فاکتور"), content);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    setButtonVariant(confirm, ButtonVariant::Filled);
    confirm->setIcon(makeIcon(QStringLiteral("post_add"), theme.onPrimary(), theme.scaled(18)));
    for (QPushButton *button : {cancel, confirm}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    layout->addLayout(actions);

    // The overlay is looked up at the click because the content has none while it is being built.
    // The button is also the connection's context, so the captured pointer cannot be used after
    // the button is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, cancel, guarded([cancel] {
                         if (Overlay *overlay = Overlay::of(cancel))
                             overlay->finish(false);
                     }));
    QObject::connect(confirm, &QPushButton::clicked, confirm, guarded([confirm] {
                         if (Overlay *overlay = Overlay::of(confirm))
                             overlay->finish(true);
                     }));
    return content;
}

} // namespace

Overlay *issueMonthlyCharge(QWidget *context, AppStore &store, const Building &building,
                            std::function<void(const QString &invoiceId)> openInvoice)
{
    const QList<ChargeLine> lines = monthlyChargeLines(store, building.id);
    // Without a single line there is nothing to issue, so the user gets a hint and the null result
    // tells the caller that no dialog opened.
    if (lines.isEmpty()) {
        showSnack(QStringLiteral("ابتدا مبلغ شارژ ماهانه را در ویرایش ساختمان (یا هر واحد) تعیین کنید."));
        return nullptr;
    }
    QPointer<QWidget> alive(context);
    // A QPointer is null both when no context was given and when the context has been destroyed.
    // This flag tells them apart: without a context the work goes on, with a destroyed one it
    // stops.
    const bool hadContext = context != nullptr;
    AppStore *storePtr = &store;
    // Copied because the building reference need not be valid any more when the dialog closes.
    const QString buildingId = building.id;
    auto onClosed = [alive, hadContext, storePtr, buildingId,
                     openInvoice = std::move(openInvoice)](const QVariant &result) {
        // Only a bool that is true issues the invoice; false or a result of another type, such as
        // an invalid QVariant, changes nothing.
        if (result.typeId() != QMetaType::Bool || !result.toBool())
            return;
        if (hadContext && !alive)
            return;
        // The charges are read again: the units may have changed while the dialog was open.
        try {
            const Invoice invoice = createMonthlyChargeInvoice(*storePtr, buildingId);
            // Tested again because the context may go away while the invoice is being made. The
            // invoice then stays in the store and is just not opened.
            if (openInvoice && (!hadContext || alive))
                openInvoice(invoice.id);
        } catch (const std::exception &e) {
            if (!hadContext || alive)
                showSnack(errorText(e), kDangerColor);
        }
    };
    return Overlay::open(chargeDialogContent(monthlyChargeTitle(nowMillis()), lines),
                         guarded(std::move(onClosed)));
}

QString settleUnitMessage(qint64 balance)
{
    QStringList lines;
    // The sign picks the wording and is dropped from the figure: -250000 reads as a debt of
    // 250000. Zero and above take the credit wording.
    if (balance < 0) {
        lines
            << QStringLiteral("مانده بدهی این واحد ") + formatToman(-balance) + QStringLiteral(" است.")
            << QString() << QStringLiteral("با تایید تسویه:")
            << QStringLiteral("• تیک پرداخت همه فاکتورهای پرداخت‌نشده این "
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
    // The empty strings in the list become blank lines once everything is joined.
    lines << QString() << QStringLiteral("ادامه می‌دهید؟");
    return lines.join(QLatin1Char('\n'));
}

// The balance serves the wording of the question only. What gets settled is decided by
// settleUnitAccount from the unit's id at the moment of the answer, so it can differ from the
// figure shown.
Overlay *confirmSettleUnit(QWidget *context, AppStore &store, const Unit &unit, qint64 balance)
{
    QPointer<QWidget> alive(context);
    const bool hadContext = context != nullptr;
    AppStore *storePtr = &store;
    const QString unitId = unit.id;
    auto onAnswer = [alive, hadContext, storePtr, unitId](bool yes) {
        if (!yes || (hadContext && !alive))
            return;
        const int changed = settleUnitAccount(*storePtr, unitId);
        // The settling has been done by now; a context that went away meanwhile only suppresses
        // the message.
        if (hadContext && !alive)
            return;
        if (changed < 1)
            showSnack(QStringLiteral("موردی برای تسویه وجود نداشت."), kSuccessColor);
        else
            showSnack(QStringLiteral("تسویه انجام شد؛ ") + toPersianDigits(QString::number(changed)) +
                          QStringLiteral(" مورد به‌روزرسانی شد."),
                      kSuccessColor);
    };
    return confirmDialog(settleUnitMessage(balance), QStringLiteral("تسویه کامل ") + unitLabel(unit),
                         guarded(std::move(onAnswer)), kSuccessColor, QStringLiteral("تسویه"));
}

} // namespace ravelto::ui
