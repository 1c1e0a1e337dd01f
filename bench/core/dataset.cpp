/*
 * Writes a repeatable set of rows into a database inside one transaction, then serves it as a
 * loaded store and adds up home figures from it. Ids come from a running counter and dates from a
 * fixed start, so neither the clock nor chance affects the rows. Most records go through prepared
 * inserts built from their own column lists. The loaded set is built once per scale: the rows must
 * be written before the store loads, since they bypass it.
 */
#include "dataset.h"

#include "core/accounting.h"
#include "core/database.h"
#include "core/records.h"
#include "core/store.h"

#include <map>

namespace {

using namespace ravelto;

// UUID-shaped ids (36 characters), deterministic per kind and counter.
QString makeId(int kind, qint64 n)
{
    // Kind 1 with n = 1 gives 00001001-0000-4000-8000-000000000001. The cast matches the argument
    // to %llx, which takes an unsigned long long.
    return QString::asprintf("%08x-0000-4000-8000-%012llx", unsigned(0x1000 + kind), (unsigned long long)n);
}

constexpr qint64 kDay = 86400000;
constexpr qint64 kStart = 1577836800000; // 2020-01-01

// Binds by position alone, so values() must list the fields in the same order as columns().
// Parameters count from 1, the list from 0.
template <class R> void put(Statement &st, const R &record)
{
    const QVariantList values = record.values();
    for (qsizetype i = 0; i < values.size(); ++i)
        st.bind(int(i + 1), values[i]);
    st.run();
}

// For a table t with columns a, b and c this prepares INSERT INTO t (a,b,c) VALUES (?,?,?), so a
// new column in the record needs no change here.
template <class R> Statement insertFor(AppDatabase &db)
{
    QString sql = QStringLiteral("INSERT INTO ") + QLatin1String(R::kTable) + QStringLiteral(" (") +
                  R::columns().join(QLatin1Char(',')) + QStringLiteral(") VALUES (");
    for (qsizetype i = 0; i < R::columns().size(); ++i)
        sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return db.prepare(sql + QLatin1Char(')'));
}

} // namespace

