// The FAT modules' application object holds a FAT volume; the FAT-only exports reach it through here.
#pragma once

#include "fat/fat_filesystem.h"
#include "frame/plugin_app.h"

namespace kv::fat {

// A FAT module makes its application object around a CFATFileSystem (see kv_fat_module), so the cast holds.
inline CFATFileSystem& theFatFileSystem() { return static_cast<CFATFileSystem&>(frame::theApp().FileSystem()); }

}  // namespace kv::fat
