# The NTFS plug-in's parsers of on-medium data: the boot sector, the FILE record with its attributes, and
# the whole deleted-file scan and save over an in-memory volume whose records and data the fuzzer writes,
# and the quick scan's recogniser over a chunk.
kv_fuzzer(fuzz_ntfs_bootsector ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_bootsector.cpp kvntfsformat)
kv_fuzzer(fuzz_ntfs_record ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_record.cpp kvntfsformat)
kv_fuzzer(fuzz_ntfs_volume ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_volume.cpp kvntfsvolume)
kv_fuzzer(fuzz_ntfs_quick ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_quick.cpp kvntfsvolume)
foreach(target fuzz_ntfs_volume fuzz_ntfs_quick)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endforeach()
