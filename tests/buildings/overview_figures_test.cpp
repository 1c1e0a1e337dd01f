/*
 * Checks how the home overview's numbers, tiles, action cards and debtor list, and the figures on
 * the building cards, follow from the records in a store. The first test calls the text and colour
 * helpers directly. The others share a fixture with one OverviewFigures over the store: they write
 * records, refresh with the test's clock and then read the result, since a write has to be
 * followed by a refresh to be seen. lastRecomputed() tells how many buildings were worked out
 * again, which is how the tests pin down what a write, a passing hour or a new month costs.
 */
#include "buildings/overview_figures.h"
#include "core/accounting_fixture.h"
#include "core/format.h"
#include "kit/theme.h"

#include <gtest/gtest.h>

using namespace ravelto;
using testing_support::AccountingFixture;
using testing_support::jalaliNoon;
using testing_support::kDay;

namespace {

// In milliseconds, for ages that fall between whole days.
constexpr qint64 kHour = 3'600'000;

// Keeps the order of the cards, so two lists can be compared title by title. Joined together, the
// titles also explain a failed count.
QStringList titlesOf(const QList<OverviewAction> &actions)
{
    QStringList out;
    for (const OverviewAction &a : actions)
        out << a.title;
    return out;
}

} // namespace

// 1 of 8 is 12.5%, shown as 13, where rounding to the even neighbour would give 12. 23 of 40 is
// 57.5%, shown as 58, where cutting off would give 57. Nothing expected is a case of its own with
// a text instead of a percentage, unlike 0 of 5, which is a real 0%.
TEST(OverviewTexts, PercentagesRoundHalvesAwayFromZero)
{
    struct Case {
        qint64 collected, expected;
        QString caption, card;
    } cases[] = {
        {1, 8, QStringLiteral("وصول ۱۳٪"), QStringLiteral("وصول ماه جاری ۱۳٪")},
        {2, 3, QStringLiteral("وصول ۶۷٪"), QStringLiteral("وصول ماه جاری ۶۷٪")},
        {23, 40, QStringLiteral("وصول ۵۸٪"), QStringLiteral("وصول ماه جاری ۵۸٪")},
        {0, 5, QStringLiteral("وصول ۰٪"), QStringLiteral("وصول ماه جاری ۰٪")},
        {5, 5, QStringLiteral("وصول ۱۰۰٪"), QStringLiteral("وصول ماه جاری ۱۰۰٪")},
        {0, 0, QStringLiteral("بدون فاکتور"), QStringLiteral("ماه جاری: بدون فاکتور")},
    };
    for (const Case &c : cases) {
        const MonthCollection m{c.collected, c.expected};
        EXPECT_EQ(monthCollectionCaption(m), c.caption) << c.collected << "/" << c.expected;
        EXPECT_EQ(buildingCollectionText(m), c.card) << c.collected << "/" << c.expected;
    }
    // No colour when nothing is expected. Otherwise the debt colour at nothing collected, the
    // partial one in between and the settled one at the full amount.
    EXPECT_EQ(collectionColor({0, 0}), std::nullopt);
    EXPECT_EQ(collectionColor({0, 4}), ui::status::kDebt);
    EXPECT_EQ(collectionColor({1, 4}), ui::status::kPartial);
    EXPECT_EQ(collectionColor({4, 4}), ui::status::kSettled);
}

class OverviewTest : public AccountingFixture {
protected:
    // The figures are built over the store, so the base set-up has to run first.
    void SetUp() override
    {
        AccountingFixture::SetUp();
        state = std::make_unique<OverviewFigures>(*store);
    }
    // The reverse order of SetUp(): the figures go before the base class takes down what they were
    // built on.
    void TearDown() override
    {
        state.reset();
        AccountingFixture::TearDown();
    }
    // Passes the fixture's current time, so a test that moves now forward sees what the passing of
    // time alone changes.
    const HomeFigures &refresh() { return state->refresh(now); }
    // Held by pointer because it needs the store when it is constructed, which is only possible
    // once SetUp() runs.
    std::unique_ptr<OverviewFigures> state;
};

