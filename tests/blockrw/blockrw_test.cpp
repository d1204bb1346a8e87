// blockrw on image files: offsets at every sector size, the end of the medium, locked writes, the old-system path.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "kelvane/blockrw.h"
#include "platform/legacy.h"
#include "test_host.h"

namespace {

// The answers blockrw's calls give, as these tests expect them.
constexpr int kOk = 0;
constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kPastEnd = 23;
constexpr int kSharingViolation = 32;
constexpr int kInvalidParameter = 87;
// Fills buffers before a transfer, so any byte a call writes past its length, or writes when it
// should write nothing, shows.
constexpr uint8_t kGuard = 0xCC;

// Every byte of an image is a function of its offset, so a read from the wrong place shows.
uint8_t patternAt(uint64_t byteOffset) {
    // The 64-bit product wraps and its top byte is kept; the +1 keeps offset 0 from giving 0, the
    // byte a hole reads as.
    const uint64_t mixed = (byteOffset + 1) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint8_t>(mixed >> 56);
}

// The bytes patternAt gives for byteOffset through byteOffset + byteCount - 1, so any slice of an
// image can be compared with it.
std::vector<uint8_t> patternRange(uint64_t byteOffset, size_t byteCount) {
    std::vector<uint8_t> bytes(byteCount);
    for (size_t i = 0; i < byteCount; ++i) bytes[i] = patternAt(byteOffset + i);
    return bytes;
}

// Closes its descriptor when it goes out of scope. It cannot be copied, so each descriptor is
// closed once, and a failed open (negative) is never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

class BlockRwTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so the array holds the folder's name afterwards.
        char folder[] = "/tmp/kv-blockrw-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        ::unsetenv("KELVANE_LEGACY_SYSTEM");
        // The library keeps the sector size between calls, and so between tests: each test starts
        // at 512 on the new path.
        SetSectorSize(512);
    }

    void TearDown() override {
        ::unsetenv("KELVANE_LEGACY_SYSTEM");
        // Undoes what a test may have left: the old-system switch, the drive table and the sector
        // size. Then the images go.
        kv::test::noDrives();
        SetSectorSize(512);
        std::filesystem::remove_all(folder_);
    }

    // An image of sizeBytes whose patterned ranges are listed; the rest is a hole (zeros).
    std::string makeImage(const std::string& name, uint64_t sizeBytes,
                          const std::vector<std::pair<uint64_t, size_t>>& patterned) {
        const std::string path = folder_ + "/" + name;
        // EXPECT rather than ASSERT here and below: gtest's ASSERT macros can only be used in
        // functions that return void.
        FileDescriptor fd(::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600));
        EXPECT_GE(fd.get(), 0);
        // ftruncate sets the whole size without writing; every byte not patterned below reads as
        // zero.
        EXPECT_EQ(::ftruncate(fd.get(), static_cast<off_t>(sizeBytes)), 0);
        for (const auto& [byteOffset, byteCount] : patterned) {
            const auto bytes = patternRange(byteOffset, byteCount);
            // Each range gets the bytes of its own absolute offsets, so a range reads the same
            // whatever other ranges exist.
            EXPECT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(byteOffset)),
                      static_cast<ssize_t>(bytes.size()));
        }
        return path;
    }

    std::string makeFullImage(const std::string& name, uint64_t sizeBytes) {
        return makeImage(name, sizeBytes, {{0, static_cast<size_t>(sizeBytes)}});
    }

    // Maps drive E and disk 0 to the image, as the device table's tests do.
    static void mapDrives(const std::string& drivePath, const std::string& diskPath) {
        // NAME=path pairs separated by semicolons; setenv's 1 replaces a table an earlier test
        // left.
        const std::string table = "E=" + drivePath + ";PhysicalDrive0=" + diskPath;
        ::setenv("KELVANE_DRIVES", table.c_str(), 1);
    }

    static std::vector<uint8_t> fileBytes(const std::string& path) {
        // Sized from the file itself, so an image that grew or shrank also fails the comparison.
        std::vector<uint8_t> bytes(std::filesystem::file_size(path));
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(::pread(fd.get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        return bytes;
    }

    std::string folder_;
};

KvHandle openDrive(char letter) {
    // A failed open clears the handle to 0 (see OpensFailWithTheSystemCodeAndClearTheHandle),
    // which the second check catches.
    KvHandle handle = -1;
    EXPECT_EQ(OpenDriveRaw(letter, &handle), kOk);
    EXPECT_NE(handle, 0);
    return handle;
}

KvHandle openDisk(uint8_t number) {
    KvHandle handle = -1;
    EXPECT_EQ(OpenDiscRaw(number, &handle), kOk);
    EXPECT_NE(handle, 0);
    return handle;
}

// --- Offsets -------------------------------------------------------------------------------------

struct OffsetCase {
    int sectorSize;
    uint64_t sector;
    // gtest prints a case through PrintTo, so a failure names the sector and the size.
    friend void PrintTo(const OffsetCase& c, std::ostream* os) { *os << "sector " << c.sector << " of " << c.sectorSize; }
};

class OffsetTest : public BlockRwTest, public ::testing::WithParamInterface<OffsetCase> {};

// One sparse image past 2 TiB carries the pattern at every case's offset; each transfer kind must
// reach sector x size in 64 bits and move exactly its own length.
TEST_P(OffsetTest, EveryTransferReachesSectorTimesSize) {
    const OffsetCase c = GetParam();
    // Computed in 64 bits before any call: for 512-byte sector 2^32 + 60 it is 2^41 + 30720, just
    // past 2 TiB.
    const uint64_t byteOffset = c.sector * static_cast<uint64_t>(c.sectorSize);
    const size_t span = 3 * static_cast<size_t>(c.sectorSize);
    // 2 TiB plus 256 KiB: the farthest case, sector 2^32 + 60 of 512, ends its three sectors at
    // 2^41 + 32256, inside the image.
    const uint64_t imageBytes = (uint64_t{1} << 32) * 512 + 64 * 4096;
    const std::string image = makeImage("sparse.img", imageBytes, {{byteOffset, span}});
    // The drive, the disk and the plain image handle all open the same file, so every call kind is
    // checked against one pattern.
    mapDrives(image, image);
    ASSERT_EQ(SetSectorSize(c.sectorSize), c.sectorSize);
    const auto expected = patternRange(byteOffset, span);

    const KvHandle drive = openDrive('E');
    const KvHandle disk = openDisk(0);
    KvHandle file = 0;
    ASSERT_EQ(OpenImage(image.c_str(), &file), kOk);

    const size_t oneSector = static_cast<size_t>(c.sectorSize);
    // The 16 guard bytes past the three sectors catch a transfer that runs long.
    std::vector<uint8_t> buffer(span + 16, kGuard);
    // A buffer larger than a sector still takes one sector: the guard byte just after it must
    // stay.
    ASSERT_EQ(ReadSector(drive, c.sector, buffer.data(), buffer.size()), kOk);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + c.sectorSize, buffer.begin()));
    EXPECT_EQ(buffer[oneSector], kGuard) << "a single-sector read moved more than one sector";

    std::fill(buffer.begin(), buffer.end(), kGuard);
    ASSERT_EQ(ReadSectorImage(file, c.sector, buffer.data(), buffer.size()), kOk);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + c.sectorSize, buffer.begin()));
    EXPECT_EQ(buffer[oneSector], kGuard);

    std::fill(buffer.begin(), buffer.end(), kGuard);
    // A run of three sectors fills exactly span bytes.
    ASSERT_EQ(ReadPhysicalSector(disk, c.sector, buffer.data(), 3, buffer.size()), kOk);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_EQ(buffer[span], kGuard);

    // A byte count that is no multiple of the sector size.
    std::fill(buffer.begin(), buffer.end(), kGuard);
    // For 512-byte sectors this is 1529 bytes: two whole sectors and 505 bytes of the third.
    const uint32_t byteCount = static_cast<uint32_t>(span - 7);
    ASSERT_EQ(ReadSector_Ext(drive, c.sector, buffer.data(), byteCount), kOk);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + byteCount, buffer.begin()));
    EXPECT_EQ(buffer[byteCount], kGuard);

    EXPECT_EQ(CloseDriveRaw(drive), kOk);
    EXPECT_EQ(CloseDiscRaw(disk), kOk);
    // CloseImage answers 1 when it closes, where CloseDriveRaw and CloseDiscRaw answer kOk.
    EXPECT_EQ(CloseImage(file), 1);
}

