// The data screens: the settings rows, backup, restore and the wipe dialogs,
// the device-sync page (host and receive, against a real host on 127.0.0.1)
// and the QR scan page. Every connection goes to 127.0.0.1 only.

#include "app/settings_page.h"
#include "buildings/bank_cards.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/format.h"
#include "core/secret_store.h"
#include "core/store.h"
#include "exchange/backup.h"
#include "exchange/cloud_session.h"
#include "exchange/device_sync.h"
#include "exchange/merge_job.h"
#include "exchange/sync_host.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/form_sheet.h"
#include "kit/theme.h"
#include "platform/barcode_scanner.h"
#include "platform/barcodes.h"
#include "platform/file_picker.h"
#include "platform/share_sheet.h"
#include "shell_test_support.h"
#include "sync/data_actions.h"
#include "sync/device_sync_page.h"
#include "sync/merge_progress.h"
#include "sync/sync_qr_scan_page.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

const QHostAddress kLoopback(QHostAddress::LocalHost);

// Keeps this thread's event loop turning while it waits, which sockets, timers and queued signals
// need to make progress. The condition is tested over and over, so it must have no side effects.
// It is tested once more at the end, so that one met in the last pass still counts; false means
// the time ran out.
template <class F> bool waitFor(F done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// One data folder with its store.
struct Folder {
    // The order of the members matters: the database needs the folder's path and the store needs
    // the database. Destruction runs the other way, so the store and the database are gone before
    // the folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(dir.path());
    std::unique_ptr<AppStore> store = std::make_unique<AppStore>(*db);
    Folder() { store->loadAll(); }
    // A new id per call makes buildings in two folders different rows, so a merge counts them as
    // new.
    void addBuilding(const QString &name)
    {
        Building b;
        b.id = newId();
        b.name = name;
        store->saveBuilding(b, true);
    }
};

// Keeps secrets in a map, so a test leaves the platform's own secret storage untouched. It has to
// outlive its installation, because installSecretStore is given a bare pointer.
class MemorySecrets : public SecretStore {
public:
    std::optional<QString> read(const QString &name) override
    {
        // A missing name gives nullopt, which differs from a stored empty string.
        return values.contains(name) ? std::optional(values[name]) : std::nullopt;
    }
    bool write(const QString &name, const QString &secret) override
    {
        values[name] = secret;
        return true;
    }
    bool remove(const QString &name) override
    {
        // Removing a name that is not there counts as success too, so callers can clear without
        // looking first.
        values.remove(name);
        return true;
    }
    // Public so that a test can look at what is stored without going through the code under test.
    QHash<QString, QString> values;
};

// Until the store's merge on its worker has ended and been reported (bounded).
void waitForMerge(const AppStore &store)
{
    const QDeadlineTimer deadline(30'000);
    // Running out of time is not reported here; the expectations that follow the call fail
    // instead.
    while (exchange::MergeJob::running(store) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    // One more pass delivers what the end of the job has queued for this thread, such as the
    // report and the closing of the dialog.
    QCoreApplication::processEvents();
}

// One request to a host on 127.0.0.1, its answer read to the end (bounded).
QByteArray askHost(quint16 port, const QString &code)
{
    QTcpSocket socket;
    // A proxy configured on the machine would otherwise be able to take the request away from the
    // loopback address.
    socket.setProxy(QNetworkProxy::NoProxy);
    QByteArray got;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    socket.connectToHost(kLoopback, port);
    // Written before the connection stands: the socket buffers the bytes and sends them once
    // connected. Connection: close asks the host to hang up after its answer, which is what the
    // wait below takes as the end.
    socket.write("GET /sync?code=" + code.toUtf8() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // After connectToHost the socket has already left the unconnected state, so this cannot be
    // true before the exchange has started. On a timeout the part received so far is returned.
    waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000);
    return got;
}

// A hosting page whose log has a line of something done (the document sent)
// above the failure that ended it (ten wrong codes).
void hostUntilTenWrongCodes(DeviceSyncPage *page)
{
    page->startHosting();
    askHost(page->host().port(), page->host().code());
    // The line about the document has to be in the log before the first wrong code is sent, or the
    // order of the log would be left to chance.
    waitFor([&] { return !page->host().log().isEmpty(); });
    // Asks with 100000, 100001 and so on. The check of isRunning ends the loop as soon as the host
    // has stopped, so no request goes to a closed port.
    for (int i = 0; i < exchange::SyncHost::kMaxWrongCodes && page->host().isRunning(); ++i)
        askHost(page->host().port(), QString::number(100000 + i));
    QCoreApplication::processEvents();
}

// The colours the widget drew, as RGB.
QSet<QRgb> drawnColours(QWidget *w)
{
    // grab renders the widget into a pixmap, so the result does not depend on what covers it on
    // the screen.
    const QImage image = w->grab().toImage();
    QSet<QRgb> out;
    for (int y = 0; y < image.height(); ++y) {
        // The mask drops the alpha byte. Expected colours have to be masked the same way before
        // they are looked up in the set.
        for (int x = 0; x < image.width(); ++x)
            out.insert(image.pixel(x, y) & 0xffffff);
    }
    return out;
}

// An empty string means that no message is showing, which lets tests check for silence as well as
// for a text.
QString snackText()
{
    Messenger *m = Messenger::instance();
    return m && m->current() ? m->current()->message : QString();
}
// Holds nullopt in two cases: no message is showing, or the one showing sets no background of its
// own. Check snackText as well to tell them apart.
std::optional<QColor> snackColor()
{
    Messenger *m = Messenger::instance();
    return m && m->current() ? m->current()->background : std::nullopt;
}
// Called between cases so that a message left by the previous one cannot satisfy the next check.
void clearSnacks()
{
    if (Messenger *m = Messenger::instance())
        m->closeAll();
}

// Gives each test a main window and an empty data folder of its own. Pages hold a reference to the
// store, so the window with its pages has to go first; TearDown resets it while the folder still
// exists.
class DataScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        window = shell_test::makeWindow();
        // An empty root page, so that pages pushed by the tests lie above something and can be
        // popped.
        window->navigator().setRoot(new QWidget);
        clearSnacks();
    }
    void TearDown() override
    {
        // Closes overlays from the top down until closeTop finds none; the loop needs no body.
        while (Overlay::closeTop()) {
        }
        clearSnacks();
        window.reset();
    }
    // A page pushed on the window's navigator (it owns it).
    template <class P> P *push(P *page)
    {
        // The returned pointer is valid as long as the page stays on the navigator. The events are
        // processed so that the page is laid out before the test looks at it.
        window->navigator().push(page);
        QCoreApplication::processEvents();
        return page;
    }
    Folder local;
    std::unique_ptr<MainWindow> window;
};

// ---- settings rows ----

TEST_F(DataScreens, SettingsDataRowsReadRightAndTellWherePhotosStay)
{
    auto *page = push(new SettingsPage(*local.store));
    QStringList titles;
    for (const char *name : {"backupRow", "restoreRow", "deviceSyncRow", "wipeRow"}) {
        QWidget *row = page->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(row, nullptr) << name;
        // Relies on the title being the first label in the row; the subtitle is checked further
        // down as the last one.
        titles << row->findChild<TextLabel *>()->plainText();
    }
    EXPECT_EQ(titles, QStringList({QStringLiteral("خروجی و اشتراک‌گذاری"),
                                   QStringLiteral("بازیابی از فایل پشتیبان"),
                                   QStringLiteral("همگام‌سازی بین دستگاه‌ها"),
                                   QStringLiteral("پاکسازی کامل و شروع از صفر")}));
    // No label of the restore row may promise that existing data is kept, and the question may not
    // say that nothing is lost, since a merge can change or delete rows.
    for (TextLabel *label :
         page->findChild<QWidget *>(QStringLiteral("restoreRow"))->findChildren<TextLabel *>())
        EXPECT_FALSE(label->plainText().contains(QStringLiteral("حفظ"))) << label->plainText().toStdString();
    EXPECT_FALSE(restoreQuestion().contains(QStringLiteral("از بین نمی‌رود")));

    // Document photos are not in the backup file: the backup row and the restore question say
    // so, and the wipe's warning says a backup will not bring them back.
    const QString photos = QStringLiteral("عکس مدارک در ");
    EXPECT_TRUE(backupRowSubtitle().contains(photos + QStringLiteral("فایل نیست")));
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("backupRow"))
                  ->findChildren<TextLabel *>()
                  .last()
                  ->plainText(),
              backupRowSubtitle());
    EXPECT_TRUE(restoreQuestion().contains(photos + QStringLiteral("فایل پشتیبان نیست")));
    // Returns the first of the two wipe dialogs, whose message is read here without going on to
    // the second.
    Overlay *warning = showWipeDialogs(page, *local.store);
    const QString text = warning->findChild<TextLabel *>(QStringLiteral("dialogMessage"))->plainText();
    EXPECT_TRUE(text.contains(photos + QStringLiteral("آن نیست"))) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("با پاکسازی برای همیشه حذف می‌شوند")));
    // The warning must not go back to merely recommending a backup, as a backup does not hold the
    // photos.
    EXPECT_FALSE(text.contains(QStringLiteral("پیشنهاد می‌شود")));
    warning->finish();
    QCoreApplication::processEvents();

    // The device-sync row opens the page.
    QTest::mouseClick(page->findChild<QWidget *>(QStringLiteral("deviceSyncRow")), Qt::LeftButton);
    EXPECT_NE(qobject_cast<DeviceSyncPage *>(window->navigator().top()), nullptr);
}

