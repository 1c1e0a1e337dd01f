// The unit page's figures: the balance band, the data rows, the account history
// by Jalali month and the residents history.
#include "buildings/unit_account.h"
#include "core/accounting_fixture.h"
#include "core/format.h"
#include "kit/theme.h"

#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;
using testing_support::AccountingFixture;
using testing_support::jalaliNoon;

namespace {

// Turning the rows into a plain list lets one comparison check the number of rows, their order and
// their titles together.
QStringList titlesOf(const QList<AccountRow> &rows)
{
    QStringList out;
    for (const AccountRow &r : rows)
        out << r.title;
    return out;
}

QStringList badgeTexts(const AccountRow &row)
{
    QStringList out;
    for (const AccountBadge &b : row.badges)
        out << b.text;
    return out;
}

// The pointer leads into the caller's list, so it is good only while that list lives unchanged.
// With a temporary list the result may be compared with null but not kept.
const AccountRow *rowOf(const QList<AccountRow> &rows, const QString &id)
{
    for (const AccountRow &r : rows) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

} // namespace

TEST(UnitBalanceBand, WordingIconAndColoursFollowTheSign)
{
    // One case for each sign and one for the lowest value. Zero shares its first gradient colour
    // with a credit, and is the one case that offers no settlement.
    struct Case {
        qint64 balance;
        QString wording, amount, icon;
        QColor from;
        bool settle;
    } cases[] = {
        {-1'500'000, QStringLiteral("بدهکار به ساختمان"), QStringLiteral("۱،۵۰۰،۰۰۰ تومان"),
         QStringLiteral("trending_down_rounded"), QColor(0xF4, 0x3F, 0x5E), true},
        {0, QStringLiteral("تسویه کامل"), QStringLiteral("۰ تومان"), QStringLiteral("verified_rounded"),
         QColor(0x0E, 0xA5, 0xE9), false},
        {2'000, QStringLiteral("بستانکار از ساختمان"), QStringLiteral("۲،۰۰۰ تومان"),
         QStringLiteral("trending_up_rounded"), QColor(0x0E, 0xA5, 0xE9), true},
        // The most negative balance keeps its sign's wording and shows the largest magnitude.
        {std::numeric_limits<qint64>::min(), QStringLiteral("بدهکار به ساختمان"),
         formatAmount(std::numeric_limits<qint64>::max()) + QStringLiteral(" تومان"),
         QStringLiteral("trending_down_rounded"), QColor(0xF4, 0x3F, 0x5E), true},
    };
    for (const Case &c : cases) {
        // The last case guards the negation: the lowest qint64 is −2^63, while the highest is 2^63
        // − 1, so flipping its sign would overflow. The expected text is the highest value
        // instead.
        const BalanceBand band = unitBalanceBand(c.balance);
        EXPECT_EQ(band.wording, c.wording) << c.balance;
        EXPECT_EQ(band.amountText, c.amount) << c.balance;
        EXPECT_EQ(band.icon, c.icon) << c.balance;
        EXPECT_EQ(band.gradientFrom, c.from) << c.balance;
        EXPECT_EQ(band.offersSettlement, c.settle) << c.balance;
    }
    // −1 is the smallest debt, so together with 0 it pins the exact point where the second
    // gradient colour changes.
    EXPECT_EQ(unitBalanceBand(-1).gradientTo, QColor(0xF9, 0x73, 0x16));
    EXPECT_EQ(unitBalanceBand(0).gradientTo, QColor(0x63, 0x66, 0xF1));
}

class UnitAccount : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        // The building's charge of 250,000 is what a unit without a charge of its own shows, so
        // the first expectations on the charge row come from here.
        addBuilding(QStringLiteral("b1"), 250'000);
        unit = addUnit(QStringLiteral("u1"), QStringLiteral("4"));
        other = addUnit(QStringLiteral("u2"), QStringLiteral("5"));
    }
    // The rows are built from the store anew on each call, so a test sees the effect of its latest
    // save without keeping a list up to date.
    QStringList labelsOf(const Unit &u)
    {
        QStringList out;
        for (const UnitInfoRow &r : unitInfoRows(*store, u))
            out << r.label;
        return out;
    }
    QString valueOf(const Unit &u, const QString &label)
    {
        for (const UnitInfoRow &r : unitInfoRows(*store, u)) {
            if (r.label == label)
                return r.value;
        }
        // A marker instead of an empty string, so that a missing row cannot pass for a row with an
        // empty value.
        return QStringLiteral("<none>");
    }
    // Working copies: a change to them reaches the store only through saveUnit, and the tests go
    // on from the record it returns.
    Unit unit, other;
};

