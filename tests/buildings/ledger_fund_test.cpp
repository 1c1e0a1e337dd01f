// The amount check, the ledger and fund editors' values and records, and the
// fund page's figures.
#include "buildings/fund_figures.h"
#include "buildings/ledger_form.h"
#include "core/accounting_fixture.h"
#include "kit/theme.h"

#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;
using testing_support::AccountingFixture;
using testing_support::jalaliNoon;

// The validator returns nullopt for an accepted text and the same message for every refusal:
// empty, blank, zero in either digit set, no digits, or too large. Persian and Arabic digits pass,
// as do a comma or a space between groups.
TEST(RequiredAmount, RefusesWhatIsNotAPositiveWholeAmount)
{
    const QString missing = QStringLiteral("مبلغ الزامی است");
    struct Case {
        const char *text;
        bool ok;
    } cases[] = {
        {"", false},      {"   ", false},
        {"0", false},     {"۰۰۰", false},
        {"تومان", false}, {"99999999999999999999", false}, // beyond the 64-bit range reads as 0
        {"1", true},      {"۱۲،۵۰۰", true},
        {"12 500", true}, {"٣٠٠", true},
    };
    for (const Case &c : cases) {
        const std::optional<QString> error = requiredAmountValidator(QString::fromUtf8(c.text));
        if (c.ok)
            EXPECT_EQ(error, std::nullopt) << c.text;
        else
            EXPECT_EQ(error, missing) << c.text;
    }
}

// Starts each test with building b1 and its units u1 and u2, with no invoices, ledger entries or
// fund entries, so every balance begins at 0.
class LedgerAndFund : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        addBuilding(QStringLiteral("b1"));
        unit = addUnit(QStringLiteral("u1"), QStringLiteral("3"));
        addUnit(QStringLiteral("u2"), QStringLiteral("4"));
    }
    // Saves a new entry for b1 and returns what the store gave back. Without a title the entry's
    // row shows the word for its type instead.
    FundEntry addFund(const QString &id, FundEntryType type, qint64 amount, qint64 date,
                      const QString &title = {})
    {
        FundEntry e;
        e.id = id;
        e.buildingId = QStringLiteral("b1");
        e.type = type;
        e.amount = amount;
        e.date = date;
        e.title = title;
        return store->saveFundEntry(e, true);
    }
    // Works the figures out afresh from the store on each call and keeps only the amounts, in row
    // order, so signs and digits can be compared as one list.
    QStringList rowTexts()
    {
        QStringList out;
        for (const FundSumRow &r : fundFigures(*store, QStringLiteral("b1")).rows)
            out << r.amountText;
        return out;
    }
    Unit unit;
};

