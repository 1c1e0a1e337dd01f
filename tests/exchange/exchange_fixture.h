#pragma once

#include "core/schema.h"
#include "core/store_fixture.h"
#include "exchange/interchange.h"

#include <QDir>
#include <QStringList>
#include <initializer_list>
#include <utility>

namespace ravelto::exchange {
inline void PrintTo(const MergeResult &r, std::ostream *os)
{
    *os << "{added " << r.added << ", updated " << r.updated << ", deleted " << r.deleted << ", unchanged "
        << r.unchanged << ", skipped " << r.skipped << ", older " << r.older << ", deletedHere "
        << r.deletedHere << "}";
}
} // namespace ravelto::exchange

namespace fx {
// Every row of every table, ordered by id: what "sqlite3 .dump" would
// compare, independent of insertion order.
inline QString dumpDatabase(ravelto::AppDatabase &database)
{
    QString out;
    for (const QString &table : ravelto::schemaTableNames()) {
        const QString key = table == QLatin1String("settings") ? QStringLiteral("key") : QStringLiteral("id");
        const auto rows =
            database.select(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY ") + key);
        out += table + QLatin1Char('\n');
        for (const QVariantMap &row : rows) {
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                out += it.key() + QLatin1Char('=');
                out += it.value().isValid() ? QString::fromLatin1(it.value().typeName()) + QLatin1Char(':') +
                                                  it.value().toString()
                                            : QStringLiteral("NULL");
                out += QLatin1Char(';');
            }
            out += QLatin1Char('\n');
        }
    }
    return out;
}
} // namespace fx

// A store over a fresh data folder (StoreTest) plus what the interchange
// tests need: raw rows, hand-made documents and whole-database dumps.
class ExchangeTest : public StoreTest {
protected:
    // Runs SQL on the store's database (parameters bound from 1).
    void sql(const QString &text, const QVariantList &params = {})
    {
        ravelto::Statement st = db->prepare(text);
        for (int i = 0; i < params.size(); ++i)
            st.bind(i + 1, params[i]);
        st.run();
    }

    // A document of ours with the given members of "data" (JSON texts).
    static QByteArray document(std::initializer_list<std::pair<const char *, const char *>> members)
    {
        QByteArray out = R"({"app":"Ravelto","formatVersion":3,"exportedAt":1,"data":{)";
        bool first = true;
        for (const auto &[name, json] : members) {
            if (!first)
                out += ',';
            first = false;
            out += '"' + QByteArray(name) + "\":" + QByteArray(json);
        }
        return out + "}}";
    }

    ravelto::exchange::MergeResult merge(const QByteArray &doc)
    {
        return ravelto::exchange::mergeBackupDocument(*store, QByteArrayView(doc));
    }

    QString attachmentsDir() { return db->attachmentsDir(); }

    static QString dump(ravelto::AppDatabase &database) { return fx::dumpDatabase(database); }
    QString dump() { return dump(*db); }
};

namespace fx {
using namespace ravelto;

// One row of every table, with the values whose form matters in the text:
// texts that need escaping, Persian, a real area (whole and not), null
// columns, flags, enumerations and the JSON columns.
inline void writeSmallDataSet(ravelto::AppStore &store)
{
    store.write(
        [](StoreWriter &w) {
            w.save(Building{"b1", "برج «یاس»", "تهران", "خط\n\"دو\"", 500000, 100, 101});
            Unit u1;
            u1.id = "u1";
            u1.buildingId = "b1";
            u1.name = "علی";
            u1.phone = "0912";
            u1.residents = 3;
            u1.unitNumber = "1";
            u1.floor = "2";
            u1.area = 85.5;
            u1.createdAt = 200;
            u1.updatedAt = 201;
            w.save(u1);
            Unit u2 = u1;
            u2.id = "u2";
            u2.unitNumber = "2";
            u2.isOwner = false;
            u2.area = 0;
            u2.createdAt = 210;
            u2.updatedAt = 211;
            w.save(u2);
            Invoice i1{"i1", "b1", "آب", 1000, InvoiceStatus::settled, false, 0, "", 300, 301};
            w.save(i1);
            InvoiceItem it;
            it.id = "it1";
            it.invoiceId = "i1";
            it.category = "water";
            it.title = "قبض";
            it.amount = 90000;
            it.splitMethod = SplitMethod::perResidents;
            it.includedUnitIds = {"u1", "u2"};
            it.unitSubsets = {{"u1", {"1"}}};
            it.customWeights = {{"u2", 2}};
            it.responsible = ItemResponsible::owner;
            w.save(it);
            w.save(ItemShare{"s1", "i1", "it1", "u1", 60000});
            w.save(UnitPayment{"p1", "i1", "u1", true, 5000, 60000, {{60000, 5000}}, false, 5001});
            w.save(UnitPayment{"p2", "i1", "u2", false, std::nullopt, 0, {}, false, 0});
            w.save(Attachment{"0a0a0a0a-0000-4000-8000-000000000001", "i1", "/x/a1.jpg", "", 1, 2});
            w.save(LedgerEntry{"l1", "b1", "u1", LedgerType::credit, 7, "t", "", 400, std::nullopt, false,
                               401, 402});
            w.save(BankCard{"c1", "h", "ملت", "6037", true, 500, 501});
            w.save(BillIdEntry{"bi1", "b1", "برق", "electricity", "123", "456", "", 600, 601});
            w.save(ServiceContact{"sc1", "حسن", "لوله‌کش", "0935", "", 700, 701});
            w.save(CustomCategory{"cat1", "باغ", "park", 4293675161, 800, 801});
            w.save(UnitHistoryEntry{"h1", "u1", "رضا", "", false, 10, 20, "", 900, 901});
            w.save(FundEntry{"f1", "b1", FundEntryType::withdraw, 1000, "t", 30, 31, 32});
            InvoiceItem ti;
            ti.id = "ti1";
            ti.category = "charge";
            ti.title = "شارژ";
            ti.amount = 5;
            w.save(InvoiceTemplate{"t1", "b1", "ماهانه", {ti}, 40, 41});
            w.exec("INSERT INTO tombstones (id, entity, deletedAt) VALUES ('gone1', 'units', 77)");
        },
        {});
    store.loadAll();
}

// The rows writeSmallDataSet puts into the thirteen tables that merge row by row.
inline constexpr qint64 kSmallUpsertRows = 15;

} // namespace fx
