# The FAT plug-in core's parsers of on-medium data: boot sectors, directory entries, and the whole
# directory walk over a volume whose FAT and directory clusters the fuzzer writes (read through an
# in-memory source).
kv_fuzzer(fuzz_fat_bootsector ${CMAKE_CURRENT_LIST_DIR}/fuzz_fat_bootsector.cpp kvfatcore)
kv_fuzzer(fuzz_fat_direntry ${CMAKE_CURRENT_LIST_DIR}/fuzz_fat_direntry.cpp kvfatcore)
kv_fuzzer(fuzz_fat_walk ${CMAKE_CURRENT_LIST_DIR}/fuzz_fat_walk.cpp kvfat32 kvfatcore)