// Byte offsets past 4 GiB: (2^23 + 1) x 512 = 2^32 + 512 and (2^20 + 3) x 4096 = 2^32 + 12288,
// while both sector numbers still fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(Sizes, OffsetTest,
                         ::testing::Values(OffsetCase{512, 0}, OffsetCase{512, 5}, OffsetCase{1024, 3},
                                           OffsetCase{2048, 7}, OffsetCase{4096, 0}, OffsetCase{4096, 2},
                                           // byte offsets past 4 GiB
                                           OffsetCase{512, (uint64_t{1} << 23) + 1},
                                           OffsetCase{4096, (uint64_t{1} << 20) + 3},
                                           // sector numbers past 32 bits
                                           OffsetCase{512, (uint64_t{1} << 32) + 5},
                                           OffsetCase{512, (uint64_t{1} << 32) + 60}),
                         [](const auto& param) {
                             return "Size" + std::to_string(param.param.sectorSize) + "Sector" +
                                    std::to_string(param.param.sector);
                         });

TEST_F(BlockRwTest, DefaultSectorSizeIs512AndOneMegabyteReadsInOneCall) {
    // 4 MiB, patterned throughout, so a 1 MiB read from sector 1 at 4096 bytes per sector (byte
    // 4096) stays inside it.
    const std::string image = makeFullImage("card.img", 4 << 20);
    mapDrives(image, image);
    EXPECT_EQ(GetSectorSize(), 512);
    const KvHandle drive = openDrive('E');
    std::vector<uint8_t> buffer(1 << 20);
    ASSERT_EQ(SetSectorSize(4096), 4096);
    // The byte count is 32 bits; the whole 1 MiB is passed as one request.
    ASSERT_EQ(ReadSector_Ext(drive, 1, buffer.data(), static_cast<uint32_t>(buffer.size())), kOk);
    EXPECT_EQ(buffer, patternRange(4096, buffer.size()));
    CloseDriveRaw(drive);
}

// --- The end of the medium ------------------------------------------------------------------------

struct TailCase {
    const char* name;
    uint64_t sector;
    uint32_t sectorCount;      // ReadPhysicalSector when nonzero
    uint32_t byteCount;        // ReadSector_Ext when nonzero; else ReadSector
    // The answer expected on the new path; the old disk path differs, as the test shows.
    int result;
    friend void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }
};

class TailTest : public BlockRwTest, public ::testing::WithParamInterface<TailCase> {};

