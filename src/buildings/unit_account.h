#pragma once

// What the unit page shows, apart from its widgets: the balance band of its
// header, the unit's data rows, the account history (every invoice in which the
// unit has a share or a credit and every manual ledger entry, newest first,
// under one header per Jalali month) and the residents history. Everything is
// recomputed from the store on every refresh; nothing here is stored.

#include "core/records.h"

#include <QColor>
#include <QList>
#include <QString>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// The coloured band at the top of the unit page. The amount carries no sign:
// the wording says which way it goes.
struct BalanceBand {
    qint64 balance = 0; // unitBalance: below 0 the unit owes
    QString wording; // "بدهکار به ساختمان", "بستانکار از ساختمان" or "تسویه کامل"
    QString amountText;            // formatAmount of the magnitude + " تومان"
    QString icon;                  // trending_down_rounded, trending_up_rounded or verified_rounded
    QColor gradientFrom;           // at the top right corner
    QColor gradientTo;             // at the bottom left corner
    bool offersSettlement = false; // "تسویه کامل واحد" shows (balance not 0)
};
BalanceBand unitBalanceBand(qint64 balance);

// One line of the unit's data: icon, label and value.
struct UnitInfoRow {
    QString icon;
    QString label;
    QString value;
    bool operator==(const UnitInfoRow &) const = default;
};
// The rows in their order, each only when it has something to say (the mobile,
// residents and kind of occupancy always).
QList<UnitInfoRow> unitInfoRows(const AppStore &store, const Unit &unit);

// A badge of an invoice row: its text, colour and icon (none when empty).
struct AccountBadge {
    QString text;
    QColor color;
    QString icon;
    bool operator==(const AccountBadge &) const = default;
};

enum class AccountRowKind { month, invoice, ledger };

// One row of the account history: a month header, an invoice or a ledger entry.
struct AccountRow {
    QString id; // the invoice's or the entry's id; "month:<month key>" for a header
    AccountRowKind kind = AccountRowKind::month;
    qint64 time = 0;  // the invoice's or the entry's date
    int monthKey = 0; // Jalali year × 100 + month of time
    QString title;    // the header text; the invoice title (with its covered units); the entry's title
    QString subtitle; // the Jalali date (and "  •  تسویه شده" for a settled entry)
    QString icon;     // of the tinted square before the title
    QColor color;     // of that icon, and of a ledger row's amount
    QList<AccountBadge> badges; // invoice rows, top to bottom
    QString amountText;         // ledger rows: formatSignedAmount, "+ 120" or "− 120"
    bool operator==(const AccountRow &) const = default;
};

// The history of the unit: events newest first (an invoice before a ledger entry
// of the same time), a header before the first event of every month. Empty when
// the unit has no such invoice and no ledger entry. Pending deletes are left out.
QList<AccountRow> accountHistory(const AppStore &store, const Unit &unit);
// The text of the history card when there is no event.
extern const QString kEmptyAccountHistoryText;
// The title of a ledger entry as the history and the statement show it: its own,
// or "بستانکاری" / "بدهکاری" when it has none.
QString ledgerEntryTitle(const LedgerEntry &entry);

// One former (or current) resident of the unit.
struct ResidentRow {
    QString id;
    UnitHistoryEntry entry;
    QString title;    // the name
    QString subtitle; // occupancy, the dates, the phone
    bool operator==(const ResidentRow &) const = default;
};
// historyOfUnit in its order (newest end date first), pending deletes left out.
QList<ResidentRow> residentRows(const AppStore &store, const QString &unitId);
// The undo snackbar's text when a residents-history row is deleted: "سابقه «<name>» حذف شد."
QString residentDeletedMessage(const UnitHistoryEntry &entry);

} // namespace ravelto::ui
