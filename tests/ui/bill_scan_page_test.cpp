#include "buildings/bill_scan_page.h"
#include "core/database.h"
#include "core/store.h"
#include "kit/theme.h"
#include "platform/file_picker.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;
using ravelto::platform::BarcodeKind;
using ravelto::platform::DetectedCode;
using ravelto::platform::FakeBarcodeScanner;

namespace {

const QString kBill = QStringLiteral("12345678901230000125000160");

class ScanPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        applyThemeToApplication(buildTheme(false, false, 1.0));
        platform::BarcodeScanner::setFactory([this] {
            auto fake = std::make_unique<FakeBarcodeScanner>();
            fake->camera = camera;
            scanner = fake.get();
            return fake;
        });
    }
    void TearDown() override { platform::BarcodeScanner::setFactory({}); }
    QTemporaryDir folder;
    AppDatabase db{folder.path()};
    AppStore store{db};
    bool camera = true;
    FakeBarcodeScanner *scanner = nullptr;
};

TEST(AcceptableCode, FirstWithTwentySixDigits)
{
    EXPECT_EQ(
        BillScanPage::acceptableCode({{QStringLiteral("RVLTO|10.0.0.2|8646|123456"), BarcodeKind::qrCode},
                                      {QStringLiteral("۱۲۳۴۵۶۷۸۹۰۱۲۳-۱۲۳۴۵۶۷۸۹۰۱۲۳"), BarcodeKind::code128},
                                      {kBill, BarcodeKind::itf}}),
        QStringLiteral("۱۲۳۴۵۶۷۸۹۰۱۲۳-۱۲۳۴۵۶۷۸۹۰۱۲۳")); // the raw text, unchanged
    EXPECT_EQ(BillScanPage::acceptableCode({{kBill.left(25), BarcodeKind::itf}}), std::nullopt);
    EXPECT_EQ(BillScanPage::acceptableCode({}), std::nullopt);
}

// The camera reports many frames: only the first bill code closes the page, once.
TEST_F(ScanPage, CameraAcceptsOneCodeOnce)
{
    BillScanPage page(store);
    page.resize(360, 700);
    page.show();
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->starts, 1);
    QSignalSpy accepted(&page, &BillScanPage::codeAccepted);
    scanner->report({QStringLiteral("12345")});
    EXPECT_EQ(accepted.size(), 0);
    EXPECT_FALSE(page.handled());
    scanner->report({QStringLiteral("x"), kBill});
    scanner->report({kBill + QStringLiteral("99")}); // arrives before the page has gone
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0][0].toString(), kBill);
    EXPECT_TRUE(page.handled());
    EXPECT_GE(scanner->stops, 1);
}

TEST_F(ScanPage, WithoutACameraAPickedPhotoIsRead)
{
    camera = false;
    QTemporaryDir dir;
    const QString bill = dir.filePath(QStringLiteral("bill.png"));
    const QString blank = dir.filePath(QStringLiteral("blank.png"));
    ASSERT_TRUE(platform::barcodeImage(BarcodeKind::itf, kBill, 700, 180).save(bill));
    QImage white(300, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(blank));

    // Real file reading behind the fake camera.
    BillScanPage page(store);
    page.resize(360, 700);
    page.show();
    EXPECT_EQ(scanner->starts, 0);
    EXPECT_TRUE(page.statusText().startsWith(QStringLiteral("دوربینی در دسترس نیست.")));
    QSignalSpy accepted(&page, &BillScanPage::codeAccepted);

    platform::RecordingFilePicker picker;
    platform::ScopedFilePicker scoped(picker);
    page.pickImage(); // cancelled: nothing
    EXPECT_EQ(accepted.size(), 0);
    picker.openPaths = {blank};
    QTest::mouseClick(page.pickButton(), Qt::LeftButton);
    EXPECT_EQ(page.statusText(), QStringLiteral("بارکدی در این تصویر پیدا نشد."));
    picker.openPaths = {bill};
    page.pickImage();
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0][0].toString(), kBill);
}

TEST_F(ScanPage, Renders)
{
    const QString out = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (out.isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    QDir().mkpath(out + QStringLiteral("/bills"));
    for (bool withCamera : {true, false}) {
        camera = withCamera;
        for (int width : {360, 1000}) {
            BillScanPage page(store);
            page.setLayoutDirection(Qt::RightToLeft);
            page.resize(width, 720);
            page.show();
            if (withCamera)
                Q_EMIT scanner->frameReady(platform::barcodeImage(BarcodeKind::itf, kBill, 1280, 720));
            QApplication::processEvents();
            ASSERT_TRUE(page.grab().save(
                out +
                QStringLiteral("/bills/scan-%1-%2.png").arg(withCamera ? "camera" : "nocamera").arg(width)));
        }
    }
}

} // namespace