// ---- backup ----

TEST_F(DataScreens, BackupSharesTheFileOrSaysWhyNot)
{
    local.addBuilding(QStringLiteral("برج"));
    QWidget *view = push(new QWidget);
    platform::RecordingShareSheet sheet;
    // Puts the recording sheet in place for the rest of this scope. It is declared after the sheet
    // and so is destroyed before it.
    platform::ScopedShareSheet scoped(sheet);
    shareBackupFile(view, *local.store);
    ASSERT_EQ(sheet.requests.size(), 1);
    const platform::ShareRequest &r = sheet.requests.front();
    EXPECT_EQ(r.kind, platform::ShareRequest::Kind::file);
    EXPECT_EQ(r.mimeType, QStringLiteral("application/json"));
    EXPECT_EQ(r.text, QStringLiteral("فایل پشتیبان Ravelto"));
    EXPECT_TRUE(r.path.endsWith(exchange::backupFileName(nowMillis())));
    QFile file(r.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Opens the shared path itself, so the file has to exist and hold the data at the moment it is
    // handed over, not just be named in the request.
    EXPECT_TRUE(file.readAll().contains("برج"));
    EXPECT_EQ(sheet.contexts.front(), view);
    EXPECT_TRUE(snackText().isEmpty()); // no success message

    // Makes the next share report this reason. The message has to carry it behind the general
    // words, so that the user learns the cause.
    sheet.failure = QStringLiteral("اشتراک‌گذاری در دسترس نیست.");
    shareBackupFile(view, *local.store);
    EXPECT_EQ(
        snackText(),
        QStringLiteral(
            "خطا در تهیه پشتیبان: اشتراک‌گذاری در دسترس نیست."));
    EXPECT_EQ(snackColor(), kDangerColor);
}

// ---- restore ----

TEST_F(DataScreens, RestoreAsksMergesAndReportsTheCounts)
{
    Folder other;
    other.addBuilding(QStringLiteral("برج"));
    const QString backup = exchange::writeBackupFile(*other.store);
    QTemporaryDir dir;
    const QString foreign = dir.filePath(QStringLiteral("other.json"));
    {
        // The inner block closes the file at its end, which writes the buffered bytes to disk
        // before the restore reads them.
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"name":"another application","items":[1,2]})");
    }
    // Ours in shape, but a table of it holds no list of rows.
    const QString badTable = dir.filePath(QStringLiteral("bad-table.json"));
    {
        QFile f(badTable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The units entry is an object where a list is expected. The envelope is recognised as
        // ours, so the report names the table instead of calling the file no backup.
        f.write(R"({"app":"Ravelto","formatVersion":3,"exportedAt":0,"data":{"units":{"id":"u1"}}})");
    }
    // Files picked by mistake: a picture, an empty file, a backup cut short.
    const QString picture = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(picture, "PNG"));
    const QString empty = dir.filePath(QStringLiteral("empty.json"));
    const QString cut = dir.filePath(QStringLiteral("cut.json"));
    {
        QFile e(empty);
        // Opening for writing and closing again leaves a file of zero bytes.
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
        QFile whole(backup);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile c(cut);
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        const QByteArray bytes = whole.readAll();
        // The first half of a real backup: it begins like a proper file, but the JSON never
        // closes.
        c.write(bytes.left(bytes.size() / 2));
    }
    QWidget *view = push(new QWidget);
    platform::RecordingFilePicker picker;
    platform::ScopedFilePicker scoped(picker);

    // Nothing picked: nothing asked.
    restoreFromBackupFile(view, *local.store);
    // With openPaths still empty the picker answers as if the user had cancelled, so no question
    // may appear.
    EXPECT_EQ(Overlay::top(), nullptr);
    ASSERT_EQ(picker.asked.size(), 1);
    EXPECT_EQ(picker.asked.front().nameFilter, QStringLiteral("پشتیبان (*.json)"));

    // Declined: nothing merged.
    picker.openPaths = {backup};
    restoreFromBackupFile(view, *local.store);
    ASSERT_NE(Overlay::top(), nullptr);
    EXPECT_EQ(Overlay::top()->findChild<TextLabel *>(QStringLiteral("dialogMessage"))->plainText(),
              restoreQuestion());
    shell_test::click(shell_test::overlayButton("cancelButton"));
    QCoreApplication::processEvents();
    // Read before the first accepted restore, while an empty list still proves that declining
    // merged nothing.
    EXPECT_TRUE(local.store->buildings().isEmpty());

    struct Case {
        QString path;
        QString report;
        QColor color;
    };
    // The order matters: the first restore adds the building, and the second finds it already
    // there and reports zero. The files after them are refused, so the store must still hold
    // exactly that one building at the end.
    const Case cases[] = {
        {backup, QStringLiteral("بازیابی انجام شد: ۱ مورد جدید."), kSuccessColor},
        {backup, QStringLiteral("بازیابی انجام شد: ۰ مورد جدید."), kSuccessColor}, // twice: nothing changes
        {foreign, QStringLiteral("فایل انتخاب‌شده یک پشتیبان معتبر نیست."),
         kDangerColor},
        {picture, QStringLiteral("فایل انتخاب‌شده یک پشتیبان معتبر نیست."),
         kDangerColor},
        {empty, QStringLiteral("فایل انتخاب‌شده یک پشتیبان معتبر نیست."),
         kDangerColor},
        {cut, QStringLiteral("فایل انتخاب‌شده یک پشتیبان معتبر نیست."),
         kDangerColor},
        {badTable,
         QStringLiteral("خطا در بازیابی: بخش «") + ltrIsolate(QStringLiteral("units")) +
             QStringLiteral(
                 "» سند فهرستی از ردیف‌ها نیست — هیچ داده‌ای تغییر نکرد."),
         kDangerColor},
    };
    for (const Case &c : cases) {
        // Four of the cases expect the same text, so without this the message of one could pass
        // for that of the next.
        clearSnacks();
        picker.openPaths = {c.path};
        restoreFromBackupFile(view, *local.store);
        // The question comes before the file's content is judged, so even a picture or an empty
        // file gets this far and is refused only by the job.
        ASSERT_NE(shell_test::overlayButton("confirmButton"), nullptr);
        EXPECT_EQ(shell_test::overlayButton("confirmButton")->text(), QStringLiteral("بازیابی"));
        shell_test::click(shell_test::overlayButton("confirmButton"));
        // Merged on a worker, behind a dialog that shows how far it is.
        ASSERT_NE(Overlay::top(), nullptr);
        EXPECT_EQ(Overlay::top()->content()->objectName(), QStringLiteral("restoreProgressDialog"));
        // The job ends on a worker thread; the message and the closing of the dialog come through
        // the event loop, which this keeps turning.
        waitForMerge(*local.store);
        EXPECT_EQ(snackText(), c.report) << c.path.toStdString();
        EXPECT_EQ(snackColor(), c.color);
        EXPECT_EQ(Overlay::top(), nullptr);
    }
    // Checked after the loop so that it covers the failed cases as well: they may not have added
    // or removed a row.
    ASSERT_EQ(local.store->buildings().size(), 1);
    EXPECT_EQ(local.store->buildings().front().name, QStringLiteral("برج"));
}

