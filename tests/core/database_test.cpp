/*
 * Tests the SQLite wrapper against real database files, and the UTF-8 check against Qt's decoder.
 * The database tests share a fixture that opens a new database in a temporary folder for each
 * test, so rows written by one test never reach the next and exact counts can be asserted. Writes
 * go through prepared statements, multi-statement strings or transactions, and are then read back
 * as typed values or as maps keyed by column. The checkpoint test also installs a hook that is set
 * on the class and not on one database, so it has to be removed at the end.
 */
#include "core/database.h"
#include "core/errors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace ravelto;

namespace {

class DatabaseHelpers : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Must stay below `dir`: members are built in order and destroyed in reverse, so the folder
    // exists before the database opens in it and is removed only after the database is gone.
    AppDatabase db{dir.path()};

    qint64 count(const QString &table)
    {
        // The table name is joined into the SQL because a parameter cannot stand for an
        // identifier. Pass only fixed names from the test's own code.
        Statement st = db.prepare(QStringLiteral("SELECT count(*) FROM ") + table);
        st.step();
        return st.int64(0);
    }
};

struct BindCase {
    const char *name;
    std::function<void(Statement &)> bind; // binds parameter 1
    const char *storedType;                // typeof() in SQLite
    // An invalid variant here means that NULL is expected back.
    QVariant readBack;
};

TEST_F(DatabaseHelpers, BoundValuesAreStoredAndReadWithTheirSqliteType)
{
    const qint64 big = std::numeric_limits<qint64>::max();
    const qint64 small = std::numeric_limits<qint64>::min();
    const QString persian = QStringLiteral("هزینه‌های مرداد");
    const BindCase cases[] = {
        {"text", [&](Statement &s) { s.bind(1, persian); }, "text", persian},
        {"empty text is '' and not NULL", [](Statement &s) { s.bind(1, QString()); }, "text", QString()},
        {"utf-8 literal", [](Statement &s) { s.bind(1, "ab"); }, "text", QStringLiteral("ab")},
        {"int64 max", [&](Statement &s) { s.bind(1, big); }, "integer", QVariant(big)},
        {"int64 min", [&](Statement &s) { s.bind(1, small); }, "integer", QVariant(small)},
        {"int", [](Statement &s) { s.bind(1, -7); }, "integer", QVariant(qint64(-7))},
        {"bool", [](Statement &s) { s.bind(1, true); }, "integer", QVariant(qint64(1))},
        {"double", [](Statement &s) { s.bind(1, 72.5); }, "real", QVariant(72.5)},
        {"null", [](Statement &s) { s.bindNull(1); }, "null", QVariant()},
        {"nullptr", [](Statement &s) { s.bind(1, nullptr); }, "null", QVariant()},
        {"empty optional", [](Statement &s) { s.bind(1, std::optional<qint64>()); }, "null", QVariant()},
        {"set optional", [](Statement &s) { s.bind(1, std::optional<qint64>(5)); }, "integer",
         QVariant(qint64(5))},
        {"variant invalid", [](Statement &s) { s.bind(1, QVariant()); }, "null", QVariant()},
        {"variant int", [](Statement &s) { s.bind(1, QVariant(12)); }, "integer", QVariant(qint64(12))},
        {"variant bool", [](Statement &s) { s.bind(1, QVariant(false)); }, "integer", QVariant(qint64(0))},
        {"variant double", [](Statement &s) { s.bind(1, QVariant(0.25)); }, "real", QVariant(0.25)},
        {"variant text", [](Statement &s) { s.bind(1, QVariant(QStringLiteral("x"))); }, "text",
         QVariant(QStringLiteral("x"))},
        {"blob", [](Statement &s) { s.bind(1, QByteArray("\0\1", 2)); }, "blob",
         QVariant(QByteArray("\0\1", 2))},
    };
    for (const BindCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both uses of ?1 read the one bound value. Selecting it directly, without a table, keeps
        // column affinity from converting it, so typeof() reports the type that bind() chose.
        Statement st = db.prepare(QStringLiteral("SELECT typeof(?1), ?1"));
        c.bind(st);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), QString::fromLatin1(c.storedType));
        const QVariant v = st.value(1);
        EXPECT_EQ(v.isValid(), c.readBack.isValid());
        if (c.readBack.isValid()) {
            // QVariant compares numbers across types, so the equality below would accept an int 12
            // for a qint64 12. The type check is what pins integers to qint64, whether they were
            // bound as int, bool or a variant.
            EXPECT_EQ(v.typeId(), c.readBack.typeId()) << v.typeName();
            EXPECT_EQ(v, c.readBack);
        }
    }
}

