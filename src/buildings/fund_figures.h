#pragma once

// What the building fund page shows, apart from its widgets: the balance band,
// the four sums that make up the balance, the manual deposits and withdrawals,
// and the fund entry editor's values and record.

#include "core/accounting.h"
#include "core/records.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace ravelto::ui {

// One of the four sums under the balance, signed as it adds to the balance.
struct FundSumRow {
    QString label;
    qint64 amount = 0; // collected and deposits as they are; expenses and withdrawals negated
    QColor color;
    QString icon;
    QString amountText; // formatSignedAmount: the sign (0 has a plus), a space and the magnitude
};

struct FundFigures {
    FundTotals totals;
    qint64 balance = 0;   // collected + deposits − fundExpenses − withdrawals
    bool isShort = false; // the balance is below 0
    QString balanceText;  // "−" before a negative balance, the magnitude, " تومان"
    QColor gradientFrom;  // red to orange when short, green to blue otherwise
    QColor gradientTo;
    QList<FundSumRow> rows; // collected, deposits, expenses, withdrawals
};
FundFigures fundFigures(const AppStore &store, const QString &buildingId);

// "صندوق " + the building's name.
QString fundPageTitle(const Building &building);
extern const QString kFundShortageText; // under the balance of a short fund
extern const QString kFundExplanation;  // under the four sums
extern const QString kFundEmptyText;    // the entries card without entries
extern const QString kFundEntryDeletedMessage;

// One manual deposit or withdrawal in the list.
struct FundEntryRow {
    QString id;
    FundEntry entry;
    QColor color;       // blue for a deposit, amber for a withdrawal
    QString icon;       // arrow_downward_rounded or arrow_upward_rounded
    QString title;      // the entry's title, or "واریز" / "برداشت"
    QString subtitle;   // the Jalali date
    QString amountText; // formatSignedAmount: "+ 500" for a deposit, "− 500" for a withdrawal
    bool operator==(const FundEntryRow &) const = default;
};
// fundEntriesOfBuilding in its order (newest date first), pending deletes left out.
QList<FundEntryRow> fundEntryRows(const AppStore &store, const QString &buildingId);

// The fields of the fund entry editor.
struct FundForm {
    QString title;
    QString amount; // as the field shows it
    FundEntryType type = FundEntryType::deposit;
    qint64 date = 0;

    // The entry's own values, or those of a new entry: a deposit dated now.
    static FundForm of(const std::optional<FundEntry> &entry, qint64 now);
    std::optional<QString> amountError() const;
    // The record a save writes: the title trimmed, the amount through parseAmount;
    // an edited entry keeps its id and createdAt. updatedAt 0.
    FundEntry toEntry(const QString &buildingId, const std::optional<FundEntry> &existing,
                      const QString &newId, qint64 now) const;
};
// "ثبت واریز / برداشت" for a new entry, "ویرایش ثبت صندوق" for an existing one.
QString fundEditorHeading(bool isNew);

} // namespace ravelto::ui