TEST_F(LedgerAndFund, LedgerFormOpensSavesAndKeepsWhatAnEditMustKeep)
{
    // A new entry: a debit, not settled, dated now; its sheet's texts.
    const LedgerForm fresh = LedgerForm::of(std::nullopt, now);
    EXPECT_EQ(fresh.type, LedgerType::debit);
    EXPECT_FALSE(fresh.settled);
    EXPECT_EQ(fresh.date, now);
    EXPECT_TRUE(fresh.amount.isEmpty());
    EXPECT_EQ(fresh.amountError(), QStringLiteral("مبلغ الزامی است"));
    EXPECT_EQ(ledgerEditorHeading(true), QStringLiteral("ثبت بدهکاری / بستانکاری"));
    EXPECT_EQ(ledgerEditorHeading(false), QStringLiteral("ویرایش ثبت"));
    // Digits in the whole line become Persian, those in the resident's name included: unit 3 is
    // shown as ۳ and u1 as u۱.
    EXPECT_EQ(ledgerEditorUnitLine(unit), QStringLiteral("برای واحد ۳ — ساکن u۱"));
    EXPECT_EQ(entrySaveLabel(true), QStringLiteral("ثبت"));
    EXPECT_EQ(entrySaveLabel(false), QStringLiteral("ذخیره"));

    // Typed in Persian digits with separators, a blank title: saved as typed.
    LedgerForm typed = fresh;
    typed.amount = QStringLiteral("۱۲۰،۰۰۰");
    typed.title = QStringLiteral("   ");
    typed.description = QStringLiteral("  قبض گاز  ");
    // With no earlier entry, the id comes from the argument and createdAt from the clock passed
    // in. Text fields are trimmed, so a title of spaces ends up empty, and updatedAt is still 0 at
    // this point.
    const LedgerEntry created = typed.toEntry(unit, std::nullopt, QStringLiteral("e1"), now);
    EXPECT_EQ(created.id, QStringLiteral("e1"));
    EXPECT_EQ(created.buildingId, QStringLiteral("b1"));
    EXPECT_EQ(created.unitId, QStringLiteral("u1"));
    EXPECT_EQ(created.amount, 120'000);
    EXPECT_TRUE(created.title.isEmpty());
    EXPECT_EQ(created.description, QStringLiteral("قبض گاز"));
    EXPECT_EQ(created.invoiceId, std::nullopt);
    EXPECT_EQ(created.createdAt, now);
    EXPECT_EQ(created.updatedAt, 0);
    const LedgerEntry stored = store->saveLedgerEntry(created, true);
    // An unsettled debit lowers the unit's balance: 0 - 120,000 = -120,000.
    EXPECT_EQ(unitBalance(*store, QStringLiteral("u1")), -120'000);

    // Editing keeps id, createdAt and invoiceId; turning the debit into a credit moves
    // the balance by twice the amount; settling it takes it out of the balance.
    LedgerEntry linked = stored;
    // The entry made by the form had no invoice, so the link is put on the record directly. This
    // gives the edit below something it could lose.
    linked.invoiceId = QStringLiteral("inv-x");
    linked = store->saveLedgerEntry(linked, false);
    // The clock moves on a minute so that a date or createdAt wrongly taken from the present would
    // differ from the stored one.
    now += 60'000;
    LedgerForm edit = LedgerForm::of(linked, now);
    EXPECT_EQ(edit.amount, QStringLiteral("۱۲۰،۰۰۰"));
    EXPECT_EQ(edit.date, linked.date);
    edit.type = LedgerType::credit;
    // Given an earlier entry, toEntry() takes the id from it and ignores the id argument, which is
    // why the text passed here must not appear in the result.
    const LedgerEntry edited = edit.toEntry(unit, linked, QStringLiteral("unused"), now);
    EXPECT_EQ(edited.id, QStringLiteral("e1"));
    EXPECT_EQ(edited.createdAt, linked.createdAt);
    EXPECT_EQ(edited.invoiceId, QStringLiteral("inv-x"));
    store->saveLedgerEntry(edited, false);
    // The debit of 120,000 goes and a credit of 120,000 takes its place: -120,000 + 240,000 =
    // 120,000.
    EXPECT_EQ(unitBalance(*store, QStringLiteral("u1")), 120'000);
    edit.settled = true;
    // The earlier entry passed is still the one from before the credit was saved. That does no
    // harm, since the id, createdAt and invoiceId taken from it are the same in both.
    store->saveLedgerEntry(edit.toEntry(unit, linked, QString(), now), false);
    EXPECT_EQ(unitBalance(*store, QStringLiteral("u1")), 0);
    EXPECT_EQ(store->ledgerOfUnit(QStringLiteral("u1")).size(), 1) << "a settled entry stays in the history";
}

// A balance of exactly 0 is not a shortage; only a negative one turns the page red. The four rows
// are present even when there is nothing to sum.
TEST_F(LedgerAndFund, EmptyFundIsGreenWithPlusSignsEverywhere)
{
    const FundFigures f = fundFigures(*store, QStringLiteral("b1"));
    EXPECT_EQ(f.balance, 0);
    EXPECT_FALSE(f.isShort);
    EXPECT_EQ(f.balanceText, QStringLiteral("۰ تومان"));
    EXPECT_EQ(f.gradientFrom, QColor(0x10, 0xB9, 0x81));
    EXPECT_EQ(f.gradientTo, QColor(0x0E, 0xA5, 0xE9));
    ASSERT_EQ(f.rows.size(), 4);
    QStringList labels;
    for (const FundSumRow &r : f.rows)
        labels << r.label;
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("وصول از واحدها"), QStringLiteral("واریز دستی"),
                           QStringLiteral("هزینه‌های پرداخت‌شده از صندوق"),
                           QStringLiteral("برداشت دستی")}));
    // The expense and withdrawal rows get a minus only when their amount is not 0, so here all
    // four read + ۰.
    EXPECT_EQ(rowTexts(), QStringList(4, QStringLiteral("+ ۰")));
    EXPECT_TRUE(fundEntryRows(*store, QStringLiteral("b1")).isEmpty());
    EXPECT_EQ(fundPageTitle(*store->buildingById(QStringLiteral("b1"))), QStringLiteral("صندوق ساختمان b1"));
}