TEST_F(OverviewTest, TilesCountTheMonthsInvoicesAndEveryUnit)
{
    addBuilding(QStringLiteral("b1"));
    Unit big = addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    big.unitCount = 3;
    saveUnit(big);
    Unit zero = addUnit(QStringLiteral("u2"), QStringLiteral("2"));
    zero.unitCount = 0; // counts as one
    saveUnit(zero);
    const qint64 thisMonth = jalaliNoon(1403, 7, 2);
    addInvoice(QStringLiteral("i1"), thisMonth,
               {makeItem(QStringLiteral("a"), QStringLiteral("i1"), 8, {"u1"})});
    // Dated in the same month and larger than the active invoice, so it would show at once in any
    // sum that wrongly included it.
    Invoice inactive = addInvoice(QStringLiteral("i2"), thisMonth,
                                  {makeItem(QStringLiteral("a"), QStringLiteral("i2"), 100, {"u1", "u2"})});
    store->setInvoiceActive(inactive.id, false);
    addInvoice(QStringLiteral("i3"), jalaliNoon(1403, 6, 20),
               {makeItem(QStringLiteral("a"), QStringLiteral("i3"), 50, {"u2"})});
    setPaidAmount(QStringLiteral("i1"), QStringLiteral("u1"), 1);

    const HomeFigures &h = refresh();
    EXPECT_EQ(h.invoicesThisMonth, 2); // the inactive one counts here …
    EXPECT_EQ(h.month.expected, 8);    // … but not in the collection
    EXPECT_EQ(h.month.collected, 1);
    // u1 counts as 3 and u2, set to 0, as 1.
    EXPECT_EQ(h.units, 4);
    // The 7 still unpaid of i1 and the 50 of last month's i3. The 100 of the inactive invoice is
    // left out.
    EXPECT_EQ(h.overdue, 7 + 50);
    const QList<OverviewTile> tiles = h.tiles(now);
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0].label, QStringLiteral("طلب معوق کل"));
    EXPECT_EQ(tiles[0].value, QStringLiteral("۵۷"));
    EXPECT_EQ(tiles[0].caption, QStringLiteral("تومان"));
    EXPECT_EQ(tiles[0].color, ui::status::kDebt);
    EXPECT_EQ(tiles[1].label, QStringLiteral("فاکتورهای مهر"));
    EXPECT_EQ(tiles[1].value, QStringLiteral("۲"));
    // 1 of 8 collected is 12.5%, rounded up to 13.
    EXPECT_EQ(tiles[1].caption, QStringLiteral("وصول ۱۳٪"));
    EXPECT_EQ(tiles[1].color, std::nullopt);
    EXPECT_EQ(tiles[2].value, QStringLiteral("۴"));
    EXPECT_EQ(tiles[2].caption, QStringLiteral("۱ ساختمان"));

    // The building card agrees with the tile.
    const BuildingFigures *card = state->building(QStringLiteral("b1"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->units, 4);
    // The card's count covers all months and the inactive invoice as well, so it is 3 where the
    // month's tile shows 2.
    EXPECT_EQ(card->overview.invoiceCount, 3);
    EXPECT_EQ(card->overview.openInvoiceCount, 3);
    EXPECT_EQ(buildingCollectionText(card->overview.month), QStringLiteral("وصول ماه جاری ۱۳٪"));

    // Records hidden by a running undo count nowhere.
    store->markPendingDelete(QStringLiteral("u1"));
    store->markPendingDelete(QStringLiteral("i2"));
    const HomeFigures &hidden = refresh();
    // Only u2 is left, and its count of 0 still stands for one unit.
    EXPECT_EQ(hidden.units, 1);
    EXPECT_EQ(hidden.invoicesThisMonth, 1);
    EXPECT_EQ(state->building(QStringLiteral("b1"))->units, 1);

    // Only inactive invoices in the month: nothing to collect.
    store->clearPendingDelete(QStringLiteral("u1"));
    // i2 is still hidden, so i1 is the month's one remaining invoice. Inactive, it goes on
    // counting as an invoice but leaves nothing expected, hence the caption without a percentage.
    store->setInvoiceActive(QStringLiteral("i1"), false);
    EXPECT_EQ(refresh().tiles(now)[1].caption, QStringLiteral("بدون فاکتور"));
    EXPECT_EQ(refresh().invoicesThisMonth, 1);
}

