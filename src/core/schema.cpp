/*
 * Creates, upgrades, checks and repairs the tables and indexes of the SQLite file. The creation
 * statements are the single source: onCreate runs them on a new file, schemaIsAsCreated compares a
 * file's catalogue with their text, and the repair functions compare a file with a reference read
 * back from an in-memory database built by onCreate. onUpgrade instead walks the version steps
 * from the file's old version. Neither onCreate nor onUpgrade writes the version number here; that
 * is a separate call to writeUserVersion. A change to the schema therefore needs both the creation
 * statement and an upgrade step.
 */
#include "core/schema.h"

#include "core/errors.h"
#include "core/sqlite_statement.h"

#include <QHash>
#include <QSet>
#include <sqlite3.h>

namespace ravelto {

namespace {

// Tables present since the first version, created only on a new file.
const char *const kCreateBaseTables[] = {
    "CREATE TABLE buildings ("
    " id TEXT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " address TEXT NOT NULL DEFAULT '',"
    " note TEXT NOT NULL DEFAULT '',"
    " monthlyCharge INTEGER NOT NULL DEFAULT 0,"
    " createdAt INTEGER NOT NULL DEFAULT 0,"
    " updatedAt INTEGER NOT NULL DEFAULT 0)",

    "CREATE TABLE units ("
    " id TEXT PRIMARY KEY,"
    " buildingId TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " phone TEXT NOT NULL,"
    " cardNumber TEXT NOT NULL DEFAULT '',"
    " residents INTEGER NOT NULL DEFAULT 1,"
    " unitNumber TEXT NOT NULL DEFAULT '',"
    " floor TEXT NOT NULL DEFAULT '',"
    " unitCount INTEGER NOT NULL DEFAULT 1,"
    " isOwner INTEGER NOT NULL DEFAULT 1,"
    " isManager INTEGER NOT NULL DEFAULT 0,"
    " note TEXT NOT NULL DEFAULT '',"
    " area REAL NOT NULL DEFAULT 0,"
    " monthlyCharge INTEGER NOT NULL DEFAULT 0,"
    " ownerName TEXT NOT NULL DEFAULT '',"
    " ownerPhone TEXT NOT NULL DEFAULT '',"
    " createdAt INTEGER NOT NULL DEFAULT 0,"
    " updatedAt INTEGER NOT NULL DEFAULT 0)",

    "CREATE TABLE invoices ("
    " id TEXT PRIMARY KEY,"
    " buildingId TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " date INTEGER NOT NULL,"
    " status TEXT NOT NULL DEFAULT 'open',"
    " active INTEGER NOT NULL DEFAULT 1,"
    " sortOrder INTEGER NOT NULL DEFAULT 0,"
    " note TEXT NOT NULL DEFAULT '',"
    " createdAt INTEGER NOT NULL DEFAULT 0,"
    " updatedAt INTEGER NOT NULL DEFAULT 0)",

    "CREATE TABLE invoice_items ("
    " id TEXT PRIMARY KEY,"
    " invoiceId TEXT NOT NULL,"
    " category TEXT NOT NULL DEFAULT 'other',"
    " title TEXT NOT NULL DEFAULT '',"
    " amount INTEGER NOT NULL DEFAULT 0,"
    " splitMethod TEXT NOT NULL DEFAULT 'perUnit',"
    " payerUnitId TEXT,"
    " description TEXT NOT NULL DEFAULT '',"
    " includedUnitIds TEXT NOT NULL DEFAULT '[]',"
    " unitSubsets TEXT NOT NULL DEFAULT '{}',"
    " customWeights TEXT NOT NULL DEFAULT '{}',"
    " responsible TEXT NOT NULL DEFAULT 'resident')",

    "CREATE TABLE item_shares ("
    " id TEXT PRIMARY KEY,"
    " invoiceId TEXT NOT NULL,"
    " itemId TEXT NOT NULL,"
    " unitId TEXT NOT NULL,"
    " amount INTEGER NOT NULL DEFAULT 0)",

    "CREATE TABLE unit_payments ("
    " id TEXT PRIMARY KEY,"
    " invoiceId TEXT NOT NULL,"
    " unitId TEXT NOT NULL,"
    " paid INTEGER NOT NULL DEFAULT 0,"
    " paidAt INTEGER,"
    " paidAmount INTEGER NOT NULL DEFAULT 0,"
    " history TEXT NOT NULL DEFAULT '[]',"
    " creditSettled INTEGER NOT NULL DEFAULT 0,"
    " updatedAt INTEGER NOT NULL DEFAULT 0)",

    "CREATE TABLE attachments ("
    " id TEXT PRIMARY KEY,"
    " invoiceId TEXT NOT NULL,"
    " path TEXT NOT NULL,"
    " note TEXT NOT NULL DEFAULT '',"
    " createdAt INTEGER NOT NULL DEFAULT 0,"
    " updatedAt INTEGER NOT NULL DEFAULT 0)",

    "CREATE TABLE ledger ("
    " id TEXT PRIMARY KEY,"
    " buildingId TEXT NOT NULL,"
    " unitId TEXT NOT NULL,"
    " type TEXT NOT NULL DEFAULT 'debit',"
    " amount INTEGER NOT NULL DEFAULT 0,"
    " title TEXT NOT NULL DEFAULT '',"
    " description TEXT NOT NULL DEFAULT '',"
    " date INTEGER NOT NULL DEFAULT 0,"
    " invoiceId TEXT,"
    " settled INTEGER NOT NULL DEFAULT 0,"
    " createdAt INTEGER NOT NULL DEFAULT 0,"
    " updatedAt INTEGER NOT NULL DEFAULT 0)",

    "CREATE TABLE bank_cards ("
    " id TEXT PRIMARY KEY,"
    " holderName TEXT NOT NULL DEFAULT '',"
    " bankName TEXT NOT NULL DEFAULT '',"
    " cardNumber TEXT NOT NULL DEFAULT '',"
    " isDefault INTEGER NOT NULL DEFAULT 0,"
    " createdAt INTEGER NOT NULL DEFAULT 0,"
    " updatedAt INTEGER NOT NULL DEFAULT 0)",

    "CREATE TABLE settings ("
    " key TEXT PRIMARY KEY,"
    " value TEXT NOT NULL DEFAULT '')",
};

// Tables and indexes that later versions brought; the same statements serve a
// new file and the upgrade.
const char *const kCreateBillIds = "CREATE TABLE IF NOT EXISTS bill_ids ("
                                   " id TEXT PRIMARY KEY,"
                                   " buildingId TEXT NOT NULL,"
                                   " title TEXT NOT NULL DEFAULT '',"
                                   " category TEXT NOT NULL DEFAULT 'other',"
                                   " billId TEXT NOT NULL DEFAULT '',"
                                   " payId TEXT NOT NULL DEFAULT '',"
                                   " note TEXT NOT NULL DEFAULT '',"
                                   " createdAt INTEGER NOT NULL DEFAULT 0,"
                                   " updatedAt INTEGER NOT NULL DEFAULT 0)";
// Must run after the table's own statement, since SQLite refuses an index on a table that is not
// there. The same holds for the other indexes below.
const char *const kIndexBillIds = "CREATE INDEX IF NOT EXISTS idx_billids_building ON bill_ids(buildingId)";

const char *const kCreateServiceContacts = "CREATE TABLE IF NOT EXISTS service_contacts ("
                                           " id TEXT PRIMARY KEY,"
                                           " name TEXT NOT NULL DEFAULT '',"
                                           " job TEXT NOT NULL DEFAULT '',"
                                           " phone TEXT NOT NULL DEFAULT '',"
                                           " note TEXT NOT NULL DEFAULT '',"
                                           " createdAt INTEGER NOT NULL DEFAULT 0,"
                                           " updatedAt INTEGER NOT NULL DEFAULT 0)";

// The id alone is the key, so there is one tombstone per id, whatever its entity.
const char *const kCreateTombstones = "CREATE TABLE IF NOT EXISTS tombstones ("
                                      " id TEXT PRIMARY KEY,"
                                      " entity TEXT NOT NULL DEFAULT '',"
                                      " deletedAt INTEGER NOT NULL DEFAULT 0)";

const char *const kCreateFundEntries = "CREATE TABLE IF NOT EXISTS fund_entries ("
                                       " id TEXT PRIMARY KEY,"
                                       " buildingId TEXT NOT NULL,"
                                       " type TEXT NOT NULL DEFAULT 'deposit',"
                                       " amount INTEGER NOT NULL DEFAULT 0,"
                                       " title TEXT NOT NULL DEFAULT '',"
                                       " date INTEGER NOT NULL DEFAULT 0,"
                                       " createdAt INTEGER NOT NULL DEFAULT 0,"
                                       " updatedAt INTEGER NOT NULL DEFAULT 0)";
const char *const kIndexFundEntries =
    "CREATE INDEX IF NOT EXISTS idx_fund_building ON fund_entries(buildingId)";

// The items are one JSON text per template, not rows of invoice_items, so an empty template is
// '[]'.
const char *const kCreateInvoiceTemplates = "CREATE TABLE IF NOT EXISTS invoice_templates ("
                                            " id TEXT PRIMARY KEY,"
                                            " buildingId TEXT NOT NULL,"
                                            " title TEXT NOT NULL DEFAULT '',"
                                            " items TEXT NOT NULL DEFAULT '[]',"
                                            " createdAt INTEGER NOT NULL DEFAULT 0,"
                                            " updatedAt INTEGER NOT NULL DEFAULT 0)";

const char *const kCreateCategories = "CREATE TABLE IF NOT EXISTS categories ("
                                      " id TEXT PRIMARY KEY,"
                                      " label TEXT NOT NULL DEFAULT '',"
                                      " icon TEXT NOT NULL DEFAULT 'receipt',"
                                      " color INTEGER NOT NULL DEFAULT 0,"
                                      " createdAt INTEGER NOT NULL DEFAULT 0,"
                                      " updatedAt INTEGER NOT NULL DEFAULT 0)";

const char *const kCreateUnitHistory = "CREATE TABLE IF NOT EXISTS unit_history ("
                                       " id TEXT PRIMARY KEY,"
                                       " unitId TEXT NOT NULL,"
                                       " name TEXT NOT NULL DEFAULT '',"
                                       " phone TEXT NOT NULL DEFAULT '',"
                                       " isOwner INTEGER NOT NULL DEFAULT 1,"
                                       " fromDate INTEGER NOT NULL DEFAULT 0,"
                                       " toDate INTEGER NOT NULL DEFAULT 0,"
                                       " note TEXT NOT NULL DEFAULT '',"
                                       " createdAt INTEGER NOT NULL DEFAULT 0,"
                                       " updatedAt INTEGER NOT NULL DEFAULT 0)";
const char *const kIndexUnitHistory = "CREATE INDEX IF NOT EXISTS idx_history_unit ON unit_history(unitId)";

// Indexes of the first version, created only on a new file.
const char *const kCreateBaseIndexes[] = {
    "CREATE INDEX idx_units_building ON units(buildingId)",
    "CREATE INDEX idx_invoices_building ON invoices(buildingId)",
    "CREATE INDEX idx_items_invoice ON invoice_items(invoiceId)",
    "CREATE INDEX idx_shares_invoice ON item_shares(invoiceId)",
    "CREATE INDEX idx_payments_invoice ON unit_payments(invoiceId)",
    "CREATE INDEX idx_ledger_unit ON ledger(unitId)",
};

void run(sqlite3 *db, const char *sql)
{
    execSql(db, QString::fromUtf8(sql));
}

// The answer of addColumnIfMissing is dropped: for an upgrade step it makes no difference whether
// the column was added now or was there before.
void addColumn(sqlite3 *db, const char *table, const char *column, const char *definition)
{
    addColumnIfMissing(db, QString::fromUtf8(table), QString::fromUtf8(column),
                       QString::fromUtf8(definition));
}

} // namespace

// Kept by hand, unlike the reference schema, so a new table has to be entered here too. The names
// must be lower case, because hasAnySchemaTable looks them up unchanged among lower-cased
// catalogue names.
const QStringList &schemaTableNames()
{
    static const QStringList names = {
        QStringLiteral("buildings"),     QStringLiteral("units"),        QStringLiteral("invoices"),
        QStringLiteral("invoice_items"), QStringLiteral("item_shares"),  QStringLiteral("unit_payments"),
        QStringLiteral("attachments"),   QStringLiteral("ledger"),       QStringLiteral("bank_cards"),
        QStringLiteral("settings"),      QStringLiteral("bill_ids"),     QStringLiteral("service_contacts"),
        QStringLiteral("tombstones"),    QStringLiteral("fund_entries"), QStringLiteral("invoice_templates"),
        QStringLiteral("categories"),    QStringLiteral("unit_history"),
    };
    return names;
}

// Every statement that makes a new file, in order.
template <class Each> void forEachCreateStatement(Each each)
{
    // Tables come before the indexes that name them: the base indexes run last, and each later
    // index follows its own table.
    for (const char *sql : kCreateBaseTables)
        each(sql);
    for (const char *sql : {kCreateBillIds, kIndexBillIds, kCreateServiceContacts, kCreateTombstones,
                            kCreateFundEntries, kIndexFundEntries, kCreateInvoiceTemplates, kCreateCategories,
                            kCreateUnitHistory, kIndexUnitHistory})
        each(sql);
    for (const char *sql : kCreateBaseIndexes)
        each(sql);
}

// The base statements carry no IF NOT EXISTS, so this fails on a file that already holds one of
// those tables.
void onCreate(sqlite3 *db)
{
    forEachCreateStatement([db](const char *sql) { run(db, sql); });
}

// True when the catalogue holds every creation statement letter for letter; further tables or
// indexes do not matter. A file that gained a column through ALTER TABLE has a different stored
// text and gives false even when nothing is missing, so false does not mean that the file is
// incomplete.
bool schemaIsAsCreated(sqlite3 *db)
{
    // The catalogue keeps a creation statement as it was written, less its IF NOT EXISTS.
    static const QSet<QByteArray> expected = [] {
        QSet<QByteArray> texts;
        forEachCreateStatement([&texts](const char *sql) {
            QByteArray text(sql);
            for (const char *kind : {"CREATE TABLE ", "CREATE INDEX "}) {
                // "CREATE TABLE IF NOT EXISTS bill_ids (" becomes "CREATE TABLE bill_ids (", the
                // form SQLite stores. Base statements lack the guard and pass through unchanged.
                const QByteArray guarded = QByteArray(kind) + "IF NOT EXISTS ";
                if (text.startsWith(guarded))
                    text = QByteArray(kind) + text.mid(guarded.size());
            }
            texts.insert(text);
        });
        return texts;
    }();
    qsizetype found = 0;
    // The indexes SQLite makes by itself for the TEXT primary keys have no sql text and are left
    // out.
    Statement st(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL"));
    while (st.step()) {
        // The text is fetched before its byte count, so the count is that of the UTF-8 form. The
        // raw bytes are not copied and hold only until the next step, which is enough for one
        // lookup.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st.raw(), 0));
        if (expected.contains(QByteArray::fromRawData(text, sqlite3_column_bytes(st.raw(), 0))))
            ++found;
    }
    // Names are unique within the catalogue, so no statement can be counted twice, and equal
    // counts mean that all were found.
    return found == expected.size();
}

// v is the version the file has now. The steps are separate ifs in rising order, not alternatives,
// so an old file passes through each later one: v = 7 runs the steps for 8, 10 and 11, and v = 10
// runs the last alone. New steps belong at the end with their own number.
void onUpgrade(sqlite3 *db, int v)
{
    // Every added column goes through addColumnIfMissing, so a file that
    // already has one of them (written by an odd build, or half upgraded by
    // hand) still opens instead of failing on "duplicate column name".
    if (v < 2) {
        // This is today's statement, so the table arrives with updatedAt already in it, and the
        // step for version 8 then finds nothing to add to it. The same goes for service_contacts.
        run(db, kCreateBillIds);
        run(db, kIndexBillIds);
    }
    if (v < 3)
        addColumn(db, "unit_payments", "creditSettled", "INTEGER NOT NULL DEFAULT 0");
    if (v < 4)
        addColumn(db, "units", "unitCount", "INTEGER NOT NULL DEFAULT 1");
    // The default fills the rows already there. With 1, existing invoices stay active and keep
    // counting in balances; 0 would drop them.
    if (v < 5)
        addColumn(db, "invoices", "active", "INTEGER NOT NULL DEFAULT 1");
    if (v < 6)
        run(db, kCreateServiceContacts);
    if (v < 7)
        addColumn(db, "invoices", "sortOrder", "INTEGER NOT NULL DEFAULT 0");
    if (v < 8) {
        // Existing rows get 0 as their time of change, as no earlier value is known to the file.
        for (const char *table : {"buildings", "units", "invoices", "unit_payments", "attachments", "ledger",
                                  "bank_cards", "bill_ids", "service_contacts"})
            addColumn(db, table, "updatedAt", "INTEGER NOT NULL DEFAULT 0");
        run(db, kCreateTombstones);
    }
    // Version 9 changed nothing in the file.
    if (v < 10)
        addColumn(db, "invoice_items", "unitSubsets", "TEXT NOT NULL DEFAULT '{}'");
    if (v < 11) {
        // Each definition pairs NOT NULL with a default because SQLite refuses to add a NOT NULL
        // column without one. The defaults match those in the creation statements, so upgraded and
        // new files behave alike when an insert leaves the column out.
        addColumn(db, "buildings", "monthlyCharge", "INTEGER NOT NULL DEFAULT 0");
        addColumn(db, "units", "area", "REAL NOT NULL DEFAULT 0");
        addColumn(db, "units", "monthlyCharge", "INTEGER NOT NULL DEFAULT 0");
        addColumn(db, "units", "ownerName", "TEXT NOT NULL DEFAULT ''");
        addColumn(db, "units", "ownerPhone", "TEXT NOT NULL DEFAULT ''");
        addColumn(db, "invoice_items", "customWeights", "TEXT NOT NULL DEFAULT '{}'");
        addColumn(db, "invoice_items", "responsible", "TEXT NOT NULL DEFAULT 'resident'");
        // Existing payments read as 0 paid with an empty history, also those whose paid flag is
        // set; the flag itself is left as it was.
        addColumn(db, "unit_payments", "paidAmount", "INTEGER NOT NULL DEFAULT 0");
        addColumn(db, "unit_payments", "history", "TEXT NOT NULL DEFAULT '[]'");
        run(db, kCreateFundEntries);
        run(db, kIndexFundEntries);
        run(db, kCreateInvoiceTemplates);
        run(db, kCreateCategories);
        run(db, kCreateUnitHistory);
        run(db, kIndexUnitHistory);
    }
}

namespace {

// The current schema as SQLite itself reads it back from a new file: what the
// repair compares a file against and takes its statements from.
struct ReferenceColumn {
    QString name;
    // It can differ from the column's text in createSql, because ADD COLUMN accepts less than
    // CREATE TABLE does.
    QString addDefinition; // for ALTER TABLE … ADD COLUMN name <this>
};
// createSql is the catalogue's text and so has no IF NOT EXISTS: it may be run only after the name
// was found missing.
struct ReferenceTable {
    QString name;
    QString createSql;
    QList<ReferenceColumn> columns;
};
// Compared by name alone; an index of the same name over other columns counts as present.
struct ReferenceIndex {
    QString name;
    QString createSql;
};
struct ReferenceSchema {
    QList<ReferenceTable> tables;
    QList<ReferenceIndex> indexes;
};

QString addDefinitionOf(const QString &type, bool notNull, bool primaryKey, const QString &defaultSql)
{
    // A primary key cannot be added afterwards: the column comes as a plain one.
    QString definition = type;
    // The bare type also means that rows already there hold NULL in the added key column.
    if (primaryKey)
        return definition;
    // ADD COLUMN needs a default for NOT NULL even where the creation statement gives none. So
    // buildings.name becomes "TEXT NOT NULL DEFAULT ''" and invoices.date "INTEGER NOT NULL
    // DEFAULT 0", while a nullable column such as payerUnitId stays plain "TEXT".
    if (notNull) {
        definition += QStringLiteral(" NOT NULL DEFAULT ");
        if (!defaultSql.isEmpty())
            definition += defaultSql;
        else
            definition += type == QLatin1String("TEXT") ? QStringLiteral("''") : QStringLiteral("0");
    } else if (!defaultSql.isEmpty()) {
        definition += QStringLiteral(" DEFAULT ") + defaultSql;
    }
    return definition;
}

ReferenceSchema buildReference()
{
    sqlite3 *memory = nullptr;
    if (sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) !=
        SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it must still be closed;
        // closing a null handle does nothing.
        sqlite3_close(memory);
        throw DatabaseError(QStringLiteral("schema reference could not be built"));
    }
    ReferenceSchema reference;
    // The statements live inside the try block, so they are gone before the handle is closed on
    // either way out. sqlite3_close refuses to close a connection that still has unfinished
    // statements.
    try {
        onCreate(memory);
        Statement tables(memory, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table'"));
        while (tables.step()) {
            ReferenceTable table{tables.text(0), tables.text(1), {}};
            Statement info(memory, QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table.name) +
                                       QLatin1Char(')'));
            // The columns of table_info are 1 name, 2 type, 3 not-null flag, 4 default and 5 place
            // in the primary key, 0 for none. The default comes back as SQL text: an empty-string
            // default is the two quote characters, so it is not taken for a missing one.
            while (info.step())
                table.columns.append({info.text(1), addDefinitionOf(info.text(2), info.int64(3) == 1,
                                                                    info.int64(5) > 0, info.text(4))});
            reference.tables.append(table);
        }
        // Automatic primary key indexes have no sql and cannot be created by hand; they come with
        // their table.
        Statement indexes(memory, QStringLiteral("SELECT name, sql FROM sqlite_master "
                                                 "WHERE type = 'index' AND sql IS NOT NULL"));
        while (indexes.step())
            reference.indexes.append({indexes.text(0), indexes.text(1)});
    } catch (...) {
        sqlite3_close(memory);
        throw;
    }
    sqlite3_close(memory);
    return reference;
}

const ReferenceSchema &referenceSchema()
{
    // Built on first use and then shared for the life of the process. If building throws, the
    // static stays unset and the next call tries again.
    static const ReferenceSchema reference = buildReference();
    return reference;
}

// The names in the file's catalogue, lower case (tables, views and indexes).
QSet<QString> catalogueNames(sqlite3 *db)
{
    // SQLite matches names without regard to case, so both sides of each comparison are lowered;
    // otherwise a table stored as "Units" would seem missing and its creation would fail.
    QSet<QString> names;
    Statement st(db, QStringLiteral("SELECT name FROM sqlite_master"));
    while (st.step())
        names.insert(st.text(0).toLower());
    return names;
}

QSet<QString> lowerColumns(sqlite3 *db, const QString &table)
{
    QSet<QString> names;
    for (const QString &column : tableColumns(db, table))
        names.insert(column.toLower());
    return names;
}

// Runs `add` for every piece of the schema the file lacks; stops at the first
// when `add` returns false.
template <class Add> void forEachMissing(sqlite3 *db, Add add)
{
    // The catalogue is read into a set before add runs, so no query on it is open while add
    // changes the schema. The set is not refreshed, which is enough because each piece is offered
    // once.
    const ReferenceSchema &reference = referenceSchema();
    const QSet<QString> names = catalogueNames(db);
    for (const ReferenceTable &table : reference.tables) {
        // A missing table is created whole, so its columns need no comparison. Its indexes are
        // still handled below.
        if (!names.contains(table.name.toLower())) {
            if (!add(table.createSql))
                return;
            continue;
        }
        const QSet<QString> present = lowerColumns(db, table.name);
        for (const ReferenceColumn &column : table.columns) {
            if (present.contains(column.name.toLower()))
                continue;
            // Builds, for example, an ADD COLUMN for units.area with the definition "REAL NOT NULL
            // DEFAULT 0".
            if (!add(QStringLiteral("ALTER TABLE ") + quoteIdentifier(table.name) +
                     QStringLiteral(" ADD COLUMN ") + quoteIdentifier(column.name) + QLatin1Char(' ') +
                     column.addDefinition))
                return;
        }
    }
    // Indexes come last because they may name a table or column that was added just above.
    for (const ReferenceIndex &index : reference.indexes) {
        if (!names.contains(index.name.toLower()) && !add(index.createSql))
            return;
    }
}

} // namespace

// Runs each statement as soon as its piece is found missing and starts no transaction, so a caller
// that wants all or nothing has to hold one around the call. True tells that the file was changed.
bool addMissingSchema(sqlite3 *db)
{
    bool added = false;
    forEachMissing(db, [&](const QString &sql) {
        execSql(db, sql);
        added = true;
        return true;
    });
    return added;
}

// Uses the same walk as addMissingSchema but runs nothing and stops at the first gap, so the two
// agree on what counts as missing, indexes included.
bool schemaIsIncomplete(sqlite3 *db)
{
    bool incomplete = false;
    forEachMissing(db, [&](const QString &) {
        incomplete = true;
        return false;
    });
    return incomplete;
}

// Unlike schemaIsIncomplete it disregards indexes, whose absence loses no data. The tables are
// gone through first, so a missing table is reported before a missing column of an earlier table,
// and the second loop meets only names that exist. An empty result means no gap.
SchemaGap missingTableOrColumn(sqlite3 *db)
{
    const ReferenceSchema &reference = referenceSchema();
    const QSet<QString> names = catalogueNames(db);
    for (const ReferenceTable &table : reference.tables) {
        if (!names.contains(table.name.toLower()))
            return {table.name, {}};
    }
    for (const ReferenceTable &table : reference.tables) {
        const QSet<QString> present = lowerColumns(db, table.name);
        for (const ReferenceColumn &column : table.columns) {
            if (!present.contains(column.name.toLower()))
                return {table.name, column.name};
        }
    }
    return {};
}

// One matching name is enough, even in a file that lacks the rest; a file with none of them holds
// nothing of this schema.
bool hasAnySchemaTable(sqlite3 *db)
{
    const QSet<QString> names = catalogueNames(db);
    for (const QString &table : schemaTableNames()) {
        if (names.contains(table))
            return true;
    }
    return false;
}

QStringList tableColumns(sqlite3 *db, const QString &table)
{
    Statement info(db, QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table) + QLatin1Char(')'));
    QStringList names;
    while (info.step())
        names.append(info.text(1));
    return names;
}

bool addColumnIfMissing(sqlite3 *db, const QString &table, const QString &column, const QString &definition)
{
    const QStringList columns = tableColumns(db, table);
    // A table that is not there at all is created whole by addMissingSchema.
    if (columns.isEmpty() || columns.contains(column, Qt::CaseSensitive))
        return false;
    // The three texts go into the statement as given, without quoting, so callers must pass plain
    // identifiers and a ready definition. The definition needs a default if it says NOT NULL.
    execSql(db, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + column +
                    QLatin1Char(' ') + definition);
    return true;
}

// SQLite reports 0 for a file whose version was never set, so 0 covers a new file as well.
int readUserVersion(sqlite3 *db)
{
    Statement st(db, QStringLiteral("PRAGMA user_version"));
    return st.step() ? st.integer(0) : 0;
}

void writeUserVersion(sqlite3 *db, int version)
{
    execSql(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
}

} // namespace ravelto
