/*
 * Computes what the invoice list shows for a building: month groups or the manual order, filter
 * chips with counts, and the status of each card. buildInvoiceList first brings the payment
 * progress up to date, then classifies the invoices, drops selections that no longer exist,
 * filters, and lays out the rows. Progress is expensive to derive, so it is kept twice, in the
 * caller's InvoiceListState and in a table per store and building that serves lists opened later.
 * Stamps from the store decide which of those figures still hold.
 */
#include "invoices/invoice_list.h"

#include "core/format.h"
#include "core/jalali.h"
#include "core/money.h"
#include "core/store.h"
#include "kit/theme.h"

#include <QSet>
#include <algorithm>

namespace ravelto::ui {

InvFilter invoiceFilterOf(const Invoice &invoice, double collectionRatio)
{
    // Settled wins over any ratio. Otherwise 0 is unpaid, 0.5 partial and 1.0 ready. The active
    // flag is not looked at.
    if (invoice.status == InvoiceStatus::settled)
        return InvFilter::settled;
    if (collectionRatio <= 0.0)
        return InvFilter::unpaid;
    if (collectionRatio >= 1.0)
        return InvFilter::ready;
    return InvFilter::partial;
}

InvFilter invoiceFilterOf(const AppStore &store, const Invoice &invoice)
{
    // Tested here as well, so that a settled invoice does not cost a ratio computation.
    if (invoice.status == InvoiceStatus::settled)
        return InvFilter::settled;
    return invoiceFilterOf(invoice, invoiceCollectionRatio(store, invoice));
}

FilterChipStyle filterChipStyle(InvFilter filter)
{
    switch (filter) {
    case InvFilter::all:
        return {QStringLiteral("همه"), QString(), std::nullopt};
    case InvFilter::unpaid:
        return {QStringLiteral("پرداخت‌نشده"), QStringLiteral("error_outline"), status::kDebt};
    case InvFilter::partial:
        return {QStringLiteral("ناقص"), QStringLiteral("timelapse"), status::kPartial};
    case InvFilter::ready:
        return {QStringLiteral("آماده تسویه"), QStringLiteral("check_circle_outline"), status::kAllPaid};
    case InvFilter::settled:
        return {QStringLiteral("تسویه‌شده"), QStringLiteral("verified"), status::kSettled};
    }
    return {};
}

QString filterChipText(InvFilter filter, int count)
{
    QString text = filterChipStyle(filter).label;
    // A count of 0 leaves the label without a number.
    if (count >= 1)
        text += QLatin1Char(' ') + toPersianDigits(QString::number(count));
    return text;
}

namespace {

// Brings the kept figures to the building's invoices as they are now: those whose stamp
// moved are computed again, in one pass over the building when they are many.
void keepProgress(const AppStore &store, const QString &buildingId, const QList<Invoice> &invoices,
                  InvoiceListState &state)
{
    // Built anew rather than updated in place, so figures of invoices that have left the building
    // drop out.
    QHash<QString, InvoiceProgress> progress;
    QHash<QString, quint64> stamps;
    progress.reserve(invoices.size());
    stamps.reserve(invoices.size());
    QList<const Invoice *> stale;
    for (const Invoice &inv : invoices) {
        const quint64 stamp = store.invoiceStamp(inv);
        stamps.insert(inv.id, stamp);
        const auto kept = state.progressStamps.constFind(inv.id);
        // An equal stamp means the kept figures still describe the invoice; an unknown id or
        // another stamp makes it stale.
        if (kept != state.progressStamps.cend() && kept.value() == stamp)
            progress.insert(inv.id, state.progress.value(inv.id));
        else
            stale.append(&inv);
    }
    // The division rounds down: of 10 invoices, 2 stale ones are computed singly and 3 trigger the
    // pass over the building. With fewer than 4 invoices, a single stale one is enough.
    if (stale.size() > invoices.size() / 4) {
        const QHash<QString, InvoiceProgress> all = invoiceProgressOfBuilding(store, buildingId);
        for (const Invoice *inv : std::as_const(stale))
            progress.insert(inv->id, all.value(inv->id));
    } else {
        for (const Invoice *inv : std::as_const(stale))
            progress.insert(inv->id, invoiceProgress(store, *inv));
    }
    // Replaced only now, because the loop above still reads the old figures from the state.
    state.progress = std::move(progress);
    state.progressStamps = std::move(stamps);
}

// The figures the lists of a store last computed, by building: a list of a building
// opened again starts from them and computes only the invoices whose stamp moved since.
// They go with their store.
struct KeptFigures {
    QHash<QString, InvoiceProgress> progress;
    QHash<QString, quint64> stamps;
    // The building stamp the figures were computed at.
    std::optional<quint64> stamp;
    // Invoice date to Jalali month key. This depends on the date alone, so an entry does not go
    // stale when invoices change.
    QHash<qint64, int> monthKeys;
};
using KeptByBuilding = QHash<QString, KeptFigures>;

// Never freed: a store that outlives the program's statics still finds it when it goes.
QHash<const AppStore *, KeptByBuilding> &keptFigures()
{
    static auto *kept = new QHash<const AppStore *, KeptByBuilding>;
    return *kept;
}

// Finds or creates the store's entry, and on creation ties its removal to the store's destruction.
// Without that, a later store at the same address would inherit foreign figures. The handler uses
// the pointer only as a key and does not dereference it. The returned reference holds only until
// the outer table changes, so use it at once.
KeptByBuilding &keptFiguresOf(const AppStore &store)
{
    QHash<const AppStore *, KeptByBuilding> &kept = keptFigures();
    auto it = kept.find(&store);
    if (it == kept.end()) {
        const AppStore *key = &store;
        QObject::connect(&store, &QObject::destroyed, [key] { keptFigures().remove(key); });
        it = kept.insert(key, {});
    }
    return it.value();
}

} // namespace

void forgetKeptInvoiceFigures(const AppStore &store)
{
    const auto it = keptFigures().find(&store);
    // The entry is emptied, not removed: its presence shows that the destroyed handler is
    // connected, and removing it would connect a second one on next use. A list state that already
    // took the figures over keeps its own copy.
    if (it != keptFigures().end())
        it.value().clear();
}

InvoiceListView buildInvoiceList(const AppStore &store, const QString &buildingId, InvoiceListState &state)
{
    InvoiceListView view;
    view.invoices = store.invoicesOfBuilding(buildingId);
    if (view.invoices.isEmpty()) {
        view.body = InvoiceListView::noInvoices;
        return view;
    }
    // The state was last used for another store or building, so its figures are dropped and
    // replaced by the kept ones, if there are some. The month keys need no clearing, as they fit
    // any building.
    if (state.progressStore != &store || state.progressBuilding != buildingId) {
        state.progress.clear();
        state.progressStamps.clear();
        state.progressStore = &store;
        state.progressBuilding = buildingId;
        state.progressStamp.reset();
        const KeptByBuilding &kept = keptFiguresOf(store);
        const auto it = kept.constFind(buildingId);
        if (it != kept.cend()) {
            state.progress = it->progress;
            state.progressStamps = it->stamps;
            state.progressStamp = it->stamp;
            state.monthKeys = it->monthKeys;
        }
    }
    const quint64 stamp = store.buildingStamp(buildingId);
    // An unset stamp differs from every number, so a first run always computes. While the building
    // stamp stands still, not even the single invoices' stamps are read.
    if (state.progressStamp != stamp) {
        keepProgress(store, buildingId, view.invoices, state);
        state.progressStamp = stamp;
        keptFiguresOf(store).insert(
            buildingId, {state.progress, state.progressStamps, state.progressStamp, state.monthKeys});
    }
    // Remembered so that growth during the loop below reveals newly met dates.
    const qsizetype monthKeysKnown = state.monthKeys.size();
    view.progress = state.progress;

    const qsizetype n = view.invoices.size();
    QList<int> monthOf(n);
    QList<InvFilter> classOf(n);
    QSet<int> seenMonths;
    bool selectedFound = false;
    for (qsizetype i = 0; i < n; ++i) {
        const Invoice &inv = view.invoices[i];
        auto key = state.monthKeys.constFind(inv.date);
        if (key == state.monthKeys.cend())
            key = state.monthKeys.insert(inv.date, jalaliMonthKey(inv.date));
        monthOf[i] = key.value();
        classOf[i] = invoiceFilterOf(inv, view.progress.value(inv.id).ratio());
        if (!seenMonths.contains(monthOf[i])) {
            seenMonths.insert(monthOf[i]);
            view.months.append(monthOf[i]);
        }
        ++view.monthCounts[monthOf[i]];
        selectedFound = selectedFound || (state.selectedId && inv.id == *state.selectedId);
    }
    // The insert above ran before the loop and so lacks these keys. Only an existing entry is
    // completed; none is created here without figures.
    if (state.monthKeys.size() != monthKeysKnown) {
        // The keys of the dates met for the first time, for the next list of the building.
        KeptByBuilding &kept = keptFiguresOf(store);
        const auto it = kept.find(buildingId);
        if (it != kept.end())
            it->monthKeys = state.monthKeys;
    }
    std::sort(view.months.begin(), view.months.end(), std::greater<int>());
    // A chosen month or selected invoice that no longer exists is cleared in the caller's state.
    // This has to precede the filtering, or a vanished month would leave the list empty.
    if (state.month && !seenMonths.contains(*state.month))
        state.month.reset();
    if (state.selectedId && !selectedFound)
        state.selectedId.reset();

    QList<qsizetype> shown;
    for (qsizetype i = 0; i < n; ++i) {
        if (state.month && monthOf[i] != *state.month)
            continue;
        // Counted after the month but before the filter, so each chip tells what it would show.
        // With 2 unpaid and 3 settled in the month and the settled filter on, the counts are 5, 2
        // and 3, and 3 rows are shown.
        ++view.filterCounts[size_t(InvFilter::all)];
        ++view.filterCounts[size_t(classOf[i])];
        if (state.filter == InvFilter::all || classOf[i] == state.filter)
            shown.append(i);
    }

    // Months and counts are already filled in, so the chips can still be drawn over an empty list.
    if (shown.isEmpty()) {
        view.body = InvoiceListView::noMatch;
        return view;
    }
    // The rows run over all invoices instead of shown, which makes dragIndex the position in the
    // building's full order.
    if (state.manualOrder && !state.filterSet()) {
        view.body = InvoiceListView::manual;
        view.rows.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            InvoiceListRow row;
            row.invoice = view.invoices[i];
            row.dragIndex = int(i);
            view.rows.append(std::move(row));
        }
        return view;
    }

