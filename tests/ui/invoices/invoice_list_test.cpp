// The invoices tab's list: status classes, filter and month counts, month
// headers, the fall-backs of a vanished month or selection, the manual order,
// and how a card reads.
#include "invoices/invoice_list.h"
#include "kit/theme.h"
#include "ui/invoices/invoice_fixture.h"

#include <tuple>

using namespace ravelto;
using namespace ravelto::ui;

class InvoiceListTest : public InvoiceTest {
protected:
    // Five invoices over two months (Mehr and Aban 1403):
    //   mehr-unpaid  nothing paid
    //   mehr-partial one unit paid
    //   mehr-empty   no unit has a share: counts as ready
    //   aban-ready   every unit paid, not settled
    //   aban-settled settled with units unpaid; inactive
    void SetUp() override
    {
        InvoiceTest::SetUp();
        addInvoice("mehr-unpaid", jalali(1403, 7, 3), {makeItem("a", 1000, SplitMethod::perUnit, allUnits)});
        addInvoice("mehr-partial", jalali(1403, 7, 20),
                   {makeItem("a", 2000, SplitMethod::perUnit, allUnits)});
        toggleUnitPaid(*store, "mehr-partial", "u1");
        addInvoice("mehr-empty", jalali(1403, 7, 10), {makeItem("a", 0, SplitMethod::perUnit, allUnits)});
        addInvoice("aban-ready", jalali(1403, 8, 5),
                   {makeItem("a", 300, SplitMethod::perUnit, {"u1", "u2"})});
        toggleUnitPaid(*store, "aban-ready", "u1");
        toggleUnitPaid(*store, "aban-ready", "u2");
        addInvoice("aban-settled", jalali(1403, 8, 1), {makeItem("a", 4000, SplitMethod::perUnit, allUnits)});
        store->setInvoiceStatus("aban-settled", InvoiceStatus::settled);
        store->setInvoiceActive("aban-settled", false);
    }

    static QStringList cardIds(const InvoiceListView &view)
    {
        QStringList ids;
        for (const InvoiceListRow &row : view.rows) {
            if (!row.isHeader)
                ids << row.invoice.id;
        }
        return ids;
    }
    static QStringList headers(const InvoiceListView &view)
    {
        QStringList out;
        for (const InvoiceListRow &row : view.rows) {
            if (row.isHeader)
                out << row.title + " | " + row.trailing;
        }
        return out;
    }
    static int count(const InvoiceListView &view, InvFilter f) { return view.filterCounts[size_t(f)]; }
};

TEST_F(InvoiceListTest, StatusClasses)
{
    const struct {
        const char *id;
        InvFilter expected;
    } cases[] = {
        {"mehr-unpaid", InvFilter::unpaid},   {"mehr-partial", InvFilter::partial},
        {"mehr-empty", InvFilter::ready},     {"aban-ready", InvFilter::ready},
        {"aban-settled", InvFilter::settled},
    };
    for (const auto &c : cases)
        EXPECT_EQ(invoiceFilterOf(*store, *store->invoiceIncludingPending(c.id)), c.expected) << c.id;
}

// The figures are kept across builds of one state until the building changes: a
// payment and a unit put behind its undo snackbar both show at the next build.
TEST_F(InvoiceListTest, CollectionFiguresFollowEveryChangeOfTheBuilding)
{
    InvoiceListState state;
    EXPECT_EQ(buildInvoiceList(*store, "b1", state).progress.value("mehr-unpaid").paidUnits, 0);
    state.filter = InvFilter::unpaid; // a build without a change between
    EXPECT_EQ(buildInvoiceList(*store, "b1", state).progress.value("mehr-unpaid").paidUnits, 0);
    toggleUnitPaid(*store, "mehr-unpaid", "u1");
    InvoiceListView view = buildInvoiceList(*store, "b1", state);
    EXPECT_EQ(view.progress.value("mehr-unpaid").paidUnits, 1);
    EXPECT_EQ(count(view, InvFilter::unpaid), 0); // it was the only unpaid one
    const int units = view.progress.value("mehr-unpaid").units;
    store->markPendingDelete("u2");
    EXPECT_EQ(buildInvoiceList(*store, "b1", state).progress.value("mehr-unpaid").units, units - 1);
    store->clearPendingDelete("u2");
    EXPECT_EQ(buildInvoiceList(*store, "b1", state).progress.value("mehr-unpaid").units, units);
}

