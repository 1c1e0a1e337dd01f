#pragma once

// What the invoices tab of a building lists: the status classes of invoices,
// the month and status filters with their counts, the rows of the grouped and
// the manually ordered list, and how one invoice card reads.

#include "core/accounting.h"
#include "core/records.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <array>
#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// The status filter of the invoices tab; lists of chips and counts run in this order.
enum class InvFilter { all, unpaid, partial, ready, settled };
constexpr int kInvFilterCount = 5;
constexpr std::array<InvFilter, kInvFilterCount> kInvFilters{
    InvFilter::all, InvFilter::unpaid, InvFilter::partial, InvFilter::ready, InvFilter::settled};

// The class of an invoice (never `all`): settled by its status, else by how
// much of it is collected (ratio in [0, 1]). Whether it is active plays no part.
InvFilter invoiceFilterOf(const Invoice &invoice, double collectionRatio);
InvFilter invoiceFilterOf(const AppStore &store, const Invoice &invoice);

// The chip of a status filter: label ("تسویه‌شده" with its non-joiner), icon, colour
// (none for `all`, which takes the theme's primary colour).
struct FilterChipStyle {
    QString label;
    QString icon;
    std::optional<QColor> color;
};
FilterChipStyle filterChipStyle(InvFilter filter);
// The chip text: the label, and " <count>" when the count is 1 or more.
QString filterChipText(InvFilter filter, int count);

// What the tab remembers while it lives.
struct InvoiceListState {
    InvFilter filter = InvFilter::all;
    std::optional<int> month; // a month key, none for every month
    bool manualOrder = false;
    std::optional<QString> selectedId;
    // The collection figures of the last build, each with the invoice's change stamp it
    // was computed at, and the building's stamp at that build: a build that finds the
    // building's stamp unchanged (a filter, month or order change) takes them as they
    // are; after a write it computes again only the invoices whose stamp moved.
    QHash<QString, InvoiceProgress> progress;
    QHash<QString, quint64> progressStamps;
    const AppStore *progressStore = nullptr;
    QString progressBuilding;
    std::optional<quint64> progressStamp;
    // The month key of every date met so far (a key costs a time-zone lookup), from the
    // keys the last list of the building found.
    QHash<qint64, int> monthKeys;

    bool filterSet() const { return filter != InvFilter::all || month.has_value(); }
    void clearFilter()
    {
        filter = InvFilter::all;
        month.reset();
    }
};

// One row of the invoices list: a month header or an invoice card.
struct InvoiceListRow {
    bool isHeader = false;
    // header
    int monthKey = 0;
    QString title;    // "مهر ۱۴۰۳"
    QString trailing; // the month's total of active invoices, "… تومان"
    // card
    Invoice invoice;
    int dragIndex = -1; // its place in the manual order, -1 when it cannot be dragged
};

struct InvoiceListView {
    enum Body {
        noInvoices, // the building has none: only the empty state
        noMatch,    // nothing passes the filters
        grouped,    // by month, newest first
        manual,     // the store's order, draggable
    };
    Body body = noInvoices;
    QList<int> months;                               // months with invoices, newest first
    std::array<int, kInvFilterCount> filterCounts{}; // month filter applied, status filter not
    QMap<int, int> monthCounts;                      // status filter not applied
    QList<InvoiceListRow> rows;
    // The collection figures of every invoice of the building, by id.
    QHash<QString, InvoiceProgress> progress;
    // The building's invoices in store order (what a drag reorders).
    QList<Invoice> invoices;
};

// Builds the list for the state. A chosen month without invoices and a
// selection that is no longer among the building's invoices fall back to none
// (the state is changed in place). A new state starts from the figures the last
// build of that store and building computed, so a list opened again computes
// only the invoices whose stamp moved since.
InvoiceListView buildInvoiceList(const AppStore &store, const QString &buildingId, InvoiceListState &state);
// Drops the figures kept for the store's lists: the next new state computes every
// invoice again, as the first list opened after a load does.
void forgetKeptInvoiceFigures(const AppStore &store);

// The ids in their new order after the invoice at `from` was dropped at `to`
// (both positions in `ids`); the list unchanged when from equals to or either is out of range.
QStringList movedOrder(const QStringList &ids, qsizetype from, qsizetype to);

// ---- the invoice card ----

struct CardStatus {
    QColor color;
    QString badge;
    QString icon;
};
CardStatus cardStatusOf(const Invoice &invoice, double collectionRatio);
// "پرداخت <n> از <m> واحد", then " (<k> ناقص)" when some unit paid in part.
QString cardPaidLine(const InvoiceProgress &progress);

} // namespace ravelto::ui