DatasetSummary generateDataset(AppDatabase &db, int scale)
{
    DatasetSummary s;
    qint64 counter = 0;
    // One counter runs through all kinds, so adding or moving a call to next() changes the id of
    // every row generated after it.
    auto next = [&](int kind) { return makeId(kind, ++counter); };
    static const char *categories[] = {"water", "electricity", "gas", "cleaning", "charge"};
    // Matched by index with the categories. The method is only stored on the item; the shares
    // below are equal parts whichever one it names.
    static const SplitMethod methods[] = {SplitMethod::perUnit, SplitMethod::perResidents,
                                          SplitMethod::perArea, SplitMethod::perUnit, SplitMethod::perUnit};

    // Holds every insert until the commit near the end; otherwise SQLite would commit each row by
    // itself, which is far slower.
    Transaction tx(db);
    Statement insBuilding = insertFor<Building>(db);
    Statement insUnit = insertFor<Unit>(db);
    Statement insInvoice = insertFor<Invoice>(db);
    Statement insItem = insertFor<InvoiceItem>(db);
    Statement insShare = insertFor<ItemShare>(db);
    Statement insPayment = insertFor<UnitPayment>(db);
    Statement insLedger = insertFor<LedgerEntry>(db);
    Statement insFund = insertFor<FundEntry>(db);
    Statement insHistory = insertFor<UnitHistoryEntry>(db);
    Statement insTemplate = insertFor<InvoiceTemplate>(db);

    for (int b = 0; b < 10 * scale; ++b) {
        Building building;
        building.id = next(1);
        building.name = QStringLiteral("ساختمان %1").arg(b + 1);
        building.address = QStringLiteral("تهران، خیابان %1").arg(b + 1);
        building.monthlyCharge = 500000;
        building.createdAt = kStart + b * kDay;
        building.updatedAt = building.createdAt;
        put(insBuilding, building);
        ++s.buildings;
        s.buildingIds.append(building.id);

        QList<Unit> units;
        for (int u = 0; u < 40; ++u) {
            Unit unit;
            unit.id = next(2);
            unit.buildingId = building.id;
            unit.name = QStringLiteral("ساکن %1").arg(u + 1);
            // The 100 numbers per building leave room for its 40 units, so phones do not repeat:
            // building index 1, unit index 5 gives 09121000105.
            unit.phone = QStringLiteral("0912%1").arg(1000000 + b * 100 + u);
            unit.residents = 1 + u % 5;
            unit.unitNumber = QString::number(u + 1);
            unit.floor = QString::number(u / 4 + 1);
            // False for unit indexes 0, 3, 6 and so on, 14 of the 40; just these get an owner name
            // of their own.
            unit.isOwner = u % 3 != 0;
            unit.area = 60.0 + (u % 7) * 12.5;
            unit.ownerName = unit.isOwner ? QString() : QStringLiteral("مالک %1").arg(u + 1);
            unit.createdAt = building.createdAt + u;
            unit.updatedAt = unit.createdAt;
            put(insUnit, unit);
            units.append(unit);
            ++s.units;
            if (b == 0)
                s.unitIds.append(unit.id);

            for (int h = 0; h < 2; ++h) {
                UnitHistoryEntry entry;
                entry.id = next(3);
                entry.unitId = unit.id;
                entry.name = QStringLiteral("ساکن قبلی %1").arg(h + 1);
                // The two stays cover days 0 to 300 and 365 to 665 from the start, so they never
                // overlap.
                entry.fromDate = kStart + h * 365 * kDay;
                entry.toDate = entry.fromDate + 300 * kDay;
                entry.createdAt = entry.toDate;
                entry.updatedAt = entry.toDate;
                put(insHistory, entry);
                ++s.history;
            }
        }
        QStringList unitIds;
        for (const Unit &u : units)
            unitIds.append(u.id);

        for (int m = 0; m < 60; ++m) {
            Invoice invoice;
            invoice.id = next(4);
            invoice.buildingId = building.id;
            invoice.title = QStringLiteral("هزینه‌های ماه %1").arg(m + 1);
            invoice.date = kStart + m * 30 * kDay;
            // Together with the payment rule below this gives three groups: months 0 to 49 settled
            // and paid, 50 to 54 open though every unit is marked paid, and 55 to 59 open with
            // unpaid units.
            invoice.status = m < 50 ? InvoiceStatus::settled : InvoiceStatus::open;
            invoice.createdAt = invoice.date;
            invoice.updatedAt = invoice.date;
            put(insInvoice, invoice);
            ++s.invoices;
            if (b == 0)
                s.invoiceIds.append(invoice.id);

            for (int i = 0; i < 5; ++i) {
                InvoiceItem item;
                item.id = next(5);
                item.invoiceId = invoice.id;
                item.category = QLatin1String(categories[i]);
                item.title = QStringLiteral("هزینه %1").arg(i + 1);
                item.amount = 4000000 + i * 250000 + m * 1000;
                item.splitMethod = methods[i];
                item.includedUnitIds = unitIds;
                put(insItem, item);
                ++s.items;
                // The division leaves no remainder, because each term of the amount is a multiple
                // of 40: item 1 of month 2 is 4,252,000, or 106,300 per unit. Other amounts or
                // unit counts could make the shares fall short of the item.
                const qint64 each = item.amount / units.size();
                for (const Unit &u : units) {
                    put(insShare, ItemShare{next(6), invoice.id, item.id, u.id, each});
                    ++s.shares;
                }
            }
            for (int u = 0; u < units.size(); ++u) {
                UnitPayment p;
                p.id = next(7);
                p.invoiceId = invoice.id;
                p.unitId = units[u].id;
                // In the last five months a quarter of the units have paid in full, a quarter have
                // paid 100,000 and half have paid nothing; the unpaid ones still get a row. Where
                // there is a history, its parts add up to paidAmount.
                const bool paid = m < 55 || u % 4 == 0;
                p.paid = paid;
                if (paid) {
                    p.paidAt = invoice.date + 5 * kDay;
                    p.paidAmount = 500000;
                    p.history = {{250000, invoice.date + 2 * kDay}, {250000, invoice.date + 5 * kDay}};
                } else if (u % 4 == 1) {
                    p.paidAmount = 100000;
                    p.history = {{100000, invoice.date + 3 * kDay}};
                }
                p.updatedAt = invoice.date + 5 * kDay;
                put(insPayment, p);
                ++s.payments;
            }
        }

        for (int u = 0; u < units.size(); ++u) {
            for (int l = 0; l < 5; ++l) {
                LedgerEntry e;
                e.id = next(8);
                e.buildingId = building.id;
                e.unitId = units[u].id;
                // The amounts run debit 10,000, credit 20,000, debit 30,000, credit 40,000, debit
                // 50,000. The first three are settled, which leaves one open credit and one open
                // debit per unit.
                e.type = l % 2 ? LedgerType::credit : LedgerType::debit;
                e.amount = 10000 * (l + 1);
                e.title = QStringLiteral("ثبت دستی %1").arg(l + 1);
                e.date = kStart + (u * 5 + l) * kDay;
                e.settled = l < 3;
                e.createdAt = e.date;
                e.updatedAt = e.date;
                put(insLedger, e);
                ++s.ledger;
            }
        }
        for (int f = 0; f < 100; ++f) {
            FundEntry e;
            e.id = next(9);
            e.buildingId = building.id;
            // Every third entry, from the first on, is a withdrawal. Over the 100 entries deposits
            // come to 26,000,000 and withdrawals to 13,500,000.
            e.type = f % 3 ? FundEntryType::deposit : FundEntryType::withdraw;
            e.amount = 100000 * (f % 7 + 1);
            e.title = QStringLiteral("صندوق %1").arg(f + 1);
            e.date = kStart + f * 17 * kDay;
            e.createdAt = e.date;
            e.updatedAt = e.date;
            put(insFund, e);
            ++s.fund;
        }
        for (int t = 0; t < 2; ++t) {
            InvoiceTemplate tpl;
            tpl.id = next(10);
            tpl.buildingId = building.id;
            tpl.title = QStringLiteral("الگو %1").arg(t + 1);
            // These items live inside the template's record: they get no invoice id, no row
            // through insItem and no place in the item count.
            for (int i = 0; i < 3; ++i) {
                InvoiceItem item;
                item.id = next(5);
                item.category = QLatin1String(categories[i]);
                item.amount = 1000000;
                item.includedUnitIds = unitIds;
                tpl.items.append(item);
            }
            tpl.createdAt = kStart + t;
            tpl.updatedAt = tpl.createdAt;
            put(insTemplate, tpl);
            // Templates have no counter of their own in the summary, so they go straight into the
            // total.
            ++s.rows;
        }
    }

    StoreWriter w(db);
    for (int c = 0; c < 3; ++c)
        w.insert(BankCard{next(11), QStringLiteral("دارنده"), QStringLiteral("بانک"),
                          QStringLiteral("6037991234567890"), c == 0, kStart + c, kStart + c});
    for (int c = 0; c < 20; ++c)
        w.insert(ServiceContact{next(12), QStringLiteral("سرویس‌کار %1").arg(c + 1),
                                QStringLiteral("لوله‌کش"), QStringLiteral("0912000%1").arg(c),
                                QString(), kStart + c, kStart + c});
    for (int c = 0; c < 5; ++c)
        w.insert(CustomCategory{QStringLiteral("cat_") + next(13), QStringLiteral("دسته %1").arg(c + 1),
                                QStringLiteral("pool"), kDefaultCategoryColor, kStart + c, kStart + c});
    tx.commit();

    // Must add rather than assign, to keep the templates counted above. Scale 1 comes to 151,858
    // rows.
    s.rows += s.buildings + s.units + s.invoices + s.items + s.shares + s.payments + s.ledger + s.fund +
              s.history + 3 + 20 + 5;
    return s;
}