TEST_F(OverviewTest, OverdueCardWaitsForTheWholeThreshold)
{
    addBuilding(QStringLiteral("b1"));
    addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    addUnit(QStringLiteral("u2"), QStringLiteral("2"));
    // u1's debt is 14 days and 23 hours old, u2's exactly 15 days.
    addInvoice(QStringLiteral("young"), now - 14 * kDay - 23 * kHour,
               {makeItem(QStringLiteral("a"), QStringLiteral("young"), 300, {"u1"})});
    addInvoice(QStringLiteral("old"), now - 15 * kDay,
               {makeItem(QStringLiteral("a"), QStringLiteral("old"), 200, {"u2"})});

    const HomeFigures &h = refresh();
    // Only the debt of exactly 15 days qualifies: the threshold itself is included, an hour less
    // is not. The card's sum is therefore 200, without the younger 300.
    ASSERT_EQ(h.actions.size(), 1);
    const OverviewAction &a = h.actions.front();
    EXPECT_EQ(a.kind, OverviewAction::Kind::overdueDebtors);
    EXPECT_EQ(a.title, QStringLiteral("۱ واحد ساختمان b1 بیش از ۱۵ روز بدهکارند"));
    EXPECT_EQ(a.subtitle, QStringLiteral("جمع بدهی معوق: ۲۰۰ تومان"));
    EXPECT_EQ(a.buttonLabel, QStringLiteral("پیامک یادآوری"));
    EXPECT_EQ(a.color, ui::status::kDebt);
    // Both are main debtors, largest first, without a building name while there is one building.
    ASSERT_EQ(h.mainDebtors.size(), 2);
    EXPECT_EQ(h.mainDebtors[0].label, QStringLiteral("واحد 1 — ساکن u1"));
    EXPECT_EQ(h.mainDebtors[1].entry.debt, 200);

    // An hour later, without any write, the younger debt has come of age too.
    now += kHour;
    EXPECT_EQ(refresh().actions.front().title, QStringLiteral("۲ واحد ساختمان b1 بیش از ۱۵ روز بدهکارند"));
    // The age is judged at each refresh from figures already kept, so debts come of age without
    // any building being recomputed.
    EXPECT_EQ(state->lastRecomputed(), 0);

    // Neither debt is near 30 days old. The new threshold takes effect at the next refresh.
    store->setSetting(QStringLiteral("ui.overdueDays"), QStringLiteral("30"));
    EXPECT_TRUE(refresh().actions.isEmpty());
}

