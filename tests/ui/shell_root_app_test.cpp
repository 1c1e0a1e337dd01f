#include "app/app_gate.h"
#include "app/home_placeholder.h"
#include "app/home_screen.h"
#include "app/main_window.h"
#include "app/root_app.h"
#include "app/splash_screen.h"
#include "app/window_placement.h"
#include "core/accounting.h"
#include "core/database.h"
#include "core/database_files.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/store.h"
#include "core/texts.h"
#include "kit/components.h"
#include "kit/icons.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "shell_test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// QTest's QTRY_ macros do not fail a GoogleTest test (they return quietly):
// wait with qWaitFor and assert on its answer instead.
#define WAIT_FOR(condition) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, 10000)) << #condition

void savePicture(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // The picture shows the settled frame, not a theme change half-way through its fade.
    (void)QTest::qWaitFor([widget] { return !widget->findChild<QLabel *>(QStringLiteral("themeFade")); },
                          2000);
    widget->grab().save(folder + QLatin1Char('/') + name);
}

// The Persian locale and direction are process-wide: put them back for the tests after.
struct LocaleRestorer {
    ~LocaleRestorer()
    {
        QApplication::setLayoutDirection(Qt::LeftToRight);
        QLocale::setDefault(QLocale::c());
    }
};

struct SettingCase {
    const char *value; // nullptr: absent
    ThemeMode mode;
};

} // namespace

TEST(Appearance, SettingReadersFollowTheirExactTexts)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    // Before the load (and without a store) every reader gives its default.
    EXPECT_EQ(themeModeSetting(nullptr), ThemeMode::system);
    EXPECT_FALSE(highContrast(nullptr));
    EXPECT_EQ(fontScale(nullptr), 1.0);

    const SettingCase modes[] = {{"light", ThemeMode::light},   {"dark", ThemeMode::dark},
                                 {"system", ThemeMode::system}, {"Dark", ThemeMode::system},
                                 {"", ThemeMode::system},       {"blue", ThemeMode::system}};
    for (const SettingCase &c : modes) {
        store.setSetting(QStringLiteral("themeMode"), QString::fromUtf8(c.value));
        EXPECT_EQ(themeModeSetting(&store), c.mode) << c.value;
    }
    const QPair<const char *, bool> contrasts[] = {{"1", true}, {"0", false}, {"true", false}, {"", false}};
    for (const auto &[value, expected] : contrasts) {
        store.setSetting(QStringLiteral("ui.highContrast"), QString::fromUtf8(value));
        EXPECT_EQ(highContrast(&store), expected) << value;
    }
    // The nearest size the settings screen offers (1.0, 1.15, 1.3), 1.0 for anything unusable.
    const QPair<const char *, double> scales[] = {
        {"1.15", 1.15}, {"1.2", 1.15}, {"1.3", 1.3}, {"2.5", 1.3}, {"1000000", 1.3},
        {"1e300", 1.3}, {"inf", 1.0},  {"0.5", 1.0}, {"0", 1.0},   {"-1", 1.0},
        {"-inf", 1.0},  {"nan", 1.0},  {"abc", 1.0}, {"", 1.0},    {" 1.1 ", 1.15}};
    for (const auto &[value, expected] : scales) {
        store.setSetting(QStringLiteral("ui.fontScale"), QString::fromUtf8(value));
        EXPECT_DOUBLE_EQ(fontScale(&store), expected) << value;
    }
    // The platform factor is clamped before the stored scale multiplies it.
    EXPECT_DOUBLE_EQ(effectiveTextScale(0.8, 1.15), 0.9 * 1.15);
    EXPECT_DOUBLE_EQ(effectiveTextScale(1.5, 1.3), 1.2 * 1.3);
    EXPECT_DOUBLE_EQ(effectiveTextScale(1.0, 1.0), 1.0);
}

