// Between the tests' own recorders no link reaches the system's launcher: the test
// main puts one that opens nothing in its place (support/loopback_network.h).

#include "platform/url_launcher.h"
#include "support/loopback_network.h"

#include <gtest/gtest.h>

using namespace ravelto::platform;

TEST(UrlLauncherInTests, ALinkWithoutARecorderIsRefusedAndToldAndARecorderIsPutAwayAgain)
{
    const QUrl link(QStringLiteral("https://wa.me/989121112222"));
    EXPECT_FALSE(UrlLauncher::instance().open(link));
    EXPECT_EQ(test_network::takeOffLoopbackHosts(), QStringList{QStringLiteral("link ") + link.toString()});
    {
        RecordingUrlLauncher recorder;
        ScopedUrlLauncher scope(recorder);
        EXPECT_TRUE(UrlLauncher::instance().open(link));
        EXPECT_EQ(recorder.opened, QList<QUrl>{link});
    }
    // The scope gives back the launcher it found, not the system's.
    EXPECT_FALSE(UrlLauncher::instance().open(link));
    EXPECT_EQ(test_network::takeOffLoopbackHosts().size(), 1);
}
