/*
 * Checks the rows that invoiceSmsRows and debtReminderRows build from the fixture's store: their
 * keys, order and texts, and which units drop out once a unit is paid, is the manager's or is in
 * credit. Both tests first read the fixture as it stands, then change the store and read the rows
 * again, so the later expectations of a test rest on its earlier changes. Texts are compared
 * exactly, digits and invisible direction marks included.
 */
#include "core/accounting.h"
#include "core/store_fixture.h"
#include "reports/reports_fixture.h"
#include "reports/sheet_rows.h"

using namespace ravelto;
using namespace ravelto::ui;
using ravelto::testing_support::jalaliNoon;
using ravelto::testing_support::ReportsFixture;

namespace {

class SheetRowsTest : public ReportsFixture {};

// Puts the text between a left-to-right isolate (U+2066) and its end mark (U+2069), so a phone
// number keeps its order inside a right-to-left sentence.
QString isolated(const char *text)
{
    return QChar(0x2066) + QString::fromUtf8(text) + QChar(0x2069);
}

TEST_F(SheetRowsTest, InvoiceRowsOnePerOwingPartyOfEveryUnitStillToPay)
{
    const QList<InvoiceSmsRow> rows = invoiceSmsRows(*store, i1);
    QStringList keys, titles, subtitles;
    for (const InvoiceSmsRow &r : rows) {
        keys.append(r.key);
        titles.append(r.title);
        subtitles.append(r.subtitle);
    }
    EXPECT_EQ(keys, (QStringList{"u1|resident", "u1|owner", "u2|", "u3|", "u4|"}));
    // Titles are read on the sheet, so their unit numbers are in Persian digits.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("واحد ۱ — علی"), QStringLiteral("واحد ۱ — علی (مالک: رضا)"),
                                   QStringLiteral("واحد ۳،۴ — مریم"), QStringLiteral("واحد ۵ — سارا"),
                                   QStringLiteral("واحد ۶ — حسن")}));
    EXPECT_EQ(subtitles[0], QStringLiteral("به عهده ساکن — ") + isolated("۰۹۱۲ ۱۱۱ ۲۲۲۲"));
    EXPECT_EQ(subtitles[1], QStringLiteral("به عهده مالک — ") + isolated("+۹۸ ۹۳۵ ۰۰۰ ۰۰۰۱"));
    EXPECT_EQ(subtitles[2], QStringLiteral("سهم: ۷۰۰،۰۰۰ تومان"));
    EXPECT_EQ(subtitles[4], QStringLiteral("سهم: ۴۰۰،۰۰۰ تومان"))
        << "the whole share, installments not deducted";

    // A record of several apartments is titled by the apartments the invoice covers.
    ASSERT_EQ(invoiceSmsRows(*store, i2).size(), 2);
    EXPECT_EQ(invoiceSmsRows(*store, i2)[0].title, QStringLiteral("واحد ۳ — مریم"));

    // A unit marked paid and the manager's unit are not listed; the partly paid one is.
    toggleUnitPaid(*store, i1.id, u3.id);
    Unit manager = stored(u2);
    manager.isManager = true;
    saveUnit(manager);
    QStringList left;
    for (const InvoiceSmsRow &r : invoiceSmsRows(*store, i1))
        left.append(r.key);
    EXPECT_EQ(left, (QStringList{"u1|resident", "u1|owner", "u4|"}));
}

TEST_F(SheetRowsTest, DebtRowsByMinimumAgeWithoutTheManager)
{
    // Gives the unit ids in row order, so the comparisons check the sorting as well as who is
    // listed.
    auto listed = [&](int minDays) {
        QStringList ids;
        for (const DebtReminderRow &r : debtReminderRows(*store, building.id, minDays))
            ids.append(r.unit.id);
        return ids;
    };
    // Every debt is 14 days old (i1 on 1 Mehr, today 15 Mehr).
    EXPECT_EQ(listed(0), (QStringList{"u2", "u4", "u1", "u3"}));
    EXPECT_EQ(listed(7), listed(0));
    // One day more than the age of the debts, so the list is empty.
    EXPECT_EQ(listed(15), QStringList());
    const QList<DebtReminderRow> rows = debtReminderRows(*store, building.id, 0);
    EXPECT_EQ(rows[1].title, QStringLiteral("واحد 6 — حسن"));
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("بدهی: ۵۵۰،۰۰۰ تومان")) << "installments deducted";

    // 31 days of Shahrivar and 14 of Mehr make this debit 45 days old, so u4 alone passes a
    // minimum of 30.
    addLedger(QStringLiteral("old"), u4.id, LedgerType::debit, 10'000, jalaliNoon(1403, 6, 1));
    EXPECT_EQ(listed(30), QStringList{"u4"});

    Unit manager = stored(u2);
    manager.isManager = true;
    saveUnit(manager);
    // The credit is larger than what u3 owes, so the unit leaves the list although its invoice
    // share is still unpaid.
    addLedger(QStringLiteral("refund"), u3.id, LedgerType::credit, 200'000, jalaliNoon(1403, 7, 14));
    EXPECT_EQ(listed(0), (QStringList{"u4", "u1"})) << "no manager, no unit in credit";

    EXPECT_EQ(debtDayChoices().size(), 4);
    EXPECT_EQ(debtDayChoices()[2].label, QStringLiteral("بیش از ۱۵ روز"));
}

} // namespace