// Ten whole sectors and 100 bytes: what lies on the medium is read, the rest of the transfer is zeros,
// and a transfer that starts at or past the end is an error.
TEST_P(TailTest, CutShortZeroFillsAndPastTheEndFails) {
    const TailCase c = GetParam();
    // 5220 bytes: sectors 0 to 9 whole, sector 10 holding 100 bytes, sector 11 starting past the
    // end.
    constexpr uint64_t kImageBytes = 10 * 512 + 100;
    const std::string image = makeFullImage("tail.img", kImageBytes);
    mapDrives(image, image);

    for (const bool oldSystem : {false, true}) {
        SCOPED_TRACE(oldSystem ? "old system" : "new path");
        // Set before the open, so on the second pass the handle is taken on the old system;
        // TearDown unsets it.
        if (oldSystem) ::setenv("KELVANE_LEGACY_SYSTEM", "1", 1);
        const KvHandle handle = c.sectorCount != 0 ? openDisk(0) : openDrive('E');
        // Sectors are 512 bytes here, SetUp's size: a run is count x 512, a byte count is itself,
        // and a single sector is 512.
        const size_t length = c.sectorCount != 0 ? c.sectorCount * 512u : c.byteCount != 0 ? c.byteCount : 512u;
        std::vector<uint8_t> buffer(length + 8, kGuard);
        int rc = 0;
        if (c.sectorCount != 0)
            rc = ReadPhysicalSector(handle, c.sector, buffer.data(), c.sectorCount, buffer.size());
        else if (c.byteCount != 0)
            rc = ReadSector_Ext(handle, c.sector, buffer.data(), c.byteCount);
        else
            rc = ReadSector(handle, c.sector, buffer.data(), buffer.size());
        // The BIOS disk path answers every failure with its one code.
        const int expected = oldSystem && c.sectorCount != 0 && c.result != kOk ? kAccessDenied : c.result;
        EXPECT_EQ(rc, expected);
        if (rc == kOk) {
            const uint64_t start = c.sector * 512;
            // The part that lies on the medium. PartialSector starts at 5120 and gets 100 bytes
            // and 412 zeros; SectorsOverTheEnd starts at 4096 and gets 1124 of its 2048 bytes.
            const size_t onMedium = static_cast<size_t>(std::min<uint64_t>(length, kImageBytes - start));
            const auto want = patternRange(start, onMedium);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), buffer.begin()));
            EXPECT_TRUE(std::all_of(buffer.begin() + onMedium, buffer.begin() + length, [](uint8_t b) { return b == 0; }));
            // The zero fill stops at the transfer's length.
            EXPECT_EQ(buffer[length], kGuard);
        }
        CloseDriveRaw(handle);
    }
}

// StartsAtTheEnd is sector 11, the first with no byte on the medium; BytesFromPast starts there
// too, so a byte count does not make it readable.
INSTANTIATE_TEST_SUITE_P(
    Medium, TailTest,
    ::testing::Values(TailCase{"LastWholeSector", 9, 0, 0, kOk}, TailCase{"PartialSector", 10, 0, 0, kOk},
                      TailCase{"SectorsOverTheEnd", 8, 4, 0, kOk}, TailCase{"BytesOverTheEnd", 9, 0, 2000, kOk},
                      TailCase{"StartsAtTheEnd", 11, 0, 0, kPastEnd}, TailCase{"StartsFarPast", 500, 2, 0, kPastEnd},
                      TailCase{"BytesFromPast", 11, 0, 700, kPastEnd}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BlockRwTest, SectorNumbersBeyondAnyOffsetAreRefused) {
    const std::string image = makeFullImage("small.img", 8192);
    mapDrives(image, image);
    const KvHandle drive = openDrive('E');
    std::vector<uint8_t> buffer(4096);
    for (const int size : {512, 4096}) {
        SetSectorSize(size);
        // UINT64_MAX times any of these sizes overflows 64 bits.
        EXPECT_EQ(ReadSector(drive, UINT64_MAX, buffer.data(), buffer.size()), kInvalidParameter);
        // The smallest sector whose offset passes 2^64: for 512 it is 2^55, whose product wraps to
        // exactly 0, so a wrapped offset would read sector 0.
        EXPECT_EQ(ReadSector(drive, UINT64_MAX / static_cast<uint64_t>(size) + 1, buffer.data(), buffer.size()),
                  kInvalidParameter);
        EXPECT_EQ(WriteSector(drive, UINT64_MAX, buffer.data(), buffer.size(), 0), kInvalidParameter);
    }
    CloseDriveRaw(drive);
    // The refused write left the image as it was.
    EXPECT_EQ(fileBytes(image), patternRange(0, 8192));
}

// --- Sector size and buffer bounds ----------------------------------------------------------------

TEST_F(BlockRwTest, SetSectorSizeTakesOnlyTheFourSizesAndAnswersTheSizeInForce) {
    struct Step {
        int asked;
        int inForce;
    };
    // 512, 1024, 2048 and 4096 are taken; each other value asked here, 3072 and 8192 among them,
    // leaves the size in force, 4096 at first and 2048 at the end.
    const Step steps[] = {{4096, 4096}, {0, 4096},   {-512, 4096}, {256, 4096}, {513, 4096},
                          {8192, 4096}, {3072, 4096}, {1024, 1024}, {2048, 2048}, {INT_MIN, 2048}, {512, 512}};
    for (const Step& step : steps) {
        EXPECT_EQ(SetSectorSize(step.asked), step.inForce) << "asked " << step.asked;
        EXPECT_EQ(GetSectorSize(), step.inForce);
    }
}

TEST_F(BlockRwTest, RefusedSizeLeavesTransfersAtTheSizeInForce) {
    const std::string image = makeFullImage("card.img", 64 * 1024);
    mapDrives(image, image);
    const KvHandle drive = openDrive('E');
    SetSectorSize(2048);
    // Refused: 2048 stays, so sector 3 starts at byte 6144.
    SetSectorSize(100);
    std::vector<uint8_t> buffer(2048);
    ASSERT_EQ(ReadSector(drive, 3, buffer.data(), buffer.size()), kOk);
    EXPECT_EQ(buffer, patternRange(3 * 2048, 2048));
    CloseDriveRaw(drive);
}

struct BoundsCase {
    const char* name;
    int sectorSize;
    int call;  // 0 ReadSector, 1 ReadSectorImage, 2 ReadPhysicalSector, 3 ReadSector_Ext, 4 WriteSector, 5 WriteSectorImage
    // A sector count for ReadPhysicalSector, a byte count for ReadSector_Ext; the other calls do
    // not take it.
    uint32_t count;
    size_t bufferSize;
    bool nullBuffer;
    friend void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }
};

