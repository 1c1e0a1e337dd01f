// The file on disk: the schema of a new file read back through SQLite's own
// catalogue, the upgrade of every older version with its rows, a file of a
// newer version, and files that cannot be opened.

#include "core/database.h"
#include "core/errors.h"
#include "core/schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ravelto;

namespace {

// The expected tables. A column reads "name TYPE [PK|NN] [default] [@version]":
// PK is the primary key, NN is NOT NULL, and @version is the schema version
// that brought the column (the table's own version when absent).
struct TableSpec {
    const char *name;
    // The schema version that brought the table. writeOldFile leaves the table out of any older
    // file, and the upgrade test then expects it to be there but empty.
    int since;
    // columnsOf splits this text at comma plus space and then at single spaces, so a default can
    // hold neither a space nor that separator. The first two words of a part must be the name and
    // the type; the order of the others is free.
    const char *columns;
};

// Within an entry the column order counts: it is the order table_info must report for a new file,
// so a later column stands where the current CREATE TABLE puts it, not at the end. The order of
// the tables is free, as the names are sorted before they are compared. Each column marked
// @version is NN with a default, which SQLite demands when a NOT NULL column is added to an
// existing table.
const TableSpec kTables[] = {
    {"buildings", 1,
     "id TEXT PK, name TEXT NN, address TEXT NN '', note TEXT NN '', monthlyCharge INTEGER NN 0 @11, "
     "createdAt INTEGER NN 0, updatedAt INTEGER NN 0 @8"},
    {"units", 1,
     "id TEXT PK, buildingId TEXT NN, name TEXT NN, phone TEXT NN, cardNumber TEXT NN '', "
     "residents INTEGER NN 1, unitNumber TEXT NN '', floor TEXT NN '', unitCount INTEGER NN 1 @4, "
     "isOwner INTEGER NN 1, isManager INTEGER NN 0, note TEXT NN '', area REAL NN 0 @11, "
     "monthlyCharge INTEGER NN 0 @11, ownerName TEXT NN '' @11, ownerPhone TEXT NN '' @11, "
     "createdAt INTEGER NN 0, updatedAt INTEGER NN 0 @8"},
    {"invoices", 1,
     "id TEXT PK, buildingId TEXT NN, title TEXT NN, date INTEGER NN, status TEXT NN 'open', "
     "active INTEGER NN 1 @5, sortOrder INTEGER NN 0 @7, note TEXT NN '', createdAt INTEGER NN 0, "
     "updatedAt INTEGER NN 0 @8"},
    {"invoice_items", 1,
     "id TEXT PK, invoiceId TEXT NN, category TEXT NN 'other', title TEXT NN '', amount INTEGER NN 0, "
     "splitMethod TEXT NN 'perUnit', payerUnitId TEXT, description TEXT NN '', includedUnitIds TEXT NN '[]', "
     "unitSubsets TEXT NN '{}' @10, customWeights TEXT NN '{}' @11, responsible TEXT NN 'resident' @11"},
    {"item_shares", 1, "id TEXT PK, invoiceId TEXT NN, itemId TEXT NN, unitId TEXT NN, amount INTEGER NN 0"},
    {"unit_payments", 1,
     "id TEXT PK, invoiceId TEXT NN, unitId TEXT NN, paid INTEGER NN 0, paidAt INTEGER, "
     "paidAmount INTEGER NN 0 @11, history TEXT NN '[]' @11, creditSettled INTEGER NN 0 @3, "
     "updatedAt INTEGER NN 0 @8"},
    {"attachments", 1,
     "id TEXT PK, invoiceId TEXT NN, path TEXT NN, note TEXT NN '', createdAt INTEGER NN 0, "
     "updatedAt INTEGER NN 0 @8"},
    {"ledger", 1,
     "id TEXT PK, buildingId TEXT NN, unitId TEXT NN, type TEXT NN 'debit', amount INTEGER NN 0, "
     "title TEXT NN '', description TEXT NN '', date INTEGER NN 0, invoiceId TEXT, settled INTEGER NN 0, "
     "createdAt INTEGER NN 0, updatedAt INTEGER NN 0 @8"},
    {"bank_cards", 1,
     "id TEXT PK, holderName TEXT NN '', bankName TEXT NN '', cardNumber TEXT NN '', isDefault INTEGER NN 0, "
     "createdAt INTEGER NN 0, updatedAt INTEGER NN 0 @8"},
    {"settings", 1, "key TEXT PK, value TEXT NN ''"},
    {"bill_ids", 2,
     "id TEXT PK, buildingId TEXT NN, title TEXT NN '', category TEXT NN 'other', billId TEXT NN '', "
     "payId TEXT NN '', note TEXT NN '', createdAt INTEGER NN 0, updatedAt INTEGER NN 0 @8"},
    {"service_contacts", 6,
     "id TEXT PK, name TEXT NN '', job TEXT NN '', phone TEXT NN '', note TEXT NN '', createdAt INTEGER NN "
     "0, "
     "updatedAt INTEGER NN 0 @8"},
    {"tombstones", 8, "id TEXT PK, entity TEXT NN '', deletedAt INTEGER NN 0"},
    {"fund_entries", 11,
     "id TEXT PK, buildingId TEXT NN, type TEXT NN 'deposit', amount INTEGER NN 0, title TEXT NN '', "
     "date INTEGER NN 0, createdAt INTEGER NN 0, updatedAt INTEGER NN 0"},
    {"invoice_templates", 11,
     "id TEXT PK, buildingId TEXT NN, title TEXT NN '', items TEXT NN '[]', createdAt INTEGER NN 0, "
     "updatedAt INTEGER NN 0"},
    {"categories", 11,
     "id TEXT PK, label TEXT NN '', icon TEXT NN 'receipt', color INTEGER NN 0, createdAt INTEGER NN 0, "
     "updatedAt INTEGER NN 0"},
    {"unit_history", 11,
     "id TEXT PK, unitId TEXT NN, name TEXT NN '', phone TEXT NN '', isOwner INTEGER NN 1, "
     "fromDate INTEGER NN 0, toDate INTEGER NN 0, note TEXT NN '', createdAt INTEGER NN 0, "
     "updatedAt INTEGER NN 0"},
};

// One plain index over a single column. expectCurrentSchema insists on both: the index must not be
// unique, and its column list must hold exactly this column.
struct IndexSpec {
    const char *name;
    const char *table;
    const char *column;
    int since;
};

// An index must not be older than its table, since writeOldFile creates everything whose version
// has been reached. The version 11 entry on fund_entries is the one the failure tests below block
// by putting a view in that table's place.
const IndexSpec kIndexes[] = {
    {"idx_units_building", "units", "buildingId", 1},
    {"idx_invoices_building", "invoices", "buildingId", 1},
    {"idx_items_invoice", "invoice_items", "invoiceId", 1},
    {"idx_shares_invoice", "item_shares", "invoiceId", 1},
    {"idx_payments_invoice", "unit_payments", "invoiceId", 1},
    {"idx_ledger_unit", "ledger", "unitId", 1},
    {"idx_billids_building", "bill_ids", "buildingId", 2},
    {"idx_fund_building", "fund_entries", "buildingId", 11},
    {"idx_history_unit", "unit_history", "unitId", 11},
};

// Filled from two sides: by columnsOf from the expected text and by expectCurrentSchema from what
// SQLite reports. The two are then compared field by field, apart from `since`, which SQLite does
// not know.
struct Column {
    QString name;
    QString type;
    bool primaryKey = false;
    bool notNull = false;
    QString defaultSql; // as SQLite reports it in table_info, empty when none
    int since = 0;
};

// Turns the text of a TableSpec into columns. For example "unitCount INTEGER NN 1 @4" gives the
// name unitCount, type INTEGER, notNull true, defaultSql "1" and since 4.
QList<Column> columnsOf(const TableSpec &table)
{
    QList<Column> columns;
    for (const QString &part : QString::fromLatin1(table.columns).split(QStringLiteral(", "))) {
        const QStringList words = part.split(QLatin1Char(' '));
        Column c;
        c.name = words[0];
        c.type = words[1];
        // Set before the words are read, so that an @version among them can replace the table's
        // own version.
        c.since = table.since;
        // Whatever is neither PK, NN nor an @version is taken as the default, so a misspelt mark
        // would end up there. Text defaults keep their quotes, as in 'open', because table_info
        // reports them that way too.
        for (const QString &w : words.mid(2)) {
            if (w == QLatin1String("PK"))
                c.primaryKey = true;
            else if (w == QLatin1String("NN"))
                c.notNull = true;
            else if (w.startsWith(QLatin1Char('@')))
                c.since = w.mid(1).toInt();
            else
                c.defaultSql = w;
        }
        columns.append(c);
    }
    return columns;
}

// The columns of `table` in the order a file that started at `fromVersion`
// holds them: the old ones as they were, then the ones the upgrade appended,
// in the order of the steps that added them. 0 is a new file.
QStringList expectedOrder(const TableSpec &table, int fromVersion)
{
    QList<Column> columns = columnsOf(table);
    // A table the file did not have yet is expected in table order, as in a new file; only a table
    // that was already there gets columns appended. With fromVersion 0 nothing is sorted.
    if (fromVersion > 0 && table.since <= fromVersion)
        std::stable_sort(columns.begin(), columns.end(), [&](const Column &a, const Column &b) {
            // Columns the file already had share the key 0, the added ones are keyed by their
            // version. For buildings from version 5 the keys are 0,0,0,0,11,0,8, so updatedAt and
            // then monthlyCharge end up last. The sort has to be stable, or columns with equal
            // keys could change places.
            return (a.since > fromVersion ? a.since : 0) < (b.since > fromVersion ? b.since : 0);
        });
    QStringList names;
    for (const Column &c : columns)
        names << c.name;
    return names;
}

// The value a column holds in a fixture row, or, for a column the upgrade
// added afterwards, its default as read back.
QVariant fixtureValue(const TableSpec &table, const Column &c, int index)
{
    // One row per table is enough for this key to be unique. The test comes before the one for
    // notNull because a PK column is not marked NN and would otherwise get a NULL.
    if (c.primaryKey)
        return QString(QStringLiteral("row-") + QString::fromLatin1(table.name));
    if (!c.notNull)
        return QVariant(); // nullable columns keep a NULL
    // The table and column names in the text show up a value that landed in the wrong column, and
    // the Persian word checks that text outside ASCII survives the upgrade.
    if (c.type == QLatin1String("TEXT"))
        return QStringLiteral("%1.%2 متن").arg(QString::fromLatin1(table.name), c.name);
    if (c.type == QLatin1String("REAL"))
        return 40.5 + index;
    // `index` is the position in the full column list, also when some columns are missing from the
    // old file. Writer and checker must count alike: units.residents is number 5 and holds 1005 in
    // every version. The 64-bit type matters, as the upgrade test compares types too.
    return qint64(1000 + index);
}

// The default as a value instead of SQL text: 'perUnit' loses its outer quotes, 0 becomes a double
// for a REAL column and a 64-bit integer otherwise. Doubled quotes inside a default are not
// undone, so kTables must not use them.
QVariant defaultValue(const Column &c)
{
    if (c.defaultSql.startsWith(QLatin1Char('\'')))
        return c.defaultSql.mid(1, c.defaultSql.size() - 2);
    if (c.type == QLatin1String("REAL"))
        return c.defaultSql.toDouble();
    return c.defaultSql.toLongLong();
}

// Writes a column back as SQL, for example "monthlyCharge INTEGER NOT NULL DEFAULT 0". The default
// goes in unchanged because it is still in SQL form, quotes included.
QString columnSql(const Column &c)
{
    QString sql = c.name + QLatin1Char(' ') + c.type;
    if (c.primaryKey)
        sql += QStringLiteral(" PRIMARY KEY");
    if (c.notNull)
        sql += QStringLiteral(" NOT NULL");
    if (!c.defaultSql.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + c.defaultSql;
    return sql;
}

// Opens the file without AppDatabase, so that no upgrade or repair touches it and a test can
// prepare or inspect the bare state. A missing file is created by SQLite. The caller owns the
// handle and has to close it.
sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    return db;
}

// Writes the file a build of schema `version` left behind, with one row in
// every table it had.
void writeOldFile(const QString &path, int version)
{
    sqlite3 *db = openRaw(path);
    for (const TableSpec &t : kTables) {
        // Tables and columns above `version` are skipped, so the file has just the shape kTables
        // gives for that version. The same test on `since` decides in the upgrade test what counts
        // as added.
        if (t.since > version)
            continue;
        QStringList defs, names, marks;
        QVariantList values;
        const QList<Column> columns = columnsOf(t);
        // `i` runs over all columns, including the skipped ones, because fixtureValue derives the
        // number from it. The position in `values` can therefore be smaller than `i`.
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].since > version)
                continue;
            defs << columnSql(columns[i]);
            names << columns[i].name;
            marks << QStringLiteral("?");
            values << fixtureValue(t, columns[i], i);
        }
        execSql(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(QString::fromLatin1(t.name), defs.join(", ")));
        Statement insert(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(QString::fromLatin1(t.name), names.join(", "), marks.join(", ")));
        // SQLite numbers its parameters from 1, the list from 0.
        for (int i = 0; i < values.size(); ++i)
            insert.bind(i + 1, values[i]);
        insert.run();
    }
    for (const IndexSpec &ix : kIndexes)
        if (ix.since <= version)
            execSql(db, QStringLiteral("CREATE INDEX %1 ON %2(%3)").arg(ix.name, ix.table, ix.column));
    execSql(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
    sqlite3_close(db);
}