TEST_F(DatabaseHelpers, NamedParametersAndReuseAfterRun)
{
    Statement insert = db.prepare(QStringLiteral("INSERT INTO settings (key, value) VALUES (:key, :value)"));
    insert.bind(QStringLiteral(":key"), QStringLiteral("a"))
        .bind(QStringLiteral(":value"), QStringLiteral("1"));
    insert.run();
    EXPECT_EQ(db.changes(), 1);
    // run() keeps the bindings: only the key changes for the second row.
    insert.bind(QStringLiteral(":key"), QStringLiteral("b"));
    insert.run();
    const QList<QVariantMap> rows = db.select(QStringLiteral("SELECT key, value FROM settings ORDER BY key"));
    ASSERT_EQ(rows.size(), 2);
    // The rows come ordered by key, so index 1 is "b". Its value "1" was bound only for the first
    // run.
    EXPECT_EQ(rows[1].value(QStringLiteral("key")), QStringLiteral("b"));
    EXPECT_EQ(rows[1].value(QStringLiteral("value")), QStringLiteral("1"));

    // A name that the SQL does not contain has to throw, otherwise a misspelt parameter would
    // quietly stay NULL.
    EXPECT_THROW(insert.bind(QStringLiteral(":nope"), 1), DatabaseError);
}

