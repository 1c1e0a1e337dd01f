/*
 * Checks the form logic behind editing a building, without a window or a store: of() turns a
 * Building into field texts, toBuilding() turns the texts back into a Building, and free functions
 * judge the name and word the delete question. The id and time handed to toBuilding() serve a new
 * building and give way to the stored ones on an edit. A charge of 0 opens as an empty text, and a
 * text without digits saves as 0.
 */
#include "buildings/building_form.h"

#include <gtest/gtest.h>

using namespace ravelto;

TEST(RequireName, RefusesBlankNamesOnly)
{
    const QString message = QStringLiteral("نام الزامی است");
    struct Case {
        QString text;
        bool refused;
    } cases[] = {
        {QString(), true},
        {QStringLiteral(""), true},
        {QStringLiteral("   "), true},
        {QStringLiteral("\t\n "), true},
        {QStringLiteral("برج"), false},
        {QStringLiteral("  برج  "), false},
        {QStringLiteral("۷"), false},
    };
    // A name with spaces around it passes here; removing them is left to toBuilding().
    for (const Case &c : cases) {
        const std::optional<QString> error = requireName(c.text);
        EXPECT_EQ(error.has_value(), c.refused) << c.text.toStdString();
        if (error) {
            EXPECT_EQ(*error, message);
        }
    }
}

TEST(BuildingForm, OpensWithTheBuildingsTextsAndTheChargeGrouped)
{
    Building b;
    b.id = QStringLiteral("b1");
    b.name = QStringLiteral("برج آسمان");
    b.address = QStringLiteral("خیابان ۱");
    b.note = QStringLiteral("یادداشت");
    b.monthlyCharge = 1'200'000;
    const BuildingForm form = BuildingForm::of(b);
    EXPECT_EQ(form.name, b.name);
    EXPECT_EQ(form.address, b.address);
    EXPECT_EQ(form.note, b.note);
    EXPECT_EQ(form.monthlyCharge, QStringLiteral("۱،۲۰۰،۰۰۰"));

    b.monthlyCharge = 0;
    EXPECT_EQ(BuildingForm::of(b).monthlyCharge, QString());
    const BuildingForm blank = BuildingForm::of(std::nullopt);
    EXPECT_TRUE(blank.name.isEmpty() && blank.address.isEmpty() && blank.note.isEmpty() &&
                blank.monthlyCharge.isEmpty());
}

TEST(BuildingForm, SavesTrimmedTextsAndTheChargeInAnyDigits)
{
    BuildingForm form;
    form.name = QStringLiteral("  برج  ");
    form.address = QStringLiteral(" آدرس ");
    form.note = QStringLiteral("\tیادداشت ");
    // The three texts differ only in digits and separators, so each must give 1200000. The first
    // is also what of() shows for that charge, so opening and saving is a round trip.
    for (const QString &typed :
         {QStringLiteral("۱،۲۰۰،۰۰۰"), QStringLiteral("1200000"), QStringLiteral("1,200,000")}) {
        form.monthlyCharge = typed;
        const Building b = form.toBuilding(std::nullopt, QStringLiteral("new-id"), 42);
        EXPECT_EQ(b.monthlyCharge, 1'200'000) << typed.toStdString();
        EXPECT_EQ(b.name, QStringLiteral("برج"));
        EXPECT_EQ(b.address, QStringLiteral("آدرس"));
        EXPECT_EQ(b.note, QStringLiteral("یادداشت"));
        EXPECT_EQ(b.id, QStringLiteral("new-id"));
        EXPECT_EQ(b.createdAt, 42);
        EXPECT_EQ(b.updatedAt, 0);
    }
    form.monthlyCharge = QStringLiteral("بدون رقم");
    EXPECT_EQ(form.toBuilding(std::nullopt, QStringLiteral("x"), 1).monthlyCharge, 0);
}

TEST(BuildingForm, EditingKeepsIdAndCreation)
{
    Building stored;
    stored.id = QStringLiteral("b7");
    stored.createdAt = 1000;
    // Nonzero on purpose: it shows that toBuilding() does not carry updatedAt over, since the
    // result has 0.
    stored.updatedAt = 2000;
    BuildingForm form = BuildingForm::of(stored);
    form.name = QStringLiteral("نو");
    // With a stored building passed in, the other two arguments have no effect: the id stays b7
    // and createdAt stays 1000, not 99.
    const Building b = form.toBuilding(stored, QStringLiteral("ignored"), 99);
    EXPECT_EQ(b.id, QStringLiteral("b7"));
    EXPECT_EQ(b.createdAt, 1000);
    EXPECT_EQ(b.updatedAt, 0);
}

TEST(BuildingForm, DeleteQuestionNamesTheStoredBuilding)
{
    Building b;
    b.name = QStringLiteral("برج آسمان");
    EXPECT_EQ(buildingDeleteMessage(b),
              QStringLiteral("همه واحدها، فاکتورها و سوابق «برج آسمان» برای همیشه حذف "
                             "می\u200Cشود. ادامه می\u200Cدهید؟"));
}
