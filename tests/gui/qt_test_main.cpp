// The main of the window's tests: one QApplication, offscreen unless the caller chose a platform (Xvfb), in a
// process that sees no drive and no configuration of the machine's (test_host.h).
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "test_host.h"

int main(int argc, char** argv) {
    const kv::test::HostIsolation host;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
