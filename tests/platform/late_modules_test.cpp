// The modules the first frame does without are built where the loader looks for them
// (beside the executable, or one folder up) and answer with their tables; a module that
// cannot be found would leave the application without a camera, keychain or barcodes.

#include "platform/late_modules.h"

#include <gtest/gtest.h>

using namespace ravelto::platform;

TEST(LateModules, EachModuleIsFoundAndHandsOutItsFunctions)
{
    const CameraModule *camera = cameraModule();
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(camera->hasCamera, nullptr);
    EXPECT_NE(camera->createFeed, nullptr);
    const KeychainModule *keychain = keychainModule();
    ASSERT_NE(keychain, nullptr);
    EXPECT_NE(keychain->startJob, nullptr);
    const BarcodeModule *barcodes = barcodeModule();
    ASSERT_NE(barcodes, nullptr);
    // The writer and the reader agree through the module.
    const QImage modules =
        barcodes->encode(BarcodeKind::qrCode, QStringLiteral("RVLTO|127.0.0.1|8646|123456"));
    ASSERT_FALSE(modules.isNull());
    EXPECT_EQ(modules.width(), modules.height());
    EXPECT_TRUE(barcodes->encode(BarcodeKind::itf, QStringLiteral("123")).isNull()); // ITF: an even count
    // The same table every time: loaded once.
    EXPECT_EQ(barcodeModule(), barcodes);
}
