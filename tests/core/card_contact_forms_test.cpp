/*
 * Exercises the form helpers for bank cards and service contacts. Validators hand back an empty
 * string for accepted input and a Persian message otherwise, while the record builders turn raw
 * field text into a record. Both halves treat input alike: surrounding blanks are trimmed, and
 * numbers are cut down to their digits, with Persian digits turned into ASCII ones. The last test
 * runs a table of search queries against one fixed contact.
 */
#include "core/card_contact_forms.h"
#include "core/clock.h"

#include <gtest/gtest.h>

using namespace ravelto;

namespace {

TEST(BankCardForm, Validators)
{
    EXPECT_EQ(validateCardHolder(QStringLiteral("  ")), QStringLiteral("نام صاحب حساب الزامی است"));
    EXPECT_TRUE(validateCardHolder(QStringLiteral("علی")).isEmpty());
    struct Case {
        QString number;
        QString message;
    } cases[] = {
        {QString(), QStringLiteral("شماره کارت الزامی است")},
        {QStringLiteral("----"), QStringLiteral("شماره کارت الزامی است")}, // dashes only
        {QStringLiteral("abcd"), QStringLiteral("شماره کارت الزامی است")},
        {QStringLiteral("603799112233445"), QStringLiteral("شماره کارت باید ۱۶ رقم باشد")},   // 15
        {QStringLiteral("60379911223344556"), QStringLiteral("شماره کارت باید ۱۶ رقم باشد")}, // 17
        {QStringLiteral("۶۰۳۷-۹۹۱۱-۲۲۳۳-۴۴۵۵"), QString()},
        {QStringLiteral("6037 9911 2233 4455"), QString()},
    };
    // Digits are counted after the rest is stripped: "----" leaves none and gets the required
    // message instead of the length one, while four groups joined by dashes or spaces leave 16 and
    // pass.
    for (const Case &c : cases)
        EXPECT_EQ(validateCardNumber(c.number), c.message) << c.number.toStdString();
}

TEST(BankCardForm, RecordFromFields)
{
    setIdGeneratorForTesting([] { return QStringLiteral("fresh"); });
    const BankCard made = bankCardFromFields(
        {QStringLiteral(" علی "), QStringLiteral(" ملت "), QStringLiteral("۶۰۳۷-۹۹۱۱-۲۲۳۳-۴۴۵۵"), true},
        nullptr, 1234);
    EXPECT_EQ(made.id, QStringLiteral("fresh"));
    EXPECT_EQ(made.holderName, QStringLiteral("علی"));
    EXPECT_EQ(made.bankName, QStringLiteral("ملت"));
    EXPECT_EQ(made.cardNumber, QStringLiteral("6037991122334455"));
    EXPECT_TRUE(made.isDefault);
    EXPECT_EQ(made.createdAt, 1234);
    BankCard edited = made;
    edited.id = "old";
    edited.createdAt = 5;
    // An existing record keeps its id and creation time: "old" and 5 survive although the
    // generator would give "fresh" and the call passes 9999. The default flag comes from the form.
    const BankCard again = bankCardFromFields(
        {QStringLiteral("x"), QString(), QStringLiteral("1111222233334444"), false}, &edited, 9999);
    EXPECT_EQ(again.id, QStringLiteral("old"));
    EXPECT_EQ(again.createdAt, 5);
    EXPECT_FALSE(again.isDefault);
    // Takes the fixed generator out again; it outlives this test, and later new ids would be
    // "fresh" too.
    setIdGeneratorForTesting({});
}

TEST(ServiceContactForm, ValidatorsAndRecord)
{
    EXPECT_EQ(validateContactName(QStringLiteral(" ")), QStringLiteral("نام الزامی است"));
    // Letters alone leave no digits, so this counts as a missing phone.
    EXPECT_EQ(validateContactPhone(QStringLiteral("تلفن")), QStringLiteral("شماره تماس الزامی است"));
    EXPECT_TRUE(validateContactPhone(QStringLiteral("۱")).isEmpty()); // no length rule
    const ServiceContact c =
        serviceContactFromFields({QStringLiteral(" حسن "), QStringLiteral(" برق‌کار "),
                                  QStringLiteral("۰۹۱۲ ۱۲۳ ۴۵۶۷"), QStringLiteral(" خوب ")},
                                 nullptr, 77);
    EXPECT_EQ(c.name, QStringLiteral("حسن"));
    EXPECT_EQ(c.job, QStringLiteral("برق‌کار"));
    EXPECT_EQ(c.phone, QStringLiteral("09121234567"));
    EXPECT_EQ(c.note, QStringLiteral("خوب"));
    EXPECT_EQ(c.createdAt, 77);
    EXPECT_EQ(serviceJobSuggestions().size(), 8);
    EXPECT_EQ(serviceJobSuggestions()[2], QStringLiteral("سرویس آسانسور"));
}

TEST(ContactFilter, NameJobAndPhoneDigits)
{
    ServiceContact c;
    c.name = QStringLiteral("Hasan رضایی");
    c.job = QStringLiteral("لوله‌کش");
    c.phone = QStringLiteral("09121234567");
    struct Case {
        QString query;
        bool match;
    } cases[] = {
        {QString(), true},
        {QStringLiteral("   "), true},
        {QStringLiteral("رضا"), true},
        {QStringLiteral("لوله"), true},
        {QStringLiteral("hasan"), false},   // exact case
        {QStringLiteral("نقاش"), false},    // letters never match a phone
        {QStringLiteral("۱۲۳۴"), true},     // Persian digits
        {QStringLiteral("0912-123"), true}, // dashes dropped
        {QStringLiteral("tel 4567"), true}, // letters and digits: the digits alone
        {QStringLiteral("9999"), false},
    };
    // "0912-123" becomes 0912123, the start of the stored phone, and "tel 4567" becomes 4567, its
    // end.
    for (const Case &k : cases)
        EXPECT_EQ(contactMatches(c, k.query), k.match) << k.query.toStdString();
}

} // namespace