TEST_F(DatabaseHelpers, ReadTableGivesRowsKeyedByColumnWithStoredTypes)
{
    // One exec() runs both inserts. The columns left out here are checked below, so their values
    // come from the schema and not from the test.
    db.exec(QStringLiteral(
        "INSERT INTO units (id, buildingId, name, phone, area) VALUES ('u1', 'b1', 'علی', '', 72.5);"
        "INSERT INTO unit_payments (id, invoiceId, unitId) VALUES ('p1', 'i1', 'u1')"));
    const QList<QVariantMap> units = db.readTable(QStringLiteral("units"));
    ASSERT_EQ(units.size(), 1);
    const QVariantMap &u = units[0];
    // Counts every column of the table, including those the insert left out, so a change to the
    // columns of `units` has to change this number too.
    EXPECT_EQ(u.size(), 18);
    EXPECT_EQ(u.value(QStringLiteral("name")), QStringLiteral("علی"));
    EXPECT_EQ(u.value(QStringLiteral("area")).typeId(), QMetaType::Double);
    EXPECT_EQ(u.value(QStringLiteral("residents")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(u.value(QStringLiteral("residents")).toLongLong(), 1);
    EXPECT_EQ(u.value(QStringLiteral("floor")).typeId(), QMetaType::QString);

    Statement st = db.prepare(QStringLiteral("SELECT id, area FROM units"));
    EXPECT_EQ(st.columnIndex(QStringLiteral("area")), 1);
    // Column names match by exact case, and a name that is not found gives -1 and does not throw.
    EXPECT_EQ(st.columnIndex(QStringLiteral("Area")), -1);

    // value(0) gives an empty map if no row came back, so the assertion below fails cleanly where
    // an index would go out of range.
    const QVariantMap p = db.readTable(QStringLiteral("unit_payments")).value(0);
    // A missing key and a NULL both read as an invalid variant, so the key's presence is checked
    // first.
    ASSERT_TRUE(p.contains(QStringLiteral("paidAt")));
    EXPECT_FALSE(p.value(QStringLiteral("paidAt")).isValid());
    EXPECT_EQ(p.value(QStringLiteral("history")), QStringLiteral("[]"));
}

TEST_F(DatabaseHelpers, FailuresThrowWithSqliteMessageAndLeaveStatementsUsable)
{
    // Returns a marker text when nothing was thrown, so a missing error shows up as a mismatch in
    // the comparison. Exceptions of other types pass through and fail the test.
    auto messageOf = [](const std::function<void()> &f) -> QString {
        try {
            f();
        } catch (const DatabaseError &e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    };
    EXPECT_EQ(messageOf([&] { db.prepare(QStringLiteral("SELECT * FROM nope")); }),
              QStringLiteral("no such table: nope"));
    EXPECT_EQ(messageOf([&] { db.exec(QStringLiteral("INSERT INTO buildings (id) VALUES ('b')")); }),
              QStringLiteral("NOT NULL constraint failed: buildings.name"));
    EXPECT_TRUE(messageOf([&] {
                    db.prepare(QStringLiteral("SELECT 1; SELECT 2"));
                }).contains(QStringLiteral("SELECT 2")));
    EXPECT_EQ(messageOf([&] { db.readTable(QStringLiteral("missing")); }),
              QStringLiteral("no such table: missing"));

    Statement insert = db.prepare(QStringLiteral("INSERT INTO buildings (id, name) VALUES (?, ?)"));
    insert.bind(1, QStringLiteral("b1")).bind(2, QStringLiteral("A")).run();
    // Only the id is bound again; the name "A" has to survive both the good run and the failed
    // one. Were it lost, the message would be about NOT NULL and not UNIQUE.
    insert.bind(1, QStringLiteral("b1"));
    EXPECT_EQ(messageOf([&] { insert.run(); }), QStringLiteral("UNIQUE constraint failed: buildings.id"));
    insert.bind(1, QStringLiteral("b2")).run();
    // Counts b1 and b2: neither the failed exec() above nor the duplicate left a row.
    EXPECT_EQ(count(QStringLiteral("buildings")), 2);
}

TEST_F(DatabaseHelpers, TransactionsCommitRollBackAndNest)
{
    auto insert = [&](const char *key) {
        db.prepare(QStringLiteral("INSERT INTO settings (key) VALUES (?)")).bind(1, key).run();
    };
    {
        Transaction tx(db);
        insert("kept");
        tx.commit();
    }
    {
        Transaction tx(db);
        insert("dropped");
    } // no commit: rolled back
    // The first insert succeeds and the second throws before commit() is reached. Unwinding
    // destroys `tx`, which has to take the first row back as well.
    try {
        Transaction tx(db);
        insert("thrown");
        insert("thrown"); // duplicate key
        tx.commit();
    } catch (const DatabaseError &) {
    }
    EXPECT_FALSE(db.inTransaction());
    {
        // Rolling back an inner transaction undoes only its own rows: "inner-dropped" goes, while
        // "outer", written earlier in the same outer transaction, stays.
        Transaction outer(db);
        insert("outer");
        {
            Transaction inner(db);
            insert("inner-dropped");
        }
        {
            Transaction inner(db);
            insert("inner-kept");
            inner.commit();
        }
        outer.commit();
    }
    const QList<QVariantMap> rows = db.select(QStringLiteral("SELECT key FROM settings ORDER BY key"));
    QStringList keys;
    for (const QVariantMap &r : rows)
        keys << r.value(QStringLiteral("key")).toString();
    EXPECT_EQ(keys,
              (QStringList{QStringLiteral("inner-kept"), QStringLiteral("kept"), QStringLiteral("outer")}));
}

TEST_F(DatabaseHelpers, CachedStatementsAreReusedButNeverShared)
{
    // The text after the ";" belongs to the key the caller asked with.
    const QString sql = QStringLiteral("SELECT ? IS NULL; ");
    // SQLite counts how often a compiled statement was started. The final 0 reads the counter
    // without resetting it.
    auto runs = [](const Statement &st) { return sqlite3_stmt_status(st.raw(), SQLITE_STMTSTATUS_RUN, 0); };
    {
        Statement a = db.prepare(sql);
        Statement b = db.prepare(sql); // same text while the first is in use
        EXPECT_NE(a.raw(), b.raw());
        // Each statement is left standing on its row with a value bound, so the cache receives
        // both in need of a reset when the scope ends.
        a.bind(1, QStringLiteral("left bound")).step();
        b.bind(1, QStringLiteral("left bound")).step();
    }
    Statement again = db.prepare(sql);
    // Both statements above ran once, so either of them shows 1 here, while a newly compiled one
    // would show 0.
    EXPECT_EQ(runs(again), 1) << "a compiled statement should have been reused";
    // It comes back reset, with no binding left over.
    ASSERT_TRUE(again.step());
    // An unbound parameter is NULL, which makes the expression 1. A leftover "left bound" would
    // make it 0.
    EXPECT_EQ(again.int64(0), 1);
}

// A long write-ahead log is copied into the file once the writes pause, not in
// the commit that made it long, and never on the thread of the event loop: a
// thread of the database's own does it. A very long log is copied at once, and
// what a thread without an event loop commits is copied at its commit. The file
// itself grows only when copied.
TEST_F(DatabaseHelpers, LongLogIsCheckpointedOffTheEventLoopOnceTheWritesPause)
{
    db.exec(QStringLiteral("CREATE TABLE pages (data BLOB)"));
    const auto fileSize = [&] { return QFileInfo(db.databasePath()).size(); };
    // Each row fills about a page.
    const auto writePages = [&](int pages) {
        // One transaction turns all the rows into a single commit, so the log grows by the whole
        // batch at once.
        Transaction tx(db);
        for (int i = 0; i < pages; ++i)
            db.prepare(QStringLiteral("INSERT INTO pages VALUES (randomblob(3500))")).run();
        tx.commit();
    };
    // No event loop runs inside the test, so events are processed here by hand. After ten seconds
    // the wait gives up, and the check that follows it reports the checkpoint as still due.
    const auto waitForCheckpoint = [&] {
        const QDeadlineTimer deadline(10'000);
        while (db.checkpointIsDue() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // Guards the two variables below, which the hook writes on another thread while the test reads
    // them.
    std::mutex mutex;
    std::vector<std::thread::id> ranOn;
    std::chrono::steady_clock::time_point lastStarted;
    AppDatabase::setCheckpointHookForTesting([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ranOn.push_back(std::this_thread::get_id());
        lastStarted = std::chrono::steady_clock::now();
    });
    // Moves the new table's pages into the file and empties the log, so that growth measured from
    // `before` comes from the batches alone.
    db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 before = fileSize();

    writePages(1100);
    EXPECT_TRUE(db.checkpointIsDue());
    EXPECT_EQ(fileSize(), before);
    waitForCheckpoint();
    EXPECT_FALSE(db.checkpointIsDue());
    const qint64 copied = fileSize();
    // 1100 rows of 3500 random bytes are 3,850,000 bytes. The bound of 3,500,000 leaves some slack
    // but still shows that nearly the whole batch was copied.
    EXPECT_GT(copied, before + 1000 * 3500);

    // Far more than that in one go is copied without the pause.
    // (When the copy starts, not when it ends: the copy itself may take long on a
    // slow machine, and it may start before the commit's call returns.)
    writePages(16'100);
    const auto committed = std::chrono::steady_clock::now();
    waitForCheckpoint();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_LT(lastStarted - committed, std::chrono::milliseconds(450));
    }
    EXPECT_FALSE(db.checkpointIsDue());
    EXPECT_GT(fileSize(), copied + 16'000 * 3500);
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(ranOn.size(), 2u);
        for (const std::thread::id id : ranOn)
            EXPECT_NE(id, std::this_thread::get_id());
    }

    // What a thread without an event loop commits is copied at its commit, there.
    const qint64 sized = fileSize();
    // join() keeps this thread out of the database while the other one writes. No wait follows,
    // because the copy has to be finished when that commit returns.
    std::thread([&] { writePages(1100); }).join();
    EXPECT_FALSE(db.checkpointIsDue());
    EXPECT_GT(fileSize(), sized + 1000 * 3500);
    // The hook refers to local variables of this test, so it must be gone before they are.
    AppDatabase::setCheckpointHookForTesting({});
}

} // namespace

TEST(Utf8Check, AgreesWithQtsDecoderOnEveryPairAndTheEdgesOfLongerForms)
{
    const auto decodes = [](const QByteArray &bytes) {
        // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold
        // the bytes back and wait for more input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() is lazy and does its work only when converted to a string, so hasError() means
        // nothing until `text` has been built.
        const QString text = decoder.decode(bytes);
        return !decoder.hasError();
    };
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // The array has no terminator and may hold zero bytes, so the length is passed along
            // explicitly.
            const char pair[] = {char(a), char(b)};
            const QByteArray bytes(pair, 2);
            ASSERT_EQ(isValidUtf8(bytes.constData(), bytes.size()), decodes(bytes)) << a << ' ' << b;
        }
    }
    // Longer forms are too many to try in full, so these sit on the borders. E2 82 AC carries 2,
    // 02 and 2C, which gives U+20AC; ED A0 80 gives U+D800, the first surrogate; F4 90 80 80 gives
    // U+110000, one past the last code point.
    const struct {
        const char *bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"\xE2\x82\xAC", true},        // €
        {"\xEF\xBF\xBD", true},        // U+FFFD itself
        {"\xF0\x90\x8D\x88", true},    // U+10348
        {"\xF4\x8F\xBF\xBF", true},    // U+10FFFF
        {"\xE0\x80\xAF", false},       // overlong "/"
        {"\xED\xA0\x80", false},       // a surrogate
        {"\xF0\x80\x80\xAF", false},   // overlong in four bytes
        {"\xF4\x90\x80\x80", false},   // above U+10FFFF
        {"\xE2\x82", false},           // cut short
        {"a\xE2\x82\xACz\xC3", false}, // cut short at the end
        {"\xE2\x28\xA1", false},       // a third byte that does not continue
        {"\xF0\x90\x8D\x28", false},
    };
    for (const auto &c : cases) {
        // The length is taken up to the first zero byte, so a case in this table cannot contain
        // one.
        const QByteArray bytes(c.bytes);
        EXPECT_EQ(isValidUtf8(bytes.constData(), bytes.size()), c.valid) << bytes.toHex().constData();
        // Holds Qt's decoder to the table too, so a wrong expectation in the table shows up as a
        // failure here.
        EXPECT_EQ(decodes(bytes), c.valid) << bytes.toHex().constData();
    }
}