// Tried as a manager would: a backup taken, a unit deleted, the backup restored
// to undo it. Nothing comes back, and the line says how many rows stayed out
// and why, long enough to be read.
TEST_F(DataScreens, RestoreAfterADeletionSaysWhyNothingCameBack)
{
    local.addBuilding(QStringLiteral("برج"));
    Unit unit;
    unit.id = newId();
    unit.buildingId = local.store->buildings().front().id;
    unit.name = QStringLiteral("علی");
    unit.unitNumber = QStringLiteral("1");
    local.store->saveUnit(unit, true);
    // Written before the deletion, so the deletion is newer than the unit's row in the file. That
    // order is what makes the merge leave the unit out.
    const QString backup = exchange::writeBackupFile(*local.store);
    local.store->deleteUnit(unit.id);
    ASSERT_TRUE(local.store->units().isEmpty());

    QWidget *view = push(new QWidget);
    platform::RecordingFilePicker picker;
    platform::ScopedFilePicker scoped(picker);
    picker.openPaths = {backup};
    restoreFromBackupFile(view, *local.store);
    shell_test::click(shell_test::overlayButton("confirmButton"));
    waitForMerge(*local.store);
    // The unchanged building is in neither number: nothing is new, and the one row reported as
    // staying out is the deleted unit.
    EXPECT_EQ(snackText(),
              QStringLiteral("بازیابی انجام شد: ۰ مورد جدید. ۱ مورد از فایل برنگشت، چون اینجا "
                             "حذف شده و حذفش تازه‌تر از نسخه فایل است."));
    // Still the success colour: leaving out a row that was deleted here is a normal outcome, not
    // an error.
    EXPECT_EQ(snackColor(), kSuccessColor);
    ASSERT_NE(Messenger::instance()->current(), nullptr);
    EXPECT_EQ(Messenger::instance()->current()->durationMs, kLongReportSnackMs);
    EXPECT_TRUE(local.store->units().isEmpty());
}

