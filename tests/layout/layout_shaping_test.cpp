// Text is shaped once per layout pass: a page opened or resized in the application's
// own frame lays each of its texts out at most once for each width it is given, and a
// size it was laid out at before shapes nothing anew (kit/text_cache.h).
//
// A pass: the window resized to a size, the loop idle, the window drawn. Before it the
// cache forgets everything, so the pass shapes every text it measures or draws; each
// shaping is noted with what it was for (a line, an advance, a wrap, a shortening), its
// text, font and width. The same note twice in one pass is a text shaped again: the
// cache ran out of room in the middle of a pass, something forgot it, or a size
// computation laid text out at a width that drifts between two asks. How many widths
// one text was broken at is printed and bounded: a layout settling over a few turns
// asks a label at the widths its place passes through, and a width at which the text
// fits on its lines costs no shaping (its advances are kept).

#include "app/main_window.h"
#include "buildings/home_overview.h"
#include "core/store.h"
#include "invoices/invoice_links.h"
#include "kit/navigator.h"
#include "kit/text_cache.h"
#include "kit/text_cache_notes.h"
#include "layout/layout_sweep.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <cstdio>
#include <gtest/gtest.h>

namespace layout_sweep {
namespace {

using namespace ravelto;
using namespace ravelto::ui;

struct Pass {
    qsizetype shapings = 0;
    QStringList twice;    // what was shaped more than once
    int mostWidths = 0;   // the most distinct widths one text was wrapped or shortened at
    QString widest;       // that text
    QList<double> widths; // the widths it was laid out at, in the order asked
};

QString kindName(text_cache::Shaping::Kind kind)
{
    switch (kind) {
    case text_cache::Shaping::Kind::line:
        return QStringLiteral("line");
    case text_cache::Shaping::Kind::advance:
        return QStringLiteral("advance");
    case text_cache::Shaping::Kind::wrap:
        return QStringLiteral("wrap");
    case text_cache::Shaping::Kind::elide:
        return QStringLiteral("elide");
    }
    return {};
}

Pass onePass(SweepApp &app, QSize size, bool forget)
{
    if (forget)
        text_cache::clear();
    text_cache::noteShapings(true);
    app.window().resize(size);
    const Settled settled = settle();
    EXPECT_TRUE(settled.idle) << settled.busiest.toStdString();
    (void)app.window().grab();
    text_cache::noteShapings(false);
    Pass pass;
    QHash<QString, int> seen;
    QHash<QString, QList<double>> widths;
    for (const text_cache::Shaping &s : text_cache::notedShapings()) {
        ++pass.shapings;
        const QString what = QStringLiteral("%1 «%2» size %3")
                                 .arg(kindName(s.kind), s.text.left(30))
                                 .arg(s.font.pixelSize() > 0 ? s.font.pixelSize() : s.font.pointSizeF());
        // The whole text: a wrapped text's first line begins as it does.
        const QString which = kindName(s.kind) + s.text + s.font.key();
        const QString key = which + QStringLiteral(" at %1 / %2 lines").arg(s.width).arg(s.maxLines);
        if (++seen[key] == 2)
            pass.twice << what + QStringLiteral(" at %1").arg(s.width);
        if (s.kind == text_cache::Shaping::Kind::wrap || s.kind == text_cache::Shaping::Kind::elide) {
            QList<double> &w = widths[which];
            if (!w.contains(s.width))
                w << s.width;
            if (w.size() > pass.mostWidths) {
                pass.mostWidths = int(w.size());
                pass.widest = what;
                pass.widths = w;
            }
        }
    }
    return pass;
}

// What a page is, with the store it needs.
struct Case {
    const char *name;
    Dataset data;
    std::function<bool(SweepApp &)> open;
    std::function<int(SweepApp &)> cards; // how many cards or rows it lays out
};

TEST(LayoutShaping, APassShapesEachTextOncePerWidthAndASizeSeenBeforeNone)
{
    const Case cases[] = {
        {"home with ten buildings",
         {10, 6, 4},
         [](SweepApp &) { return true; },
         [](SweepApp &app) {
             const auto *overview = app.window().findChild<HomeOverview *>();
             return overview ? int(overview->actionCards().size()) : 0;
         }},
        {"invoice page with forty units",
         {1, 40, 6},
         [](SweepApp &app) {
             pushInvoiceDetailPage(app.store(), app.invoiceIds().last());
             settle();
             return app.window().navigator().top() != app.window().navigator().root();
         },
         [](SweepApp &app) { return int(app.unitIds().size()); }},
    };
    const QList<QSize> sizes = {{1280, 880}, {360, 800}, {1000, 880}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SweepApp app(c.data);
        for (const double scale : {1.0, 1.3}) {
            SCOPED_TRACE(scale);
            app.backToHome();
            app.setTextScale(scale);
            app.window().resize(sizes.first());
            settle();
            ASSERT_TRUE(c.open(app));
            for (const QSize size : sizes) {
                SCOPED_TRACE(QStringLiteral("%1×%2").arg(size.width()).arg(size.height()).toStdString());
                const Pass pass = onePass(app, size, true);
                QStringList widths;
                for (const double w : pass.widths)
                    widths << QString::number(w);
                std::printf(
                    "%s at %d×%d, text %.2f, %d cards: %lld shapings, a text at %d widths at most (%s: %s)\n",
                    c.name, size.width(), size.height(), scale, c.cards(app), qint64(pass.shapings),
                    pass.mostWidths, qPrintable(pass.widest), qPrintable(widths.join(QLatin1Char(' '))));
                EXPECT_GT(pass.shapings, 0);
                EXPECT_TRUE(pass.twice.isEmpty()) << pass.twice.join(QLatin1Char('\n')).toStdString();
                // A text is broken at its final width, and at the most at one more that a
                // scroll area asks while its content's minimum width is the one of its
                // last size. A page takes the padding and the arrangement of its new width
                // before its layout lays it out at that width (a page that took them after
                // broke its texts at the old arrangement's widths too), and a paint breaks
                // a text where its size computation did (a chip measured a pixel narrower
                // than it paints broke its label twice). A page that laid itself out once
                // per part it showed, or a cache that shaped a text at every width it fits,
                // asked one text at nine or ten.
                EXPECT_LE(pass.mostWidths, 2) << qPrintable(pass.widest);
            }
            // Over the sizes once more, keeping what is laid out, and then again: a size
            // laid out before finds every text it needs kept.
            for (const QSize size : sizes)
                onePass(app, size, false);
            for (const QSize size : sizes) {
                SCOPED_TRACE(
                    QStringLiteral("again %1×%2").arg(size.width()).arg(size.height()).toStdString());
                EXPECT_EQ(onePass(app, size, false).shapings, 0);
            }
        }
    }
}

} // namespace
} // namespace layout_sweep