class BoundsTest : public BlockRwTest, public ::testing::WithParamInterface<BoundsCase> {};

// Nothing is read into or written from a buffer the transfer does not fit; the answer is 87.
TEST_P(BoundsTest, RefusedWithNothingTransferred) {
    const BoundsCase c = GetParam();
    const std::string image = makeFullImage("card.img", 64 * 1024);
    mapDrives(image, image);
    SetSectorSize(c.sectorSize);
    const KvHandle drive = openDrive('E');
    // The vector holds 64 guard bytes beyond bufferSize and is checked whole, so a transfer that
    // went past the stated size would show as well.
    std::vector<uint8_t> buffer(c.bufferSize + 64, kGuard);
    uint8_t* data = c.nullBuffer ? nullptr : buffer.data();
    int rc = 0;
    switch (c.call) {
    case 0: rc = ReadSector(drive, 1, data, c.bufferSize); break;
    case 1: rc = ReadSectorImage(drive, 1, data, c.bufferSize); break;
    case 2: rc = ReadPhysicalSector(drive, 1, data, c.count, c.bufferSize); break;
    case 3: rc = ReadSector_Ext(drive, 1, data, c.count); break;
    case 4: rc = WriteSector(drive, 1, data, c.bufferSize, kWriteDirData); break;
    default: rc = WriteSectorImage(drive, 1, data, c.bufferSize); break;
    }
    EXPECT_EQ(rc, kInvalidParameter);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == kGuard; }));
    CloseDriveRaw(drive);
    // The refused writes leave the image's bytes unchanged.
    EXPECT_EQ(fileBytes(image), patternRange(0, 64 * 1024));
}

