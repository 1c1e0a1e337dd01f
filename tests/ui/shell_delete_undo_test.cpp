/*
 * Drives deleteWithUndo with an actual database in a temporary folder and a window, and compares
 * what the store shows with what the tables hold. A delete first only hides the record and offers
 * an undo in a snackbar; the row goes, and a tombstone is written, when that snackbar closes by
 * anything but its action. The cases end the offer by the action, the undo keys, the timeout, a
 * second delete, a hide, leaving the app and a wipe of the store. The fixture saves one building
 * with two fund entries, so a case can delete one and watch the other.
 */
#include "core/clock.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/store.h"
#include "kit/dialogs.h"
#include "shell_test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

class DeleteWithUndo : public ::testing::Test {
protected:
    // The building is saved before the entries because addFundEntry stamps buildingId into them.
    void SetUp() override
    {
        // A fatal failure here leaves SetUp, and gtest then skips the test body, so no case runs
        // with a null store.
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<AppDatabase>(dir.path());
        store = std::make_unique<AppStore>(*db);
        store->loadAll();
        Building building;
        building.id = newId();
        building.name = QStringLiteral("برج یاس");
        buildingId = store->saveBuilding(building, true).id;
        first = addFundEntry(QStringLiteral("شارژ"));
        second = addFundEntry(QStringLiteral("تعمیر"));
        window = shell_test::makeWindow();
    }

    // Released in the reverse order of building: the window with its snackbars goes while the
    // store their callbacks refer to still exists, and the database goes after the store built on
    // it.
    void TearDown() override
    {
        window.reset();
        store.reset();
        db.reset();
    }

    QString addFundEntry(const QString &title)
    {
        FundEntry entry;
        entry.id = newId();
        entry.buildingId = buildingId;
        entry.amount = 500000;
        entry.title = title;
        entry.date = nowMillis();
        return store->saveFundEntry(entry, true).id;
    }

    // Queries the tables through the database handle, so pending deletes, which the store hides,
    // still count. The statement needs one placeholder for the id and a number in its first
    // column. A query that gives no row returns -1, which COUNT(*) can't give, so a failure is
    // never taken for zero.
    int count(const char *sql, const QString &id) const
    {
        sqlite3_stmt *stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db->handle(), sql, -1, &stmt, nullptr), SQLITE_OK);
        const QByteArray utf8 = id.toUtf8();
        // The length is in UTF-8 bytes, not characters, and SQLITE_TRANSIENT has SQLite keep its
        // own copy of them.
        sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        const int n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return n;
    }
    int rows(const QString &id) const { return count("SELECT COUNT(*) FROM fund_entries WHERE id = ?", id); }
    int tombstones(const QString &id) const
    {
        return count("SELECT COUNT(*) FROM tombstones WHERE id = ? AND entity = 'fund_entries'", id);
    }
    // Looks through the store's list for the building, which leaves out entries whose delete is
    // pending.
    bool listed(const QString &id) const
    {
        for (const FundEntry &e : store->fundEntriesOfBuilding(buildingId))
            if (e.id == id)
                return true;
        return false;
    }
    // The lambda is the delete itself and runs only when the offer ends without an undo. It holds
    // its own copy of the id, since the caller's reference may be gone by then.
    void deleteLater(const QString &id, const QString &message = QStringLiteral("ثبت صندوق حذف شد."))
    {
        deleteWithUndo(*store, id, message, [this, id] { store->deleteFundEntry(id); });
    }
    Messenger &messenger() { return window->messenger(); }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<MainWindow> window;
    QString buildingId, first, second;
};

} // namespace

