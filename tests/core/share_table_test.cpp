// The compact share table: what it reads from the file is what the records'
// reader gives, every id form reads back as it was, its indexes follow every
// change as the indexed lists do, the records it hands out stay put until the
// next write, and a batch that is undone puts its rows back.
#include "core/accounting.h"
#include "core/share_table.h"
#include "store_fixture.h"

#include <QRandomGenerator>

using namespace ravelto;
using namespace fx;

namespace {

// Key function for the list's index. It is the first index added, which is why replaceByKey is
// called with 0 further down.
const QString &invoiceOf(const ItemShare &s)
{
    return s.invoiceId;
}

// Joins the five fields into one text, so that comparing two lists checks order, the exact letters
// of each id and the amounts together, and a failure prints readable records.
QString describe(const ItemShare &s)
{
    return s.id + '|' + s.invoiceId + '|' + s.itemId + '|' + s.unitId + '|' + QString::number(s.amount);
}
QStringList describe(const QList<ItemShare> &shares)
{
    QStringList out;
    for (const ItemShare &s : shares)
        out.append(describe(s));
    return out;
}
// For lookups that hand out pointers to records. It reads through them, so they must still be
// valid when it is called.
QStringList describe(const QList<const ItemShare *> &shares)
{
    QStringList out;
    for (const ItemShare *s : shares)
        out.append(describe(*s));
    return out;
}

// Everything the table answers, against the same changes made to an indexed list.
void expectSame(const ShareTable &table, const RecordList<ItemShare> &list, int step)
{
    // Names the step in every failure below. As the random seed is fixed, that step can be reached
    // again by running the test.
    SCOPED_TRACE(step);
    const QList<ItemShare> &all = list.items();
    ASSERT_EQ(describe(table.items()), describe(all));
    // Asks for every invoice in the test's pool, including those without shares at this step,
    // whose answers must be empty and whose count must be zero. The expected lists are filtered
    // from the whole list by a plain scan, so they keep its order and do not depend on its index.
    for (const char *invoice : {"v1", "v2", "v3", "v4"}) {
        QList<ItemShare> expected;
        for (const ItemShare &s : all)
            if (s.invoiceId == QLatin1String(invoice))
                expected.append(s);
        EXPECT_EQ(describe(table.copiesOfInvoice(invoice)), describe(expected)) << invoice;
        EXPECT_EQ(describe(table.madeOfInvoice(invoice)), describe(expected)) << invoice;
        EXPECT_EQ(table.countOfInvoice(invoice), expected.size()) << invoice;
        for (const char *unit : {"u1", "u2", "u3"}) {
            QList<ItemShare> ofUnit;
            for (const ItemShare &s : expected)
                if (s.unitId == QLatin1String(unit))
                    ofUnit.append(s);
            EXPECT_EQ(describe(table.madeOfInvoiceUnit(invoice, unit)), describe(ofUnit)) << invoice << unit;
        }
    }
    for (const char *item : {"t1", "t2", "t3"}) {
        const bool any =
            std::any_of(all.begin(), all.end(), [&](const ItemShare &s) { return s.itemId == item; });
        EXPECT_EQ(table.hasSharesOfItem(item), any) << item;
    }
}

} // namespace