TEST(RootApp, SplashFirstThenHomeOnceLoadedWithTheStoredAppearance)
{
    QTemporaryDir dir;
    {
        // A stored dark, high-contrast, larger-text appearance.
        AppDatabase db(dir.path());
        AppStore store(db);
        store.setSetting(QStringLiteral("themeMode"), QStringLiteral("dark"));
        store.setSetting(QStringLiteral("ui.highContrast"), QStringLiteral("1"));
        store.setSetting(QStringLiteral("ui.fontScale"), QStringLiteral("1.15"));
    }
    LocaleRestorer restore;
    RootApp root(dir.path());
    ASSERT_NE(root.store(), nullptr);
    root.start();
    MainWindow &window = root.window();
    window.resize(1100, 720);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ravelto"));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(QLocale().language(), QLocale::Persian);
    // Qt's own controls speak Persian too.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("انصراف"));
    ASSERT_NE(qobject_cast<SplashScreen *>(window.navigator().root()), nullptr);
    EXPECT_FALSE(root.store()->loaded());
    // The splash is drawn with the default appearance.
    EXPECT_FALSE(currentTheme().dark);
    EXPECT_FALSE(currentTheme().highContrast);
    // The window's icon is decoded after the first frame.
    EXPECT_TRUE(window.windowIcon().isNull());
    savePicture(&window, QStringLiteral("shell_splash.png"));

    WAIT_FOR(root.showingHome());
    EXPECT_TRUE(root.store()->loaded());
    EXPECT_EQ(window.windowIcon().availableSizes().size(), 7);
    auto *gate = qobject_cast<AppGate *>(window.navigator().root());
    ASSERT_NE(gate, nullptr);
    auto *home = qobject_cast<HomeScreen *>(gate->home());
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->emptyState(), nullptr);
    EXPECT_EQ(home->emptyState()->titleLabel()->text(), QStringLiteral("هنوز آپارتمانی ثبت نشده"));
    EXPECT_TRUE(currentTheme().dark);
    EXPECT_TRUE(currentTheme().highContrast);
    EXPECT_DOUBLE_EQ(currentTheme().textScale, 1.15);
    QApplication::processEvents();
    savePicture(&window, QStringLiteral("shell_home_dark.png"));

    // A changed setting rebuilds the frame with the new appearance.
    root.store()->setSetting(QStringLiteral("themeMode"), QStringLiteral("light"));
    root.store()->setSetting(QStringLiteral("ui.highContrast"), QStringLiteral("0"));
    root.store()->setSetting(QStringLiteral("ui.fontScale"), QStringLiteral("1"));
    WAIT_FOR(!currentTheme().dark);
    EXPECT_FALSE(currentTheme().highContrast);
    QApplication::processEvents();
    savePicture(&window, QStringLiteral("shell_home_light.png"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), currentTheme().pageBackground);
}

// A new brightness or contrast lays the old frame over the new one and fades it out; a
// new text size alone does not, nor anything while animations are instant.
TEST(RootApp, NewBrightnessCrossFadesTheOldFrameOut)
{
    QTemporaryDir dir;
    LocaleRestorer restore;
    RootApp root(dir.path());
    root.start();
    MainWindow &window = root.window();
    window.resize(900, 600);
    WAIT_FOR(root.showingHome());
    WAIT_FOR(!window.isCrossFading());
    const Theme light = currentTheme();
    ASSERT_FALSE(light.dark);
    const QPoint corner(3, 3);

    root.store()->setSetting(QStringLiteral("themeMode"), QStringLiteral("dark"));
    // Looked at as soon as the frame has rebuilt, well within the fade's 200 ms.
    ASSERT_TRUE(QTest::qWaitFor([] { return currentTheme().dark; }, 2000));
    ASSERT_TRUE(window.isCrossFading());
    auto *fade = window.findChild<QLabel *>(QStringLiteral("themeFade"));
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(fade->geometry(), window.contentHost()->geometry());
    EXPECT_EQ(fade->pixmap().toImage().pixelColor(corner).rgb(), light.pageBackground.rgb());
    EXPECT_EQ(window.contentHost()->grab().toImage().pixelColor(corner).rgb(),
              currentTheme().pageBackground.rgb());
    WAIT_FOR(!window.isCrossFading());

    root.store()->setSetting(QStringLiteral("ui.fontScale"), QStringLiteral("1.15"));
    WAIT_FOR(currentTheme().textScale == 1.15);
    EXPECT_FALSE(window.isCrossFading());

    setAnimationsInstantForTesting(true);
    root.store()->setSetting(QStringLiteral("ui.highContrast"), QStringLiteral("1"));
    WAIT_FOR(currentTheme().highContrast);
    EXPECT_FALSE(window.isCrossFading());
    setAnimationsInstantForTesting(false);
}

Building aBuilding()
{
    Building b;
    b.id = QStringLiteral("b1");
    b.name = QStringLiteral("برج");
    return b;
}

struct StartFailureCase {
    const char *name;
    // Prepares the home folder and returns the data folder to start with.
    std::function<QString(const QTemporaryDir &)> setup;
    // Runs on the opened database before the start (may be empty).
    std::function<void(AppDatabase &)> beforeStart;
    QString headline;
    const char *picture; // saved under test-output, or nullptr
};