TEST_F(OverviewTest, ChargeAndReadyCardsFollowTheirConditions)
{
    // The charge is given to the building, while its two units are added without one of their own.
    addBuilding(QStringLiteral("b1"), 500000);
    addBuilding(QStringLiteral("b2")); // no charge anywhere: never a charge card
    addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    addUnit(QStringLiteral("u2"), QStringLiteral("2"));
    addUnit(QStringLiteral("v1"), QStringLiteral("1"), QStringLiteral("b2"));
    // The one invoice that should be ready: active, with a share for v1 that is paid in full, and
    // not yet settled.
    addInvoice(QStringLiteral("paid"), now,
               {makeItem(QStringLiteral("a"), QStringLiteral("paid"), 100, {"v1"})}, QStringLiteral("b2"));
    setPaidAmount(QStringLiteral("paid"), QStringLiteral("v1"), 100, true);
    // Paid in full like the one before it, so being inactive is the only thing that keeps it from
    // being ready.
    Invoice inactive =
        addInvoice(QStringLiteral("off"), now - kDay,
                   {makeItem(QStringLiteral("a"), QStringLiteral("off"), 100, {"v1"})}, QStringLiteral("b2"));
    setPaidAmount(QStringLiteral("off"), QStringLiteral("v1"), 100, true);
    store->setInvoiceActive(inactive.id, false);
    // No unit has a share (the amount is 0): all paid, yet never ready.
    addInvoice(QStringLiteral("empty"), now - 2 * kDay,
               {makeItem(QStringLiteral("a"), QStringLiteral("empty"), 0, {"v1"})}, QStringLiteral("b2"));

    const HomeFigures &h = refresh();
    // b2 comes first in the store (the newest building first).
    ASSERT_EQ(h.actions.size(), 2) << titlesOf(h.actions).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.actions[0].kind, OverviewAction::Kind::readyToSettle);
    EXPECT_EQ(h.actions[0].title, QStringLiteral("۱ فاکتور ساختمان b2 آماده تسویه است"));
    EXPECT_EQ(h.actions[0].subtitle, QStringLiteral("فاکتور paid"));
    // Neither the inactive invoice nor the one without shares gets into the list of ids.
    EXPECT_EQ(h.actions[0].readyInvoiceIds, QStringList{QStringLiteral("paid")});
    EXPECT_EQ(h.actions[1].kind, OverviewAction::Kind::monthlyCharge);
    EXPECT_EQ(h.actions[1].title, QStringLiteral("شارژ مهر ساختمان b1 صادر نشده"));
    EXPECT_EQ(h.actions[1].subtitle,
              QStringLiteral("با یک ضربه فاکتور شارژ این ماه برای همه واحدها ساخته می\u200Cشود."));
    EXPECT_EQ(h.actions[1].buttonLabel, QStringLiteral("صدور شارژ"));
    EXPECT_TRUE(state->building(QStringLiteral("b1"))->hasChargedUnit);
    EXPECT_FALSE(state->building(QStringLiteral("b2"))->hasChargedUnit);

    // Each of the two writes removes one card: issuing the charge answers b1's, settling the paid
    // invoice answers b2's.
    createMonthlyChargeInvoice(*store, QStringLiteral("b1"));
    store->setInvoiceStatus(QStringLiteral("paid"), InvoiceStatus::settled);
    const HomeFigures &after = refresh();
    // The charge is issued; the b1 units now owe it, but not for 15 days yet.
    EXPECT_TRUE(after.actions.isEmpty()) << titlesOf(after.actions).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(state->building(QStringLiteral("b1"))->hasChargedUnit); // the card's button stays
}

TEST_F(OverviewTest, DebtorLabelsNameTheBuildingOnceThereAreTwo)
{
    addBuilding(QStringLiteral("b1"));
    addBuilding(QStringLiteral("b2"));
    addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    addUnit(QStringLiteral("v1"), QStringLiteral("4"), QStringLiteral("b2"));
    addUnit(QStringLiteral("v2"), QString(), QStringLiteral("b2"));
    addInvoice(QStringLiteral("i1"), now, {makeItem(QStringLiteral("a"), QStringLiteral("i1"), 100, {"u1"})});
    addInvoice(QStringLiteral("j1"), now,
               {makeItem(QStringLiteral("a"), QStringLiteral("j1"), 500, {"v1"}),
                makeItem(QStringLiteral("b"), QStringLiteral("j1"), 300, {"v2"})},
               QStringLiteral("b2"));
    addLedger(QStringLiteral("l1"), QStringLiteral("u1"), LedgerType::debit, 50, now);
    // v2 owes a share of 300 but has a credit of 1,000, which leaves it 700 ahead and so not a
    // debtor.
    addLedger(QStringLiteral("l2"), QStringLiteral("v2"), LedgerType::credit, 1000, now);

    const HomeFigures &h = refresh();
    ASSERT_EQ(h.mainDebtors.size(), 2); // v2's credit outweighs its share
    EXPECT_EQ(h.mainDebtors[0].label, QStringLiteral("واحد 4 — ساکن v1 — ساختمان b2"));
    EXPECT_EQ(h.mainDebtors[1].label, QStringLiteral("واحد 1 — ساکن u1 — ساختمان b1"));
    // The share of 100 and the ledger debit of 50 add up to 150, below v1's 500, so u1 comes
    // second.
    EXPECT_EQ(h.mainDebtors[1].entry.debt, 150);
}