// PhysicalOneShort needs 3 x 4096 = 12288 bytes and is given 12287; PhysicalHugeCount asks for
// UINT32_MAX sectors of 4096, more bytes than 32 bits can count.
INSTANTIATE_TEST_SUITE_P(
    Buffers, BoundsTest,
    ::testing::Values(BoundsCase{"ReadSector511", 512, 0, 1, 511, false},
                      BoundsCase{"ReadSector4095", 4096, 0, 1, 4095, false},
                      BoundsCase{"ReadSectorNoBuffer", 512, 0, 1, 512, true},
                      BoundsCase{"ReadSectorImage0", 512, 1, 1, 0, false},
                      BoundsCase{"PhysicalOneShort", 4096, 2, 3, 3 * 4096 - 1, false},
                      BoundsCase{"PhysicalCountZero", 512, 2, 0, 4096, false},
                      BoundsCase{"PhysicalHugeCount", 4096, 2, UINT32_MAX, 4096, false},
                      BoundsCase{"ExtCountZero", 512, 3, 0, 512, false},
                      BoundsCase{"ExtNoBuffer", 512, 3, 512, 512, true},
                      BoundsCase{"WriteSector1023", 1024, 4, 1, 1023, false},
                      BoundsCase{"WriteSectorNoBuffer", 512, 4, 1, 512, true},
                      BoundsCase{"WriteImage4095", 4096, 5, 1, 4095, false}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Opening and closing --------------------------------------------------------------------------

TEST_F(BlockRwTest, OpensFailWithTheSystemCodeAndClearTheHandle) {
    const std::string image = makeFullImage("card.img", 4096);
    mapDrives(image, image);
    // Preset to a made-up value, so the failing open is seen to write 0 into it.
    KvHandle handle = 77;
    // Q is not in the table, disk 5 is not mapped, and missing.img was never made.
    EXPECT_EQ(OpenDriveRaw('Q', &handle), kFileNotFound);
    EXPECT_EQ(handle, 0);
    handle = 77;
    EXPECT_EQ(OpenDiscRaw(5, &handle), kFileNotFound);
    EXPECT_EQ(handle, 0);
    handle = 77;
    EXPECT_EQ(OpenImage((folder_ + "/missing.img").c_str(), &handle), kFileNotFound);
    EXPECT_EQ(handle, 0);
    // A null place for the handle is a bad parameter, not a missing drive.
    EXPECT_EQ(OpenDriveRaw('E', nullptr), kInvalidParameter);
}

TEST_F(BlockRwTest, DriveLetterDevicePathAndPlainPathReachTheSameMedium) {
    const std::string image = makeFullImage("card.img", 8192);
    mapDrives(image, image);
    std::vector<uint8_t> want(512);
    // A lowercase letter opens drive E.
    const KvHandle lower = openDrive('e');
    ASSERT_EQ(ReadSector(lower, 2, want.data(), want.size()), kOk);
    // OpenImage takes the drive's and the disk's device names, \\.\E: and \\.\PhysicalDrive0 once
    // the literals' escapes are read, as well as the plain path; each must give the bytes that
    // sector 2 gave through the drive letter.
    for (const std::string& path : {std::string("\\\\.\\E:"), std::string("\\\\.\\PhysicalDrive0"), image}) {
        KvHandle handle = 0;
        ASSERT_EQ(OpenImage(path.c_str(), &handle), kOk) << path;
        std::vector<uint8_t> got(512);
        ASSERT_EQ(ReadSectorImage(handle, 2, got.data(), got.size()), kOk);
        EXPECT_EQ(got, want) << path;
        EXPECT_EQ(CloseImage(handle), 1);
    }
    CloseDriveRaw(lower);
}

TEST_F(BlockRwTest, ClosedAndMadeUpHandlesFindNothing) {
    const std::string image = makeFullImage("card.img", 4096);
    mapDrives(image, image);
    const KvHandle drive = openDrive('E');
    // The handle's value is kept after the close and is used again below for every call.
    EXPECT_EQ(CloseDriveRaw(drive), kOk);
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(ReadSector(drive, 0, buffer.data(), buffer.size()), kInvalidHandle);
    EXPECT_EQ(WriteSector(drive, 0, buffer.data(), buffer.size(), 0), kInvalidHandle);
    EXPECT_EQ(CloseDriveRaw(drive), kInvalidHandle);
    // CloseImage answers 0 for a handle it cannot close.
    EXPECT_EQ(CloseImage(drive), 0);
    // Handle 0, the value a failed open leaves behind, finds nothing either.
    EXPECT_EQ(ReadSector(0, 0, buffer.data(), buffer.size()), kInvalidHandle);
    EXPECT_EQ(GetMediumSize(drive), 0u);
}

TEST_F(BlockRwTest, RelativeImagePathIsTakenFromTheWorkingFolder) {
    const std::string image = makeFullImage("card.img", 4096);
    const auto previous = std::filesystem::current_path();
    // The working folder is changed only for the open and is restored before the read, so the read
    // goes through what the open resolved.
    std::filesystem::current_path(folder_);
    KvHandle handle = 0;
    EXPECT_EQ(OpenImage("card.img", &handle), kOk);
    std::filesystem::current_path(previous);
    std::vector<uint8_t> buffer(512);
    ASSERT_EQ(ReadSectorImage(handle, 3, buffer.data(), buffer.size()), kOk);
    EXPECT_EQ(buffer, patternRange(3 * 512, 512));
    EXPECT_EQ(CloseImage(handle), 1);
}

// A close on one thread while another reads through the same handle: the reader either completes
// with the right bytes or finds the handle gone, and never reads through a closed descriptor.
TEST_F(BlockRwTest, CloseWhileAnotherThreadReads) {
    const std::string image = makeFullImage("card.img", 64 * 1024);
    mapDrives(image, image);
    const KvHandle drive = openDrive('E');
    const auto want = patternRange(5 * 512, 512);
    std::atomic<int> completed{0};
    std::atomic<bool> wrong{false};
    // Reads until the close makes a read answer kInvalidHandle; any other answer, or wrong bytes,
    // marks the run wrong.
    std::thread reader([&] {
        std::vector<uint8_t> buffer(512);
        for (;;) {
            const int rc = ReadSector(drive, 5, buffer.data(), buffer.size());
            if (rc == kInvalidHandle) return;
            if (rc != kOk || buffer != want) wrong = true;
            ++completed;
        }
    });
    while (completed.load() < 50) std::this_thread::yield();
    EXPECT_EQ(CloseDriveRaw(drive), kOk);
    // Joined before the check, so wrong holds the outcome of every read the reader made.
    reader.join();
    EXPECT_FALSE(wrong.load());
}

// Scans and previews hold the medium read-only: every descriptor blockrw keeps open is O_RDONLY.
TEST_F(BlockRwTest, OpensAreReadOnly) {
    const std::string image = makeFullImage("card.img", 4096);
    mapDrives(image, image);
    const KvHandle drive = openDrive('E');
    const KvHandle disk = openDisk(0);
    KvHandle file = 0;
    ASSERT_EQ(OpenImage(image.c_str(), &file), kOk);
    int seen = 0;
    // Each entry of /proc/self/fd is a link to what that descriptor has open; the test's own
    // descriptors are closed by now, so the ones that lead to the image are blockrw's.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error_code overload does not throw for a descriptor that closes while the folder is
        // listed.
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target != image) continue;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
        ++seen;
    }
    // One descriptor for each of the three handles.
    EXPECT_EQ(seen, 3);
    CloseDriveRaw(drive);
    CloseDiscRaw(disk);
    CloseImage(file);
}

TEST_F(BlockRwTest, GeometryAndSizeOfAnImage) {
    // A cylinder of 255 heads x 63 sectors x 512 bytes is 8225280 bytes. The image is 300 of them
    // plus 1024 bytes, so the cylinder count is 300, while the medium size still counts the tail.
    const uint64_t imageBytes = uint64_t{300} * 255 * 63 * 512 + 1024;
    // No patterned ranges: the whole image is a hole.
    const std::string image = makeImage("disk.img", imageBytes, {});
    mapDrives(image, image);
    const KvHandle disk = openDisk(0);
    int64_t cylinders = 0;
    uint32_t heads = 0, sectorsPerTrack = 0, bytesPerSector = 0;
    // ReadDiskGeometry answers 0 when it fills the four values and 1 when it cannot.
    ASSERT_EQ(ReadDiskGeometry(disk, &cylinders, &heads, &sectorsPerTrack, &bytesPerSector), 0);
    EXPECT_EQ(cylinders, 300);
    EXPECT_EQ(heads, 255u);
    EXPECT_EQ(sectorsPerTrack, 63u);
    EXPECT_EQ(bytesPerSector, 512u);
    EXPECT_EQ(GetMediumSize(disk), imageBytes);

    // A failing call must leave what it was given untouched.
    int64_t untouched = -5;
    EXPECT_EQ(ReadDiskGeometry(0, &untouched, &heads, &sectorsPerTrack, &bytesPerSector), 1);
    EXPECT_EQ(untouched, -5);
    EXPECT_EQ(ReadDiskGeometry(disk, nullptr, &heads, &sectorsPerTrack, &bytesPerSector), 1);
    CloseDiscRaw(disk);
}