TEST_F(StoreTest, SharesLoadAsTheRecordsReaderReadsThem)
{
    // Ids of every form: ours (lower-case UUID), a UUID in capitals, one behind a
    // prefix, plain, Persian, and one of a UUID's length that is none; amounts
    // stored as a whole real, a fraction and a text.
    const QString ours = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    // The id ending in g has the length of a UUID, but g is no hexadecimal digit, and its row also
    // has an empty invoice id. The last two amounts are the largest and smallest signed 64-bit
    // values.
    const char *rows[] = {
        "('0f8fad5b-d9cb-469f-a165-70867728950e', 'v1', 't1', 'u1', 100)",
        "('0F8FAD5B-D9CB-469F-A165-70867728950E', 'v1', 't1', 'u2', 200)",
        "('s_0f8fad5b-d9cb-469f-a165-70867728950f', 'v1', 't2', 'u1', 2500.0)",
        "('s1', 'v2', 't3', 'u1', 2.5)",
        "('سهم‌۱', 'v2', 't3', 'u2', '12')",
        "('0f8fad5b-d9cb-469f-a165-70867728950g', '', 't3', 'u3', -7)",
        "('ffffffff-ffff-ffff-ffff-ffffffffffff', 'v2', 'واحد', 'u3', 9223372036854775807)",
        "('00000000-0000-0000-0000-000000000000', 'v1', 't1', 'u3', -9223372036854775808)",
    };
    // Writes the rows by SQL and not through the store, so that the odd ids and amount types reach
    // the loader as they stand.
    for (const char *row : rows)
        db->exec(QStringLiteral("INSERT INTO item_shares (id, invoiceId, itemId, unitId, amount) VALUES ") +
                 QString::fromUtf8(row));
    store->loadAll();

    // Builds the expectation from the same rows with fromMap. The test therefore fixes no value
    // for an amount such as 2.5; it demands that both readers agree on it.
    QList<ItemShare> expected;
    for (const QVariantMap &row : db->readTable(QStringLiteral("item_shares")))
        expected.append(ItemShare::fromMap(row));
    EXPECT_EQ(describe(store->itemShares()), describe(expected));
    EXPECT_EQ(store->itemShares().front().id, ours);
    EXPECT_EQ(describe(store->sharesByInvoice("v1")),
              describe(QList<ItemShare>{expected[0], expected[1], expected[2], expected[7]}));
    EXPECT_EQ(describe(store->sharesByInvoiceUnit("v2", "u3")), describe(QList<ItemShare>{expected[6]}));
    // An empty invoice id is a key like any other and finds its one row.
    EXPECT_EQ(describe(store->sharesByInvoice("")), describe(QList<ItemShare>{expected[5]}));
    // Lookup is case-sensitive, and an unknown invoice or unit gives an empty list.
    EXPECT_TRUE(store->sharesByInvoice("V1").isEmpty());
    EXPECT_TRUE(store->sharesByInvoiceUnit("v1", "u9").isEmpty());
}