// A start that fails keeps the splash, which then tells what went wrong with
// the file and what to do, in place of its ring, for as long as the window is
// open; the red snackbar says it too, and goes.
TEST(RootApp, FailedStartShowsItsSentenceOnTheSplash)
{
    const QString zwnj(QChar(0x200C));
    const StartFailureCase cases[] = {
        {"data folder is a plain file",
         [](const QTemporaryDir &dir) {
             QFile file(dir.filePath(QStringLiteral("ravelto")));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("x");
             return dir.filePath(QStringLiteral("ravelto"));
         },
         {},
         QStringLiteral("پوشه داده") + zwnj + QStringLiteral("ها ساخته نشد"),
         "shell_splash_error.png"},
        {"not a database",
         [](const QTemporaryDir &dir) {
             QFile file(dir.filePath(QStringLiteral("ravelto.db")));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("no database here\n").repeated(400));
             return dir.path();
         },
         {},
         QStringLiteral("فایل داده خوانده نشد"),
         nullptr},
        {"a table damaged where the load reads it",
         [](const QTemporaryDir &dir) {
             {
                 AppDatabase db(dir.path());
                 AppStore store(db);
                 store.saveBuilding(aBuilding(), true);
             }
             dbfiles::damageRootPage(dir.filePath(QStringLiteral("ravelto.db")), "buildings");
             return dir.path();
         },
         {},
         QStringLiteral("فایل داده آسیب دیده است"),
         "shell_splash_damaged.png"},
        {"a table gone behind the application's back", [](const QTemporaryDir &dir) { return dir.path(); },
         [](AppDatabase &db) { db.exec(QStringLiteral("DROP TABLE units")); },
         QStringLiteral("فایل داده ناقص است"), nullptr},
    };
    for (const StartFailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = c.setup(dir);
        LocaleRestorer restore;
        RootApp root(folder);
        if (c.beforeStart) {
            ASSERT_NE(root.database(), nullptr);
            c.beforeStart(*root.database());
        }
        MainWindow &window = root.window();
        window.messenger().setTimeScaleForTesting(0.05);
        root.start();
        window.resize(1000, 700);
        auto *splash = qobject_cast<SplashScreen *>(window.navigator().root());
        ASSERT_NE(splash, nullptr);
        WAIT_FOR(splash->showsFailure());
        ASSERT_TRUE(root.startupFailure().has_value());
        const QStringList texts = splash->failureTexts();
        ASSERT_EQ(texts.size(), 3);
        EXPECT_EQ(texts[0], c.headline);
        // The file's path, kept left to right inside the Persian sentence.
        const QString path = QDir::toNativeSeparators(root.startupFailure()->path);
        EXPECT_TRUE(texts[1].contains(ltrIsolate(path))) << texts[1].toStdString();
        EXPECT_FALSE(texts[2].isEmpty());
        auto *ring = splash->findChild<QWidget *>(QStringLiteral("progressRing"));
        ASSERT_NE(ring, nullptr);
        EXPECT_FALSE(ring->isVisible());

        ASSERT_TRUE(window.messenger().hasCurrent());
        const SnackSpec *snack = window.messenger().current();
        EXPECT_TRUE(snack->message.startsWith(QStringLiteral("خطا: ") + c.headline));
        EXPECT_EQ(snack->background, QColor(0xEF, 0x44, 0x44));
        if (c.picture)
            savePicture(&window, QString::fromLatin1(c.picture));
        // The snackbar goes; the splash keeps saying it.
        WAIT_FOR(!window.messenger().hasCurrent());
        EXPECT_FALSE(root.showingHome());
        EXPECT_EQ(window.navigator().root(), splash);
        EXPECT_TRUE(splash->showsFailure());
        // Ctrl+K does nothing while nothing is loaded.
        bool searched = false;
        root.setSearchOpener([&] { searched = true; });
        window.handleSearchShortcut();
        EXPECT_FALSE(searched);
    }
}

struct ReadOnlyStartCase {
    const char *name;
    std::function<std::shared_ptr<void>(const QTemporaryDir &)> prepare;
    ReadOnlyReason reason;
    const char *picture;
};

