#include "app/root_app.h"

#include "app/app_gate.h"
#include "app/home_screen.h"
#include "app/main_window.h"
#include "app/search_overlay.h"
#include "app/splash_screen.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/settings_values.h"
#include "core/start_load.h"
#include "core/store.h"
#include "exchange/cloud_session.h"
#include "kit/error_guard.h"
#include "kit/fonts.h"
#include "kit/icons.h"
#include "kit/messenger.h"
#include "kit/navigator.h"
#include "kit/store_listener.h"
#include "kit/text_cache.h"
#include "platform/credentials.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <cmath>
#include <thread>

namespace ravelto::ui {

namespace {

QString settingOf(const AppStore *store, const QString &key)
{
    if (!store)
        return QString();
    return store->setting(key, QString());
}

class FirstPaintFilter : public QObject {
public:
    FirstPaintFilter(QWidget *widget, std::function<void()> fn) : QObject(widget), m_fn(std::move(fn)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_fn) {
            // Runs after this paint has finished, as a post-frame callback does.
            QTimer::singleShot(0, watched, guarded(std::move(m_fn)));
            m_fn = nullptr;
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_fn;
};

// If the window never paints (started minimised), the home must not wait for ever.
constexpr int kLoadFallbackMs = 1500;
// The read-only notice is long and said once: it stays until put away, or 12 s.
constexpr int kReadOnlyNoticeMs = 12000;

// Makes, on this thread, the fonts the home lays out and paints with, so that its
// first layout and paint find them made, each with its engine (fontconfig's matching
// of the font, most of what the home's first frame costs): the fonts of what every
// home shows (its header, guide, empty state and icons), and, when `cards`, those its
// building cards add (titles, figures, pills, chips and tags). Runs while the worker
// loads: font engines are the thread's own, so the worker cannot make them for this one.
void readyHomeFonts(const Theme &theme, bool cards)
{
    const auto make = [](const QString &text, const QFont &font) { (void)text_cache::advance(text, font); };
    const QString word = QStringLiteral("آپارتمان ۱۲");
    for (const TextRole role :
         {TextRole::pageTitle, TextRole::dialogTitle, TextRole::title, TextRole::body, TextRole::bodyStrong,
          TextRole::bodySmall, TextRole::caption, TextRole::button})
        make(word, theme.font(role));
    // The guide's steps: their texts and numbers.
    for (const auto &[size, weight] : {std::pair{13.0, 500}, std::pair{13.0, 700}, std::pair{12.0, 800}})
        make(word, theme.font(size, weight));
    // The icons of the buttons, cards and rail, and the empty state's large one.
    const QString icon = iconGlyph(QStringLiteral("add"));
    for (const double size : {18.0, 19.0, 20.0, 21.0, 22.0, 24.0, 40.0})
        make(icon, theme.iconFont(size));
    if (!cards)
        return;
    for (const TextRole role : {TextRole::sectionTitle, TextRole::label, TextRole::badge, TextRole::chip,
                                TextRole::tag, TextRole::amount, TextRole::amountLarge})
        make(word, theme.font(role));
}

} // namespace

void onFirstPaint(QWidget *widget, std::function<void()> fn)
{
    widget->installEventFilter(new FirstPaintFilter(widget, std::move(fn)));
}

ThemeMode themeModeSetting(const AppStore *store)
{
    return themeModeFromSetting(settingOf(store, QStringLiteral("themeMode")));
}

bool highContrast(const AppStore *store)
{
    return settingOf(store, QStringLiteral("ui.highContrast")) == QLatin1String("1");
}

double parseFontScale(const QString &value)
{
    bool ok = false;
    const double scale = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(scale) || scale <= 0)
        return 1.0;
    // Held inside the offered sizes first: far away (1e300) every size is equally near.
    const QList<double> &choices = fontScaleChoices();
    return nearestFontScale(std::clamp(scale, choices.front(), choices.back()));
}

double fontScale(const AppStore *store)
{
    return parseFontScale(settingOf(store, QStringLiteral("ui.fontScale")));
}

double platformTextScale()
{
    return 1.0;
}

double effectiveTextScale(double platformFactor, double storedScale)
{
    return std::clamp(platformFactor, 0.9, 1.2) * storedScale;
}

void installPersianLocale()
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    loadBundledFonts();
    static QTranslator *translator = nullptr;
    if (!translator) {
        translator = new QTranslator(qApp);
        if (translator->load(QStringLiteral("qtbase_fa"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
    }
}

RootApp::RootApp(const QString &dataFolder, QObject *parent) : QObject(parent), m_dataFolder(dataFolder)
{
    m_window = std::make_unique<MainWindow>();
    try {
        m_database =
            std::make_unique<AppDatabase>(dataFolder.isEmpty() ? AppDatabase::dataDir() : dataFolder);
        m_store = std::make_unique<AppStore>(*m_database);
    } catch (const std::exception &e) {
        // Shown like a failed load: the splash stays and says what went wrong.
        const QString folder = dataFolder.isEmpty() ? AppDatabase::dataDir() : dataFolder;
        m_failure = describeOpenFailure(e, QDir(folder).filePath(QStringLiteral("ravelto.db")));
        m_store.reset();
        m_database.reset();
    }
    // Ctrl+K does nothing while the store is still loading.
    m_window->setSearchHandler([this] {
        if (m_store && m_store->loaded() && m_searchOpener)
            m_searchOpener();
    });
    if (m_store) {
        m_searchOpener = [this] { SearchOverlay::open(*m_store); };
        new StoreListener(*m_store, this, [this] { rebuildFrame(); });
    }
    // Whatever ends the event loop, a delete behind an undo snackbar runs first; the
    // window's place is kept for the next start.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_window)
            m_window->messenger().closeAll();
        saveWindowPlacement();
    });
}

RootApp::~RootApp()
{
    // A load that still runs (a quit on the splash) ends first; nothing of it is taken.
    m_load.reset();
    if (m_keychain.joinable())
        m_keychain.join();
    // The window (and the views that read the store) go before the store.
    m_window.reset();
    m_store.reset();
    m_database.reset();
}

void RootApp::saveWindowPlacement()
{
    if (!m_store || !m_window || !m_store->loaded())
        return;
    const QString text = windowPlacementText(m_window->placement());
    if (m_store->setting(kWindowPlacementKey) == text)
        return;
    try {
        m_store->setSetting(kWindowPlacementKey, text);
    } catch (const std::exception &) {
        // A file open read-only, or a full disk: the next start opens the window where
        // it opened this time, which is all that is lost.
    }
}

void RootApp::start()
{
    installPersianLocale();
    // The place is read from the file before the load, so the window opens there.
    if (m_store)
        if (const auto saved = parseWindowPlacement(m_store->settingFromFile(kWindowPlacementKey)))
            m_window->restorePlacement(*saved);
    // From here until the load is taken over the file is the worker's.
    load();
    rebuildFrame();
    auto *splash = new SplashScreen;
    const auto painted = [this] {
        if (std::exchange(m_splashPainted, true))
            return;
        if (!m_store) {
            fail(*m_failure);
            return;
        }
        // What the home needs that the load does not, made while the worker loads; the
        // fonts of building cards only while it still loads (a data folder with
        // buildings in it), when this thread would otherwise wait.
        readyHomeFonts(currentTheme(), m_load && !m_load->finished());
        takeLoad();
    };
    onFirstPaint(splash, [this, painted] {
        Q_EMIT splashPainted();
        // Decoding the icon's pictures is left for after the first frame.
        m_window->setWindowIcon(logoIcon());
        painted();
    });
    m_window->navigator().setRoot(splash);
    m_window->show();
    QTimer::singleShot(kLoadFallbackMs, this, guarded(painted));
}

void RootApp::load()
{
    if (m_loadStarted || !m_store)
        return;
    m_loadStarted = true;
    // The cloud session token comes from the credential store (tests install their own). The
    // system's keychain takes a while to answer its first question (its thread, its module, the
    // session bus): that question is asked on a thread of its own while the store loads, so the
    // read of the token after the load finds the keychain ready. Nothing else asks it meanwhile.
    runGuarded([this] {
        if (exchange::installedSecretStore())
            return;
        platform::Credentials &system = platform::Credentials::system();
        exchange::installSecretStore(&system);
        m_keychain = std::thread([&system] { (void)system.read(exchange::kCloudTokenName); });
    });
    m_load = std::make_unique<StartLoad>(*m_store, this, guarded([this] { takeLoad(); }));
}

void RootApp::takeLoad()
{
    if (!m_splashPainted || !m_load || !m_load->finished() || m_load->taken())
        return;
    const auto answered = [this] {
        if (m_keychain.joinable())
            m_keychain.join();
    };
    try {
        m_load->take();
    } catch (const std::exception &e) {
        answered();
        fail(describeOpenFailure(e, m_database->databasePath(), m_database.get()));
        return;
    }
    answered();
    runGuarded([this] { exchange::loadSessionToken(*m_store); });
}

void RootApp::fail(const OpenFailure &failure)
{
    m_failure = failure;
    const StartupMessage message = startupFailureMessage(failure);
    if (auto *splash = qobject_cast<SplashScreen *>(m_window->navigator().root()))
        splash->showFailure(message);
    rootErrorHandler(message.headline + QStringLiteral(": ") + message.body);
}

void RootApp::announceReadOnly()
{
    if (m_announcedReadOnly || !m_database || !m_database->isReadOnly())
        return;
    m_announcedReadOnly = true;
    SnackSpec snack;
    snack.message = readOnlyNotice(m_database->readOnlyReason(), m_database->databasePath(),
                                   m_database->damage(), m_database->damageDetail());
    snack.durationMs = kReadOnlyNoticeMs;
    snack.actionLabel = QStringLiteral("باشه");
    m_window->messenger().show(std::move(snack));
}

void RootApp::rebuildFrame()
{
    const AppStore *store = m_store.get();
    const bool contrast = highContrast(store);
    const double scale = effectiveTextScale(platformTextScale(), fontScale(store));
    const Theme theme = buildTheme(isDarkMode(themeModeSetting(store)), contrast, scale);
    setCurrentTheme(theme);
    // Re-polishing every widget is costly: the application style changes only with the look.
    if (!m_applied || !sameLook(*m_applied, theme)) {
        // A new brightness or contrast cross-fades over 200 ms; a new text size just applies.
        const bool newColours =
            m_applied && (theme.dark != m_applied->dark || theme.highContrast != m_applied->highContrast);
        if (newColours)
            m_window->crossFade([&theme] { applyThemeToApplication(theme); });
        else
            applyThemeToApplication(theme);
        m_applied = theme;
    }

    if (store && store->loaded() && !m_homeShown) {
        m_homeShown = true;
        // The home is filled and given the navigator's size before it shows, so that its
        // first layout is its only one: shown first, it would be laid out empty at a size
        // of its own, then again filled at the window's.
        Navigator &navigator = m_window->navigator();
        auto *home = new HomeScreen(*m_store);
        auto *gate = new AppGate(*m_store, home, {}, {}, &navigator);
        gate->setGeometry(navigator.rect());
        home->refreshNow();
        onFirstPaint(gate, [this] {
            Q_EMIT homePainted();
            // Left for after the first frame; a write in the meantime waits for it.
            m_database->startIntegrityCheck(this, [this] { announceReadOnly(); });
        });
        navigator.setRoot(gate);
    }
}

} // namespace ravelto::ui
