// The draggable bottom sheet: it opens at its share of the window, its handle drags
// it by mouse or touch between the least and the largest share, a drag down past
// the least share closes it, and its content lives through every drag.

#include "ui/shell_test_support.h"

#include <QLineEdit>
#include <QPointingDevice>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace ravelto::ui;

namespace {

constexpr double kOpen = 0.7;
constexpr double kMin = 0.25;
constexpr double kMax = 0.92;

class DraggableSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shell_test::makeWindow();
        host = window->contentHost();
    }
    void TearDown() override
    {
        while (Overlay::closeTop(host)) {
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A sheet whose content is a field (the state a drag must keep) above a tall column.
    Overlay *openSheet(bool *closed = nullptr)
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        field = new QLineEdit(content);
        column->addWidget(field);
        column->addStretch();
        content->setMinimumHeight(50);
        return Overlay::open(
            content,
            [closed](const QVariant &) {
                if (closed)
                    *closed = true;
            },
            OverlayOptions::draggableSheet(kOpen, kMin, kMax), host);
    }

    QPoint handleCentre(Overlay *sheet) const
    {
        QWidget *handle = sheet->sheetHandle();
        return handle->mapTo(window.get(), handle->rect().center());
    }
    // Press on the handle, move in a few steps and (unless told not to) let go: events of
    // the window system, so the press finds the widget under it and the moves follow it.
    void mouseDrag(Overlay *sheet, int dy, bool release = true)
    {
        const QPoint start = handleCentre(sheet);
        QTest::mousePress(screen(), Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(screen(), start + QPoint(0, dy * step / 4));
        if (release)
            QTest::mouseRelease(screen(), Qt::LeftButton, {}, start + QPoint(0, dy));
        QCoreApplication::processEvents();
    }
    QWindow *screen() const { return window->windowHandle(); }
    int hostHeight() const { return host->height(); }
    int panelHeight(Overlay *sheet) const { return sheet->panel()->height(); }

    std::unique_ptr<MainWindow> window;
    QWidget *host = nullptr;
    QLineEdit *field = nullptr;
};

TEST_F(DraggableSheetTest, OpensAtItsShareAtTheBottomOfTheWindow)
{
    Overlay *sheet = openSheet();
    ASSERT_TRUE(sheet->isDraggable());
    EXPECT_DOUBLE_EQ(sheet->sheetExtent(), kOpen);
    EXPECT_EQ(panelHeight(sheet), qRound(hostHeight() * kOpen));
    EXPECT_EQ(sheet->panel()->geometry().bottom(), host->rect().bottom());
    // A sheet without heights still takes its content's height, and its handle drags nothing.
    auto *plain = new QWidget;
    plain->setMinimumHeight(120);
    OverlayOptions plainSheet;
    plainSheet.kind = OverlayKind::sheet;
    Overlay *fixed = Overlay::open(plain, {}, plainSheet, host);
    EXPECT_FALSE(fixed->isDraggable());
    const QRect before = fixed->panel()->geometry();
    mouseDrag(fixed, -200);
    EXPECT_EQ(fixed->panel()->geometry(), before);
    EXPECT_EQ(Overlay::top(host), fixed);
}

TEST_F(DraggableSheetTest, MouseDragsResizeWithinTheSharesOrCloseThePastTheLeast)
{
    // From 0.7 of a window of h pixels; dy > 0 drags down.
    struct Case {
        const char *what;
        double dyShare; // of the window's height
        double extent;  // expected share after letting go; < 0 when the sheet closes
    };
    const Case cases[] = {
        {"up a little", -0.1, 0.8},
        {"up past the largest share", -0.5, kMax},
        {"down a little", 0.2, 0.5},
        {"down to just above the least share", 0.44, 0.26},
        {"down a hair past the least share: back to it", 0.46, kMin},
        {"down well past the least share: closed", 0.6, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool closed = false;
        Overlay *sheet = openSheet(&closed);
        const int h = hostHeight();
        mouseDrag(sheet, qRound(c.dyShare * h));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.extent < 0) {
            EXPECT_TRUE(closed);
            EXPECT_EQ(Overlay::openCount(host), 0);
            continue;
        }
        ASSERT_EQ(Overlay::top(host), sheet);
        EXPECT_FALSE(closed);
        EXPECT_NEAR(sheet->sheetExtent(), c.extent, 1.5 / h);
        EXPECT_NEAR(panelHeight(sheet), c.extent * h, 1.5);
        EXPECT_EQ(sheet->panel()->geometry().bottom(), host->rect().bottom());
        sheet->finish();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DraggableSheetTest, BelowTheLeastShareTheSheetSlidesDownUntilLetGo)
{
    Overlay *sheet = openSheet();
    const int h = hostHeight();
    const int least = qRound(h * kMin);
    mouseDrag(sheet, qRound(0.6 * h), false);
    // Held: the least height, moved down by what the drag took beyond it.
    EXPECT_EQ(panelHeight(sheet), least);
    EXPECT_GT(sheet->panel()->geometry().top(), h - least);
    // Dragged back up before letting go: it stays open.
    const QPoint start = handleCentre(sheet);
    QTest::mouseMove(screen(), start - QPoint(0, qRound(0.3 * h)));
    QTest::mouseRelease(screen(), Qt::LeftButton, {}, start - QPoint(0, qRound(0.3 * h)));
    ASSERT_EQ(Overlay::top(host), sheet);
    EXPECT_EQ(sheet->panel()->geometry().bottom(), host->rect().bottom());
    EXPECT_GT(panelHeight(sheet), least);
}

TEST_F(DraggableSheetTest, TheContentKeepsItsStateAndTheShareFollowsTheWindow)
{
    Overlay *sheet = openSheet();
    QTest::keyClicks(field, QStringLiteral("water 1403"));
    QLineEdit *typedInto = field;
    mouseDrag(sheet, -qRound(0.2 * hostHeight()));
    mouseDrag(sheet, qRound(0.4 * hostHeight()));
    EXPECT_EQ(sheet->findChild<QLineEdit *>(), typedInto);
    EXPECT_EQ(typedInto->text(), QStringLiteral("water 1403"));
    const double extent = sheet->sheetExtent();
    window->resize(900, 560);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(sheet->sheetExtent(), extent);
    EXPECT_EQ(panelHeight(sheet), qRound(hostHeight() * extent));
}

TEST_F(DraggableSheetTest, TouchDragsTheHandleAndEscapeCloses)
{
    // The test owns the device it makes (its end unregisters it).
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice *touch = device.get();
    Overlay *sheet = openSheet();
    const int h = hostHeight();
    const QPoint start = handleCentre(sheet);
    const QPoint end = start - QPoint(0, qRound(0.1 * h));
    QTest::touchEvent(window.get(), touch).press(0, start, window.get());
    QTest::touchEvent(window.get(), touch).move(0, start - QPoint(0, 10), window.get());
    QTest::touchEvent(window.get(), touch).move(0, end, window.get());
    QTest::touchEvent(window.get(), touch).release(0, end, window.get());
    QCoreApplication::processEvents();
    EXPECT_NEAR(sheet->sheetExtent(), 0.8, 1.5 / h);

    bool closed = false;
    QObject::connect(sheet, &Overlay::finished, [&closed] { closed = true; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(closed);
    EXPECT_EQ(Overlay::openCount(host), 0);
}

} // namespace