// A file that may not be written, a newer build's file and a damaged file open
// read-only: the home comes, one snackbar says so, every write is refused and
// the file stays byte for byte as it was.
TEST(RootApp, ReadOnlyStartIsAnnouncedOnceAndWritesNothing)
{
    const QString file = QStringLiteral("ravelto.db");
    const ReadOnlyStartCase cases[] = {
        {"read-only file",
         [&](const QTemporaryDir &dir) -> std::shared_ptr<void> {
             return std::make_shared<dbfiles::ReadOnly>(dir.filePath(file));
         },
         ReadOnlyReason::FileReadOnly, "shell_home_read_only.png"},
        {"newer version",
         [&](const QTemporaryDir &dir) -> std::shared_ptr<void> {
             dbfiles::setUserVersion(dir.filePath(file), 13);
             return nullptr;
         },
         ReadOnlyReason::NewerVersion, nullptr},
        {"damaged page",
         [&](const QTemporaryDir &dir) -> std::shared_ptr<void> {
             dbfiles::appendUnusedPage(dir.filePath(file));
             return nullptr;
         },
         ReadOnlyReason::Damaged, "shell_home_damaged.png"},
        {"current file without its units table",
         [&](const QTemporaryDir &dir) -> std::shared_ptr<void> {
             sqlite3 *raw = nullptr;
             EXPECT_EQ(sqlite3_open(QFile::encodeName(dir.filePath(file)).constData(), &raw), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(raw, "DROP TABLE units", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(raw);
             return nullptr;
         },
         ReadOnlyReason::Damaged, nullptr},
    };
    for (const ReadOnlyStartCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        {
            // Every step of the home's guide done: a writable file would note that
            // the guide is over, a read-only one must not try.
            AppDatabase db(dir.path());
            AppStore store(db);
            shell_test::doEveryGuideStep(store);
        }
        const std::shared_ptr<void> guard = c.prepare(dir);
        const QByteArray before = dbfiles::bytes(dir.filePath(file));
        {
            LocaleRestorer restore;
            RootApp root(dir.path());
            ASSERT_NE(root.store(), nullptr);
            root.start();
            root.window().resize(1000, 700);
            WAIT_FOR(root.showingHome());
            WAIT_FOR(root.announcedReadOnly());
            EXPECT_EQ(root.database()->readOnlyReason(), c.reason);
            const SnackSpec *snack = root.window().messenger().current();
            ASSERT_NE(snack, nullptr);
            EXPECT_EQ(snack->message,
                      readOnlyNotice(c.reason, root.database()->databasePath(), root.database()->damage(),
                                     root.database()->damageDetail()));
            EXPECT_FALSE(snack->background.has_value());
            EXPECT_EQ(root.store()->buildings().size(), 1);
            if (c.picture)
                savePicture(&root.window(), QString::fromLatin1(c.picture));
            EXPECT_THROW(root.store()->setSetting(QStringLiteral("themeMode"), QStringLiteral("dark")),
                         ReadOnlyError);
            // Said once: a later notification does not say it again.
            root.window().messenger().hideCurrent();
            root.rebuildFrame();
            QTest::qWait(50);
            EXPECT_FALSE(root.window().messenger().hasCurrent());
            EXPECT_TRUE(root.store()->setting(QStringLiteral("ui.onboardingDismissed")).isEmpty());
        }
        EXPECT_EQ(dbfiles::bytes(dir.filePath(file)), before);
    }
}

// The start check (the update check: the network and TLS set up) runs once, after
// the home's first frame, so that the manager never waits for it to see the home.
TEST(RootApp, TheStartCheckRunsOnceAfterTheHomesFirstFrame)
{
    QTemporaryDir dir;
    LocaleRestorer restore;
    int checks = 0;
    bool paintedFirst = false;
    bool homePainted = false;
    AppGate::setStartCheck([&](AppGate &) {
        ++checks;
        paintedFirst = homePainted;
    });
    struct Unset {
        ~Unset() { AppGate::setStartCheck({}); }
    } unset;
    {
        RootApp root(dir.path());
        QObject::connect(&root, &RootApp::homePainted, [&homePainted] { homePainted = true; });
        root.start();
        WAIT_FOR(checks > 0);
        EXPECT_TRUE(paintedFirst);
        QApplication::processEvents();
        EXPECT_EQ(checks, 1);
    }
}

// With every step of the guide done, the home hides it at once and writes that down after
// its first frame, once the file's check has answered: nothing of it is written (nor waited
// for) before the manager sees the home.
TEST(RootApp, TheGuideDoneIsWrittenDownAfterTheHomesFirstFrame)
{
    QTemporaryDir dir;
    const QString key = QStringLiteral("ui.onboardingDismissed");
    {
        AppDatabase db(dir.path());
        AppStore store(db);
        shell_test::doEveryGuideStep(store);
    }
    LocaleRestorer restore;
    RootApp root(dir.path());
    QString atFirstFrame = QStringLiteral("not painted");
    bool guideShown = true;
    QObject::connect(&root, &RootApp::homePainted, [&] {
        atFirstFrame = root.store()->settingFromFile(key);
        const auto *home = root.window().findChild<HomeScreen *>();
        guideShown = home && home->onboarding()->isVisibleTo(home);
    });
    root.start();
    root.window().resize(1000, 700);
    WAIT_FOR(atFirstFrame != QStringLiteral("not painted"));
    EXPECT_EQ(atFirstFrame, QString());
    EXPECT_FALSE(guideShown);
    WAIT_FOR(root.store()->settingFromFile(key) == QStringLiteral("1"));
    EXPECT_EQ(root.store()->setting(key), QStringLiteral("1"));
}

TEST(RootApp, WritableStartSaysNothingAboutTheFile)
{
    QTemporaryDir dir;
    LocaleRestorer restore;
    RootApp root(dir.path());
    root.start();
    WAIT_FOR(root.showingHome());
    QTest::qWait(100);
    EXPECT_FALSE(root.announcedReadOnly());
    EXPECT_FALSE(root.window().messenger().hasCurrent());
    EXPECT_NO_THROW(root.store()->setSetting(QStringLiteral("themeMode"), QStringLiteral("dark")));
}

TEST(RootApp, StoredTextSizeBeyondTheOfferedOnesIsTheLargestOffered)
{
    QTemporaryDir dir;
    {
        AppDatabase db(dir.path());
        AppStore store(db);
        store.setSetting(QStringLiteral("ui.fontScale"), QStringLiteral("1000000"));
    }
    LocaleRestorer restore;
    RootApp root(dir.path());
    root.start();
    WAIT_FOR(root.showingHome());
    EXPECT_DOUBLE_EQ(currentTheme().textScale, effectiveTextScale(platformTextScale(), 1.3));
    const QImage shot = root.window().grab().toImage();
    EXPECT_LT(shot.width(), 10000);
}

TEST(WindowPlacement, StoredTextReadsBackAndAnythingElseReadsAsNone)
{
    struct Case {
        const char *text;
        std::optional<WindowPlacement> read;
    };
    const Case cases[] = {
        {"120,80,1280,860", WindowPlacement{QRect(120, 80, 1280, 860), false}},
        {"-1900,-20,900,700,max", WindowPlacement{QRect(-1900, -20, 900, 700), true}},
        {"", std::nullopt},
        {"120,80,1280", std::nullopt},
        {"120,80,1280,860,min", std::nullopt},
        {"120,80,1280,860,max,max", std::nullopt},
        {"120, 80,1280,860", std::nullopt},
        {"120,80,0,860", std::nullopt},
        {"120,80,1280,-5", std::nullopt},
        {"120,80,1280,999999", std::nullopt},
        {"1e3,80,1280,860", std::nullopt},
        {"۱۲۰,80,1280,860", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto read = parseWindowPlacement(QString::fromUtf8(c.text));
        EXPECT_EQ(read, c.read) << c.text;
        if (read) {
            EXPECT_EQ(windowPlacementText(*read), QString::fromUtf8(c.text));
        }
    }
}

TEST(WindowPlacement, ComesBackOnAScreenThereIsNowAndInsideIt)
{
    const QRect primary(0, 0, 1920, 1040);  // a task bar below
    const QRect right(1920, 0, 1280, 1024); // a second screen to its right
    const QSize minimum(360, 520);
    struct Case {
        const char *what;
        QRect saved;
        QList<QRect> screens;
        QRect placed;
    };
    const Case cases[] = {
        {"inside the primary", QRect(100, 60, 1200, 800), {primary, right}, QRect(100, 60, 1200, 800)},
        {"on the second screen", QRect(2000, 100, 1000, 700), {primary, right}, QRect(2000, 100, 1000, 700)},
        {"mostly on the second: inside it",
         QRect(1800, 100, 1000, 700),
         {primary, right},
         QRect(1920, 100, 1000, 700)},
        {"its screen gone", QRect(2000, 100, 1000, 700), {primary}, QRect(920, 100, 1000, 700)},
        {"far off every screen", QRect(-9000, -9000, 800, 600), {primary, right}, QRect(0, 0, 800, 600)},
        {"larger than the screen", QRect(-50, -50, 2500, 1300), {primary}, QRect(0, 0, 1920, 1040)},
        {"below the window's least size", QRect(10, 10, 100, 100), {primary}, QRect(10, 10, 360, 520)},
        {"past the bottom", QRect(300, 900, 800, 600), {primary}, QRect(300, 440, 800, 600)},
        {"no screen known", QRect(5, 5, 800, 600), {}, QRect(5, 5, 800, 600)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(placeOnScreens(c.saved, c.screens, minimum), c.placed) << c.what;
}

// The store loads on a worker while the splash shows: until what it loaded is taken
// over, the store is empty and not loaded, and nothing the manager does on the splash
// (Ctrl+K, a quit that keeps the window's place) reaches it or the file. Then the home
// comes with the stored look, read once with the lists.
TEST(RootApp, NothingReachesTheStoreOrTheFileBeforeTheLoadIsTaken)
{
    QTemporaryDir dir;
    {
        AppDatabase db(dir.path());
        AppStore store(db);
        store.saveBuilding(aBuilding(), true);
        store.setSetting(QStringLiteral("themeMode"), QStringLiteral("dark"));
        store.setSetting(kWindowPlacementKey, QStringLiteral("30,40,700,600"));
    }
    LocaleRestorer restore;
    RootApp root(dir.path());
    root.start();
    // Nothing has run on the event loop yet: the splash has not painted, so nothing is taken.
    EXPECT_FALSE(root.store()->loaded());
    EXPECT_TRUE(root.store()->buildings().isEmpty());
    EXPECT_TRUE(root.store()->settings().isEmpty());
    EXPECT_FALSE(currentTheme().dark);
    bool searched = false;
    root.setSearchOpener([&] { searched = true; });
    root.window().handleSearchShortcut();
    EXPECT_FALSE(searched);
    root.window().setGeometry(50, 60, 640, 700);
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    try {
        root.store()->setSetting(QStringLiteral("themeMode"), QStringLiteral("light"));
        ADD_FAILURE() << "written before the load was taken";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), texts::kStillLoading);
    }
    EXPECT_EQ(root.store()->settingFromFile(kWindowPlacementKey), QString()); // the file is the worker's

    WAIT_FOR(root.showingHome());
    EXPECT_EQ(root.store()->buildings().size(), 1);
    EXPECT_TRUE(currentTheme().dark);
    EXPECT_EQ(root.store()->setting(kWindowPlacementKey), QStringLiteral("30,40,700,600"));
    EXPECT_EQ(root.store()->settingFromFile(kWindowPlacementKey), QStringLiteral("30,40,700,600"));
    EXPECT_EQ(root.store()->settingFromFile(QStringLiteral("themeMode")), QStringLiteral("dark"));
}

// A quit while the store still loads (the window closed on the splash): the worker is
// waited for, nothing of its load is taken and nothing is written; the next start
// loads the file whole.
TEST(RootApp, AQuitDuringTheLoadEndsCleanlyAndWritesNothing)
{
    QTemporaryDir dir;
    {
        AppDatabase db(dir.path());
        AppStore store(db);
        store.saveBuilding(aBuilding(), true);
        store.setSetting(kWindowPlacementKey, QStringLiteral("30,40,700,600"));
    }
    LocaleRestorer restore;
    {
        RootApp root(dir.path());
        root.start();
        root.window().setGeometry(50, 60, 640, 700);
        ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    }
    QApplication::processEvents();
    {
        AppDatabase db(dir.path());
        AppStore store(db);
        store.loadAll();
        EXPECT_EQ(store.buildings().size(), 1);
        EXPECT_EQ(store.setting(kWindowPlacementKey), QStringLiteral("30,40,700,600"));
    }
}

// The window opens where it was left, maximised when it was; its place is kept as the
// application quits, and a file that takes no write only keeps the old place.
TEST(RootApp, WindowOpensWhereItWasLeft)
{
    QTemporaryDir dir;
    {
        AppDatabase db(dir.path());
        AppStore store(db);
        store.setSetting(kWindowPlacementKey, QStringLiteral("30,40,700,600"));
    }
    LocaleRestorer restore;
    {
        RootApp root(dir.path());
        root.start();
        EXPECT_EQ(root.window().geometry(), QRect(30, 40, 700, 600)); // before the load
        WAIT_FOR(root.showingHome());
        root.window().setGeometry(50, 60, 640, 700);
        QApplication::processEvents();
        // What the end of the event loop runs.
        ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        EXPECT_EQ(root.store()->setting(kWindowPlacementKey), QStringLiteral("50,60,640,700"));
        root.window().setWindowState(Qt::WindowMaximized);
        QApplication::processEvents();
        root.saveWindowPlacement();
        EXPECT_EQ(root.store()->setting(kWindowPlacementKey), QStringLiteral("50,60,640,700,max"));
    }
    {
        RootApp root(dir.path());
        root.start();
        WAIT_FOR(root.showingHome());
        EXPECT_TRUE(root.window().isMaximized());
        EXPECT_EQ(root.window().placement(), (WindowPlacement{QRect(50, 60, 640, 700), true}));
    }
    {
        // Left on a screen that has gone: back inside the one there is (800 × 800 here).
        AppDatabase db(dir.path());
        AppStore store(db);
        store.setSetting(kWindowPlacementKey, QStringLiteral("2500,300,700,600"));
    }
    {
        RootApp root(dir.path());
        root.start();
        WAIT_FOR(root.showingHome());
        EXPECT_FALSE(root.window().isMaximized());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(root.window().geometry())) << screen.width();
        EXPECT_EQ(root.window().size(), QSize(700, 600));
        root.window().setGeometry(100, 200, 700, 600);
        root.saveWindowPlacement();
    }
    {
        const dbfiles::ReadOnly readOnly(QDir(dir.path()).filePath(QStringLiteral("ravelto.db")));
        RootApp root(dir.path());
        root.start();
        WAIT_FOR(root.showingHome());
        ASSERT_TRUE(root.database()->isReadOnly());
        EXPECT_EQ(root.window().geometry(), QRect(100, 200, 700, 600));
        root.window().setGeometry(10, 10, 500, 600);
        EXPECT_NO_THROW(root.saveWindowPlacement());
    }
}

// Each start-up failure and read-only notice in Persian, with the path left to right.
TEST(Splash, StartupTextsNameThePathAndAdvise)
{
    const QString path = QStringLiteral("/home/manager/Documents/ravelto/ravelto.db");
    const QString isolated = ltrIsolate(path);
    const OpenProblem problems[] = {
        OpenProblem::FolderIsFile, OpenProblem::FileIsFolder, OpenProblem::NotADatabase,
        OpenProblem::Damaged,      OpenProblem::ReadOnly,     OpenProblem::NewerVersion,
        OpenProblem::MissingTable, OpenProblem::DiskFull,     OpenProblem::Other};
    QSet<QString> headlines;
    for (OpenProblem problem : problems) {
        const StartupMessage m = startupFailureMessage(OpenFailure{problem, path, QStringLiteral("units")});
        SCOPED_TRACE(m.headline.toStdString());
        EXPECT_TRUE(m.body.contains(QStringLiteral("«") + isolated + QStringLiteral("»")));
        EXPECT_FALSE(m.advice.isEmpty());
        EXPECT_TRUE(hasIcon(m.icon)) << m.icon.toStdString();
        headlines.insert(m.headline);
    }
    EXPECT_EQ(headlines.size(), 8); // read-only and any other failure share "فایل داده باز نشد"
    EXPECT_TRUE(startupFailureMessage(OpenFailure{OpenProblem::DiskFull, path, {}})
                    .body.contains(QStringLiteral("هیچ داده‌ای از دست نرفت")));
    EXPECT_TRUE(startupFailureMessage(OpenFailure{OpenProblem::MissingTable, path, QStringLiteral("units")})
                    .body.contains(ltrIsolate(QStringLiteral("units"))));
    EXPECT_TRUE(startupFailureMessage(OpenFailure{OpenProblem::NewerVersion, path, {}})
                    .advice.contains(QStringLiteral("به") + QChar(0x200C) + QStringLiteral("روزرسانی")));

    for (ReadOnlyReason reason : {ReadOnlyReason::FileReadOnly, ReadOnlyReason::FolderReadOnly,
                                  ReadOnlyReason::NewerVersion, ReadOnlyReason::Damaged}) {
        const QString notice = readOnlyNotice(reason, path);
        EXPECT_TRUE(notice.contains(QStringLiteral("تنها برای دیدن باز شد"))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QStringLiteral("نمی") + QChar(0x200C) + QStringLiteral("شوند")));
    }
    EXPECT_TRUE(readOnlyNotice(ReadOnlyReason::FileReadOnly, path).contains(isolated));
    EXPECT_TRUE(readOnlyNotice(ReadOnlyReason::FolderReadOnly, path)
                    .contains(ltrIsolate(QStringLiteral("/home/manager/Documents/ravelto"))));
    EXPECT_TRUE(readOnlyNotice(ReadOnlyReason::None, path).isEmpty());

    // A damaged file's notice names what is wrong with it.
    const struct {
        Damage damage;
        const char *detail;
        QString named;
    } damages[] = {
        {Damage::Pages, "", QStringLiteral("بخشی از آن خراب است")},
        {Damage::MissingTable, "units", ltrIsolate(QStringLiteral("units"))},
        {Damage::MissingColumn, "invoice_items.responsible",
         ltrIsolate(QStringLiteral("invoice_items.responsible"))},
        {Damage::EmptyFile, "", QStringLiteral("فایل خالی است")},
        {Damage::InvalidText, "buildings", ltrIsolate(QStringLiteral("buildings"))},
        {Damage::InvalidValue, "units.area", ltrIsolate(QStringLiteral("units.area"))},
    };
    for (const auto &d : damages) {
        const QString notice =
            readOnlyNotice(ReadOnlyReason::Damaged, path, d.damage, QString::fromLatin1(d.detail));
        EXPECT_TRUE(notice.contains(d.named)) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QStringLiteral("تنها برای دیدن باز شد")));
    }
}

