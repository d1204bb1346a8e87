// A fresh 40 MiB FAT32 image (one 512-byte sector per cluster) mapped to drive E, and a FAT32 volume
// object to attach to it; shared by the FAT32 volume and scan tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "fat32/fat32_filesystem.h"
#include "kelvane/blockrw.h"
#include "plugin/fat/fat_image.h"
#include "plugin/fat/report_recorder.h"
#include "test_host.h"

namespace kv::test {

class Fat32ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReportRecorder::reset();
        auto made = FatImage::make(dir.file("card.img"), 32, 40960, 1);
        ASSERT_TRUE(made);
        image.emplace(*made);
        setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
    }
    void TearDown() override {
        fs.DeInitialise();
        kv::test::noDrives();
        SetSectorSize(512);  // blockrw's size is process-wide: leave it as the next test expects
    }
    TempDir dir;
    std::optional<FatImage> image;
    fat::CFAT32FileSystem fs;
};

}  // namespace kv::test
