// The invoice SMS sheet: one send button per owing party, each marking its own
// row sent once the SMS application took the message or its text was copied.
#include "core/accounting.h"
#include "kit/components.h"
#include "kit/overlay.h"
#include "platform/url_launcher.h"
#include "reports/invoice_sms_sheet.h"
#include "reports/message_texts.h"
#include "reports/reports_fixture.h"
#include "ui/shell_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QUrlQuery>

using namespace ravelto;
using namespace ravelto::ui;
using namespace ravelto::testing_support;

namespace {

class InvoiceSmsSheetTest : public ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        window = shell_test::makeWindow();
        window->navigator().setRoot(new QWidget);
    }
    void TearDown() override
    {
        while (Overlay::closeTop()) {
        }
        window.reset();
        ReportsFixture::TearDown();
    }
    std::unique_ptr<MainWindow> window;
};

QStringList buttonTexts(const InvoiceSmsSheet &sheet)
{
    QStringList out;
    for (QPushButton *b : sheet.sendButtons())
        out << b->objectName() + QLatin1Char('=') + b->text();
    return out;
}

} // namespace

TEST_F(InvoiceSmsSheetTest, EachRowSendsToItsPartyAndIsMarkedSentOnceTaken)
{
    platform::RecordingUrlLauncher launcher;
    launcher.result = false; // a refusal marks nothing
    platform::ScopedUrlLauncher scoped(launcher);
    Overlay *overlay = showInvoiceSmsSheet(window->navigator().root(), *store, i1);
    ASSERT_NE(overlay, nullptr);
    auto *sheet = overlay->findChild<InvoiceSmsSheet *>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->sendButtons().size(), 5);
    shell_test::click(sheet->sendButtons()[1]);
    QApplication::processEvents();
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_TRUE(launcher.opened[0].toEncoded().startsWith("sms:+989350000001?body="));
    // The row reads its unit in Persian digits; the message handed over is the text as given.
    bool shownInPersian = false;
    for (TextLabel *label : sheet->findChildren<TextLabel *>())
        shownInPersian = shownInPersian || label->plainText().startsWith(QStringLiteral("واحد ۱ — "));
    EXPECT_TRUE(shownInPersian);
    const QString body =
        QUrlQuery(launcher.opened[0]).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_EQ(body, invoiceShareSmsText(*store, i1, u1, ItemResponsible::owner));
    EXPECT_TRUE(sheet->sentKeys().isEmpty());
    EXPECT_EQ(sheet->sendButtons()[1]->text(), QStringLiteral("ارسال"));
    window->messenger().closeAll();

    launcher.result = true; // the SMS application takes it
    shell_test::click(sheet->sendButtons()[1]);
    QApplication::processEvents();
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(sheet->sentKeys(), QSet<QString>{QStringLiteral("u1|owner")});
    EXPECT_EQ(buttonTexts(*sheet),
              (QStringList{QStringLiteral("send:u1|resident=ارسال"),
                           QStringLiteral("send:u1|owner=ارسال مجدد"), QStringLiteral("send:u2|=ارسال"),
                           QStringLiteral("send:u3|=ارسال"), QStringLiteral("send:u4|=ارسال")}));
}

// With no SMS application the failure snackbar offers «کپی متن». It stands clear of the
// sheet, over no row's «ارسال», and a pointer on it holds it past its time: the click copies
// the text, which marks its own row sent and no other.
TEST_F(InvoiceSmsSheetTest, TheFailureSnackbarsCopyNeverPressesARowBeneath)
{
    platform::RecordingUrlLauncher launcher;
    launcher.result = false;
    platform::ScopedUrlLauncher scoped(launcher);
    Overlay *overlay = showInvoiceSmsSheet(window->navigator().root(), *store, i1);
    auto *sheet = overlay->findChild<InvoiceSmsSheet *>();
    QGuiApplication::clipboard()->clear();
    QWindow *handle = window->windowHandle();
    const auto at = [this](const QWidget *w) { return w->mapTo(window.get(), w->rect().center()); };
    QTest::mouseClick(handle, Qt::LeftButton, {}, at(sheet->sendButtons()[0]));
    Messenger &messenger = window->messenger();
    ASSERT_TRUE(messenger.hasCurrent());
    QApplication::processEvents();
    auto *copy = messenger.currentWidget()->findChild<QPushButton *>(QStringLiteral("snackAction"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("کپی متن"));
    const QRect snack = messenger.currentWidget()->geometry();
    EXPECT_FALSE(snack.intersects(overlay->panelRect()));
    for (QPushButton *send : sheet->sendButtons())
        EXPECT_EQ(window->childAt(at(send)), send) << send->objectName().toStdString();

    messenger.setTimeScaleForTesting(0.005); // six seconds → 30 ms
    QTest::mouseMove(handle, at(copy));
    QTest::qWait(120);
    ASSERT_TRUE(messenger.hasCurrent());
    EXPECT_TRUE(sheet->sentKeys().isEmpty()) << "refused, not yet copied";
    QTest::mouseClick(handle, Qt::LeftButton, {}, at(copy));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              invoiceShareSmsText(*store, i1, u1, ItemResponsible::resident));
    EXPECT_EQ(sheet->sentKeys(), QSet<QString>{QStringLiteral("u1|resident")});
    EXPECT_EQ(launcher.opened.size(), 1);
    QTest::mouseMove(handle, QPoint(1, 1));
    messenger.closeAll();
}

TEST_F(InvoiceSmsSheetTest, NothingLeftWhenEveryUnitPaid)
{
    for (const Unit &u : {u1, u2, u3, u4})
        toggleUnitPaid(*store, i1.id, u.id);
    InvoiceSmsSheet sheet(*store, i1);
    EXPECT_TRUE(sheet.sendButtons().isEmpty());
    bool found = false;
    for (TextLabel *label : sheet.findChildren<TextLabel *>())
        found =
            found ||
            label->plainText() ==
                QStringLiteral(
                    "واحدی برای ارسال پیامک باقی نمانده؛ همه واحدها پرداخت کرده‌اند.");
    EXPECT_TRUE(found);
}

TEST_F(InvoiceSmsSheetTest, Pictures)
{
    shell_test::savePagePictures(
        QStringLiteral("reports"), QStringLiteral("invoice-sms-sheet"), [] { return new QWidget; },
        [this](QWidget *page) { showInvoiceSmsSheet(page, *store, i1); });
    // The failure snackbar of a refused SMS, in front of the sheet and clear of its rows.
    platform::RecordingUrlLauncher launcher;
    launcher.result = false;
    platform::ScopedUrlLauncher scoped(launcher);
    shell_test::savePagePictures(
        QStringLiteral("reports"), QStringLiteral("invoice-sms-sheet-refused"), [] { return new QWidget; },
        [this](QWidget *page) {
            Overlay *overlay = showInvoiceSmsSheet(page, *store, i1);
            QCoreApplication::processEvents();
            shell_test::click(overlay->findChild<InvoiceSmsSheet *>()->sendButtons()[0]);
        });
}
