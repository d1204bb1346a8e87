// The main of every test binary (the window's tests have their own, which isolates the process the same way).
#include <gtest/gtest.h>

#include "test_host.h"

int main(int argc, char** argv) {
    const kv::test::HostIsolation host;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
