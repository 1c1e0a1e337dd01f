// The collection figures of an invoice list agree with the single queries.
#include "accounting_fixture.h"

using namespace ravelto;
using namespace ravelto::testing_support;

namespace {

class Progress : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        addBuilding("b1");
        for (const char *id : {"u1", "u2", "u3", "u4"})
            addUnit(id, QString::fromLatin1(id).mid(1));
    }

    void expectAgrees(const Invoice &inv, const InvoiceProgress &p)
    {
        SCOPED_TRACE(inv.id.toStdString());
        const QList<Unit> units = unitsOfInvoice(*store, inv);
        int paid = 0, partial = 0;
        for (const Unit &u : units) {
            paid += isUnitPaid(*store, inv.id, u.id);
            partial += isPartiallyPaid(*store, inv.id, u.id);
        }
        EXPECT_EQ(p.units, units.size());
        EXPECT_EQ(p.paidUnits, paid);
        EXPECT_EQ(p.partialUnits, partial);
        EXPECT_EQ(p.total, invoiceTotal(*store, inv.id));
        EXPECT_EQ(std::make_pair(p.paid, p.due), invoiceCollection(*store, inv));
        EXPECT_EQ(p.ratio(), invoiceCollectionRatio(*store, inv));
    }
};

TEST_F(Progress, AgreesWithTheSingleQueries)
{
    // Paid by a unit that shares it, one full payment, one partial, an item nobody shares.
    addInvoice("i1", now,
               {makeItem("a", "i1", 4000, {"u1", "u2", "u3", "u4"}, QStringLiteral("u4")),
                makeItem("b", "i1", 500, {})});
    toggleUnitPaid(*store, "i1", "u1");
    addPartialPayment(*store, "i1", "u2", 300);
    // Nothing due at all.
    addInvoice("i2", now - kDay, {makeItem("a", "i2", 0, {"u1"})});
    // Everything paid; a unit pending deletion drops out.
    addInvoice("i3", now - 2 * kDay, {makeItem("a", "i3", 900, {"u1", "u2", "u3"})});
    for (const char *u : {"u1", "u2", "u3"})
        toggleUnitPaid(*store, "i3", u);
    store->markPendingDelete("u3");
    // Hidden by a running undo: not listed.
    addInvoice("i4", now - 3 * kDay, {makeItem("a", "i4", 900, {"u1"})});
    store->markPendingDelete("i4");

    const QHash<QString, InvoiceProgress> all = invoiceProgressOfBuilding(*store, "b1");
    EXPECT_EQ(all.size(), 3);
    EXPECT_FALSE(all.contains("i4"));
    for (const char *id : {"i1", "i2", "i3"}) {
        expectAgrees(invoice(id), all.value(id));
        expectAgrees(invoice(id), invoiceProgress(*store, invoice(id)));
    }
    // u4 paid the item it shares (no share of its own), u3 is being deleted.
    EXPECT_EQ(all.value("i1").units, 2);
    EXPECT_EQ(all.value("i1").partialUnits, 1);
    EXPECT_EQ(all.value("i2").ratio(), 1.0);
    EXPECT_EQ(all.value("i3").paidUnits, 2);
}

} // namespace
