// Saving found files below a save folder as the window's save does, through the recovery exports only: for
// hosts without a window (kvbench's OUTDIR) and for tests. Built as the static library salvorsave, which a
// host links beside libsalvor.so.
#pragma once

#include <string>

#include "kelvane/records.h"
#include "platform/safepath.h"

namespace kv::engine {

// The file a found item is saved to: `saveFolder`, then the item's folder path from the medium and
// `prefix` + its name, every component made safe (platform::safeComponents), so the result stays below
// `saveFolder`. A leading drive ("E:") and separators that enclose no name add no folder.
std::string SaveTargetPath(const std::string& saveFolder, const std::string& mediumFolder,
                           const std::string& name, const std::string& prefix = {});

// One item, saved as the window saves it; the answer is the recovery export's (0 saved). Folders of a
// deleted-file or quick scan are not files and answer 0 without a call. `target` receives the file written
// (or, when nothing could be written, the one meant).
//
// The target is made by the platform's safe walk below the save folder's real path (no link below it
// followed, nothing outside it written). A name that is taken is never replaced: the file goes to the next
// free name, "name (2).ext", "name (3).ext" ..., created exclusively, so every found file is saved once
// under a name of its own. The window, whose user chose to replace, passes WhenTaken::Replace. A save that
// writes nothing leaves no empty file behind. An item of size 0 calls no export: its empty file is made
// by the same walk and the same rule for a taken name (a replaced file is emptied), and it answers 0.
int SaveDeletedFile(const FindFileStruct& file, int fsType, const std::string& saveFolder,
                    std::string* target = nullptr, platform::WhenTaken whenTaken = platform::WhenTaken::NextFreeName);
int SaveQuickEntry(const QuickScanEntry& entry, int fsType, char driveLetter, const std::string& saveFolder,
                   std::string* target = nullptr, platform::WhenTaken whenTaken = platform::WhenTaken::NextFreeName);
int SaveCarvedFile(const CarvedFile& file, char driveLetter, const std::string& saveFolder,
                   std::string* target = nullptr, platform::WhenTaken whenTaken = platform::WhenTaken::NextFreeName);

// The parts of the saves above for a host that settles the target itself first (the window asks before it
// replaces a file, and may take another name from the user).
//
// The save folder's real path: the user chose it, so links in its own path count; below it none is followed.
std::string SaveFolderPath(const std::string& saveFolder);
// Where a carved file goes: its name's folder part ("E" of "E\12.jpg", or the disk or partition scanned)
// becomes a folder below the save folder; `name` replaces the number and type when it is not empty.
std::string CarvedTargetPath(const CarvedFile& file, const std::string& saveFolder, const std::string& prefix = {},
                             const std::string& name = {});
// One item saved to `targetPath` (made by SaveTargetPath or CarvedTargetPath below SaveFolderPath), with
// the same rules as above.
int SaveDeletedFileTo(const FindFileStruct& file, int fsType, const std::string& targetPath,
                      platform::WhenTaken whenTaken, std::string* target = nullptr);
int SaveQuickEntryTo(const QuickScanEntry& entry, int fsType, char driveLetter, const std::string& targetPath,
                     platform::WhenTaken whenTaken, std::string* target = nullptr);
int SaveCarvedFileTo(const CarvedFile& file, char driveLetter, const std::string& targetPath,
                     platform::WhenTaken whenTaken, std::string* target = nullptr);
// A file carved from a physical disk (or a partition of one), read through the disk.
int SavePhysicalCarvedFileTo(const CarvedFile& file, int disk, const std::string& targetPath,
                             platform::WhenTaken whenTaken, std::string* target = nullptr);

}  // namespace kv::engine