TEST_F(UnitAccount, InfoRowsShowOnlyWhatTheUnitHas)
{
    // A plain unit: mobile, residents and occupancy always; its building's charge.
    unit.phone = QStringLiteral("09121234567");
    unit = saveUnit(unit);
    EXPECT_EQ(labelsOf(unit), (QStringList{QStringLiteral("موبایل"), QStringLiteral("ساکنین"),
                                           QStringLiteral("نوع سکونت"), QStringLiteral("شارژ ماهانه")}));
    // The number is wrapped in a left-to-right isolate so its digit groups keep their order inside
    // right-to-left text.
    EXPECT_EQ(valueOf(unit, QStringLiteral("موبایل")), ltrIsolate(QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷")));
    EXPECT_EQ(valueOf(unit, QStringLiteral("ساکنین")), QStringLiteral("۱ نفر"));
    EXPECT_EQ(valueOf(unit, QStringLiteral("نوع سکونت")), QStringLiteral("مالک"));
    // The unit has no charge of its own yet, so the building's 250,000 shows, for a unit count of
    // one.
    EXPECT_EQ(valueOf(unit, QStringLiteral("شارژ ماهانه")), QStringLiteral("۲۵۰،۰۰۰ تومان"));

    // An owner phone on an owner-occupied unit shows no owner row.
    unit.ownerPhone = QStringLiteral("09350000000");
    // isOwner is still true here, and that flag decides: a stored owner phone alone does not bring
    // up the row.
    unit = saveUnit(unit);
    EXPECT_FALSE(labelsOf(unit).contains(QStringLiteral("مالک")));

    // Everything filled in, in the row order of the page.
    unit.isOwner = false;
    unit.ownerName = QStringLiteral("رضا");
    unit.cardNumber = QStringLiteral("6037991234567890");
    unit.unitCount = 2;
    unit.residents = 3;
    // Not a whole number, so it is shown with one decimal: 85.96 rounds to 86.0 and keeps its
    // zero. The 120 further down is whole and shows no decimal at all.
    unit.area = 85.96;
    unit.floor = QStringLiteral("2");
    unit.note = QStringLiteral("پارکینگ ندارد");
    // The unit's own charge takes the place of the building's and is multiplied by the unit count:
    // 100,000 × 2 = 200,000, not 250,000 × 2.
    unit.monthlyCharge = 100'000;
    unit = saveUnit(unit);
    EXPECT_EQ(labelsOf(unit), (QStringList{QStringLiteral("موبایل"), QStringLiteral("شماره کارت"),
                                           QStringLiteral("تعداد واحد"), QStringLiteral("ساکنین"),
                                           QStringLiteral("نوع سکونت"), QStringLiteral("مالک"),
                                           QStringLiteral("متراژ"), QStringLiteral("شارژ ماهانه"),
                                           QStringLiteral("طبقه"), QStringLiteral("یادداشت")}));
    EXPECT_EQ(valueOf(unit, QStringLiteral("شماره کارت")), ltrIsolate(QStringLiteral("۶۰۳۷-۹۹۱۲-۳۴۵۶-۷۸۹۰")));
    EXPECT_EQ(valueOf(unit, QStringLiteral("تعداد واحد")), QStringLiteral("۲ واحد"));
    EXPECT_EQ(valueOf(unit, QStringLiteral("نوع سکونت")), QStringLiteral("مستاجر"));
    EXPECT_EQ(valueOf(unit, QStringLiteral("مالک")),
              QStringLiteral("رضا — ") + ltrIsolate(QStringLiteral("۰۹۳۵۰۰۰۰۰۰۰")));
    EXPECT_EQ(valueOf(unit, QStringLiteral("متراژ")), QStringLiteral("۸۶٫۰ متر"));
    EXPECT_EQ(valueOf(unit, QStringLiteral("شارژ ماهانه")), QStringLiteral("۲۰۰،۰۰۰ تومان"))
        << "× unit count";
    EXPECT_EQ(valueOf(unit, QStringLiteral("طبقه")), QStringLiteral("۲"));

    // An owner without a name: the phone alone; a whole area without decimals.
    unit.ownerName.clear();
    unit.area = 120;
    unit = saveUnit(unit);
    // With the name gone the dash that joined name and phone has to go too, so the whole value is
    // compared and not just searched for the phone.
    EXPECT_EQ(valueOf(unit, QStringLiteral("مالک")), ltrIsolate(QStringLiteral("۰۹۳۵۰۰۰۰۰۰۰")));
    EXPECT_EQ(valueOf(unit, QStringLiteral("متراژ")), QStringLiteral("۱۲۰ متر"));
}

TEST_F(UnitAccount, HistoryGroupsEventsByJalaliMonthNewestFirst)
{
    // With no events there is no month header either; the list is simply empty.
    EXPECT_TRUE(accountHistory(*store, unit).isEmpty());

    // Mehr 1403: an unpaid share and a ledger debit; Shahrivar: a partial payment;
    // Mehr 1402: a paid share.
    addInvoice(QStringLiteral("mehr"), jalaliNoon(1403, 7, 10),
               {makeItem(QStringLiteral("a"), QStringLiteral("mehr"), 600'000, {"u1", "u2"})});
    // Added after the Mehr invoice though its date is earlier, and the next one is earlier still.
    // Each amount is halved between two units: 300,000 for mehr, 500,000 for shahrivar and 200 for
    // lastyear.
    addInvoice(QStringLiteral("shahrivar"), jalaliNoon(1403, 6, 5),
               {makeItem(QStringLiteral("a"), QStringLiteral("shahrivar"), 1'000'000, {"u1", "u2"})});
    setPaidAmount(QStringLiteral("shahrivar"), QStringLiteral("u1"), 200'000);
    addInvoice(QStringLiteral("lastyear"), jalaliNoon(1402, 7, 20),
               {makeItem(QStringLiteral("a"), QStringLiteral("lastyear"), 400, {"u1", "u2"})});
    setPaidAmount(QStringLiteral("lastyear"), QStringLiteral("u1"), 200, true);
    // Two days after the mehr invoice, so within the same month this entry has to come above it.
    addLedger(QStringLiteral("debit"), QStringLiteral("u1"), LedgerType::debit, 75'000,
              jalaliNoon(1403, 7, 12));
    // Another unit's invoice and entry stay out.
    addInvoice(QStringLiteral("u2only"), jalaliNoon(1403, 7, 11),
               {makeItem(QStringLiteral("a"), QStringLiteral("u2only"), 10, {"u2"})});
    addLedger(QStringLiteral("theirs"), QStringLiteral("u2"), LedgerType::debit, 5, jalaliNoon(1403, 7, 1));

    const QList<AccountRow> rows = accountHistory(*store, unit);
    // Seven rows: three month headers, each followed by its own events. The header positions 0, 3
    // and 5 follow from this order, and the checks on rows[0] and rows[5] rely on it.
    EXPECT_EQ(titlesOf(rows), (QStringList{QStringLiteral("مهر ۱۴۰۳"), QStringLiteral("بدهکاری"),
                                           QStringLiteral("فاکتور mehr"), QStringLiteral("شهریور ۱۴۰۳"),
                                           QStringLiteral("فاکتور shahrivar"), QStringLiteral("مهر ۱۴۰۲"),
                                           QStringLiteral("فاکتور lastyear")}));
    EXPECT_EQ(rows[0].kind, AccountRowKind::month);
    // The id joins the year and a two-digit month, which keeps Mehr 1403 (140307) apart from Mehr
    // 1402 (140207).
    EXPECT_EQ(rows[0].id, QStringLiteral("month:140307"));
    EXPECT_EQ(rows[5].id, QStringLiteral("month:140207")) << "the same month of another year is headed again";

    const AccountRow *debit = rowOf(rows, QStringLiteral("debit"));
    ASSERT_NE(debit, nullptr);
    EXPECT_EQ(debit->kind, AccountRowKind::ledger);
    EXPECT_EQ(debit->subtitle, QStringLiteral("۱۲ مهر ۱۴۰۳"));
    EXPECT_EQ(debit->amountText, QStringLiteral("− ۷۵،۰۰۰"));
    EXPECT_EQ(debit->icon, QStringLiteral("arrow_upward_rounded"));
    EXPECT_EQ(debit->color, status::kDebt);

    const AccountRow *unpaid = rowOf(rows, QStringLiteral("mehr"));
    EXPECT_EQ(badgeTexts(*unpaid), QStringList{QStringLiteral("سهم: ۳۰۰،۰۰۰")});
    EXPECT_EQ(unpaid->badges[0].color, status::kDebt);
    EXPECT_EQ(unpaid->badges[0].icon, QStringLiteral("error_outline_rounded"));
    EXPECT_EQ(unpaid->color, status::kDebt);
    EXPECT_EQ(unpaid->subtitle, QStringLiteral("۱۰ مهر ۱۴۰۳"));

    const AccountRow *partial = rowOf(rows, QStringLiteral("shahrivar"));
    // 200,000 was recorded against a share of 1,000,000 / 2 = 500,000, so the badge names both
    // figures; a full payment, as on lastyear, names just the amount.
    EXPECT_EQ(badgeTexts(*partial), QStringList{QStringLiteral("ناقص ۲۰۰،۰۰۰ از ۵۰۰،۰۰۰")});
    EXPECT_EQ(partial->badges[0].color, status::kPartial);
    EXPECT_EQ(partial->badges[0].icon, QStringLiteral("timelapse_rounded"));

    const AccountRow *paid = rowOf(rows, QStringLiteral("lastyear"));
    EXPECT_EQ(badgeTexts(*paid), QStringList{QStringLiteral("پرداخت شد ۲۰۰")});
    EXPECT_EQ(paid->color, status::kSettled);

    // A ledger entry pending deletion leaves the history (and its month header with it).
    store->markPendingDelete(QStringLiteral("debit"));
    // The list is a temporary that ends with this statement, so the pointer is compared with null
    // and nothing more.
    EXPECT_EQ(rowOf(accountHistory(*store, unit), QStringLiteral("debit")), nullptr);
}

TEST_F(UnitAccount, InvoiceRowsBadgesForInactiveCreditsAndCoveredUnits)
{
    // u1 paid a 900 repair shared with u2 (450 each): its credit is 900 − 450; its
    // share is the other item's 100 alone.
    addInvoice(
        QStringLiteral("both"), jalaliNoon(1403, 7, 3),
        {makeItem(QStringLiteral("repair"), QStringLiteral("both"), 900, {"u1", "u2"}, QStringLiteral("u1")),
         makeItem(QStringLiteral("water"), QStringLiteral("both"), 200, {"u1", "u2"})});
    // An inactive invoice is listed although the balance leaves it out.
    Invoice off = addInvoice(QStringLiteral("off"), jalaliNoon(1403, 7, 2),
                             {makeItem(QStringLiteral("a"), QStringLiteral("off"), 80, {"u1", "u2"})});
    // The invoice stays in the history after this; what changes is an extra badge in front of the
    // share, which is still 80 / 2 = 40.
    store->setInvoiceActive(off.id, false);
    // Nothing for u1 on an invoice where it has only a payment record.
    addInvoice(QStringLiteral("none"), jalaliNoon(1403, 7, 1),
               {makeItem(QStringLiteral("a"), QStringLiteral("none"), 80, {"u2"})});
    // A payment record alone must not create a row: the item on this invoice names u2, so u1 has
    // neither a share nor a credit there, whatever was recorded as paid.
    UnitPayment stray;
    stray.id = QStringLiteral("stray");
    stray.invoiceId = QStringLiteral("none");
    stray.unitId = QStringLiteral("u1");
    stray.paidAmount = 10;
    putPayment(stray);

    QList<AccountRow> rows = accountHistory(*store, unit);
    EXPECT_EQ(rowOf(rows, QStringLiteral("none")), nullptr);
    const AccountRow *both = rowOf(rows, QStringLiteral("both"));
    ASSERT_NE(both, nullptr);
    // The badge order is part of the check: the share first (200 / 2 = 100), then the credit (900
    // − 450 = 450). The later checks read the credit as badges[1].
    EXPECT_EQ(badgeTexts(*both), (QStringList{QStringLiteral("سهم: ۱۰۰"), QStringLiteral("بستانکار: ۴۵۰")}));
    EXPECT_EQ(both->badges[1].color, status::kAllPaid);
    EXPECT_TRUE(both->badges[1].icon.isEmpty());
    const AccountRow *inactive = rowOf(rows, QStringLiteral("off"));
    EXPECT_EQ(badgeTexts(*inactive), (QStringList{QStringLiteral("غیرفعال"), QStringLiteral("سهم: ۴۰")}));
    EXPECT_EQ(inactive->badges[0].color, status::kInactive);

    // A credit handed over, or on a settled invoice, reads as received.
    store->setInvoiceStatus(QStringLiteral("both"), InvoiceStatus::settled);
    // Assigning a new list ends the use of the pointers taken from the old one, so the row is
    // looked up again for each check below.
    rows = accountHistory(*store, unit);
    EXPECT_EQ(rowOf(rows, QStringLiteral("both"))->badges[1].text, QStringLiteral("دریافت شد ۴۵۰"));
    EXPECT_EQ(rowOf(rows, QStringLiteral("both"))->badges[1].color, status::kSettled);

    // A record of two apartments named on an invoice that covers only one of them.
    Unit pair = addUnit(QStringLiteral("u3"), QStringLiteral("7،8"));
    pair.unitCount = 2;
    pair = saveUnit(pair);
    InvoiceItem gas = makeItem(QStringLiteral("gas"), QStringLiteral("gas"), 500, {"u3"});
    // The subset limits the item to apartment 7 of the record's two, and that limit is what adds
    // the bracketed part to the title.
    gas.unitSubsets.insert(QStringLiteral("u3"), {QStringLiteral("7")});
    addInvoice(QStringLiteral("gas"), jalaliNoon(1403, 7, 4), {gas});
    // Index 0 is the month header. This unit is named on a single invoice, so its row is the next
    // one.
    EXPECT_EQ(accountHistory(*store, pair)[1].title, QStringLiteral("فاکتور gas (واحدهای 7)"));
}

TEST_F(UnitAccount, LedgerRowsColourSignAndFallbackTitle)
{
    // The three entries are dated the 5th, 4th and 3rd of one month, so newest first puts them at
    // rows 1, 2 and 3 under a single header.
    addLedger(QStringLiteral("c"), QStringLiteral("u1"), LedgerType::credit, 1'200, jalaliNoon(1403, 7, 5));
    addLedger(QStringLiteral("s"), QStringLiteral("u1"), LedgerType::debit, 300, jalaliNoon(1403, 7, 4),
              true);
    LedgerEntry named =
        addLedger(QStringLiteral("n"), QStringLiteral("u1"), LedgerType::debit, 9, jalaliNoon(1403, 7, 3));
    named.title = QStringLiteral("لامپ راه‌پله");
    // The entry is saved a second time with a title. The other two keep none and so show the
    // general word for their type.
    store->saveLedgerEntry(named, false);

    const QList<AccountRow> rows = accountHistory(*store, unit);
    // A fatal check, because the lines below index up to rows[3] and would read past the end of a
    // shorter list.
    ASSERT_EQ(rows.size(), 4) << "one header, three entries";
    const AccountRow &credit = rows[1];
    EXPECT_EQ(credit.title, QStringLiteral("بستانکاری"));
    EXPECT_EQ(credit.amountText, QStringLiteral("+ ۱،۲۰۰"));
    EXPECT_EQ(credit.icon, QStringLiteral("arrow_downward_rounded"));
    EXPECT_EQ(credit.color, status::kAllPaid);
    const AccountRow &settled = rows[2];
    EXPECT_EQ(settled.title, QStringLiteral("بدهکاری"));
    // Being settled changes the subtitle and the colour but not the title, which still says that
    // the entry was a debit.
    EXPECT_EQ(settled.subtitle, QStringLiteral("۴ مهر ۱۴۰۳  •  تسویه شده"));
    EXPECT_EQ(settled.color, status::kSettled);
    EXPECT_EQ(rows[3].title, QStringLiteral("لامپ راه‌پله"));
}

TEST_F(UnitAccount, ResidentsHistoryRowsAndUndoMessage)
{
    UnitHistoryEntry full;
    full.id = QStringLiteral("h1");
    full.unitId = QStringLiteral("u1");
    full.name = QStringLiteral("مریم");
    full.phone = QStringLiteral("09120000001");
    full.isOwner = false;
    full.fromDate = jalaliNoon(1401, 1, 5);
    full.toDate = jalaliNoon(1402, 12, 29);
    store->addUnitHistoryEntry(full);
    // No phone, start date or owner flag is set, so this entry shows what the defaults give: an
    // owner, and an end date without a start.
    UnitHistoryEntry bare;
    bare.id = QStringLiteral("h2");
    bare.unitId = QStringLiteral("u1");
    bare.name = QStringLiteral("علی");
    bare.toDate = jalaliNoon(1403, 6, 1);
    store->addUnitHistoryEntry(bare);

    QList<ResidentRow> rows = residentRows(*store, QStringLiteral("u1"));
    ASSERT_EQ(rows.size(), 2);
    // h2 was added second but ends in 1403, after h1's 1402, so the order comes from the end date
    // and not from the order of adding.
    EXPECT_EQ(rows[0].id, QStringLiteral("h2")) << "newest end date first";
    EXPECT_EQ(rows[0].subtitle, QStringLiteral("مالک  •  تا ۱۴۰۳/۰۶/۰۱"));
    EXPECT_EQ(rows[1].title, QStringLiteral("مریم"));
    // The isolate characters are written out around the phone instead of calling ltrIsolate, so
    // the exact characters are checked too.
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("مستاجر  •  از ۱۴۰۱/۰۱/۰۵ تا ۱۴۰۲/۱۲/۲۹  •  ") +
                                    QChar(0x2066) + QStringLiteral("۰۹۱۲۰۰۰۰۰۰۱") + QChar(0x2069));
    EXPECT_EQ(residentDeletedMessage(full), QStringLiteral("سابقه «مریم» حذف شد."));

    // An entry pending deletion drops out of the rows while the other stays, as with the ledger
    // entry in the account history.
    store->markPendingDelete(QStringLiteral("h2"));
    rows = residentRows(*store, QStringLiteral("u1"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, QStringLiteral("h1"));
}