HomeFigures computeHomeFigures(const AppStore &store, int monthKey)
{
    HomeFigures o;
    // Read once, so that all buildings are held to the same threshold. A store without buildings
    // leaves every figure at zero.
    const int minDays = store.overdueDays();
    for (const Building &b : store.buildings())
        addBuildingFigures(o, buildingOverview(store, b.id, monthKey), minDays);
    return o;
}

void addBuildingFigures(HomeFigures &o, const BuildingOverview &figures, int minDays)
{
    o.overdue += figures.totalOverdue;
    o.collected += figures.month.collected;
    o.expected += figures.month.expected;
    // A building adds at most three actions, one per condition and not one per debtor or invoice.
    // With its charge not issued, four debtors past the threshold and nothing to settle, it adds
    // 2.
    o.actions += figures.monthlyChargeIssued ? 0 : 1;
    o.actions += figures.debtorsOlderThan(minDays).isEmpty() ? 0 : 1;
    o.actions += figures.readyToSettle.isEmpty() ? 0 : 1;
    // Counts all debtors, whatever the age of the debt; minDays matters only for the action above.
    o.debtors += figures.debtors.size();
    o.fund += figures.fund.balance();
}

// Defined here because destroying the unique_ptr members needs the full database and store types,
// which the header only declares. Members go in reverse order: the store before its database, the
// folder last.
LoadedDataset::LoadedDataset() = default;
LoadedDataset::~LoadedDataset() = default;

LoadedDataset &loadedDataset(int scale)
{
    static std::map<int, std::unique_ptr<LoadedDataset>> cache;
    // A scale not seen before gets an empty slot here. Map entries do not move when others are
    // added, so references returned earlier stay valid.
    std::unique_ptr<LoadedDataset> &slot = cache[scale];
    if (!slot) {
        slot = std::make_unique<LoadedDataset>();
        slot->db = std::make_unique<AppDatabase>(slot->dir.path());
        slot->summary = generateDataset(*slot->db, scale);
        slot->store = std::make_unique<AppStore>(*slot->db);
        slot->store->loadAll();
    }
    return *slot;
}