// Everything SQLite's catalogue holds about the file, to see that nothing moved.
QString catalogue(sqlite3 *db)
{
    // The sort makes two readings comparable as plain text. Only the schema is covered, no rows,
    // which is why tests that care about data also compare rowsText or read the table.
    QStringList lines;
    Statement st(db,
                 QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
    while (st.step())
        lines << QStringList{st.text(0), st.text(1), st.text(2), st.text(3)}.join(QLatin1Char('|'));
    return lines.join(QLatin1Char('\n'));
}

// Rows as text, for comparing before and after. The cells come sorted by column name, as a
// QVariantMap holds them, so a change in column order does not show here; the catalogue covers
// that. The table name goes straight into the SQL.
QString rowsText(sqlite3 *db, const QString &table)
{
    Statement st(db, QStringLiteral("SELECT * FROM ") + table);
    QStringList lines;
    for (const QVariantMap &row : st.readAll()) {
        QStringList cells;
        for (auto it = row.begin(); it != row.end(); ++it)
            cells << it.key() + QLatin1Char('=') + it.value().toString();
        lines << cells.join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n'));
}

// Checks the whole schema against the tables above; `fromVersion` as in
// expectedOrder. A repaired file holds its added columns in table order
// instead of step order: `columnOrder` false leaves the order out.
void expectCurrentSchema(sqlite3 *db, int fromVersion, bool columnOrder = true)
{
    QStringList tables;
    {
        Statement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        while (st.step())
            tables << st.text(0);
    }
    QStringList expectedTables;
    for (const TableSpec &t : kTables)
        expectedTables << QString::fromLatin1(t.name);
    expectedTables.sort();
    // The lists must be equal, so a table too many fails as well as one too few.
    EXPECT_EQ(tables, expectedTables);

    for (const TableSpec &t : kTables) {
        SCOPED_TRACE(t.name);
        QStringList order;
        // The result columns of table_info are 0 position, 1 name, 2 type, 3 not null, 4 default
        // and 5 primary key. The last is the 1-based place within the key, so 1 is right for the
        // single-column keys used here.
        Statement info(db, QStringLiteral("PRAGMA table_info(%1)").arg(t.name));
        QHash<QString, Column> found;
        while (info.step()) {
            Column c;
            c.name = info.text(1);
            c.type = info.text(2);
            c.notNull = info.int64(3) == 1;
            c.defaultSql = info.text(4);
            c.primaryKey = info.int64(5) == 1;
            order << c.name;
            found.insert(c.name, c);
        }
        if (columnOrder) {
            EXPECT_EQ(order, expectedOrder(t, fromVersion));
        }
        // Checked even when the order is left out: the loop below looks only for expected columns
        // and would not notice an extra one.
        EXPECT_EQ(order.size(), columnsOf(t).size());
        for (const Column &want : columnsOf(t)) {
            SCOPED_TRACE(want.name.toStdString());
            // A missing column yields an empty Column, whose type then differs from the expected
            // one, so the gap is reported under the column's name without a crash.
            const Column got = found.value(want.name);
            EXPECT_EQ(got.type, want.type);
            EXPECT_EQ(got.notNull, want.notNull);
            EXPECT_EQ(got.primaryKey, want.primaryKey);
            EXPECT_EQ(got.defaultSql, want.defaultSql);
        }
    }

    QStringList indexes;
    {
        // SQLite makes an index of its own for each TEXT primary key, named sqlite_autoindex_ and
        // so on. Those are left out, as kIndexes lists only the ones created by name.
        Statement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                        "AND name NOT LIKE 'sqlite_autoindex_%' ORDER BY name"));
        while (st.step())
            indexes << st.text(0);
    }
    QStringList expectedIndexes;
    for (const IndexSpec &ix : kIndexes) {
        expectedIndexes << QString::fromLatin1(ix.name);
        SCOPED_TRACE(ix.name);
        Statement list(db, QStringLiteral("SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?"));
        list.bind(1, ix.table).bind(2, ix.name);
        // A failed ASSERT leaves only this function, not the test that called it: the remaining
        // schema checks are skipped and the caller goes on.
        ASSERT_TRUE(list.step());
        EXPECT_EQ(list.int64(0), 0);
        Statement cols(db, QStringLiteral("SELECT name FROM pragma_index_info(?)"));
        cols.bind(1, ix.name);
        QStringList indexed;
        while (cols.step())
            indexed << cols.text(0);
        EXPECT_EQ(indexed, QStringList{QString::fromLatin1(ix.column)});
    }
    expectedIndexes.sort();
    EXPECT_EQ(indexes, expectedIndexes);

    Statement triggers(
        db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"));
    triggers.step();
    EXPECT_EQ(triggers.int64(0), 0);
}

QString pragmaText(sqlite3 *db, const char *pragma)
{
    Statement st(db, QStringLiteral("PRAGMA ") + QString::fromLatin1(pragma));
    return st.step() ? st.text(0) : QString();
}

// Runs `f` and returns the message of the DatabaseError it throws. An empty string means nothing
// was thrown, so comparing with a real message also proves the failure. Other exceptions pass
// through and fail the test.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const DatabaseError &e) {
        return e.message();
    }
    return {};
}