TEST_F(OverviewTest, RecomputesOnlyTheBuildingsAWriteTouched)
{
    addBuilding(QStringLiteral("b1"));
    addBuilding(QStringLiteral("b2"));
    addBuilding(QStringLiteral("b3"));
    addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    addUnit(QStringLiteral("v1"), QStringLiteral("1"), QStringLiteral("b2"));
    addInvoice(QStringLiteral("i1"), now, {makeItem(QStringLiteral("a"), QStringLiteral("i1"), 100, {"u1"})});
    const LedgerEntry entry =
        addLedger(QStringLiteral("l1"), QStringLiteral("v1"), LedgerType::debit, 70, now);

    refresh();
    // The first refresh has nothing to reuse and works out all three buildings, b3 with no units
    // included.
    EXPECT_EQ(state->lastRecomputed(), 3);
    refresh();
    EXPECT_EQ(state->lastRecomputed(), 0);

    toggleUnitPaid(*store, QStringLiteral("i1"), QStringLiteral("u1"));
    // Once u1 has paid its 100, only v1's ledger debit of 70 is left.
    EXPECT_EQ(refresh().overdue, 70);
    EXPECT_EQ(state->lastRecomputed(), 1);

    // Hiding a record is not a write to it, yet it has to count as a change to its building, or
    // the 70 would stay in the total.
    store->markPendingDelete(entry.id); // a ledger entry under an undo snackbar
    EXPECT_EQ(refresh().overdue, 0);
    EXPECT_EQ(state->lastRecomputed(), 1);
    store->clearPendingDelete(entry.id);
    EXPECT_EQ(refresh().overdue, 70);

    // A bank card belongs to no building, so saving one must not cause any recomputing.
    BankCard card;
    card.id = QStringLiteral("c1");
    store->saveBankCard(card, true);
    refresh();
    EXPECT_EQ(state->lastRecomputed(), 0);

    Unit moved = *store->unitIncludingPending(QStringLiteral("v1"));
    moved.unitCount = 5;
    saveUnit(moved);
    // 1 for u1 and 5 for v1.
    EXPECT_EQ(refresh().units, 6);
    EXPECT_EQ(state->lastRecomputed(), 1);

    // A deleted building is dropped from the results while the figures of the other two are reused
    // as they are.
    store->deleteBuilding(QStringLiteral("b2"));
    EXPECT_EQ(refresh().buildings, 2);
    EXPECT_EQ(state->building(QStringLiteral("b2")), nullptr);
    EXPECT_EQ(state->lastRecomputed(), 0);

    // After a full reload nothing kept can be relied on, so both remaining buildings are worked
    // out again although their data is the same.
    store->loadAll();
    refresh();
    EXPECT_EQ(state->lastRecomputed(), 2);

    // Unlike the passing hour in the threshold test, a change of month does make the kept figures
    // out of date, without any write.
    now = jalaliNoon(1403, 8, 2); // a new month: every building's month figures change
    refresh();
    EXPECT_EQ(state->lastRecomputed(), 2);
}