// --- Writes ---------------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    int sectorSize;
    uint64_t sector;
    bool imageCall;  // WriteSectorImage rather than WriteSector
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class WriteTest : public BlockRwTest, public ::testing::WithParamInterface<WriteCase> {};

// The sector lands byte-exactly, nothing else of the image changes, and it is on the file when the
// call returns.
TEST_P(WriteTest, LandsByteExactly) {
    const WriteCase c = GetParam();
    constexpr uint64_t kImageBytes = 64 * 1024;
    const std::string image = makeFullImage("card.img", kImageBytes);
    mapDrives(image, image);
    SetSectorSize(c.sectorSize);
    KvHandle handle = 0;
    if (c.imageCall)
        ASSERT_EQ(OpenImage(image.c_str(), &handle), kOk);
    else
        handle = openDrive('E');

    std::vector<uint8_t> sector(static_cast<size_t>(c.sectorSize));
    // A pattern of its own, so the written sector can be told from the bytes it replaced.
    for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<uint8_t>(i * 7 + 3);
    const int rc = c.imageCall ? WriteSectorImage(handle, c.sector, sector.data(), sector.size())
                               : WriteSector(handle, c.sector, sector.data(), sector.size(), kWriteFatData);
    ASSERT_EQ(rc, kOk);

    auto expected = patternRange(0, kImageBytes);
    // The sector's byte offset in the image: for Last4096, 15 x 4096 = 61440, the last 4096 bytes
    // of the 64 KiB.
    std::copy(sector.begin(), sector.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.sector * sector.size()));
    // Read through a descriptor of the test's own while the handle is still open, so the bytes are
    // on the file as the call returns.
    EXPECT_EQ(fileBytes(image), expected);

    std::vector<uint8_t> readBack(sector.size());
    ASSERT_EQ(ReadSector(handle, c.sector, readBack.data(), readBack.size()), kOk);
    EXPECT_EQ(readBack, sector);
    CloseImage(handle);
}

