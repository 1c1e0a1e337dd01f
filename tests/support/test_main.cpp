// Test entry point shared by every test executable.
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#ifdef RAVELTO_TEST_CORE_APP
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

int main(int argc, char **argv)
{
    // The same environment whether ctest or a developer starts the binary.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Asia/Tehran", 0);
    setenv("LANG", "C.UTF-8", 0);
    tzset();
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
