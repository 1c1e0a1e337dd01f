// The snackbar and the pointer: a click on it never reaches what lies under it, at
// any moment of its showing, and a dialog or sheet in front keeps its buttons free
// of it. The clicks go to the window as the windowing system gives them, so the
// window picks the widget under the pointer itself.
#include "kit/dialog_builder.h"
#include "kit/floating_button.h"
#include "reports/share_panel.h"
#include "shell_test_support.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// A window whose page is one big button: whatever a click misses on the snackbar,
// that button takes.
class SnackbarPointer : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        window = shell_test::makeWindow();
        under = new QPushButton(QStringLiteral("زیر"));
        QObject::connect(under, &QPushButton::clicked, [this] { ++underClicks; });
        window->navigator().setRoot(under);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        QTest::mouseMove(window->windowHandle(), QPoint(1, 1));
        messenger().closeAll();
        while (Overlay::closeTop()) {
        }
    }

    Messenger &messenger() { return window->messenger(); }
    // Shows a snackbar with "کپی متن" and records how it closed.
    void showSnack(int durationMs = 6000)
    {
        SnackSpec snack;
        snack.message = QStringLiteral("امکان باز کردن اپ پیامک نیست.");
        snack.actionLabel = QStringLiteral("کپی متن");
        snack.durationMs = durationMs;
        snack.onClosed = [this](SnackCloseReason reason) { reasons.append(reason); };
        messenger().show(snack);
    }
    QPushButton *action() const
    {
        QWidget *snack = window->messenger().currentWidget();
        return snack ? snack->findChild<QPushButton *>(QStringLiteral("snackAction")) : nullptr;
    }
    QPoint inWindow(const QWidget *widget) const
    {
        return widget->mapTo(window.get(), widget->rect().center());
    }
    QWindow *handle() const { return window->windowHandle(); }

    std::unique_ptr<MainWindow> window;
    QPushButton *under = nullptr;
    int underClicks = 0;
    QList<SnackCloseReason> reasons;
};

// Whether a click at the centre of a widget of the window would reach it.
bool reachable(QWidget *window, QWidget *widget)
{
    QWidget *hit = window->childAt(widget->mapTo(window, widget->rect().center()));
    return hit == widget || widget->isAncestorOf(hit);
}

} // namespace

TEST_F(SnackbarPointer, AClickTheMomentItShowsPressesItsAction)
{
    showSnack();
    // No turn of the event loop between showing and the click: it is in its place already.
    const QPoint at = inWindow(action());
    QTest::mouseClick(handle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(reasons, QList<SnackCloseReason>{SnackCloseReason::action});
    EXPECT_EQ(underClicks, 0);
}

TEST_F(SnackbarPointer, APressHeldOnItKeepsItPastItsTime)
{
    messenger().setTimeScaleForTesting(0.002); // six seconds → 12 ms
    showSnack();
    const QPoint at = inWindow(action());
    QTest::mousePress(handle(), Qt::LeftButton, {}, at);
    QTest::qWait(80);
    EXPECT_TRUE(messenger().hasCurrent());
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(reasons, QList<SnackCloseReason>{SnackCloseReason::action});
    EXPECT_EQ(underClicks, 0);
}

TEST_F(SnackbarPointer, APressOnItReleasedElsewhereClicksNothing)
{
    messenger().setTimeScaleForTesting(0.002);
    showSnack();
    const QPoint at = inWindow(action());
    const QPoint away = inWindow(under) - QPoint(0, 200);
    QTest::mousePress(handle(), Qt::LeftButton, {}, at);
    QTest::mouseMove(handle(), away);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, away);
    EXPECT_EQ(underClicks, 0);
    EXPECT_TRUE(reasons.isEmpty());
    // Let go away from it, its time runs again and it goes by itself.
    QTRY_COMPARE(reasons, QList<SnackCloseReason>{SnackCloseReason::timeout});
    EXPECT_EQ(underClicks, 0);
}

TEST_F(SnackbarPointer, ThePointerOnItStopsItsTimeAndItsFade)
{
    messenger().setTimeScaleForTesting(0.01); // six seconds → 60 ms, two after leaving → 20 ms
    showSnack();
    QTest::mouseMove(handle(), inWindow(action()));
    QTest::qWait(150);
    EXPECT_TRUE(messenger().hasCurrent());
    QTest::mouseMove(handle(), inWindow(under) - QPoint(0, 200));
    QTRY_COMPARE(reasons, QList<SnackCloseReason>{SnackCloseReason::timeout});

    // Its time up, it fades out; caught in the fade, it stays and its action still works.
    messenger().setTimeScaleForTesting(1);
    showSnack(30);
    QTRY_VERIFY(messenger().currentWidget() && messenger().currentWidget()->graphicsEffect());
    QTest::mouseClick(handle(), Qt::LeftButton, {}, inWindow(action()));
    EXPECT_EQ(reasons, (QList<SnackCloseReason>{SnackCloseReason::timeout, SnackCloseReason::action}));
    EXPECT_EQ(underClicks, 0);
}