TEST(DatabaseSchema, NewFileHoldsEveryTableColumnAndIndex)
{
    QTemporaryDir home;
    // Neither Documents nor ravelto exists yet, so the constructor has to create the parent
    // folders as well.
    const QString folder = home.filePath(QStringLiteral("Documents/ravelto"));
    AppDatabase db(folder);

    EXPECT_EQ(db.dataFolder(), folder);
    EXPECT_EQ(db.databasePath(), folder + QStringLiteral("/ravelto.db"));
    EXPECT_TRUE(QFile::exists(db.databasePath()));
    EXPECT_EQ(db.attachmentsDir(), folder + QStringLiteral("/attachments"));
    EXPECT_TRUE(QDir(db.attachmentsDir()).exists());

    EXPECT_EQ(db.schemaVersion(), 11);
    EXPECT_EQ(pragmaText(db.handle(), "journal_mode"), QStringLiteral("wal"));
    // Foreign key enforcement belongs to the connection and is not stored in the file, so it has
    // to be asked of the handle AppDatabase itself uses.
    EXPECT_EQ(pragmaText(db.handle(), "foreign_keys"), QStringLiteral("1"));
    expectCurrentSchema(db.handle(), 0);
}

TEST(DatabaseSchema, OnlyAFileAsANewOneIsMadeReadsAsCreatedFromItsCatalogue)
{
    // The open trusts such a file to lack no column or index; any other goes the long way.
    struct Case {
        const char *change;
        bool asCreated;
    };
    // A foreign table does no harm, but a missing index, an extra column or a lost column or table
    // does. In the last case settings is made again with the same names, types and default as in
    // kTables and still must not pass: matching columns alone are not enough.
    const Case cases[] = {
        {"", true},
        {"CREATE TABLE notes_of_another_tool (x TEXT)", true},
        {"DROP INDEX idx_fund_building", false},
        {"ALTER TABLE units ADD COLUMN extra TEXT", false},
        {"ALTER TABLE invoice_items DROP COLUMN responsible", false},
        {"DROP TABLE unit_history", false},
        {"DROP TABLE settings; CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '')",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        QTemporaryDir dir;
        {
            AppDatabase db(dir.path());
        }
        sqlite3 *raw = openRaw(dir.filePath(QStringLiteral("ravelto.db")));
        if (*c.change)
            execSql(raw, QString::fromUtf8(c.change));
        EXPECT_EQ(schemaIsAsCreated(raw), c.asCreated);
        sqlite3_close(raw);
    }
    // An upgraded file holds its tables in the words of their changes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ravelto.db"));
    writeOldFile(path, 5);
    {
        AppDatabase db(dir.path());
    }
    sqlite3 *raw = openRaw(path);
    EXPECT_FALSE(schemaIsAsCreated(raw));
    sqlite3_close(raw);
}

TEST(DatabaseSchema, ReopeningKeepsRowsAndChangesNothing)
{
    QTemporaryDir dir;
    QString before;
    {
        AppDatabase db(dir.path());
        db.exec(QStringLiteral("INSERT INTO buildings (id, name) VALUES ('b1', 'برج')"));
        before = catalogue(db.handle());
    }
    AppDatabase again(dir.path());
    EXPECT_EQ(catalogue(again.handle()), before);
    // value(0) of an empty list is an empty map, so a lost row fails the comparison instead of
    // reading past the end.
    EXPECT_EQ(again.readTable(QStringLiteral("buildings")).value(0).value(QStringLiteral("name")),
              QStringLiteral("برج"));
}

TEST(DatabaseSchema, AttachmentsFolderComesBackWhenRemoved)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    ASSERT_TRUE(QDir(db.attachmentsDir()).removeRecursively());
    // Nothing but attachmentsDir() is called after the removal, so the call itself has to bring
    // the folder back, on a database that stays open.
    EXPECT_TRUE(QDir(db.attachmentsDir()).exists());
}

