/*
 * Checks what searchAll returns for a typed query, run against a small store with one building,
 * one unit and one service contact. The fixture saves these records before each test, and the
 * tests then add invoices, extra units or pending deletions and search again. Some tests compare
 * just the ids of the hits, others the title, subtitle, kind and colour. Queries are matched as
 * literal text, so a new record or a changed name in the fixture can add hits to tests that expect
 * exactly one.
 */
#include "accounting_fixture.h"
#include "core/format.h"
#include "core/search.h"

using namespace ravelto;
using namespace ravelto::testing_support;

namespace {

class SearchTest : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        Building b;
        b.id = "b1";
        b.name = QStringLiteral("برج آفتاب");
        b.address = QStringLiteral("خیابان آزادی");
        store->saveBuilding(b, true);
        // The name mixes Persian with a capitalised Latin word for the letter-case queries. The
        // two phones begin differently, 0912 and 0935, so a query of 0935 can match this unit
        // through the owner's phone alone.
        Unit u;
        u.id = "u1";
        u.buildingId = "b1";
        u.name = QStringLiteral("رضا Karimi");
        u.unitNumber = QStringLiteral("12");
        u.phone = QStringLiteral("09121234567");
        u.ownerName = QStringLiteral("مالک اول");
        u.ownerPhone = QStringLiteral("09350000001");
        store->saveUnit(u, true);
        ServiceContact c;
        c.id = "c1";
        c.name = QStringLiteral("حسن");
        c.job = QStringLiteral("لوله‌کش");
        c.phone = QStringLiteral("09197654321");
        store->saveServiceContact(c, true);
    }
    // Keeps the order of the hits and any repeats, so comparing with a one-id list also proves
    // that the record was hit once.
    QStringList ids(const QString &query)
    {
        QStringList out;
        for (const SearchHit &h : searchAll(query, *store))
            out << h.id;
        return out;
    }
};

TEST_F(SearchTest, MatchesAcrossDigitsAndCase)
{
    // The query of three spaces expects no hits. Trimmed, it is empty, and an empty text is
    // contained in every string, so a bare containment check would return every record.
    struct Case {
        QString query;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("۱۲۳۴۵"), {"u1"}},  // Persian digits find an ASCII phone
        {QStringLiteral("٣٤٥٦"), {"u1"}},   // Arabic-Indic too
        {QStringLiteral("karimi"), {"u1"}}, // lower case finds mixed case
        {QStringLiteral("KARIMI"), {"u1"}}, {QStringLiteral("  آزادی "), {"b1"}}, // trimmed
        {QStringLiteral("0935"), {"u1"}},                                         // owner's phone
        {QStringLiteral("لوله"), {"c1"}},                                         // contact by job
        {QStringLiteral("۷۶۵۴"), {"c1"}},                                         // contact by phone
        {QStringLiteral("zzz"), {}},        {QStringLiteral("   "), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(c.query), c.expected) << c.query.toStdString();
}

TEST_F(SearchTest, HitTexts)
{
    addInvoice("i1", jalaliNoon(1403, 7, 1), {makeItem("a", "i1", 2500, {"u1"})});
    // Changes a copy of the stored unit and saves it back, leaving the owner's phone as it was.
    // The query below then matches one phone while the subtitle has to show the other.
    store->saveUnit(
        [&] {
            Unit u = *store->unitIncludingPending("u1");
            u.phone = QStringLiteral("0912");
            return u;
        }(),
        false);
    QList<SearchHit> unit = searchAll(QStringLiteral("0935"), *store); // found by the owner's phone
    ASSERT_EQ(unit.size(), 1);
    EXPECT_EQ(unit[0].title, QStringLiteral("واحد 12 — رضا Karimi"));
    // The resident's phone, not the owner's, in Persian digits kept left to right.
    EXPECT_EQ(unit[0].subtitle, QStringLiteral("برج آفتاب  •  ") + ltrIsolate(QStringLiteral("۰۹۱۲")));

    QList<SearchHit> building = searchAll(QStringLiteral("آ"), *store);
    // A lower bound is enough, as a single letter may match other records too. The building still
    // has to come first, and the count below has to find it once.
    ASSERT_GE(building.size(), 1);
    EXPECT_EQ(building[0].kind, SearchKind::building); // name and address both match: one hit
    EXPECT_EQ(building[0].subtitle, QStringLiteral("خیابان آزادی"));
    EXPECT_EQ(
        std::count_if(building.begin(), building.end(), [](const SearchHit &h) { return h.id == "b1"; }), 1);

    QList<SearchHit> invoice = searchAll(QStringLiteral("هزینه a"), *store); // by an item's title
    ASSERT_EQ(invoice.size(), 1);
    EXPECT_EQ(invoice[0].kind, SearchKind::invoice);
    EXPECT_EQ(invoice[0].subtitle, QStringLiteral("برج آفتاب  •  ") +
                                       formatJalaliLong(jalaliNoon(1403, 7, 1)) + QStringLiteral("  •  ") +
                                       formatToman(2500));
    EXPECT_EQ(invoice[0].color, 0xFFEF4444u); // nothing paid yet

    QList<SearchHit> contact = searchAll(QStringLiteral("حسن"), *store);
    ASSERT_EQ(contact.size(), 1);
    EXPECT_EQ(contact[0].subtitle,
              QStringLiteral("لوله‌کش  •  ") + ltrIsolate(QStringLiteral("۰۹۱۹۷۶۵۴۳۲۱")));
}