TEST_F(LedgerAndFund, ShortFundTurnsRedWithAMinusAndTheChargeIsNoExpense)
{
    // A fund-paid repair of 1,000 of which u1 paid its 500; a charge item of 400, all
    // of it paid: collected, but no expense.
    InvoiceItem charge = makeItem(QStringLiteral("charge"), QStringLiteral("i1"), 400, {"u1", "u2"});
    // This category is what keeps the item out of the fund's expenses, while payments towards it
    // still count as collected.
    charge.category = QStringLiteral("charge");
    addInvoice(QStringLiteral("i1"), now,
               {makeItem(QStringLiteral("repair"), QStringLiteral("i1"), 1'000, {"u1", "u2"}), charge});
    // Each unit's share is 500 of the repair and 200 of the charge, 700 in all. u1 pays the whole
    // of it and u2 pays 200, which gives 900 collected.
    setPaidAmount(QStringLiteral("i1"), QStringLiteral("u1"), 700, true);
    setPaidAmount(QStringLiteral("i1"), QStringLiteral("u2"), 200);
    addFund(QStringLiteral("w"), FundEntryType::withdraw, 1'000, now);

    const FundFigures f = fundFigures(*store, QStringLiteral("b1"));
    EXPECT_EQ(f.totals.collected, 900);
    // The repair counts in full although it is only partly collected. With the charge item it
    // would have been 1,400.
    EXPECT_EQ(f.totals.fundExpenses, 1'000);
    // 900 collected + 0 deposited - 1,000 of expenses - 1,000 withdrawn = -1,100.
    EXPECT_EQ(f.balance, -1'100);
    EXPECT_TRUE(f.isShort);
    // The balance has its minus sign directly before the number, whereas the rows put a space
    // between sign and amount.
    EXPECT_EQ(f.balanceText, QStringLiteral("−۱،۱۰۰ تومان"));
    EXPECT_EQ(f.gradientFrom, QColor(0xF4, 0x3F, 0x5E));
    EXPECT_EQ(f.gradientTo, QColor(0xF9, 0x73, 0x16));
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("+ ۹۰۰"), QStringLiteral("+ ۰"),
                                       QStringLiteral("− ۱،۰۰۰"), QStringLiteral("− ۱،۰۰۰")}));
    EXPECT_EQ(kFundShortageText,
              QStringLiteral("هزینه‌ها بیشتر از وصولی است (کسری صندوق)"));
}

TEST_F(LedgerAndFund, FundEntriesListEditAndPendingDelete)
{
    // The older entry is saved first, so the order checked below cannot come from the order of
    // saving.
    addFund(QStringLiteral("old"), FundEntryType::deposit, 2'000, jalaliNoon(1403, 6, 1),
            QStringLiteral("موجودی اولیه"));
    const FundEntry spent =
        addFund(QStringLiteral("new"), FundEntryType::withdraw, 500, jalaliNoon(1403, 7, 9));

    QList<FundEntryRow> rows = fundEntryRows(*store, QStringLiteral("b1"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, QStringLiteral("new")) << "newest date first";
    // This entry was saved without a title, so the row falls back to the word for a withdrawal;
    // the other row keeps its own title.
    EXPECT_EQ(rows[0].title, QStringLiteral("برداشت"));
    EXPECT_EQ(rows[0].amountText, QStringLiteral("− ۵۰۰"));
    EXPECT_EQ(rows[0].color, status::kPartial);
    EXPECT_EQ(rows[0].icon, QStringLiteral("arrow_upward_rounded"));
    EXPECT_EQ(rows[0].subtitle, QStringLiteral("۹ مهر ۱۴۰۳"));
    EXPECT_EQ(rows[1].title, QStringLiteral("موجودی اولیه"));
    EXPECT_EQ(rows[1].amountText, QStringLiteral("+ ۲،۰۰۰"));
    EXPECT_EQ(rows[1].color, status::kAllPaid);
    // 2,000 deposited - 500 withdrawn = 1,500.
    EXPECT_EQ(fundFigures(*store, QStringLiteral("b1")).balance, 1'500);

    // A new entry's sheet: a deposit dated now; an edit keeps id and createdAt, and a
    // deposit turned into a withdrawal lowers the balance by twice its amount.
    const FundForm fresh = FundForm::of(std::nullopt, now);
    EXPECT_EQ(fresh.type, FundEntryType::deposit);
    EXPECT_EQ(fresh.date, now);
    EXPECT_EQ(fresh.amountError(), QStringLiteral("مبلغ الزامی است"));
    EXPECT_EQ(fundEditorHeading(true), QStringLiteral("ثبت واریز / برداشت"));
    EXPECT_EQ(fundEditorHeading(false), QStringLiteral("ویرایش ثبت صندوق"));
    // The store's own list has the newest entry first too, so the deposit is at index 1. The
    // assertion after it guards the edit against picking the wrong record.
    const FundEntry deposit = store->fundEntriesOfBuilding(QStringLiteral("b1")).at(1);
    ASSERT_EQ(deposit.id, QStringLiteral("old"));
    FundForm edit = FundForm::of(deposit, now + 1);
    EXPECT_EQ(edit.amount, QStringLiteral("۲،۰۰۰"));
    edit.type = FundEntryType::withdraw;
    edit.title = QStringLiteral("  موجودی اولیه  ");
    const FundEntry changed = edit.toEntry(QStringLiteral("b1"), deposit, QStringLiteral("unused"), now + 1);
    EXPECT_EQ(changed.id, QStringLiteral("old"));
    EXPECT_EQ(changed.createdAt, deposit.createdAt);
    EXPECT_EQ(changed.title, QStringLiteral("موجودی اولیه"));
    // Saved under the same id, the change replaces the deposit instead of adding a third entry;
    // the single row left further down depends on that.
    store->saveFundEntry(changed, false);
    // The 2,000 no longer comes in but goes out, a change of 4,000: 1,500 - 4,000 = -2,500.
    EXPECT_EQ(fundFigures(*store, QStringLiteral("b1")).balance, 1'500 - 2 * 2'000);

    // An entry behind an undo leaves the list and the sums at once.
    store->markPendingDelete(spent.id);
    rows = fundEntryRows(*store, QStringLiteral("b1"));
    ASSERT_EQ(rows.size(), 1);
    // With the withdrawal of 500 hidden only the edited entry is left, -2,000. Clearing the mark
    // brings the 500 back and the balance returns to -2,500.
    EXPECT_EQ(fundFigures(*store, QStringLiteral("b1")).balance, -2'000);
    store->clearPendingDelete(spent.id);
    EXPECT_EQ(fundFigures(*store, QStringLiteral("b1")).balance, -2'500);
}