// A sheet or dialog opened while a snackbar shows: every button of its panel can be
// clicked, the snackbar stays in front of it and can be clicked too, and it goes back
// to the bottom once the panel has gone.
TEST_F(SnackbarPointer, APanelOpenedUnderItKeepsItsButtonsReachable)
{
    struct Case {
        const char *name;
        QSize window;
        std::function<Overlay *()> open;
    };
    const auto sharePanel = [] {
        DialogBuilder builder(OverlayKind::sheet);
        builder.title(QStringLiteral("اشتراک‌گذاری"))
            .message(QStringLiteral("صورت‌وضعیت مالی واحد ۱"))
            .button(QStringLiteral("ذخیره به‌صورت فایل"), 1, ButtonVariant::filled)
            .button(QStringLiteral("کپی متن"), 2, ButtonVariant::outlined)
            .cancelButton(QStringLiteral("بستن"));
        return builder.open(nullptr, {});
    };
    const auto tallSheet = [] {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addStretch(1);
        column->addWidget(new QPushButton(QStringLiteral("ذخیره")));
        return Overlay::open(content, {}, OverlayOptions::draggableSheet(0.92, 0.25, 0.92));
    };
    const auto dialog = [] {
        DialogBuilder builder;
        builder.title(QStringLiteral("شناسه «آب ساختمان» حذف شود؟"))
            .cancelButton()
            .confirmButton(QStringLiteral("حذف شناسه"));
        return builder.open(nullptr, {});
    };
    const Case cases[] = {
        {"share panel, wide", QSize(1100, 760), sharePanel},
        {"share panel, narrow", QSize(360, 800), sharePanel},
        {"tall sheet, wide", QSize(1100, 760), tallSheet},
        {"tall sheet, narrow", QSize(360, 640), tallSheet},
        {"dialog, narrow", QSize(360, 520), dialog},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window->resize(c.window);
        QApplication::processEvents();
        showSnack();
        QWidget *snack = messenger().currentWidget();
        const QRect atBottom = snack->geometry();
        Overlay *overlay = c.open();
        QApplication::processEvents();
        QApplication::processEvents();
        const QList<QPushButton *> buttons = overlay->panel()->findChildren<QPushButton *>();
        ASSERT_FALSE(buttons.isEmpty());
        for (QPushButton *button : buttons)
            EXPECT_TRUE(reachable(window.get(), button)) << button->text().toStdString();
        EXPECT_TRUE(reachable(window.get(), action()));
        EXPECT_TRUE(window->contentHost()->rect().contains(snack->geometry()));
        overlay->finish();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(snack->geometry(), atBottom);
        messenger().hideCurrent();
    }
}

// An undo snackbar that waits while the unit page's share panel opens, and one that a sheet
// asked for, in every look: in front of the panel and clear of its buttons.
// A page's floating button rises above a snackbar that shows under it (a delete's undo),
// so the first click aimed at the button reaches it; it comes down again as it goes.
TEST_F(SnackbarPointer, TheFloatingButtonRisesAboveTheSnackbar)
{
    window->resize(360, 640);
    auto *page = new QWidget;
    auto *fab = new FloatingButton(QStringLiteral("add"), QStringLiteral("واحد جدید"), page);
    window->navigator().push(page);
    int fabClicks = 0;
    QObject::connect(fab, &QAbstractButton::clicked, [&fabClicks] { ++fabClicks; });
    QApplication::processEvents();
    const QRect resting = fab->geometry();
    showSnack();
    QApplication::processEvents();
    QWidget *snack = messenger().currentWidget();
    ASSERT_NE(snack, nullptr);
    const QRect snackAt(snack->mapTo(window.get(), QPoint(0, 0)), snack->size());
    const QRect fabAt(fab->mapTo(window.get(), QPoint(0, 0)), fab->size());
    EXPECT_FALSE(snackAt.intersects(fabAt.adjusted(6, 6, -6, -6))) << "the button's body stands clear";
    EXPECT_LT(fab->y(), resting.y());
    QTest::mouseClick(handle(), Qt::LeftButton, {}, inWindow(fab));
    EXPECT_EQ(fabClicks, 1);
    EXPECT_EQ(underClicks, 0);
    EXPECT_EQ(reasons.size(), 0) << "the snackbar was not touched";
    messenger().hideCurrent();
    QApplication::processEvents();
    EXPECT_EQ(fab->geometry(), resting);

    // A wide window's snackbar stands in the middle, clear of the corner: the button stays.
    window->resize(1100, 700);
    QApplication::processEvents();
    const QRect wide = fab->geometry();
    showSnack();
    QApplication::processEvents();
    EXPECT_EQ(fab->geometry(), wide);
}

TEST(Pictures, SnackbarsInFrontOfSheets)
{
    const auto withSnack = [](const QString &message, const QString &action) {
        SnackSpec snack;
        snack.message = message;
        snack.actionLabel = action;
        snack.durationMs = 600000;
        Messenger::instance()->show(snack);
    };
    shell_test::savePagePictures(
        QStringLiteral("kit"), QStringLiteral("snackbar-share-panel"), [] { return new QWidget; },
        [&](QWidget *page) {
            withSnack(QStringLiteral("ثبت حساب حذف شد."), QStringLiteral("بازگردانی"));
            platform::ShareRequest request;
            request.text = QStringLiteral("صورت‌وضعیت مالی واحد ۱");
            request.subject = QStringLiteral("صورت‌وضعیت مالی واحد ۱");
            SharePanel().share(page, request);
        });
    shell_test::savePagePictures(
        QStringLiteral("kit"), QStringLiteral("snackbar-tall-sheet"), [] { return new QWidget; },
        [&](QWidget *) {
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            column->addWidget(new QLabel(QStringLiteral("برگه‌ای به بلندی پنجره")));
            column->addStretch(1);
            column->addWidget(new QPushButton(QStringLiteral("ذخیره")));
            Overlay::open(content, {}, OverlayOptions::draggableSheet(0.92, 0.25, 0.92));
            withSnack(QStringLiteral("امکان باز کردن اپ پیامک نیست."), QStringLiteral("کپی متن"));
        });
}