// A list opened again starts from the figures the last one computed: the writes made
// while no list was open (a payment, a unit put behind its undo snackbar, an invoice
// settled) all show in it, each figure as a list computed from nothing has it.
TEST_F(InvoiceListTest, ReopenedListShowsWhatChangedWhileClosed)
{
    {
        InvoiceListState first;
        EXPECT_EQ(buildInvoiceList(*store, "b1", first).progress.value("mehr-unpaid").paidUnits, 0);
    }
    const auto reopened = [this] {
        InvoiceListState state;
        return buildInvoiceList(*store, "b1", state);
    };
    toggleUnitPaid(*store, "mehr-unpaid", "u1");
    InvoiceListView view = reopened();
    EXPECT_EQ(view.progress.value("mehr-unpaid").paidUnits, 1);
    EXPECT_EQ(count(view, InvFilter::unpaid), 0);
    const int units = view.progress.value("mehr-unpaid").units;
    store->markPendingDelete("u2");
    EXPECT_EQ(reopened().progress.value("mehr-unpaid").units, units - 1);
    store->clearPendingDelete("u2");
    store->setInvoiceStatus("mehr-partial", InvoiceStatus::settled);
    view = reopened();
    EXPECT_EQ(view.progress.value("mehr-unpaid").units, units);
    EXPECT_EQ(count(view, InvFilter::settled), 2);
    EXPECT_EQ(count(view, InvFilter::partial), 1); // mehr-unpaid, paid in part since
    forgetKeptInvoiceFigures(*store);
    const InvoiceListView fresh = reopened();
    for (const Invoice &inv : fresh.invoices) {
        const InvoiceProgress a = view.progress.value(inv.id), b = fresh.progress.value(inv.id);
        EXPECT_EQ(std::tuple(a.total, a.paid, a.due, a.units, a.paidUnits, a.partialUnits),
                  std::tuple(b.total, b.paid, b.due, b.units, b.paidUnits, b.partialUnits))
            << inv.id.toStdString();
    }
}

TEST_F(InvoiceListTest, CountsAndMonthHeaders)
{
    InvoiceListState state;
    InvoiceListView view = buildInvoiceList(*store, "b1", state);
    ASSERT_EQ(view.body, InvoiceListView::grouped);
    EXPECT_EQ(view.months, (QList<int>{140308, 140307}));
    EXPECT_EQ(view.monthCounts, (QMap<int, int>{{140307, 3}, {140308, 2}}));
    EXPECT_EQ(count(view, InvFilter::all), 5);
    EXPECT_EQ(count(view, InvFilter::unpaid), 1);
    EXPECT_EQ(count(view, InvFilter::partial), 1);
    EXPECT_EQ(count(view, InvFilter::ready), 2);
    EXPECT_EQ(count(view, InvFilter::settled), 1);
    // Newest first; the inactive invoice is listed but not summed.
    EXPECT_EQ(cardIds(view),
              (QStringList{"aban-ready", "aban-settled", "mehr-partial", "mehr-empty", "mehr-unpaid"}));
    EXPECT_EQ(headers(view), (QStringList{"آبان ۱۴۰۳ | ۳۰۰ تومان", "مهر ۱۴۰۳ | ۳،۰۰۰ تومان"}));

    // A month: the status counts follow it, the month counts do not change.
    state.month = 140307;
    view = buildInvoiceList(*store, "b1", state);
    EXPECT_EQ(count(view, InvFilter::all), 3);
    EXPECT_EQ(count(view, InvFilter::ready), 1);
    EXPECT_EQ(count(view, InvFilter::settled), 0);
    EXPECT_EQ(view.monthCounts.value(140308), 2);
    // A status: the month counts still count every status.
    state.filter = InvFilter::ready;
    view = buildInvoiceList(*store, "b1", state);
    EXPECT_EQ(cardIds(view), (QStringList{"mehr-empty"}));
    EXPECT_EQ(view.monthCounts, (QMap<int, int>{{140307, 3}, {140308, 2}}));
    EXPECT_EQ(count(view, InvFilter::unpaid), 1);
    EXPECT_EQ(headers(view), (QStringList{"مهر ۱۴۰۳ | ۰ تومان"}));

    // Nothing left: the empty result, until the filter is cleared.
    state.filter = InvFilter::settled;
    view = buildInvoiceList(*store, "b1", state);
    EXPECT_EQ(view.body, InvoiceListView::noMatch);
    state.clearFilter();
    EXPECT_EQ(buildInvoiceList(*store, "b1", state).rows.size(), 7);
}

TEST_F(InvoiceListTest, ChipTexts)
{
    EXPECT_EQ(filterChipText(InvFilter::settled, 0), "تسویه‌شده");
    EXPECT_EQ(filterChipText(InvFilter::unpaid, 12), "پرداخت‌نشده ۱۲");
    EXPECT_EQ(filterChipText(InvFilter::all, 5), "همه ۵");
    EXPECT_FALSE(filterChipStyle(InvFilter::all).color.has_value());
    EXPECT_EQ(filterChipStyle(InvFilter::partial).color, status::kPartial);
}

TEST_F(InvoiceListTest, VanishedMonthAndSelectionFallBack)
{
    InvoiceListState state;
    state.month = 140308;
    state.selectedId = "aban-ready";
    // Filtered out of the list, the selection stays.
    state.filter = InvFilter::unpaid;
    buildInvoiceList(*store, "b1", state);
    EXPECT_EQ(state.selectedId, std::optional<QString>("aban-ready"));
    EXPECT_EQ(state.month, std::optional<int>(140308));

    // Hidden by a running undo, it is gone: so is a month without invoices.
    store->markPendingDelete("aban-ready");
    store->deleteInvoice("aban-settled");
    const InvoiceListView view = buildInvoiceList(*store, "b1", state);
    EXPECT_FALSE(state.selectedId.has_value());
    EXPECT_FALSE(state.month.has_value());
    EXPECT_EQ(state.filter, InvFilter::unpaid);
    EXPECT_EQ(view.months, (QList<int>{140307}));
    EXPECT_EQ(cardIds(view), (QStringList{"mehr-unpaid"}));
}