    view.body = InvoiceListView::grouped;
    view.rows.reserve(shown.size() + view.months.size());
    // Descending dates put each month in one block, which the header logic below relies on: a
    // month met twice would get two headers. The stable sort leaves invoices of equal date in
    // store order.
    std::stable_sort(shown.begin(), shown.end(),
                     [&](qsizetype a, qsizetype b) { return view.invoices[a].date > view.invoices[b].date; });
    // An index rather than a reference, because appending rows may move them in memory.
    qsizetype headerRow = -1;
    qint64 monthSum = 0;
    // A month's sum is known only after its last row, so it is written when the next header opens
    // and once more after the loop. Before the first header there is nothing to close.
    auto closeHeader = [&] {
        if (headerRow >= 0)
            view.rows[headerRow].trailing = formatToman(monthSum);
    };
    for (const qsizetype i : std::as_const(shown)) {
        if (headerRow < 0 || view.rows[headerRow].monthKey != monthOf[i]) {
            closeHeader();
            InvoiceListRow header;
            header.isHeader = true;
            header.monthKey = monthOf[i];
            header.title = jalaliMonthKeyLabel(monthOf[i]);
            view.rows.append(std::move(header));
            headerRow = view.rows.size() - 1;
            monthSum = 0;
        }
        const Invoice &inv = view.invoices[i];
        // Inactive invoices get a row but add nothing: 300, an inactive 200 and 100 make a month
        // total of 400.
        if (inv.active)
            monthSum = saturatingAdd(monthSum, view.progress.value(inv.id).total);
        InvoiceListRow row;
        row.invoice = inv;
        view.rows.append(std::move(row));
    }
    closeHeader();
    return view;
}