// The restore's dialog shows the merge moving while it runs, and the window
// answers meanwhile.
TEST_F(DataScreens, RestoreShowsTheMergesProgressUntilItEnds)
{
    Folder other;
    for (int i = 0; i < 30; ++i)
        other.addBuilding(QStringLiteral("برج ") + QString::number(i));
    const QString backup = exchange::writeBackupFile(*other.store);
    QWidget *view = push(new QWidget);
    platform::RecordingFilePicker picker;
    platform::ScopedFilePicker scoped(picker);
    // Atomic because the test thread sets it while the hook reads it on the merge's worker thread.
    std::atomic<bool> go{false};
    // Holds the worker at row 20 of 30, so that progress can be observed at a standstill. The
    // deadline lets the worker go on after 20 seconds if the flag is never set, so a failing test
    // does not hang.
    exchange::setMergeRowHookForTesting([&](qint64 n) {
        const QDeadlineTimer deadline(20'000);
        while (n == 20 && !go && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    picker.openPaths = {backup};
    restoreFromBackupFile(view, *local.store);
    shell_test::click(shell_test::overlayButton("confirmButton"));
    ASSERT_NE(Overlay::top(), nullptr);
    auto *progress = Overlay::top()->findChild<MergeProgress *>();
    ASSERT_NE(progress, nullptr);
    const QDeadlineTimer deadline(20'000);
    // Turns the loop until the first progress has reached the widget, as the worker's count
    // arrives here through events.
    while (progress->permille() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(progress->permille(), 0);
    // With the worker held at row 20 the merge cannot be finished, so a value of 1000 here would
    // be a false report.
    EXPECT_LT(progress->permille(), 1000);
    EXPECT_TRUE(progress->isVisibleTo(Overlay::top()));
    const auto *line = progress->findChild<TextLabel *>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->plainText(), MergeProgress::lineFor(progress->permille()));
    EXPECT_TRUE(local.store->buildings().isEmpty()); // the store still shows what it held
    // Has to come before the wait; the merge would otherwise stand at row 20 until the hook's own
    // deadline.
    go = true;
    waitForMerge(*local.store);
    // The hook refers to locals of this test, so it is taken out before they go, and after the
    // merge that calls it has ended.
    exchange::setMergeRowHookForTesting({});
    EXPECT_EQ(local.store->buildings().size(), 30);
    EXPECT_EQ(snackText(), QStringLiteral("بازیابی انجام شد: ۳۰ مورد جدید."));
    // Thousandths are cut down to whole percent and not rounded: 455 gives 45, not 46.
    EXPECT_EQ(MergeProgress::lineFor(455), QStringLiteral("ادغام اطلاعات… ۴۵٪"));
}

// ---- wipe ----

TEST_F(DataScreens, WipeNeedsBothDialogsAndTheWordThenEmptiesEverythingAndTheToken)
{
    MemorySecrets secrets;
    // From here the session's token goes to the map above. The matching call with nullptr at the
    // end takes the pointer out before the map is destroyed.
    exchange::installSecretStore(&secrets);
    local.addBuilding(QStringLiteral("برج"));
    exchange::setSessionToken(*local.store, QStringLiteral("token-1"));
    QWidget *view = push(new QWidget);

    // A tap outside the first dialog ends the flow.
    Overlay *first = showWipeDialogs(view, *local.store);
    // The first dialog is only a warning, so leaving it by a tap outside is allowed and must not
    // lead on to the second.
    shell_test::tapOutside(first);
    QCoreApplication::processEvents();
    EXPECT_EQ(Overlay::top(), nullptr);

    showWipeDialogs(view, *local.store);
    shell_test::click(shell_test::overlayButton("continueButton"));
    QCoreApplication::processEvents();
    Overlay *second = Overlay::top();
    ASSERT_NE(second, nullptr);
    shell_test::tapOutside(second); // not closed by a tap outside
    QCoreApplication::processEvents();
    // Compares the pointer, so the same dialog has to be still open, not a new one in its place.
    ASSERT_EQ(Overlay::top(), second);

    auto *field = second->findChild<QLineEdit *>(QStringLiteral("wipeWordField"));
    QPushButton *wipe = shell_test::overlayButton("confirmButton");
    ASSERT_TRUE(field && wipe);
    // Spaces around the word are ignored, but a part of it or a longer phrase does not count. The
    // last entry is a valid one on purpose: it leaves the button enabled for the click after the
    // loop.
    const std::pair<QString, bool> typed[] = {
        {QString(), false},
        {QStringLiteral("حذ"), false},
        {QStringLiteral("  حذف  "), true},
        {QStringLiteral("حذف کن"), false},
        {QStringLiteral("حذف"), true},
    };
    for (const auto &[text, enabled] : typed) {
        field->setText(text);
        EXPECT_EQ(wipe->isEnabled(), enabled) << text.toStdString();
    }
    shell_test::click(wipe);
    QCoreApplication::processEvents();
    EXPECT_EQ(snackText(),
              QStringLiteral("همه اطلاعات پاک شد؛ اپ از صفر شروع می‌شود."));
    EXPECT_EQ(snackColor(), kSuccessColor);
    EXPECT_TRUE(local.store->buildings().isEmpty());
    // The token is checked twice, through the session's own reader and in the map itself, so a
    // value merely forgotten in memory but still stored would be noticed.
    EXPECT_TRUE(exchange::sessionToken().isEmpty());
    EXPECT_FALSE(secrets.values.contains(exchange::kCloudTokenName));
    exchange::installSecretStore(nullptr);
}

// ---- device sync: host ----

TEST_F(DataScreens, HostingShowsCodeQrAndPortAndSwitchingToReceiveStopsIt)
{
    auto *page = push(new DeviceSyncPage(*local.store));
    QTcpServer taken; // 8646 may be free or not: take a port to force the fallback
    // Port 0 lets the system choose a free port. Holding it open here makes the port that the page
    // is told to prefer certain to be taken.
    ASSERT_TRUE(taken.listen(kLoopback, 0));
    page->setListenAddress(kLoopback, taken.serverPort());
    ASSERT_NE(page->findChild<QPushButton *>(QStringLiteral("startHostButton")), nullptr);
    page->findChild<QPushButton *>(QStringLiteral("startHostButton"))->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->host().isRunning());
    const QString code = page->host().code();
    EXPECT_EQ(code.size(), 6);
    // The host has to move to another port by itself, and what the page shows below must name that
    // port and not the preferred one.
    EXPECT_NE(page->host().port(), taken.serverPort());
    // Four fields divided by bars: a fixed tag, the address, the port and the code. The receiving
    // side takes the text apart in the same order.
    const QString payload = QStringLiteral("RVLTO|127.0.0.1|%1|%2").arg(page->host().port()).arg(code);
    EXPECT_EQ(page->qrPayload(), payload);
    EXPECT_TRUE(page->findChild<TextLabel *>(QStringLiteral("codeText"))
                    ->plainText()
                    .contains(toPersianDigits(code)));
    EXPECT_TRUE(page->findChild<TextLabel *>(QStringLiteral("portHint"))
                    ->plainText()
                    .contains(QStringLiteral("127.0.0.1:%1").arg(page->host().port())));
    // The drawn QR code reads back as the payload.
    QWidget *qr = page->findChild<QWidget *>(QStringLiteral("qrBox"));
    ASSERT_NE(qr, nullptr);
    // Decodes the picture of the widget, so size, margins and contrast are tested along with the
    // content.
    const QList<platform::DetectedCode> read = platform::decodeBarcodes(qr->grab().toImage());
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.front().text, payload);

    page->modeChoice()->buttons()[1]->click();
    EXPECT_EQ(page->mode(), DeviceSyncPage::Mode::receive);
    // Leaving the host mode must close the port at once, not only hide the code.
    EXPECT_FALSE(page->host().isRunning());
    page->modeChoice()->buttons()[0]->click();
    EXPECT_FALSE(page->host().isRunning()); // switching back starts nothing
    ASSERT_NE(page->findChild<QPushButton *>(QStringLiteral("startHostButton")), nullptr);
    page->startHosting();
    EXPECT_TRUE(page->host().isRunning());
    // Field 3 is the fourth one, the code. After the restart the payload has to carry the code of
    // the running host, not that of the earlier one.
    EXPECT_EQ(page->qrPayload().section(QLatin1Char('|'), 3), page->host().code());
}

// Each log line tells by its mark whether it is something done (green check)
// or a failure (red): hosting stopped after ten wrong codes is no success.
TEST_F(DataScreens, HostLogMarksAFailureAsOne)
{
    auto *page = push(new DeviceSyncPage(*local.store));
    page->setListenAddress(kLoopback, 0);
    hostUntilTenWrongCodes(page);
    ASSERT_FALSE(page->host().isRunning());
    // The log has its newest line first: the failure came last and is at index 0, the document
    // sent before it at index 1.
    ASSERT_EQ(page->host().log(),
              (QStringList{QStringLiteral("کد اتصال ۱۰ بار نادرست فرستاده شد؛ میزبانی متوقف شد."),
                           QStringLiteral("اطلاعات برای دستگاه مقابل ارسال شد.")}));
    // Takes the same index as log(), so both have to grow at the same end.
    EXPECT_TRUE(page->host().isFailureLine(0));
    EXPECT_FALSE(page->host().isFailureLine(1));
    QWidget *log = page->findChild<QWidget *>(QStringLiteral("hostLog"));
    ASSERT_NE(log, nullptr);
    const QSet<QRgb> colours = drawnColours(log);
    // The marks are found by colour alone: one pixel of the exact shade is enough, while blended
    // edge pixels do not match. Both shades must be there, so the two lines cannot share one mark.
    EXPECT_TRUE(colours.contains(status::kDebt.rgb() & 0xffffff));
    EXPECT_TRUE(colours.contains(status::kSettled.rgb() & 0xffffff));
}

// ---- device sync: receive ----

class ReceiveTest : public DataScreens {
protected:
    // Sets up both sides in one process: a host over its own folder and a page in receive mode
    // over the local one. The base class comes first because push needs its window.
    void SetUp() override
    {
        DataScreens::SetUp();
        remote.addBuilding(QStringLiteral("برج میزبان"));
        host = std::make_unique<exchange::SyncHost>(*remote.store);
        // Port 0 gives a free port for each test; port() reads back which one it became.
        host->start(kLoopback, 0);
        page = push(new DeviceSyncPage(*local.store));
        page->setMode(DeviceSyncPage::Mode::receive);
        // Limits short enough that a run against a dead or silent address ends within the time
        // waitFor allows.
        exchange::SyncClientLimits quick;
        quick.connectMs = 3000;
        quick.documentMs = 20000;
        quick.photoMs = 5000;
        page->setClientLimits(quick);
    }
    void TearDown() override
    {
        // The host is stopped first, while its store still exists, and the window with the page
        // follows.
        host.reset();
        DataScreens::TearDown();
    }
    // Sets the raw texts as a user would enter them; reading Persian digits or stray spaces is
    // left to the page.
    void fill(const QString &address, const QString &code)
    {
        page->addressField()->setText(address);
        page->codeField()->setText(code);
    }
    // Presses the button and follows the run to its end, checking how the button looks on the way.
    // The result is false if the press started nothing or the run did not end in time; true says
    // only that it ended, not that it succeeded.
    bool runAndWait()
    {
        // Created before the click so that a run which ends quickly is still recorded.
        QSignalSpy ended(page, &DeviceSyncPage::runEnded);
        QPushButton *button = page->receiveButton();
        button->click();
        if (!page->isBusy())
            return false;
        // While it runs the button says so beside a progress ring, and waits.
        EXPECT_EQ(button->text(), QStringLiteral("در حال همگام‌سازی…"));
        EXPECT_NE(button->findChild<QWidget *>(QStringLiteral("busyRing")), nullptr);
        EXPECT_TRUE(button->icon().isNull());
        EXPECT_FALSE(button->isEnabled());
        if (!waitFor([&] { return ended.size() > 0; }))
            return false;
        // The label, the ring and the icon must all return to their resting state, after a failed
        // run just as after a good one.
        EXPECT_EQ(button->text(), QStringLiteral("شروع دریافت"));
        EXPECT_EQ(button->findChild<QWidget *>(QStringLiteral("busyRing")), nullptr);
        EXPECT_FALSE(button->icon().isNull());
        return true;
    }
    QString port() const { return QString::number(host->port()); }
    // Declared before the host, which refers to this store, so it is destroyed after it.
    Folder remote;
    std::unique_ptr<exchange::SyncHost> host;
    DeviceSyncPage *page = nullptr;
};

TEST_F(ReceiveTest, IncompleteAddressOrCodeAsksForBothAndSendsNothing)
{
    // One case for each reason to refuse: no address, a code of five digits, and an address of
    // nothing but spaces beside a complete code in Persian digits.
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("123456")},
        {QStringLiteral("127.0.0.1"), QStringLiteral("12345")},
        {QStringLiteral("   "), QStringLiteral("۱۲۳۴۵۶")},
    };
    for (const auto &[address, code] : cases) {
        clearSnacks();
        fill(address, code);
        page->receiveButton()->click();
        EXPECT_EQ(snackText(), QStringLiteral("آدرس دستگاه میزبان و کد ۶ رقمی را وارد کنید."));
        // The hint uses the default background: an unfinished form is not shown as an error.
        EXPECT_FALSE(snackColor().has_value());
        EXPECT_FALSE(page->isBusy());
    }
    // The host has seen no request, so the check happens before anything is sent.
    EXPECT_TRUE(host->log().isEmpty());
    // The code field takes six characters at most.
    page->codeField()->lineEdit()->setFocus();
    // Types into the inner line edit, because the length limit has to hold for keys pressed one by
    // one. The seventh digit must be dropped.
    QTest::keyClicks(page->codeField()->lineEdit(), QStringLiteral("1234567"));
    EXPECT_EQ(digitsOnly(page->codeField()->text()), QStringLiteral("123456"));
}

TEST_F(ReceiveTest, TheTwoWayRowKeepsItsWordsAndSwitchInsideItsCard)
{
    // Its title once stood flush against the card's right edge, its switch against the left.
    for (const int width : {360, 1100}) {
        // A phone's width and a desktop's, since the card's layout may differ between them.
        window->resize(width, 800);
        QApplication::processEvents();
        // The card is two levels above the switch. If the row gets another wrapper, this climb has
        // to change with it.
        QWidget *card = page->twoWaySwitch()->parentWidget()->parentWidget();
        TextLabel *title = nullptr;
        for (TextLabel *label : card->findChildren<TextLabel *>())
            if (label->plainText() == QStringLiteral("همگام‌سازی دوطرفه"))
                title = label;
        ASSERT_NE(title, nullptr);
        const QRect cardRect = card->rect();
        // Both rectangles are mapped into the card's coordinates, as the title and the switch may
        // sit in different parents.
        const QRect titleRect(title->mapTo(card, QPoint(0, 0)), title->size());
        const QRect switchRect(page->twoWaySwitch()->mapTo(card, QPoint(0, 0)), page->twoWaySwitch()->size());
        // The layout runs from right to left, so the title is measured against the right edge and
        // the switch against the left. At least 12 pixels must remain at either side.
        EXPECT_GE(cardRect.right() - titleRect.right(), 12) << width;
        EXPECT_GE(switchRect.left() - cardRect.left(), 12) << width;
    }
}

TEST_F(ReceiveTest, TwoWayRunMergesBothSidesRemembersTheHostAndShowsTheResult)
{
    local.addBuilding(QStringLiteral("برج گیرنده"));
    // Persian digits in the address and the code.
    fill(toPersianDigits(QStringLiteral("127.0.0.1:") + port()), toPersianDigits(host->code()));
    ASSERT_TRUE(runAndWait());
    EXPECT_FALSE(page->isBusy());
    // The dialog appears only after a good run, so on failure the message on screen is printed as
    // the likeliest reason.
    ASSERT_NE(page->resultDialog(), nullptr) << snackText().toStdString();
    const QString text =
        page->resultDialog()->findChild<TextLabel *>(QStringLiteral("dialogMessage"))->plainText();
    EXPECT_EQ(text,
              QStringLiteral("از دستگاه میزبان: ۱ مورد جدید.\n\nاطلاعات این دستگاه هم به میزبان ارسال و آنجا "
                             "ادغام شد."));
    // Each side began with one building of its own, so two on both sides shows that rows went in
    // both directions.
    EXPECT_EQ(local.store->buildings().size(), 2);
    EXPECT_EQ(remote.store->buildings().size(), 2);
    // The address is remembered in Latin digits and without the port, although it was typed in
    // Persian digits with one.
    EXPECT_EQ(local.store->setting(QStringLiteral("lastSyncIp")), QStringLiteral("127.0.0.1"));

    // One-way: nothing posted, no line about sending.
    shell_test::click(shell_test::overlayButton("confirmButton"));
    QCoreApplication::processEvents();
    // The switch is on by default, which is why the first run went both ways without touching it.
    page->twoWaySwitch()->setChecked(false);
    // The count is taken after the first run, so that only the lines of the second are measured.
    const int hostLines = host->log().size();
    ASSERT_TRUE(runAndWait());
    ASSERT_NE(page->resultDialog(), nullptr);
    // The host's building arrived in the first run, so this one finds nothing new.
    EXPECT_EQ(page->resultDialog()->findChild<TextLabel *>(QStringLiteral("dialogMessage"))->plainText(),
              QStringLiteral("از دستگاه میزبان: ۰ مورد جدید."));
    EXPECT_EQ(host->log().size(), hostLines + 1); // the GET alone
}

TEST_F(ReceiveTest, WrongCodeShowsTheConnectionMessageWithTheRefusalAndNoDialog)
{
    // Takes another number if the host happens to have drawn 111111, so the code is certain to be
    // wrong.
    const QString wrong =
        host->code() == QStringLiteral("111111") ? QStringLiteral("222222") : QStringLiteral("111111");
    fill(QStringLiteral("127.0.0.1:") + port(), wrong);
    ASSERT_TRUE(runAndWait());
    EXPECT_EQ(page->resultDialog(), nullptr);
    // The message has two parts: the general words at the start and the host's own reason on the
    // last line. Checking only the ends leaves the advice between them free to change.
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("اتصال برقرار نشد.")));
    EXPECT_TRUE(snackText().endsWith(QStringLiteral("\n(کد وارد شده درست نیست.)")));
    EXPECT_EQ(snackColor(), kDangerColor);
    // An address is remembered only once a run has worked, so a failed attempt leaves the setting
    // empty.
    EXPECT_TRUE(local.store->setting(QStringLiteral("lastSyncIp")).isEmpty());
}

