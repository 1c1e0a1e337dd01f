// A try by hand, made repeatable: every page with 6 and with 40 units, in every look
// and text size, the window resized through many sizes, as a manager dragging the
// corner of a maximised window on a 1280×900 screen would. Not part of the suite (it
// takes long); run it under a real window system to watch it:
//
//   export QT_QPA_PLATFORM=xcb
//   xvfb-run -a -s '-screen 0 1280x900x24' build-tests/tests/ravelto_tests_layout
//     --gtest_also_run_disabled_tests --gtest_filter='LayoutTry.*'   (one line)
//
// It fails on any size that does not settle, and saves a picture of each page at
// 1280×880 and 360×800 in every look to test-output/layout-try/ when ctest's output folder is set.

#include "app/main_window.h"
#include "layout/layout_sweep.h"
#include "layout/sweep_pages.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <gtest/gtest.h>

namespace layout_sweep {
namespace {

struct TryLook {
    const char *name;
    const char *mode;
    const char *contrast;
};
const TryLook kTryLooks[] = {
    {"light", "light", "0"}, {"dark", "dark", "0"}, {"light-hc", "light", "1"}, {"dark-hc", "dark", "1"}};

QList<QSize> drag()
{
    // From the maximised window down to a phone's width and back, the height moving too.
    QList<QSize> sizes{{1280, 880}, {1280, 860}, {1000, 880}};
    for (int w = 1280, h = 880; w >= 360; w -= 37, h -= 11)
        sizes << QSize(w, qMax(600, h));
    for (int w = 360, h = 600; w <= 1600; w += 53, h += 17)
        sizes << QSize(w, qMin(1000, h));
    for (int h = 1000; h >= 600; h -= 9)
        sizes << QSize(1280, h);
    sizes << QSize(360, 800) << QSize(1280, 880);
    return sizes;
}

void tryEveryPage(const Dataset &data, const QString &tag)
{
    SweepApp app(data);
    const QString root = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    const QString folder = root.isEmpty() ? QString() : root + QStringLiteral("/layout-try");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    QList<SweepPage> pages = framePages();
    pages << buildingTabs() << recordPages();
    QStringList found;
    for (const TryLook &look : kTryLooks) {
        app.store().setSetting(QStringLiteral("themeMode"), QString::fromLatin1(look.mode));
        app.store().setSetting(QStringLiteral("ui.highContrast"), QString::fromLatin1(look.contrast));
        settle();
        for (const SweepPage &page : pages) {
            const auto picture = [&](QWidget *window, double scale, QSize size) {
                if (folder.isEmpty() || (size != QSize(1280, 880) && size != QSize(360, 800)))
                    return;
                QString name = page.name;
                name.replace(QLatin1Char(' '), QLatin1Char('-'))
                    .remove(QLatin1Char('('))
                    .remove(QLatin1Char(')'));
                window->grab().save(QStringLiteral("%1/%2-%3-%4-%5-%6.png")
                                        .arg(folder, tag, name, QString::fromLatin1(look.name))
                                        .arg(scale)
                                        .arg(size.width()));
            };
            for (const Freeze &freeze : sweepPage(app, page, drag(), kScales, picture))
                found << QString::fromLatin1(look.name) + QStringLiteral(": ") + freeze.text();
        }
        std::printf("%s, %s: every page swept\n", qPrintable(tag), look.name);
        std::fflush(stdout);
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST(LayoutTry, DISABLED_EveryPageEveryLookSixUnits)
{
    std::printf("platform %s, screen %d×%d\n", qPrintable(QGuiApplication::platformName()),
                QGuiApplication::primaryScreen()->size().width(),
                QGuiApplication::primaryScreen()->size().height());
    tryEveryPage({1, 6, 12}, QStringLiteral("six"));
}

TEST(LayoutTry, DISABLED_EveryPageEveryLookFortyUnits)
{
    tryEveryPage({1, 40, 12}, QStringLiteral("forty"));
}

} // namespace
} // namespace layout_sweep