QStringList movedOrder(const QStringList &ids, qsizetype from, qsizetype to)
{
    if (from == to || from < 0 || to < 0 || from >= ids.size() || to >= ids.size())
        return ids;
    QStringList moved = ids;
    // The target is the final position: moving 0 to 2 in a, b, c, d gives b, c, a, d.
    moved.move(from, to);
    return moved;
}

CardStatus cardStatusOf(const Invoice &invoice, double collectionRatio)
{
    // Inactive comes before settled here, whereas invoiceFilterOf ignores it. An inactive settled
    // invoice is thus found under the settled chip with an inactive card.
    if (!invoice.active)
        return {status::kInactive, QStringLiteral("غیرفعال"), QStringLiteral("pause_circle_outline")};
    if (invoice.status == InvoiceStatus::settled)
        return {status::kSettled, QStringLiteral("تسویه شده"), QStringLiteral("verified")};
    if (collectionRatio >= 1.0)
        return {status::kAllPaid, QStringLiteral("آماده تسویه"), QStringLiteral("check_circle_outline")};
    if (collectionRatio > 0.0)
        return {status::kPartial, QStringLiteral("پرداخت ناقص"), QStringLiteral("timelapse")};
    return {status::kDebt, QStringLiteral("در انتظار پرداخت"), QStringLiteral("error_outline")};
}

QString cardPaidLine(const InvoiceProgress &progress)
{
    QString line = QStringLiteral("پرداخت ") + toPersianDigits(QString::number(progress.paidUnits)) +
                   QStringLiteral(" از ") + toPersianDigits(QString::number(progress.units)) +
                   QStringLiteral(" واحد");
    // Partly paid units are named only when there are some, as in 2 of 5 units with 1 partial.
    if (progress.partialUnits > 0)
        line += QStringLiteral(" (") + toPersianDigits(QString::number(progress.partialUnits)) +
                QStringLiteral(" ناقص)");
    return line;
}

} // namespace ravelto::ui