TEST_F(ReceiveTest, ScannedTextsOfOtherKindsOrAddressesOutsideTheNetworkAreRefused)
{
    const QString code = host->code();
    struct Case {
        QString text;
        QString snack;
    };
    // Two ways to be no sync code, a missing code field and another tag, and two addresses to
    // refuse: a public one and a host name. Nothing may be sent to either, since a scanned text
    // can come from anywhere.
    const Case refused[] = {
        {QStringLiteral("RVLTO|127.0.0.1|") + port(),
         QStringLiteral("این QR کد مربوط به همگام‌سازی اپ نیست.")},
        {QStringLiteral("WIFI|127.0.0.1|%1|%2").arg(port(), code),
         QStringLiteral("این QR کد مربوط به همگام‌سازی اپ نیست.")},
        {QStringLiteral("RVLTO|203.0.113.9|8646|") + code,
         QStringLiteral(
             "آدرس این QR کد در شبکه محلی نیست؛ اطلاعات به آن فرستاده نمی‌شود.")},
        {QStringLiteral("RVLTO|sync.example|8646|") + code,
         QStringLiteral(
             "آدرس این QR کد در شبکه محلی نیست؛ اطلاعات به آن فرستاده نمی‌شود.")},
    };
    for (const Case &c : refused) {
        clearSnacks();
        page->joinFromScannedText(c.text);
        EXPECT_EQ(snackText(), c.snack) << c.text.toStdString();
        EXPECT_FALSE(page->isBusy());
    }
    // A refused text must not leave its address in the field, where a later press of the button
    // would use it.
    EXPECT_TRUE(page->addressField()->text().isEmpty());

    // A payload of the default port fills the address alone (nothing listens there in this test).
    page->joinFromScannedText(QStringLiteral("RVLTO|127.0.0.1|8646|") + code);
    EXPECT_EQ(page->addressField()->text(), QStringLiteral("127.0.0.1"));
    // The scan has started a run of its own. It has to be over before the spy below is made, or
    // its end would be taken for the end of the next one.
    waitFor([&] { return !page->isBusy(); });

    // The host's own payload: address with the port, the code in Persian digits, and the run.
    QSignalSpy ended(page, &DeviceSyncPage::runEnded);
    page->joinFromScannedText(QStringLiteral("RVLTO|127.0.0.1|%1|%2").arg(port(), code));
    // This port is not the default 8646, so it has to stay in the address; above, the default was
    // left out.
    EXPECT_EQ(page->addressField()->text(), QStringLiteral("127.0.0.1:") + port());
    EXPECT_EQ(page->codeField()->text(), toPersianDigits(code));
    ASSERT_TRUE(waitFor([&] { return ended.size() > 0; }));
    EXPECT_NE(page->resultDialog(), nullptr) << snackText().toStdString();
}