TEST(DatabaseSchema, DefaultDataFolderIsInTheDocumentsOfHome)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray xdgConfig = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.path()));
    // On Linux a user-dirs.dirs file in this config folder can move Documents elsewhere. With the
    // variable unset the lookup falls back to the empty temporary home.
    qunsetenv("XDG_CONFIG_HOME");
    const QString folder = AppDatabase::dataDir();
    // The environment belongs to the whole process, so it is put back before the check and later
    // tests do not see the temporary home.
    qputenv("HOME", home);
    if (!xdgConfig.isEmpty())
        qputenv("XDG_CONFIG_HOME", xdgConfig);
    EXPECT_EQ(folder, dir.path() + QStringLiteral("/Documents/ravelto"));
}

// The parameter is the schema version the old file starts from.
class DatabaseUpgrade : public ::testing::TestWithParam<int> {};

TEST_P(DatabaseUpgrade, ReachesTheCurrentSchemaKeepingEveryRow)
{
    const int version = GetParam();
    QTemporaryDir dir;
    writeOldFile(dir.filePath(QStringLiteral("ravelto.db")), version);

    AppDatabase db(dir.path());
    EXPECT_EQ(db.schemaVersion(), 11);
    expectCurrentSchema(db.handle(), version);

    for (const TableSpec &t : kTables) {
        SCOPED_TRACE(t.name);
        const QList<QVariantMap> rows = db.readTable(QString::fromLatin1(t.name));
        if (t.since > version) {
            EXPECT_TRUE(rows.isEmpty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1);
        const QList<Column> columns = columnsOf(t);
        for (int i = 0; i < columns.size(); ++i) {
            const Column &c = columns[i];
            SCOPED_TRACE(c.name.toStdString());
            // What the old file held must come back unchanged, and what was added must hold its
            // default. From version 3, units.residents is still 1005 while units.unitCount, which
            // came with 4, reads 1.
            const QVariant want = c.since > version ? defaultValue(c) : fixtureValue(t, c, i);
            const QVariant got = rows[0].value(c.name);
            EXPECT_EQ(got.isValid(), want.isValid());
            if (want.isValid()) {
                // The types are compared separately because QVariant treats an integer and a
                // double of the same value as equal. A NULL has no type worth comparing, so it
                // stops at the validity check above.
                EXPECT_EQ(got.typeId(), want.typeId()) << got.typeName();
                EXPECT_EQ(got, want);
            }
        }
    }
}

// Range leaves out its end, so this runs versions 1 to 10. When the current version rises, the end
// has to rise with it, or the newest old version goes untested.
INSTANTIATE_TEST_SUITE_P(EveryOldVersion, DatabaseUpgrade, ::testing::Range(1, 11),
                         [](const auto &info) { return "from" + std::to_string(info.param); });

TEST(DatabaseUpgradeEdges, ColumnsOfTheLastStepThatExistAlreadyAreLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ravelto.db"));
    writeOldFile(path, 10);
    sqlite3 *raw = openRaw(path);
    // Two columns of step 11 are put in while the file still says version 10. Adding them again
    // would be a duplicate column error in SQLite, so the step has to look first. The values
    // differ from the defaults to show that they are kept.
    execSql(raw, QStringLiteral("ALTER TABLE units ADD COLUMN area REAL NOT NULL DEFAULT 0;"
                                "ALTER TABLE unit_payments ADD COLUMN history TEXT NOT NULL DEFAULT '[]';"
                                "UPDATE units SET area = 88.5;"
                                "UPDATE unit_payments SET history = '[{\"a\":5,\"t\":1}]'"));
    sqlite3_close(raw);

    AppDatabase db(dir.path());
    EXPECT_EQ(db.schemaVersion(), 11);
    EXPECT_EQ(tableColumns(db.handle(), QStringLiteral("units")).count(QStringLiteral("area")), 1);
    EXPECT_EQ(db.readTable(QStringLiteral("units")).value(0).value(QStringLiteral("area")), QVariant(88.5));
    EXPECT_EQ(db.readTable(QStringLiteral("unit_payments")).value(0).value(QStringLiteral("history")),
              QStringLiteral("[{\"a\":5,\"t\":1}]"));
    // ownerName was not added beforehand, so this shows that the step still adds the rest of its
    // columns.
    EXPECT_EQ(db.readTable(QStringLiteral("units")).value(0).value(QStringLiteral("ownerName")), QString());
}

TEST(DatabaseUpgradeEdges, NewerFileIsUsedAsItIsAndKeepsItsVersion)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ravelto.db"));
    {
        AppDatabase current(dir.path());
    }
    sqlite3 *raw = openRaw(path);
    // Built on a complete current file, so the only differences are an unknown table, an unknown
    // column and the higher version number.
    execSql(raw, QStringLiteral("CREATE TABLE meters (id TEXT PRIMARY KEY, reading INTEGER NOT NULL);"
                                "ALTER TABLE units ADD COLUMN parking TEXT NOT NULL DEFAULT '';"
                                "INSERT INTO meters VALUES ('m1', 42);"
                                "INSERT INTO units (id, buildingId, name, phone, parking) "
                                "VALUES ('u1', 'b1', 'سارا', '0912', 'P-3');"
                                "PRAGMA user_version = 12"));
    const QString catalogueBefore = catalogue(raw);
    const QString unitsBefore = rowsText(raw, QStringLiteral("units"));
    sqlite3_close(raw);

    // Read only after the raw connection is closed: the file is in WAL mode, and closing the last
    // connection moves the log into the main file. If the file cannot be opened, the empty result
    // makes the comparison below fail.
    const QByteArray bytesBefore = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        AppDatabase db(dir.path());
        EXPECT_EQ(db.schemaVersion(), 12);
        EXPECT_TRUE(db.isReadOnly());
        EXPECT_EQ(catalogue(db.handle()), catalogueBefore);
        EXPECT_EQ(rowsText(db.handle(), QStringLiteral("units")), unitsBefore);
        EXPECT_EQ(db.readTable(QStringLiteral("meters")).value(0).value(QStringLiteral("reading")),
                  QVariant(qint64(42)));
    }
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Stricter than comparing schema and rows: any write to the main file, even to its header,
    // would show here. The block above has closed the database by then.
    EXPECT_EQ(after.readAll(), bytesBefore);
    raw = openRaw(path);
    EXPECT_EQ(readUserVersion(raw), 12);
    sqlite3_close(raw);
}

