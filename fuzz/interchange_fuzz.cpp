// The interchange document: any bytes merged into a store over a small data set.
// A refused document changes nothing. An accepted one leaves a store whose own
// document merges back into it without a change, whose every stored value lies
// within its column's domain (asked of the database itself, not of the merge's
// checks), and whose rows the document did not reach are as they were: the
// invoice "keep" has its own items and shares as long as it stands, and its
// attachment's photo is there as long as the attachment is.

#include "core/database.h"
#include "core/store.h"
#include "exchange/interchange.h"
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

using namespace ravelto;

namespace {

std::unique_ptr<QTemporaryDir> folder;
std::unique_ptr<AppDatabase> runData; // the seed's rows, and every run's in a transaction undone after it

constexpr char kPhoto[] = "0a0a0a0a-0000-4000-8000-00000000000a";
constexpr char kOtherPhoto[] = "0a0a0a0a-0000-4000-8000-00000000000b";

QString runFolder()
{
    return folder->path() + QStringLiteral("/run");
}

QString photoPath()
{
    return runFolder() + QStringLiteral("/attachments/") + QLatin1String(kPhoto) + QStringLiteral(".jpg");
}

// The ids the seed corpus and the dictionary use too, so that documents meet
// these rows: units u1 and u2, the invoice "keep" with items it1 and it2 and
// their shares s1 and s2, one photo and two attachments whose paths name it.
void makeSeed(const QString &dir)
{
    AppDatabase db(dir);
    AppStore store(db);
    store.loadAll();
    store.write(
        [](StoreWriter &w) {
            w.save(Building{"b1", "برج یاس", "", "", 0, 1, 1});
            for (const char *id : {"u1", "u2"}) {
                Unit u;
                u.id = QLatin1String(id);
                u.buildingId = "b1";
                u.updatedAt = 1;
                w.save(u);
            }
            w.save(Invoice{"keep", "b1", "شارژ", 1727728200000, InvoiceStatus::open, true, 0, "", 1, 5});
            InvoiceItem it1;
            it1.id = "it1";
            it1.invoiceId = "keep";
            it1.amount = 900;
            it1.includedUnitIds = {"u1", "u2"};
            InvoiceItem it2 = it1;
            it2.id = "it2";
            it2.splitMethod = SplitMethod::custom;
            it2.customWeights = {{"u1", 1}, {"u2", 3}};
            w.save(it1);
            w.save(it2);
            w.save(ItemShare{"s1", "keep", "it1", "u1", 450});
            w.save(ItemShare{"s2", "keep", "it2", "u2", 675});
            w.save(
                UnitPayment{"p1", "keep", "u1", true, 1727728300000, 450, {{450, 1727728300000}}, false, 5});
            w.save(Attachment{kPhoto, "keep", photoPath(), "", 1, 1});
            // Another attachment whose stored path names that photo, as a
            // document may have brought it: deleting it must leave the photo.
            w.save(Attachment{kOtherPhoto, "keep", photoPath(), "", 1, 1});
        },
        {});
    db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The ids of a table's rows of the invoice "keep", in order.
QStringList childrenOfKeep(AppDatabase &db, const char *table)
{
    QStringList ids;
    for (const QVariantMap &row : db.select(QStringLiteral("SELECT id FROM %1 WHERE invoiceId = 'keep' "
                                                           "ORDER BY id")
                                                .arg(QLatin1String(table))))
        ids.append(row.value(QStringLiteral("id")).toString());
    return ids;
}

qint64 count(AppDatabase &db, const QString &sql)
{
    return db.select(sql).value(0).value(QStringLiteral("n")).toLongLong();
}

// Rows holding a value outside its column's domain, by the database's own
// reading of the values (its JSON functions, its types): each condition is one
// that every row of its table meets. The rules are the merge's, written again
// independently; where the two could read a text differently these are the
// more lenient.
QString flag(const char *column)
{
    return QLatin1String(column) + QStringLiteral(" IN (0, 1)");
}

struct Rule {
    QString table;
    QString holds;
};

QList<Rule> domainRules(AppDatabase &db)
{
    const QString templateItem = QStringLiteral(
        "(json_type(j.value) = 'object' AND IFNULL(json_type(j.value, '$.id'), '') = 'text' AND "
        "IFNULL(json_type(j.value, '$.invoiceId'), '') = 'text' AND "
        "IFNULL(json_extract(j.value, '$.splitMethod'), 'perUnit') IN "
        "('perUnit', 'perResidents', 'perArea', 'custom') AND "
        "IFNULL(json_extract(j.value, '$.responsible'), 'resident') IN ('resident', 'owner'))");
    QList<Rule> rules = {
        {"units", flag("isOwner")},
        {"units", flag("isManager")},
        {"unit_history", flag("isOwner")},
        {"invoices", QStringLiteral("status IN ('open', 'settled')")},
        {"invoices", flag("active")},
        {"invoice_items", QStringLiteral("splitMethod IN ('perUnit', 'perResidents', 'perArea', 'custom')")},
        {"invoice_items", QStringLiteral("responsible IN ('resident', 'owner')")},
        {"invoice_items",
         QStringLiteral(
             "includedUnitIds = '' OR (json_valid(includedUnitIds) AND json_type(includedUnitIds) = "
             "'array' AND NOT EXISTS (SELECT 1 FROM json_each(includedUnitIds) WHERE type <> 'text'))")},
        {"invoice_items",
         QStringLiteral(
             "unitSubsets = '' OR (json_valid(unitSubsets) AND json_type(unitSubsets) = 'object' AND "
             "NOT EXISTS (SELECT 1 FROM json_each(unitSubsets) j WHERE j.type <> 'array' OR EXISTS "
             "(SELECT 1 FROM json_each(j.value) k WHERE k.type NOT IN ('text', 'integer', 'real'))))")},
        {"invoice_items",
         QStringLiteral(
             "customWeights = '' OR (json_valid(customWeights) AND json_type(customWeights) = 'object' "
             "AND NOT EXISTS (SELECT 1 FROM json_each(customWeights) WHERE type NOT IN "
             "('integer', 'real')))")},
        {"unit_payments", flag("paid")},
        {"unit_payments", flag("creditSettled")},
        {"unit_payments",
         QStringLiteral(
             "history = '' OR (json_valid(history) AND json_type(history) = 'array' AND NOT EXISTS "
             "(SELECT 1 FROM json_each(history) j WHERE json_type(j.value) <> 'object' OR "
             "IFNULL(json_type(j.value, '$.a'), '') NOT IN ('integer', 'real') OR "
             "IFNULL(json_type(j.value, '$.t'), '') NOT IN ('integer', 'real') OR "
             "json_extract(j.value, '$.t') < -2208988800000 OR "
             "json_extract(j.value, '$.t') >= 32535216000000))")},
        {"ledger", QStringLiteral("type IN ('debit', 'credit')")},
        {"ledger", flag("settled")},
        {"fund_entries", QStringLiteral("type IN ('deposit', 'withdraw')")},
        {"bank_cards", flag("isDefault")},
        {"categories", QStringLiteral("color BETWEEN 0 AND 4294967295")},
        {"invoice_templates",
         QStringLiteral("items = '' OR (json_valid(items) AND json_type(items) = 'array' AND NOT EXISTS "
                        "(SELECT 1 FROM json_each(items) j WHERE NOT ") +
             templateItem + QStringLiteral("))")},
    };
    // Every time column of every table, and every text within its bound in bytes as stored.
    static const QStringList times = {"createdAt", "updatedAt", "date",     "paidAt",
                                      "fromDate",  "toDate",    "deletedAt"};
    static const QStringList json = {"includedUnitIds", "unitSubsets", "customWeights", "history", "items"};
    for (const QVariantMap &column : db.select(
             QStringLiteral("SELECT m.name AS t, c.name AS c, c.type AS type FROM sqlite_master m, "
                            "pragma_table_info(m.name) c WHERE m.type = 'table' AND m.name <> 'settings'"))) {
        const QString table = column.value(QStringLiteral("t")).toString();
        const QString name = column.value(QStringLiteral("c")).toString();
        const QString type = column.value(QStringLiteral("type")).toString();
        QString holds;
        if (type == QLatin1String("INTEGER") && times.contains(name))
            holds = QStringLiteral(
                        "\"%1\" IS NULL OR (typeof(\"%1\") = 'integer' AND \"%1\" >= -2208988800000 AND "
                        "\"%1\" < 32535216000000)")
                        .arg(name);
        else if (type == QLatin1String("TEXT"))
            holds = QStringLiteral("length(CAST(\"%1\" AS BLOB)) <= %2")
                        .arg(name)
                        .arg(json.contains(name) ? qint64(4) << 20 : qint64(64) << 10);
        else
            continue;
        rules.append({table, holds});
    }
    return rules;
}

// One query per table, every rule of the table in it; the rules of a table
// with a row that breaks one are asked one by one to name it.
QStringList domainViolations(AppDatabase &db)
{
    static const QList<Rule> rules = domainRules(db);
    static const QList<std::pair<QString, QStringList>> tables = [] {
        QList<std::pair<QString, QStringList>> out;
        for (const Rule &r : rules) {
            auto it = std::find_if(out.begin(), out.end(), [&](const auto &t) { return t.first == r.table; });
            if (it == out.end())
                it = out.insert(out.end(), {r.table, {}});
            it->second.append(QLatin1Char('(') + r.holds + QLatin1Char(')'));
        }
        return out;
    }();
    QStringList broken;
    for (const auto &entry : tables) {
        const QString &table = entry.first;
        const QStringList &holds = entry.second;
        const auto violating = [&](const QString &condition) {
            return count(db, QStringLiteral("SELECT COUNT(*) AS n FROM \"%1\" WHERE NOT (%2)")
                                 .arg(table, condition)) != 0;
        };
        if (!violating(holds.join(QStringLiteral(" AND "))))
            continue;
        for (const QString &condition : holds) {
            if (violating(condition))
                broken.append(table + QStringLiteral(": ") + condition);
        }
    }
    return broken;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    const QString base = QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/ravelto-fuzz-XXXXXX")
                             : QDir::tempPath() + "/ravelto-fuzz-XXXXXX";
    folder = std::make_unique<QTemporaryDir>(base);
    QDir(folder->path()).mkpath(QStringLiteral("seed"));
    makeSeed(folder->path() + QStringLiteral("/seed"));
    const QString seedFile = folder->path() + QStringLiteral("/seed/ravelto.db");
    // One database for every run, opened once: each run happens inside a
    // transaction that is rolled back after it (the merge's own transaction
    // nests in it), which leaves the seed's rows and keeps the prepared statements.
    QDir().mkpath(runFolder());
    if (!QFile::copy(seedFile, runFolder() + QStringLiteral("/ravelto.db")))
        fuzz::fail("cannot copy the seed database");
    runData = std::make_unique<AppDatabase>(runFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    AppDatabase &db = *runData;
    Transaction undoneAfterTheRun(db);
    QDir(runFolder() + QStringLiteral("/attachments")).removeRecursively();
    QDir().mkpath(runFolder() + QStringLiteral("/attachments"));
    {
        QFile photo(photoPath());
        if (!photo.open(QIODevice::WriteOnly) || photo.write("img") != 3)
            fuzz::fail("cannot write the photo");
    }
    AppStore store(db);
    store.loadAll();
    const qsizetype rows =
        store.buildings().size() + store.units().size() + store.invoices().size() +
        store.invoiceItems().size() + store.itemShares().size() + store.unitPayments().size() +
        store.attachments().size() + store.ledger().size() + store.bankCards().size() +
        store.billIds().size() + store.serviceContacts().size() + store.categories().size() +
        store.unitHistory().size() + store.fundEntries().size() + store.invoiceTemplates().size();
    fuzz::check(rows == 11 && count(db, QStringLiteral("SELECT COUNT(*) AS n FROM tombstones")) == 0,
                "the run does not start from the seed");
    // The seed's own document and children are the same in every run.
    static const QByteArray before = [&] {
        const QByteArray doc = exchange::exportBackupDocument(store);
        return doc.mid(doc.indexOf("\"data\""));
    }();
    static const QStringList keepItems = childrenOfKeep(db, "invoice_items");
    static const QStringList keepShares = childrenOfKeep(db, "item_shares");
    const qint64 changesBefore = sqlite3_total_changes64(db.handle());
    const QByteArrayView document(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        exchange::mergeBackupDocument(store, document);
    } catch (const Error &) {
        fuzz::check(QFileInfo::exists(photoPath()), "a refused document took a photo");
        // A document refused before any row was written leaves nothing to compare.
        if (sqlite3_total_changes64(db.handle()) == changesBefore)
            return 0;
        store.loadAll();
        const QByteArray now = exchange::exportBackupDocument(store);
        fuzz::check(now.mid(now.indexOf("\"data\"")) == before, "a refused document changed the data");
        return 0;
    }
    // The invoice "keep", while it stands as it was, has its own children.
    if (count(db, QStringLiteral("SELECT COUNT(*) AS n FROM invoices WHERE id = 'keep' AND updatedAt = 5")) ==
        1) {
        fuzz::check(childrenOfKeep(db, "invoice_items") == keepItems, "an untouched invoice lost items");
        fuzz::check(childrenOfKeep(db, "item_shares") == keepShares, "an untouched invoice lost shares");
    }
    if (count(db, QStringLiteral("SELECT COUNT(*) AS n FROM attachments WHERE id = '%1'").arg(kPhoto)) == 1)
        fuzz::check(QFileInfo::exists(photoPath()), "the photo of an attachment that stays is gone");
    const QStringList broken = domainViolations(db);
    fuzz::check(broken.isEmpty(), "a value outside its column's domain was stored", broken.join(u'\n'));

    // What the store holds now is a document it takes back without a change.
    const QByteArray after = exchange::exportBackupDocument(store);
    const exchange::MergeResult again = exchange::mergeBackupDocument(store, QByteArrayView(after));
    fuzz::check(again.added == 0 && again.updated == 0 && again.deleted == 0 && again.skipped == 0,
                "the store's own document changed it", QString::fromUtf8(after.left(2000)));
    return 0;
}