// ---- QR scan page ----

TEST_F(DataScreens, ScanPageClosesWithTheFirstSyncCodeOnly)
{
    platform::FakeBarcodeScanner *scanner = nullptr;
    // The page makes its own scanner through the factory, so the test gets hold of it by storing
    // the raw pointer as it is made. The page remains the owner.
    platform::BarcodeScanner::setFactory([&scanner] {
        auto fake = std::make_unique<platform::FakeBarcodeScanner>();
        fake->camera = true;
        scanner = fake.get();
        return fake;
    });
    QVariant result;
    auto *scan = new SyncQrScanPage(*local.store);
    // The callback receives the page's result when it closes; until then the variant is invalid,
    // which the wait below relies on.
    window->navigator().push(scan, [&result](const QVariant &r) { result = r; });
    QCoreApplication::processEvents();
    ASSERT_NE(scanner, nullptr);
    scanner->report({QStringLiteral("12345678901230000125000160")}); // a bill: passed over
    QCoreApplication::processEvents();
    EXPECT_EQ(window->navigator().top(), scan);
    // Two codes in one report: the page has to look past the first, foreign one and not judge the
    // report by its start.
    scanner->report({QStringLiteral("https://example.org"), QStringLiteral("RVLTO|10.0.0.2|8646|123456")});
    waitFor([&] { return result.isValid(); }, 2000);
    EXPECT_EQ(result.toString(), QStringLiteral("RVLTO|10.0.0.2|8646|123456"));
    // The factory captures a local by reference, so it is removed before that local goes out of
    // scope.
    platform::BarcodeScanner::setFactory({});
}

