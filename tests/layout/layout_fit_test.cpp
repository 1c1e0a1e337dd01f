// Every page fits its window at every text size: no control a manager reads or uses
// lies beyond the window's edge, or is cut by what holds it with no way to scroll to
// it, and no text is drawn below the legible floor (misfitsOf, layout_sweep.h).

#include "kit/components.h"
#include "kit/theme.h"
#include "layout/layout_sweep.h"
#include "layout/sweep_pages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace layout_sweep {
namespace {

QList<QSize> fitSizes()
{
    QList<QSize> sizes;
    for (const int w : {360, 400, 480, 600, 1000, 1280})
        for (const int h : {640, 880})
            sizes << QSize(w, h);
    return sizes;
}

void expectFit(const Dataset &data, const QList<SweepPage> &pages)
{
    SweepApp app(data);
    QStringList misfits;
    for (const SweepPage &page : pages) {
        const auto check = [&](QWidget *window, double scale, QSize size) {
            for (const Misfit &m : misfitsOf(window, page.name, scale, size))
                misfits << m.text();
        };
        const QList<Freeze> freezes = sweepPage(app, page, fitSizes(), kScales, check);
        EXPECT_TRUE(freezes.isEmpty()) << freezes.value(0).text().toStdString();
    }
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " controls do not fit:\n"
                                   << misfits.join(QLatin1Char('\n')).toStdString();
}

// Draws one text in a font of a pixel size, as a fitted text is drawn.
class PaintedText : public ravelto::ui::ThemedWidget {
public:
    PaintedText(const QString &text, int pixels) : m_text(text), m_pixels(pixels) {}
    QSize sizeHint() const override { return {200, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont font = ravelto::ui::currentTheme().font(14, 700);
        font.setPixelSize(m_pixels);
        p.setFont(font);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    int m_pixels;
};

// Draws one text in the theme's font with the painter scaled down, as a label
// squeezed into a narrow button by a transform would be.
class ScaledText : public ravelto::ui::ThemedWidget {
public:
    explicit ScaledText(double shrink) : m_shrink(shrink) {}
    QSize sizeHint() const override { return {200, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(ravelto::ui::currentTheme().font(13.5, 600));
        p.scale(m_shrink, m_shrink);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("خروجی عکس صورت‌وضعیت"));
    }

private:
    double m_shrink;
};

// The check itself sees what it must: a control beyond the window's edge, one past
// the side of a column that scrolls only up and down, while one reached by scrolling
// is no misfit; a label of one line narrower than its text; and a text drawn below
// the floor, by its font or by a painter scaled down, named with its widget, at each
// text size's own floor.
TEST(LayoutFit, TheCheckSeesControlsOutOfReachAndTextsBelowTheFloor)
{
    using namespace ravelto::ui;
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        applyThemeToApplication(buildTheme(false, false, scale));
        const int floor = qRound(11 * scale);
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(360, 600);
        auto *tiny = new PaintedText(QStringLiteral("پرداخت شده"), floor - 3);
        tiny->setObjectName(QStringLiteral("tiny"));
        auto *legible = new PaintedText(QStringLiteral("مانده از کل"), floor);
        legible->setObjectName(QStringLiteral("legible"));
        auto *squeezed = new ScaledText(0.6);
        squeezed->setObjectName(QStringLiteral("scaledDown"));
        auto *lifted = new ScaledText(1.03);
        lifted->setObjectName(QStringLiteral("lifted"));
        // A label of one line narrower than its text, and one that wraps in the same room.
        auto *cutLabel =
            new TextLabel(QStringLiteral("۴ از ۶ واحد پرداخت کرده‌اند"), 12.5, 600);
        cutLabel->setObjectName(QStringLiteral("oneLine"));
        cutLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *wrapped =
            new TextLabel(QStringLiteral("۴ از ۶ واحد پرداخت کرده‌اند"), 12.5, 600);
        wrapped->setObjectName(QStringLiteral("wrapped"));
        wrapped->setWordWrap(true);
        auto *labels = new QHBoxLayout;
        labels->addWidget(cutLabel);
        labels->addWidget(wrapped);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(tiny);
        layout->addWidget(legible);
        layout->addWidget(squeezed);
        layout->addWidget(lifted);
        layout->addLayout(labels);
        cutLabel->setFixedWidth(70);
        wrapped->setFixedWidth(70);
        // Reached by scrolling: far below the viewport, inside a scrolling area.
        auto *area = new QScrollArea;
        auto *content = new QWidget;
        content->setMinimumHeight(2000);
        auto *below = new PaintedText(QStringLiteral("پایین"), floor + 2);
        below->setObjectName(QStringLiteral("scrolledTo"));
        below->setParent(content);
        below->setGeometry(10, 1900, 200, 40);
        area->setWidgetResizable(true);
        area->setWidget(content);
        layout->addWidget(area);
        // A column that scrolls up and down, its sideways bar off, holding a row wider
        // than its viewport: what lies past the viewport's side is cut.
        auto *column = new QScrollArea;
        column->setWidgetResizable(true);
        column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *wideContent = new QWidget;
        wideContent->setMinimumSize(900, 2000);
        auto *beyond = new PaintedText(QStringLiteral("بیرون از ستون"), floor + 2);
        beyond->setObjectName(QStringLiteral("beyondTheColumn"));
        beyond->setParent(wideContent);
        beyond->setGeometry(10, 10, 200, 40); // the far end in right to left
        column->setWidget(wideContent);
        column->setFixedHeight(120);
        layout->addWidget(column);
        // Beyond the window's start edge, where nothing scrolls.
        auto *outside = new PaintedText(QStringLiteral("بیرون"), floor + 2);
        outside->setObjectName(QStringLiteral("outside"));
        outside->setParent(&window);
        window.show();
        QApplication::processEvents();
        outside->setGeometry(-150, 10, 200, 40);
        QApplication::processEvents();

        const QList<Misfit> misfits = misfitsOf(&window, QStringLiteral("fixture"), scale, window.size());
        QStringList seen;
        for (const Misfit &m : misfits)
            seen << m.what + QLatin1Char(' ') + m.control.section(QLatin1Char('#'), 1);
        EXPECT_EQ(misfits.size(), 5) << seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(seen.contains(QStringLiteral("small text tiny")))
            << seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(seen.contains(QStringLiteral("small text scaledDown")))
            << seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(seen.filter(QStringLiteral("text cut oneLine")).size(), 1)
            << seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(seen.contains(QStringLiteral("cut beyondTheColumn")))
            << seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(seen.contains(QStringLiteral("outside outside")))
            << seen.join(QLatin1Char('\n')).toStdString();
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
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
