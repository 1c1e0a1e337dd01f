// Every page fits its window at every text size: no control a manager reads or uses
// lies beyond the window's edge, or is cut by what holds it with no way to scroll to
// it, and no text is drawn below the legible floor (misfitsOf, layout_sweep.h).
//
// The pages that do not fit yet are listed in kKnownMisfits below, each at the text
// size and window width where it fails: the test expects them to fail there and
// fails on anything else. A row that no longer fails makes the test fail too, so
// the table only shrinks: once a page fits, its row is taken out.

#include "layout/layout_sweep.h"
#include "layout/sweep_pages.h"

#include <QSet>
#include <gtest/gtest.h>

namespace layout_sweep {
namespace {

// A page that does not fit yet at one text size and window width (at every height
// of the fit grid), and what is seen there.
struct KnownMisfit {
    const char *page;
    double scale;
    int width;
    const char *seen;
};

// ---- known misfits: to be emptied, page by page, as each is made to fit ----
const KnownMisfit kKnownMisfits[] = {
    // The charts and their titles ask more than the window's width.
    {"report tab", 1.15, 360,
     "«روند ۱۲ ماه اخیر», «هزینه‌ها بر اساس دسته‌بندی» cut"},
    {"report tab", 1.3, 360, "the bar chart, the donut and their titles cut"},
    {"report tab", 1.3, 400, "the bar chart, the donut and their titles cut"},
    // The total at the bottom is given less than its amount needs.
    {"invoice editor", 1.15, 360, "the total (MoneyText#invoiceTotal) squeezed"},
    {"invoice editor", 1.3, 360, "the total (MoneyText#invoiceTotal) squeezed"},
    {"invoice editor", 1.3, 400, "the total (MoneyText#invoiceTotal) squeezed"},
    {"cost item sheet", 1.15, 360, "the editor's total under the sheet squeezed"},
    {"cost item sheet", 1.3, 360, "the editor's total under the sheet squeezed"},
    {"cost item sheet", 1.3, 400, "the editor's total under the sheet squeezed"},
};

QList<QSize> fitSizes()
{
    QList<QSize> sizes;
    for (const int w : {360, 400, 480, 600, 1000, 1280})
        for (const int h : {640, 880})
            sizes << QSize(w, h);
    return sizes;
}

QString keyOf(const QString &page, double scale, int width)
{
    return QStringLiteral("%1|%2|%3").arg(page).arg(scale).arg(width);
}

void expectFit(const Dataset &data, const QList<SweepPage> &pages)
{
    SweepApp app(data);
    QSet<QString> known, seen;
    for (const KnownMisfit &k : kKnownMisfits)
        known.insert(keyOf(QString::fromUtf8(k.page), k.scale, k.width));
    QStringList unexpected;
    QSet<QString> swept;
    for (const SweepPage &page : pages) {
        const auto check = [&](QWidget *window, double scale, QSize size) {
            const QString key = keyOf(page.name, scale, size.width());
            swept.insert(keyOf(page.name, scale, 0));
            const QList<Misfit> misfits = misfitsOf(window, page.name, scale, size);
            if (misfits.isEmpty())
                return;
            seen.insert(key);
            if (!known.contains(key))
                for (const Misfit &m : misfits)
                    unexpected << m.text();
        };
        const QList<Freeze> freezes = sweepPage(app, page, fitSizes(), kScales, check);
        EXPECT_TRUE(freezes.isEmpty()) << freezes.value(0).text().toStdString();
    }
    QStringList stale;
    for (const KnownMisfit &k : kKnownMisfits) {
        const QString page = QString::fromUtf8(k.page);
        if (*k.page && swept.contains(keyOf(page, k.scale, 0)) &&
            !seen.contains(keyOf(page, k.scale, k.width)))
            stale << QStringLiteral("%1 at width %2, text %3").arg(page).arg(k.width).arg(k.scale);
    }
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.size() << " controls do not fit:\n"
                                      << unexpected.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(stale.isEmpty()) << "these pages fit now: take their rows out of kKnownMisfits\n"
                                 << stale.join(QLatin1Char('\n')).toStdString();
}

TEST(LayoutFit, HomeAndItsScreens)
{
    expectFit({0, 0, 0}, framePages());
    expectFit({10, 6, 4}, {homePage()});
}

TEST(LayoutFit, BuildingTabs)
{
    expectFit({1, 6, 12}, buildingTabs());
}

TEST(LayoutFit, RecordPages)
{
    expectFit({1, 6, 12}, recordPages());
}

} // namespace
} // namespace layout_sweep