// Without a camera the page asks for a picture of the code and says nothing of holding a
// camera over it; with one the hint shows until the camera fails.
TEST_F(DataScreens, ScanPageWithoutACameraNeverAsksToPointOne)
{
    platform::FakeBarcodeScanner *scanner = nullptr;
    // Starts without a camera and then goes through one that fails. Both passes have to arrive at
    // the same state, so they share the checks at the end of the loop.
    for (const bool camera : {false, true}) {
        platform::BarcodeScanner::setFactory([&scanner, camera] {
            auto fake = std::make_unique<platform::FakeBarcodeScanner>();
            fake->camera = camera;
            scanner = fake.get();
            return fake;
        });
        auto *scan = push(new SyncQrScanPage(*local.store));
        const QString pointCamera = QStringLiteral(
            "دوربین را روی QR کد نمایش‌داده‌شده در دستگاه میزبان بگیرید.");
        if (camera) {
            EXPECT_EQ(scan->hintText(), pointCamera);
            EXPECT_TRUE(scan->statusText().isEmpty());
            // Sent by hand in place of a real camera error. From here on the hint must be gone, as
            // it is when there was no camera to begin with.
            Q_EMIT scanner->cameraFailed(QStringLiteral("دوربین باز نشد."));
        }
        EXPECT_TRUE(scan->hintText().isEmpty()) << camera;
        // Compares the end only, because the reason for the failure may stand in front of the
        // advice.
        EXPECT_TRUE(
            scan->statusText().endsWith(QStringLiteral("تصویر QR کد دستگاه میزبان را از فایل انتخاب کنید.")))
            << scan->statusText().toStdString();
        for (TextLabel *label : scan->findChildren<TextLabel *>())
            if (label->isVisible())
                EXPECT_FALSE(label->plainText().contains(QStringLiteral("دوربین را"))) << camera;
        // Takes the page away with its scanner, so that the next pass is built by the new factory.
        window->navigator().pop();
        QCoreApplication::processEvents();
    }
    platform::BarcodeScanner::setFactory({});
}

// ---- pictures ----