TEST(DatabaseUpgradeEdges, FileWithoutAVersionButWithTablesIsTakenAsItIsAndCompleted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ravelto.db"));
    writeOldFile(path, 1);
    sqlite3 *raw = openRaw(path);
    // A brand new file has version 0 too, so the number alone cannot tell the two apart; the
    // existing tables have to.
    execSql(raw, QStringLiteral("PRAGMA user_version = 0"));
    sqlite3_close(raw);

    AppDatabase db(dir.path());
    EXPECT_EQ(db.schemaVersion(), 11);
    // With columnOrder false the 1 has no effect, as fromVersion is used only for the order.
    expectCurrentSchema(db.handle(), 1, false);
    const QList<QVariantMap> units = db.readTable(QStringLiteral("units"));
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units[0].value(QStringLiteral("id")), QStringLiteral("row-units"));
    EXPECT_EQ(units[0].value(QStringLiteral("unitCount")), QVariant(qint64(1)));
}

TEST(DatabaseUpgradeEdges, WhatTheUpgradeStepsTakeForGrantedIsAddedToo)
{
    // A version-7 file that lacks a column of the first version: the steps
    // never add it, so every unit save would fail on it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ravelto.db"));
    writeOldFile(path, 7);
    sqlite3 *raw = openRaw(path);
    execSql(raw, QStringLiteral("ALTER TABLE units DROP COLUMN phone; DROP TABLE bank_cards"));
    sqlite3_close(raw);

    AppDatabase db(dir.path());
    EXPECT_EQ(db.schemaVersion(), 11);
    EXPECT_TRUE(tableColumns(db.handle(), QStringLiteral("units")).contains(QStringLiteral("phone")));
    EXPECT_EQ(tableColumns(db.handle(), QStringLiteral("bank_cards")).size(), 7);
    // The old row gets an empty text for the column that was put back; the number it once held is
    // gone with the dropped column.
    EXPECT_EQ(db.readTable(QStringLiteral("units")).value(0).value(QStringLiteral("phone")), QString());
    // The INSERT leaves out phone, which kTables lists as NOT NULL without a default. It can pass
    // only because the restored column is not that strict, so expectCurrentSchema would not fit
    // this file.
    Statement save =
        db.prepare(QStringLiteral("INSERT INTO units (id, buildingId, name) VALUES ('u2', 'b', 'n')"));
    EXPECT_NO_THROW(save.run());
}

