// The desktop share panel: a shared file offers save as, open and copy path; a
// shared text offers save and copy; each button does its action after the
// panel has closed, and the calling page stays where it was.

#include "platform/url_launcher.h"
#include "reports/share_panel.h"
#include "shell/overlay.h"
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
