// The "device gone" decision: which answers mean the medium went away, which errno values do, and when an
// open descriptor's medium is gone although the descriptor still works; the owned descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/device_gone.h"
#include "platform/unique_fd.h"
#include "platform_test_util.h"

namespace kv::platform {
namespace {

using test::TempDir;

TEST(DeviceGone, OnlyTheTwoGoneAnswers) {
    for (const int code : {2, 1006}) EXPECT_TRUE(deviceGone(code)) << code;
    for (const int code : {0, 3, 5, 6, 7, 23, 32, 100, 101, 102, 1005, 1007}) EXPECT_FALSE(deviceGone(code)) << code;
}

TEST(DeviceGone, ErrnoDecision) {
    TempDir dir;
    test::writeFile(dir / "card.img", {1, 2, 3});
    struct Case { int err; std::string path; bool gone; };
    const Case cases[] = {
        {ENODEV, "", true}, {ENXIO, "", true}, {ENOMEDIUM, "", true},
        {ENOTCONN, "", true}, {ECONNABORTED, "", true},  // a FUSE card whose driver is gone
        {EIO, dir / "card.img", false},    // a bad sector on a present medium
        {EIO, dir / "pulled.img", true},   // the node went with the card
        {EIO, "", false},                  // nothing to look at: a read error
        {ENOSPC, dir / "pulled.img", false}, {EACCES, "", false}, {0, "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(errnoMeansDeviceGone(c.err, c.path), c.gone) << c.err << " " << c.path;
}

class HeldImage : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir / "card.img";
    UniqueFd fd;
    void SetUp() override {
        test::writeFile(path, {1, 2, 3});
        fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
    }
};

TEST_F(HeldImage, PresentImageIsNotGone) {
    EXPECT_FALSE(mediumGone(fd.get(), path));
    EXPECT_FALSE(mediumGone(fd.get(), ""));
}

TEST_F(HeldImage, RemovedImageIsGoneThoughItsDataLives) {
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_TRUE(mediumGone(fd.get(), path));
    EXPECT_TRUE(mediumGone(fd.get(), ""));  // no names left at all
}

TEST_F(HeldImage, ImageReplacedUnderItsNameIsGone) {
    ASSERT_EQ(::rename(path.c_str(), (dir / "old.img").c_str()), 0);
    test::writeFile(path, {1, 2, 3});
    EXPECT_TRUE(mediumGone(fd.get(), path));
    EXPECT_FALSE(mediumGone(fd.get(), dir / "old.img"));
}

TEST_F(HeldImage, SameMediumByNode) {
    UniqueFd again(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(sameMedium(fd.get(), again.get()));
    test::writeFile(dir / "other.img", {1, 2, 3});
    UniqueFd other(::open((dir / "other.img").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(sameMedium(fd.get(), other.get()));
    EXPECT_FALSE(sameMedium(fd.get(), -1));
}

// The owned descriptor: a move hands it over, the moved-from owner closes nothing, close() answers.
TEST_F(HeldImage, OwnedDescriptorMovesAndClosesOnce) {
    const int raw = fd.get();
    UniqueFd taken(std::move(fd));
    EXPECT_FALSE(fd.valid());
    EXPECT_EQ(taken.get(), raw);
    UniqueFd assigned;
    assigned = std::move(taken);
    EXPECT_EQ(assigned.get(), raw);
    EXPECT_NE(::fcntl(raw, F_GETFD), -1);  // still open after two moves
    EXPECT_EQ(assigned.close(), 0);
    EXPECT_FALSE(assigned.valid());
    EXPECT_EQ(assigned.close(), 0);  // nothing left to close
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace kv::platform
