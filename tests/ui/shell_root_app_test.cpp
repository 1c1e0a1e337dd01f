#include "core/database.h"
#include "core/store.h"
#include "shell/app_gate.h"
#include "shell/components.h"
#include "shell/home_placeholder.h"
#include "shell/home_screen.h"
#include "shell/motion.h"
#include "shell/navigator.h"
#include "shell/root_app.h"
#include "shell/splash_screen.h"
#include "shell_test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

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
    const QPair<const char *, double> scales[] = {{"1.15", 1.15}, {"2.5", 1.3}, {"1.2", 1.15},
                                                  {"abc", 1.0},   {"", 1.0},    {"0", 1.0},
                                                  {"-1", 1.0},    {"inf", 1.0}, {"nan", 1.0}};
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
    savePicture(&window, QStringLiteral("shell_splash.png"));

    QTRY_VERIFY(root.showingHome());
    EXPECT_TRUE(root.store()->loaded());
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
    QTRY_VERIFY(!currentTheme().dark);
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
    QTRY_VERIFY(root.showingHome());
    QTRY_VERIFY(!window.isCrossFading());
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
    QTRY_VERIFY_WITH_TIMEOUT(!window.isCrossFading(), 2000);

    root.store()->setSetting(QStringLiteral("ui.fontScale"), QStringLiteral("1.2"));
    QTRY_COMPARE(currentTheme().textScale, 1.2);
    EXPECT_FALSE(window.isCrossFading());

    setAnimationsInstantForTesting(true);
    root.store()->setSetting(QStringLiteral("ui.highContrast"), QStringLiteral("1"));
    QTRY_VERIFY(currentTheme().highContrast);
    EXPECT_FALSE(window.isCrossFading());
    setAnimationsInstantForTesting(false);
}

TEST(RootApp, DataFolderThatCannotOpenLeavesTheSplashWithTheRedSnack)
{
    QTemporaryDir dir;
    // A plain file where the data folder should be.
    const QString blocked = dir.filePath(QStringLiteral("ravelto"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();

    LocaleRestorer restore;
    RootApp root(blocked);
    EXPECT_EQ(root.store(), nullptr);
    root.start();
    MainWindow &window = root.window();
    QTRY_VERIFY(window.messenger().hasCurrent());
    const SnackSpec *snack = window.messenger().current();
    EXPECT_TRUE(snack->message.startsWith(QStringLiteral("خطا: ")));
    EXPECT_EQ(snack->background, QColor(0xEF, 0x44, 0x44));
    EXPECT_NE(qobject_cast<SplashScreen *>(window.navigator().root()), nullptr);
    EXPECT_FALSE(root.showingHome());
    // Ctrl+K does nothing while nothing is loaded.
    bool searched = false;
    root.setSearchOpener([&] { searched = true; });
    window.handleSearchShortcut();
    EXPECT_FALSE(searched);
    savePicture(&window, QStringLiteral("shell_splash_error.png"));
}

TEST(RootApp, FailingLoadLeavesTheSplashWithTheRedSnack)
{
    QTemporaryDir dir;
    {
        AppDatabase db(dir.path());
        // A table gone missing behind the application's back: the load cannot read it.
        ASSERT_EQ(sqlite3_exec(db.handle(), "DROP TABLE units", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    LocaleRestorer restore;
    RootApp root(dir.path());
    ASSERT_NE(root.store(), nullptr);
    root.start();
    QTRY_VERIFY(root.window().messenger().hasCurrent());
    const SnackSpec *snack = root.window().messenger().current();
    EXPECT_TRUE(snack->message.startsWith(QStringLiteral("خطا: ")));
    EXPECT_EQ(snack->background, QColor(0xEF, 0x44, 0x44));
    EXPECT_FALSE(root.store()->loaded());
    QTest::qWait(20);
    EXPECT_FALSE(root.showingHome());
    EXPECT_NE(qobject_cast<SplashScreen *>(root.window().navigator().root()), nullptr);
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
