# Whole FAT images, from a mkfs.fat seed, through the plug-in's own drive path: scans, lookups and copy-outs,
# on the three modules' volume classes.
kv_fuzzer(fuzz_fat_media ${CMAKE_CURRENT_LIST_DIR}/fuzz_fat_media.cpp kvfat32 kvfat12 kvfatcore)
# The seeds are made with the tests' image helper (mkfs.fat and mtools run by argument list).
target_sources(fuzz_fat_media PRIVATE ${CMAKE_SOURCE_DIR}/tests/plugin/fat/fat_image.cpp)
target_include_directories(fuzz_fat_media PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/plugin)
