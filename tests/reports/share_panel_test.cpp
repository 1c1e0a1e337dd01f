// The desktop share panel: a shared file offers save as, open and copy path; a
// shared text offers save and copy; each button does its action after the
// panel has closed, and the calling page stays where it was.

#include "core/format.h"
#include "kit/components.h"
#include "kit/overlay.h"
#include "platform/url_launcher.h"
#include "reports/share_panel.h"
#include "ui/shell_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

TEST(SharePanel, FileButtonsCopyThePathAndOpenTheFile)
{
    auto window = shell_test::makeWindow();
    auto *page = new QWidget;
    window->navigator().setRoot(page);
    SharePanel panel;
    platform::ShareRequest request;
    request.kind = platform::ShareRequest::Kind::file;
    request.path = QStringLiteral("/tmp/ravelto-export-x/invoice-1403-07-15.png");
    request.mimeType = QStringLiteral("image/png");
    request.text = QStringLiteral("فاکتور هزینه‌های ساختمان");

    panel.share(page, request);
    ASSERT_EQ(Overlay::openCount(), 1);
    // The name is a left-to-right run inside the right-to-left panel.
    const auto shownName = [] {
        auto *message = Overlay::top()->findChild<TextLabel *>(QStringLiteral("dialogMessage"));
        return message ? message->plainText().split(QLatin1Char('\n')).last() : QString();
    };
    EXPECT_EQ(shownName(), ltrIsolate(QStringLiteral("invoice-1403-07-15.png")));
    ASSERT_NE(shell_test::overlayButton("shareSaveAs"), nullptr);
    ASSERT_NE(shell_test::overlayButton("shareOpen"), nullptr);
    shell_test::click(shell_test::overlayButton("shareCopyPath"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Overlay::openCount(), 0);
    EXPECT_EQ(QApplication::clipboard()->text(), request.path);

    platform::RecordingUrlLauncher launcher;
    platform::ScopedUrlLauncher scope(launcher);
    panel.share(page, request);
    shell_test::click(shell_test::overlayButton("shareOpen"));
    QCoreApplication::processEvents();
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].toLocalFile(), request.path);
    EXPECT_EQ(window->navigator().currentWidget(), page);

    // A Persian building name in it: each of its words closed by a left-to-right
    // mark, so the date after it keeps its order.
    request.path = QStringLiteral("/tmp/ravelto-export-y/report-برج-یاس-1403-07-15.csv");
    panel.share(page, request);
    EXPECT_EQ(shownName(), ltrIsolate(QStringLiteral("report-برج\u200E-یاس\u200E-1403-07-15.csv")));
    Overlay::closeTop();
}

TEST(SharePanel, TextOffersCopyAndClosingDoesNothing)
{
    auto window = shell_test::makeWindow();
    SharePanel panel;
    platform::ShareRequest request;
    request.kind = platform::ShareRequest::Kind::text;
    request.text = QStringLiteral("صورت‌وضعیت");
    QApplication::clipboard()->clear();

    panel.share(nullptr, request);
    EXPECT_EQ(shell_test::overlayButton("shareOpen"), nullptr);
    shell_test::click(shell_test::overlayButton("cancelButton"));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::clipboard()->text(), QString());

    panel.share(nullptr, request);
    shell_test::click(shell_test::overlayButton("shareCopyText"));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::clipboard()->text(), request.text);
}

} // namespace
