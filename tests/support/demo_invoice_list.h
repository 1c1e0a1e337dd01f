/*
 * Flattens the store's invoices into plain value rows and paints each one as a two-line card. The
 * model hands its base a callable that runs invoiceRows() against the store, so rows are built
 * from store data and hold no pointers into it. The delegate takes the whole row from the model
 * through at() rather than through item roles, which ties it to InvoiceModel. What a card says
 * about payment is worked out while painting, from the row's amounts and its active flag.
 */
#pragma once

// A model-backed list of invoice-like rows over the store, painted by a card
// delegate with the shared painters: the gallery draws it and the UI benchmarks
// time it on the large data set (building it, a store notification that changes
// one row, scrolling through it). It is the smallest list a screen would write
// on the kit, so it shows what one costs.

#include "core/accounting.h"
#include "core/format.h"
#include "core/jalali.h"
#include "core/store.h"
#include "kit/painters.h"
#include "kit/record_list_model.h"
#include "kit/record_list_view.h"
#include "kit/theme.h"

#include <QPainter>

namespace demo_list {

struct InvoiceRow {
    QString id;
    QString title;
    qint64 date = 0;
    qint64 total = 0;
    qint64 paid = 0;
    bool active = true;
    // Memberwise, so a field added to the row takes part in the comparison without further work.
    friend bool operator==(const InvoiceRow &, const InvoiceRow &) = default;
};

inline void appendInvoiceRows(QList<InvoiceRow> &rows, const ravelto::AppStore &store,
                              const QString &buildingId)
{
    // Worked out once for the whole building and then looked up by invoice id, rather than once
    // per invoice.
    const QHash<QString, ravelto::InvoiceProgress> progress =
        ravelto::invoiceProgressOfBuilding(store, buildingId);
    for (const ravelto::Invoice &v : store.invoicesOfBuilding(buildingId)) {
        // An invoice without an entry gets a default-constructed progress here; the lookup doesn't
        // fail.
        const ravelto::InvoiceProgress p = progress.value(v.id);
        rows.append({v.id, v.title, v.date, p.total, p.paid, v.active});
    }
}

// The invoices of one building, or of every building when the id is empty.
inline QList<InvoiceRow> invoiceRows(const ravelto::AppStore &store, const QString &buildingId)
{
    QList<InvoiceRow> rows;
    if (!buildingId.isEmpty()) {
        appendInvoiceRows(rows, store, buildingId);
        return rows;
    }
    for (const ravelto::Building &b : store.allBuildings())
        appendInvoiceRows(rows, store, b.id);
    return rows;
}

class InvoiceModel : public ravelto::ui::RecordListModel<InvoiceRow> {
public:
    // The building id is captured by value because the callable outlives the constructor's
    // argument; the store comes in as a parameter on each call.
    InvoiceModel(const ravelto::AppStore &store, const QString &buildingId, QObject *parent = nullptr)
        : RecordListModel(
              store, [buildingId](const ravelto::AppStore &s) { return invoiceRows(s, buildingId); }, parent)
    {
    }

protected:
    QVariant recordData(const InvoiceRow &row, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(row.title) : QVariant();
    }
};

class InvoiceDelegate : public ravelto::ui::CardRowDelegate {
public:
    using CardRowDelegate::CardRowDelegate;

protected:
    double rowHeight() const override { return 76; }
    void paintContent(QPainter &p, const QRectF &r, const QModelIndex &index,
                      const RowState &state) const override
    {
        using namespace ravelto;
        using namespace ravelto::ui;
        // The cast is unchecked: the index must come straight from an InvoiceModel, so a proxy
        // model between the two would make this undefined behaviour.
        const auto *model = static_cast<const InvoiceModel *>(index.model());
        const InvoiceRow &row = model->at(index.row());
        const Theme &t = currentTheme();
        // The total must be above zero, so an invoice of 0 with 0 paid counts as unpaid, not
        // settled. With a total of 500, 500 paid is settled and 200 is partial; an inactive
        // invoice shows as inactive whatever was paid.
        const bool settled = row.total > 0 && row.paid >= row.total;
        const QColor color = !row.active    ? status::kInactive
                             : settled      ? status::kSettled
                             : row.paid > 0 ? status::kPartial
                                            : status::kDebt;
        // Tests the same conditions in the same order as the colour above; change both together or
        // the badge's text and colour will disagree.
        const QString label = !row.active    ? QStringLiteral("غیرفعال")
                              : settled      ? QStringLiteral("تسویه شده")
                              : row.paid > 0 ? QStringLiteral("پرداخت جزئی")
                                             : QStringLiteral("پرداخت نشده");
        const double half = r.height() / 2;
        const QSizeF badge = statusBadgeSize(label);
        const Qt::Alignment start = state.rtl ? Qt::AlignRight : Qt::AlignLeft;
        // Centred in the upper half: with a half of 30 and a badge 20 high it starts 5 below the
        // top. The x of 0 is a placeholder until moveLeft() shifts the badge to the trailing edge,
        // keeping its size.
        QRectF badgeRect(QPointF(0, r.top() + (half - badge.height()) / 2), badge);
        badgeRect.moveLeft(state.rtl ? r.left() : r.right() - badge.width());
        paintStatusBadge(p, badgeRect, label, color, {}, state.rtl);

        // The title gets what the badge leaves, less a gap of 8. Left to right, in a row 300 wide
        // from 0 with a badge of 60, the badge starts at 240 and the title ends at 232.
        QRectF top(r.left(), r.top(), r.width(), half);
        if (state.rtl)
            top.setLeft(badgeRect.right() + 8);
        else
            top.setRight(badgeRect.left() - 8);
        p.setFont(t.font(TextRole::title));
        p.setPen(t.textColor(TextTone::normal));
        p.drawText(top, int(start | Qt::AlignVCenter),
                   p.fontMetrics().elidedText(row.title, Qt::ElideRight, int(top.width())));

        // Date and amount share this rectangle, drawn from opposite edges.
        const QRectF bottom(r.left(), r.top() + half, r.width(), half);
        p.setFont(t.font(TextRole::caption));
        p.setPen(t.textColor(TextTone::muted));
        p.drawText(bottom, int(start | Qt::AlignVCenter), formatJalaliDate(row.date));
        paintMoneyText(p, bottom, row.total, {14, std::nullopt, 700}, Qt::AlignTrailing, state.rtl);
    }
};

} // namespace demo_list
