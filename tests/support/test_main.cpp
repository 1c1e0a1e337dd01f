// Test entry point shared by every test executable.
#ifdef RAVELTO_TEST_KEEP_LOCAL
#include "support/loopback_network.h"
#endif

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#ifdef RAVELTO_TEST_CORE_APP
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include "support/test_isolation.h"

#include <QApplication>
using TestApplication = QApplication;
#endif

int main(int argc, char **argv)
{
    // The one place the tests' environment is set, the same whether ctest or a
    // developer starts the binary: Tehran's time zone and UTF-8 always, the
    // offscreen platform unless the developer asks for another to watch a test.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Asia/Tehran", 1);
    setenv("LANG", "C.UTF-8", 1);
    tzset();
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
#ifdef RAVELTO_TEST_KEEP_LOCAL
    test_network::keepToLoopback();
#endif
#ifndef RAVELTO_TEST_CORE_APP
    // Each test starts as if it ran alone (as ctest runs it).
    test_isolation::freshStateBeforeEveryTest();
#endif
    return RUN_ALL_TESTS();
}
