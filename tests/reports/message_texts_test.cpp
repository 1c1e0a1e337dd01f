/*
 * Checks, word for word, the Persian texts a unit gets about one invoice or about its whole
 * standing with the building, and the helpers that decide who owes and which apartments are
 * covered. Apart from the first test, which works on a bare Unit, the tests start from the
 * building that ReportsFixture puts in the store, change it there where a case needs it, and build
 * the text again. The expected sums follow from the fixture's shares: water at 1,200,000 over five
 * apartments is 240,000 each, so u2, with two, carries 480,000. Changing a share there moves many
 * sums here.
 */
#include "core/labels.h"
#include "core/store_fixture.h"
#include "reports/message_texts.h"
#include "reports/reports_fixture.h"

using namespace ravelto;
using namespace ravelto::ui;
using ravelto::testing_support::jalaliNoon;
using ravelto::testing_support::ReportsFixture;

namespace {

// Joins the parts with newlines and puts none after the last; an empty part gives a blank line.
// Neighbouring literals without a comma between them are one part, so a comma added or dropped in
// a list moves a line break in the expected text.
QString lines(std::initializer_list<const char *> parts)
{
    QStringList out;
    for (const char *p : parts)
        out.append(QString::fromUtf8(p));
    return out.join(QLatin1Char('\n'));
}

// GoogleTest makes a new fixture object and runs SetUp again for each test, so the cards, units
// and invoices are set up afresh every time.
class MessageTextsTest : public ReportsFixture {};

// An owner counts as separate only when isOwner is false and an owner phone is given. In the third
// case the phone is the owner's, 0935, while the empty name falls back to the resident's. In the
// fourth the missing phone sends both back to the resident, although an owner name is there.
TEST(OwnerAccessorsTest, OwnerIsReachedWhereTheUnitSaysTheyLive)
{
    struct Case {
        const char *what;
        bool isOwner;
        const char *ownerName;
        const char *ownerPhone;
        const char *phone;
        const char *name;
    } cases[] = {
        {"owner-occupied: the resident is the owner", true, "رضا", "0935", "0912", "علی"},
        {"separate owner with a name", false, "رضا", "0935", "0935", "رضا"},
        {"separate owner without a name", false, "", "0935", "0935", "علی"},
        {"rented out, no owner phone: the name alone makes no separate owner", false, "رضا", "", "0912",
         "علی"},
    };
    for (const Case &c : cases) {
        Unit u;
        u.name = QStringLiteral("علی");
        u.phone = QStringLiteral("0912");
        u.isOwner = c.isOwner;
        u.ownerName = QString::fromUtf8(c.ownerName);
        u.ownerPhone = QString::fromUtf8(c.ownerPhone);
        EXPECT_EQ(ownerContactPhone(u), QString::fromUtf8(c.phone)) << c.what;
        EXPECT_EQ(ownerDisplayName(u), QString::fromUtf8(c.name)) << c.what;
    }
}

// A unit with a separate owner gets one entry for each side that owes, resident before owner, as
// QList compares in order. The list is not empty when nothing is owed: u1 has no share in i2 and
// still gets the single empty Party().
TEST_F(MessageTextsTest, PartiesFollowWhatTheUnitOwes)
{
    EXPECT_EQ(owingParties(*store, i1, u1),
              (QList<Party>{ItemResponsible::resident, ItemResponsible::owner}));
    EXPECT_EQ(owingParties(*store, i1, u3), QList<Party>{Party()}) << "owner-occupied";
    EXPECT_EQ(owingParties(*store, i2, u1), QList<Party>{Party()}) << "separate owner that owes nothing";

    // The invoice's one item falls to the owner, so the resident's side drops out of the list
    // instead of staying with a zero amount.
    InvoiceItem ownerOnly = makeItem(QStringLiteral("roof"), QStringLiteral("i3"), 90'000, {u1.id});
    ownerOnly.responsible = ItemResponsible::owner;
    const Invoice i3 = addInvoice(QStringLiteral("i3"), jalaliNoon(1403, 7, 12), {ownerOnly});
    EXPECT_EQ(owingParties(*store, i3, u1), QList<Party>{ItemResponsible::owner});
    EXPECT_FALSE(owesForParty(*store, i3, u1, ItemResponsible::resident));

    // The lift is u3's own payment: it owes nothing on it, whatever its share record says.
    InvoiceItem lift = makeItem(QStringLiteral("lift"), QStringLiteral("i4"), 100'000, {u3.id, u4.id}, u3.id);
    const Invoice i4 = addInvoice(QStringLiteral("i4"), jalaliNoon(1403, 7, 13), {lift});
    EXPECT_FALSE(owesForParty(*store, i4, u3, Party()));
    EXPECT_TRUE(owesForParty(*store, i4, u4, Party()));
}

// The resident's 300,000 goes to two recipients: 240,000 for water to the building's card and
// 60,000 for the lift to u3, which paid it. With two recipients each request carries its own
// amount. The invoice total stays 1,900,000, which includes the owner's pump repair that is not
// listed here.
TEST_F(MessageTextsTest, ResidentMessageOfASeparateOwnerUnitSplitsFundAndPayer)
{
    EXPECT_EQ(
        invoiceShareSmsText(*store, i1, u1, ItemResponsible::resident),
        lines({"علی عزیز؛", "فاکتور «هزینه‌های مهر» — ۱ مهر ۱۴۰۳",
               "(هزینه‌های به عهده ساکن؛ هزینه‌های مالک جداگانه "
               "ارسال "
               "می‌شود)",
               "", "• قبض آب (کل: ۱،۲۰۰،۰۰۰): سهم شما ۲۴۰،۰۰۰ تومان",
               "• سرویس آسانسور (کل: ۳۰۰،۰۰۰): سهم شما ۶۰،۰۰۰ تومان", "", "جمع کل فاکتور: ۱،۹۰۰،۰۰۰ تومان",
               "جمع سهم شما: ۳۰۰،۰۰۰ تومان", "", "لطفاً مبلغ ۲۴۰،۰۰۰ تومان را به کارت زیر واریز کنید:",
               "۶۰۳۷-۹۹۱۲-۳۴۵۶-۷۸۹۰ (ملت) به نام مدیر ساختمان", "",
               "مبلغ ۶۰،۰۰۰ تومان توسط واحد 5 — سارا پرداخت شده؛ لطفاً به کارت ایشان واریز کنید:",
               "۵۰۲۲-۲۹۱۰-۱۱۱۱-۲۲۲۲ به نام سارا", "", "با سپاس؛ مدیریت ساختمان"}));
}

// The repair of 400,000 is shared by four apartments, as u2 takes part with one only, so the owner
// owes 100,000. All of it goes to the fund, and with a single recipient the request names no
// amount.
TEST_F(MessageTextsTest, OwnerMessageGreetsTheOwnerAndListsOnlyTheOwnersItems)
{
    EXPECT_EQ(invoiceShareSmsText(*store, i1, u1, ItemResponsible::owner),
              lines({"رضا عزیز؛", "فاکتور «هزینه‌های مهر» — ۱ مهر ۱۴۰۳",
                     "(هزینه‌های به عهده مالک واحد 1 — علی)", "",
                     "• تعمیر پمپ (کل: ۴۰۰،۰۰۰): سهم شما ۱۰۰،۰۰۰ تومان", "", "جمع کل فاکتور: ۱،۹۰۰،۰۰۰ تومان",
                     "جمع سهم شما: ۱۰۰،۰۰۰ تومان", "", "لطفاً به کارت زیر واریز کنید:",
                     "۶۰۳۷-۹۹۱۲-۳۴۵۶-۷۸۹۰ (ملت) به نام مدیر ساختمان", "", "با سپاس؛ مدیریت ساختمان"}));
    // Without a party the same unit gets every item and no party note.
    const QString all = invoiceShareSmsText(*store, i1, u1, Party());
    // The prefix runs on to the first item, so a note between the title and the list would break
    // the match.
    EXPECT_TRUE(all.startsWith(
        lines({"علی عزیز؛", "فاکتور «هزینه‌های مهر» — ۱ مهر ۱۴۰۳", "",
               "• قبض آب"})));
    // Water 240,000, repair 100,000 and lift 60,000.
    EXPECT_TRUE(all.contains(QStringLiteral("جمع سهم شما: ۴۰۰،۰۰۰ تومان")));
}

// The brackets follow the subset stored on the item. Water stores 3 and 4 and is labelled although
// that is the whole record, the repair stores 3 and gets the singular word, and the lift stores
// none and has no label. The shares are 480,000, 100,000 and 120,000; the first two make the
// 580,000 for the fund.
TEST_F(MessageTextsTest, TwoApartmentRecordNamesTheApartmentsEachItemCovers)
{
    EXPECT_EQ(
        invoiceShareSmsText(*store, i1, u2, Party()),
        lines({"مریم عزیز؛", "فاکتور «هزینه‌های مهر» — ۱ مهر ۱۴۰۳", "",
               "• قبض آب [واحدهای 3،4] (کل: ۱،۲۰۰،۰۰۰): سهم شما ۴۸۰،۰۰۰ تومان",
               "• تعمیر پمپ [واحد 3] (کل: ۴۰۰،۰۰۰): سهم شما ۱۰۰،۰۰۰ تومان",
               "• سرویس آسانسور (کل: ۳۰۰،۰۰۰): سهم شما ۱۲۰،۰۰۰ تومان", "", "جمع کل فاکتور: ۱،۹۰۰،۰۰۰ تومان",
               "جمع سهم شما: ۷۰۰،۰۰۰ تومان", "", "لطفاً مبلغ ۵۸۰،۰۰۰ تومان را به کارت زیر واریز کنید:",
               "۶۰۳۷-۹۹۱۲-۳۴۵۶-۷۸۹۰ (ملت) به نام مدیر ساختمان", "",
               "مبلغ ۱۲۰،۰۰۰ تومان توسط واحد 5 — سارا پرداخت شده؛ لطفاً به کارت ایشان واریز کنید:",
               "۵۰۲۲-۲۹۱۰-۱۱۱۱-۲۲۲۲ به نام سارا", "", "با سپاس؛ مدیریت ساختمان"}));
    // An invoice that covers apartment 3 alone says so above the items.
    EXPECT_EQ(invoiceShareSmsText(*store, i2, u2, Party()),
              lines({"مریم عزیز؛", "فاکتور «نظافت راه‌پله» — ۱۰ مهر ۱۴۰۳",
                     "(سهم زیر فقط برای واحد 3 محاسبه شده است)", "",
                     "• نظافت [واحد 3] (کل: ۵۰۰،۰۰۰): سهم شما ۲۵۰،۰۰۰ تومان", "",
                     "جمع کل فاکتور: ۵۰۰،۰۰۰ تومان", "جمع سهم شما: ۲۵۰،۰۰۰ تومان", "",
                     "لطفاً به کارت زیر واریز کنید:", "۶۰۳۷-۹۹۱۲-۳۴۵۶-۷۸۹۰ (ملت) به نام مدیر ساختمان", "",
                     "با سپاس؛ مدیریت ساختمان"}));
}

// Water 240,000 and repair 100,000 make u3's 340,000; its own 60,000 of the lift is neither listed
// nor summed.
TEST_F(MessageTextsTest, PayerUnitIsNotAskedForWhatItPaidItself)
{
    const QString text = invoiceShareSmsText(*store, i1, u3, Party());
    EXPECT_FALSE(text.contains(QStringLiteral("سرویس آسانسور")));
    EXPECT_FALSE(text.contains(QStringLiteral("توسط")));
    EXPECT_TRUE(text.contains(QStringLiteral("جمع سهم شما: ۳۴۰،۰۰۰ تومان")));
    // The newlines on both sides pin the request as a whole line without an amount, since the fund
    // is the only recipient left.
    EXPECT_TRUE(text.contains(QStringLiteral("\nلطفاً به کارت زیر واریز کنید:\n")));

    // Shares only on items it paid: nothing listed, a zero total, no payment section.
    InvoiceItem own = makeItem(QStringLiteral("own"), QStringLiteral("i5"), 200'000, {u3.id, u4.id}, u3.id);
    const Invoice i5 = addInvoice(QStringLiteral("i5"), jalaliNoon(1403, 7, 14), {own});
    const QString nothing = invoiceShareSmsText(*store, i5, u3, Party());
    // The invoice total still shows the full 200,000, and the closing line follows the zero sum
    // directly.
    EXPECT_TRUE(nothing.endsWith(lines(
        {"", "", "جمع کل فاکتور: ۲۰۰،۰۰۰ تومان", "جمع سهم شما: ۰ تومان", "", "با سپاس؛ مدیریت ساختمان"})))
        << nothing.toStdString();
}

TEST_F(MessageTextsTest, MissingCardsAndADeletedPayerOnlyRemoveLines)
{
    // u4 pays the fund and u3, and here both lose their card. Each request stays in the text, with
    // a notice in brackets where the number would be.
    store->deleteBankCard(QStringLiteral("card1"));
    Unit payer = stored(u3);
    payer.cardNumber.clear();
    saveUnit(payer);
    const QString noCards = invoiceShareSmsText(*store, i1, u4, Party());
    EXPECT_TRUE(noCards.contains(QStringLiteral("\n(شماره کارت در تنظیمات ثبت نشده است)\n")));
    EXPECT_TRUE(noCards.contains(QStringLiteral("\n(شماره کارت سارا ثبت نشده است)\n")));

    // With the payer's record gone the lift share is still listed and summed, but the request that
    // named the payer disappears.
    store->deleteUnit(u3.id);
    const QString noPayer = invoiceShareSmsText(*store, i1, u4, Party());
    EXPECT_TRUE(noPayer.contains(QStringLiteral("• سرویس آسانسور (کل: ۳۰۰،۰۰۰): سهم شما ۶۰،۰۰۰ تومان")));
    // Water 240,000, repair 100,000 and lift 60,000. The 100,000 that u4 has already paid on this
    // invoice is not deducted in this text.
    EXPECT_TRUE(noPayer.contains(QStringLiteral("جمع سهم شما: ۴۰۰،۰۰۰ تومان")));
    EXPECT_FALSE(noPayer.contains(QStringLiteral("توسط")));
    // The fund part is still asked for with its own amount, since another unit is owed.
    EXPECT_TRUE(noPayer.contains(QStringLiteral("لطفاً مبلغ ۳۴۰،۰۰۰ تومان را به کارت زیر واریز کنید:")));
}

// Invoices come newest first, 10 Mehr before 1 Mehr, and the ledger entry after them. The sum is
// 250,000 + 400,000 + 50,000 = 700,000; the 100,000 paid on i1 shows only in the balance, which is
// negative for a debt.
TEST_F(MessageTextsTest, StatementCountsAPartlyPaidShareInFull)
{
    addLedger(QStringLiteral("l1"), u4.id, LedgerType::debit, 50'000, jalaliNoon(1403, 7, 11));
    // addLedger takes no title, so the entry is read back, given one and saved again under the
    // same id; the statement prints that title for the line.
    store->saveLedgerEntry(
        [&] {
            LedgerEntry e = *store->ledgerEntryIncludingPending(QStringLiteral("l1"));
            e.title = QStringLiteral("جریمه تأخیر");
            return e;
        }(),
        false);
    // The closing true keeps this entry out of the statement: it is not listed, and the sum is
    // 700,000 rather than 710,000.
    addLedger(QStringLiteral("l2"), u4.id, LedgerType::debit, 10'000, jalaliNoon(1403, 6, 1), true);

    EXPECT_EQ(
        statementSmsText(*store, stored(u4)),
        lines({"حسن عزیز؛", "صورت‌وضعیت مالی شما در ساختمان برج یاس:", "",
               "بدهی‌های شما:",
               "• «نظافت راه‌پله» (۱۴۰۳/۰۷/۱۰): ۲۵۰،۰۰۰ تومان",
               "• «هزینه‌های مهر» (۱۴۰۳/۰۷/۰۱): ۴۰۰،۰۰۰ تومان",
               "• جریمه تأخیر: ۵۰،۰۰۰ تومان", "", "جمع بدهی: ۷۰۰،۰۰۰ تومان", "",
               "مبلغ نهایی قابل پرداخت شما (پس از کسر طلبتان): ۷۰۰،۰۰۰ تومان", "لطفاً به کارت زیر واریز کنید:",
               "۶۰۳۷-۹۹۱۲-۳۴۵۶-۷۸۹۰ (ملت) به نام مدیر ساختمان", "", "با سپاس؛ مدیریت ساختمان"}));
    // The balance, unlike the statement, deducts the installment.
    EXPECT_EQ(unitBalance(*store, u4.id), -600'000);
}

// Of the 300,000 that u3 paid for the lift, 60,000 is its own share, so the others owe it 240,000.
// With the ledger's 500,000 that makes 740,000, and less the debt of 340,000 it leaves 400,000 in
// u3's favour. A unit that is owed money gets a sentence and no card.
TEST_F(MessageTextsTest, StatementOfAPayerUnitNetsItsCredits)
{
    addLedger(QStringLiteral("l1"), u3.id, LedgerType::credit, 500'000, jalaliNoon(1403, 7, 11));
    EXPECT_EQ(
        statementSmsText(*store, stored(u3)),
        lines(
            {"سارا عزیز؛", "صورت‌وضعیت مالی شما در ساختمان برج یاس:", "",
             "بدهی‌های شما:",
             "• «هزینه‌های مهر» (۱۴۰۳/۰۷/۰۱): ۳۴۰،۰۰۰ تومان", "",
             "طلب (بستانکاری) شما:",
             "• «هزینه‌های مهر»: ۲۴۰،۰۰۰ تومان (هزینه‌ای که شما "
             "پرداخت "
             "کردید)",
             "• بستانکاری: ۵۰۰،۰۰۰ تومان", "", "جمع بدهی: ۳۴۰،۰۰۰ تومان", "جمع بستانکاری: ۷۴۰،۰۰۰ تومان", "",
             "پس از کسر بدهی‌ها، مبلغ ۴۰۰،۰۰۰ تومان از ساختمان طلبکار هستید و به حساب شما "
             "واریز "
             "خواهد شد.",
             "", "با سپاس؛ مدیریت ساختمان"}));
}

// Only the cleaning invoice is marked with apartment 3. The October invoice has an item for the
// whole record, so its line stays bare even though the repair covers apartment 3 alone. The sum is
// 250,000 + 700,000.
TEST_F(MessageTextsTest, StatementOfATwoApartmentRecordNamesThePartlyCoveredInvoice)
{
    EXPECT_EQ(
        statementSmsText(*store, stored(u2)),
        lines({"مریم عزیز؛", "صورت‌وضعیت مالی شما در ساختمان برج یاس:", "",
               "بدهی‌های شما:",
               "• «نظافت راه‌پله» (واحدهای 3) (۱۴۰۳/۰۷/۱۰): ۲۵۰،۰۰۰ "
               "تومان",
               "• «هزینه‌های مهر» (۱۴۰۳/۰۷/۰۱): ۷۰۰،۰۰۰ تومان", "",
               "جمع بدهی: ۹۵۰،۰۰۰ تومان", "", "مبلغ نهایی قابل پرداخت شما (پس از کسر طلبتان): ۹۵۰،۰۰۰ تومان",
               "لطفاً به کارت زیر واریز کنید:", "۶۰۳۷-۹۹۱۲-۳۴۵۶-۷۸۹۰ (ملت) به نام مدیر ساختمان", "",
               "با سپاس؛ مدیریت ساختمان"}));
}

TEST_F(MessageTextsTest, StatementWithNothingOpenSaysSo)
{
    // i1 is the only invoice u1 has a share in, so marking it paid leaves neither debt nor credit.
    // Both lists and their sums then drop out, and two blank lines remain between the heading and
    // the sentence.
    toggleUnitPaid(*store, i1.id, u1.id);
    EXPECT_EQ(statementSmsText(*store, stored(u1)),
              lines({"علی عزیز؛",
                     "صورت‌وضعیت مالی شما در ساختمان برج یاس:", "", "",
                     "بدهی و طلب شما برابر است و مبلغی برای پرداخت باقی "
                     "نمی‌ماند.",
                     "", "با سپاس؛ مدیریت ساختمان"}));
}

TEST_F(MessageTextsTest, StatementLeavesOutWhatNoLongerCounts)
{
    store->setInvoiceActive(i2.id, false);                  // inactive: neither debt nor credit
    store->setInvoiceStatus(i1.id, InvoiceStatus::settled); // u3's credit on a settled invoice
    addLedger(QStringLiteral("l1"), u3.id, LedgerType::debit, 70'000, jalaliNoon(1403, 7, 11), true);
    const QString u3Text = statementSmsText(*store, stored(u3));
    EXPECT_FALSE(u3Text.contains(QStringLiteral("طلب (بستانکاری) شما:")));
    EXPECT_FALSE(u3Text.contains(QStringLiteral("۷۰،۰۰۰")));
    // Settling the invoice takes away u3's credit but not its debt: water 240,000 and repair
    // 100,000 are still counted.
    EXPECT_TRUE(u3Text.contains(QStringLiteral("جمع بدهی: ۳۴۰،۰۰۰ تومان")));
    EXPECT_FALSE(statementSmsText(*store, stored(u4)).contains(QStringLiteral("نظافت راه‌پله")));

    // A debt that a credit cancels exactly: the even sentence, no card.
    addLedger(QStringLiteral("l2"), u4.id, LedgerType::credit, 400'000, jalaliNoon(1403, 7, 12));
    // The statement counts u4's share of i1 in full, so it takes a credit of 400,000, not 300,000,
    // to reach zero.
    const QString even = statementSmsText(*store, stored(u4));
    EXPECT_TRUE(even.contains(QStringLiteral("بدهی و طلب شما برابر است و مبلغی برای پرداخت باقی "
                                             "نمی‌ماند.")));
    EXPECT_FALSE(even.contains(QStringLiteral("کارت")));

    // Owed with no card anywhere: the amount line ends the net part.
    store->deleteBankCard(QStringLiteral("card1"));
    // The 700,000 is u2's share of i1 alone, as the inactive i2 no longer adds its 250,000. Unlike
    // the invoice message, the statement puts no notice in place of a missing card.
    EXPECT_TRUE(statementSmsText(*store, stored(u2))
                    .endsWith(lines({"مبلغ نهایی قابل پرداخت شما (پس از کسر طلبتان): ۷۰۰،۰۰۰ تومان", "",
                                     "با سپاس؛ مدیریت ساختمان"})));
}

// The heading puts the word for building before the name, and this name already begins with it.
TEST_F(MessageTextsTest, StatementNamesABuildingCalledBuildingOnce)
{
    Building b = building;
    b.name = QStringLiteral("ساختمان یاس");
    store->saveBuilding(b, false);
    // The heading is the second line. value() gives an empty string when there is no such line, so
    // a shorter text fails the comparison instead of reading past the list.
    EXPECT_EQ(statementSmsText(*store, stored(u4)).split(QLatin1Char('\n')).value(1),
              QStringLiteral("صورت‌وضعیت مالی شما در ساختمان یاس:"));
}

TEST_F(MessageTextsTest, CoveredUnitsSuffixNamesOnlyAPartlyCoveredRecord)
{
    EXPECT_EQ(coveredUnitsSuffix(*store, i2, u2), QStringLiteral("واحدهای 3"));
    // One item without a subset is enough for the whole record to count as covered.
    EXPECT_EQ(coveredUnitsSuffix(*store, i1, u2), QString()) << "the lift covers the whole record";
    EXPECT_EQ(coveredUnitsSuffix(*store, i1, u1), QString()) << "one apartment";

    InvoiceItem both = makeItem(QStringLiteral("both"), QStringLiteral("i6"), 100'000, {u2.id});
    // The subset is stored as 4 then 3, against the record's order of 3 and 4, so the result must
    // not depend on the order.
    both.unitSubsets.insert(u2.id, {QStringLiteral("4"), QStringLiteral("3")});
    const Invoice i6 = addInvoice(QStringLiteral("i6"), jalaliNoon(1403, 7, 14), {both});
    EXPECT_EQ(coveredUnitsSuffix(*store, i6, u2), QString()) << "3 and 4 are all of them";
}

} // namespace