TEST(DatabaseUpgradeEdges, CurrentFileGetsItsMissingIndexesBackInOneTransaction)
{
    // An index holds nothing of its own: one that is gone is made again. (A
    // current file without a table or a column is damaged: database_files_test.)
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ravelto.db"));
    writeOldFile(path, 11);
    sqlite3 *raw = openRaw(path);
    execSql(raw, QStringLiteral("DROP INDEX idx_fund_building; DROP INDEX idx_units_building"));
    sqlite3_close(raw);
    {
        AppDatabase db(dir.path());
        EXPECT_FALSE(db.isReadOnly());
        EXPECT_EQ(db.schemaVersion(), 11);
        expectCurrentSchema(db.handle(), 11);
    }

    // A repair that cannot finish leaves nothing of itself behind: the first
    // missing index would be made, the second cannot be made on a view.
    raw = openRaw(path);
    // Dropping the table takes idx_fund_building with it, so two indexes are missing. The view
    // offers all eight column names of the real table, which leaves the index as the thing that
    // cannot be made.
    execSql(raw,
            QStringLiteral("DROP INDEX idx_billids_building; DROP TABLE fund_entries;"
                           "CREATE VIEW fund_entries AS SELECT id, buildingId, type, amount, title, date,"
                           " createdAt, updatedAt FROM ledger"));
    const QString catalogueBefore = catalogue(raw);
    sqlite3_close(raw);
    EXPECT_EQ(errorOf([&] { AppDatabase db(dir.path()); }), QStringLiteral("views may not be indexed"));
    raw = openRaw(path);
    // idx_billids_building must still be missing: had it been kept, the catalogue would differ
    // from the one taken before.
    EXPECT_EQ(catalogue(raw), catalogueBefore);
    sqlite3_close(raw);
}

