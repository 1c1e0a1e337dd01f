/*
 * Checks the path from typed or scanned input to a stored bill entry. The validators return an
 * error text, or an empty string when the input is fine. A scan fills the form fields with Persian
 * digits for display, and building the entry turns the digits back into Latin ones, so the stored
 * id does not depend on how it was entered.
 */
#include "core/bill_id_form.h"
#include "core/clock.h"

#include <gtest/gtest.h>

using namespace ravelto;

namespace {

TEST(BillIdForm, ValidatorsAndRecord)
{
    EXPECT_EQ(validateBillTitle(QStringLiteral("  ")), QStringLiteral("عنوان الزامی است"));
    // Letters leave no digit behind, so the identifier counts as missing.
    EXPECT_EQ(validateBillIdentifier(QStringLiteral("abc")), QStringLiteral("شناسه قبض الزامی است"));
    EXPECT_TRUE(validateBillIdentifier(QStringLiteral("۱")).isEmpty());
    BillIdFields f;
    f.title = QStringLiteral(" آب ");
    f.billId = QStringLiteral("۰۰۱۲-۳۴"); // typed leading zeros stay
    f.payId = QString();
    f.category = QStringLiteral("gas");
    // With a null third argument the entry gets an id of its own and takes 42 as its creation
    // time.
    const BillIdEntry e = billIdFromFields(f, QStringLiteral("b1"), nullptr, 42);
    // The dash goes and the digits become Latin, but the zeros stay, unlike in the barcode parser,
    // which strips them.
    EXPECT_EQ(e.billId, QStringLiteral("001234"));
    EXPECT_EQ(e.payId, QString());
    EXPECT_EQ(e.title, QStringLiteral("آب"));
    EXPECT_EQ(e.category, QStringLiteral("gas"));
    EXPECT_EQ(e.buildingId, QStringLiteral("b1"));
    EXPECT_EQ(e.createdAt, 42);
    EXPECT_FALSE(e.id.isEmpty());
}

TEST(BillIdForm, ScanFillsTheFields)
{
    const BillBarcode withAmount{QStringLiteral("1234567890"), QStringLiteral("125012345"), 125000};
    BillIdFields f;
    // An id that is already in the form is replaced by the scanned one, whereas a title is kept.
    f.billId = QStringLiteral("999");
    BillIdFields a = applyBillScan(f, withAmount, QStringLiteral("آب"));
    EXPECT_EQ(a.billId, QStringLiteral("۱۲۳۴۵۶۷۸۹۰"));
    EXPECT_EQ(a.payId, QStringLiteral("۱۲۵۰۱۲۳۴۵"));
    EXPECT_EQ(a.title, QStringLiteral("آب")); // empty title: the category's label
    EXPECT_EQ(a.note, QStringLiteral("مبلغ قبض: ۱۲۵،۰۰۰ تومان"));
    // A second scan appends its line; a title that was there stays.
    a.title = QStringLiteral("قبض آب ساختمان");
    // Starts from the result of the first scan, so the note already holds one line and the second
    // goes below it.
    const BillIdFields b = applyBillScan(a, withAmount, QStringLiteral("آب"));
    EXPECT_EQ(b.title, QStringLiteral("قبض آب ساختمان"));
    EXPECT_EQ(b.note, QStringLiteral("مبلغ قبض: ۱۲۵،۰۰۰ تومان\nمبلغ قبض: ۱۲۵،۰۰۰ تومان"));
    // Without an amount the note does not change.
    const BillBarcode noAmount{QStringLiteral("1234567890123"), QStringLiteral("0"), std::nullopt};
    // applyBillScan returns new fields and leaves its argument alone, so f still has its empty
    // title and note here.
    BillIdFields c = f;
    c.note = QStringLiteral(" یادداشت ");
    // The spaces around the note show that it is passed through without even being trimmed.
    EXPECT_EQ(applyBillScan(c, noAmount, QStringLiteral("برق")).note, QStringLiteral(" یادداشت "));
    // A payment id of zero is still filled in; just the amount is missing.
    EXPECT_EQ(applyBillScan(c, noAmount, QStringLiteral("برق")).payId, QStringLiteral("۰"));
    // The message names the amount when there is one, and otherwise says only that the two ids
    // were read.
    EXPECT_EQ(billScanMessage(noAmount), QStringLiteral("شناسه قبض و پرداخت از بارکد خوانده شد."));
    EXPECT_EQ(billScanMessage(withAmount), QStringLiteral("خوانده شد — مبلغ قبض: ۱۲۵،۰۰۰ تومان"));
}

} // namespace