TEST_F(SearchTest, InvoiceColourFollowsItsState)
{
    addBuilding("b2");
    addInvoice("noUnits", now, {makeItem("a", "noUnits", 100, {})}, "b2");
    // 100 of 1000 is paid, which must give a colour different from both the unpaid and the fully
    // paid invoice.
    addInvoice("partial", now, {makeItem("a", "partial", 1000, {"u1"})});
    addPartialPayment(*store, "partial", "u1", 100);
    addInvoice("paid", now, {makeItem("a", "paid", 1000, {"u1"})});
    toggleUnitPaid(*store, "paid", "u1");
    addInvoice("settled", now, {makeItem("a", "settled", 1000, {"u1"})});
    store->setInvoiceStatus("settled", InvoiceStatus::settled);
    QMap<QString, quint32> colour;
    // QMap's operator[] inserts 0 for an id it lacks, so an invoice that the search missed fails
    // below as a wrong colour.
    for (const SearchHit &h : searchAll(QStringLiteral("فاکتور"), *store))
        colour[h.id] = h.color;
    EXPECT_EQ(colour["noUnits"], 0xFF0EA5E9u); // nothing due: ratio 1
    EXPECT_EQ(colour["partial"], 0xFFF59E0Bu);
    EXPECT_EQ(colour["paid"], 0xFF0EA5E9u);
    // No unit has paid anything here, so the settled status has to decide the colour ahead of the
    // paid ratio.
    EXPECT_EQ(colour["settled"], 0xFF10B981u);
}

TEST_F(SearchTest, PendingDeletesAreHiddenForUnitsAndInvoicesOnly)
{
    addInvoice("i1", now, {makeItem("a", "i1", 100, {"u1"})});
    store->markPendingDelete("u1");
    store->markPendingDelete("i1");
    store->markPendingDelete("c1"); // contacts have no such filter
    EXPECT_TRUE(ids(QStringLiteral("رضا")).isEmpty());
    EXPECT_TRUE(ids(QStringLiteral("فاکتور i1")).isEmpty());
    EXPECT_EQ(ids(QStringLiteral("حسن")), QStringList{"c1"});
}

// Forty hits in kind order: many matching units push invoices and contacts out.
TEST_F(SearchTest, CutAtFortyInKindOrder)
{
    // The 45 units alone exceed the limit of forty. Ids are padded to two digits, x00 to x44, and
    // the unit numbers run from 100 to 144.
    for (int i = 0; i < 45; ++i)
        addUnit(QStringLiteral("x%1").arg(i, 2, 10, QLatin1Char('0')), QString::number(100 + i));
    addInvoice("inv", now, {makeItem("a", "inv", 100, {"u1"})});
    ServiceContact c;
    c.id = "c2";
    // The contact's name contains the query as well, so it would be a hit if the units left room
    // for it.
    c.name = QStringLiteral("ساکن نما");
    store->saveServiceContact(c, true);
    const QList<SearchHit> hits = searchAll(QStringLiteral("ساکن"), *store);
    ASSERT_EQ(hits.size(), kMaxSearchHits);
    EXPECT_TRUE(
        std::all_of(hits.begin(), hits.end(), [](const SearchHit &h) { return h.kind == SearchKind::unit; }));
}

} // namespace