// A part a call (two buildings, no time to spare): the overview stays as it was until
// every building is in, then it is what one refresh of them all gives, and a write to a
// building already recomputed in the round is taken in the same round.
TEST_F(OverviewTest, APartAtATimeAssemblesOnlyOnceEveryBuildingIsIn)
{
    // Every building gets a charge and a debt 30 days old, so each has something to add to the
    // cards. The debts of 100 to 500 all differ, which leaves no ties among the main debtors.
    for (int i = 1; i <= 5; ++i) {
        const QString b = QStringLiteral("b%1").arg(i);
        addBuilding(b, 1000 * i);
        addUnit(b + QStringLiteral("u"), QStringLiteral("1"), b);
        addInvoice(
            b + QStringLiteral("i"), now - 30 * kDay,
            {makeItem(QStringLiteral("a"), b + QStringLiteral("i"), 100 * i, {b + QStringLiteral("u")})}, b);
    }
    // A second set of figures over the same store, refreshed in one go, serves as the yardstick
    // for the one refreshed in parts.
    OverviewFigures whole(*store);
    // A copy, not a reference, because the later refresh of the same object is compared with it.
    const HomeFigures before = whole.refresh(now);
    // False means that the round is not finished. Five buildings at two a call need three calls.
    EXPECT_FALSE(state->refreshPart(now, 2, 0));
    EXPECT_EQ(state->home().buildings, 0); // nothing assembled yet
    EXPECT_EQ(state->partDone(), 2);
    EXPECT_EQ(state->partLeft(), 3);
    toggleUnitPaid(*store, QStringLiteral("b1i"), QStringLiteral("b1u")); // recomputed already
    EXPECT_FALSE(state->refreshPart(now, 2, 0));
    EXPECT_EQ(state->home().buildings, 0);
    EXPECT_TRUE(state->refreshPart(now, 2, 0));
    // The count is for the whole round, not for the last call, which could take two at most.
    EXPECT_EQ(state->lastRecomputed(), 5);
    const HomeFigures &after = whole.refresh(now);
    // Shows that the payment made during the round does change the total. Without this, a round
    // that missed the payment could still match.
    EXPECT_NE(after.overdue, before.overdue);
    EXPECT_EQ(state->home().overdue, after.overdue);
    EXPECT_EQ(state->home().units, after.units);
    EXPECT_EQ(titlesOf(state->home().actions), titlesOf(after.actions));
    EXPECT_EQ(state->home().mainDebtors, after.mainDebtors);
    // The next round starts afresh: nothing changed, nothing recomputed.
    EXPECT_TRUE(state->refreshPart(now, 2, 0));
    EXPECT_EQ(state->lastRecomputed(), 0);
}

TEST_F(OverviewTest, MainDebtorsAreTheThreeLargestDebtsTheFirstOfEqualOnesFirst)
{
    addBuilding(QStringLiteral("b1"));
    addBuilding(QStringLiteral("b2"));
    // Three debts of 300 are spread over both buildings, so the order among equals matters as well
    // as the cut after three.
    const struct {
        const char *unit, *building;
        qint64 debt;
    } debts[] = {
        {"u1", "b1", 100}, {"u2", "b1", 300}, {"u3", "b1", 200}, {"u4", "b2", 300}, {"u5", "b2", 300}};
    for (const auto &d : debts) {
        const QString unit = QString::fromLatin1(d.unit);
        const QString invoice = QStringLiteral("i-") + unit;
        // The unit's number is its id without the first letter, so u2 becomes unit 2.
        addUnit(unit, unit.mid(1), QString::fromLatin1(d.building));
        // Each invoice has a single unit, which therefore owes the whole amount.
        addInvoice(invoice, now - kDay, {makeItem(QStringLiteral("a"), invoice, d.debt, {unit})},
                   QString::fromLatin1(d.building));
    }
    const QList<DebtorRow> &rows = refresh().mainDebtors;
    // Building by building in store order (b2, the newer, first), equal debts as met: the
    // debts of 200 and 100 stay out.
    QStringList order;
    // Written as unit and debt, such as u4=300, so a failure shows both the order and the amounts.
    for (const DebtorRow &row : rows)
        order << row.entry.unit.id + QLatin1Char('=') + QString::number(row.entry.debt);
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("u4=300"), QStringLiteral("u5=300"), QStringLiteral("u2=300")}));
    ASSERT_EQ(rows.size(), 3);
    // With two buildings in the store the label ends with the building's name.
    EXPECT_EQ(rows[2].label, QStringLiteral("واحد 2 — ساکن u2 — ساختمان b1"));
}
