// Cost of the appearance on every rebuild of the frame: a theme is built on every
// store notification, the unchanged look is re-applied, and a real change of
// theme reaches a page full of components (its palette, then its repaint).

#include "bench_app.h"
#include "kit/components.h"
#include "kit/painters.h"
#include "kit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace ravelto::ui;

namespace {

// A page like a busy list: rows of a badge, an amount and a tag.
QWidget *busyPage(int rows)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    for (int i = 0; i < rows; ++i) {
        auto *row = new QHBoxLayout;
        row->addWidget(new StatusBadge(QStringLiteral("پرداخت نشده"), status::kDebt));
        row->addWidget(new MoneyText(1234567 + i, 14, std::nullopt, 700));
        row->addWidget(new MiniTag(QStringLiteral("مالک"), QStringLiteral("key"), status::kSettled));
        row->addWidget(new TextLabel(QStringLiteral("واحد ۱۲ — مریم احمدی"), 13));
        column->addLayout(row);
    }
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->resize(800, page->sizeHint().height());
    page->show();
    return page;
}

void BM_BuildBothThemes(benchmark::State &state)
{
    ensureApplication();
    for (auto _ : state) {
        Theme light = buildTheme(false, false, 1.1);
        Theme dark = buildTheme(true, false, 1.1);
        benchmark::DoNotOptimize(light);
        benchmark::DoNotOptimize(dark);
    }
}
BENCHMARK(BM_BuildBothThemes);

void BM_ApplyUnchangedLook(benchmark::State &state)
{
    ensureApplication();
    applyThemeToApplication(buildTheme(false, false, 1.0));
    for (auto _ : state)
        applyThemeToApplication(buildTheme(false, false, 1.0));
}
BENCHMARK(BM_ApplyUnchangedLook);

void BM_SwitchLightDarkOverPage(benchmark::State &state)
{
    ensureApplication();
    QWidget *page = busyPage(int(state.range(0)));
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        applyThemeToApplication(buildTheme(dark, false, 1.0));
        QCoreApplication::processEvents();
    }
    delete page;
    applyThemeToApplication(buildTheme(false, false, 1.0));
}
BENCHMARK(BM_SwitchLightDarkOverPage)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

// The same with nothing kept from earlier paints: the first switch to a look
// not seen before.
void BM_SwitchLightDarkOverPageCold(benchmark::State &state)
{
    ensureApplication();
    QWidget *page = busyPage(int(state.range(0)));
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        forgetPaintCaches();
        applyThemeToApplication(buildTheme(dark, false, 1.0));
        QCoreApplication::processEvents();
    }
    delete page;
    applyThemeToApplication(buildTheme(false, false, 1.0));
}
BENCHMARK(BM_SwitchLightDarkOverPageCold)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// The page as a screen holds it: in a scrolling column of a window of 1000 x 700,
// so that a switch repaints what is in sight and hands the look to every widget.
void BM_SwitchLightDarkPageInWindow(benchmark::State &state)
{
    ensureApplication();
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll);
    QWidget *page = busyPage(int(state.range(0)));
    scroll->setWidget(page);
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        applyThemeToApplication(buildTheme(dark, false, 1.0));
        QCoreApplication::processEvents();
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}
BENCHMARK(BM_SwitchLightDarkPageInWindow)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_PaintPage(benchmark::State &state)
{
    ensureApplication();
    applyThemeToApplication(buildTheme(false, false, 1.0));
    QWidget *page = busyPage(int(state.range(0)));
    QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        page->render(&image);
    }
    delete page;
}
BENCHMARK(BM_PaintPage)->Arg(50)->Unit(benchmark::kMillisecond);

// The first paint of a page: nothing kept from an earlier one.
void BM_PaintPageCold(benchmark::State &state)
{
    ensureApplication();
    applyThemeToApplication(buildTheme(false, false, 1.0));
    QWidget *page = busyPage(int(state.range(0)));
    QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        forgetPaintCaches();
        image.fill(Qt::white);
        page->render(&image);
    }
    delete page;
}
BENCHMARK(BM_PaintPageCold)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
