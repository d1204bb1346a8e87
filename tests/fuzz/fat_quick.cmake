# The quick scan's lost-folder recogniser over any bytes, and the lost-folder walk over a volume whose FAT
# and first data clusters the fuzzer writes (read through an in-memory source).
kv_fuzzer(fuzz_fat_quick ${CMAKE_CURRENT_LIST_DIR}/fuzz_fat_quick.cpp kvfat32 kvfatcore)
