#include "support/test_isolation.h"

#ifdef RAVELTO_TEST_KIT
#include "kit/motion.h"
#endif

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace test_isolation {

namespace {

QPoint s_startCursor;
Qt::LayoutDirection s_startDirection = Qt::LeftToRight;

// Lets go of each button in `held` through the window system, as a release the
// user made away from every window, so that Qt holds none either.
void release(Qt::MouseButtons held)
{
    const QPointF at = QCursor::pos();
    Qt::MouseButtons still = held;
    for (int bit = 0; bit < 32; ++bit) {
        const auto button = Qt::MouseButton(1u << bit);
        if (!held.testFlag(button))
            continue;
        still.setFlag(button, false);
        qt_handleMouseEvent(nullptr, at, at, still, button, QEvent::MouseButtonRelease, Qt::NoModifier,
                            ++QTest::lastMouseTimestamp);
    }
}

class Listener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { freshState(); }
};

} // namespace

void freshState()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (QWidget *grabber = QWidget::keyboardGrabber())
        grabber->releaseKeyboard();
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    // QTest's record of the buttons it pressed goes with its next event: a press of
    // the left button would come with the back button still "held".
    release(QTestPrivate::qtestMouseButtons | QGuiApplication::mouseButtons());
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
    // A press of the next test never makes a double click with a press of this one.
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    if (QCursor::pos() != s_startCursor)
        QCursor::setPos(s_startCursor);
    if (QGuiApplication::layoutDirection() != s_startDirection)
        QGuiApplication::setLayoutDirection(s_startDirection);
#ifdef RAVELTO_TEST_KIT
    ravelto::ui::setAnimationsInstantForTesting(false);
#endif
    QCoreApplication::processEvents();
}

void freshStateBeforeEveryTest()
{
    s_startCursor = QCursor::pos();
    s_startDirection = QGuiApplication::layoutDirection();
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
}

} // namespace test_isolation
