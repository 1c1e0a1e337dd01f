/*
 * Checks which barcodes the scan pages accept, from the camera and from picked pictures. The
 * fixture's factory hands a page a fake scanner and keeps a pointer to it, through which a test
 * reports camera codes; picked files go through a recording file picker and are really decoded. An
 * accepted code leaves the page once, by the codeAccepted signal, which the tests count with a
 * spy. The same path is then used for the sync page, which wants a QR code instead of a bill's
 * digits.
 */
#include "buildings/bill_scan_page.h"
#include "core/database.h"
#include "core/store.h"
#include "kit/theme.h"
#include "platform/file_picker.h"
#include "support/barcode_pictures.h"
#include "support/bill_photo.h"
#include "sync/sync_qr_scan_page.h"

#include <QDir>
#include <QFile>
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
        // The flag is copied when a scanner is made, so a test changes it before it builds a page.
        // The pointer is only borrowed: the scanner belongs to whoever called the factory, and the
        // next page to create one replaces the pointer.
        platform::BarcodeScanner::setFactory([this] {
            auto fake = std::make_unique<FakeBarcodeScanner>();
            fake->camera = camera;
            scanner = fake.get();
            return fake;
        });
    }
    // The factory captured this fixture, so it must not outlive it.
    void TearDown() override { platform::BarcodeScanner::setFactory({}); }
    QTemporaryDir folder;
    // The order of these members matters: the store uses the database and the database the folder,
    // and they are destroyed in reverse.
    AppDatabase db{folder.path()};
    AppStore store{db};
    bool camera = true;
    FakeBarcodeScanner *scanner = nullptr;
};

TEST(AcceptableCode, FirstWithTwentySixDigits)
{
    // The first text has 15 digits and is passed over. The second has 13 and 13 around a dash, 26
    // in all, and wins because it comes before the third, which would do as well.
    EXPECT_EQ(
        BillScanPage::acceptableCode({{QStringLiteral("RVLTO|10.0.0.2|8646|123456"), BarcodeKind::qrCode},
                                      {QStringLiteral("۱۲۳۴۵۶۷۸۹۰۱۲۳-۱۲۳۴۵۶۷۸۹۰۱۲۳"), BarcodeKind::code128},
                                      {kBill, BarcodeKind::itf}}),
        QStringLiteral("۱۲۳۴۵۶۷۸۹۰۱۲۳-۱۲۳۴۵۶۷۸۹۰۱۲۳")); // the raw text, unchanged
    // One digit short of 26 is no match, and neither that nor an empty list yields a text.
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
    // One frame can hold several codes; the one that is no bill is skipped, not taken as a
    // failure.
    scanner->report({QStringLiteral("x"), kBill});
    scanner->report({kBill + QStringLiteral("99")}); // arrives before the page has gone
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0][0].toString(), kBill);
    EXPECT_TRUE(page.handled());
    // More than one stop is allowed; what matters is that the camera does not run on.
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
    // The picker has no paths yet, which stands for a cancelled dialog.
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

