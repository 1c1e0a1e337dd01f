// The share totals the store keeps per invoice stay those its lists give after
// every kind of change: an edit, a batch that rolls back after reading them, a
// deletion and an invoice again under the same id, a patch that reads them before
// it changes the lists, a write the store cannot place, and a merge that reloads.
#include "accounting_fixture.h"
#include "core/accounting_figures.h"

using namespace ravelto;
using namespace ravelto::testing_support;
using accounting_detail::shareTotalsOf;

namespace {

std::string describe(const InvoiceShareTotals &t)
{
    std::string out =
        "charge=" + std::to_string(t.hasCharge) + " fundExpenses=" + std::to_string(t.fundExpenses.value());
    for (const InvoiceShareTotals::UnitTotals &u : t.units)
        out += " [" + u.unitId.toStdString() + " share=" + std::to_string(u.share) +
               " credit=" + std::to_string(u.credit) + " fund=" + std::to_string(u.fundShare) + "]";
    return out;
}

qint64 shareOf(const InvoiceShareTotals &t, const char *unitId)
{
    for (const InvoiceShareTotals::UnitTotals &u : t.units) {
        if (u.unitId == QLatin1String(unitId))
            return u.share;
    }
    return -1;
}

class ShareTotals : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        addBuilding("b1");
        for (const char *id : {"u1", "u2", "u3"})
            addUnit(id, QString::fromLatin1(id).mid(1));
        addInvoice("i1", now,
                   {makeItem("water", "i1", 300'000, {"u1", "u2", "u3"}),
                    makeItem("repair", "i1", 90'000, {"u1", "u2", "u3"}, QStringLiteral("u1"))});
    }

    // What the store keeps for the invoice is what its lists give now, and what a
    // store loaded from the file gives.
    void expectCurrent(const QString &invoiceId)
    {
        SCOPED_TRACE(invoiceId.toStdString());
        const std::string kept = describe(store->invoiceShareTotals(invoiceId));
        EXPECT_EQ(kept, describe(shareTotalsOf(*store, invoiceId)));
        EXPECT_EQ(kept, describe(reloaded()->invoiceShareTotals(invoiceId)));
    }

    void editWater(qint64 amount, const QStringList &units)
    {
        Invoice inv = invoice("i1");
        saveInvoice(*store, inv,
                    {makeItem("water", "i1", amount, units),
                     makeItem("repair", "i1", 90'000, {"u1", "u2", "u3"}, QStringLiteral("u1"))},
                    false);
    }
};

TEST_F(ShareTotals, CountThePayersCreditAndTheFundsPart)
{
    const InvoiceShareTotals &t = store->invoiceShareTotals("i1");
    ASSERT_EQ(t.units.size(), 3u);
    // u1 paid the repair: it owes its water share only, and is owed the repair less its own part.
    EXPECT_EQ(t.units[0].unitId, QStringLiteral("u1"));
    EXPECT_EQ(t.units[0].share, 100'000);
    EXPECT_EQ(t.units[0].credit, 60'000);
    EXPECT_EQ(t.units[0].fundShare, 100'000);
    EXPECT_EQ(t.units[1].share, 130'000);
    EXPECT_EQ(t.units[1].fundShare, 100'000);
    EXPECT_EQ(t.units[1].credit, 0);
    EXPECT_EQ(t.fundExpenses.value(), 300'000);
    EXPECT_FALSE(t.hasCharge);
}

TEST_F(ShareTotals, FollowEveryKindOfChange)
{
    store->invoiceShareTotals("i1"); // kept before each change

    editWater(600'000, {"u2", "u3"});
    expectCurrent("i1");

    { // read inside the batch, then undone
        AppStore::Batch batch(*store);
        editWater(900'000, {"u3"});
        EXPECT_EQ(shareOf(store->invoiceShareTotals("i1"), "u3"), 930'000);
    }
    expectCurrent("i1");
    EXPECT_EQ(describe(store->invoiceShareTotals("i1")), describe(reloaded()->invoiceShareTotals("i1")));

    store->deleteInvoice("i1");
    EXPECT_TRUE(store->invoiceShareTotals("i1").units.empty());
    addInvoice("i1", now, {makeItem("gas", "i1", 30'000, {"u1"})});
    expectCurrent("i1");

    // A write whose patch reads the totals before it changes the lists.
    ItemShare first = *store->sharesByInvoice("i1").front();
    first.amount += 1'000;
    store->write([&](StoreWriter &w) { w.save(first); },
                 [&](StoreLists &lists) {
                     store->invoiceShareTotals("i1");
                     lists.itemShares.replace(first);
                 });
    expectCurrent("i1");
    EXPECT_EQ(shareOf(store->invoiceShareTotals("i1"), "u1"), 31'000);

    // A statement the store cannot place.
    store->write([](StoreWriter &w) { w.exec(QStringLiteral("UPDATE item_shares SET amount = amount * 2")); },
                 [](StoreLists &lists) {
                     QList<ItemShare> shares = lists.itemShares.items();
                     for (ItemShare &s : shares)
                         s.amount *= 2;
                     lists.itemShares.resetFromTable(std::move(shares));
                 });
    expectCurrent("i1");
    EXPECT_EQ(shareOf(store->invoiceShareTotals("i1"), "u1"), 62'000);

    // A merge writes rows of every table and reads them all again.
    store->writeAndReload(
        [](StoreWriter &w) { w.exec(QStringLiteral("UPDATE item_shares SET amount = 7")); });
    expectCurrent("i1");
    EXPECT_EQ(shareOf(store->invoiceShareTotals("i1"), "u1"), 7);
}

} // namespace
