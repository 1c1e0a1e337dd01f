/*
 * Works out the texts, colours and signs that the building fund page and its entry editor show,
 * without touching a widget. fundFigures reads the totals from the store and derives the balance
 * band and the four sum rows from them, while fundEntryRows turns the manual entries into list
 * rows. FundForm carries one entry through the editor: of fills the fields, amountError checks the
 * amount, and toEntry builds the record to save. Nothing is kept between calls, so a caller asks
 * again after the store changes.
 */
#include "buildings/fund_figures.h"

#include "buildings/ledger_form.h"
#include "core/format.h"
#include "core/store.h"
#include "kit/theme.h"

#include <limits>

namespace ravelto::ui {

namespace {

// The minus sign U+2212, not the ASCII hyphen; the balance and the row amounts share it.
const QChar kMinus(0x2212);

qint64 magnitude(qint64 value)
{
    // The lowest qint64 has no positive counterpart and negating it would overflow, so it is cut
    // to the highest value, one less than its true magnitude.
    if (value == std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::max();
    return value < 0 ? -value : value;
}

qint64 negated(qint64 value)
{
    // Guarded as in magnitude: the lowest value becomes the highest one instead of overflowing.
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
}

} // namespace

const QString kFundShortageText =
    QStringLiteral("هزینه‌ها بیشتر از وصولی است (کسری صندوق)");
const QString kFundExplanation = QStringLiteral(
    "وصولی فقط سهم‌هایی است که واحدها برای اقلام «پرداخت از صندوق» و شارژ پرداخت "
    "کرده‌اند. قلم «شارژ ساختمان» هزینه محسوب نمی‌شود.");
const QString kFundEmptyText =
    QStringLiteral("مثلا موجودی اولیه صندوق، سود بانکی، یا برداشت برای خرید نقدی را اینجا ثبت کنید.");
const QString kFundEntryDeletedMessage = QStringLiteral("ثبت صندوق حذف شد.");

QString signedAmountText(qint64 amount)
{
    // The sign is written here and the number is formatted without one, so −500 gives the minus, a
    // space and 500. Zero counts as not negative and gets a plus.
    return (amount < 0 ? QString(kMinus) : QStringLiteral("+")) + QLatin1Char(' ') +
           formatAmount(magnitude(amount));
}

FundFigures fundFigures(const AppStore &store, const QString &buildingId)
{
    FundFigures f;
    f.totals = fundTotals(store, buildingId);
    f.balance = f.totals.balance();
    // A balance of exactly 0 is not short: it gets the green band and no shortage line.
    f.isShort = f.balance < 0;
    // Unlike signedAmountText, the balance has no plus when positive and no space after its minus.
    f.balanceText = (f.isShort ? QString(kMinus) : QString()) + formatAmount(magnitude(f.balance)) +
                    QStringLiteral(" تومان");
    if (f.isShort) {
        f.gradientFrom = QColor(0xF4, 0x3F, 0x5E);
        f.gradientTo = QColor(0xF9, 0x73, 0x16);
    } else {
        f.gradientFrom = QColor(0x10, 0xB9, 0x81);
        f.gradientTo = QColor(0x0E, 0xA5, 0xE9);
    }
    const auto row = [](const QString &label, qint64 amount, const QColor &color, const QString &icon) {
        return FundSumRow{label, amount, color, icon, signedAmountText(amount)};
    };
    // The fund page fills its four lines by index, so a row added here needs a line there too.
    // Expenses and withdrawals are negated so that the rows add up to the balance: 1000 collected,
    // 200 deposited, 900 spent and 400 withdrawn show as +1000, +200, −900 and −400, which makes
    // −100.
    f.rows = {
        row(QStringLiteral("وصول از واحدها"), f.totals.collected, status::kSettled,
            QStringLiteral("south_west_rounded")),
        row(QStringLiteral("واریز دستی"), f.totals.deposits, status::kAllPaid,
            QStringLiteral("add_circle_outline_rounded")),
        row(QStringLiteral("هزینه‌های پرداخت‌شده از صندوق"),
            negated(f.totals.fundExpenses), status::kDebt, QStringLiteral("north_east_rounded")),
        row(QStringLiteral("برداشت دستی"), negated(f.totals.withdrawals), status::kPartial,
            QStringLiteral("remove_circle_outline_rounded")),
    };
    return f;
}

QString fundPageTitle(const Building &building)
{
    return QStringLiteral("صندوق ") + building.name;
}

QList<FundEntryRow> fundEntryRows(const AppStore &store, const QString &buildingId)
{
    QList<FundEntryRow> rows;
    for (const FundEntry &entry : store.fundEntriesOfBuilding(buildingId)) {
        const bool deposit = entry.type == FundEntryType::deposit;
        FundEntryRow row;
        row.id = entry.id;
        row.entry = entry;
        row.color = deposit ? status::kAllPaid : status::kPartial;
        row.icon =
            deposit ? QStringLiteral("arrow_downward_rounded") : QStringLiteral("arrow_upward_rounded");
        // toEntry trims titles, so one typed as blanks is stored empty and also falls back to the
        // word for its type.
        row.title = !entry.title.isEmpty() ? entry.title
                    : deposit              ? QStringLiteral("واریز")
                                           : QStringLiteral("برداشت");
        row.subtitle = formatJalaliLong(entry.date);
        // The sign comes from the entry's type, not from its amount, which is formatted as it
        // stands.
        row.amountText =
            (deposit ? QStringLiteral("+") : QString(kMinus)) + QLatin1Char(' ') + formatAmount(entry.amount);
        rows.append(std::move(row));
    }
    return rows;
}

FundForm FundForm::of(const std::optional<FundEntry> &entry, qint64 now)
{
    FundForm form;
    if (!entry) {
        // Title and amount stay empty and the type stays a deposit, from the defaults of the
        // struct.
        form.date = now;
        return form;
    }
    form.title = entry->title;
    form.amount = formatAmount(entry->amount);
    form.type = entry->type;
    form.date = entry->date;
    return form;
}

std::optional<QString> FundForm::amountError() const
{
    return requiredAmountValidator(amount);
}

FundEntry FundForm::toEntry(const QString &buildingId, const std::optional<FundEntry> &existing,
                            const QString &newId, qint64 now) const
{
    FundEntry entry;
    entry.id = existing ? existing->id : newId;
    entry.buildingId = buildingId;
    entry.type = type;
    // The text is parsed without a check here, so amountError has to be asked before a save.
    entry.amount = parseAmount(amount);
    entry.title = title.trimmed();
    entry.date = date;
    entry.createdAt = existing ? existing->createdAt : now;
    entry.updatedAt = 0;
    return entry;
}

QString fundEditorHeading(bool isNew)
{
    return isNew ? QStringLiteral("ثبت واریز / برداشت") : QStringLiteral("ویرایش ثبت صندوق");
}

} // namespace ravelto::ui
