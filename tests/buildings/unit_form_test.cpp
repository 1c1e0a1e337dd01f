/*
 * Turns what is typed for a unit into a stored Unit and back, and checks both directions. Free
 * parsers are run on tables of typed text; then UnitForm::of fills a form from a Unit, toUnit
 * builds the Unit to save, validate gives the error texts and prepareNext readies the same form
 * for another entry. The form shows Persian digits while the Unit holds Latin ones, so many cases
 * type one and expect the other. The UnitSaveTest cases go through a real store:
 * formerResidentEntry builds a history row, and saveUnitWithHistory writes it together with the
 * unit or not at all.
 */
#include "buildings/unit_form.h"
#include "core/accounting_fixture.h"
#include "core/format.h"

#include <gtest/gtest.h>

using namespace ravelto;
using ravelto::testing_support::AccountingFixture;

TEST(UnitForm, AreaIsAPlainFiniteDecimal)
{
    struct Case {
        QString text;
        double area;
    } cases[] = {
        {QStringLiteral("85"), 85},     {QStringLiteral("۸۵٫۵"), 85.5}, {QStringLiteral("۸۵/۵"), 85.5},
        {QStringLiteral("85.5"), 85.5}, {QStringLiteral(" ٨٥ "), 85}, // Arabic-Indic digits, spaces around
        {QStringLiteral(".5"), 0.5},    {QStringLiteral("120."), 120},  {QString(), 0},
        {QStringLiteral("متراژ"), 0},   {QStringLiteral("inf"), 0},     {QStringLiteral("Infinity"), 0},
        {QStringLiteral("nan"), 0},     {QStringLiteral("1e3"), 0},     {QStringLiteral("1E-2"), 0},
        {QStringLiteral("-5"), 0},      {QStringLiteral("+5"), 0},      {QStringLiteral("1.2.3"), 0},
        {QStringLiteral("1,200"), 0},   {QStringLiteral("0x10"), 0},    {QStringLiteral("."), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseArea(c.text), c.area) << c.text.toStdString();
    // A plain decimal of many digits is still a finite number.
    EXPECT_TRUE(std::isfinite(parseArea(QString(400, QLatin1Char('9')))));
}

// Whatever stands between two runs of digits counts as a separator, be it a comma, a space, a
// hyphen or a word, and the runs are joined with "،". The digits become Latin but stay text, which
// is why "07" keeps its zero. Text without a digit gives an empty string.
TEST(UnitForm, UnitNumbersAreTheDigitRunsJoined)
{
    struct Case {
        QString typed;
        QString stored;
    } cases[] = {
        {QStringLiteral("۱،۳،۵"), QStringLiteral("1،3،5")},
        {QStringLiteral("1 3 5"), QStringLiteral("1،3،5")},
        {QStringLiteral("۱ و ۳ و ۵"), QStringLiteral("1،3،5")},
        {QStringLiteral("1-3,5"), QStringLiteral("1،3،5")},
        {QStringLiteral("واحد ۱۲"), QStringLiteral("12")},
        {QStringLiteral("07"), QStringLiteral("07")},
        {QStringLiteral("بدون شماره"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeUnitNumbers(c.typed), c.stored) << c.typed.toStdString();
}

// Both checks drop everything but digits before counting, so " - " is the same as an empty field.
// They differ in that case alone: the resident's number is required, the owner's may be missing.
// Ten digits are enough, which lets a number pass without its leading zero, and the twelve of the
// +98 form pass too.
TEST(UnitForm, PhoneChecksCountDigitsOnly)
{
    const QString required = QStringLiteral("شماره موبایل الزامی است");
    const QString invalid = QStringLiteral("شماره موبایل معتبر نیست");
    struct Case {
        QString typed;
        std::optional<QString> mobile;
        std::optional<QString> owner;
    } cases[] = {
        {QString(), required, std::nullopt},
        {QStringLiteral(" - "), required, std::nullopt},
        {QStringLiteral("۰۹۱۲ ۳۴۵ ۶۷"), invalid, invalid},            // nine digits
        {QStringLiteral("۰۹۱۲ ۳۴۵ ۶۷۸"), std::nullopt, std::nullopt}, // ten
        {QStringLiteral("0912-345-6789"), std::nullopt, std::nullopt},
        {QStringLiteral("+98 912 345 6789"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mobileError(c.typed), c.mobile) << c.typed.toStdString();
        EXPECT_EQ(ownerMobileError(c.typed), c.owner) << c.typed.toStdString();
    }
}

TEST(UnitForm, OpensWithStoredValuesAsTheFieldsShowThem)
{
    Unit u;
    u.name = QStringLiteral("علی");
    u.phone = QStringLiteral("09121234567");
    u.cardNumber = QStringLiteral("6037991234567890");
    u.unitNumber = QStringLiteral("1،3");
    u.floor = QStringLiteral("2");
    u.area = 85.5;
    u.monthlyCharge = 750000;
    u.ownerPhone = QStringLiteral("09350000000");
    u.residents = 4;
    u.unitCount = 2;
    // With isOwner false the owner's phone belongs to somebody other than the resident, so the
    // form has to carry it.
    u.isOwner = false;
    u.isManager = true;
    const UnitForm f = UnitForm::of(u);
    EXPECT_EQ(f.mobile, QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"));
    EXPECT_EQ(f.cardNumber, QStringLiteral("۶۰۳۷-۹۹۱۲-۳۴۵۶-۷۸۹۰"));
    EXPECT_EQ(f.unitNumbers, QStringLiteral("۱،۳"));
    EXPECT_EQ(f.floor, QStringLiteral("۲"));
    // The field shows a point between the Persian digits, unlike the card line from
    // unitFiguresLine, which shows "٫".
    EXPECT_EQ(f.area, QStringLiteral("۸۵.۵"));
    // Here "،" groups thousands, while in unitNumbers the same character separates two numbers;
    // the fields can't share one parser.
    EXPECT_EQ(f.monthlyCharge, QStringLiteral("۷۵۰،۰۰۰"));
    EXPECT_EQ(f.ownerMobile, QStringLiteral("۰۹۳۵۰۰۰۰۰۰۰"));
    EXPECT_EQ(f.residents, 4);
    EXPECT_EQ(f.unitCount, 2);
    EXPECT_FALSE(f.isOwner);
    EXPECT_TRUE(f.isManager);

    // A whole area gets no decimal part. Zero and infinity give an empty field, in line with
    // parseArea, which reads empty text as 0.
    EXPECT_EQ(areaFieldText(120), QStringLiteral("۱۲۰"));
    EXPECT_EQ(areaFieldText(0), QString());
    EXPECT_EQ(areaFieldText(std::numeric_limits<double>::infinity()), QString());
    // A charge of 0 is shown as an empty field too, not as "۰".
    u.monthlyCharge = 0;
    EXPECT_EQ(UnitForm::of(u).monthlyCharge, QString());

    // Without a unit the form starts with the defaults for a new one: one resident, one unit,
    // owner-occupied, not the manager.
    const UnitForm blank = UnitForm::of(std::nullopt);
    EXPECT_EQ(blank.residents, 1);
    EXPECT_EQ(blank.unitCount, 1);
    EXPECT_TRUE(blank.isOwner);
    EXPECT_FALSE(blank.isManager);
}

TEST(UnitForm, SavesTheStoredForms)
{
    UnitForm f;
    f.name = QStringLiteral("  مریم  ");
    f.mobile = QStringLiteral("۰۹۱۲ ۱۲۳ ۴۵۶۷");
    f.cardNumber = QStringLiteral("۶۰۳۷-۹۹۱۲-۳۴۵۶-۷۸۹۰");
    f.unitNumbers = QStringLiteral("۱ و ۳ و ۵");
    // The floor keeps its digits and loses the word before them.
    f.floor = QStringLiteral("طبقه ۲");
    f.note = QStringLiteral(" یادداشت ");
    f.area = QStringLiteral("۸۵٫۵");
    f.monthlyCharge = QStringLiteral("۷۵۰،۰۰۰");
    f.ownerName = QStringLiteral(" مالک ");
    f.ownerMobile = QStringLiteral("۰۹۳۵ ۰۰۰ ۰۰۰۰");
    f.isOwner = false;
    // No existing unit is passed, so the id and the creation time come from the last two
    // arguments.
    const Unit u = f.toUnit(QStringLiteral("b1"), std::nullopt, QStringLiteral("u-new"), 77);
    EXPECT_EQ(u.id, QStringLiteral("u-new"));
    EXPECT_EQ(u.buildingId, QStringLiteral("b1"));
    EXPECT_EQ(u.name, QStringLiteral("مریم"));
    EXPECT_EQ(u.phone, QStringLiteral("09121234567"));
    EXPECT_EQ(u.cardNumber, QStringLiteral("6037991234567890"));
    EXPECT_EQ(u.unitNumber, QStringLiteral("1،3،5"));
    EXPECT_EQ(u.floor, QStringLiteral("2"));
    EXPECT_EQ(u.note, QStringLiteral("یادداشت"));
    EXPECT_EQ(u.area, 85.5);
    EXPECT_EQ(u.monthlyCharge, 750000);
    EXPECT_EQ(u.ownerName, QStringLiteral("مالک"));
    EXPECT_EQ(u.ownerPhone, QStringLiteral("09350000000"));
    EXPECT_EQ(u.createdAt, 77);
    // toUnit leaves the update time at 0; after saveUnitWithHistory the returned unit has the
    // current time there.
    EXPECT_EQ(u.updatedAt, 0);

    // Owner-occupied: the owner's fields are saved empty even when they were typed.
    f.isOwner = true;
    // Now u is passed as the existing unit. Its id and createdAt win, and the new id and the time
    // 99 go unused, so an edit can't change a unit's identity or age.
    const Unit owned = f.toUnit(QStringLiteral("b1"), u, QStringLiteral("ignored"), 99);
    EXPECT_TRUE(owned.ownerName.isEmpty());
    EXPECT_TRUE(owned.ownerPhone.isEmpty());
    EXPECT_EQ(owned.id, QStringLiteral("u-new"));
    EXPECT_EQ(owned.createdAt, 77);
    // Text that parseArea refuses does not stop toUnit; the area is stored as 0.
    f.area = QStringLiteral("inf");
    EXPECT_EQ(f.toUnit(QStringLiteral("b1"), std::nullopt, QStringLiteral("x"), 1).area, 0.0);
}

TEST(UnitForm, ValidatesOwnerMobileOnlyWhileItShows)
{
    // A fresh form is owner-occupied by default, which is what makes the short owner number below
    // harmless until isOwner is cleared.
    UnitForm f;
    EXPECT_EQ(f.validate().name, QStringLiteral("نام الزامی است"));
    EXPECT_EQ(f.validate().mobile, QStringLiteral("شماره موبایل الزامی است"));
    f.name = QStringLiteral("علی");
    f.mobile = QStringLiteral("09121234567");
    f.ownerMobile = QStringLiteral("123");
    EXPECT_TRUE(f.validate().ok()); // owner-occupied: the owner's field is hidden
    f.isOwner = false;
    EXPECT_EQ(f.validate().ownerMobile, QStringLiteral("شماره موبایل معتبر نیست"));
    // An empty owner number is valid even while the field shows; a number with too few digits is
    // not.
    f.ownerMobile.clear();
    EXPECT_TRUE(f.validate().ok());
}

TEST(UnitForm, SaveAndNextProposesTheFollowingNumber)
{
    UnitForm f;
    f.name = QStringLiteral("علی");
    f.mobile = QStringLiteral("09121234567");
    f.cardNumber = QStringLiteral("6037");
    f.note = QStringLiteral("n");
    f.ownerName = QStringLiteral("o");
    f.ownerMobile = QStringLiteral("0935");
    f.floor = QStringLiteral("۲");
    f.area = QStringLiteral("۸۵");
    f.monthlyCharge = QStringLiteral("۵۰۰،۰۰۰");
    // This and the next values differ from the defaults, so the checks below can tell a field that
    // was kept from one that was reset.
    f.isOwner = false;
    f.isManager = true;
    f.residents = 4;
    f.unitCount = 3;
    f.unitNumbers = QStringLiteral("۱ ۳ ۵");
    const Unit saved = f.toUnit(QStringLiteral("b1"), std::nullopt, QStringLiteral("u1"), 1);
    // The next number is taken from the saved unit, not from the text in the form, so toUnit has
    // to run first. "۱ ۳ ۵" is stored as "1،3،5", and 5 + 1 is shown as "۶".
    f.prepareNext(saved);
    EXPECT_EQ(f.unitNumbers, QStringLiteral("۶"));
    EXPECT_TRUE(f.name.isEmpty() && f.mobile.isEmpty() && f.cardNumber.isEmpty() && f.note.isEmpty() &&
                f.ownerName.isEmpty() && f.ownerMobile.isEmpty());
    EXPECT_EQ(f.residents, 1);
    EXPECT_EQ(f.unitCount, 1);
    EXPECT_FALSE(f.isManager);
    // Floor, area, charge and the owner-occupied switch carry over to the next unit; what
    // describes the people is cleared or set back to its default.
    EXPECT_EQ(f.floor, QStringLiteral("۲"));
    EXPECT_EQ(f.area, QStringLiteral("۸۵"));
    EXPECT_EQ(f.monthlyCharge, QStringLiteral("۵۰۰،۰۰۰"));
    EXPECT_FALSE(f.isOwner);

    // With no number to count from, nothing is proposed and the field is left empty.
    Unit none = saved;
    none.unitNumber.clear();
    f.prepareNext(none);
    EXPECT_EQ(f.unitNumbers, QString());
    // Twenty nines don't fit in 64 bits, so there is no following number, rather than a wrapped
    // one.
    none.unitNumber = QStringLiteral("99999999999999999999");
    EXPECT_EQ(nextUnitNumber(none), std::nullopt);
    // The label in the message joins the number, in Persian digits, and the resident's name.
    EXPECT_EQ(unitSavedNextMessage(saved),
              QStringLiteral("واحد «واحد ۱،۳،۵ — علی» ثبت شد؛ واحد بعدی را وارد کنید."));
}

TEST(UnitForm, ResidentChangeIgnoresSpacesAndOtherFields)
{
    Unit stored;
    stored.name = QStringLiteral("علی رضایی");
    // Names are compared after trimming, so stray spaces typed around the same name don't raise
    // the question about the former resident.
    EXPECT_FALSE(residentChanged(stored, QStringLiteral("  علی رضایی ")));
    EXPECT_TRUE(residentChanged(stored, QStringLiteral("مریم")));
    EXPECT_EQ(
        residentChangeMessage(stored, QStringLiteral(" مریم ")),
        QStringLiteral("نام ساکن از «علی رضایی» به «مریم» تغییر کرده. ساکن قبلی در «تاریخچه ساکنین» این "
                       "واحد ثبت شود؟"));
    // This unit has no number, so its label is the name alone.
    EXPECT_EQ(unitDeletedMessage(stored), QStringLiteral("واحد «علی رضایی» حذف شد."));
}

class UnitSaveTest : public AccountingFixture {};

TEST_F(UnitSaveTest, FormerResidentStartsWhereTheNewestRowEnded)
{
    addBuilding(QStringLiteral("b1"));
    Unit u = addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    // Moving the creation back 100 days keeps the start of the stay apart from its end at now.
    u.createdAt = now - 100 * testing_support::kDay;
    u = store->saveUnit(u, false);

    // With no history yet, the resident is taken to have lived here since the unit was created.
    const UnitHistoryEntry first = formerResidentEntry(*store, u, QStringLiteral("h1"), now);
    EXPECT_EQ(first.fromDate, u.createdAt);
    EXPECT_EQ(first.toDate, now);
    EXPECT_EQ(first.createdAt, now);
    EXPECT_EQ(first.unitId, u.id);
    EXPECT_EQ(first.name, u.name);
    store->addUnitHistoryEntry(first);

    // This row is written after h1 but ends 50 days earlier. Picking the row by order of writing
    // would start the next stay at now - 50 days, overlapping the one already recorded.
    UnitHistoryEntry older = first;
    older.id = QStringLiteral("h0");
    older.toDate = now - 50 * testing_support::kDay;
    store->addUnitHistoryEntry(older);
    const UnitHistoryEntry second = formerResidentEntry(*store, u, QStringLiteral("h2"), now + 5);
    EXPECT_EQ(second.fromDate, now); // the newest row by toDate, not the last written
}

TEST_F(UnitSaveTest, ResidentHistoryAndUnitGoInOneTransaction)
{
    addBuilding(QStringLiteral("b1"));
    const Unit stored = addUnit(QStringLiteral("u1"), QStringLiteral("1"));
    Unit renamed = stored;
    renamed.name = QStringLiteral("مریم");
    // Built from the unit as it was before the rename, so that the row holds the old name.
    const UnitHistoryEntry former = formerResidentEntry(*store, stored, QStringLiteral("h1"), now);

    // The unit's own write is made to fail. The history row must then be absent from the table and
    // from the store's memory, the unit must keep its old name, and no notification may go out.
    failWritesTo(QStringLiteral("units"));
    const int before = notifications;
    EXPECT_ANY_THROW(saveUnitWithHistory(*store, renamed, false, former));
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM unit_history")), 0);
    EXPECT_TRUE(store->unitHistory().isEmpty());
    EXPECT_EQ(store->unitIncludingPending(QStringLiteral("u1"))->name, stored.name);
    dropFailure();

    // Moves the clock so that the new update time can't be mistaken for the earlier one.
    now += 1000;
    const Unit saved = saveUnitWithHistory(*store, renamed, false, former);
    // Two rows are written but one notification goes out.
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(saved.updatedAt, now);
    EXPECT_EQ(store->unitIncludingPending(QStringLiteral("u1"))->name, QStringLiteral("مریم"));
    ASSERT_EQ(store->historyOfUnit(QStringLiteral("u1")).size(), 1);
    EXPECT_EQ(store->historyOfUnit(QStringLiteral("u1")).first().name, stored.name);
    // Reads the result through a second store, so that it is not just the first one's memory that
    // is checked.
    auto other = reloaded();
    EXPECT_EQ(other->unitIncludingPending(QStringLiteral("u1"))->name, QStringLiteral("مریم"));
    EXPECT_EQ(other->unitHistory().size(), 1);

    // Without a former resident it is a plain save.
    renamed.note = QStringLiteral("n");
    saveUnitWithHistory(*store, renamed, false, std::nullopt);
    EXPECT_EQ(store->unitHistory().size(), 1);
    EXPECT_EQ(store->unitIncludingPending(QStringLiteral("u1"))->note, QStringLiteral("n"));
}
