#pragma once

// A building of five unit records for the invoice tests:
//   u1  "1"      owner-occupied, 2 residents, 100 m²
//   u2  "2، 3"   one record for two apartments, 3 residents, 80 m²
//   u3  "4"      no area recorded, 1 resident
//   u4  "5"      rented: the owner lives elsewhere (owner phone), 4 residents, 120 m²
//   u5  "6"      2 residents, 60.5 m²

#include "core/accounting.h"
#include "core/jalali.h"
#include "core/store.h"
#include "core/store_fixture.h"

#include <QStringList>

class InvoiceTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store->saveBuilding(fx::building("b1"), true);
        addUnit("u1", "1", 2, 100.0);
        addUnit("u2", "2، 3", 3, 80.0, 2);
        addUnit("u3", "4", 1, 0.0);
        ravelto::Unit rented = makeUnit("u4", "5", 4, 120.0);
        rented.isOwner = false;
        rented.ownerName = "مالک پنج";
        rented.ownerPhone = "09120000005";
        store->saveUnit(rented, true);
        addUnit("u5", "6", 2, 60.5);
        units = ravelto::unitsOfBuilding(*store, "b1");
    }

    static ravelto::Unit makeUnit(const QString &id, const QString &number, qint64 residents, double area,
                                  qint64 unitCount = 1)
    {
        ravelto::Unit u = fx::unit(id, "b1", number);
        u.name = QStringLiteral("ساکن ") + id;
        u.residents = residents;
        u.area = area;
        u.unitCount = unitCount;
        return u;
    }
    void addUnit(const QString &id, const QString &number, qint64 residents, double area,
                 qint64 unitCount = 1)
    {
        store->saveUnit(makeUnit(id, number, residents, area, unitCount), true);
    }

    static ravelto::InvoiceItem makeItem(const QString &id, qint64 amount, ravelto::SplitMethod method,
                                         const QStringList &included)
    {
        ravelto::InvoiceItem item;
        item.id = id;
        item.title = id;
        item.amount = amount;
        item.splitMethod = method;
        item.includedUnitIds = included;
        return item;
    }

    // Noon of a Jalali day in local time.
    static qint64 jalali(int year, int month, int day, int hour = 12)
    {
        return QDateTime(ravelto::fromJalali(year, month, day), QTime(hour, 0)).toMSecsSinceEpoch();
    }

    // A new invoice of b1 saved through saveInvoice; its items get ids of their own.
    ravelto::Invoice addInvoice(const QString &id, qint64 date, QList<ravelto::InvoiceItem> items)
    {
        ravelto::Invoice inv = fx::invoice(id, "b1", date);
        inv.createdAt = clock;
        for (ravelto::InvoiceItem &item : items) {
            item.id = id + QLatin1Char(':') + item.id;
            item.invoiceId = id;
        }
        ravelto::saveInvoice(*store, inv, items, true);
        return inv;
    }

    const QStringList allUnits{"u1", "u2", "u3", "u4", "u5"};
    QList<ravelto::Unit> units;
};
