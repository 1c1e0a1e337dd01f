/*
 * Exercises BarcodeScanner through its signals, caught by a QSignalSpy and counted straight after
 * each call. The first test takes the real scanner and feeds it a picture made by barcodeImage.
 * The second installs a fake through setFactory, a setting that outlives the scanner and so has to
 * be put back.
 */
#include "platform/barcode_scanner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravelto::platform;

namespace {

// This machine has no camera: the real scanner says so and reads files.
TEST(CameraBarcodeScanner, WithoutACameraStartFailsAndFilesStillRead)
{
    std::unique_ptr<BarcodeScanner> scanner = BarcodeScanner::create();
    if (scanner->hasCamera())
        GTEST_SKIP() << "a camera is attached";
    // The spy has to be connected before start(): the failure is counted on return, with no event
    // loop run in between.
    QSignalSpy failed(scanner.get(), &BarcodeScanner::cameraFailed);
    scanner->start();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), QStringLiteral("دوربینی پیدا نشد."));
    scanner->stop(); // harmless without a started camera

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(barcodeImage(BarcodeKind::code128, QStringLiteral("ABC-123"), 400, 120).save(path));
    QSignalSpy detected(scanner.get(), &BarcodeScanner::detected);
    QSignalSpy fileFailed(scanner.get(), &BarcodeScanner::fileFailed);
    scanner->scanFile(path);
    ASSERT_EQ(detected.size(), 1);
    const auto codes = detected[0][0].value<QList<DetectedCode>>();
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].text, QStringLiteral("ABC-123"));

    // A missing file raises fileFailed once and leaves detected at 1, so a failed read is not also
    // reported as a result.
    scanner->scanFile(dir.filePath(QStringLiteral("none.png")));
    EXPECT_EQ(fileFailed.size(), 1);
    EXPECT_EQ(detected.size(), 1);
}

TEST(BarcodeScanner, FactoryReplacesTheCameraScanner)
{
    FakeBarcodeScanner *made = nullptr;
    BarcodeScanner::setFactory([&made] {
        auto fake = std::make_unique<FakeBarcodeScanner>();
        fake->camera = true;
        // The returned unique_ptr owns the fake; made only borrows it and is valid while scanner
        // lives.
        made = fake.get();
        return fake;
    });
    std::unique_ptr<BarcodeScanner> scanner = BarcodeScanner::create();
    // Reset before an ASSERT can leave the test early, since the lambda refers to the local made.
    BarcodeScanner::setFactory({});
    ASSERT_EQ(scanner.get(), made);
    EXPECT_TRUE(scanner->hasCamera());
    QSignalSpy detected(scanner.get(), &BarcodeScanner::detected);
    made->report({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(detected.size(), 1);
    EXPECT_EQ(detected[0][0].value<QList<DetectedCode>>().size(), 2);
}

} // namespace
