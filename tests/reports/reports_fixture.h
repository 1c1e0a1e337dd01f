#pragma once

// One building with the cases the messages and the report must tell apart: a
// unit whose owner lives elsewhere, a record of two apartments, a unit that paid
// an item for the others, and a partly paid unit.
//
//   u1 "1"    علی, owner رضا lives elsewhere
//   u2 "3،4"  مریم, two apartments
//   u3 "5"    سارا, paid the lift service for everyone, has a card
//   u4 "6"    حسن, paid 100,000 of his share on i1; phone typed in Persian digits
//
//   i1 "هزینه‌های مهر", 1 Mehr 1403
//      قبض آب 1,200,000 (water, fund, resident): u1 240k, u2 480k (3،4), u3 240k, u4 240k
//      تعمیر پمپ 400,000 (repairs, fund, owner): 100k each, u2 for apartment 3 only
//      سرویس آسانسور 300,000 (elevator, paid by u3): u1 60k, u2 120k, u3 60k, u4 60k
//   i2 "نظافت راه‌پله", 10 Mehr 1403
//      نظافت 500,000 (cleaning, fund): u2 250k (apartment 3 only), u4 250k

#include "core/accounting_fixture.h"

#include <QString>

namespace ravelto::testing_support {

class ReportsFixture : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        Building b;
        b.id = QStringLiteral("b1");
        b.name = QStringLiteral("برج یاس");
        building = store->saveBuilding(b, true);

        BankCard card;
        card.id = QStringLiteral("card1");
        card.holderName = QStringLiteral("مدیر ساختمان");
        card.bankName = QStringLiteral("ملت");
        card.cardNumber = QStringLiteral("6037991234567890");
        card.isDefault = true;
        store->saveBankCard(card, true);

        u1 = unit(QStringLiteral("u1"), QStringLiteral("1"), QStringLiteral("علی"),
                  QStringLiteral("0912 111 2222"));
        u1.isOwner = false;
        u1.ownerName = QStringLiteral("رضا");
        u1.ownerPhone = QStringLiteral("+98 935 000 0001");
        u1 = saveUnit(u1);
        u2 = unit(QStringLiteral("u2"), QStringLiteral("3،4"), QStringLiteral("مریم"),
                  QStringLiteral("09123334444"));
        u2.unitCount = 2;
        u2.area = 85.5;
        u2.residents = 3;
        u2 = saveUnit(u2);
        u3 = unit(QStringLiteral("u3"), QStringLiteral("5"), QStringLiteral("سارا"),
                  QStringLiteral("09125556666"));
        u3.cardNumber = QStringLiteral("5022291011112222");
        u3.area = 120;
        u3 = saveUnit(u3);
        u4 = unit(QStringLiteral("u4"), QStringLiteral("6"), QStringLiteral("حسن"),
                  QStringLiteral("۰۹۱۲۷۷۷۸۸۸۸"));
        u4 = saveUnit(u4);

        const QStringList all{u1.id, u2.id, u3.id, u4.id};
        InvoiceItem water = makeItem(QStringLiteral("water"), QStringLiteral("i1"), 1'200'000, all);
        water.category = QStringLiteral("water");
        water.title = QStringLiteral("قبض آب");
        water.unitSubsets.insert(u2.id, {QStringLiteral("3"), QStringLiteral("4")});
        InvoiceItem repair = makeItem(QStringLiteral("repair"), QStringLiteral("i1"), 400'000, all);
        repair.category = QStringLiteral("repairs");
        repair.title = QStringLiteral("تعمیر پمپ");
        repair.responsible = ItemResponsible::owner;
        repair.unitSubsets.insert(u2.id, {QStringLiteral("3")});
        InvoiceItem lift = makeItem(QStringLiteral("lift"), QStringLiteral("i1"), 300'000, all, u3.id);
        lift.category = QStringLiteral("elevator");
        lift.title = QStringLiteral("سرویس آسانسور");
        i1 = addTitled(QStringLiteral("i1"), QStringLiteral("هزینه‌های مهر"),
                       jalaliNoon(1403, 7, 1), {water, repair, lift});

        InvoiceItem cleaning =
            makeItem(QStringLiteral("clean"), QStringLiteral("i2"), 500'000, {u2.id, u4.id});
        cleaning.category = QStringLiteral("cleaning");
        cleaning.title = QStringLiteral("نظافت");
        cleaning.unitSubsets.insert(u2.id, {QStringLiteral("3")});
        i2 = addTitled(QStringLiteral("i2"), QStringLiteral("نظافت راه‌پله"),
                       jalaliNoon(1403, 7, 10), {cleaning});

        addPartialPayment(*store, i1.id, u4.id, 100'000);
    }

    Invoice addTitled(const QString &id, const QString &title, qint64 date, const QList<InvoiceItem> &items)
    {
        Invoice inv = makeInvoice(id, date);
        inv.title = title;
        saveInvoice(*store, inv, items, true);
        return inv;
    }

    Unit unit(const QString &id, const QString &number, const QString &name, const QString &phone)
    {
        Unit u;
        u.id = id;
        u.buildingId = QStringLiteral("b1");
        u.unitNumber = number;
        u.name = name;
        u.phone = phone;
        return u;
    }

    // The stored copy (after writes that stamp it).
    const Unit &stored(const Unit &u) const { return *store->unitIncludingPending(u.id); }

    Building building;
    Unit u1, u2, u3, u4;
    Invoice i1, i2;
};

} // namespace ravelto::testing_support
