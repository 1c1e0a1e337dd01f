// Cost of the appearance on every rebuild of the frame: a theme is built on every
// store notification, the unchanged look is re-applied, and a real change of
// theme re-polishes a page full of components.

#include "bench_app.h"
#include "kit/components.h"
#include "kit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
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
BENCHMARK(BM_SwitchLightDarkOverPage)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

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

} // namespace