// Pictures of a bill's barcode as a printer, a barcode program or a camera makes
// them, picked through the page's own picture path: each reads to its digits once
// (none of them may end the application, as a code found twice once did); other
// pictures say why they were not taken.
TEST_F(ScanPage, PickedPicturesOfEveryKindReadOrSayWhy)
{
    using namespace barcode_pictures;
    camera = false;
    QTemporaryDir dir;
    const QImage scale3 = zintLikeBill(kBill, 3, 60, 80); // 1578 × 648, as the zint drew it
    const QString sync = QStringLiteral("RVLTO|192.168.1.20|8646|123456");
    Drawing qr;
    qr.format = ZXing::BarcodeFormat::QRCode;
    qr.module = 6;
    qr.border = 20;
    const struct {
        const char *name;
        QImage picture;
        const char *format;
        QString status; // empty: the bill is read
    } cases[] = {
        {"scale1.png", zintLikeBill(kBill, 1, 0), "PNG", {}},
        {"scale2.png", zintLikeBill(kBill, 2, 20), "PNG", {}},
        {"scale3-border60.png", scale3, "PNG", {}},
        {"scale4.png", zintLikeBill(kBill, 4, 40), "PNG", {}},
        {"turned90.png", rotated(zintLikeBill(kBill, 2, 20), 90), "PNG", {}},
        {"turned45.png", rotated(zintLikeBill(kBill, 1, 40, 250), 45), "PNG", {}},
        {"twice-apart.png", sideBySide({scale3, scale3}, 900), "PNG", {}},
        {"twice-crossed.png", sideBySide({scale3, rotated(scale3, 90)}, 60), "PNG", {}},
        {"scale3.jpg", scale3, "JPG", {}},
        {"photo.jpg", billPhoto(kBill), "JPG", {}},
        {"sync-qr.png", draw(sync, qr), "PNG", QStringLiteral("بارکد قبض شناخته نشد (باید ۲۶ رقم باشد).")},
    };
    BillScanPage page(store);
    page.resize(360, 700);
    page.show();
    platform::RecordingFilePicker picker;
    platform::ScopedFilePicker scoped(picker);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_FALSE(c.picture.isNull());
        // The quality of 90 matters for the JPG cases, whose lossy edges the reader has to cope
        // with; PNG keeps each pixel.
        ASSERT_TRUE(c.picture.save(path, c.format, 90));
        // A new page per picture, because a page that has accepted a code takes no further one.
        // The outer page is kept for the unreadable file below.
        BillScanPage each(store);
        each.resize(360, 700);
        each.show();
        QSignalSpy accepted(&each, &BillScanPage::codeAccepted);
        picker.openPaths = {path};
        each.pickImage();
        if (c.status.isEmpty()) {
            ASSERT_EQ(accepted.size(), 1);
            EXPECT_EQ(accepted[0][0].toString(), kBill);
        } else {
            EXPECT_EQ(accepted.size(), 0);
            EXPECT_EQ(each.statusText(), c.status);
        }
    }

    // Bytes that are no picture, under a picture's name: why, in Persian.
    const QString junk = dir.filePath(QStringLiteral("junk.jpg"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    picker.openPaths = {junk};
    page.pickImage();
    EXPECT_TRUE(page.statusText().startsWith(QStringLiteral("تصویر باز نشد: ")))
        << page.statusText().toStdString();
    // Digits and punctuation may stand in the message, but a Latin letter would mean an
    // untranslated reason reached the user.
    for (const QChar ch : page.statusText())
        EXPECT_FALSE(ch.isLetter() && ch.script() == QChar::Script_Latin) << page.statusText().toStdString();

    // The device-sync scan takes the host's QR code and passes a bill's barcode over.
    SyncQrScanPage qrPage(store);
    qrPage.resize(360, 700);
    qrPage.show();
    // The signal is declared by the bill page, from which the sync page must inherit for this spy
    // to work.
    QSignalSpy qrAccepted(&qrPage, &BillScanPage::codeAccepted);
    // This file was written by the loop above, under the name in its third case.
    const QString billPath = dir.filePath(QStringLiteral("scale3-border60.png"));
    picker.openPaths = {billPath};
    qrPage.pickImage();
    EXPECT_EQ(qrAccepted.size(), 0);
    for (const int module : {2, 4, 8}) {
        qr.module = module;
        const QString qrPath = dir.filePath(QStringLiteral("qr%1.png").arg(module));
        // The middle size is also turned by 90 degrees, so one code is read on its side.
        ASSERT_TRUE(rotated(draw(sync, qr), module == 4 ? 90 : 0).save(qrPath));
        picker.openPaths = {qrPath};
        SyncQrScanPage each(store);
        each.resize(360, 700);
        each.show();
        QSignalSpy eachAccepted(&each, &BillScanPage::codeAccepted);
        each.pickImage();
        ASSERT_EQ(eachAccepted.size(), 1) << module;
        EXPECT_EQ(eachAccepted[0][0].toString(), sync);
    }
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
            // The scanner pointer belongs to the page just made. The frame gives the camera view
            // something to show; without a camera there is none to send.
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