TEST_F(InvoiceListTest, ManualOrderOnlyWithoutAFilter)
{
    store->reorderInvoices({"mehr-unpaid", "aban-settled", "mehr-empty", "aban-ready", "mehr-partial"});
    InvoiceListState state;
    state.manualOrder = true;
    InvoiceListView view = buildInvoiceList(*store, "b1", state);
    ASSERT_EQ(view.body, InvoiceListView::manual);
    EXPECT_EQ(cardIds(view),
              (QStringList{"mehr-unpaid", "aban-settled", "mehr-empty", "aban-ready", "mehr-partial"}));
    EXPECT_TRUE(headers(view).isEmpty());
    for (int i = 0; i < view.rows.size(); ++i)
        EXPECT_EQ(view.rows[i].dragIndex, i);

    // With a filter the grouped list shows, by date whatever the manual order.
    state.month = 140307;
    view = buildInvoiceList(*store, "b1", state);
    EXPECT_EQ(view.body, InvoiceListView::grouped);
    EXPECT_EQ(cardIds(view), (QStringList{"mehr-partial", "mehr-empty", "mehr-unpaid"}));
    for (const InvoiceListRow &row : view.rows)
        EXPECT_EQ(row.dragIndex, -1);
}

TEST_F(InvoiceListTest, DraggingReordersEveryInvoice)
{
    InvoiceListState state;
    state.manualOrder = true;
    QStringList ids;
    for (const Invoice &inv : buildInvoiceList(*store, "b1", state).invoices)
        ids << inv.id;
    ASSERT_EQ(ids.size(), 5);

    // First below the last.
    QStringList order = movedOrder(ids, 0, 4);
    EXPECT_EQ(order.last(), ids.first());
    clock += 1000;
    store->reorderInvoices(order);
    QStringList after;
    for (const Invoice &inv : store->invoicesOfBuilding("b1")) {
        after << inv.id;
        EXPECT_NE(inv.sortOrder, 0);
    }
    EXPECT_EQ(after, order);
    // Last to the top.
    order = movedOrder(after, 4, 0);
    EXPECT_EQ(order.first(), after.last());
    EXPECT_EQ(order.mid(1), after.mid(0, 4));
    // A drop at its own place, or outside the list, changes nothing.
    EXPECT_EQ(movedOrder(after, 2, 2), after);
    EXPECT_EQ(movedOrder(after, 2, 9), after);
}

TEST_F(InvoiceListTest, NoInvoicesAtAll)
{
    store->saveBuilding(fx::building("b2"), true);
    InvoiceListState state;
    state.selectedId = "x";
    const InvoiceListView view = buildInvoiceList(*store, "b2", state);
    EXPECT_EQ(view.body, InvoiceListView::noInvoices);
    EXPECT_TRUE(view.rows.isEmpty());
}

TEST_F(InvoiceListTest, CardStatusAndPaidLine)
{
    const struct {
        const char *id;
        QColor color;
        const char *badge;
    } cases[] = {
        {"mehr-unpaid", status::kDebt, "در انتظار پرداخت"}, {"mehr-partial", status::kPartial, "پرداخت ناقص"},
        {"mehr-empty", status::kAllPaid, "آماده تسویه"},    {"aban-ready", status::kAllPaid, "آماده تسویه"},
        {"aban-settled", status::kInactive, "غیرفعال"},
    };
    InvoiceListState state;
    const InvoiceListView view = buildInvoiceList(*store, "b1", state);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const CardStatus s =
            cardStatusOf(*store->invoiceIncludingPending(c.id), view.progress.value(c.id).ratio());
        EXPECT_EQ(s.color, c.color);
        EXPECT_EQ(s.badge, c.badge);
    }
    store->setInvoiceActive("aban-settled", true);
    const CardStatus settled = cardStatusOf(*store->invoiceIncludingPending("aban-settled"), 0.0);
    EXPECT_EQ(settled.badge, "تسویه شده"); // a plain space on the badge
    EXPECT_EQ(settled.color, status::kSettled);

    EXPECT_EQ(cardPaidLine(view.progress.value("mehr-empty")), "پرداخت ۰ از ۰ واحد");
    EXPECT_EQ(cardPaidLine(view.progress.value("mehr-partial")), "پرداخت ۱ از ۵ واحد");
    addPartialPayment(*store, "mehr-partial", "u2", 10);
    addPartialPayment(*store, "mehr-partial", "u3", 10);
    EXPECT_EQ(cardPaidLine(invoiceProgress(*store, *store->invoiceIncludingPending("mehr-partial"))),
              "پرداخت ۱ از ۵ واحد (۲ ناقص)");
    // Settling does not make units count as paid.
    EXPECT_EQ(cardPaidLine(view.progress.value("aban-settled")), "پرداخت ۰ از ۵ واحد");
}