TEST_F(DeleteWithUndo, DuringTheWindowTheRecordIsHiddenButNothingIsWritten)
{
    deleteLater(first);
    EXPECT_TRUE(store->isPendingDelete(first));
    EXPECT_FALSE(listed(first));
    EXPECT_TRUE(listed(second));
    const SnackSpec *snack = messenger().current();
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->message, QStringLiteral("ثبت صندوق حذف شد."));
    EXPECT_EQ(snack->actionLabel, QStringLiteral("بازگردانی"));
    EXPECT_EQ(snack->durationMs, 6000);
    // The whole 6 s: a precise timer never closes the offer early.
    const auto *timer = messenger().findChild<QTimer *>(QStringLiteral("snackTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(timer->interval(), 6000);
    EXPECT_TRUE(timer->isActive());
    // Runs the event loop for 50 of the 6000 ms, so a delete written on one of its next turns
    // would show in the counts below.
    QTest::qWait(50);
    EXPECT_EQ(rows(first), 1);
    EXPECT_EQ(tombstones(first), 0);
    EXPECT_NE(store->fundEntryIncludingPending(first), nullptr);
}

TEST_F(DeleteWithUndo, UndoBringsItBackAndLeavesTheDatabaseUntouched)
{
    // The revision must be the same after the undo: neither hiding the entry nor bringing it back
    // counts as a change to the data.
    const quint64 revision = store->revision();
    deleteLater(first);
    shell_test::click(messenger().currentWidget()->findChild<QPushButton *>("snackAction"));
    EXPECT_FALSE(store->isPendingDelete(first));
    EXPECT_TRUE(listed(first));
    EXPECT_EQ(rows(first), 1);
    EXPECT_EQ(tombstones(first), 0);
    EXPECT_EQ(store->revision(), revision);
    EXPECT_FALSE(messenger().hasCurrent());
}

// Ctrl+Z, or Command+Z (Qt's CTRL and META both), anywhere in the window does what
// the undo snackbar's action does; a text field with the focus keeps the platform's
// undo key for its own undo, and without an undo snackbar the keys do nothing.
TEST_F(DeleteWithUndo, CtrlZTakesTheDeleteBackAsTheActionDoes)
{
    QWidget *host = window->contentHost();
    auto *field = new QLineEdit(host);
    field->show();
    auto *elsewhere = new QPushButton(QStringLiteral("x"), host);
    elsewhere->show();
    const struct {
        Qt::KeyboardModifier modifier;
        const char *name;
    } keys[] = {{Qt::ControlModifier, "ctrl"}, {Qt::MetaModifier, "meta"}};
    for (const auto &key : keys) {
        // The same entry serves both rounds, since the undo that ends the first puts it back.
        deleteLater(first);
        // The platform's undo key in a text field is the field's (Ctrl+Z here, Command+Z on macOS).
        field->setFocus();
        // The typed letters give the field something to undo. The key then empties the field and
        // the delete stays pending, so the field has used it up.
        QTest::keyClicks(field, QStringLiteral("ab"));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(store->isPendingDelete(first)) << key.name << ": the field's own undo";
        EXPECT_EQ(field->text(), QString());
        elsewhere->setFocus();
        QTest::keyClick(elsewhere, Qt::Key_Z, key.modifier);
        EXPECT_FALSE(store->isPendingDelete(first)) << key.name;
        EXPECT_TRUE(listed(first));
        EXPECT_EQ(rows(first), 1);
        EXPECT_EQ(tombstones(first), 0);
        EXPECT_FALSE(messenger().hasCurrent());
        field->clear();
    }
    // Another snackbar is no undo: the keys leave it alone.
    showSnack(QStringLiteral("ذخیره شد."));
    QTest::keyClick(elsewhere, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(messenger().hasCurrent());
}

TEST_F(DeleteWithUndo, ExpiryWritesTheDeleteAndItsTombstone)
{
    messenger().setTimeScaleForTesting(0.002); // six seconds → 12 ms
    deleteLater(first);
    // Waiting here runs the event loop, without which the shortened timer could not fire.
    QTRY_VERIFY(!store->isPendingDelete(first));
    EXPECT_EQ(rows(first), 0);
    EXPECT_EQ(tombstones(first), 1);
    EXPECT_EQ(store->fundEntryIncludingPending(first), nullptr);
    EXPECT_EQ(rows(second), 1);
}

TEST_F(DeleteWithUndo, ASecondDeleteCommitsTheFirst)
{
    deleteLater(first, QStringLiteral("اول حذف شد."));
    deleteLater(second, QStringLiteral("دوم حذف شد."));
    // Nothing is waited for: the second call ends the first offer and its delete is written before
    // the call returns.
    EXPECT_EQ(rows(first), 0);
    EXPECT_EQ(tombstones(first), 1);
    EXPECT_FALSE(store->isPendingDelete(first));
    EXPECT_TRUE(store->isPendingDelete(second));
    EXPECT_EQ(rows(second), 1);
    EXPECT_EQ(messenger().current()->message, QStringLiteral("دوم حذف شد."));
    // Undoing the second keeps it; the first stays deleted.
    messenger().triggerAction();
    EXPECT_TRUE(listed(second));
    EXPECT_EQ(rows(second), 1);
    EXPECT_EQ(tombstones(second), 0);
}

TEST_F(DeleteWithUndo, AFailingDeleteSaysWhyAndTheRecordReappears)
{
    deleteWithUndo(*store, first, QStringLiteral("ثبت صندوق حذف شد."),
                   [] { throw DatabaseError(QStringLiteral("database is locked")); });
    // Hiding is no undo, so the throwing delete runs inside this call. Its exception does not
    // reach the test but becomes the next snackbar, and the pending mark is taken off the entry.
    messenger().hideCurrent();
    EXPECT_FALSE(store->isPendingDelete(first));
    EXPECT_TRUE(listed(first));
    EXPECT_EQ(rows(first), 1);
    const SnackSpec *snack = messenger().current();
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->message, QStringLiteral("database is locked"));
    EXPECT_FALSE(snack->background.has_value());
    EXPECT_EQ(snack->durationMs, 4000);
}

TEST_F(DeleteWithUndo, LeavingTheAppRunsThePendingDeleteFirst)
{
    bool exited = false;
    int rowsAtExit = -1;
    // Takes the place of the real exit and counts the rows at that moment, which proves the order
    // and not just the outcome. The -1 set above can't pass for zero rows if the handler is never
    // called.
    setExitHandlerForTesting([&](int) {
        exited = true;
        rowsAtExit = rows(first);
    });
    deleteLater(first);
    exitApp();
    // The handler refers to locals of this test, so it is taken out before they go.
    setExitHandlerForTesting({});
    EXPECT_TRUE(exited);
    EXPECT_EQ(rowsAtExit, 0);
    EXPECT_EQ(tombstones(first), 1);
    EXPECT_FALSE(store->isPendingDelete(first));
}

TEST_F(DeleteWithUndo, AWipeWhileTheUndoShowsDropsTheDelete)
{
    messenger().setTimeScaleForTesting(0.002); // six seconds → 12 ms
    deleteLater(first);
    // Counting starts after the delete was asked for, so the one change expected is the wipe's
    // own.
    int changes = 0;
    QObject::connect(store.get(), &AppStore::changed, [&changes] { ++changes; });
    store->wipeAll();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(store->isPendingDelete(first));
    // The snackbar's end no longer deletes: no tombstone in the emptied file, so a
    // later restore of an earlier backup brings the entry back.
    QTest::qWait(60);
    QCoreApplication::processEvents();
    // Another snackbar may be up, only not this one; its message is read only when there is a
    // current one.
    EXPECT_FALSE(messenger().hasCurrent() &&
                 messenger().current()->message == QStringLiteral("ثبت صندوق حذف شد."));
    EXPECT_EQ(tombstones(first), 0);
    EXPECT_EQ(rows(first), 0);
}