// Applies 600 random changes to the table and to an indexed list side by side, and compares all
// answers after each one. The eleven ids are few enough to repeat often. Two of the UUIDs differ
// only in letter case and must stay distinct, and the empty id is in the pool as well.
TEST(ShareTable, IndexesFollowEveryChangeAsTheIndexedListsDo)
{
    // A few ids of both forms, so that saves meet ids that live elsewhere.
    const QStringList idPool = {"a1",
                                "a2",
                                "a3",
                                "a4",
                                "a5",
                                "c0c0c0c0-0000-4000-8000-000000000001",
                                "c0c0c0c0-0000-4000-8000-000000000002",
                                "c0c0c0c0-0000-4000-8000-000000000003",
                                "c0c0c0c0-0000-4000-8000-000000000004",
                                "C0C0C0C0-0000-4000-8000-000000000004",
                                ""};
    // expectSame asks about these same invoices, and about the item and unit ids in makeShare. An
    // id added here has to be added there too, or the lookups for it go unchecked.
    const QStringList invoices = {"v1", "v2", "v3", "v4"};
    QRandomGenerator random(29);
    const auto pick = [&](const QStringList &from) { return from[random.bounded(int(from.size()))]; };
    const auto makeShare = [&] {
        // Braces make the picks run from left to right, so the fixed seed gives the same shares on
        // every run.
        return ItemShare{pick(idPool), pick(invoices), pick({"t1", "t2", "t3"}), pick({"u1", "u2", "u3"}),
                         random.bounded(1000)};
    };

    ShareTable table;
    RecordList<ItemShare> list;
    list.addIndex(invoiceOf);
    // The table's snapshot and the list's copy are taken and restored in the same steps, so both
    // return to the same moment.
    std::optional<ShareTable::Snapshot> saved;
    QList<ItemShare> savedList;
    for (int step = 0; step < 600; ++step) {
        switch (random.bounded(7)) {
        case 0: {
            QList<ItemShare> shares;
            // Draws from none to seven shares, so a reset to an empty table occurs too.
            for (int n = random.bounded(8); n > 0; --n)
                shares.append(makeShare());
            table.resetFromTable(shares);
            list.reset(shares);
            break;
        }
        case 1:
        case 2: {
            const ItemShare s = makeShare();
            table.append(s);
            list.append(s);
            break;
        }
        case 3: {
            const ItemShare s = makeShare();
            // The id may or may not be present, so the two return values are compared as well as
            // the contents.
            EXPECT_EQ(table.replace(s), list.replace(s)) << step;
            break;
        }
        case 4: {
            // An invoice saved again with fewer, as many or more shares (an id may come twice).
            const QString invoice = pick(invoices);
            QList<ItemShare> shares;
            for (int n = random.bounded(6); n > 0; --n) {
                ItemShare s = makeShare();
                s.invoiceId = invoice;
                shares.append(s);
            }
            table.replaceInvoice(invoice, shares);
            list.replaceByKey(0, invoice, shares);
            break;
        }
        case 5: {
            // Both picks may name the same invoice, and then the set holds just one.
            const QSet<QString> gone = {pick(invoices), pick(invoices)};
            table.removeInvoices(gone);
            list.removeIf([&](const ItemShare &s) { return gone.contains(s.invoiceId); });
            break;
        }
        case 6:
            // Restores only if a snapshot exists, and on a coin toss; otherwise it takes a new one
            // in place of the old. A restored snapshot is dropped, so none is restored twice, and
            // any of the other changes may lie between the two.
            if (saved && random.bounded(2)) {
                table.restore(*saved);
                list.restore(savedList);
                saved.reset();
            } else {
                saved = table.snapshot();
                savedList = list.items();
            }
            break;
        }
        expectSame(table, list, step);
        // A failed ASSERT inside expectSame leaves only that helper, so the loop has to stop
        // itself before later steps repeat the same mismatch.
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST_F(StoreTest, ShareRecordsHandedOutStayUntilTheNextWrite)
{
    store->saveBuilding(building("b"), true);
    store->saveUnit(unit("u1", "b", "1"), true);
    store->saveUnit(unit("u2", "b", "2"), true);
    Invoice first = invoice("v1", "b", 1);
    Invoice second = invoice("v2", "b", 2);
    saveInvoice(*store, first, {item("t1", "v1", {"u1", "u2"}), item("t2", "v1", {"u1"})}, true);
    saveInvoice(*store, second, {item("t3", "v2", {"u1", "u2"})}, true);

    const QList<const ItemShare *> ofFirst = store->sharesByInvoice("v1");
    const QList<const ItemShare *> ofUnit = store->sharesByInvoiceUnit("v1", "u1");
    // A reference, not a copy: describing it again below reads the store's list as it is then,
    // while the texts taken next keep its earlier state.
    const QList<ItemShare> &all = store->itemShares();
    const QStringList firstBefore = describe(ofFirst);
    const QStringList allBefore = describe(all);
    ASSERT_EQ(ofFirst.size(), 3);
    ASSERT_EQ(ofUnit.size(), 2);
    // Other readers in between make records of their own and leave these alone.
    EXPECT_EQ(store->sharesByInvoice("v2").size(), 2);
    EXPECT_EQ(store->sharesByInvoiceUnit("v2", "u2").size(), 1);
    EXPECT_EQ(sharesOfInvoice(*store, "v1").size(), 3);
    store->invoiceShareTotals("v2");
    EXPECT_EQ(describe(ofFirst), firstBefore);
    EXPECT_EQ(describe(all), allBefore);
    // Compares addresses, not contents: both lookups must hand out the same record. The shares of
    // v1 are t1 for u1, t1 for u2 and t2 for u1, so those of u1 stand at 0 and 2.
    EXPECT_EQ(ofUnit[0], ofFirst[0]);
    EXPECT_EQ(ofUnit[1], ofFirst[2]);
}

TEST_F(StoreTest, BatchUndonePutsTheSharesBack)
{
    store->saveBuilding(building("b"), true);
    store->saveUnit(unit("u1", "b", "1"), true);
    store->saveUnit(unit("u2", "b", "2"), true);
    Invoice kept = invoice("v1", "b", 1);
    saveInvoice(*store, kept, {item("t1", "v1", {"u1", "u2"})}, true);
    const QStringList before = describe(store->itemShares());
    const qint64 shareBefore = unitShare(*store, "v1", "u1");
    {
        AppStore::Batch batch(*store);
        // The item goes from two units to one, so the share of u2 disappears within the batch and
        // has to come back when it is undone.
        InvoiceItem bigger = item("t1", "v1", {"u1"});
        bigger.amount = 5000;
        saveInvoice(*store, kept, {bigger}, false);
        Invoice added = invoice("v2", "b", 2);
        saveInvoice(*store, added, {item("t2", "v2", {"u1", "u2"})}, true);
        // Reads inside the open batch already see its changes.
        EXPECT_EQ(unitShare(*store, "v1", "u1"), 5000);
        EXPECT_EQ(store->sharesByInvoice("v2").size(), 2);
    } // no commit
    EXPECT_EQ(describe(store->itemShares()), before);
    // A store loaded afresh must agree, which shows that the database was rolled back along with
    // the records in memory.
    EXPECT_EQ(describe(store->itemShares()), describe(reloaded()->itemShares()));
    EXPECT_TRUE(store->sharesByInvoice("v2").isEmpty());
    EXPECT_EQ(store->sharesByInvoiceUnit("v1", "u2").size(), 1);
    EXPECT_EQ(unitShare(*store, "v1", "u1"), shareBefore);
}

TEST_F(StoreTest, ShareTotalsOfABuildingOfManyUnitsAreThoseOfEachUnit)
{
    // More units than a short list holds, with an item one of them paid.
    store->saveBuilding(building("b"), true);
    QStringList units;
    for (int i = 1; i <= 70; ++i) {
        units.append(QStringLiteral("u%1").arg(i));
        store->saveUnit(unit(units.back(), "b", QString::number(i)), true);
    }
    InvoiceItem water = item("t1", "v", units);
    // 700'001 over 70 units leaves a remainder of 1, so the totals must place the odd unit of
    // money where unitShare does.
    water.amount = 700'001;
    InvoiceItem repair = item("t2", "v", units.mid(10));
    // Skips the first ten units and covers the sixty from u11 to u70, among them the payer u65.
    repair.amount = 60'000;
    repair.payerUnitId = QStringLiteral("u65");
    InvoiceItem fund = item("t3", "v", units.mid(0, 5));
    Invoice v = invoice("v", "b", 1);
    saveInvoice(*store, v, {water, repair, fund}, true);

    const InvoiceShareTotals &totals = store->invoiceShareTotals("v");
    // Stops the test here if units are missing, since units[64] is read below.
    ASSERT_EQ(totals.units.size(), 70u);
    for (const InvoiceShareTotals::UnitTotals &u : totals.units) {
        SCOPED_TRACE(u.unitId.toStdString());
        EXPECT_EQ(u.share, unitShare(*store, "v", u.unitId));
        EXPECT_EQ(u.credit, unitCredit(*store, "v", u.unitId));
    }
    // The units come in the order u1 to u70, so index 64 is u65, which has credit for the repair
    // it paid.
    EXPECT_EQ(totals.units[64].unitId, "u65");
    EXPECT_GT(totals.units[64].credit, 0);
}
