# The volume reader's parsers of on-medium data: boot sectors, FSInfo, and the label records of FAT, exFAT
# and NTFS.
kv_fuzzer(fuzz_volume_details ${CMAKE_CURRENT_LIST_DIR}/fuzz_volume_details.cpp kvvolume)
target_include_directories(fuzz_volume_details PRIVATE ${CMAKE_SOURCE_DIR}/volume)