// The failure on the splash in every look, narrow and wide.
TEST(Splash, FailureInEveryLook)
{
    LocaleRestorer restore;
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const StartupMessage message = startupFailureMessage(OpenFailure{
        OpenProblem::NotADatabase, QStringLiteral("/home/manager/Documents/ravelto/ravelto.db"), {}});
    const struct {
        bool dark, contrast;
        const char *name;
    } looks[] = {
        {false, false, "light"}, {true, false, "dark"}, {false, true, "light_hc"}, {true, true, "dark_hc"}};
    for (const auto &look : looks) {
        applyThemeToApplication(buildTheme(look.dark, look.contrast, 1.0));
        for (int width : {360, 1000}) {
            SplashScreen splash;
            splash.showFailure(message);
            splash.resize(width, 700);
            splash.setAutoFillBackground(true);
            splash.show();
            QApplication::processEvents();
            auto *body = splash.findChild<QLabel *>(QStringLiteral("startupFailureBody"));
            ASSERT_NE(body, nullptr);
            EXPECT_LE(body->geometry().right(), width);
            EXPECT_GE(body->geometry().left(), 0);
            savePicture(&splash, QStringLiteral("shell_splash_failure_%1_%2.png").arg(look.name).arg(width));
        }
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

// The pictures shipped beside the logo are the logo as run-time smooth scaling makes it, so a
// logo drawn from them looks as before; a size none was made for is scaled from the original.
TEST(Splash, LogoPicturesAreTheOriginalScaled)
{
    const QImage original(QString::fromUtf16(kLogoFile));
    ASSERT_FALSE(original.isNull());
    const auto scaled = [&original](int pixels) {
        return original.scaled(QSize(pixels, pixels), Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    for (int pixels : {16, 24, 32, 44, 48, 64, 88, 96, 108, 128, 192, 216, 256}) {
        SCOPED_TRACE(pixels);
        const QImage shipped(QStringLiteral(":/assets/icon/logo-%1.png").arg(pixels));
        ASSERT_FALSE(shipped.isNull()) << "run ravelto_logo_sizes (tools/logo_sizes.cpp)";
        EXPECT_EQ(shipped.convertToFormat(QImage::Format_ARGB32_Premultiplied), scaled(pixels));
    }
    const struct {
        int size;
        qreal dpr;
    } uses[] = {{108, 1}, {108, 2}, {44, 1}, {44, 2}, {48, 1}, {96, 1}, {50, 1}, {30, 1.5}};
    for (const auto &use : uses) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(use.size).arg(use.dpr).toStdString());
        const QImage picture = logoPicture(use.size, use.dpr);
        EXPECT_EQ(picture.devicePixelRatio(), use.dpr);
        QImage plain = picture;
        plain.setDevicePixelRatio(1);
        EXPECT_EQ(plain, scaled(qRound(use.size * use.dpr)));
    }
    EXPECT_TRUE(logoPicture(108, 1, QStringLiteral(":/missing.png")).isNull());
    const QList<QSize> iconSizes = logoIcon().availableSizes();
    EXPECT_EQ(iconSizes.size(), 7);
    for (const QSize &size : iconSizes)
        EXPECT_LE(size.width(), 256);
}

TEST(Splash, LogoStandInWhenThePictureIsMissing)
{
    applyThemeToApplication(buildTheme(false, false, 1.0));
    LogoMark logo(108);
    EXPECT_TRUE(logo.hasPicture());
    logo.setSource(QStringLiteral(":/missing.png"));
    EXPECT_FALSE(logo.hasPicture());
    const QImage shot = logo.grab().toImage();
    // Top-right corner region is the gradient's start colour, bottom-left its end (RTL-independent).
    const QColor nearStart = shot.pixelColor(shot.width() - 30, 30);
    const QColor nearEnd = shot.pixelColor(30, shot.height() - 30);
    EXPECT_LT(qAbs(nearStart.red() - 0x63) + qAbs(nearStart.blue() - 0xF1), 40)
        << nearStart.name().toStdString();
    EXPECT_LT(qAbs(nearEnd.red() - 0x8B) + qAbs(nearEnd.blue() - 0xF6), 40) << nearEnd.name().toStdString();
    // The corner itself is cut away: the background shows there.
    EXPECT_EQ(shot.pixelColor(1, 1), logo.palette().color(QPalette::Window));
}

TEST(HomePlaceholder, CountTextInPersianDigits)
{
    EXPECT_EQ(HomePlaceholder::buildingCountText(0), QStringLiteral("هنوز آپارتمانی ثبت نشده است."));
    EXPECT_EQ(HomePlaceholder::buildingCountText(12), QStringLiteral("۱۲ آپارتمان ثبت شده است."));
}

// Every store notification refreshes the home's figures; a new look restyles its
// labels without a refresh of their texts.
TEST(HomePlaceholder, RefreshesOnNotificationsAndFollowsTheLook)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    applyThemeToApplication(buildTheme(false, false, 1.0));
    HomePlaceholder home(store);
    auto *subtitle = home.findChild<TextLabel *>(QStringLiteral("homeSubtitle"));
    auto *title = home.findChild<TextLabel *>(QStringLiteral("homeTitle"));
    ASSERT_NE(subtitle, nullptr);
    ASSERT_NE(title, nullptr);

    const int refreshes = home.refreshCount();
    Building building;
    building.id = QStringLiteral("b");
    store.saveBuilding(building, true);
    store.setSetting(QStringLiteral("lastBackup"), QStringLiteral("1"));
    QApplication::processEvents();
    EXPECT_EQ(home.refreshCount(), refreshes + 1); // two notifications, one refresh
    EXPECT_EQ(home.countText(), QStringLiteral("۱ آپارتمان ثبت شده است."));

    const Theme dark = buildTheme(true, false, 1.2);
    applyThemeToApplication(dark);
    EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), dark.scheme.onSurfaceVariant);
    EXPECT_EQ(title->font().pointSizeF(), dark.font(22, 700).pointSizeF());
    EXPECT_EQ(home.refreshCount(), refreshes + 1);
    applyThemeToApplication(buildTheme(false, false, 1.0));
}