TEST_F(DataScreens, Renders)
{
    // Draws pictures for a person to look at and compares nothing, so it runs only when an output
    // folder is set.
    if (shell_test::pictureFolder(QStringLiteral("exchange")).isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    local.addBuilding(QStringLiteral("برج"));
    // Takes a function that makes the page and, where needed, a step that brings the page into the
    // state to be drawn. A function rather than a finished page lets the helper build as many as
    // it needs.
    shell_test::savePagePictures(
        QStringLiteral("exchange"), QStringLiteral("settings-data"),
        [this] { return new SettingsPage(*local.store); },
        [](QWidget *page) {
            // The data rows may lie below the visible part, so the page is scrolled to the wipe
            // row before it is drawn.
            if (auto *scroll = page->findChild<QScrollArea *>())
                scroll->ensureWidgetVisible(page->findChild<QWidget *>(QStringLiteral("wipeRow")));
        });
    shell_test::savePagePictures(QStringLiteral("exchange"), QStringLiteral("sync-start"),
                                 [this] { return new DeviceSyncPage(*local.store); });
    shell_test::savePagePictures(
        QStringLiteral("exchange"), QStringLiteral("sync-hosting"),
        [this] {
            auto *page = new DeviceSyncPage(*local.store);
            // Any free port will do for a picture, and it avoids a clash with a host already
            // running on the machine.
            page->setListenAddress(kLoopback, 0);
            return page;
        },
        [](QWidget *w) {
            auto *page = static_cast<DeviceSyncPage *>(w);
            page->startHosting();
        });
    shell_test::savePagePictures(
        QStringLiteral("exchange"), QStringLiteral("sync-hosting-log"),
        [this] {
            auto *page = new DeviceSyncPage(*local.store);
            page->setListenAddress(kLoopback, 0);
            return page;
        },
        [](QWidget *w) { hostUntilTenWrongCodes(static_cast<DeviceSyncPage *>(w)); });
    shell_test::savePagePictures(QStringLiteral("exchange"), QStringLiteral("sync-receive"), [this] {
        // Stored before the page is built, so that the page can find a remembered address when it
        // is made.
        local.store->setSetting(QStringLiteral("lastSyncIp"), QStringLiteral("192.168.1.5"));
        auto *page = new DeviceSyncPage(*local.store);
        page->setMode(DeviceSyncPage::Mode::receive);
        return page;
    });
    // A run under way: a host on this machine that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(kLoopback));
    shell_test::savePagePictures(
        QStringLiteral("exchange"), QStringLiteral("sync-receiving"),
        [this] {
            auto *page = new DeviceSyncPage(*local.store);
            page->setMode(DeviceSyncPage::Mode::receive);
            return page;
        },
        [&silent](QWidget *w) {
            auto *page = static_cast<DeviceSyncPage *>(w);
            page->addressField()->setText(QStringLiteral("127.0.0.1:") +
                                          QString::number(silent.serverPort()));
            page->codeField()->setText(QStringLiteral("123456"));
            // Started directly rather than by a click. As the server does not answer, the page
            // remains in its busy state while it is drawn.
            page->runSyncClient();
        });
    shell_test::savePagePictures(
        QStringLiteral("exchange"), QStringLiteral("sync-result"),
        [this] { return new DeviceSyncPage(*local.store); },
        [](QWidget *page) {
            // Filled in by hand, so the dialog can be drawn with several counts at once and
            // without a real run.
            exchange::SyncRunResult r;
            r.merge.added = 12;
            r.merge.updated = 3;
            r.merge.deleted = 1;
            r.photosReceived = 2;
            r.twoWay = true;
            r.sent = true;
            r.photosSent = 1;
            showSyncResultDialog(page, r);
        });
    // What the host had that lost here, told under the counts.
    shell_test::savePagePictures(
        QStringLiteral("exchange"), QStringLiteral("sync-result-reasons"),
        [this] { return new DeviceSyncPage(*local.store); },
        [](QWidget *page) {
            exchange::SyncRunResult r;
            // The values go by position, so a change to the order of the fields in MergeResult
            // would silently change what this picture shows.
            r.merge = exchange::MergeResult{0, 1, 0, 6, 0, 2, 1};
            showSyncResultDialog(page, r);
        });
    // The restore's line when rows of the file stayed out.
    shell_test::savePagePictures(
        QStringLiteral("exchange"), QStringLiteral("restore-report"), [] { return new QWidget; },
        [](QWidget *) {
            showSnack(exchange::restoreReport(exchange::MergeResult{0, 0, 0, 9, 1, 3, 5}), kSuccessColor,
                      kLongReportSnackMs);
        });
    shell_test::savePagePictures(
        QStringLiteral("exchange"), QStringLiteral("wipe-warning"), [] { return new QWidget; },
        [this](QWidget *page) { showWipeDialogs(page, *local.store); });
    shell_test::savePagePictures(
        QStringLiteral("exchange"), QStringLiteral("wipe-confirm"), [] { return new QWidget; },
        [this](QWidget *page) { showWipeConfirmation(page, *local.store); });
    shell_test::savePagePictures(
        QStringLiteral("exchange"), QStringLiteral("restore-confirm"), [] { return new QWidget; },
        [](QWidget *page) {
            // Repeats the restore's question with its own texts, since the real flow would need a
            // picked file first. It has to be kept in step with restoreFromBackupFile by hand.
            confirmDialog(restoreQuestion(), QStringLiteral("بازیابی پشتیبان"), {}, kSuccessColor,
                          QStringLiteral("بازیابی"), page);
        });
    // The fake scanner is left as it is made, so the scan page can be drawn without a device.
    platform::BarcodeScanner::setFactory([] { return std::make_unique<platform::FakeBarcodeScanner>(); });
    shell_test::savePagePictures(QStringLiteral("exchange"), QStringLiteral("sync-scan"),
                                 [this] { return new SyncQrScanPage(*local.store); });
    platform::BarcodeScanner::setFactory({});

    // A merge under way, held at its twentieth row: the restore's dialog and the
    // device-sync page show how far it is.
    Folder other;
    for (int i = 0; i < 30; ++i)
        other.addBuilding(QStringLiteral("برج ") + QString::number(i));
    std::atomic<bool> go{false};
    exchange::setMergeRowHookForTesting([&](qint64 n) {
        // Longer than in the progress test, because several pictures have to be drawn while the
        // worker is held.
        const QDeadlineTimer deadline(60'000);
        while (n == 20 && !go && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    exchange::MergeJob *job =
        exchange::MergeJob::start(*local.store, exchange::exportBackupDocument(*other.store));
    const QDeadlineTimer deadline(20'000);
    // Waits for some progress first; a bar still at zero would not show in the picture that a
    // merge is moving.
    while (job->permille() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    shell_test::savePagePictures(
        QStringLiteral("exchange"), QStringLiteral("restore-progress"), [] { return new QWidget; },
        [this](QWidget *page) { showRestoreProgress(page, *local.store); });
    shell_test::savePagePictures(QStringLiteral("exchange"), QStringLiteral("sync-merging"), [this] {
        auto *page = new DeviceSyncPage(*local.store);
        // The page is built while the merge runs on its store, so it has to pick up the progress
        // of a job it did not start.
        page->setMode(DeviceSyncPage::Mode::receive);
        return page;
    });
    // Releases the worker only after the pictures are drawn. The wait and the removal of the hook
    // then follow in this order, because the hook refers to locals here and the job still calls it
    // until it ends.
    go = true;
    waitForMerge(*local.store);
    exchange::setMergeRowHookForTesting({});
}

} // namespace