INSTANTIATE_TEST_SUITE_P(Sectors, WriteTest,
                         ::testing::Values(WriteCase{"First512", 512, 0, false}, WriteCase{"Middle512", 512, 37, true},
                                           WriteCase{"Last512", 512, 127, false}, WriteCase{"Second4096", 4096, 1, false},
                                           WriteCase{"Last4096", 4096, 15, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(BlockRwTest, WritePastTheEndIsRefusedAndNeverGrowsTheImage) {
    // 4196 bytes: eight whole sectors and 100 bytes of a ninth.
    const std::string image = makeFullImage("card.img", 8 * 512 + 100);
    mapDrives(image, image);
    const KvHandle drive = openDrive('E');
    std::vector<uint8_t> sector(512, 0xAB);
    EXPECT_EQ(WriteSector(drive, 8, sector.data(), sector.size(), 0), kPastEnd);  // only 100 bytes there
    EXPECT_EQ(WriteSector(drive, 9, sector.data(), sector.size(), 0), kPastEnd);
    EXPECT_EQ(WriteSectorImage(drive, 1000, sector.data(), sector.size()), kPastEnd);
    CloseDriveRaw(drive);
    // Compared at its full length, so an image that a refused write had grown would also fail.
    EXPECT_EQ(fileBytes(image), patternRange(0, 8 * 512 + 100));
}

// While someone else holds the image's lock (as a mounted volume would be held), no write goes
// ahead: the answer is the lock's error and the medium is untouched. Reads go on meanwhile.
TEST_F(BlockRwTest, WriteRefusedWhileTheImageIsHeld) {
    const std::string image = makeFullImage("card.img", 16 * 1024);
    mapDrives(image, image);
    const KvHandle drive = openDrive('E');
    KvHandle file = 0;
    ASSERT_EQ(OpenImage(image.c_str(), &file), kOk);
    std::vector<uint8_t> sector(512, 0x5A);

    // flock locks taken through different open files conflict even within one process, so the
    // holder's lock stands in for another program's; an exclusive and a shared lock must each stop
    // a write.
    for (const int lockKind : {LOCK_EX, LOCK_SH}) {
        // A descriptor of its own, closed at the end of each pass, which lets its lock go.
        FileDescriptor holder(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(holder.get(), lockKind), 0);
        EXPECT_EQ(WriteSector(drive, 2, sector.data(), sector.size(), kWriteDirData), kSharingViolation);
        EXPECT_EQ(WriteSectorImage(file, 2, sector.data(), sector.size()), kSharingViolation);
        std::vector<uint8_t> readBack(512);
        EXPECT_EQ(ReadSector(drive, 2, readBack.data(), readBack.size()), kOk);
        // Sector 2 starts at byte 1024.
        EXPECT_EQ(readBack, patternRange(1024, 512));
    }
    EXPECT_EQ(fileBytes(image), patternRange(0, 16 * 1024));

    // Let go, the same write goes ahead, and the lock is not kept after it.
    EXPECT_EQ(WriteSector(drive, 2, sector.data(), sector.size(), kWriteDirData), kOk);
    FileDescriptor after(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    // A non-blocking exclusive lock taken at once shows that blockrw holds no lock of its own
    // after the write.
    EXPECT_EQ(::flock(after.get(), LOCK_EX | LOCK_NB), 0);
    CloseDriveRaw(drive);
    CloseImage(file);
}

TEST_F(BlockRwTest, WriteRefusedWhenTheImageWasReplaced) {
    const std::string image = makeFullImage("card.img", 8192);
    mapDrives(image, image);
    const KvHandle drive = openDrive('E');
    const std::string replacement = makeFullImage("other.img", 8192);
    // The path now names another file, while the drive handle still has the one that was replaced
    // open.
    ASSERT_EQ(::rename(replacement.c_str(), image.c_str()), 0);
    std::vector<uint8_t> sector(512, 0x11);
    EXPECT_NE(WriteSector(drive, 1, sector.data(), sector.size(), 0), kOk);
    // Both images carry the same pattern, so this shows the file now at the path was not written.
    EXPECT_EQ(fileBytes(image), patternRange(0, 8192));
    CloseDriveRaw(drive);
}

// --- The old-system path --------------------------------------------------------------------------

// The same image read through the old services and through the new path gives the same bytes, for
// single sectors, byte counts (also ones that take several requests) and sector runs.
TEST_F(BlockRwTest, OldSystemReadsTheSameBytes) {
    // 153800 bytes: 300 whole sectors and 200 bytes, so reads at sector 299 and past it meet the
    // end.
    constexpr uint64_t kImageBytes = 300 * 512 + 200;
    const std::string image = makeFullImage("card.img", kImageBytes);
    mapDrives(image, image);
    // Opened before the switch, so these stay on the new path while the two opened below use the
    // old one.
    const KvHandle newDrive = openDrive('E');
    const KvHandle newDisk = openDisk(0);
    ::setenv("KELVANE_LEGACY_SYSTEM", "1", 1);
    const KvHandle oldDrive = openDrive('E');
    const KvHandle oldDisk = openDisk(0);

    struct Read {
        uint64_t sector;
        uint32_t byteCount;    // ReadSector_Ext when nonzero
        uint32_t sectorCount;  // ReadPhysicalSector when nonzero
    };
    // {3, 200000, 0} starts at byte 1536 and runs past the end at 153800, and {150, 0, 160} asks
    // for sectors 150 to 309 of 300, so the two paths must also agree past the end.
    const Read reads[] = {{0, 0, 0},   {7, 0, 0},    {299, 0, 0},   {300, 0, 0},  {0, 1000, 0},
                          {3, 200000, 0}, {1, 0, 1}, {2, 0, 200},  {150, 0, 160}, {299, 0, 2}};
    for (const Read& r : reads) {
        SCOPED_TRACE(testing::Message() << "sector " << r.sector << " bytes " << r.byteCount << " sectors " << r.sectorCount);
        const size_t length = r.byteCount != 0 ? r.byteCount : r.sectorCount != 0 ? r.sectorCount * 512u : 512u;
        // Filled with different bytes, so a buffer that one path left untouched cannot match the
        // other.
        std::vector<uint8_t> fromNew(length, 1), fromOld(length, 2);
        if (r.byteCount != 0) {
            ASSERT_EQ(ReadSector_Ext(newDrive, r.sector, fromNew.data(), r.byteCount), kOk);
            ASSERT_EQ(ReadSector_Ext(oldDrive, r.sector, fromOld.data(), r.byteCount), kOk);
        } else if (r.sectorCount != 0) {
            ASSERT_EQ(ReadPhysicalSector(newDisk, r.sector, fromNew.data(), r.sectorCount, length), kOk);
            ASSERT_EQ(ReadPhysicalSector(oldDisk, r.sector, fromOld.data(), r.sectorCount, length), kOk);
        } else {
            ASSERT_EQ(ReadSector(newDrive, r.sector, fromNew.data(), length), kOk);
            ASSERT_EQ(ReadSector(oldDrive, r.sector, fromOld.data(), length), kOk);
        }
        EXPECT_EQ(fromOld, fromNew);
    }
    EXPECT_EQ(GetMediumSize(oldDrive), kImageBytes);
    EXPECT_EQ(GetMediumSize(oldDisk), kImageBytes);
    int64_t cylinders = 0;
    uint32_t heads = 0, sectorsPerTrack = 0, bytesPerSector = 0;
    // The old path answers the geometry call with 1, the failure answer.
    EXPECT_EQ(ReadDiskGeometry(oldDisk, &cylinders, &heads, &sectorsPerTrack, &bytesPerSector), 1);
    for (const KvHandle h : {newDrive, oldDrive}) EXPECT_EQ(CloseDriveRaw(h), kOk);
    for (const KvHandle h : {newDisk, oldDisk}) EXPECT_EQ(CloseDiscRaw(h), kOk);
}

// The drive service names sectors in 32 bits: a higher sector is refused, never wrapped round to the
// sector its low half names.
TEST_F(BlockRwTest, OldSystemRefusesSectorsItCannotName) {
    const uint64_t high = (uint64_t{1} << 32) + 5;
    // Sector 5 is patterned too: the low 32 bits of high name it, so a wrapped read would return
    // its bytes rather than zeros.
    const std::string image = makeImage("sparse.img", (high + 8) * 512, {{5 * 512, 512}, {high * 512, 512}});
    mapDrives(image, image);
    ::setenv("KELVANE_LEGACY_SYSTEM", "1", 1);
    const KvHandle drive = openDrive('E');
    const KvHandle disk = openDisk(0);
    // Guard bytes: the refused reads must leave all 1024 as they were.
    std::vector<uint8_t> buffer(1024, kGuard);
    EXPECT_EQ(ReadSector(drive, high, buffer.data(), buffer.size()), kInvalidParameter);
    // Two 512-byte sectors from UINT32_MAX: the second is sector 2^32.
    EXPECT_EQ(ReadSector_Ext(drive, UINT32_MAX, buffer.data(), 1024), kInvalidParameter);  // runs into 2^32
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == kGuard; }));
    EXPECT_EQ(WriteSector(drive, high, buffer.data(), 512, kWriteFatData), kInvalidParameter);
    // The BIOS extensions carry a 64-bit sector number.
    ASSERT_EQ(ReadPhysicalSector(disk, high, buffer.data(), 1, buffer.size()), kOk);
    // It gets the bytes of sector 2^32 + 5, not those of sector 5.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 512, patternRange(high * 512, 512).begin()));
    CloseDriveRaw(drive);
    CloseDiscRaw(disk);
}

TEST_F(BlockRwTest, OldSystemWriteLocksHandsOnTheKindAndUnlocks) {
    const std::string image = makeFullImage("card.img", 16 * 1024);
    mapDrives(image, image);
    ::setenv("KELVANE_LEGACY_SYSTEM", "1", 1);
    const KvHandle drive = openDrive('E');
    const uint8_t driveNumber = kv::platform::legacy::driveNumberOf('E');
    std::vector<uint8_t> sector(512, 0x3C);

    {
        FileDescriptor holder(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
        // While another open file holds the image exclusively, the old path also refuses the write
        // and changes nothing.
        ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
        EXPECT_EQ(WriteSector(drive, 4, sector.data(), sector.size(), kWriteDirData), kSharingViolation);
        EXPECT_EQ(fileBytes(image), patternRange(0, 16 * 1024));
    }

    ASSERT_EQ(WriteSector(drive, 4, sector.data(), sector.size(), kWriteDirData), kOk);
    // The write kind passed to WriteSector is the one the old service received.
    EXPECT_EQ(kv::platform::legacy::lastWriteKind(driveNumber), kWriteDirData);
    auto expected = patternRange(0, 16 * 1024);
    std::fill(expected.begin() + 4 * 512, expected.begin() + 5 * 512, 0x3C);
    EXPECT_EQ(fileBytes(image), expected);
    // Unlocked again: nothing of ours holds the image.
    EXPECT_EQ(kv::platform::legacy::unlockLogicalVolume(driveNumber, kv::platform::legacy::IoctlCategory::Classic),
              kv::platform::legacy::kErrorNotLocked);
    FileDescriptor after(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(::flock(after.get(), LOCK_EX | LOCK_NB), 0);
    CloseDriveRaw(drive);
}

// The old services are reached without opening the drive, so an unmapped letter opens and fails on
// use; a disk is checked through the BIOS extensions when it is opened.
TEST_F(BlockRwTest, OldSystemOpens) {
    const std::string image = makeFullImage("disk.img", 4096);
    mapDrives(image, image);
    ::setenv("KELVANE_LEGACY_SYSTEM", "1", 1);
    // On the old system an unmapped letter still opens; only its use then fails.
    const KvHandle unmapped = openDrive('Q');
    std::vector<uint8_t> sector(512);
    EXPECT_EQ(ReadSector(unmapped, 0, sector.data(), sector.size()), kFileNotFound);
    EXPECT_EQ(WriteSector(unmapped, 0, sector.data(), sector.size(), kWriteFatData), kFileNotFound);
    EXPECT_EQ(GetMediumSize(unmapped), 0u);
    EXPECT_EQ(CloseDriveRaw(unmapped), kOk);

    KvHandle handle = 77;
    EXPECT_EQ(OpenDiscRaw(1, &handle), kAccessDenied);  // not mapped
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(OpenDiscRaw(200, &handle), kAccessDenied);  // beyond the BIOS disk numbers
    const KvHandle disk = openDisk(0);
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(WriteSector(disk, 0, buffer.data(), buffer.size(), 0), kAccessDenied);  // read-only path
    EXPECT_EQ(CloseDiscRaw(disk), kOk);
    EXPECT_TRUE(kv::platform::legacy::checkInt13Extensions(0x80));
    EXPECT_FALSE(kv::platform::legacy::checkInt13Extensions(0x50));
    EXPECT_EQ(fileBytes(image), patternRange(0, 4096));
}

// --- Loaded by name ---------------------------------------------------------------------------------

// The engine loads the library by name while the plug-ins link it: one instance, one sector size.
TEST_F(BlockRwTest, LoadedByNameIsTheSameInstance) {
    const char* programDir = std::getenv("KELVANE_PROGRAM_DIR");
    if (programDir == nullptr) GTEST_SKIP() << "run under ctest, which names the program folder";
    // RTLD_LOCAL keeps its symbols out of the global table, so the calls below reach the loaded
    // copy only through dlsym.
    void* library = ::dlopen((std::string(programDir) + "/blockrw.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    // Every call the tests use is exported under its plain name.
    for (const char* name : {"OpenDriveRaw", "OpenDiscRaw", "OpenImage", "CloseDriveRaw", "CloseDiscRaw", "CloseImage",
                             "ReadSector", "ReadSector_Ext", "ReadSectorImage", "ReadPhysicalSector", "WriteSector",
                             "WriteSectorImage", "SetSectorSize", "GetSectorSize", "ReadDiskGeometry", "GetMediumSize"})
        EXPECT_NE(::dlsym(library, name), nullptr) << name;
    auto setSize = reinterpret_cast<int (*)(int)>(::dlsym(library, "SetSectorSize"));
    ASSERT_NE(setSize, nullptr);
    EXPECT_EQ(setSize(2048), 2048);
    // This GetSectorSize is the one the test binary is linked with: seeing the 2048 set through
    // dlsym shows both share one library state. TearDown puts 512 back.
    EXPECT_EQ(GetSectorSize(), 2048);
    ::dlclose(library);
}

}  // namespace