struct OpenFailureCase {
    const char *name;
    // Prepares `dir` and returns the data folder to open.
    std::function<QString(const QTemporaryDir &dir)> setup;
    // Only a part of the message, because the full text may also hold the path of the temporary
    // folder.
    const char *messagePart;
};

TEST(DatabaseOpenFailures, ThrowWithAMessageAndLeaveTheFileAsItWas)
{
    // 36 bytes repeated 200 times make 7200, far more than SQLite's 100-byte file header, so the
    // file is refused for its content and not for being short.
    const QByteArray garbage = QByteArray("this is a text file, not a database\n").repeated(200);
    const OpenFailureCase cases[] = {
        {"data folder below a plain file",
         [](const QTemporaryDir &dir) {
             QFile f(dir.filePath(QStringLiteral("Documents")));
             f.open(QIODevice::WriteOnly);
             // A folder cannot be made below a plain file, so creating the data folder fails
             // before there is any database.
             return dir.filePath(QStringLiteral("Documents/ravelto"));
         },
         "Documents/ravelto"},
        {"a file that is not a database",
         [&](const QTemporaryDir &dir) {
             QFile f(dir.filePath(QStringLiteral("ravelto.db")));
             f.open(QIODevice::WriteOnly);
             f.write(garbage);
             return dir.path();
         },
         "file is not a database"},
        {"a folder where the file should be",
         [](const QTemporaryDir &dir) {
             QDir(dir.path()).mkdir(QStringLiteral("ravelto.db"));
             return dir.path();
         },
         "یک پوشه است، نه فایل داده"},
    };
    for (const OpenFailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = c.setup(dir);
        const QString file = dir.filePath(QStringLiteral("ravelto.db"));
        QByteArray bytesBefore;
        // Only the garbage case has a file to remember. In the other two the path is missing or a
        // folder, bytesBefore stays empty and the comparison at the end is skipped.
        if (QFileInfo(file).isFile()) {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            bytesBefore = f.readAll();
        }

        const QString message = errorOf([&] { AppDatabase db(folder); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << message.toStdString();

        if (!bytesBefore.isEmpty()) {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            EXPECT_EQ(f.readAll(), bytesBefore);
        }
    }
}

TEST(DatabaseOpenFailures, FailedUpgradeIsRolledBackAndATryAfterTheRepairSucceeds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ravelto.db"));
    writeOldFile(path, 10);
    sqlite3 *raw = openRaw(path);
    // Takes the name of a table that the step to 11 brings, while the file is otherwise a sound
    // version 10.
    execSql(raw, QStringLiteral("CREATE VIEW fund_entries AS SELECT id, buildingId FROM units"));
    const QString catalogueBefore = catalogue(raw);
    const QString unitsBefore = rowsText(raw, QStringLiteral("units"));
    sqlite3_close(raw);

    // The last step indexes fund_entries, which here is a view.
    const QString message = errorOf([&] { AppDatabase db(dir.path()); });
    EXPECT_EQ(message, QStringLiteral("views may not be indexed"));

    raw = openRaw(path);
    EXPECT_EQ(readUserVersion(raw), 10);
    // The step to 11 also adds columns to tables that exist, such as units.area. None of them may
    // remain, nor may the version have moved, or the next open would start from a half-upgraded
    // file.
    EXPECT_EQ(catalogue(raw), catalogueBefore);
    EXPECT_EQ(rowsText(raw, QStringLiteral("units")), unitsBefore);
    execSql(raw, QStringLiteral("DROP VIEW fund_entries"));
    sqlite3_close(raw);

    AppDatabase db(dir.path());
    EXPECT_EQ(db.schemaVersion(), 11);
    // After the view is gone, the result must equal an upgrade from 10 that never failed, column
    // order included.
    expectCurrentSchema(db.handle(), 10);
}

} // namespace
